// TSaver: the saver while it shows: its surfaces, one on each output's
// overlay layer where the compositor offers layer-shell, one xdg-shell
// toplevel set full screen on each output where it does not (GNOME,
// Weston, cage), or one window; and the rules that end it.
//
// Ends it, full screen: any key but a plain Tab; the left, right or middle
// button; the keyboard taken by another program; the compositor closing
// a toplevel; the compositor not showing it (no frame callback, under a
// session lock say) within NotShownSeconds of its first frame. In a
// window: q, Q, Escape, Ctrl-C, or the close. Pointer motion ends nothing.
//
// The keyboard: on the overlay layer each surface asks for it only once
// the compositor has shown it (TOutputView), so a saver kept out of sight
// takes no key. One rule tells a loss: the keyboard is taken when it has
// left one of the saver's surfaces and then, before it came to another of
// them, either
//  - came back to the very surface it left, with no output come or gone
//    meanwhile: it was with another program in between, unseen (sway 1.7
//    does that when swaylock 1.7's overlay surface with its input
//    inhibitor maps, handing the keys to the lock while the saver stays on
//    top), or
//  - is on none of them once the compositor has sent what it had to (a
//    sync), on a seat with a keyboard;
// or when, once it first asked, it has not come to any of them by the
// sync after. The keyboard going from one of its surfaces to another, in
// any order and any number of times, is no loss: labwc gives it to each
// of its overlay surfaces in turn as each asks for it, and Mutter moves it
// between its toplevels.
//
// Outputs that come get a surface; one that goes loses its own, and
// nothing else changes.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "framework/posix/ScenePictures.h"
#include "wayland/Egl.h"
#include "wayland/KeyboardWatch.h"
#include "wayland/OutputView.h"
#include "wayland/WaylandClient.h"

namespace wayland {

class TSaver final : public TClientListener {
 public:
  enum class TEnd {
    Running,
    Input,         // a key or a button that ends it
    Closed,        // the compositor closed the toplevel
    KeyboardLost,  // another program has the keyboard (a lock)
    NotShown,      // the compositor did not show it
  };

  // How long the compositor may take to show its first frame.
  static constexpr std::chrono::seconds NotShownSeconds{1};

  // Shows it: its surfaces asked for (they draw once configured).
  TSaver(TWaylandClient& client, const TEgl& egl, const framework::TScenePictures& pictures,
         bool window, unsigned delayMicroseconds);
  ~TSaver() override;
  TSaver(const TSaver&) = delete;
  TSaver& operator=(const TSaver&) = delete;

  TEnd End() const { return end_; }
  // Draws the frames due at `now`; drops surfaces the compositor closed.
  void DrawDue(TClock::time_point now);
  // When the next frame is due by the budget alone, if any.
  std::optional<TClock::time_point> NextDue() const;

 private:
  void OutputAdded(TOutput& output) override;
  void OutputRemoved(TOutput& output) override;
  void OutputChanged(TOutput& output) override;
  void KeyPressed(const TKeyPress& press) override;
  void ButtonPressed(std::uint32_t button) override;
  void KeyboardEntered(wl_surface* surface) override;
  void KeyboardLeft(wl_surface* surface) override;

  bool Ours(wl_surface* surface) const;
  // The end for not being shown, or for the keyboard never coming, once
  // it is due.
  void CheckShown(TClock::time_point now);
  // When the compositor's first answer is due: a second after the first
  // frame, until one of the surfaces is shown.
  std::optional<TClock::time_point> ShownDue() const;
  // Whether the keyboard is elsewhere once the compositor has sent what
  // it had to send (a leave is followed by the enter on another of its
  // surfaces in the same burst): asked with a sync.
  void CheckKeyboard();
  static void Synced(void* data, wl_callback* callback, std::uint32_t);

  TWaylandClient& client_;
  const TEgl& egl_;
  const framework::TScenePictures& pictures_;
  const TRole role_;
  const unsigned delay_;
  std::vector<std::unique_ptr<TOutputView>> views_;
  TKeyboardWatch keyboard_;
  // The client's output events as DrawDue last saw them: more since then
  // means outputs came or went in this burst of events.
  std::uint64_t outputEventsSeen_ = 0;
  wl_callback* sync_ = nullptr;
  bool shown_ = false, checkedFirstAsk_ = false;
  TEnd end_ = TEnd::Running;
};

}  // namespace wayland
