/*
 * Writes a 256-colour .bmp file field by field into a byte vector and can load a picture from
 * those bytes. Palette and pixels follow from formulas or the caller's callback, so a test can
 * compute the colour it expects at a position.
 */
#include "tests/unit/support/Bitmaps.h"

namespace testsupport {

namespace {

// Low byte first, as the format wants, whatever the byte order of the machine.
void PutU16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  PutU16(out, v & 0xFFFFu);
  PutU16(out, v >> 16);
}

}  // namespace

framework::TRGBQuad TestPaletteEntry(int i) {
  return framework::TRGBQuad{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                             static_cast<std::uint8_t>(i / 2), 0};
}

std::vector<std::uint8_t> MakeBitmapFile(int width, int height, const TStoredPixel& pixel) {
  // Rounds up to a multiple of 4: width 5 gives 8, width 8 stays 8.
  const std::uint32_t stride = (static_cast<std::uint32_t>(width) + 3u) & ~3u;
  const std::uint32_t imageSize = stride * static_cast<std::uint32_t>(height);
  // File header, info header and 256 four-byte palette entries put the first pixel at byte 1078.
  const std::uint32_t offBits = 14 + 40 + 256 * 4;
  std::vector<std::uint8_t> out;
  out.push_back('B');
  out.push_back('M');
  PutU32(out, offBits + imageSize);
  PutU32(out, 0);
  PutU32(out, offBits);
  PutU32(out, 40);
  PutU32(out, static_cast<std::uint32_t>(width));
  // A positive height means that rows are stored bottom up, which makes stored row 0 the bottom
  // one.
  PutU32(out, static_cast<std::uint32_t>(height));
  PutU16(out, 1);
  PutU16(out, 8);
  PutU32(out, 0);
  PutU32(out, imageSize);
  PutU32(out, 0);
  PutU32(out, 0);
  PutU32(out, 0);
  PutU32(out, 0);
  for (int i = 0; i < 256; ++i) {
    const framework::TRGBQuad q = TestPaletteEntry(i);
    out.insert(out.end(), {q.rgbBlue, q.rgbGreen, q.rgbRed, q.rgbReserved});
  }
  for (int row = 0; row < height; ++row) {
    for (std::uint32_t x = 0; x < stride; ++x) {
      // The callback is asked only for real columns; padding bytes are 0.
      out.push_back(x < static_cast<std::uint32_t>(width) ? pixel(static_cast<int>(x), row) : 0);
    }
  }
  return out;
}

framework::TDIB MakePicture(int width, int height, const TStoredPixel& pixel) {
  const std::vector<std::uint8_t> bytes = MakeBitmapFile(width, height, pixel);
  framework::TDIB picture;
  picture.LoadFromFile(bytes.data(), bytes.size());
  return picture;
}

}  // namespace testsupport
