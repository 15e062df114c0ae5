// Direct3D's coordinates into GL's: the matrices as they lie, the depth
// range, the pixel centres, the rectangles, the colours and the vertex
// layouts.
#include "framework/fixedfunction/Transforms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>

#include "scene/Frame.h"

namespace {

using framework::GLProjection;
using framework::Multiply;

// The scene's projection, as its surface set-up makes it.
scene::D3DMATRIX SceneProjection() {
  scene::D3DMATRIX p{};
  p._11 = p._22 = p._33 = p._34 = 1.0f;
  p._43 = -1.0f;
  return p;
}

struct TVec4 {
  double x, y, z, w;
};

// p times m, Direct3D's way (row vector on the left).
TVec4 RowTimes(TVec4 p, const scene::D3DMATRIX& m) {
  const float* e = &m._11;
  double out[4];
  for (int j = 0; j < 4; ++j) out[j] = p.x * e[j] + p.y * e[4 + j] + p.z * e[8 + j] + p.w * e[12 + j];
  return {out[0], out[1], out[2], out[3]};
}

// m times p, GL's way, with m stored column by column as glLoadMatrixf reads it.
TVec4 GLTimes(const float* m, TVec4 p) {
  double out[4];
  for (int i = 0; i < 4; ++i) out[i] = m[i] * p.x + m[4 + i] * p.y + m[8 + i] * p.z + m[12 + i] * p.w;
  return {out[0], out[1], out[2], out[3]};
}

TEST(GLMatrices, AD3DMatrixAsItLiesIsTheSameTransformToGL) {
  const scene::D3DMATRIX view = scene::ViewMatrix();
  const scene::D3DMATRIX world = scene::WorldMatrix(1.25);
  const TVec4 points[] = {{0, 0, 0, 1}, {-32, 0.7, 31, 1}, {9, 4.5, 0, 1}, {0, 1000, 0, 1}};
  for (const TVec4& p : points) {
    // glLoadMatrixf(view); glMultMatrixf(world): M = view_gl * world_gl.
    const TVec4 gl = GLTimes(&view._11, GLTimes(&world._11, p));
    const TVec4 d3d = RowTimes(RowTimes(p, world), view);
    EXPECT_NEAR(gl.x, d3d.x, 1e-4);
    EXPECT_NEAR(gl.y, d3d.y, 1e-4);
    EXPECT_NEAR(gl.z, d3d.z, 1e-4);
    EXPECT_NEAR(gl.w, d3d.w, 1e-6);
  }
}

TEST(GLMatrices, MultiplyIsWorldThenView) {
  const scene::D3DMATRIX world = scene::WorldMatrix(0.5), view = scene::ViewMatrix();
  const scene::D3DMATRIX both = Multiply(world, view);
  const TVec4 p{3, -2, 7, 1};
  const TVec4 once = RowTimes(p, both), twice = RowTimes(RowTimes(p, world), view);
  EXPECT_NEAR(once.x, twice.x, 1e-5);
  EXPECT_NEAR(once.y, twice.y, 1e-5);
  EXPECT_NEAR(once.z, twice.z, 1e-5);
  EXPECT_NEAR(once.w, twice.w, 1e-6);
}

// The window depth GL writes for a clip-space point: (z / w + 1) / 2 with
// depth range 0 to 1; Direct3D writes z / w.
double GLDepth(const TVec4& clip) { return (clip.z / clip.w + 1.0) / 2.0; }

TEST(GLProjectionDepth, GivesDirect3DsDepthAndNearPlane) {
  const scene::D3DVIEWPORT7 viewport{0, 0, 1024, 768, 0.0f, 1.0f};
  const scene::D3DMATRIX gl = GLProjection(SceneProjection(), viewport);
  // View-space points: the view's w is 0.1, so the near plane is at z = 0.1.
  for (double z : {0.1, 0.2, 1.0, 10.0, 1000.0}) {
    const TVec4 view{0.03, -0.02, z, 0.1};
    const TVec4 d3d = RowTimes(view, SceneProjection());
    const TVec4 clip = GLTimes(&gl._11, view);
    EXPECT_NEAR(GLDepth(clip), d3d.z / d3d.w, 1e-6) << "z " << z;
    EXPECT_DOUBLE_EQ(clip.w, d3d.w);
  }
  // Direct3D clips at z = w (depth 0): so must GL (z_ndc = -1), not at w / 2.
  const TVec4 nearPoint = GLTimes(&gl._11, TVec4{0, 0, 0.1, 0.1});
  EXPECT_NEAR(nearPoint.z / nearPoint.w, -1.0, 1e-6);
  const TVec4 halfway = GLTimes(&gl._11, TVec4{0, 0, 0.075, 0.1});
  EXPECT_LT(halfway.z / halfway.w, -1.0) << "in front of the near plane, so clipped";
}

TEST(GLProjectionPixelCentres, MovesThePictureHalfAPixelRightAndDown) {
  struct TCase {
    std::uint32_t width, height;
  };
  for (const TCase c : {TCase{1024, 768}, TCase{640, 480}, TCase{1, 1}}) {
    const scene::D3DVIEWPORT7 viewport{0, 0, c.width, c.height, 0.0f, 1.0f};
    const scene::D3DMATRIX gl = GLProjection(SceneProjection(), viewport);
    for (const TVec4& view : {TVec4{0, 0, 1, 0.1}, TVec4{0.4, -0.3, 2, 0.1}}) {
      const TVec4 d3d = RowTimes(view, SceneProjection());
      const TVec4 clip = GLTimes(&gl._11, view);
      // Direct3D: screen x = (x/w + 1) / 2 * width, pixel centres at whole
      // numbers; GL: the same formula, pixel centres at halves.
      const double d3dX = (d3d.x / d3d.w + 1) / 2 * c.width;
      const double glX = (clip.x / clip.w + 1) / 2 * c.width;
      const double d3dRow = (1 - d3d.y / d3d.w) / 2 * c.height;  // from the top
      const double glRow = (1 - clip.y / clip.w) / 2 * c.height;
      EXPECT_NEAR(glX - d3dX, 0.5, 1e-4);
      EXPECT_NEAR(glRow - d3dRow, 0.5, 1e-4);
    }
  }
}

TEST(GLRects, RowsCountFromTheBottom) {
  struct TCase {
    scene::D3DVIEWPORT7 viewport;
    std::uint32_t surfaceHeight;
    framework::TGLRect expected;
  };
  const TCase cases[] = {
      {{0, 0, 1024, 768, 0, 1}, 768, {0, 0, 1024, 768}},
      {{10, 20, 100, 50, 0, 1}, 768, {10, 698, 100, 50}},
      {{0, 0, 640, 480, 0, 1}, 768, {0, 288, 640, 480}},
  };
  for (const TCase& c : cases) {
    const framework::TGLRect r = framework::GLViewportRect(c.viewport, c.surfaceHeight);
    EXPECT_EQ(r.x, c.expected.x);
    EXPECT_EQ(r.y, c.expected.y);
    EXPECT_EQ(r.width, c.expected.width);
    EXPECT_EQ(r.height, c.expected.height);
  }
  const framework::TGLRect clear = framework::GLClearRect(scene::D3DRECT{5, 10, 105, 60}, 768);
  EXPECT_EQ(clear.x, 5);
  EXPECT_EQ(clear.y, 708);
  EXPECT_EQ(clear.width, 100);
  EXPECT_EQ(clear.height, 50);
}

TEST(GLColours, PackedColourToChannels) {
  const scene::D3DCOLORVALUE c = framework::ColorValue(0x80FF4000u);
  EXPECT_FLOAT_EQ(c.r, 1.0f);
  EXPECT_FLOAT_EQ(c.g, 64.0f / 255.0f);
  EXPECT_FLOAT_EQ(c.b, 0.0f);
  EXPECT_FLOAT_EQ(c.a, 128.0f / 255.0f);
}

TEST(VertexLayouts, TheScenesTwoFormatsLieAsTheirRecords) {
  const framework::TVertexLayout terrain = framework::VertexLayoutOf(scene::D3DFVF_VERTEX);
  ASSERT_TRUE(terrain.supported);
  EXPECT_EQ(terrain.stride, static_cast<int>(sizeof(scene::D3DVERTEX)));
  EXPECT_EQ(terrain.normal, static_cast<int>(offsetof(scene::D3DVERTEX, nx)));
  EXPECT_EQ(terrain.texCoord, static_cast<int>(offsetof(scene::D3DVERTEX, tu)));
  EXPECT_EQ(terrain.diffuse, -1);
  EXPECT_EQ(terrain.specular, -1);

  const framework::TVertexLayout sky = framework::VertexLayoutOf(scene::D3DFVF_LVERTEX);
  ASSERT_TRUE(sky.supported);
  EXPECT_EQ(sky.stride, static_cast<int>(sizeof(scene::D3DLVERTEX)));
  EXPECT_EQ(sky.normal, -1);
  EXPECT_EQ(sky.diffuse, static_cast<int>(offsetof(scene::D3DLVERTEX, color)));
  EXPECT_EQ(sky.specular, static_cast<int>(offsetof(scene::D3DLVERTEX, specular)));
  EXPECT_EQ(sky.texCoord, static_cast<int>(offsetof(scene::D3DLVERTEX, tu)));
}

TEST(VertexLayouts, FormatsThisDeviceDoesNotDrawAreNotSupported) {
  constexpr std::uint32_t XyzRhw = 0x004, Tex2 = 0x200, XyzB1 = 0x006;
  for (std::uint32_t fvf : {XyzRhw | scene::D3DFVF_TEX1, scene::D3DFVF_XYZ | Tex2, XyzB1, 0u,
                            scene::D3DFVF_VERTEX | 0x1000u}) {
    EXPECT_FALSE(framework::VertexLayoutOf(fvf).supported) << std::hex << fvf;
  }
  const framework::TVertexLayout bare = framework::VertexLayoutOf(scene::D3DFVF_XYZ);
  EXPECT_TRUE(bare.supported);
  EXPECT_EQ(bare.stride, 12);
  EXPECT_EQ(bare.texCoord, -1);
}

}  // namespace
