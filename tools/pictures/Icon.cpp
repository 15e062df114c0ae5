// The program icon: a starry night over a ridge and pale ground, the saver's
// scene in small. Each size is drawn from one description in unit
// coordinates; the 32-bit images keep soft edges in their alpha, the 256-
// colour images use a palette cut from their own colours, and the 16-colour
// images use the standard 16 colours with the regions mapped by hand, as
// 16-colour icons are drawn.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "tools/pictures/LittleEndian.h"
#include "tools/pictures/Pictures.h"

namespace pictures {

namespace {

enum class TRegion { Sky, Moon, Ridge, Ground, Outline };

struct TRgba {
  double r = 0, g = 0, b = 0, a = 0;
};

struct TSample {
  TRegion region;
  double r, g, b;
  double skyT;  // 0 at the top of the sky, 1 at the horizon
};

double Sq(double v) { return v * v; }

// A smooth hump for the skylines: polynomial, so exact everywhere.
double Bump(double u, double centre, double width, double height) {
  const double t = (u - centre) / width;
  return t * t >= 1 ? 0 : height * Sq(1 - t * t);
}

double RidgeLine(double u) {
  return 0.64 - Bump(u, 0.18, 0.30, 0.10) - Bump(u, 0.55, 0.22, 0.06) - Bump(u, 0.92, 0.28, 0.12);
}

double GroundLine(double u) {
  return 0.76 - Bump(u, 0.35, 0.45, 0.07) + Bump(u, 0.85, 0.25, 0.03);
}

TSample SceneAt(double u, double v) {
  // Crescent moon: a disc with a second disc taken out of its upper right.
  const bool inMoon = Sq(u - 0.70) + Sq(v - 0.27) < Sq(0.14) && Sq(u - 0.77) + Sq(v - 0.21) > Sq(0.12);
  if (v >= GroundLine(u)) {
    const double t = std::clamp((v - 0.70) / 0.30, 0.0, 1.0);
    return {TRegion::Ground, 150 - 50 * t, 148 - 48 * t, 118 - 40 * t, 1};
  }
  if (v >= RidgeLine(u)) {
    const double t = std::clamp((v - 0.52) / 0.25, 0.0, 1.0);
    return {TRegion::Ridge, 58 + 22 * t, 66 + 20 * t, 98 + 10 * t, 1};
  }
  if (inMoon) return {TRegion::Moon, 252, 238, 170, 0};
  const double t = std::clamp(v / 0.72, 0.0, 1.0);
  return {TRegion::Sky, 6 + 34 * t, 10 + 56 * t, 44 + 100 * t, t};
}

// Signed distance, in pixels, from the rounded square's rim (negative inside).
double RimDistance(double px, double py, int size) {
  const double half = size / 2.0, radius = size * 0.18;
  const double qx = std::abs(px - half) - (half - radius);
  const double qy = std::abs(py - half) - (half - radius);
  const double ox = std::max(qx, 0.0), oy = std::max(qy, 0.0);
  return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0) - radius;
}

struct TStar {
  double u, v;
  int magnitude;  // 0 brightest
};
constexpr std::array<TStar, 9> kStars{{{0.17, 0.15, 0}, {0.42, 0.11, 1}, {0.30, 0.33, 1},
                                       {0.55, 0.27, 2}, {0.09, 0.41, 2}, {0.47, 0.46, 0},
                                       {0.88, 0.50, 2}, {0.24, 0.06, 2}, {0.66, 0.08, 1}}};

// What one pixel of one size shows, as colour with alpha and as region.
struct TPixel {
  TRgba colour;
  TRegion region = TRegion::Sky;
  double skyT = 0;
  int star = -1;  // -1 none, 0 core, 1 glow
};

std::vector<TPixel> Render(int size) {
  const int ss = size <= 16 ? 8 : 4;  // samples per pixel edge
  std::vector<TPixel> out(static_cast<std::size_t>(size) * size);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      TPixel& p = out[static_cast<std::size_t>(y) * size + x];
      std::array<int, 5> votes{};
      double r = 0, g = 0, b = 0, t = 0;
      for (int sy = 0; sy < ss; ++sy)
        for (int sx = 0; sx < ss; ++sx) {
          const TSample s = SceneAt((x + (sx + 0.5) / ss) / size, (y + (sy + 0.5) / ss) / size);
          r += s.r, g += s.g, b += s.b, t += s.skyT;
          ++votes[static_cast<int>(s.region)];
        }
      const double n = ss * ss;
      p.colour = {r / n, g / n, b / n, 1};
      p.skyT = t / n;
      p.region = static_cast<TRegion>(std::max_element(votes.begin(), votes.end()) - votes.begin());
      // The rim: a dark edge one pixel wide, soft outside it.
      const double d = RimDistance(x + 0.5, y + 0.5, size);
      const double edge = std::clamp(d + 1.5, 0.0, 1.0);
      p.colour.r += (14 - p.colour.r) * edge;
      p.colour.g += (16 - p.colour.g) * edge;
      p.colour.b += (34 - p.colour.b) * edge;
      if (edge >= 0.5) p.region = TRegion::Outline;
      p.colour.a = std::clamp(0.5 - d, 0.0, 1.0);
    }
  // Stars on the sky only: a core pixel, and at the larger sizes a glow.
  for (const TStar& s : kStars) {
    if (size <= 16 && s.magnitude > 0) continue;
    const int x = static_cast<int>(s.u * size), y = static_cast<int>(s.v * size);
    auto put = [&](int px, int py, int kind, double level) {
      if (px < 0 || py < 0 || px >= size || py >= size) return;
      TPixel& p = out[static_cast<std::size_t>(py) * size + px];
      if (p.region != TRegion::Sky || (p.star >= 0 && p.star <= kind)) return;
      p.star = kind;
      p.colour.r += (255 - p.colour.r) * level;
      p.colour.g += (255 - p.colour.g) * level;
      p.colour.b += (255 - p.colour.b) * level;
    };
    put(x, y, 0, s.magnitude == 2 ? 0.75 : 1.0);
    const bool glow = (size >= 48 && s.magnitude <= 1) || (size >= 32 && s.magnitude == 0);
    if (glow) {
      put(x - 1, y, 1, 0.35);
      put(x + 1, y, 1, 0.35);
      put(x, y - 1, 1, 0.35);
      put(x, y + 1, 1, 0.35);
    }
  }
  return out;
}

std::uint8_t Byte(double v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0) + 0.5); }

bool Opaque(const TPixel& p) { return p.colour.a >= 0.5; }

// The standard 16 colours, in their usual order.
constexpr std::array<TRgb, 16> kVga{{{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                     {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                                     {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                     {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}}};
constexpr int kVgaBlack = 0, kVgaOlive = 3, kVgaNavy = 4, kVgaSilver = 7, kVgaGray = 8,
              kVgaYellow = 11, kVgaWhite = 15;

int Bayer4(int x, int y) {
  static constexpr int m[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  return m[y & 3][x & 3];
}

int SixteenColourIndex(const TPixel& p, int x, int y, int size) {
  if (p.star == 0) return kVgaWhite;
  if (p.star == 1) return kVgaSilver;
  switch (p.region) {
    case TRegion::Moon: return kVgaYellow;
    case TRegion::Ridge: return kVgaGray;
    case TRegion::Ground: return kVgaOlive;
    case TRegion::Outline: return kVgaBlack;
    case TRegion::Sky:
      // Black above, navy towards the horizon, dithered in a narrow band
      // between (the smallest image is too small to dither).
      if (size <= 16) return p.skyT > 0.55 ? kVgaNavy : kVgaBlack;
      return (p.skyT - 0.45) * 4 * 16 > Bayer4(x, y) ? kVgaNavy : kVgaBlack;
  }
  return kVgaBlack;
}

int Nearest(const std::vector<TRgb>& palette, TRgb c) {
  int best = 0;
  long bestDistance = -1;
  for (std::size_t i = 0; i < palette.size(); ++i) {
    const long d = Sq(palette[i].r - c.r) * 3 + Sq(palette[i].g - c.g) * 4 + Sq(palette[i].b - c.b) * 2;
    if (bestDistance < 0 || d < bestDistance) bestDistance = d, best = static_cast<int>(i);
  }
  return best;
}

// Median cut: split the box with the widest channel range at its median
// until there are `count` boxes; each box's mean is a palette entry.
std::vector<TRgb> CutPalette(std::vector<TRgb> colours, std::size_t count) {
  struct TBox {
    std::size_t begin, end;
  };
  auto channel = [](const TRgb& c, int k) { return k == 0 ? c.r : k == 1 ? c.g : c.b; };
  auto widest = [&](const TBox& box, int& which) {
    int best = -1;
    for (int k = 0; k < 3; ++k) {
      int lo = 255, hi = 0;
      for (std::size_t i = box.begin; i < box.end; ++i)
        lo = std::min<int>(lo, channel(colours[i], k)), hi = std::max<int>(hi, channel(colours[i], k));
      if (hi - lo > best) best = hi - lo, which = k;
    }
    return best;
  };
  std::vector<TBox> boxes{{0, colours.size()}};
  while (boxes.size() < count) {
    int bestBox = -1, bestRange = 0, bestChannel = 0;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      int k = 0;
      const int range = widest(boxes[i], k);
      if (range > bestRange) bestRange = range, bestBox = static_cast<int>(i), bestChannel = k;
    }
    if (bestBox < 0) break;
    const TBox box = boxes[bestBox];
    std::stable_sort(colours.begin() + static_cast<long>(box.begin), colours.begin() + static_cast<long>(box.end),
                     [&](const TRgb& a, const TRgb& b) {
                       const int k = bestChannel;
                       if (channel(a, k) != channel(b, k)) return channel(a, k) < channel(b, k);
                       return (a.r << 16 | a.g << 8 | a.b) < (b.r << 16 | b.g << 8 | b.b);
                     });
    std::size_t mid = (box.begin + box.end) / 2;
    // Keep equal values together so the split really separates colours.
    while (mid > box.begin + 1 && channel(colours[mid], bestChannel) == channel(colours[mid - 1], bestChannel)) --mid;
    if (mid == box.begin + 1 && channel(colours[mid], bestChannel) == channel(colours[mid - 1], bestChannel)) {
      mid = (box.begin + box.end) / 2;
      while (mid < box.end - 1 && channel(colours[mid], bestChannel) == channel(colours[mid - 1], bestChannel)) ++mid;
    }
    boxes[bestBox] = {box.begin, mid};
    boxes.push_back({mid, box.end});
  }
  std::vector<TRgb> palette;
  for (const TBox& box : boxes) {
    long r = 0, g = 0, b = 0;
    const long n = static_cast<long>(box.end - box.begin);
    for (std::size_t i = box.begin; i < box.end; ++i) r += colours[i].r, g += colours[i].g, b += colours[i].b;
    palette.push_back({static_cast<std::uint8_t>((r + n / 2) / n), static_cast<std::uint8_t>((g + n / 2) / n),
                       static_cast<std::uint8_t>((b + n / 2) / n)});
  }
  return palette;
}

TIconImage EncodeImage(int size, int bitCount) {
  const std::vector<TPixel> pixels = Render(size);
  auto pixel = [&](int x, int y) -> const TPixel& { return pixels[static_cast<std::size_t>(y) * size + x]; };
  const int xorStride = ((size * bitCount + 31) / 32) * 4;
  const int andStride = ((size + 31) / 32) * 4;

  std::vector<TRgb> palette;
  std::vector<int> index(pixels.size(), 0);
  if (bitCount == 4) {
    palette.assign(kVga.begin(), kVga.end());
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x)
        if (Opaque(pixel(x, y))) index[static_cast<std::size_t>(y) * size + x] = SixteenColourIndex(pixel(x, y), x, y, size);
  } else if (bitCount == 8) {
    // Entry 0 stays black for the transparent pixels; the rest are cut
    // from the image's own opaque colours.
    std::vector<TRgb> colours;
    for (const TPixel& p : pixels)
      if (Opaque(p)) colours.push_back({Byte(p.colour.r), Byte(p.colour.g), Byte(p.colour.b)});
    palette = CutPalette(colours, 255);
    palette.insert(palette.begin(), TRgb{0, 0, 0});
    for (std::size_t i = 0; i < pixels.size(); ++i)
      if (Opaque(pixels[i]))
        index[i] = Nearest(palette, {Byte(pixels[i].colour.r), Byte(pixels[i].colour.g), Byte(pixels[i].colour.b)});
    palette.resize(256);
  }

  TIconImage image;
  image.size = size;
  image.bitCount = bitCount;
  std::string& out = image.dib;
  const std::uint32_t bitsSize = static_cast<std::uint32_t>((xorStride + andStride) * size);
  Put32(out, 40);
  Put32(out, static_cast<std::uint32_t>(size));
  Put32(out, static_cast<std::uint32_t>(2 * size));
  Put16(out, 1);
  Put16(out, static_cast<std::uint32_t>(bitCount));
  Put32(out, 0);
  Put32(out, bitsSize);
  for (int i = 0; i < 4; ++i) Put32(out, 0);
  for (const TRgb& c : palette) {
    out.push_back(static_cast<char>(c.b));
    out.push_back(static_cast<char>(c.g));
    out.push_back(static_cast<char>(c.r));
    out.push_back(0);
  }
  // Colour bits, bottom row first.
  for (int y = size - 1; y >= 0; --y) {
    std::string row(static_cast<std::size_t>(xorStride), '\0');
    for (int x = 0; x < size; ++x) {
      const TPixel& p = pixel(x, y);
      const int i = index[static_cast<std::size_t>(y) * size + x];
      if (bitCount == 4) {
        row[static_cast<std::size_t>(x / 2)] = static_cast<char>(row[static_cast<std::size_t>(x / 2)] | (x % 2 ? i : i << 4));
      } else if (bitCount == 8) {
        row[static_cast<std::size_t>(x)] = static_cast<char>(i);
      } else {
        const bool visible = p.colour.a > 0;
        row[static_cast<std::size_t>(4 * x + 0)] = static_cast<char>(visible ? Byte(p.colour.b) : 0);
        row[static_cast<std::size_t>(4 * x + 1)] = static_cast<char>(visible ? Byte(p.colour.g) : 0);
        row[static_cast<std::size_t>(4 * x + 2)] = static_cast<char>(visible ? Byte(p.colour.r) : 0);
        row[static_cast<std::size_t>(4 * x + 3)] = static_cast<char>(Byte(255 * p.colour.a));
      }
    }
    out += row;
  }
  // Mask bits: set where the screen shows through.
  for (int y = size - 1; y >= 0; --y) {
    std::string row(static_cast<std::size_t>(andStride), '\0');
    for (int x = 0; x < size; ++x)
      if (!Opaque(pixel(x, y)))
        row[static_cast<std::size_t>(x / 8)] = static_cast<char>(row[static_cast<std::size_t>(x / 8)] | (0x80 >> (x % 8)));
    out += row;
  }
  return image;
}

}  // namespace

std::vector<TIconImage> MakeIconImages() {
  std::vector<TIconImage> images;
  for (int bitCount : {4, 8, 32})
    for (int size : {48, 32, 16}) images.push_back(EncodeImage(size, bitCount));
  return images;
}

std::string EncodeIcon(const std::vector<TIconImage>& images) {
  std::string out;
  Put16(out, 0);
  Put16(out, 1);  // icon
  Put16(out, static_cast<std::uint32_t>(images.size()));
  std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
  for (const TIconImage& image : images) {
    out.push_back(static_cast<char>(image.size));
    out.push_back(static_cast<char>(image.size));
    out.push_back(static_cast<char>(image.bitCount == 4 ? 16 : 0));
    out.push_back(0);
    Put16(out, 1);
    Put16(out, static_cast<std::uint32_t>(image.bitCount));
    Put32(out, static_cast<std::uint32_t>(image.dib.size()));
    Put32(out, offset);
    offset += static_cast<std::uint32_t>(image.dib.size());
  }
  for (const TIconImage& image : images) out += image.dib;
  return out;
}

}  // namespace pictures
