// TFpsOverlay: what XScreenSaver's GL hacks show with -fps, in the lower
// left corner: the frame rate, the CPU load and the polygon count,
//   FPS: 28.6
//   Load: 71.3%
//   Polys: 9,236
// drawn into the back buffer just before it is presented.
//
// Does: count the frames presented and, once a second or more has passed,
// work out the rate and the load over that time (the process's CPU time,
// all its threads, over the time passed, so 100% is one core busy); show
// the polygons of the last frame; draw the lines with a small built-in font
// on a black box, leaving the GL state as it found it.
// Deliberately does not: use X fonts (a display may have none).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace hack {

// The overlay's lines; before the first second has passed the rate and the
// load are "-".
std::vector<std::string> FpsLines(double framesPerSecond, double loadPercent,
                                  std::uint64_t polygons, bool measured);

class TFpsOverlay {
 public:
  TFpsOverlay();
  // Counts one frame of `polygons` and draws the lines into the current GL
  // context.
  void Draw(std::uint32_t width, std::uint32_t height, std::uint64_t polygons);
  const std::vector<std::string>& Lines() const { return lines_; }

 private:
  using TClock = std::chrono::steady_clock;
  TClock::time_point since_;
  double cpuSince_;
  int frames_ = 0;
  double fps_ = 0, load_ = 0;
  bool measured_ = false;
  std::vector<std::string> lines_;
};

}  // namespace hack
