// TKeyboardWatch: the keyboard's focus over the saver's own surfaces, as
// the compositor's enter and leave events tell it, judged by the rule of
// Saver.h at each sync: taken by another program, or not.
//
// Does: keep which of the surfaces has the keyboard; remember, between two
// syncs, the surface it last left until it came to another of them, and
// whether it came back there with no output come or gone.
// Deliberately does not: know Wayland (a surface is only a key here), ask
// for the syncs, or tell the saver's own surfaces from others' (the saver
// passes only its own).
#pragma once

#include <set>

struct wl_surface;

namespace wayland {

class TKeyboardWatch {
 public:
  void Entered(const wl_surface* surface);
  // `withOutputs`: an output came or went since the last frame.
  void Left(const wl_surface* surface, bool withOutputs);
  // The surface went (its output did): it has the keyboard no more.
  void Removed(const wl_surface* surface) { focused_.erase(surface); }
  // At a sync, once the compositor has sent what it had to: whether
  // another program has the keyboard. Starts the next burst.
  bool Synced(bool seatHasKeyboard);

 private:
  std::set<const wl_surface*> focused_;
  const wl_surface* lastLeft_ = nullptr;
  bool leftWithOutputs_ = false, cameBack_ = false;
};

}  // namespace wayland
