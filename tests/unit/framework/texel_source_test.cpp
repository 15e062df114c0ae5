// Which texture coordinates the GLES 2 device draws with, by the
// rasteriser's sub-pixel precision: interpolated where the grid is as fine
// as Mesa's (llvmpipe and the native GL: 8 bits), from the corners' planes
// where it is coarser (SwiftShader's 4 bits, which pick a neighbouring
// texel near the horizon).
#include <gtest/gtest.h>

#include "framework/gles2/GLES2Device.h"

namespace {

TEST(TexelSource, InterpolatedWhereTheSubPixelGridIsAsFineAsMesas) {
  const struct {
    GLint bits;
    bool interpolated;
  } cases[] = {{0, false}, {4, false}, {7, false}, {8, true}, {12, true}};
  for (const auto& c : cases) {
    EXPECT_EQ(framework::TGLES2Device::InterpolatedTexelsSuffice(c.bits), c.interpolated)
        << c.bits << " sub-pixel bits";
  }
}

}  // namespace
