/*
 * Runs the surface set-up against a recording device and checks both of its effects: the device
 * calls, with their order and values, and the geometry written into the caller's arrays. A hook on
 * the device inspects the arrays while the set-up is still running, which places the building of
 * the geometry among the calls. The fixture keeps one device and one set of arrays per test, and
 * calls from repeated runs add up unless they are cleared.
 */
#include "scene/SceneSetup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "scene/Sky.h"
#include "scene/Terrain.h"
#include "tests/unit/support/RecordingDevice.h"

namespace {

using testsupport::TCallKind;
using testsupport::TRecordedCall;
using testsupport::TRecordingDevice;

// Filled and compared as one block of bytes. That works because there is no padding: the vertex
// arrays are whole 32-byte records, and the 47628 bytes of indices are a multiple of 4.
struct TGeometry {
  scene::TSkyVertices sky;
  scene::TTerrainVertices terrain;
  scene::TTerrainIndices indices;
};

void ExpectColor(const scene::D3DCOLORVALUE& c, float r, float g, float b, float a,
                 const char* what) {
  // Names the colour in a failure; the line numbers alone would be the same for every caller.
  SCOPED_TRACE(what);
  EXPECT_EQ(c.r, r);
  EXPECT_EQ(c.g, g);
  EXPECT_EQ(c.b, b);
  EXPECT_EQ(c.a, a);
}

class SurfaceSetup : public ::testing::Test {
 protected:
  void Run(std::uint32_t width, std::uint32_t height) {
    scene::InitializeSurface(device, width, height, geometry->sky, geometry->terrain,
                             geometry->indices);
  }

  TRecordingDevice device;
  std::unique_ptr<TGeometry> geometry = std::make_unique<TGeometry>();
};

TEST_F(SurfaceSetup, SetsTheDeviceStateInOrderWithItsValues) {
  Run(1024, 768);

  // Stops here on a mismatch, since the checks below index the seven calls directly.
  ASSERT_EQ(device.Kinds(),
            (std::vector<TCallKind>{TCallKind::SetViewport, TCallKind::SetMaterial,
                                    TCallKind::SetTransform, TCallKind::SetRenderState,
                                    TCallKind::SetRenderState, TCallKind::SetLight,
                                    TCallKind::LightEnable}));
  const auto& calls = device.Calls;

  const scene::D3DVIEWPORT7& viewport = calls[0].viewport;
  EXPECT_EQ(viewport.dwX, 0u);
  EXPECT_EQ(viewport.dwY, 0u);
  EXPECT_EQ(viewport.dwWidth, 1024u);
  EXPECT_EQ(viewport.dwHeight, 768u);
  EXPECT_EQ(viewport.dvMinZ, 0.0f);
  EXPECT_EQ(viewport.dvMaxZ, 1.0f);

  const scene::D3DMATERIAL7& material = calls[1].material;
  ExpectColor(material.diffuse, 1, 1, 1, 1, "diffuse");
  ExpectColor(material.ambient, 0.5f, 0.5f, 0.5f, 1, "ambient");
  ExpectColor(material.specular, 1, 1, 1, 1, "specular");
  ExpectColor(material.emissive, 0, 0, 0, 0, "emissive");
  EXPECT_EQ(material.power, 0.0f);

  EXPECT_EQ(calls[2].state, scene::D3DTRANSFORMSTATE_PROJECTION);
  // With row vectors this maps (x, y, z, 1) to (x, y, z - 1, z). After the division by z the depth
  // is (z - 1) / z: 0 at z = 1, 0.5 at z = 2, and nearing 1 far away.
  scene::D3DMATRIX projection{};
  projection._11 = 1;
  projection._22 = 1;
  projection._33 = 1;
  projection._34 = 1;
  projection._43 = -1;
  EXPECT_EQ(std::memcmp(&calls[2].matrix, &projection, sizeof projection), 0);

  EXPECT_EQ(calls[3].state, 26u);  // dithering
  EXPECT_EQ(calls[3].value, 1u);
  EXPECT_EQ(calls[4].state, 139u);  // ambient light
  EXPECT_EQ(calls[4].value, 0x00FFFFFFu);

  EXPECT_EQ(calls[5].state, 0u);
  const scene::D3DLIGHT7& light = calls[5].light;
  EXPECT_EQ(light.dltType, 1u);  // point light
  ExpectColor(light.dcvDiffuse, 1, 1, 1, 0, "light diffuse");
  ExpectColor(light.dcvSpecular, 0, 0, 0, 0, "light specular");
  ExpectColor(light.dcvAmbient, 0, 0, 0.5f, 0, "light ambient");
  EXPECT_EQ(light.dvPosition.x, 9.0f);
  EXPECT_EQ(light.dvPosition.y, 4.5f);
  EXPECT_EQ(light.dvPosition.z, 0.0f);
  EXPECT_EQ(light.dvDirection.x, 0.0f);
  EXPECT_EQ(light.dvDirection.y, 0.0f);
  EXPECT_EQ(light.dvDirection.z, 0.0f);
  EXPECT_EQ(light.dvRange, 200.0f);
  EXPECT_EQ(light.dvFalloff, 0.0f);
  EXPECT_EQ(light.dvAttenuation0, 0.0f);
  EXPECT_EQ(light.dvAttenuation1, 0.0f);
  EXPECT_EQ(light.dvAttenuation2, 0.0f);
  EXPECT_EQ(light.dvTheta, 0.0f);
  EXPECT_EQ(light.dvPhi, 0.0f);

  EXPECT_EQ(calls[6].state, 0u);
  // The raw value is compared, so an enable flag of plain 1 would fail.
  EXPECT_EQ(calls[6].value, 0xFFFFFFFFu);  // TRUE with every bit set
}

TEST_F(SurfaceSetup, ViewportCoversTheSurfaceAtTheSizePassed) {
  const struct {
    std::uint32_t width, height;
  } sizes[] = {{640, 480}, {1920, 1080}, {1, 1}, {2560, 1600}};
  for (const auto& size : sizes) {
    // Without this the first call would remain the viewport of 640 by 480 in every pass.
    device.Calls.clear();
    Run(size.width, size.height);
    ASSERT_FALSE(device.Calls.empty());
    EXPECT_EQ(device.Calls[0].viewport.dwWidth, size.width);
    EXPECT_EQ(device.Calls[0].viewport.dwHeight, size.height);
  }
}

// The sky and the terrain are built after the ambient light is set and
// before the light: poisoned arrays show where they were written.
TEST_F(SurfaceSetup, BuildsSkyAndTerrainBetweenAmbientAndLight) {
  std::memset(geometry.get(), 0xCD, sizeof(TGeometry));
  // True only while all n bytes still hold the fill value. A negative answer therefore means that
  // writing has begun, not that it is complete.
  auto poisoned = [](const void* p, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i) {
      if (b[i] != 0xCD) return false;
    }
    return true;
  };
  // Both flags start false, so the test also fails if the hook never meets the call in question.
  bool untouchedAtAmbient = false;
  bool builtAtLight = false;
  device.OnCall = [&](const TRecordedCall& call) {
    // The state has to be checked too, because dithering is set through the same kind of call just
    // before.
    if (call.kind == TCallKind::SetRenderState && call.state == scene::D3DRENDERSTATE_AMBIENT) {
      untouchedAtAmbient = poisoned(geometry.get(), sizeof(TGeometry));
    }
    if (call.kind == TCallKind::SetLight) {
      builtAtLight = !poisoned(&geometry->sky, sizeof geometry->sky) &&
                     !poisoned(&geometry->terrain, sizeof geometry->terrain) &&
                     !poisoned(&geometry->indices, sizeof geometry->indices);
    }
  };
  Run(640, 480);
  EXPECT_TRUE(untouchedAtAmbient);
  EXPECT_TRUE(builtAtLight);

  auto expected = std::make_unique<TGeometry>();
  scene::BuildSkySphere(expected->sky);
  scene::BuildTerrain(expected->terrain, expected->indices);
  // Completes the check in the hook: every byte must equal that of a separate build. This relies
  // on the builders giving the same result each time, whatever was built before.
  EXPECT_EQ(std::memcmp(geometry.get(), expected.get(), sizeof(TGeometry)), 0);
}

TEST_F(SurfaceSetup, RepeatedSetUpsRebuildTheSameGeometryAndSetTheStateAgain) {
  Run(800, 600);
  auto first = std::make_unique<TGeometry>(*geometry);
  // Wipes the first result, so that leftovers cannot pass for a rebuild.
  std::memset(geometry.get(), 0, sizeof(TGeometry));

  Run(800, 600);
  Run(800, 600);
  EXPECT_EQ(std::memcmp(geometry.get(), first.get(), sizeof(TGeometry)), 0);
  // Nothing was cleared in between: three runs of seven calls give 21.
  EXPECT_EQ(device.Calls.size(), 3 * 7u);
}

TEST(SetupLight, SetsLightZeroThenSwitchesItOn) {
  TRecordingDevice device;
  // Called on its own, with no surface set up first. The light is described before it is switched
  // on.
  scene::SetupLight(device);
  ASSERT_EQ(device.Kinds(),
            (std::vector<TCallKind>{TCallKind::SetLight, TCallKind::LightEnable}));
  EXPECT_EQ(device.Calls[0].light.dvPosition.x, 9.0f);
  EXPECT_EQ(device.Calls[1].value, 0xFFFFFFFFu);
}

}  // namespace
