/*
 * Checks that 8-bit bitmaps are read into a TDIB and written out again as texels. The loading
 * tests build a bitmap file in memory, change single header fields where needed, and compare size,
 * palette and pixels, or expect EInvalidGraphic with the earlier picture kept. The texel tests
 * take a ready picture, let WriteTexels convert it into a plain byte surface and read single
 * texels back with TexelAt. Both halves depend on rows being stored bottom-up but addressed from
 * the top as displayed.
 */
#include "framework/core/DIB.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "tests/unit/support/Bitmaps.h"

namespace {

using framework::EInvalidGraphic;
using framework::TDIB;
using framework::TTexelFormat;

// Stored row r, column x holds x + 10 r, so a pixel tells where it came from.
std::uint8_t Marked(int x, int storedRow) { return static_cast<std::uint8_t>(x + 10 * storedRow); }

// Bitmap header fields are little-endian, so the lowest byte goes first whatever the byte order of
// the host. The caller must keep at + 3 inside the buffer.
void PutU32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void PutU16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint16_t v) {
  bytes[at] = static_cast<std::uint8_t>(v);
  bytes[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

TEST(DIB, ReadsHeaderPaletteAndPixelsOfABitmapFile) {
  // Width 5: each stored row carries 3 bytes of padding.
  const auto bytes = testsupport::MakeBitmapFile(5, 3, Marked);
  TDIB picture;
  picture.LoadFromFile(bytes.data(), bytes.size());

  EXPECT_EQ(picture.Width(), 5);
  EXPECT_EQ(picture.Height(), 3);
  // Rows are padded to a multiple of four bytes: 5 pixels take 8 bytes, and three such rows make
  // the 24 bytes of biSizeImage.
  EXPECT_EQ(picture.RowStride(), 8u);
  EXPECT_EQ(picture.Header().biSize, 40u);
  EXPECT_EQ(picture.Header().biBitCount, 8);
  EXPECT_EQ(picture.Header().biSizeImage, 24u);
  for (int i : {0, 1, 128, 255}) {
    EXPECT_EQ(picture.Palette()[i].rgbBlue, testsupport::TestPaletteEntry(i).rgbBlue);
    EXPECT_EQ(picture.Palette()[i].rgbGreen, testsupport::TestPaletteEntry(i).rgbGreen);
    EXPECT_EQ(picture.Palette()[i].rgbRed, testsupport::TestPaletteEntry(i).rgbRed);
  }
  // Rows are stored bottom-up: the top-left pixel as displayed is the first
  // pixel of the last stored row.
  EXPECT_EQ(picture.Pixel(0, 0), Marked(0, 2));
  EXPECT_EQ(picture.Pixel(0, 0), picture.Bits()[2 * picture.RowStride()]);
  EXPECT_EQ(picture.Pixel(4, 0), Marked(4, 2));
  // The bottom row as displayed, y = 2, is stored row 0, so the value is 3 + 10 * 0 = 3.
  EXPECT_EQ(picture.Pixel(3, 2), Marked(3, 0));
  EXPECT_EQ(picture.Color(1, 1).rgbRed, testsupport::TestPaletteEntry(Marked(1, 1)).rgbRed);
  // The coordinates end at Width() - 1 and Height() - 1, so x = 5 is the first column outside, and
  // a negative y is refused as well.
  EXPECT_THROW(picture.Pixel(5, 0), std::out_of_range);
  EXPECT_THROW(picture.Pixel(0, -1), std::out_of_range);
}

TEST(DIB, ReadsAPackedDIBAsTheSamePicture) {
  const auto file = testsupport::MakeBitmapFile(7, 4, Marked);
  TDIB fromFile, packed;
  fromFile.LoadFromFile(file.data(), file.size());
  // A packed DIB is the same data without the 14-byte file header, so it starts at the info header
  // and has no stored pixel offset to go by.
  packed.LoadFromPackedDIB(file.data() + 14, file.size() - 14);
  EXPECT_EQ(packed.Width(), 7);
  EXPECT_EQ(packed.Bits(), fromFile.Bits());
  EXPECT_EQ(std::memcmp(packed.Palette().data(), fromFile.Palette().data(),
                        sizeof(TDIB::TPalette)),
            0);
}

TEST(DIB, AShortPaletteLeavesTheRestBlack) {
  auto bytes = testsupport::MakeBitmapFile(4, 2, Marked);
  // The info header starts at byte 14 and its count of used colours lies 32 bytes into it. With 16
  // there, entries 0 to 15 are read and 16 onwards stay zero. The pixels do not move, so they must
  // be found by the file header's offset and not by the length of the palette.
  PutU32(bytes, 14 + 32, 16);  // colours used
  TDIB picture;
  picture.LoadFromFile(bytes.data(), bytes.size());
  EXPECT_EQ(picture.Palette()[15].rgbGreen, testsupport::TestPaletteEntry(15).rgbGreen);
  EXPECT_EQ(picture.Palette()[16].rgbGreen, 0);
  EXPECT_EQ(picture.Pixel(1, 0), Marked(1, 1));  // pixels still at the file's offset
}

// Each case spoils one thing in a good 4 by 4 file. Offsets below 14 belong to the file header,
// with the pixel offset at 10. The info header follows: its size at 14, width at 18, height at 22,
// planes at 26, bits per pixel at 28, compression at 30 and colours used at 46. 0xFFFFFFFC is -4
// as a signed number, so those cases differ from the good file in sign alone.
TEST(DIB, RejectsMalformedBitmapsAndKeepsThePictureItHad) {
  const auto good = testsupport::MakeBitmapFile(4, 4, Marked);
  const struct {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> spoil;
  } cases[] = {
      {"shorter than the file header", [](auto& b) { b.resize(10); }},
      {"no BM signature", [](auto& b) { b[0] = 'X'; }},
      {"pixel offset past the end", [](auto& b) { PutU32(b, 10, static_cast<std::uint32_t>(b.size() + 1)); }},
      {"pixel offset inside the file header", [](auto& b) { PutU32(b, 10, 4); }},
      {"palette overlapping the pixels", [](auto& b) { PutU32(b, 10, 14 + 40 + 100); }},
      {"core header", [](auto& b) { PutU32(b, 14, 12); }},
      {"header larger than the space before the pixels", [](auto& b) { PutU32(b, 14, 5000); }},
      {"zero width", [](auto& b) { PutU32(b, 18, 0); }},
      {"negative width", [](auto& b) { PutU32(b, 18, 0xFFFFFFFCu); }},
      {"top-down rows", [](auto& b) { PutU32(b, 22, 0xFFFFFFFCu); }},
      {"two planes", [](auto& b) { PutU16(b, 26, 2); }},
      {"24 bits per pixel", [](auto& b) { PutU16(b, 28, 24); }},
      {"run-length compressed", [](auto& b) { PutU32(b, 30, 1); }},
      {"more than 256 colours", [](auto& b) { PutU32(b, 46, 257); }},
      {"pixels cut short", [](auto& b) { b.pop_back(); }},
      {"huge height", [](auto& b) { PutU32(b, 22, 0x7FFFFFFFu); }},
  };
  const auto kept = testsupport::MakeBitmapFile(2, 2, Marked);
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    TDIB picture;
    // A picture is loaded first so that a failed load has something to damage. The checks after
    // the throw show that neither its size nor its pixels were replaced halfway.
    picture.LoadFromFile(kept.data(), kept.size());
    auto bytes = good;
    test.spoil(bytes);
    EXPECT_THROW(picture.LoadFromFile(bytes.data(), bytes.size()), EInvalidGraphic);
    EXPECT_EQ(picture.Width(), 2);
    // Two pixels per row are padded to 4 bytes, and two rows make 8.
    EXPECT_EQ(picture.Bits().size(), 8u);
  }
  TDIB picture;
  EXPECT_THROW(picture.LoadFromFile(nullptr, 0), EInvalidGraphic);
  // One byte short of the 40-byte info header. As both loads fail on a picture that never held
  // anything, it must still be empty afterwards.
  EXPECT_THROW(picture.LoadFromPackedDIB(good.data() + 14, 39), EInvalidGraphic);
  EXPECT_TRUE(picture.Empty());
}

// --- texels --------------------------------------------------------------

std::uint32_t TexelAt(const std::vector<std::uint8_t>& surface, std::ptrdiff_t pitch,
                      int bytesPerTexel, int x, int y) {
  std::uint32_t v = 0;
  for (int b = 0; b < bytesPerTexel; ++b) {
    // Texels are put together lowest byte first, which also serves the 3-byte layout. Widening to
    // 32 bits before the shift keeps a top byte such as 0xFF, shifted by 24, out of the sign bit
    // of an int.
    v |= std::uint32_t{surface[y * pitch + x * bytesPerTexel + b]} << (8 * b);
  }
  return v;
}

TEST(WriteTexels, PutsTheTopRowAsDisplayedFirstInEachLayout) {
  // Palette entry 255 is blue 255, green 0, red 127; entry 1 is blue 1, green 254, red 0.
  const TDIB picture = testsupport::MakePicture(4, 3, [](int x, int row) -> std::uint8_t {
    if (row == 2 && x == 0) return 255;  // top-left as displayed
    if (row == 0 && x == 3) return 1;    // bottom-right as displayed
    // The other pixels share a third index, so a flipped or shifted picture shows up at the two
    // marked corners.
    return 7;
  });
  const struct {
    const char* name;
    TTexelFormat format;
    // Expected texels follow from the masks. In R5G6B5 red 127 becomes 15 in five bits, or 0x7800,
    // and blue 255 becomes 31, which gives 0x781F. Where a layout has an alpha mask its bits are
    // all set, and a palettized texel is the palette index itself.
    std::uint32_t topLeft, bottomRight;
  } cases[] = {
      {"X8R8G8B8", {false, 32, 0xFF0000, 0xFF00, 0xFF, 0}, 0x007F00FFu, 0x0000FE01u},
      {"A8R8G8B8", {false, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u}, 0xFF7F00FFu, 0xFF00FE01u},
      {"R8G8B8", {false, 24, 0xFF0000, 0xFF00, 0xFF, 0}, 0x7F00FFu, 0x00FE01u},
      {"B8G8R8A8 order", {false, 32, 0xFF00, 0xFF0000, 0xFF000000u, 0xFF}, 0xFF007FFFu, 0x01FE00FFu},
      {"R5G6B5", {false, 16, 0xF800, 0x07E0, 0x001F, 0}, 0x781Fu, 0x07E0u},
      {"A1R5G5B5", {false, 16, 0x7C00, 0x03E0, 0x001F, 0x8000}, 0xBC1Fu, 0x83E0u},
      {"palettized", {true, 8, 0, 0, 0, 0}, 255u, 1u},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    const int bpt = static_cast<int>(test.format.bitCount / 8);
    // For 32 bits the pitch is 21 bytes, so code that took rows to be packed together would put
    // the second row in the wrong place.
    const std::ptrdiff_t pitch = 4 * bpt + 5;  // rows longer than the picture's
    // The surface has four rows and the picture three. The 0xEE filling shows whether bytes beside
    // or below the picture were touched.
    std::vector<std::uint8_t> surface(static_cast<std::size_t>(pitch * 4), 0xEE);
    framework::WriteTexels(picture, test.format, surface.data(), pitch, 4, 4);
    EXPECT_EQ(TexelAt(surface, pitch, bpt, 0, 0), test.topLeft);
    EXPECT_EQ(TexelAt(surface, pitch, bpt, 3, 2), test.bottomRight);
    EXPECT_EQ(surface[4 * bpt], 0xEE) << "past the row";
    EXPECT_EQ(surface[3 * pitch], 0xEE) << "below the picture";
  }
}

TEST(WriteTexels, ReproducesEveryPaletteColourInAn8BitPerChannelLayout) {
  const TDIB picture = testsupport::MakePicture(
      16, 16, [](int x, int row) { return static_cast<std::uint8_t>(row * 16 + x); });
  // The 16 by 16 picture uses each index from 0 to 255 once, as row * 16 + x. Here the rows are
  // packed, 16 texels of 4 bytes, hence the pitch of 64.
  std::vector<std::uint8_t> surface(16 * 16 * 4);
  framework::WriteTexels(picture, {false, 32, 0xFF0000, 0xFF00, 0xFF, 0}, surface.data(), 64, 16,
                         16);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const framework::TRGBQuad c = picture.Color(x, y);
      const std::uint32_t expected = (std::uint32_t{c.rgbRed} << 16) |
                                     (std::uint32_t{c.rgbGreen} << 8) | c.rgbBlue;
      ASSERT_EQ(TexelAt(surface, 64, 4, x, y), expected) << x << "," << y;
    }
  }
}

}  // namespace
