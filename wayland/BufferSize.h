// The size of a surface's buffer: from the size the compositor gives the
// surface and the scale it asks for, held to what the program draws on one
// output.
//
// Does: scale the surface's size in 64-bit arithmetic; take a scale beyond
// MaxScale as MaxScale; hold each side to GL's largest and the whole to
// OutputPixelBudget, keeping the surface's shape (a buffer shown through a
// viewport fills the surface at any size; one shown at an integer buffer
// scale is drawn at the largest such scale that fits, and only past scale 1
// smaller than the surface); give at least one pixel a side.
// Deliberately does not: raise a scale below 1, or say anything itself
// (ClampedLine is the one line the caller says).
#pragma once

#include <cstdint>
#include <string>

namespace wayland {

// The most pixels drawn on one output: those of 8K UHD (7680x4320), the
// largest monitors made, so that every real monitor is drawn in its own
// pixels. With Mesa's software renderer the program then holds about half
// a gigabyte (its colour and depth, and the buffers it shares with the
// compositor: 0.48 GB at most resident, against 0.10 GB at 1024x768),
// which is what a compositor's odd size can cost it at most.
constexpr std::uint64_t OutputPixelBudget = 7680ull * 4320ull;
// The largest scale taken, in 120ths as the fractional scale gives it:
// real monitors go to 3 or 4.
constexpr std::uint64_t MaxScale120 = 8 * 120;

struct TBufferSize {
  std::uint32_t width = 1, height = 1;  // the buffer's, in pixels
  std::int32_t bufferScale = 1;         // the integer scale it is shown at, without a viewport
  bool clamped = false;                 // smaller than the surface at the scale asked for
};

// `width` x `height` in surface coordinates, each at least 1, at `scale120`
// 120ths (an integer scale times 120 where there is no fractional scale);
// `viewport`: the buffer is shown through a viewport at the surface's size;
// `maxSide`: GL's largest width or height.
TBufferSize BufferSizeFor(std::int32_t width, std::int32_t height, std::uint64_t scale120,
                          bool viewport, std::uint32_t maxSide);

// The one line that says a surface's size or scale was held back, and to
// what.
std::string ClampedLine(std::int32_t width, std::int32_t height, std::uint64_t scale120,
                        const TBufferSize& size, bool viewport, std::uint32_t maxSide);

}  // namespace wayland
