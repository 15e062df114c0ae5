// The generated pictures of resources/: the generator still makes exactly
// the checked-in files, and the files have the formats and looks the saver
// and the About dialog rely on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tools/pictures/Pictures.h"

namespace {

std::string ReadResource(const std::string& name) {
  std::ifstream in(std::string(QM_SOURCE_DIR) + "/resources/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::uint32_t U16(const std::string& d, std::size_t at) {
  return static_cast<std::uint8_t>(d.at(at)) | static_cast<std::uint8_t>(d.at(at + 1)) << 8;
}
std::uint32_t U32(const std::string& d, std::size_t at) { return U16(d, at) | U16(d, at + 2) << 16; }
std::int32_t I32(const std::string& d, std::size_t at) { return static_cast<std::int32_t>(U32(d, at)); }

struct Rgb {
  int r, g, b;
  auto operator<=>(const Rgb&) const = default;
};

// A 256-colour .bmp file as the saver reads it: header fields, palette and
// the pixels by their displayed position (row 0 at the top).
struct Bmp {
  std::string bytes;
  int width = 0, height = 0;
  std::vector<Rgb> palette;
  std::vector<int> index;  // top row first

  explicit Bmp(std::string data) : bytes(std::move(data)) {
    width = I32(bytes, 18);
    height = I32(bytes, 22);
    for (int i = 0; i < 256; ++i) {
      const std::size_t at = 54 + 4 * static_cast<std::size_t>(i);
      palette.push_back({static_cast<std::uint8_t>(bytes.at(at + 2)), static_cast<std::uint8_t>(bytes.at(at + 1)),
                         static_cast<std::uint8_t>(bytes.at(at))});
    }
    const std::size_t stride = (static_cast<std::size_t>(width) + 3) & ~std::size_t{3};
    const std::size_t off = U32(bytes, 10);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        index.push_back(static_cast<std::uint8_t>(bytes.at(off + (height - 1 - y) * stride + x)));
  }
  Rgb at(int x, int y) const { return palette[index[static_cast<std::size_t>(y) * width + x]]; }
  std::size_t EntriesInUse() const { return std::set<int>(index.begin(), index.end()).size(); }
  std::map<Rgb, int> Histogram() const {
    std::map<Rgb, int> h;
    for (int i : index) ++h[palette[i]];
    return h;
  }
  // Mean brightness of the strip 4 pixels across and 16 along that starts at
  // (x, y); `across` says whether the strip is a slice of columns or of rows.
  double Strip(int x, int y, bool columns) const {
    double sum = 0;
    for (int i = 0; i < 16; ++i)
      for (int j = 0; j < 4; ++j) {
        const Rgb c = columns ? at(x + j, y + i) : at(y + i, x + j);
        sum += c.r + c.g + c.b;
      }
    return sum / 64;
  }
  // How much the strips starting at a and b differ, along the whole picture.
  double StripDifference(int a, int b, bool columns) const {
    double sum = 0;
    for (int along = 0; along < 256; along += 16)
      sum += std::abs(Strip(a, along, columns) - Strip(b, along, columns));
    return sum / 16;
  }
};

TEST(GeneratedPictures, GeneratorMakesTheCheckedInFiles) {
  const auto files = pictures::GeneratePictures();
  std::set<std::string> names;
  for (const auto& file : files) {
    names.insert(file.name);
    const std::string checkedIn = ReadResource(file.name);
    ASSERT_FALSE(checkedIn.empty()) << "resources/" << file.name << " is missing";
    EXPECT_EQ(file.bytes.size(), checkedIn.size()) << file.name;
    EXPECT_TRUE(file.bytes == checkedIn) << file.name << " differs: run pictures_gen resources";
  }
  EXPECT_EQ(names, (std::set<std::string>{"tex1.bmp", "tex2.bmp", "divider.bmp", "Quellmoor.ico", "FormIcon.ico"}));
}

TEST(GeneratedPictures, BitmapHeadersAreThoseOfA256ColourBottomUpDib) {
  struct Case {
    const char* name;
    int width, height;
  };
  for (const Case c : {Case{"tex1.bmp", 256, 256}, Case{"tex2.bmp", 256, 256}, Case{"divider.bmp", 412, 6}}) {
    SCOPED_TRACE(c.name);
    const std::string d = ReadResource(c.name);
    const std::uint32_t imageSize = ((static_cast<std::uint32_t>(c.width) + 3) & ~3u) * c.height;
    ASSERT_EQ(d.size(), 14u + 40 + 1024 + imageSize);
    EXPECT_EQ(d.substr(0, 2), "BM");
    EXPECT_EQ(U32(d, 2), d.size());                        // bfSize
    EXPECT_EQ(U32(d, 6), 0u);                              // reserved
    EXPECT_EQ(U32(d, 10), 14u + 40 + 1024);                // bfOffBits
    EXPECT_EQ(U32(d, 14), 40u);                            // biSize
    EXPECT_EQ(I32(d, 18), c.width);
    EXPECT_EQ(I32(d, 22), c.height);                       // positive: bottom-up
    EXPECT_EQ(U16(d, 26), 1u);                             // planes
    EXPECT_EQ(U16(d, 28), 8u);                             // bits per pixel
    EXPECT_EQ(U32(d, 30), 0u);                             // BI_RGB
    EXPECT_EQ(U32(d, 34), imageSize);
    EXPECT_EQ(I32(d, 38), 0);                              // resolutions
    EXPECT_EQ(I32(d, 42), 0);
    EXPECT_EQ(U32(d, 46), 0u);                             // colours used: all 256
    EXPECT_EQ(U32(d, 50), 0u);                             // important
    for (int i = 0; i < 256; ++i) EXPECT_EQ(d[54 + 4 * i + 3], 0) << "reserved byte of entry " << i;
  }
}

TEST(GeneratedPictures, GroundIsPaleGreyOliveWithDarkPebblesAndSpecks) {
  const Bmp tex1(ReadResource("tex1.bmp"));
  EXPECT_GE(tex1.EntriesInUse(), 220u);
  EXPECT_LE(tex1.EntriesInUse(), 240u);

  std::vector<std::pair<int, Rgb>> byCount;
  int brown = 0, black = 0;
  for (const auto& [colour, n] : tex1.Histogram()) {
    byCount.push_back({n, colour});
    const int brightest = std::max({colour.r, colour.g, colour.b});
    if (brightest < 45) black += n;
    else if (brightest < 120 && colour.r >= colour.g + 8) brown += n;  // the ground has red = green
  }
  std::sort(byCount.rbegin(), byCount.rend());
  for (int i = 0; i < 6; ++i) {
    const Rgb c = byCount[i].second;
    SCOPED_TRACE(testing::Message() << "common colour " << c.r << "," << c.g << "," << c.b);
    EXPECT_NEAR(c.r, 140, 8);
    EXPECT_NEAR(c.g, 140, 8);
    EXPECT_NEAR(c.b, 119, 7);
    EXPECT_LT(c.b, c.r);  // olive: less blue than red and green
  }
  const double pixels = 256.0 * 256.0;
  EXPECT_GT(brown / pixels, 0.01);
  EXPECT_LT(brown / pixels, 0.08);
  EXPECT_GT(black / pixels, 0.005);
  EXPECT_LT(black / pixels, 0.04);
}

TEST(GeneratedPictures, SkyIsDeepBlueWithGreyAndWhiteStars) {
  const Bmp tex2(ReadResource("tex2.bmp"));
  EXPECT_LT(tex2.EntriesInUse(), 40u);
  const auto h = tex2.Histogram();
  auto count = [&](Rgb c) { return h.count(c) ? h.at(c) : 0; };
  const double dark = count({0, 0, 8}) + count({0, 0, 16});
  EXPECT_NEAR(dark / 65536.0, 0.9, 0.02);
  // The image list's stored transparent colour of this picture.
  EXPECT_NEAR(count({16, 16, 24}), 1000, 50);
  EXPECT_GT(count({255, 255, 255}), 0);
  int greyStars = 0;
  for (const auto& [c, n] : h) {
    if (c.r > 40 && c.r < 255) {
      EXPECT_EQ(c.r, c.g);
      EXPECT_GE(c.b, c.r);  // grey, at most a touch of blue
      greyStars += n;
    }
    EXPECT_TRUE(c.r == c.g) << "no coloured pixels in the night sky";
  }
  EXPECT_GT(greyStars, 300);
}

// Both textures are drawn repeated: the last strip of columns (rows) must
// continue into the first no worse than neighbouring strips inside do.
// Strip means see the picture's broad patches, which is where a seam from
// noise that does not wrap would show as a jump.
TEST(GeneratedPictures, TexturesTileWithoutSeams) {
  for (const char* name : {"tex1.bmp", "tex2.bmp"}) {
    const Bmp pic(ReadResource(name));
    for (const bool columns : {true, false}) {
      SCOPED_TRACE(testing::Message() << name << (columns ? " columns" : " rows"));
      double inside = 0;
      for (int s = 0; s < 248; s += 4) inside = std::max(inside, pic.StripDifference(s, s + 4, columns));
      EXPECT_LE(pic.StripDifference(252, 0, columns), inside);
    }
  }
}

TEST(GeneratedPictures, DividerIsASymmetricBlueBandOverALavenderLine) {
  const Bmp divider(ReadResource("divider.bmp"));
  ASSERT_EQ(divider.width, 412);
  ASSERT_EQ(divider.height, 6);
  auto brightness = [](Rgb c) { return c.r + c.g + c.b; };
  for (int x = 0; x < 412; ++x) {
    for (int y = 1; y < 5; ++y) ASSERT_EQ(divider.at(x, y), divider.at(x, 0)) << x << "," << y;
    ASSERT_EQ(divider.at(x, 0), divider.at(411 - x, 0)) << x;
    const Rgb c = divider.at(x, 0);
    EXPECT_GT(c.b, c.r + 50) << x;  // blue all along
    if (x > 0 && x <= 205) {
      EXPECT_GE(brightness(c), brightness(divider.at(x - 1, 0))) << x;
    }
  }
  const Rgb end = divider.at(0, 0), middle = divider.at(205, 0);
  EXPECT_LT(end.r + end.g, 40);
  EXPECT_LT(end.b, 160);
  EXPECT_GT(middle.r, 140);
  EXPECT_GT(middle.g, 170);
  EXPECT_GT(middle.b, 220);
  const Rgb line = divider.at(0, 5);
  for (int x = 0; x < 412; ++x) ASSERT_EQ(divider.at(x, 5), line) << x;
  EXPECT_GE(line.r, 200);
  EXPECT_GE(line.b, 240);
  EXPECT_GT(line.b, line.r);  // lavender: white with a blue-violet cast
  EXPECT_EQ(line.r, line.g);
}

// An .ico file's directory and images.
struct IconImage {
  int width, height, colourCount, planes, bitCount;
  std::string dib;
};

std::vector<IconImage> ReadIcon(const std::string& d) {
  EXPECT_EQ(U16(d, 0), 0u);
  EXPECT_EQ(U16(d, 2), 1u);  // icon, not cursor
  std::vector<IconImage> images;
  const std::uint32_t count = U16(d, 4);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t e = 6 + 16 * i;
    const auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(d.at(at)); };
    EXPECT_EQ(byte(e + 3), 0);
    const std::uint32_t size = U32(d, e + 8), offset = U32(d, e + 12);
    EXPECT_LE(offset + size, d.size());
    images.push_back({byte(e), byte(e + 1), byte(e + 2), static_cast<int>(U16(d, e + 4)),
                      static_cast<int>(U16(d, e + 6)), d.substr(offset, size)});
  }
  return images;
}

TEST(GeneratedPictures, IconHoldsNineImagesOfThreeSizesAndThreeDepths) {
  const auto images = ReadIcon(ReadResource("Quellmoor.ico"));
  std::set<std::pair<int, int>> seen;
  for (const IconImage& im : images) {
    SCOPED_TRACE(testing::Message() << im.width << "x" << im.height << " " << im.bitCount << " bpp");
    seen.insert({im.width, im.bitCount});
    EXPECT_EQ(im.height, im.width);
    EXPECT_EQ(im.planes, 1);
    EXPECT_EQ(im.colourCount, im.bitCount == 4 ? 16 : 0);
    const std::string& dib = im.dib;
    EXPECT_EQ(U32(dib, 0), 40u);
    EXPECT_EQ(I32(dib, 4), im.width);
    EXPECT_EQ(I32(dib, 8), 2 * im.height);  // colour bits and mask
    EXPECT_EQ(U16(dib, 12), 1u);
    EXPECT_EQ(static_cast<int>(U16(dib, 14)), im.bitCount);
    EXPECT_EQ(U32(dib, 16), 0u);
    const int n = im.width;
    const std::size_t xorBytes = ((n * im.bitCount + 31) / 32) * 4 * static_cast<std::size_t>(n);
    const std::size_t andBytes = ((n + 31) / 32) * 4 * static_cast<std::size_t>(n);
    const std::size_t paletteBytes = im.bitCount == 32 ? 0 : (std::size_t{4} << im.bitCount);
    ASSERT_EQ(dib.size(), 40 + paletteBytes + xorBytes + andBytes);
    EXPECT_EQ(U32(dib, 20), xorBytes + andBytes);
    // The picture is a rounded square: the corners show the screen through
    // the mask, the middle does not.
    const std::size_t mask = 40 + paletteBytes + xorBytes;
    const std::size_t andStride = ((n + 31) / 32) * 4;
    auto masked = [&](int x, int y) {  // y from the top
      const std::size_t row = mask + static_cast<std::size_t>(n - 1 - y) * andStride;
      return (static_cast<std::uint8_t>(dib[row + x / 8]) & (0x80 >> (x % 8))) != 0;
    };
    EXPECT_TRUE(masked(0, 0));
    EXPECT_TRUE(masked(n - 1, n - 1));
    EXPECT_FALSE(masked(n / 2, n / 2));
    EXPECT_FALSE(masked(n / 2, 0));
    if (im.bitCount == 32) {
      auto alpha = [&](int x, int y) {
        return static_cast<std::uint8_t>(dib[40 + (static_cast<std::size_t>(n - 1 - y) * n + x) * 4 + 3]);
      };
      EXPECT_LT(alpha(0, 0), 32);
      EXPECT_EQ(alpha(n / 2, n / 2), 255);
      // Soft edges: some pixels of the rounded corners are partly covered.
      int partial = 0;
      for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) partial += alpha(x, y) > 0 && alpha(x, y) < 255;
      EXPECT_GT(partial, 4);
    }
  }
  EXPECT_EQ(images.size(), 9u);
  std::set<std::pair<int, int>> expected;
  for (int size : {48, 32, 16})
    for (int bits : {4, 8, 32}) expected.insert({size, bits});
  EXPECT_EQ(seen, expected);
}

// The windows' icon is the 32 by 32 16-colour image of the program icon.
TEST(GeneratedPictures, WindowIconIsTheProgramIconsSixteenColourImage) {
  const auto windowIcon = ReadIcon(ReadResource("FormIcon.ico"));
  ASSERT_EQ(windowIcon.size(), 1u);
  EXPECT_EQ(windowIcon[0].width, 32);
  EXPECT_EQ(windowIcon[0].bitCount, 4);
  bool found = false;
  for (const IconImage& im : ReadIcon(ReadResource("Quellmoor.ico")))
    if (im.width == 32 && im.bitCount == 4) found = im.dib == windowIcon[0].dib;
  EXPECT_TRUE(found);
}

}  // namespace
