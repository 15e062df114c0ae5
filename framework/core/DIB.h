// TDIB: a 256-colour device-independent bitmap held in memory, as a texture
// picture needs it: the info header, the 256-entry palette and the palette
// indices, rows stored bottom-up as in a .bmp file.
//
// Does: read the bytes of a .bmp file (or of a packed DIB without the file
// header, as a bitmap resource holds it), check every size and offset
// against the data, and answer pixels by their displayed position.
// Deliberately does not: other bit depths, compressed or top-down bitmaps,
// drawing, saving, or any link to a device.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace framework {

// A picture that cannot be read.
class EInvalidGraphic : public std::runtime_error {
 public:
  explicit EInvalidGraphic(const std::string& what);
};

// The fields of a Windows BITMAPINFOHEADER, in its order.
struct TBitmapInfoHeader {
  std::uint32_t biSize = 0;
  std::int32_t biWidth = 0;
  std::int32_t biHeight = 0;
  std::uint16_t biPlanes = 0;
  std::uint16_t biBitCount = 0;
  std::uint32_t biCompression = 0;
  std::uint32_t biSizeImage = 0;
  std::int32_t biXPelsPerMeter = 0;
  std::int32_t biYPelsPerMeter = 0;
  std::uint32_t biClrUsed = 0;
  std::uint32_t biClrImportant = 0;
};

// A palette entry as a .bmp file stores it: blue, green, red, reserved.
struct TRGBQuad {
  std::uint8_t rgbBlue = 0;
  std::uint8_t rgbGreen = 0;
  std::uint8_t rgbRed = 0;
  std::uint8_t rgbReserved = 0;
};

class TDIB {
 public:
  static constexpr int PaletteSize = 256;
  using TPalette = std::array<TRGBQuad, PaletteSize>;

  // An empty picture (0 by 0).
  TDIB() = default;

  // Replaces the picture with the one in the bytes of a .bmp file
  // (BITMAPFILEHEADER, info header, palette, pixels). Throws EInvalidGraphic
  // and leaves the picture unchanged when the bytes are not a 256-colour
  // uncompressed bottom-up bitmap that fits in them.
  void LoadFromFile(const void* bytes, std::size_t size);
  // The same for a packed DIB: info header, palette, pixels.
  void LoadFromPackedDIB(const void* bytes, std::size_t size);

  bool Empty() const { return width_ == 0 || height_ == 0; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  const TBitmapInfoHeader& Header() const { return header_; }
  const TPalette& Palette() const { return palette_; }

  // The palette index of the pixel in column x, row y counted from the top
  // as displayed (stored row Height() - 1 - y). Throws std::out_of_range
  // outside the picture.
  std::uint8_t Pixel(int x, int y) const;
  // Its palette colour.
  TRGBQuad Color(int x, int y) const { return palette_[Pixel(x, y)]; }
  // The stored rows, bottom row first, each RowStride() bytes long.
  const std::vector<std::uint8_t>& Bits() const { return bits_; }
  std::size_t RowStride() const { return stride_; }

 private:
  void LoadInfo(const std::uint8_t* info, std::size_t infoSize, const std::uint8_t* pixels,
                std::size_t pixelSize);

  TBitmapInfoHeader header_;
  TPalette palette_{};
  std::vector<std::uint8_t> bits_;
  int width_ = 0;
  int height_ = 0;
  std::size_t stride_ = 0;
};

// The layout of a texel in a texture surface: bits per texel and, for RGB
// layouts, where each channel lies; palettized layouts hold the palette
// index itself.
struct TTexelFormat {
  bool palettized = false;
  std::uint32_t bitCount = 0;  // 8, 16, 24 or 32
  std::uint32_t redMask = 0;
  std::uint32_t greenMask = 0;
  std::uint32_t blueMask = 0;
  std::uint32_t alphaMask = 0;  // all set in every texel: the picture is opaque
};

// Writes the picture into locked surface memory of the given layout, texture
// row 0 first: texel (x, y) is the picture's pixel (x, y) as displayed, so
// row 0 comes from the last stored row. Covers the part of the surface that
// the picture covers (width by height texels at most); channels narrower
// than 8 bits are rounded to the nearest level.
void WriteTexels(const TDIB& picture, const TTexelFormat& format, void* texels,
                 std::ptrdiff_t pitch, int width, int height);

}  // namespace framework
