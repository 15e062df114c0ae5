/*
 * Checks the random sequence and the 64 by 64 terrain built from it: grid, texture coordinates,
 * heights and triangle indices. The fixture builds once into static arrays, which the tests only
 * read. Heights are drawn row by row, one draw per vertex, and an interior height also depends on
 * its left and upper neighbours, so a change in draw order or rounding spreads to later vertices.
 * Two tests recompute the heights, exactly in integers and stepwise in single precision, to show
 * which rounding the built ones follow.
 */
#include "scene/Terrain.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "scene/Random.h"
#include "tests/unit/scene/golden/geometry_golden.h"

namespace {

using scene::D3DVERTEX;
using scene::TerrainIndexCount;
using scene::TerrainSize;
using scene::TerrainVertexCount;

// The sequence written out independently of the generator.
std::uint32_t NextSeed(std::uint32_t seed) {
  // The product is taken in 64 bits, where it cannot overflow, and the cast keeps it modulo 2^32.
  // Seed 0 gives 1, and seed 1 gives 134775814.
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(seed) * 134775813u + 1u);
}

std::uint32_t Bits(float f) { return std::bit_cast<std::uint32_t>(f); }

// One build kept for the whole suite; the arrays start as garbage so every
// element has to be written.
class TerrainTest : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite, so the state it fills has to be static.
  static void SetUpTestSuite() {
    std::memset(vertices_, 0xA5, sizeof vertices_);
    std::memset(indices_, 0xA5, sizeof indices_);
    // The build must set its own seed; if it went on from this one, the heights would not match.
    scene::RandSeed = 0xDEADBEEFu;
    scene::BuildTerrain(vertices_, indices_);
    // Saved at once, because the seed is global and other tests overwrite it.
    seedAfterBuild_ = scene::RandSeed;
  }

  // The first index selects the row and runs along x, the second runs along z: (1, 1) is element
  // 65.
  static const D3DVERTEX& At(int i, int j) { return vertices_[i * TerrainSize + j]; }

  static scene::TTerrainVertices vertices_;
  static scene::TTerrainIndices indices_;
  static std::uint32_t seedAfterBuild_;
};

scene::TTerrainVertices TerrainTest::vertices_;
scene::TTerrainIndices TerrainTest::indices_;
std::uint32_t TerrainTest::seedAfterBuild_;

TEST(TerrainRandom, DrawAdvancesTheSeedAndScalesItToTheUnitInterval) {
  struct Case {
    std::uint32_t seed;
  };
  const Case cases[] = {{0u}, {1u}, {0x7FFFFFFFu}, {0xFFFFFFFFu}, {0x12345678u}};
  for (const Case& c : cases) {
    scene::RandSeed = c.seed;
    const double r = scene::Random();
    const std::uint32_t expected = NextSeed(c.seed);
    EXPECT_EQ(scene::RandSeed, expected) << "seed " << c.seed;
    // Exact equality is right here: a 32-bit integer scaled by a power of two fits a double
    // without rounding. The largest result, (2^32 - 1) / 2^32, stays below 1.
    EXPECT_EQ(r, std::ldexp(static_cast<double>(expected), -32)) << "seed " << c.seed;
    EXPECT_GE(r, 0.0);
    EXPECT_LT(r, 1.0);
  }
  // 0xFFFFFFFF is -1 modulo 2^32, so the next seed wraps to 1 - multiplier.
  scene::RandSeed = 0xFFFFFFFFu;
  scene::Random();
  // 1 - 134775813 = -134775812, which modulo 2^32 is 4160191484, or 0xF7F77BFC.
  EXPECT_EQ(scene::RandSeed, 0xF7F77BFCu);
}

TEST_F(TerrainTest, FirstHeightIsTheFirstDrawAfterSeedingRoundedTo32Bits) {
  // The draw after seed 1 is 134775814 / 2^32, about 0.03138.
  const float expected = static_cast<float>((134775813.0 + 1.0) / 4294967296.0);
  EXPECT_EQ(Bits(At(0, 0).y), Bits(expected));
}

TEST_F(TerrainTest, SeedIsLeftAfterTheLastOf4096Draws) {
  std::uint32_t seed = scene::TerrainSeed;
  // One draw per vertex, edges included; a draw more or less would leave another seed.
  for (int n = 0; n < TerrainVertexCount; ++n) seed = NextSeed(seed);
  EXPECT_EQ(seedAfterBuild_, seed);
}

TEST_F(TerrainTest, PositionsNormalsAndTextureCoordinatesFollowTheGrid) {
  for (int i = 0; i < TerrainSize; ++i) {
    for (int j = 0; j < TerrainSize; ++j) {
      const D3DVERTEX& v = At(i, j);
      SCOPED_TRACE(::testing::Message() << "vertex (" << i << ", " << j << ")");
      // The grid runs from -32 to 31 on both axes, not symmetrically about zero.
      EXPECT_EQ(v.x, static_cast<float>(i - 32));
      EXPECT_EQ(v.z, static_cast<float>(j - 32));
      EXPECT_EQ(Bits(v.nx), Bits(0.0f));
      EXPECT_EQ(Bits(v.ny), Bits(1.0f));
      EXPECT_EQ(Bits(v.nz), Bits(0.0f));
      // The first row and column carry their own x and z as texture
      // coordinates; the rest of the grid a quarter of its indices.
      const bool edge = i == 0 || j == 0;
      EXPECT_EQ(v.tu, edge ? v.x : static_cast<float>(i) / 4);
      EXPECT_EQ(v.tv, edge ? v.z : static_cast<float>(j) / 4);
      // One bad vertex usually means many, so the test ends at the first instead of reporting up
      // to 4096.
      if (testing::Test::HasFailure()) return;
    }
  }
}

TEST_F(TerrainTest, TextureCoordinatesOfNamedVertices) {
  struct Case {
    int i, j;
    float tu, tv;
  };
  // The cases sit on both sides of the edge rule: (1, 0) takes its x and z, -31 and -32, while its
  // neighbour (1, 1) takes 1 / 4 for both.
  const Case cases[] = {
      {0, 0, -32.0f, -32.0f}, {0, 1, -32.0f, -31.0f},   {0, 63, -32.0f, 31.0f},
      {1, 0, -31.0f, -32.0f}, {63, 0, 31.0f, -32.0f},   {1, 1, 0.25f, 0.25f},
      {1, 63, 0.25f, 15.75f}, {63, 1, 15.75f, 0.25f},   {63, 63, 63.0f / 4, 63.0f / 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(At(c.i, c.j).tu, c.tu) << "vertex (" << c.i << ", " << c.j << ")";
    EXPECT_EQ(At(c.i, c.j).tv, c.tv) << "vertex (" << c.i << ", " << c.j << ")";
  }
}

TEST_F(TerrainTest, EdgeHeightsAreDrawsAndInteriorHeightsStayWithinHalfOfTheMean) {
  for (int n = 0; n < TerrainSize; ++n) {
    for (const D3DVERTEX* v : {&At(0, n), &At(n, 0)}) {
      EXPECT_GE(v->y, 0.0f);
      EXPECT_LT(v->y, 1.0f);
    }
  }
  for (int i = 1; i < TerrainSize; ++i) {
    for (int j = 1; j < TerrainSize; ++j) {
      // An interior height is the mean plus 0.5 minus a draw r with 0 <= r < 1. A draw of 0
      // reaches mean + 0.5, so the upper bound is inclusive, while the lower one is never reached.
      const double mean = (static_cast<double>(At(i, j - 1).y) + At(i - 1, j).y) / 2;
      const double h = At(i, j).y;
      EXPECT_GT(h, mean - 0.5) << "vertex (" << i << ", " << j << ")";
      EXPECT_LE(h, mean + 0.5) << "vertex (" << i << ", " << j << ")";
    }
  }
}

TEST_F(TerrainTest, IndicesCoverEachSquareWithTwoTriangles) {
  // Vertex (i, j) has the number 64 * i + j. The first square joins 0, 1, 64 and 64, 1, 65,
  // sharing the edge from 1 to 64; the last begins at 62 * 64 + 62 = 4030.
  const std::uint16_t first[] = {0, 1, 64, 64, 1, 65};
  const std::uint16_t last[] = {4030, 4031, 4094, 4094, 4031, 4095};
  for (int n = 0; n < 6; ++n) {
    EXPECT_EQ(indices_[n], first[n]) << "index " << n;
    EXPECT_EQ(indices_[TerrainIndexCount - 6 + n], last[n]) << "index " << TerrainIndexCount - 6 + n;
  }
  EXPECT_EQ(indices_[TerrainIndexCount - 1], 4095);
  // Square (i, j) starts at index 6 * (i * 63 + j).
  const int square = 6 * (17 * 63 + 40);
  // A row has 64 vertices but only 63 squares: square (17, 40) begins at vertex 1128, yet at index
  // 6 * 1111 = 6666.
  const std::uint16_t a = 17 * 64 + 40;
  const std::uint16_t expected[] = {a, static_cast<std::uint16_t>(a + 1),
                                    static_cast<std::uint16_t>(a + 64),
                                    static_cast<std::uint16_t>(a + 64),
                                    static_cast<std::uint16_t>(a + 1),
                                    static_cast<std::uint16_t>(a + 65)};
  for (int n = 0; n < 6; ++n) EXPECT_EQ(indices_[square + n], expected[n]);
}

TEST_F(TerrainTest, RebuildIsBitIdenticalWhateverTheSeedAndArraysHeld) {
  static scene::TTerrainVertices vertices;
  static scene::TTerrainIndices indices;
  // Fill values and seed differ from those of the fixture, so an element left unwritten shows up
  // as a difference.
  std::memset(vertices, 0x3C, sizeof vertices);
  std::memset(indices, 0xFF, sizeof indices);
  scene::RandSeed = 42;
  scene::BuildTerrain(vertices, indices);
  EXPECT_EQ(std::memcmp(vertices, vertices_, sizeof vertices), 0);
  EXPECT_EQ(std::memcmp(indices, indices_, sizeof indices), 0);
}

TEST_F(TerrainTest, MatchesTheGoldenDigests) {
  // A digest tells only that some bit changed; the other tests help to find which.
  EXPECT_EQ(golden::Fnv1a64(vertices_, sizeof vertices_), golden::TerrainVerticesDigest);
  EXPECT_EQ(golden::Fnv1a64(indices_, sizeof indices_), golden::TerrainIndicesDigest);
}

// An exact reference for the heights, in integers only: every value is a
// multiple of 2^-Fraction held in 128 bits, and each height is rounded to the
// nearest float (ties to even) once, from the exact value.
namespace exact {

// Leaves 27 bits of a signed 128-bit number for the whole part and sign. Values below 2^20, as
// FromFloat expects, can be added a few at a time without overflow.
constexpr int Fraction = 100;
using Fixed = __int128;

Fixed FromFloat(float f) {
  int exponent = 0;
  const float m = std::frexp(f, &exponent);  // f = m * 2^exponent, 0.5 <= |m| < 1
  // A float has 24 significant bits, so the scaled value is a whole number and nothing is lost.
  // For 0.75 the exponent is 0, the mantissa 12582912 and the shift 76.
  const auto mantissa = static_cast<Fixed>(std::ldexp(m, 24));
  const int shift = exponent - 24 + Fraction;
  EXPECT_GE(shift, 0) << "height " << f << " is finer than the fixed point";
  EXPECT_LT(exponent, 20) << "height " << f << " is out of the fixed point's range";
  return mantissa << shift;
}

// value * 2^-scale rounded to the nearest float, ties to even.
float ToFloat(Fixed value, int scale) {
  if (value == 0) return 0.0f;
  const bool negative = value < 0;
  auto magnitude = static_cast<unsigned __int128>(negative ? -value : value);
  int bits = 0;
  for (auto m = magnitude; m != 0; m >>= 1) ++bits;
  int exponent = -scale;
  if (bits > 24) {
    const int shift = bits - 24;
    // The bits about to be dropped, compared with half a unit of the last kept bit. For 2^24 + 1
    // they are a tie and the kept 2^23 is even, so it stays; for 2^24 + 3 the kept 2^23 + 1 is odd
    // and goes up.
    const unsigned __int128 rest = magnitude & ((static_cast<unsigned __int128>(1) << shift) - 1);
    const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
    magnitude >>= shift;
    if (rest > half || (rest == half && (magnitude & 1) != 0)) ++magnitude;
    exponent += shift;
  }
  // Rounding up can carry the magnitude to 2^24 at most, which a float still holds exactly, so
  // this conversion adds no second rounding.
  const float f = std::ldexp(static_cast<float>(static_cast<std::uint32_t>(magnitude)), exponent);
  return negative ? -f : f;
}

}  // namespace exact

TEST_F(TerrainTest, EveryHeightIsTheExactValueRoundedOnce) {
  std::vector<float> reference(TerrainVertexCount);
  std::uint32_t seed = 1;
  for (int i = 0; i < TerrainSize; ++i) {
    for (int j = 0; j < TerrainSize; ++j) {
      seed = NextSeed(seed);
      // Later heights read these rounded floats rather than the exact values, so the one rounding
      // per height is carried on to its neighbours.
      float& y = reference[i * TerrainSize + j];
      if (i == 0 || j == 0) {
        y = exact::ToFloat(seed, 32);
      } else {
        // 2h = left + up + 1 - 2r, exactly; then h is 2h * 2^-(Fraction + 1).
        const exact::Fixed twice = exact::FromFloat(reference[i * TerrainSize + j - 1]) +
                                   exact::FromFloat(reference[(i - 1) * TerrainSize + j]) +
                                   (static_cast<exact::Fixed>(1) << exact::Fraction) -
                                   (static_cast<exact::Fixed>(seed) << (exact::Fraction - 31));
        // The seed is r * 2^32, so shifting it by 69 gives 2r in units of 2^-100. The halving is
        // left to the scale of 101, which keeps every bit until this single rounding.
        y = exact::ToFloat(twice, exact::Fraction + 1);
      }
    }
  }
  for (int n = 0; n < TerrainVertexCount; ++n) {
    // Stops at the first mismatch, as the heights after it may differ only because they build on
    // it.
    ASSERT_EQ(Bits(vertices_[n].y), Bits(reference[n]))
        << "vertex (" << n / TerrainSize << ", " << n % TerrainSize << "): built "
        << vertices_[n].y << ", exact " << reference[n];
  }
}

// Rounding at every step, as single-precision arithmetic does, gives another
// terrain: the errors feed into the later heights through the neighbours.
TEST_F(TerrainTest, SinglePrecisionEvaluationWouldDriftFromTheBuiltHeights) {
  static_assert(FLT_EVAL_METHOD == 0, "float arithmetic here must round to float at each step");
  std::vector<float> single(TerrainVertexCount);
  std::uint32_t seed = 1;
  int differing = 0;
  for (int i = 0; i < TerrainSize; ++i) {
    for (int j = 0; j < TerrainSize; ++j) {
      seed = NextSeed(seed);
      // Already loses bits: a seed has up to 32 significant bits, a float 24.
      const float r = static_cast<float>(std::ldexp(static_cast<double>(seed), -32));
      float& y = single[i * TerrainSize + j];
      if (i == 0 || j == 0) {
        y = r;
      } else {
        const float sum = single[i * TerrainSize + j - 1] + single[(i - 1) * TerrainSize + j];
        const float mean = sum / 2.0f;
        const float raised = mean + 0.5f;
        y = raised - r;
      }
      if (Bits(y) != Bits(vertices_[i * TerrainSize + j].y)) ++differing;
    }
  }
  // If nothing differed, the exact comparison could not tell the two ways of rounding apart.
  EXPECT_GT(differing, 0);
  // Puts the count into the test report for information; its size is not checked.
  RecordProperty("single_precision_differing_heights", differing);
}

}  // namespace
