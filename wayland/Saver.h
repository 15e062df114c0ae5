// TSaver: the saver while it shows: its surfaces, one on each output's
// overlay layer where the compositor offers layer-shell, one xdg-shell
// toplevel set full screen on each output where it does not (GNOME,
// Weston, cage), or one window; and the rules that end it.
//
// Ends it, full screen: any key but a plain Tab; the left, right or middle
// button; the keyboard taken by another program; the compositor closing
// a toplevel. The keyboard is taken when, once the compositor has sent
// what it had to (a sync), none of its surfaces has it (not merely the
// focus moved between its own outputs), or when a surface lost it and got
// it back with no output come or gone: sway 1.7 does that when a lock's
// overlay surface with an input inhibitor maps, handing the keys to the
// lock while the saver stays on top. On the overlay layer the keyboard
// comes with the first frame, so a saver shown while another program holds
// it ends too. In a window: q, Q, Escape, Ctrl-C, or the close.
// Pointer motion ends nothing.
// Outputs that come get a surface; one that goes loses its own, and
// nothing else changes.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "framework/posix/ScenePictures.h"
#include "wayland/Egl.h"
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
  };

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
  std::set<wl_surface*> focused_;
  // The client's output events as DrawDue last saw them: more since then
  // means outputs came or went in this burst of events.
  std::uint64_t outputEventsSeen_ = 0;
  // Since the last sync: the surfaces that lost the keyboard, whether an
  // output's change came with that, and whether one of them got it back.
  std::set<wl_surface*> left_;
  bool leftWithOutputs_ = false, reentered_ = false;
  wl_callback* sync_ = nullptr;
  bool checkedFirstFocus_ = false;
  TEnd end_ = TEnd::Running;
};

}  // namespace wayland
