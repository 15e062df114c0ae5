// The saver's generated pictures: the two texture pictures, the About
// dialog's divider and the program icon. Every picture is made from fixed
// seeds with our own small generator and plain arithmetic (no library
// randomness, no transcendental functions), so the same bytes come out on
// every run and every machine; the files under resources/ are checked in and
// a unit test makes them again and compares.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace pictures {

struct TRgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const TRgb&, const TRgb&) = default;
};

// A 256-colour picture in memory: rows top-down, one palette index a pixel.
struct TIndexedPicture {
  int width = 0;
  int height = 0;
  std::array<TRgb, 256> palette{};
  std::vector<std::uint8_t> pixels;  // width * height, top row first

  TIndexedPicture() = default;
  TIndexedPicture(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h) {}
  std::uint8_t& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
  std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// A .bmp file: BITMAPFILEHEADER, 40-byte BITMAPINFOHEADER (positive height,
// so rows bottom-up), 256 RGBQUADs, rows padded to four bytes.
std::string EncodeBmp(const TIndexedPicture& picture);

// tex1: pale grey-olive stony ground with dark pebbles and specks.
TIndexedPicture MakeGroundTexture();
// tex2: deep-blue night sky with grey and white stars.
TIndexedPicture MakeSkyTexture();
// The About dialog's divider: 412 by 6, a blue band over a lavender line.
TIndexedPicture MakeDivider();

// The program icon: 48, 32 and 16 pixels, each at 4, 8 and 32 bits per pixel.
struct TIconImage {
  int size = 0;
  int bitCount = 0;  // 4, 8 or 32
  std::string dib;   // BITMAPINFOHEADER (height doubled), palette, XOR bits, AND mask
};
std::vector<TIconImage> MakeIconImages();
// A .ico file holding the given images in order.
std::string EncodeIcon(const std::vector<TIconImage>& images);

// Every generated file of resources/, by file name.
struct TGeneratedFile {
  std::string name;
  std::string bytes;
};
std::vector<TGeneratedFile> GeneratePictures();

}  // namespace pictures
