// The two texture pictures. Both repeat across the terrain and around the
// sky sphere, so everything in them wraps at the edges: noise comes from a
// repeating lattice and every pebble, speck and star is drawn modulo 256.
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "tools/pictures/Pictures.h"
#include "tools/pictures/Prng.h"

namespace pictures {

namespace {

constexpr int kSize = 256;

int Wrap(int v) { return ((v % kSize) + kSize) % kSize; }

std::uint8_t Channel(double v) {
  const double c = std::clamp(v, 0.0, 255.0);
  return static_cast<std::uint8_t>(c + 0.5);
}

// ---- tex1: ground ------------------------------------------------------------

// Ground colours: 41 brightness levels by 5 tints, the middle level being the
// common pale grey-olive (red 140, green 140, blue 115 to 123).
constexpr int kGroundLevels = 41;
constexpr int kGroundTints = 5;
constexpr int kGroundEntries = kGroundLevels * kGroundTints;  // 205
// Pebbles: a ramp of dark browns; specks: a ramp from black to dark umber.
constexpr int kBrownBase = kGroundEntries;
constexpr int kBrowns = 17;
constexpr int kBlackBase = kBrownBase + kBrowns;
constexpr int kBlacks = 8;

int GroundIndex(int level, int tint) { return level * kGroundTints + tint; }

TRgb GroundColour(int level, int tint) {
  const double t = (level - (kGroundLevels - 1) / 2) / 20.0;
  return {Channel(140 + 46 * t), Channel(140 + 44 * t), Channel(115 + 2 * tint + 40 * t)};
}

TRgb BrownColour(int shade) {
  const double t = shade / static_cast<double>(kBrowns - 1);
  return {Channel(40 + 74 * t), Channel(29 + 58 * t), Channel(19 + 42 * t)};
}

TRgb BlackColour(int shade) { return {Channel(5.0 * shade), Channel(4.5 * shade), Channel(3.5 * shade)}; }

struct TPebble {
  double cx, cy, rx, ry, c, s;
  int shade;
};

// Where (x, y) lies in the pebble's ellipse: 0 at its centre, 1 on its rim.
double EllipseDistance(const TPebble& p, double dx, double dy) {
  const double u = (dx * p.c + dy * p.s) / p.rx;
  const double v = (-dx * p.s + dy * p.c) / p.ry;
  return u * u + v * v;
}

}  // namespace

TIndexedPicture MakeGroundTexture() {
  TIndexedPicture pic(kSize, kSize);
  for (int level = 0; level < kGroundLevels; ++level)
    for (int tint = 0; tint < kGroundTints; ++tint)
      pic.palette[GroundIndex(level, tint)] = GroundColour(level, tint);
  for (int i = 0; i < kBrowns; ++i) pic.palette[kBrownBase + i] = BrownColour(i);
  for (int i = 0; i < kBlacks; ++i) pic.palette[kBlackBase + i] = BlackColour(i);

  // Ground: broad patches, smaller mottling and a strong per-pixel grain.
  const auto broad = TileNoise(kSize, 4, 0x51A7E001u);
  const auto mottle = TileNoise(kSize, 16, 0x51A7E002u);
  const auto fine = TileNoise(kSize, 64, 0x51A7E003u);
  const auto tintNoise = TileNoise(kSize, 8, 0x51A7E004u);
  TPrng grain(0x51A7E005u);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * kSize + x;
      const double n = 0.45 * broad[i] + 0.3 * mottle[i] + 0.25 * fine[i] - 0.5;
      const double g = (grain.Uniform() + grain.Uniform() + grain.Uniform()) / 3.0 - 0.5;
      const double t = std::clamp(0.06 + 1.9 * n + 1.5 * g, -1.0, 1.0);
      const int level = static_cast<int>((t + 1.0) * 0.5 * (kGroundLevels - 1) + 0.5);
      const double tv = 0.6 * tintNoise[i] + 0.4 * grain.Uniform();
      const int tint = std::min(kGroundTints - 1, static_cast<int>(tv * kGroundTints));
      pic.at(x, y) = static_cast<std::uint8_t>(GroundIndex(level, tint));
    }

  // Pebbles: small lit ellipses with a shadow to the lower right.
  TPrng prng(0x9EBB1E5u);
  std::vector<TPebble> pebbles;
  for (int k = 0; k < 170; ++k) {
    TPebble p;
    p.cx = prng.Range(0, kSize);
    p.cy = prng.Range(0, kSize);
    p.rx = prng.Range(1.1, 3.8);
    p.ry = p.rx * prng.Range(0.55, 1.0);
    // A direction for the long axis (sqrt is exact to the last bit everywhere).
    double c = prng.Range(-1, 1), s = prng.Range(-1, 1);
    const double len = std::sqrt(c * c + s * s);
    if (len < 1e-3) c = 1, s = 0;
    else c /= len, s /= len;
    p.c = c;
    p.s = s;
    p.shade = prng.Below(11);
    pebbles.push_back(p);
  }
  auto forEachPixel = [](const TPebble& p, double grow, double ox, double oy, auto&& body) {
    const int reach = static_cast<int>(p.rx) + 3;
    const int x0 = static_cast<int>(p.cx + ox), y0 = static_cast<int>(p.cy + oy);
    for (int dy = -reach; dy <= reach; ++dy)
      for (int dx = -reach; dx <= reach; ++dx) {
        const double fx = x0 + dx + 0.5 - (p.cx + ox), fy = y0 + dy + 0.5 - (p.cy + oy);
        const double d = EllipseDistance(p, fx, fy);
        if (d <= grow) body(Wrap(x0 + dx), Wrap(y0 + dy), fx, fy, d);
      }
  };
  for (const TPebble& p : pebbles)
    forEachPixel(p, 1.15, 0.9, 0.9, [&](int x, int y, double, double, double) {
      const int idx = pic.at(x, y);
      if (idx >= kGroundEntries) return;
      const int level = std::max(0, idx / kGroundTints - 9);
      pic.at(x, y) = static_cast<std::uint8_t>(GroundIndex(level, idx % kGroundTints));
    });
  for (const TPebble& p : pebbles)
    forEachPixel(p, 1.0, 0.0, 0.0, [&](int x, int y, double fx, double fy, double d) {
      // Lit from the upper left, darker towards the rim.
      double shade = p.shade - 2.2 * (fx + fy) / (p.rx + p.ry);
      if (d > 0.65) shade -= 2.0;
      const int s = std::clamp(static_cast<int>(shade + 0.5), 0, kBrowns - 1);
      pic.at(x, y) = static_cast<std::uint8_t>(kBrownBase + s);
    });

  // Specks: single black-to-umber grains and a few two-grain ones.
  for (int k = 0; k < 900; ++k) {
    const int x = prng.Below(kSize), y = prng.Below(kSize);
    const int shade = prng.Below(kBlacks);
    pic.at(x, y) = static_cast<std::uint8_t>(kBlackBase + shade);
    if (prng.Uniform() < 0.3) {
      const bool across = prng.Uniform() < 0.5;
      pic.at(Wrap(x + (across ? 1 : 0)), Wrap(y + (across ? 0 : 1))) =
          static_cast<std::uint8_t>(kBlackBase + std::min(kBlacks - 1, shade + 1));
    }
  }
  // A scatter of tiny brown crumbs between the pebbles.
  for (int k = 0; k < 500; ++k) {
    const int x = prng.Below(kSize), y = prng.Below(kSize);
    pic.at(x, y) = static_cast<std::uint8_t>(kBrownBase + prng.Below(kBrowns));
  }
  return pic;
}

// ---- tex2: night sky -------------------------------------------------------

namespace {

constexpr int kSkyDeep = 0;    // (0, 0, 8)
constexpr int kSkyNight = 1;   // (0, 0, 16)
constexpr int kSkyGlow = 2;    // (0, 0, 24)
constexpr int kSkyDust = 3;    // (16, 16, 24): faint unresolved stars
constexpr int kStarBase = 4;
constexpr int kStars = 30;     // grey to white
constexpr int kDustPixels = 1000;

TRgb StarColour(int i) {
  const double v = 48 + (255 - 48) * (i / static_cast<double>(kStars - 1));
  return {Channel(v), Channel(v), Channel(v + 18 * (1 - v / 255))};
}

// Closeness to a band of faint stars running diagonally through the tile;
// it depends on x - y modulo the size only, so it repeats with the tile.
double BandWeight(int x, int y) {
  const int u = Wrap(x - y);
  double d = (u > kSize / 2 ? u - kSize / 2 : kSize / 2 - u) / (kSize / 2.0);
  const double w = std::max(0.0, 1.0 - d / 0.4);
  return w * w;
}

}  // namespace

TIndexedPicture MakeSkyTexture() {
  TIndexedPicture pic(kSize, kSize);
  pic.palette[kSkyDeep] = {0, 0, 8};
  pic.palette[kSkyNight] = {0, 0, 16};
  pic.palette[kSkyGlow] = {0, 0, 24};
  pic.palette[kSkyDust] = {16, 16, 24};
  for (int i = 0; i < kStars; ++i) pic.palette[kStarBase + i] = StarColour(i);

  const auto broad = TileNoise(kSize, 8, 0x5C7A0001u);
  const auto small = TileNoise(kSize, 32, 0x5C7A0002u);
  TPrng prng(0x5C7A0003u);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * kSize + x;
      const double n = 0.55 * broad[i] + 0.3 * small[i] + 0.15 * prng.Uniform() + 0.22 * BandWeight(x, y);
      pic.at(x, y) = static_cast<std::uint8_t>(n < 0.50 ? kSkyDeep : n < 0.80 ? kSkyNight : kSkyGlow);
    }

  auto brighten = [&](int x, int y, int star) {
    std::uint8_t& p = pic.at(Wrap(x), Wrap(y));
    const int idx = kStarBase + std::clamp(star, 0, kStars - 1);
    if (p < idx) p = static_cast<std::uint8_t>(idx);
  };
  // Stars, more of them in the band; most faint, a few bright with a glow.
  for (int placed = 0; placed < 650;) {
    const int x = prng.Below(kSize), y = prng.Below(kSize);
    if (prng.Uniform() > 0.3 + 0.7 * BandWeight(x, y)) continue;
    ++placed;
    const double u = prng.Uniform();
    const double b = u * u * u;
    const int star = static_cast<int>(b * (kStars - 0.01));
    brighten(x, y, star);
    if (b > 0.6) {
      const int halo = static_cast<int>(star * 0.4);
      brighten(x - 1, y, halo);
      brighten(x + 1, y, halo);
      brighten(x, y - 1, halo);
      brighten(x, y + 1, halo);
    }
    if (b > 0.8) {
      const int rays = static_cast<int>(star * 0.15);
      brighten(x - 2, y, rays);
      brighten(x + 2, y, rays);
      brighten(x, y - 2, rays);
      brighten(x, y + 2, rays);
      brighten(x - 1, y - 1, rays);
      brighten(x + 1, y + 1, rays);
      brighten(x - 1, y + 1, rays);
      brighten(x + 1, y - 1, rays);
    }
  }
  // Faint unresolved stars, exactly kDustPixels of them, on empty sky.
  for (int placed = 0; placed < kDustPixels;) {
    const int x = prng.Below(kSize), y = prng.Below(kSize);
    if (pic.at(x, y) > kSkyGlow) continue;
    if (prng.Uniform() > 0.25 + 0.75 * BandWeight(x, y)) continue;
    pic.at(x, y) = kSkyDust;
    ++placed;
  }
  return pic;
}

}  // namespace pictures
