// What the GL device asks of GL for the scene's set-up and frame: the
// matrices byte for byte, the viewport and clear rows from the bottom, the
// cull modes, the texture binding and the two draws with their layouts.
#include "framework/gl/GLDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "RecordingGL.h"
#include "framework/gl/GLTexture.h"
#include "framework/fixedfunction/Transforms.h"
#include "scene/Frame.h"
#include "scene/SceneSetup.h"
#include "scene/SceneStorage.h"
#include "tests/unit/support/AllocationCounter.h"
#include "tests/unit/support/RecordingDevice.h"

namespace {

using testsupport::TGLCall;
using testsupport::TRecordingGL;

// Runs the scene's set-up and frames, and then single device calls, against a GL that only
// records, and compares the names, arguments, matrices and pointers it was given. The fixture's
// set-up leaves its calls in the recording, so a test about a frame clears them first, draws at a
// chosen clock and then looks. Expected matrices come from the scene's own functions or from the
// same set-up run on a recording Direct3D device. The last tests need no scene: they give a new
// device one request at a time, or check the mapping and counting of primitives alone.
bool SameBytes(const std::array<float, 16>& recorded, const scene::D3DMATRIX& m) {
  return std::memcmp(recorded.data(), &m._11, sizeof m) == 0;
}

// A GL display for scene::DrawFrame: the GL device on a recording GL.
class TRecordingGLDisplay final : public scene::TFrameDisplay {
 public:
  // The device is reset to the same size and depth buffer the display reports, so the scene and
  // the device agree. Passing false for cuts gives a device that clears and draws just as asked.
  TRecordingGLDisplay(std::uint32_t w, std::uint32_t h, bool zBuffer, bool cuts = true)
      : device(gl, cuts), width(w), height(h), zBuffer(zBuffer) {
    device.Reset(w, h, zBuffer);
  }
  bool CanDraw() override { return true; }
  scene::TDirect3DDevice& Device() override { return device; }
  std::uint32_t SurfaceWidth() const override { return width; }
  std::uint32_t SurfaceHeight() const override { return height; }
  bool HasZBuffer() const override { return zBuffer; }
  // Counted so that a test can tell that a frame was shown once and only once.
  void Flip() override { ++flips; }

  // Has to come before the device, which is constructed on it.
  TRecordingGL gl;
  framework::TGLDevice device;
  std::uint32_t width, height;
  bool zBuffer;
  int flips = 0;
};

struct TGeometry {
  scene::TSkyVertices sky;
  scene::TTerrainVertices terrain;
  scene::TTerrainIndices indices;
};

// Sets the scene up once for each test on a 1024 by 768 surface with a depth buffer and the cuts
// on.
class SceneOnGL : public ::testing::Test {
 protected:
  void SetUp() override {
    geometry_ = std::make_unique<TGeometry>();
    scene::InitializeSurface(display_.device, display_.width, display_.height, geometry_->sky,
                             geometry_->terrain, geometry_->indices);
  }

  // Draws one frame as if the clock stood at this many milliseconds. The clock's state is static,
  // so it is set in full each time.
  void DrawAt(std::uint32_t ticks) {
    testsupport::TFakeClock::Journal = nullptr;
    testsupport::TFakeClock::Ticks = ticks;
    scene::DrawFrame(display_, nullptr, nullptr, geometry_->sky, geometry_->terrain,
                     geometry_->indices, testsupport::TFakeClock::Read);
  }

  TRecordingGLDisplay display_{1024, 768, true};
  std::unique_ptr<TGeometry> geometry_;
};

TEST_F(SceneOnGL, SetUpGivesTheViewportAndTheProjectionInGLsTerms) {
  const auto viewports = display_.gl.Of("Viewport");
  ASSERT_FALSE(viewports.empty());
  // The last viewport is the one in force; earlier ones may have been set on the way.
  EXPECT_EQ(viewports.back()->args, (std::vector<double>{0, 0, 1024, 768}));
  EXPECT_EQ(display_.gl.Of("DepthRange").back()->args, (std::vector<double>{0, 1}));

  testsupport::TRecordingDevice recorder;
  TGeometry scratch;
  // Runs the same set-up on a device that keeps Direct3D's own values, giving the matrix and
  // viewport from which the expected GL projection is made.
  scene::InitializeSurface(recorder, 1024, 768, scratch.sky, scratch.terrain, scratch.indices);
  const auto transforms = recorder.Of(testsupport::TCallKind::SetTransform);
  ASSERT_EQ(transforms.size(), 1u);
  const scene::D3DVIEWPORT7 viewport = recorder.Of(testsupport::TCallKind::SetViewport)[0]->viewport;
  const scene::D3DMATRIX expected = framework::GLProjection(transforms[0]->matrix, viewport);
  // The last matrix loaded in projection mode.
  const TGLCall* projection = nullptr;
  bool inProjection = false;
  for (const TGLCall& call : display_.gl.Calls) {
    // LoadMatrixf doesn't say which matrix it replaces, so the latest MatrixMode has to be
    // followed through the calls. A load before any mode was chosen is not taken for the
    // projection.
    if (call.name == "MatrixMode") inProjection = call.args[0] == GL_PROJECTION;
    if (call.name == "LoadMatrixf" && inProjection) projection = &call;
  }
  ASSERT_NE(projection, nullptr);
  // Compared byte for byte, with no tolerance: both sides must come from the same arithmetic on
  // the same inputs.
  EXPECT_TRUE(SameBytes(projection->matrix, expected));

  const auto enables = display_.gl.Of("Enable");
  EXPECT_TRUE(std::any_of(enables.begin(), enables.end(),
                          [](const TGLCall* c) { return c->args[0] == GL_DITHER; }));
}

TEST_F(SceneOnGL, AFrameLoadsTheViewThenMultipliesTheWorldAsTheyLie) {
  display_.gl.Calls.clear();
  DrawAt(2500);
  const auto loads = display_.gl.Of("LoadMatrixf");
  const auto mults = display_.gl.Of("MultMatrixf");
  ASSERT_FALSE(loads.empty());
  ASSERT_FALSE(mults.empty());
  // The last load and the last multiply belong to the frame's last draw. GL multiplies on the
  // right, so loading the view and then multiplying by the world applies the world to a vertex
  // first.
  EXPECT_TRUE(SameBytes(loads.back()->matrix, scene::ViewMatrix()));
  EXPECT_TRUE(SameBytes(mults.back()->matrix, scene::WorldMatrix(2.5)));
  EXPECT_EQ(display_.flips, 1);
}

TEST_F(SceneOnGL, AFrameClearsTheWholeSurfaceFarAndLeavesTheColourToTheSky) {
  display_.gl.Calls.clear();
  DrawAt(0);
  EXPECT_EQ(display_.gl.Of("Scissor").at(0)->args, (std::vector<double>{0, 0, 1024, 768}));
  EXPECT_EQ(display_.gl.Of("ClearDepth").at(0)->args, (std::vector<double>{1}));
  // The stencil, never used, goes with the depth: one fill of a shared buffer.
  // The sky sphere around the eye covers every pixel: no colour is cleared.
  EXPECT_EQ(display_.gl.Of("Clear").at(0)->args,
            (std::vector<double>{GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT}));
  EXPECT_TRUE(display_.gl.Of("ClearColor").empty());
  EXPECT_EQ(display_.gl.Of("ClearStencil").at(0)->args, (std::vector<double>{0}));
  // The clear comes before the draws it was held with.
  const auto names = display_.gl.Names();
  // Positions in the list of names are compared. If no Clear were made, find would return the end
  // and the check would fail.
  EXPECT_LT(std::find(names.begin(), names.end(), "Clear") - names.begin(),
            std::find(names.begin(), names.end(), "DrawElements") - names.begin());
}

TEST_F(SceneOnGL, PlainFramesClearTheWholeSurfaceBlackAndFarAsAsked) {
  // The fixture's display has the cuts on, so this test needs a display and geometry of its own.
  TRecordingGLDisplay plain(1024, 768, true, false);
  TGeometry geometry;
  scene::InitializeSurface(plain.device, 1024, 768, geometry.sky, geometry.terrain,
                           geometry.indices);
  plain.gl.Calls.clear();
  testsupport::TFakeClock::Journal = nullptr;
  testsupport::TFakeClock::Ticks = 0;
  scene::DrawFrame(plain, nullptr, nullptr, geometry.sky, geometry.terrain, geometry.indices,
                   testsupport::TFakeClock::Read);
  EXPECT_EQ(plain.gl.Of("ClearColor").at(0)->args, (std::vector<double>{0, 0, 0, 0}));
  EXPECT_EQ(plain.gl.Of("Clear").at(0)->args,
            (std::vector<double>{GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT}));
  // The very array the scene passed in, not a copy: with the cuts off the indices are not put in
  // another order.
  EXPECT_EQ(plain.gl.Of("DrawElements").at(0)->pointer, geometry.indices);
}

TEST_F(SceneOnGL, AFrameDrawsTheTerrainListThenTheSkyStripFromTheirArrays) {
  display_.gl.Calls.clear();
  DrawAt(1000);
  const auto elements = display_.gl.Of("DrawElements");
  const auto arrays = display_.gl.Of("DrawArrays");
  // Both sizes are asserted and not just expected, because the elements are read by index below.
  ASSERT_EQ(elements.size(), 1u);
  ASSERT_EQ(arrays.size(), 1u);
  EXPECT_EQ(elements[0]->args,
            (std::vector<double>{GL_TRIANGLES, scene::TerrainIndexCount, GL_UNSIGNED_SHORT}));
  // The terrain's own triangles, in another order (nearest first).
  const auto* drawn = static_cast<const std::uint16_t*>(elements[0]->pointer);
  std::vector<std::array<std::uint16_t, 3>> asked, made;
  for (std::uint32_t t = 0; t < scene::TerrainIndexCount / 3; ++t) {
    asked.push_back({geometry_->indices[3 * t], geometry_->indices[3 * t + 1],
                     geometry_->indices[3 * t + 2]});
    made.push_back({drawn[3 * t], drawn[3 * t + 1], drawn[3 * t + 2]});
  }
  // Compared before sorting, this shows that the order really changed. Once sorted, the two lists
  // must match as whole triples, so a triangle that is lost, repeated or has its corners turned
  // round, such as 0, 1, 2 made into 1, 2, 0, would fail.
  EXPECT_NE(asked, made);
  std::sort(asked.begin(), asked.end());
  std::sort(made.begin(), made.end());
  EXPECT_EQ(asked, made);
  EXPECT_EQ(arrays[0]->args, (std::vector<double>{GL_TRIANGLE_STRIP, 0, scene::SkyVertexCount}));

  const auto positions = display_.gl.Of("VertexPointer");
  const auto texCoords = display_.gl.Of("TexCoordPointer");
  ASSERT_EQ(positions.size(), 2u);
  ASSERT_EQ(texCoords.size(), 2u);
  EXPECT_EQ(positions[0]->args, (std::vector<double>{3, GL_FLOAT, 32}));
  // The pointers lead into the scene's own arrays, so the vertices are drawn from where they lie
  // without being copied.
  EXPECT_EQ(positions[0]->pointer, &geometry_->terrain[0].x);
  EXPECT_EQ(texCoords[0]->pointer, &geometry_->terrain[0].tu);
  EXPECT_EQ(positions[1]->pointer, &geometry_->sky[0].x);
  EXPECT_EQ(texCoords[1]->args, (std::vector<double>{2, GL_FLOAT, 32}));
  EXPECT_EQ(texCoords[1]->pointer, &geometry_->sky[0].tu);
  // A stride of 0 tells GL that the values are tightly packed, four floats after four floats. The
  // colours are therefore not read out of the 32-byte vertex records as the positions are.
  EXPECT_EQ(display_.gl.Of("ColorPointer").at(0)->args, (std::vector<double>{4, GL_FLOAT, 0}));

  // The terrain's draw comes after culling was switched off.
  const auto names = display_.gl.Names();
  const auto cull = std::find(names.begin(), names.end(), "Disable");
  EXPECT_LT(cull - names.begin(), std::find(names.begin(), names.end(), "DrawElements") - names.begin());
}

// What -fps shows as the polygon count: the terrain's list and the sky's
// strip, counted afresh each frame. The terrain is 63 by 63 grid squares of
// two triangles each; the sky a strip of 1300 vertices, a triangle for each
// after the first two.
TEST_F(SceneOnGL, AFrameCountsTheTerrainsAndTheSkysTriangles) {
  // Taking the count also resets it, so this discards whatever was counted before the frame.
  display_.device.TakePrimitiveCount();
  DrawAt(0);
  // 7938 for the terrain and 1298 for the sky, 9236 in all.
  const std::uint64_t perFrame = 63 * 63 * 2 + (1300 - 2);
  EXPECT_EQ(display_.device.TakePrimitiveCount(), perFrame);
  EXPECT_EQ(display_.device.TakePrimitiveCount(), 0u);
  DrawAt(40);
  DrawAt(80);
  // Frames add up until the count is taken, so two of them give 18472.
  EXPECT_EQ(display_.device.TakePrimitiveCount(), 2 * perFrame);
}

TEST_F(SceneOnGL, FramesAfterTheFirstAllocateNothing) {
  // The first frame is left out of the measurement, since buffers that are kept and used again may
  // be filled then.
  DrawAt(0);
  // Keeps the recording's own bookkeeping out of the count, which is meant for the device and the
  // scene.
  display_.gl.Silent = true;
  testsupport::TAllocationCounter counter;
  DrawAt(40);
  EXPECT_EQ(counter.Count(), 0u);
}

TEST(GLDeviceClear, WithoutAZBufferOnlyTheTargetIsCleared) {
  TRecordingGLDisplay display(640, 480, false);
  const scene::D3DRECT rect{0, 0, 640, 480};
  // Asks for the depth as well, which this surface doesn't have. The colour is packed as alpha,
  // red, green, blue: FF, 10, 20 and 30 in hex are 255, 16, 32 and 48.
  display.device.Clear(1, &rect, scene::D3DCLEAR_TARGET | scene::D3DCLEAR_ZBUFFER, 0xFF102030u,
                       1.0f, 0);
  EXPECT_TRUE(display.gl.Of("Clear").empty());  // held until the scene ends
  // With no draw to follow, ending the scene is what sends the held clear to GL.
  display.device.EndScene();
  EXPECT_TRUE(display.gl.Of("ClearDepth").empty());
  EXPECT_EQ(display.gl.Of("Clear").at(0)->args, (std::vector<double>{GL_COLOR_BUFFER_BIT}));
  const auto colour = display.gl.Of("ClearColor").at(0)->args;
  EXPECT_FLOAT_EQ(static_cast<float>(colour[0]), 16.0f / 255.0f);
  EXPECT_FLOAT_EQ(static_cast<float>(colour[2]), 48.0f / 255.0f);
  EXPECT_FLOAT_EQ(static_cast<float>(colour[3]), 1.0f);
}

TEST(GLDeviceCullMode, EachModeAsSeenOnTheScreen) {
  struct TCase {
    std::uint32_t mode;
    std::vector<std::string> names;
    std::vector<std::vector<double>> args;
  };
  // Direct3D names the winding to leave out, while GL names the front and then culls the back.
  // Leaving out clockwise triangles (2) therefore makes counter-clockwise the front, and 3 is the
  // reverse.
  const TCase cases[] = {
      {1, {"Disable"}, {{GL_CULL_FACE}}},
      {2, {"Enable", "FrontFace", "CullFace"}, {{GL_CULL_FACE}, {GL_CCW}, {GL_BACK}}},
      {3, {"Enable", "FrontFace", "CullFace"}, {{GL_CULL_FACE}, {GL_CW}, {GL_BACK}}},
  };
  for (const TCase& c : cases) {
    TRecordingGL gl;
    framework::TGLDevice device(gl);
    device.SetRenderState(scene::D3DRENDERSTATE_CULLMODE, c.mode);
    EXPECT_EQ(gl.Names(), c.names) << "mode " << c.mode;
    // Stops at the shorter list, so a wrong number of calls is reported by the check on the names
    // and not by reading past the end.
    for (std::size_t i = 0; i < gl.Calls.size() && i < c.args.size(); ++i) {
      EXPECT_EQ(gl.Calls[i].args, c.args[i]) << "mode " << c.mode << " call " << i;
    }
  }
}

TEST(GLDeviceTexture, BindsStageZerosTextureOrDrawsWithout) {
  TRecordingGL gl;
  framework::TGLDevice device(gl);
  // The 7 has to turn up as the texture name in BindTexture.
  scene::TTextureSurface surface{7};
  device.SetTexture(0, &surface);
  device.SetTexture(1, nullptr);  // other stages: nothing
  device.SetTexture(0, nullptr);
  // The whole list is compared, so the request for stage 1 is shown to have made no call.
  EXPECT_EQ(gl.Names(), (std::vector<std::string>{"Enable", "BindTexture", "Disable"}));
  EXPECT_EQ(gl.Calls[1].args, (std::vector<double>{GL_TEXTURE_2D, 7}));
  EXPECT_EQ(gl.Calls[2].args, (std::vector<double>{GL_TEXTURE_2D}));
}

TEST(GLDeviceDraw, FormatsAndPrimitivesItDoesNotDrawAreLeftOut) {
  TRecordingGL gl;
  framework::TGLDevice device(gl);
  scene::D3DVERTEX vertices[3]{};
  const std::uint16_t indices[3] = {0, 1, 2};
  // Three requests that must not reach GL: a vertex format the device doesn't draw, a primitive
  // type that doesn't exist, and an indexed draw without indices.
  device.DrawPrimitive(scene::D3DPT_TRIANGLESTRIP, 0x004 | scene::D3DFVF_TEX1, vertices, 3, 0);
  device.DrawPrimitive(99, scene::D3DFVF_VERTEX, vertices, 3, 0);
  device.DrawIndexedPrimitive(scene::D3DPT_TRIANGLELIST, scene::D3DFVF_VERTEX, vertices, 3,
                              nullptr, 3, 0);
  EXPECT_TRUE(gl.Calls.empty());
  // The same draw as the last one but with its indices, to show that the missing array was the
  // only reason nothing was drawn. No clear is held, so it reaches GL at once.
  device.DrawIndexedPrimitive(scene::D3DPT_TRIANGLELIST, scene::D3DFVF_VERTEX, vertices, 3,
                              indices, 3, 0);
  EXPECT_EQ(gl.Of("DrawElements").size(), 1u);
}

TEST(GLPrimitives, EveryDirect3DPrimitiveType) {
  const std::pair<std::uint32_t, GLenum> cases[] = {
      {1, GL_POINTS}, {2, GL_LINES}, {3, GL_LINE_STRIP},
      {4, GL_TRIANGLES}, {5, GL_TRIANGLE_STRIP}, {6, GL_TRIANGLE_FAN}};
  for (const auto& [type, mode] : cases) {
    // Not a GL primitive mode, so a call that returned true without setting the result would be
    // noticed.
    GLenum found = 0xFFFF;
    EXPECT_TRUE(framework::GLPrimitive(type, found));
    EXPECT_EQ(found, mode) << type;
  }
  GLenum unused;
  // The values just below and just above the valid range of 1 to 6.
  EXPECT_FALSE(framework::GLPrimitive(0, unused));
  EXPECT_FALSE(framework::GLPrimitive(7, unused));
}

TEST(GLPrimitives, HowManyADrawMakes) {
  struct TCase {
    GLenum mode;
    std::uint32_t vertices, primitives;
  };
  // Left-over vertices make nothing: five make two lines and seven make two triangles. Strips and
  // fans lose their first vertices, one for lines and two for triangles, and short draws must stop
  // at 0: in unsigned arithmetic 0 - 2 would wrap round to 4294967294.
  const TCase cases[] = {
      {GL_POINTS, 5, 5},         {GL_LINES, 5, 2},          {GL_LINE_STRIP, 5, 4},
      {GL_LINE_STRIP, 1, 0},     {GL_TRIANGLES, 7, 2},      {GL_TRIANGLE_STRIP, 1300, 1298},
      {GL_TRIANGLE_STRIP, 2, 0}, {GL_TRIANGLE_FAN, 6, 4},   {GL_TRIANGLE_FAN, 0, 0},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(framework::PrimitiveCount(c.mode, c.vertices), c.primitives)
        << c.mode << " of " << c.vertices;
  }
}

}  // namespace
