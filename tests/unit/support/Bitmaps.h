// Builds the bytes of 256-colour .bmp files for tests, and pictures from them.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "framework/core/DIB.h"

namespace testsupport {

// The palette index at column x of stored row `storedRow` (0 = bottom row).
using TStoredPixel = std::function<std::uint8_t(int x, int storedRow)>;

// A complete .bmp file: file header, 40-byte info header, 256-entry palette
// where entry i is (blue i, green 255 - i, red i / 2), rows padded to 4 bytes.
std::vector<std::uint8_t> MakeBitmapFile(int width, int height, const TStoredPixel& pixel);

// The palette entry MakeBitmapFile writes for index i.
framework::TRGBQuad TestPaletteEntry(int i);

framework::TDIB MakePicture(int width, int height, const TStoredPixel& pixel);

}  // namespace testsupport
