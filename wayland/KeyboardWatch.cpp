#include "wayland/KeyboardWatch.h"

namespace wayland {

void TKeyboardWatch::Entered(const wl_surface* surface) {
  focused_.insert(surface);
  // Back where it left without another of ours in between: it was with
  // another program meanwhile. To another of ours: a move.
  if (surface == lastLeft_) cameBack_ = true;
  lastLeft_ = nullptr;
}

void TKeyboardWatch::Left(const wl_surface* surface, bool withOutputs) {
  focused_.erase(surface);
  lastLeft_ = surface;
  leftWithOutputs_ = leftWithOutputs_ || withOutputs;
}

bool TKeyboardWatch::Synced(bool seatHasKeyboard) {
  // Without a keyboard on the seat nobody else has it either.
  const bool elsewhere = focused_.empty() && seatHasKeyboard;
  const bool takenAndBack = cameBack_ && !leftWithOutputs_;
  lastLeft_ = nullptr;
  cameBack_ = leftWithOutputs_ = false;
  return elsewhere || takenAndBack;
}

}  // namespace wayland
