// TFpsOverlay: the frame rate in the lower left corner, as XScreenSaver's
// hacks show it with -fps ("FPS: 59.9"), drawn into the back buffer just
// before it is presented.
//
// Does: count the frames presented, give the rate over the last second or
// more, and draw it with a small built-in font, leaving the GL state as it
// found it. Deliberately does not: use X fonts (a display may have none),
// or show anything but the rate.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace hack {

class TFpsOverlay {
 public:
  TFpsOverlay();
  // Counts one frame and draws the rate into the current GL context.
  void Draw(std::uint32_t width, std::uint32_t height);
  // The text shown, e.g. "FPS: 59.9" ("FPS: -" before a second has passed).
  const std::string& Text() const { return text_; }

 private:
  using TClock = std::chrono::steady_clock;
  TClock::time_point since_;
  int frames_ = 0;
  std::string text_;
};

}  // namespace hack
