// The cuts the GL-family devices make in a frame (FrameCuts.h): the order
// the GL device draws the terrain in over the whole turn, when a draw
// counts as covering every pixel, when a held clear keeps its colour, and
// what is held with it and made after it (HeldDraws.h).
#include "framework/fixedfunction/FrameCuts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "RecordingGL.h"
#include "framework/fixedfunction/HeldDraws.h"
#include "framework/fixedfunction/Transforms.h"
#include "framework/gl/GLDevice.h"
#include "scene/Frame.h"
#include "scene/SceneSetup.h"
#include "scene/SceneStorage.h"
#include "scene/Sky.h"
#include "tests/unit/support/RecordingDevice.h"

namespace {

using testsupport::TGLCall;
using testsupport::TRecordingGL;

// Runs whole frames through a real GL device that talks to a recording GL, then takes the parts
// behind those frames one at a time. The frame test draws at clocks spread over the turn and
// judges the recorded calls and the index array they point to. The cover tests feed the sky, and
// surfaces that must fail, to the geometric test; the plan and holder tests follow one sequence:
// hold a clear, submit draws, then make what is held. Vertex arrays are filled by the scene's own
// set-up and only pointed to by the draws, so the geometry has to outlive them.
struct TGeometry {
  scene::TSkyVertices sky;
  scene::TTerrainVertices terrain;
  scene::TTerrainIndices indices;
};

// The smallest display DrawFrame can run on. It says it can draw and has a depth buffer, and its
// fixed size must match the one its device was reset to.
class TCutsDisplay final : public scene::TFrameDisplay {
 public:
  TCutsDisplay() { device.Reset(1024, 768, true); }
  bool CanDraw() override { return true; }
  scene::TDirect3DDevice& Device() override { return device; }
  std::uint32_t SurfaceWidth() const override { return 1024; }
  std::uint32_t SurfaceHeight() const override { return 768; }
  bool HasZBuffer() const override { return true; }
  void Flip() override {}

  // Declared before the device, which is constructed on it: members are initialised in the order
  // they are declared and destroyed in reverse.
  TRecordingGL gl;
  framework::TGLDevice device{gl};
};

// A sixteenth of the turn apart (the world turns once in 2 pi seconds),
// and the turn's end.
std::vector<std::uint32_t> TurnClocks() {
  std::vector<std::uint32_t> clocks;
  // Both ends are included, so there are 17 clocks. The step is about 392.7 ms: k = 1 gives 393, k
  // = 8 gives 3142 and k = 16 gives 6283.
  for (int k = 0; k <= 16; ++k) {
    clocks.push_back(static_cast<std::uint32_t>(std::lround(k * 2000.0 * M_PI / 16)));
  }
  return clocks;
}

// Takes the scene's real projection by running its set-up on a recording device and copying the
// matrix of the first SetTransform. The vertices filled along the way are thrown away.
scene::D3DMATRIX Projection() {
  testsupport::TRecordingDevice recorder;
  auto scratch = std::make_unique<TGeometry>();
  scene::InitializeSurface(recorder, 1024, 768, scratch->sky, scratch->terrain, scratch->indices);
  return recorder.Of(testsupport::TCallKind::SetTransform).at(0)->matrix;
}

// Multiplies the point as a row vector with w = 1, so the fourth row is added unscaled, and works
// out only the z and w columns. Here m is world times view, so the result is a depth for comparing
// triangles, not a depth buffer value.
float ViewDepth(const scene::D3DMATRIX& m, const scene::D3DVERTEX& v) {
  const float z = v.x * m._13 + v.y * m._23 + v.z * m._33 + m._43;
  const float w = v.x * m._14 + v.y * m._24 + v.z * m._34 + m._44;
  return z / w;
}

TEST(FrameCutsOverTheTurn, TheTerrainNearestFirstThenTheSkyAfterADepthOnlyClear) {
  TCutsDisplay display;
  auto geometry = std::make_unique<TGeometry>();
  scene::InitializeSurface(display.device, 1024, 768, geometry->sky, geometry->terrain,
                           geometry->indices);
  for (const std::uint32_t clock : TurnClocks()) {
    SCOPED_TRACE("at " + std::to_string(clock) + " ms");
    // Dropping the calls of the set-up and of earlier frames lets the at(0) lookups below find
    // this frame's calls. The device itself is kept, so one device has to get all the clocks
    // right.
    display.gl.Calls.clear();
    // The fake clock's state is static and shared between tests, so both fields are set here
    // rather than left as another test had them.
    testsupport::TFakeClock::Journal = nullptr;
    testsupport::TFakeClock::Ticks = clock;
    scene::DrawFrame(display, nullptr, nullptr, geometry->sky, geometry->terrain,
                     geometry->indices, testsupport::TFakeClock::Read);

    // Clear (depth and stencil only), then the terrain, then the sky, with
    // the depth test on throughout.
    std::vector<std::string> order;
    for (const TGLCall& call : display.gl.Calls) {
      if (call.name == "Clear" || call.name == "DrawElements" || call.name == "DrawArrays") {
        order.push_back(call.name);
      }
      // The argument is looked at only once the name matches, because at(0) would throw for a call
      // recorded without arguments.
      EXPECT_FALSE(call.name == "Disable" && call.args.at(0) == GL_DEPTH_TEST);
      EXPECT_FALSE(call.name == "DepthFunc");
    }
    EXPECT_EQ(order, (std::vector<std::string>{"Clear", "DrawElements", "DrawArrays"}));
    EXPECT_EQ(display.gl.Of("Clear").at(0)->args,
              (std::vector<double>{GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT}));

    // Each triangle's centre no farther than the next one's, give or take
    // one of the sort's steps of depth.
    const auto* drawn = static_cast<const std::uint16_t*>(display.gl.Of("DrawElements").at(0)->pointer);
    // The clock is divided by 1000.0 to keep the fraction: 393 ms is 0.393 s, where whole-number
    // division would give 0.
    const scene::D3DMATRIX m = framework::Multiply(scene::WorldMatrix(clock / 1000.0), scene::ViewMatrix());
    std::vector<float> depths;
    for (std::uint32_t t = 0; t < scene::TerrainIndexCount / 3; ++t) {
      float sum = 0;
      // The three depths are summed and not averaged. The factor of three is in every sum and in
      // the step worked out from them, so no comparison changes.
      for (int k = 0; k < 3; ++k) sum += ViewDepth(m, geometry->terrain[drawn[3 * t + k]]);
      depths.push_back(sum);
    }
    const auto [low, high] = std::minmax_element(depths.begin(), depths.end());
    // Triangles less than one step apart may come in either order, so only a fall of more than
    // this counts as wrong.
    const float step = (*high - *low) / framework::TNearestFirst::DepthSteps;
    std::size_t outOfOrder = 0;
    for (std::size_t t = 1; t < depths.size(); ++t) outOfOrder += depths[t] < depths[t - 1] - step;
    EXPECT_EQ(outOfOrder, 0u);
    // Had every depth come out the same, the count above would still be zero; this asks for a real
    // spread from near to far.
    EXPECT_LT(depths.front(), depths.back());
  }
}

// Fills the scene's geometry afresh for each test. The device used for that is gone when SetUp
// returns; only the vertex and index arrays remain, and the draws built here point into them.
class CoverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    geometry_ = std::make_unique<TGeometry>();
    TRecordingGL gl;
    framework::TGLDevice device(gl);
    scene::InitializeSurface(device, 1024, 768, geometry_->sky, geometry_->terrain,
                             geometry_->indices);
  }
  // Describes the sky strip without copying it. A smaller count cuts vertices off the end of the
  // strip, which is how a test opens a hole in it.
  framework::TTriangleDraw Sky(std::uint32_t vertices = scene::SkyVertexCount) const {
    framework::TTriangleDraw draw;
    draw.strip = true;
    draw.vertices = geometry_->sky;
    draw.vertexCount = vertices;
    draw.stride = sizeof(scene::D3DLVERTEX);
    return draw;
  }
  bool Covers(const framework::TTriangleDraw& draw, const scene::D3DMATRIX& world,
              const scene::D3DMATRIX& projection) {
    // A new test object for each question, so nothing kept from an earlier draw of the same
    // vertices can influence the answer.
    framework::TCoverTest test;
    return test.Covers(world, scene::ViewMatrix(), projection, draw);
  }
  std::unique_ptr<TGeometry> geometry_;
};

TEST_F(CoverTest, TheSkySphereCoversEveryPixelOverTheTurn) {
  framework::TCoverTest test;  // one test for all, as a device keeps it
  for (const std::uint32_t clock : TurnClocks()) {
    EXPECT_TRUE(test.Covers(scene::WorldMatrix(clock / 1000.0), scene::ViewMatrix(), Projection(),
                            Sky()))
        << clock << " ms";
  }
}

TEST_F(CoverTest, WhatDoesNotCoverEveryPixel) {
  // Each case below changes one thing from a set-up that does cover, so a false answer can be put
  // down to that change.
  const scene::D3DMATRIX world = scene::WorldMatrix(1.0);
  // The sky less its lowest band: a hole below.
  EXPECT_FALSE(Covers(Sky(scene::SkyVertexCount - 2 * scene::SkyColumns), world, Projection()));
  // The sky seen from outside: the world moved 5000 units away.
  scene::D3DMATRIX away = world;
  // With row vectors the translation lies in the fourth row, so this moves the sphere along x and
  // leaves its rotation alone.
  away._41 = 5000.0f;
  EXPECT_FALSE(Covers(Sky(), away, Projection()));
  // The near plane beyond the sphere: (x, y, z - 20000 w, z) clips it all.
  scene::D3DMATRIX nearFar = Projection();
  // The view gives points a w of 0.1, so only those with z of at least 20000 * 0.1 = 2000 would
  // pass the near plane.
  nearFar._43 = -20000.0f;
  EXPECT_FALSE(Covers(Sky(), world, nearFar));
  // A far plane inside the sphere: Direct3D's zf / (zf - zn) form with the
  // near plane where the scene's is and the far one 50 times as far.
  scene::D3DMATRIX shortFar = Projection();
  // Depth 0 falls at z = w, and depth 1 where 50/49 * (z - w) = z, which is z = 50 w. With the
  // view's w of 0.1 the planes lie at 0.1 and 5.
  shortFar._33 = 50.0f / 49.0f;
  shortFar._43 = -50.0f / 49.0f;
  EXPECT_FALSE(Covers(Sky(), world, shortFar));
  // The terrain, an open surface.
  framework::TTriangleDraw terrain;
  // Unlike the sky this is an indexed list, so the cover test has to follow the indices here.
  terrain.vertices = geometry_->terrain;
  terrain.vertexCount = scene::TerrainVertexCount;
  terrain.stride = sizeof(scene::D3DVERTEX);
  terrain.indices = geometry_->indices;
  terrain.indexCount = scene::TerrainIndexCount;
  EXPECT_FALSE(Covers(terrain, world, Projection()));
  // And the sky as it is does.
  EXPECT_TRUE(Covers(Sky(), world, Projection()));
}

// A clear held with the sky (HeldDraws.h): the sky's own cull mode and
// world decide whether its cover leaves out the colour.
TEST_F(CoverTest, AHeldSkyLeavesOutTheColourDrawnWithCullingOffAroundTheEye) {
  constexpr std::uint32_t Both = scene::D3DCLEAR_TARGET | scene::D3DCLEAR_ZBUFFER;
  scene::D3DMATRIX away = scene::WorldMatrix(1.0);
  away._41 = 5000.0f;
  struct TCase {
    const char* what;
    std::uint32_t cull;
    scene::D3DMATRIX world;
    // The flags the clear should finally be made with. Both means the colour had to stay in.
    std::uint32_t made;
  };
  const TCase cases[] = {
      {"culling off", scene::D3DCULL_NONE, scene::WorldMatrix(1.0), scene::D3DCLEAR_ZBUFFER},
      {"culling on", framework::D3DCULL_CCW, scene::WorldMatrix(1.0), Both},
      {"seen from outside", scene::D3DCULL_NONE, away, Both},
  };
  const scene::D3DVIEWPORT7 viewport{0, 0, 1024, 768, 0.0f, 1.0f};
  const scene::D3DRECT whole{0, 0, 1024, 768};
  const framework::TVertexLighting lighting;
  for (const TCase& c : cases) {
    // A new holder for each case, with the cuts switched on by the argument.
    framework::THeldDraws<framework::THeldDraw> held(true);
    ASSERT_TRUE(held.HoldClear(1, &whole, Both, 0, 1.0f, 0, viewport, true));
    // Record notes the draw with its own cull mode and matrices and returns the noted copy. Hold
    // then takes that draw's triangles with the projection, which Record is not given.
    const framework::THeldDraw& sky = held.Record(
        framework::glmode::TriangleStrip, framework::VertexLayoutOf(scene::D3DFVF_LVERTEX),
        geometry_->sky, scene::SkyVertexCount, nullptr, 0, c.cull, c.world, scene::ViewMatrix(),
        true, lighting);
    // The draw is held in all three cases. Failing to cover doesn't stop it being held; it only
    // changes the flags of the clear.
    EXPECT_TRUE(held.Hold(framework::TrianglesOf(sky), Projection()));
    // No case expects zero, so a clear that is never made fails the comparison too.
    std::uint32_t made = 0;
    held.MakeHeld([&](std::uint32_t, const scene::D3DRECT*, std::uint32_t flags, scene::D3DCOLOR,
                      float, std::uint32_t) { made = flags; },
                  [](const framework::THeldDraw&) {});
    EXPECT_EQ(made, c.made) << c.what;
  }
}

// The frame's two draws held with one clear, frame after frame, as the
// scene makes them: each keeps what was worked out for its surface while
// its vertices stay the same and the eye stays well inside, the terrain's
// test between the sky's notwithstanding.
TEST_F(CoverTest, EachHeldDrawKeepsItsSurfaceWorkedOutFromFrameToFrame) {
  constexpr std::uint32_t Both = scene::D3DCLEAR_TARGET | scene::D3DCLEAR_ZBUFFER;
  const scene::D3DVIEWPORT7 viewport{0, 0, 1024, 768, 0.0f, 1.0f};
  const scene::D3DRECT whole{0, 0, 1024, 768};
  const framework::TVertexLighting lighting;
  // One holder for all the frames, since what is worked out for a surface is kept in it. A new one
  // for each frame would start from nothing.
  framework::THeldDraws<framework::THeldDraw> held(true);
  std::vector<std::uint64_t> workedOut;
  // A second of frames at 60 a second.
  for (int frame = 0; frame < 60; ++frame) {
    // The world turns a little each frame, from 1.0 s to about 1.98 s, so the matrices differ
    // while the vertices do not.
    const scene::D3DMATRIX world = scene::WorldMatrix(1.0 + frame / 60.0);
    ASSERT_TRUE(held.HoldClear(1, &whole, Both, 0, 1.0f, 0, viewport, true));
    // The terrain goes first, as in a real frame, so its open surface is tested between one
    // frame's sky and the next. If the two shared one place for their results, each would push the
    // other out.
    const framework::THeldDraw& terrain = held.Record(
        framework::glmode::Triangles, framework::VertexLayoutOf(scene::D3DFVF_VERTEX),
        geometry_->terrain, scene::TerrainVertexCount, geometry_->indices,
        scene::TerrainIndexCount, scene::D3DCULL_NONE, world, scene::ViewMatrix(), true, lighting);
    ASSERT_TRUE(held.Hold(framework::TrianglesOf(terrain), Projection()));
    const framework::THeldDraw& sky = held.Record(
        framework::glmode::TriangleStrip, framework::VertexLayoutOf(scene::D3DFVF_LVERTEX),
        geometry_->sky, scene::SkyVertexCount, nullptr, 0, scene::D3DCULL_NONE, world,
        scene::ViewMatrix(), true, lighting);
    ASSERT_TRUE(held.Hold(framework::TrianglesOf(sky), Projection()));
    std::uint32_t made = 0;
    held.MakeHeld([&](std::uint32_t, const scene::D3DRECT*, std::uint32_t flags, scene::D3DCOLOR,
                      float, std::uint32_t) { made = flags; },
                  [](const framework::THeldDraw&) {});
    EXPECT_EQ(made, scene::D3DCLEAR_ZBUFFER) << "frame " << frame;
    // This is a running total, so equal first and last values mean that no surface was worked out
    // after the first frame.
    workedOut.push_back(held.CoverWorkedOut());
  }
  // Without this, a counter that never moved would pass the next check as 0 equal to 0.
  EXPECT_GT(workedOut.front(), 0u);
  EXPECT_EQ(workedOut.back(), workedOut.front())
      << "surfaces worked out again after the first frame: " << workedOut.front() << " then "
      << workedOut.back() << " in 60 frames";
}

TEST(SolidAngle, AClosedCubeAroundAPointIsAWholeSphereAndNothingOutside) {
  // A cube of corners (+-1, +-1, +-1), two triangles a face, wound alike.
  const float corners[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                               {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
  // Twelve triangles of three indices. All must be wound the same way round, or the signed angles
  // of neighbouring faces would cancel instead of adding up.
  const std::uint16_t faces[] = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                                 2, 3, 7, 2, 7, 6, 0, 4, 7, 0, 7, 3, 1, 2, 6, 1, 6, 5};
  framework::TTriangleDraw cube;
  cube.vertices = corners;
  cube.vertexCount = 8;
  cube.stride = sizeof corners[0];
  cube.indices = faces;
  cube.indexCount = 36;
  // The inside point is off the centre, so the faces take up unequal angles and symmetry can't
  // produce the right total.
  const double inside[3] = {0.3, -0.2, 0.5}, outside[3] = {3, 0, 0};
  // The sign depends on the winding, so only the size is compared: 4 pi, about 12.566.
  EXPECT_NEAR(std::fabs(framework::TCoverTest::SolidAngle(cube, inside)), 4 * M_PI, 1e-12);
  EXPECT_NEAR(framework::TCoverTest::SolidAngle(cube, outside), 0.0, 1e-12);
  // Leaves out the last triangle, 1, 6, 5, which is half of the face at x = 1. Even from the
  // cube's centre half a face takes up 4 pi / 12, about 1.05, so the 0.1 asked for below is a wide
  // margin.
  cube.indexCount = 33;  // one triangle short
  EXPECT_LT(std::fabs(framework::TCoverTest::SolidAngle(cube, inside)), 4 * M_PI - 0.1);
}

// Puts the rule to the plan directly, with the covering answer given instead of worked out from
// triangles.
TEST(ClearPlan, TheColourIsLeftOutOnlyWhereACoveringDrawReachesEveryPixel) {
  const scene::D3DVIEWPORT7 viewport{0, 0, 1024, 768, 0.0f, 1.0f};
  const scene::D3DRECT whole{0, 0, 1024, 768}, wider{0, 0, 1100, 768};
  constexpr std::uint32_t Both = scene::D3DCLEAR_TARGET | scene::D3DCLEAR_ZBUFFER;
  struct TCase {
    const char* what;
    scene::D3DRECT rect;
    std::uint32_t flags;
    float z;
    bool zBuffer, covers, cullNone;
    std::uint32_t made;
  };
  // The colour may go only if the draw is sure to write every cleared pixel. Old depths, or a
  // depth of 0.5, can reject its pixels; culling can drop its triangles; and a viewport 1024 wide
  // never reaches columns 1024 to 1099 of the wider rectangle. With no depth buffer nothing can
  // reject a pixel, so a colour-only clear comes down to no flags at all.
  const TCase cases[] = {
      {"a covering draw", whole, Both, 1.0f, true, true, true, scene::D3DCLEAR_ZBUFFER},
      {"no covering draw", whole, Both, 1.0f, true, false, true, Both},
      {"culling on", whole, Both, 1.0f, true, true, false, Both},
      {"the depth not cleared", whole, scene::D3DCLEAR_TARGET, 1.0f, true, true, true,
       scene::D3DCLEAR_TARGET},
      {"the depth cleared nearer than far", whole, Both, 0.5f, true, true, true, Both},
      {"a rectangle beyond the viewport", wider, Both, 1.0f, true, true, true, Both},
      {"no depth buffer", whole, scene::D3DCLEAR_TARGET, 1.0f, false, true, true, 0},
  };
  for (const TCase& c : cases) {
    framework::TClearPlan plan;
    // The plan is driven in the order a frame uses it: hold the clear, report the draw, read the
    // flags, then say it was made, which ends the holding.
    plan.Hold(1, &c.rect, c.flags, 0, c.z, 0, viewport, c.zBuffer);
    EXPECT_TRUE(plan.Held());
    plan.Drawn(c.covers, c.cullNone);
    EXPECT_EQ(plan.Flags(), c.made) << c.what;
    plan.Made();
    EXPECT_FALSE(plan.Held());
  }
}

// The clear and draws a device holds, told apart by their vertex counts.
class HeldDraws : public ::testing::Test {
 protected:
  using THeld = framework::THeldDraws<framework::THeldDraw>;

  // Submits a draw as a device does; true if it was held.
  bool Submit(THeld& held, std::uint32_t mode, std::uint32_t id,
              const std::uint16_t* indices = nullptr, bool zBuffer = true) {
    // The id is passed as the vertex count, which is what MakeHeld later reads back. It must not
    // be more than the eight vertices that exist.
    framework::THeldDraw& draw =
        held.Record(mode, layout, vertices.data(), id, indices, indices ? 3 : 0,
                    scene::D3DCULL_NONE, framework::Identity(), framework::Identity(), zBuffer,
                    lighting);
    // Points into the holder's own storage, so it may be read only while that holder is alive.
    last = &draw;
    return held.Hold(framework::TrianglesOf(draw), framework::Identity());
  }
  // Makes what is held; returns what was made, in order.
  std::vector<std::string> MakeHeld(THeld& held, bool* drew = nullptr) {
    std::vector<std::string> made;
    // The result tells whether any draws were made, not whether anything was: a clear on its own
    // gives false.
    const bool any = held.MakeHeld(
        [&](std::uint32_t count, const scene::D3DRECT*, std::uint32_t flags, scene::D3DCOLOR,
            float, std::uint32_t) {
          made.push_back("clear " + std::to_string(count) + " " + std::to_string(flags));
        },
        [&](const framework::THeldDraw& draw) {
          made.push_back("draw " + std::to_string(draw.vertexCount));
        });
    if (drew != nullptr) *drew = any;
    return made;
  }
  void HoldClear(THeld& held) {
    EXPECT_TRUE(held.HoldClear(1, &whole, scene::D3DCLEAR_TARGET, 0, 1.0f, 0, viewport, true));
  }

  const scene::D3DVIEWPORT7 viewport{0, 0, 64, 48, 0.0f, 1.0f};
  const scene::D3DRECT whole{0, 0, 64, 48};
  const framework::TVertexLayout layout = framework::VertexLayoutOf(scene::D3DFVF_VERTEX);
  std::vector<scene::D3DVERTEX> vertices = std::vector<scene::D3DVERTEX>(8);
  framework::TVertexLighting lighting;
  const framework::THeldDraw* last = nullptr;
};

TEST_F(HeldDraws, TheDrawsAfterAHeldClearAreMadeAfterItInTheirOrderThenNothingIsHeld) {
  THeld held(true);
  EXPECT_FALSE(Submit(held, framework::glmode::Lines, 2)) << "no clear held: made at once";
  EXPECT_TRUE(MakeHeld(held).empty());
  HoldClear(held);
  EXPECT_TRUE(held.Held());
  EXPECT_TRUE(Submit(held, framework::glmode::Lines, 4));
  // Remembered before the next Submit moves last on, so that the two places can be compared.
  const framework::THeldDraw* first = last;
  EXPECT_TRUE(Submit(held, framework::glmode::Points, 5));
  EXPECT_NE(last, first) << "each held draw keeps a place of its own";
  bool drew = false;
  EXPECT_EQ(MakeHeld(held, &drew),
            (std::vector<std::string>{"clear 1 " + std::to_string(scene::D3DCLEAR_TARGET),
                                      "draw 4", "draw 5"}));
  EXPECT_TRUE(drew);
  EXPECT_FALSE(held.Held());
  EXPECT_TRUE(MakeHeld(held).empty()) << "made once";
  EXPECT_FALSE(Submit(held, framework::glmode::Lines, 6));

  HoldClear(held);
  // drew is still true from the first round, so finding it false shows that MakeHeld wrote it. The
  // same holder also takes a second clear after being emptied.
  EXPECT_EQ(MakeHeld(held, &drew),
            (std::vector<std::string>{"clear 1 " + std::to_string(scene::D3DCLEAR_TARGET)}));
  EXPECT_FALSE(drew) << "a clear alone leaves the state as the scene set it";
}

TEST_F(HeldDraws, WithoutTheCutsNothingIsHeldOrDrawnNearestFirst) {
  THeld held(false);
  EXPECT_FALSE(held.HoldClear(1, &whole, scene::D3DCLEAR_TARGET, 0, 1.0f, 0, viewport, true));
  EXPECT_FALSE(held.Held());
  const std::uint16_t indices[3] = {0, 1, 2};
  // An indexed triangle list with a depth buffer is the one kind that would be sorted, so only the
  // switched-off cuts can explain the result.
  EXPECT_FALSE(Submit(held, framework::glmode::Triangles, 3, indices));
  EXPECT_FALSE(last->nearestFirst);
}

TEST_F(HeldDraws, OnlyAnIndexedTriangleListWithADepthBufferIsDrawnNearestFirst) {
  const std::uint16_t indices[3] = {0, 1, 2};
  struct TCase {
    const char* what;
    std::uint32_t mode;
    const std::uint16_t* indices;
    bool zBuffer, nearestFirst;
  };
  const TCase cases[] = {
      {"an indexed list", framework::glmode::Triangles, indices, true, true},
      {"no depth buffer", framework::glmode::Triangles, indices, false, false},
      {"the vertices in turn", framework::glmode::Triangles, nullptr, true, false},
      {"a strip", framework::glmode::TriangleStrip, indices, true, false},
  };
  for (const TCase& c : cases) {
    // No clear is held here, so the choice of nearest first doesn't depend on one. Whether the
    // draw itself was held is not looked at.
    THeld held(true);
    Submit(held, c.mode, 3, c.indices, c.zBuffer);
    EXPECT_EQ(last->nearestFirst, c.nearestFirst) << c.what;
  }
}

}  // namespace
