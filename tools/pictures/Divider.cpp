// The About dialog's divider: under the white header band, a blue band that
// is dark at both ends and light in the middle, with a lavender line below.
#include <algorithm>

#include "tools/pictures/Pictures.h"

namespace pictures {

namespace {

constexpr int kWidth = 412;
constexpr int kHeight = 6;
constexpr int kBandRows = 5;
constexpr int kShades = 128;  // palette entries 0..127: dark to light blue
constexpr int kLavender = 255;

constexpr TRgb kDarkBlue{0, 0, 128};
constexpr TRgb kLightBlue{166, 202, 240};
constexpr TRgb kLavenderLine{220, 220, 250};

std::uint8_t Mix(std::uint8_t a, std::uint8_t b, int num, int den) {
  return static_cast<std::uint8_t>((a * (den - num) + b * num + den / 2) / den);
}

}  // namespace

TIndexedPicture MakeDivider() {
  TIndexedPicture pic(kWidth, kHeight);
  for (int i = 0; i < kShades; ++i)
    pic.palette[i] = {Mix(kDarkBlue.r, kLightBlue.r, i, kShades - 1),
                      Mix(kDarkBlue.g, kLightBlue.g, i, kShades - 1),
                      Mix(kDarkBlue.b, kLightBlue.b, i, kShades - 1)};
  pic.palette[kLavender] = kLavenderLine;
  // Distance from the nearer end, 0 at the ends and kShades - 1 in the middle,
  // so the band is symmetric.
  const int half = (kWidth - 1);
  for (int x = 0; x < kWidth; ++x) {
    const int fromEnd = std::min(x, kWidth - 1 - x);
    const int shade = (fromEnd * 2 * (kShades - 1) + half / 2) / half;
    for (int y = 0; y < kBandRows; ++y) pic.at(x, y) = static_cast<std::uint8_t>(shade);
    pic.at(x, kHeight - 1) = kLavender;
  }
  return pic;
}

}  // namespace pictures
