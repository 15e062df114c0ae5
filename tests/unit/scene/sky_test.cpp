#include "scene/Sky.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "tests/unit/scene/golden/geometry_golden.h"

namespace {

using scene::D3DLVERTEX;
using scene::SkyBands;
using scene::SkyColumns;
using scene::SkyVertexCount;

constexpr long double Pi = 3.141592653589793238462643383279502884L;

std::uint32_t Bits(float f) { return std::bit_cast<std::uint32_t>(f); }

// Whether f is the float nearest to the quotient p / 25 (never a tie, as
// p / 25 is not a binary fraction unless it is whole). 25 * f and the
// differences are exact in double.
bool IsNearestToTwentyFifth(float f, int p) {
  const auto error = [p](float g) { return std::fabs(static_cast<double>(p) - 25.0 * g); };
  return error(f) < error(std::nextafter(f, INFINITY)) &&
         error(f) < error(std::nextafter(f, -INFINITY));
}

// One build kept for the whole suite, into an array that starts as garbage.
class SkyTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::memset(vertices_, 0xA5, sizeof vertices_);
    scene::BuildSkySphere(vertices_);
  }

  static const D3DLVERTEX& At(int band, int column, bool lower) {
    return vertices_[2 * (band * SkyColumns + column) + (lower ? 1 : 0)];
  }

  static scene::TSkyVertices vertices_;
};

scene::TSkyVertices SkyTest::vertices_;

TEST_F(SkyTest, StartsAtTheTopPoleAndEndsAtTheBottomPole) {
  const D3DLVERTEX& top = vertices_[0];
  EXPECT_EQ(top.x, 0.0f);
  EXPECT_EQ(top.y, 1000.0f);
  EXPECT_EQ(top.z, 0.0f);
  EXPECT_EQ(Bits(top.tu), Bits(0.0f));
  EXPECT_EQ(Bits(top.tv), Bits(0.0f));

  const D3DLVERTEX& second = vertices_[1];
  EXPECT_EQ(second.x, 0.0f);
  EXPECT_FLOAT_EQ(second.y, static_cast<float>(1000 * std::cos(Pi / 25)));
  EXPECT_FLOAT_EQ(second.z, static_cast<float>(1000 * std::sin(Pi / 25)));
  EXPECT_EQ(second.tu, 0.0f);
  EXPECT_EQ(second.tv, 0.08f);

  const D3DLVERTEX& bottom = vertices_[SkyVertexCount - 1];
  EXPECT_NEAR(bottom.x, 0.0f, 1e-3);
  EXPECT_FLOAT_EQ(bottom.y, -1000.0f);
  EXPECT_NEAR(bottom.z, 0.0f, 1e-3);
  EXPECT_EQ(bottom.tu, -2.0f);
  EXPECT_FLOAT_EQ(bottom.tv, 2.0f);
}

TEST_F(SkyTest, EveryVertexIsWhiteWithoutSpecularAndZeroReserved) {
  for (int n = 0; n < SkyVertexCount; ++n) {
    EXPECT_EQ(vertices_[n].reserved, 0u) << "element " << n;
    EXPECT_EQ(vertices_[n].color, 0x00FFFFFFu) << "element " << n;
    EXPECT_EQ(vertices_[n].specular, 0u) << "element " << n;
  }
}

// Band i spans the polar angles i pi/25 to (i + 1) pi/25; column j sits at the
// azimuth 2 pi j / 25, measured from +z towards +x.
TEST_F(SkyTest, VerticesLieOnTheSphereAtTheirBandAndColumn) {
  for (int i = 0; i < SkyBands; ++i) {
    for (int j = 0; j < SkyColumns; ++j) {
      for (const bool lower : {false, true}) {
        const long double polar = (i + (lower ? 1 : 0)) * Pi / 25;
        const long double azimuth = j * 2 * Pi / 25;
        const D3DLVERTEX& v = At(i, j, lower);
        SCOPED_TRACE(::testing::Message() << "band " << i << " column " << j << " lower " << lower);
        EXPECT_NEAR(v.x, 1000 * std::sin(polar) * std::sin(azimuth), 2e-3);
        EXPECT_NEAR(v.y, 1000 * std::cos(polar), 2e-3);
        EXPECT_NEAR(v.z, 1000 * std::sin(polar) * std::cos(azimuth), 2e-3);
        if (testing::Test::HasFailure()) return;
      }
    }
  }
}

TEST_F(SkyTest, TextureRunsTwiceAroundAndTwiceFromPoleToPole) {
  for (int i = 0; i < SkyBands; ++i) {
    for (int j = 0; j < SkyColumns; ++j) {
      const D3DLVERTEX& upper = At(i, j, false);
      const D3DLVERTEX& lower = At(i, j, true);
      SCOPED_TRACE(::testing::Message() << "band " << i << " column " << j);
      // tu = -2j/25 and tv = 2i/25, each the nearest float to the quotient.
      EXPECT_TRUE(IsNearestToTwentyFifth(-upper.tu, 2 * j)) << upper.tu;
      EXPECT_TRUE(IsNearestToTwentyFifth(upper.tv, 2 * i)) << upper.tv;
      EXPECT_EQ(Bits(lower.tu), Bits(upper.tu));
      // The lower ring adds the 32-bit band step of tv, 2/25, to the upper's.
      EXPECT_EQ(lower.tv, upper.tv + 0.08f);
      if (testing::Test::HasFailure()) return;
    }
  }
  EXPECT_EQ(Bits(At(0, 0, false).tu), Bits(0.0f));
  EXPECT_EQ(At(0, 25, false).tu, -2.0f);
  EXPECT_EQ(At(24, 25, true).tu, -2.0f);
}

// The strip runs on from one band to the next: the lower ring of band i is
// the upper ring of band i + 1, and column 25 closes onto column 0.
TEST_F(SkyTest, StripIsContinuousAcrossBands) {
  for (int i = 0; i + 1 < SkyBands; ++i) {
    for (int j = 0; j < SkyColumns; ++j) {
      const D3DLVERTEX& a = At(i, j, true);
      const D3DLVERTEX& b = At(i + 1, j, false);
      EXPECT_EQ(Bits(a.x), Bits(b.x)) << "band " << i << " column " << j;
      EXPECT_EQ(Bits(a.y), Bits(b.y)) << "band " << i << " column " << j;
      EXPECT_EQ(Bits(a.z), Bits(b.z)) << "band " << i << " column " << j;
    }
  }
  for (int i = 0; i < SkyBands; ++i) {
    for (const bool lower : {false, true}) {
      EXPECT_NEAR(At(i, 25, lower).x, At(i, 0, lower).x, 1e-3);
      EXPECT_EQ(At(i, 25, lower).y, At(i, 0, lower).y);
      EXPECT_NEAR(At(i, 25, lower).z, At(i, 0, lower).z, 1e-3);
    }
  }
}

// The positions from the stated rule, in plain float arithmetic, with each
// rounding written out: the angle is a float product, its sine and cosine
// are computed in double and rounded to float, the ring's sine times the
// azimuth's sine or cosine is rounded to float, and only then multiplied by
// the radius (and rounded again).
struct TRuledPosition {
  float x, y, z;
};

float Rounded(double value) { return static_cast<float>(value); }

TRuledPosition RuledPosition(int ring, int column, bool roundProducts) {
  const float ringAngle = static_cast<float>(ring) * 0.12566371f;
  const float columnAngle = static_cast<float>(column) * 0.25132743f;
  const float s1 = Rounded(std::sin(static_cast<double>(ringAngle)));
  const float c1 = Rounded(std::cos(static_cast<double>(ringAngle)));
  const float sj = Rounded(std::sin(static_cast<double>(columnAngle)));
  const float cj = Rounded(std::cos(static_cast<double>(columnAngle)));
  const float radius = 1000.0f;
  if (!roundProducts) {
    // The same products, left wide until the radius is applied.
    return {Rounded(static_cast<double>(radius) * (static_cast<double>(s1) * sj)), radius * c1,
            Rounded(static_cast<double>(radius) * (static_cast<double>(s1) * cj))};
  }
  const float sinProduct = s1 * sj;
  const float cosProduct = s1 * cj;
  return {radius * sinProduct, radius * c1, radius * cosProduct};
}

TEST_F(SkyTest, PositionsFollowTheRuleWithItsRoundings) {
  int differWithoutRounding = 0;
  for (int i = 0; i < SkyBands; ++i) {
    for (int j = 0; j < SkyColumns; ++j) {
      for (const bool lower : {false, true}) {
        const D3DLVERTEX& v = At(i, j, lower);
        const TRuledPosition ruled = RuledPosition(lower ? i + 1 : i, j, true);
        EXPECT_EQ(Bits(v.x), Bits(ruled.x)) << "band " << i << " column " << j << " lower " << lower;
        EXPECT_EQ(Bits(v.y), Bits(ruled.y)) << "band " << i << " column " << j << " lower " << lower;
        EXPECT_EQ(Bits(v.z), Bits(ruled.z)) << "band " << i << " column " << j << " lower " << lower;
        const TRuledPosition wide = RuledPosition(lower ? i + 1 : i, j, false);
        if (Bits(wide.x) != Bits(ruled.x) || Bits(wide.z) != Bits(ruled.z)) ++differWithoutRounding;
      }
    }
  }
  // The rounding of the products matters for this sphere: without it some
  // positions come out otherwise, so the comparison above can tell.
  EXPECT_GT(differWithoutRounding, 0);
}

TEST_F(SkyTest, RebuildIsBitIdentical) {
  static scene::TSkyVertices vertices;
  std::memset(vertices, 0x3C, sizeof vertices);
  scene::BuildSkySphere(vertices);
  EXPECT_EQ(std::memcmp(vertices, vertices_, sizeof vertices), 0);
}

TEST_F(SkyTest, MatchesTheGoldenDigest) {
  EXPECT_EQ(golden::Fnv1a64(vertices_, sizeof vertices_), golden::SkyVerticesDigest);
}

}  // namespace
