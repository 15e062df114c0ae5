// The colours the GL device lights vertices with: the scene's point light
// with its zero attenuation comes out as Wine's Direct3D 7 device shows it
// (blue in reach, half grey beyond), and an ordinary light as Direct3D's
// formula gives it.
#include "framework/fixedfunction/VertexLighting.h"

#include <gtest/gtest.h>

#include <cstring>

#include "RecordingGL.h"
#include "framework/fixedfunction/Transforms.h"
#include "framework/gl/GLDevice.h"
#include "scene/Frame.h"
#include "scene/SceneSetup.h"
#include "scene/SceneStorage.h"
#include "tests/unit/support/RecordingDevice.h"

namespace {

using framework::Identity;
using framework::TVertexLighting;
using framework::VertexLayoutOf;

struct TRgba {
  float r, g, b, a;
};

scene::D3DVERTEX Ground(float x, float y, float z, float ny = 1.0f) {
  return scene::MakeVertex(scene::MakeVector(x, y, z), scene::MakeVector(0, ny, 0), 0, 0);
}

// The lighting state exactly as the scene's surface set-up leaves it in a
// GL device (the values are the scene's own, not copies of them).
class SceneLighting : public ::testing::Test {
 protected:
  void SetUp() override {
    device_.Reset(1024, 768, true);
    geometry_ = std::make_unique<TGeometry>();
    scene::InitializeSurface(device_, 1024, 768, geometry_->sky, geometry_->terrain,
                             geometry_->indices);
  }

  TRgba LightOne(const scene::D3DVERTEX& v, double t = 0.0) const {
    TRgba out{};
    device_.Lighting().Light(scene::WorldMatrix(t), scene::ViewMatrix(),
                             VertexLayoutOf(scene::D3DFVF_VERTEX), &v, 1, &out.r);
    return out;
  }

  struct TGeometry {
    scene::TSkyVertices sky;
    scene::TTerrainVertices terrain;
    scene::TTerrainIndices indices;
  };
  testsupport::TRecordingGL gl_;
  framework::TGLDevice device_{gl_};
  std::unique_ptr<TGeometry> geometry_;
};

TEST_F(SceneLighting, KeepsTheScenesMaterialLightAndAmbientByteForByte) {
  testsupport::TRecordingDevice recorder;
  TGeometry scratch;
  scene::InitializeSurface(recorder, 1024, 768, scratch.sky, scratch.terrain, scratch.indices);
  const auto materials = recorder.Of(testsupport::TCallKind::SetMaterial);
  const auto lights = recorder.Of(testsupport::TCallKind::SetLight);
  ASSERT_EQ(materials.size(), 1u);
  ASSERT_EQ(lights.size(), 1u);
  const TVertexLighting& lighting = device_.Lighting();
  EXPECT_EQ(std::memcmp(&lighting.Material(), &materials[0]->material, sizeof(scene::D3DMATERIAL7)), 0);
  EXPECT_EQ(std::memcmp(&lighting.Light(0), &lights[0]->light, sizeof(scene::D3DLIGHT7)), 0);
  EXPECT_TRUE(lighting.Enabled(0));
  EXPECT_FALSE(lighting.Enabled(1));
  EXPECT_EQ(lighting.Ambient(), 0x00FFFFFFu);
}

TEST_F(SceneLighting, GroundWithinReachOfTheLightIsPureBlue) {
  // Near the camera, at every angle of the turn: red and green 0 / 0, blue
  // +infinity, clamped.
  for (double t : {0.0, 1.0, 2.5, 4.0}) {
    for (const scene::D3DVERTEX& v : {Ground(0, 0.5f, 0), Ground(-5, 1.2f, 3), Ground(4, -0.3f, -6)}) {
      const TRgba c = LightOne(v, t);
      EXPECT_EQ(c.r, 0.0f) << "t " << t;
      EXPECT_EQ(c.g, 0.0f);
      EXPECT_EQ(c.b, 1.0f);
      EXPECT_EQ(c.a, 1.0f);
    }
  }
}

TEST_F(SceneLighting, GroundBeyondTheLightsRangeIsHalfGrey) {
  // The light reaches 200 eye units, 20 world units at the view's w of 0.1:
  // the far corner of the terrain is well beyond, seen from the camera.
  const TRgba c = LightOne(Ground(-31, 0.5f, 31), 0.0);
  EXPECT_FLOAT_EQ(c.r, 0.5f);
  EXPECT_FLOAT_EQ(c.g, 0.5f);
  EXPECT_FLOAT_EQ(c.b, 0.5f);
}

TEST_F(SceneLighting, GroundFacingAwayWithinReachIsBlack) {
  // Nothing of the light falls on it (0 / 0 in every channel): NaN, shown as 0.
  const TRgba c = LightOne(Ground(0, 0.5f, 0, -1.0f));
  EXPECT_EQ(c.r, 0.0f);
  EXPECT_EQ(c.g, 0.0f);
  EXPECT_EQ(c.b, 0.0f);
}

TEST_F(SceneLighting, TheSkyIsBeyondReachAndTakesItsAlphaFromItsColour) {
  TRgba c[2]{};
  device_.Lighting().Light(scene::WorldMatrix(0.0), scene::ViewMatrix(),
                           VertexLayoutOf(scene::D3DFVF_LVERTEX), geometry_->sky, 2, &c[0].r);
  for (const TRgba& v : c) {
    EXPECT_FLOAT_EQ(v.r, 0.5f);
    EXPECT_FLOAT_EQ(v.g, 0.5f);
    EXPECT_FLOAT_EQ(v.b, 0.5f);
    EXPECT_EQ(v.a, 0.0f);  // the sky's colour 0x00FFFFFF has alpha 0
  }
}

// A light of our own making, with a view whose w is 0.5.
class OwnLight : public ::testing::Test {
 protected:
  void SetUp() override {
    scene::D3DMATERIAL7 material{};
    material.diffuse = {1, 1, 1, 1};
    material.ambient = {0.5f, 0.5f, 0.5f, 1};
    material.emissive = {0.1f, 0, 0, 0};
    lighting_.SetMaterial(material);
    lighting_.SetAmbient(0x00404040u);
    light_.dltType = scene::D3DLIGHT_POINT;
    light_.dcvDiffuse = {1, 0.5f, 0.25f, 0};
    light_.dcvAmbient = {0, 0, 0.5f, 0};
    light_.dvPosition = scene::MakeVector(0, 0, 0);
    light_.dvRange = 10.0f;
    light_.dvAttenuation0 = 2.0f;
    lighting_.SetLight(0, light_);
    lighting_.LightEnable(0, true);
    view_ = Identity();
    view_._44 = 0.5f;
  }

  TRgba At(float x, float nx) const {
    const scene::D3DVERTEX v = scene::MakeVertex(scene::MakeVector(x, 0, 0),
                                                 scene::MakeVector(nx, 0, 0), 0, 0);
    TRgba out{};
    lighting_.Light(Identity(), view_, VertexLayoutOf(scene::D3DFVF_VERTEX), &v, 1, &out.r);
    return out;
  }

  TVertexLighting lighting_;
  scene::D3DLIGHT7 light_{};
  scene::D3DMATRIX view_{};
};

TEST_F(OwnLight, FollowsDirect3DsFormulaWithAnAttenuation) {
  // Vertex at x = 2, eye x = 4 (divided by w), facing the light fully.
  const TRgba c = At(2, -1);
  const float ambient = 64.0f / 255.0f;
  EXPECT_FLOAT_EQ(c.r, 0.1f + ambient * 0.5f + 1.0f / 2.0f);
  EXPECT_FLOAT_EQ(c.g, ambient * 0.5f + 0.5f / 2.0f);
  EXPECT_FLOAT_EQ(c.b, (ambient + 0.5f / 2.0f) * 0.5f + 0.25f / 2.0f);
  // Facing away: the diffuse part goes, the light's ambient stays.
  const TRgba away = At(2, 1);
  EXPECT_FLOAT_EQ(away.g, ambient * 0.5f);
  EXPECT_FLOAT_EQ(away.b, (ambient + 0.5f / 2.0f) * 0.5f);
}

TEST_F(OwnLight, ReachIsMeasuredAfterTheDivisionByW) {
  // x = 4.5 is 9 eye units away (in reach of 10); x = 6 is 12 (beyond),
  // though 6 world units would be in reach.
  const float ambient = 64.0f / 255.0f;
  EXPECT_GT(At(4.5f, -1).g, ambient * 0.5f);
  const TRgba beyond = At(6, -1);
  EXPECT_FLOAT_EQ(beyond.r, 0.1f + ambient * 0.5f);
  EXPECT_FLOAT_EQ(beyond.g, ambient * 0.5f);
  EXPECT_FLOAT_EQ(beyond.b, ambient * 0.5f);
}

TEST_F(OwnLight, ADisabledLightOrAnotherTypeGivesNoLight) {
  const float ambient = 64.0f / 255.0f;
  lighting_.LightEnable(0, false);
  EXPECT_FLOAT_EQ(At(2, -1).g, ambient * 0.5f);
  lighting_.LightEnable(0, true);
  light_.dltType = 3;  // directional
  lighting_.SetLight(0, light_);
  EXPECT_FLOAT_EQ(At(2, -1).g, ambient * 0.5f);
  // Indices past the last are ignored, not written anywhere.
  lighting_.SetLight(TVertexLighting::MaxLights, light_);
  lighting_.LightEnable(TVertexLighting::MaxLights, true);
  EXPECT_FALSE(lighting_.Enabled(TVertexLighting::MaxLights));
}

}  // namespace
