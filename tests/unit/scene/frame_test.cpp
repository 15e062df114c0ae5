/*
 * Draws single frames against a fake display, two fake texture sources and a fake clock, and
 * checks what the scene code asked of them. The fakes write into one shared recorder, so clock
 * reads, device calls and surface references appear in a single sequence. A test first sets up the
 * display, the ticks or a failure hook, then draws, then reads the recording back. The recording
 * grows from frame to frame, so tests that draw repeatedly clear it in between.
 */
#include "scene/Frame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "tests/unit/support/AllocationCounter.h"
#include "tests/unit/support/RecordingDevice.h"

namespace {

using testsupport::TCallKind;
using testsupport::TRecordedCall;
using K = testsupport::TCallKind;

// Some 220 KB in all (1300 and 4096 vertices of 32 bytes, 23814 indices of 2), held on the heap by
// the fixture. The frame tests compare only the addresses of these arrays, so their contents can
// stay zero.
struct TGeometry {
  scene::TSkyVertices sky;
  scene::TTerrainVertices terrain;
  scene::TTerrainIndices indices;
};

class Frame : public ::testing::Test {
 protected:
  Frame() {
    // The clock is static and outlives a test: without this reset the ticks of the previous test
    // would turn the world of the next one.
    testsupport::TFakeClock::Ticks = 0;
    testsupport::TFakeClock::Journal = &display.Recorder;
  }
  // The journal points into this fixture's display; left set, it would dangle once the display is
  // destroyed.
  ~Frame() override { testsupport::TFakeClock::Journal = nullptr; }

  void Draw() {
    scene::DrawFrame(display, &terrainTexture, &skyTexture, geometry->sky, geometry->terrain,
                     geometry->indices, &testsupport::TFakeClock::Read);
  }

  const std::vector<TRecordedCall>& Calls() const { return display.Recorder.Calls; }
  // Returns the first match, as a reference into the recording: it is valid only until the calls
  // are cleared or another frame is recorded. Copy the matrix to keep it longer.
  const TRecordedCall& Transform(std::uint32_t state) const {
    for (const TRecordedCall& call : Calls()) {
      if (call.kind == K::SetTransform && call.state == state) return call;
    }
    // The frame set no such transform; the exception fails the running test, as there is no call
    // to refer to.
    throw std::logic_error("no such transform");
  }

  std::unique_ptr<TGeometry> geometry = std::make_unique<TGeometry>();
  // Must stay ahead of the two texture sources: members are initialised in declaration order, and
  // both sources are constructed with this display's recorder.
  testsupport::TFakeFrameDisplay display;
  testsupport::TFakeTextureSource terrainTexture{display.Recorder, testsupport::FakeSurface(1)};
  testsupport::TFakeTextureSource skyTexture{display.Recorder, testsupport::FakeSurface(2)};
};

// The positions in this list are the indices used on the calls below: 2 and 3 are the transforms,
// 7 to 9 the terrain, 10 to 12 the sky. Both surfaces stay referenced until after the flip, hence
// the releases at 15 and 16.
const std::vector<K> WholeFrame = {
    K::CanDraw,        K::ReadClock,  K::SetTransform,         K::SetTransform,
    K::Clear,          K::BeginScene, K::SetRenderState,       K::AcquireSurface,
    K::SetTexture,     K::DrawIndexedPrimitive, K::AcquireSurface, K::SetTexture,
    K::DrawPrimitive,  K::EndScene,   K::Flip,                 K::ReleaseSurface,
    K::ReleaseSurface};

TEST_F(Frame, DrawsTerrainThenSkyInOrderWithTheirArguments) {
  display.Width = 1280;
  display.Height = 1024;
  Draw();

  // Stops the test on a mismatch, as the fixed indices below could otherwise run past the end of
  // the recording.
  ASSERT_EQ(display.Recorder.Kinds(), WholeFrame);
  const auto& c = Calls();
  EXPECT_EQ(c[2].state, scene::D3DTRANSFORMSTATE_VIEW);
  EXPECT_EQ(c[3].state, scene::D3DTRANSFORMSTATE_WORLD);

  EXPECT_EQ(c[4].rectCount, 1u);
  EXPECT_EQ(c[4].rect.x1, 0);
  EXPECT_EQ(c[4].rect.y1, 0);
  EXPECT_EQ(c[4].rect.x2, 1280);
  EXPECT_EQ(c[4].rect.y2, 1024);
  EXPECT_EQ(c[4].color, 0u);
  EXPECT_EQ(c[4].z, 1.0f);
  EXPECT_EQ(c[4].stencil, 0u);

  EXPECT_EQ(c[6].state, 22u);  // cull mode
  EXPECT_EQ(c[6].value, 1u);   // none

  EXPECT_EQ(c[7].source, &terrainTexture);
  EXPECT_EQ(c[8].state, 0u);
  EXPECT_EQ(c[8].texture, testsupport::FakeSurface(1));
  EXPECT_EQ(c[9].state, 4u);  // triangle list
  EXPECT_EQ(c[9].value, 0x112u);
  EXPECT_EQ(c[9].vertices, static_cast<const void*>(geometry->terrain));
  EXPECT_EQ(c[9].vertexCount, 4096u);
  EXPECT_EQ(c[9].indices, geometry->indices);
  // The 64 by 64 grid has 63 * 63 = 3969 squares of two triangles each, and 3969 * 6 = 23814.
  EXPECT_EQ(c[9].indexCount, 23814u);
  EXPECT_EQ(c[9].flags, 0u);

  EXPECT_EQ(c[10].source, &skyTexture);
  EXPECT_EQ(c[11].state, 0u);
  EXPECT_EQ(c[11].texture, testsupport::FakeSurface(2));
  EXPECT_EQ(c[12].state, 5u);  // triangle strip
  EXPECT_EQ(c[12].value, 0x1E2u);
  EXPECT_EQ(c[12].vertices, static_cast<const void*>(geometry->sky));
  // 25 bands of 26 columns with an upper and a lower vertex each: 2 * 25 * 26 = 1300.
  EXPECT_EQ(c[12].vertexCount, 1300u);
  EXPECT_EQ(c[12].flags, 0u);

  EXPECT_EQ(c[15].source, &terrainTexture);
  EXPECT_EQ(c[15].texture, testsupport::FakeSurface(1));
  EXPECT_EQ(c[16].source, &skyTexture);
  EXPECT_EQ(c[16].texture, testsupport::FakeSurface(2));
  EXPECT_EQ(terrainTexture.Outstanding, 0);
  EXPECT_EQ(skyTexture.Outstanding, 0);
}

TEST_F(Frame, ClearsTheDepthBufferOnlyWhenThereIsOne) {
  const struct {
    bool zbuffer;
    // The two values differ in the bit worth 2, which asks for the depth buffer; the bit worth 1
    // is set in both cases.
    std::uint32_t flags;
  } cases[] = {{true, 3u}, {false, 1u}};
  for (const auto& test : cases) {
    // Without this the second pass would find two clears and stop at the size check.
    display.Recorder.Calls.clear();
    display.ZBuffer = test.zbuffer;
    Draw();
    const auto clears = display.Recorder.Of(K::Clear);
    ASSERT_EQ(clears.size(), 1u);
    EXPECT_EQ(clears[0]->flags, test.flags) << "z-buffer " << test.zbuffer;
  }
}

TEST_F(Frame, ViewMatrixIsTheFixedCamera) {
  Draw();
  scene::D3DMATRIX expected{};
  expected._11 = 0.75f;
  expected._22 = 0.87758255f;   // cos(-0.5)
  expected._23 = -0.47942555f;  // sin(-0.5)
  expected._32 = 0.47942555f;
  expected._33 = 0.87758255f;
  expected._41 = 5.0f;
  expected._43 = 5.0f;
  expected._44 = 0.1f;
  // Compares bytes, so a difference in the last bit fails, and so does a negative zero among the
  // entries left at 0.
  EXPECT_EQ(std::memcmp(&Transform(scene::D3DTRANSFORMSTATE_VIEW).matrix, &expected,
                        sizeof expected),
            0);
}

TEST_F(Frame, WorldMatrixTurnsWithTheClockInSeconds) {
  // The tick count is read as an unsigned number and divided as a double: at
  // the top of its range a float time would turn the scene elsewhere
  // (sin 4294967.5 = 0.934).
  const struct {
    // Ticks are thousandths of a second and the angle is the seconds in radians: 1000 gives cos 1
    // = 0.5403, and 0xFFFFFFFF gives 4294967.295. Taken as signed, the last would be -0.001 and
    // the sine would come out near -0.001.
    std::uint32_t ticks;
    float cos, sin;
  } cases[] = {
      {1000, 0.54030228f, 0.84147096f},
      {1, 0.99999952f, 0.00099999981f},
      {0xFFFFFFFFu, -0.15902348f, 0.98727483f},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.ticks);
    display.Recorder.Calls.clear();
    testsupport::TFakeClock::Ticks = test.ticks;
    Draw();
    const scene::D3DMATRIX& m = Transform(scene::D3DTRANSFORMSTATE_WORLD).matrix;
    EXPECT_FLOAT_EQ(m._11, test.cos);
    EXPECT_FLOAT_EQ(m._13, test.sin);
    EXPECT_FLOAT_EQ(m._31, -test.sin);
    EXPECT_FLOAT_EQ(m._33, test.cos);
    EXPECT_EQ(m._22, 1.0f);
    EXPECT_EQ(m._44, 1.0f);
    EXPECT_EQ(m._12, 0.0f);
    EXPECT_EQ(m._41, 0.0f);
  }
}

TEST_F(Frame, AtTimeZeroTheWorldIsTheIdentityWithANegativeZero) {
  testsupport::TFakeClock::Ticks = 0;
  Draw();
  const scene::D3DMATRIX& m = Transform(scene::D3DTRANSFORMSTATE_WORLD).matrix;
  scene::D3DMATRIX identity{};
  identity._11 = identity._22 = identity._33 = identity._44 = 1.0f;
  // This entry is minus the sine, and negating 0.0f sets its sign bit; a positive zero here would
  // fail the byte comparison.
  identity._31 = -0.0f;
  EXPECT_EQ(std::memcmp(&m, &identity, sizeof identity), 0);
  EXPECT_TRUE(std::signbit(m._31));
  EXPECT_FALSE(std::signbit(m._13));
}

TEST_F(Frame, TwoFramesAtTheSameTickAreTheSame) {
  testsupport::TFakeClock::Ticks = 123456;
  Draw();
  // Copied by value, because clearing the calls destroys the recorded matrix.
  const scene::D3DMATRIX first = Transform(scene::D3DTRANSFORMSTATE_WORLD).matrix;
  display.Recorder.Calls.clear();
  Draw();
  EXPECT_EQ(std::memcmp(&Transform(scene::D3DTRANSFORMSTATE_WORLD).matrix, &first, sizeof first),
            0);
  EXPECT_EQ(display.Recorder.Kinds(), WholeFrame);
}

TEST_F(Frame, DoesNothingWhileTheDisplayCannotDraw) {
  display.Drawable = false;
  Draw();
  // The question comes before everything else: not even the clock is read when the answer is no.
  EXPECT_EQ(display.Recorder.Kinds(), std::vector<K>{K::CanDraw});
}

TEST_F(Frame, BindsNoTextureForATextureWithoutSurface) {
  testsupport::TFakeTextureSource bare{display.Recorder, nullptr};
  // Covers both ways of having no surface: the terrain's source holds a null one, and the sky has
  // no source at all. Each still gets its SetTexture call, with null, so no texture of an earlier
  // draw stays bound.
  scene::DrawFrame(display, &bare, nullptr, geometry->sky, geometry->terrain, geometry->indices,
                   &testsupport::TFakeClock::Read);
  const auto textures = display.Recorder.Of(K::SetTexture);
  ASSERT_EQ(textures.size(), 2u);
  EXPECT_EQ(textures[0]->texture, nullptr);
  EXPECT_EQ(textures[1]->texture, nullptr);
  EXPECT_TRUE(display.Recorder.Of(K::ReleaseSurface).empty());
  EXPECT_EQ(display.Recorder.Kinds().back(), K::Flip);
}

// An error raised by any step ends the frame there; the surface references
// taken so far are given back all the same.
TEST_F(Frame, AnErrorEndsTheFrameAndTheSurfacesAreStillReleased) {
  const struct {
    K failing;
    int occurrence;  // which call of that kind fails
    // Follows from the order of the frame: nothing is taken before the first AcquireSurface, one
    // surface from there through the terrain's draw, and two from the sky's SetTexture on.
    int surfacesTaken;
  } cases[] = {
      {K::SetTransform, 0, 0}, {K::Clear, 0, 0},         {K::BeginScene, 0, 0},
      {K::SetTexture, 0, 1},   {K::DrawIndexedPrimitive, 0, 1},
      {K::SetTexture, 1, 2},   {K::DrawPrimitive, 0, 2}, {K::EndScene, 0, 2},
      {K::Flip, 0, 2},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(testsupport::CallName(test.failing));
    display.Recorder.Calls.clear();
    int seen = 0;
    display.Recorder.OnCall = [&](const TRecordedCall& call) {
      // The counter moves only on calls of the failing kind. For SetTexture with occurrence 1 the
      // first call sees 0 and passes, the second sees 1 and throws.
      if (call.kind == test.failing && seen++ == test.occurrence) {
        throw std::runtime_error("device failure");
      }
    };
    EXPECT_THROW(Draw(), std::runtime_error);
    // The hook refers to locals of this pass, so it must not outlive them.
    display.Recorder.OnCall = nullptr;

    EXPECT_EQ(terrainTexture.Outstanding, 0);
    EXPECT_EQ(skyTexture.Outstanding, 0);
    const auto kinds = display.Recorder.Kinds();
    const auto acquired = display.Recorder.Of(K::AcquireSurface).size();
    const auto released = display.Recorder.Of(K::ReleaseSurface).size();
    EXPECT_EQ(acquired, static_cast<std::size_t>(test.surfacesTaken));
    EXPECT_EQ(released, acquired);
    // Nothing but the releases follows the failing call.
    ASSERT_GE(kinds.size(), released + 1);
    // For a failing DrawPrimitive 13 calls are recorded up to and including it, then 2 releases:
    // 15 - 2 - 1 = 12, its own position.
    EXPECT_EQ(kinds[kinds.size() - released - 1], test.failing);
  }
}

// The terrain is already bound and drawn when the sky's surface is asked for, so exactly its
// reference is still owed.
TEST_F(Frame, APictureThatCannotBePutInEndsTheFrameAfterTheTerrainSurfaceIsReleased) {
  skyTexture.FailAcquire = true;
  EXPECT_THROW(Draw(), std::runtime_error);
  EXPECT_EQ(terrainTexture.Outstanding, 0);
  EXPECT_EQ(display.Recorder.Kinds().back(), K::ReleaseSurface);
  EXPECT_TRUE(display.Recorder.Of(K::DrawPrimitive).empty());
}

#if (defined(__GNUC__) || defined(__clang__)) && (defined(__i386__) || defined(__x86_64__))
// Whatever the floating-point unit was left in (here: single precision,
// rounding toward zero), the scene is begun and the frame presented with
// the unit freshly initialised.
TEST_F(Frame, ReinitialisesTheFloatingPointUnitAroundTheScene) {
  constexpr std::uint16_t Initial = 0x037F;
  constexpr std::uint16_t Disturbed = 0x0C7F;
  display.Recorder.OnCall = [&](const TRecordedCall& call) {
    // Disturbing the unit at these two calls makes the next ones the real test: BeginScene and
    // Flip see the initial word only if the unit was reset in between.
    if (call.kind == K::Clear || call.kind == K::EndScene) {
      testsupport::WriteX87ControlWord(Disturbed);
    }
  };
  Draw();
  // Restores the unit for the checks and for later tests, whatever state the frame left it in.
  testsupport::WriteX87ControlWord(Initial);

  EXPECT_EQ(display.Recorder.Of(K::Clear)[0]->x87ControlWord, Initial);
  EXPECT_EQ(display.Recorder.Of(K::BeginScene)[0]->x87ControlWord, Initial);
  EXPECT_EQ(display.Recorder.Of(K::EndScene)[0]->x87ControlWord, Initial);
  EXPECT_EQ(display.Recorder.Of(K::Flip)[0]->x87ControlWord, Initial);
}
#endif

TEST_F(Frame, AllocatesNothing) {
  // Growth of the recording would be counted as an allocation of the frame; 64 places are ample
  // for its 17 calls.
  display.Recorder.Calls.reserve(64);
  {
    // The counter sees allocations made while it lives.
    testsupport::TAllocationCounter counter;
    ::operator delete(::operator new(16));
    // Shows that the counter works before a zero from it is believed. A direct call of operator
    // new, unlike a new-expression, may not be optimised away.
    ASSERT_EQ(counter.Count(), 1u);
  }
  testsupport::TAllocationCounter counter;
  Draw();
  // Taken right after the frame, before the comparison below can allocate for itself.
  EXPECT_EQ(counter.Count(), 0u);
  EXPECT_EQ(display.Recorder.Kinds(), WholeFrame);
}

}  // namespace
