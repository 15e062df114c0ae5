/*
 * Works out how many pixels to draw for a surface, then words the message for when that had to be
 * limited. The sizing first bounds the inputs, then takes one of two paths: with a viewport the
 * scaled size is used as it is or shrunk freely, without one whole factors are tried downwards.
 * Both paths use the same limit test and fall back on the same shrinking step. No state is kept,
 * so the message needs the same arguments again along with the result.
 */
#include "wayland/BufferSize.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace wayland {

namespace {

// The side checks must come first: once both sides are within a 32-bit maxSide, the product cannot
// overflow 64 bits.
bool Fits(std::uint64_t width, std::uint64_t height, std::uint32_t maxSide) {
  return width <= maxSide && height <= maxSide && width * height <= OutputPixelBudget;
}

// `width` x `height` made as small as it must be, its shape kept.
TBufferSize Shrunk(std::uint64_t width, std::uint64_t height, std::uint32_t maxSide) {
  // The tightest of the three limits sets one factor for both sides. With maxSide 16384,
  // 15360x8640 gives sqrt(0.25) = 0.5, so 7680x4320. Callers pass only sizes that do not fit, so
  // the factor is never an enlargement.
  const double w = static_cast<double>(width), h = static_cast<double>(height);
  const double factor = std::min({static_cast<double>(maxSide) / w, static_cast<double>(maxSide) / h,
                                  std::sqrt(static_cast<double>(OutputPixelBudget) / (w * h))});
  TBufferSize size;
  size.width = static_cast<std::uint32_t>(std::clamp(std::floor(w * factor), 1.0, double(maxSide)));
  size.height = static_cast<std::uint32_t>(std::clamp(std::floor(h * factor), 1.0, double(maxSide)));
  // The rounding of the square root may leave a pixel too many.
  while (std::uint64_t{size.width} * size.height > OutputPixelBudget) {
    // Trimming the longer side disturbs the shape least and cannot reach zero.
    if (size.width >= size.height) {
      --size.width;
    } else {
      --size.height;
    }
  }
  size.clamped = true;
  return size;
}

std::string ScaleText(std::uint64_t scale120) {
  if (scale120 % 120 == 0) return std::to_string(scale120 / 120);
  char text[32];
  std::snprintf(text, sizeof text, "%.3g", static_cast<double>(scale120) / 120.0);
  return text;
}

}  // namespace

TBufferSize BufferSizeFor(std::int32_t width, std::int32_t height, std::uint64_t scale120,
                          bool viewport, std::uint32_t maxSide) {
  // Raised to 1 before the cast, since a negative size would turn into a huge unsigned one.
  const std::uint64_t w = static_cast<std::uint64_t>(std::max(width, 1));
  const std::uint64_t h = static_cast<std::uint64_t>(std::max(height, 1));
  const std::uint64_t scale = std::clamp<std::uint64_t>(scale120, 1, MaxScale120);
  if (viewport) {
    // Rounded to the nearest pixel, as the fractional scale asks.
    const std::uint64_t bufferWidth = std::max<std::uint64_t>((w * scale + 60) / 120, 1);
    const std::uint64_t bufferHeight = std::max<std::uint64_t>((h * scale + 60) / 120, 1);
    // A whole scale is also the buffer scale a surface without a viewport
    // yet shows the same buffer at.
    const auto whole = static_cast<std::int32_t>(scale % 120 == 0 ? scale / 120 : 1);
    TBufferSize size = Fits(bufferWidth, bufferHeight, maxSide)
                           ? TBufferSize{static_cast<std::uint32_t>(bufferWidth),
                                         static_cast<std::uint32_t>(bufferHeight), whole, false}
                           : Shrunk(bufferWidth, bufferHeight, maxSide);
    // A limited scale counts even when the buffer fits: 100x100 at 1200 becomes 800x800, clamped.
    size.clamped = size.clamped || scale != scale120;
    return size;
  }
  const std::uint64_t asked = std::max<std::uint64_t>(scale / 120, 1);
  // 3840x2160 at 360 tries 3, which is over budget, then 2, which gives exactly 7680x4320.
  // Starting at 1 or more, the unsigned counter ends the loop at 0.
  for (std::uint64_t factor = asked; factor >= 1; --factor) {
    if (Fits(w * factor, h * factor, maxSide)) {
      return TBufferSize{static_cast<std::uint32_t>(w * factor),
                         static_cast<std::uint32_t>(h * factor), static_cast<std::int32_t>(factor),
                         factor != asked || scale != scale120};
    }
  }
  return Shrunk(w, h, maxSide);
}

std::string ClampedLine(std::int32_t width, std::int32_t height, std::uint64_t scale120,
                        const TBufferSize& size, bool viewport, std::uint32_t maxSide) {
  // Without a viewport a buffer fills the surface only at a whole scale.
  const bool fills = viewport || (std::uint64_t{size.width} ==
                                      std::uint64_t(std::max(width, 1)) * size.bufferScale &&
                                  std::uint64_t{size.height} ==
                                      std::uint64_t(std::max(height, 1)) * size.bufferScale);
  return "the compositor asks for a surface of " + std::to_string(width) + "x" +
         std::to_string(height) + " at scale " + ScaleText(scale120) +
         ", beyond a real monitor's; it is drawn in " + std::to_string(size.width) + "x" +
         std::to_string(size.height) + " pixels (at most " + std::to_string(OutputPixelBudget) +
         " an output, " + std::to_string(maxSide) + " a side, scale " + ScaleText(MaxScale120) +
         ")" + (fills ? ", scaled up to fill it" : ", smaller than the surface");
}

}  // namespace wayland
