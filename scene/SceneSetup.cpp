/*
 * Fills Direct3D 7 records by value in local helpers and hands them to the device in one pass.
 * InitializeSurface drives it, rebuilding the caller's vertex and index arrays before SetupLight
 * switches light 0 on. No state is kept here, though rebuilding the terrain resets RandSeed.
 */
#include "scene/SceneSetup.h"

#include "scene/Sky.h"
#include "scene/Terrain.h"

namespace scene {

namespace {

// Direct3D's TRUE as the device expects it from us: every bit set.
constexpr std::uint32_t LightOn = 0xFFFFFFFFu;

constexpr D3DCOLOR WhiteAmbient = 0x00FFFFFFu;

D3DVIEWPORT7 SurfaceViewport(std::uint32_t width, std::uint32_t height) {
  D3DVIEWPORT7 viewport{};
  viewport.dwX = 0;
  viewport.dwY = 0;
  viewport.dwWidth = width;
  viewport.dwHeight = height;
  // The full 0 to 1 range passes the projected depth through unchanged.
  viewport.dvMinZ = 0.0f;
  viewport.dvMaxZ = 1.0f;
  return viewport;
}

D3DMATERIAL7 SceneMaterial() {
  D3DMATERIAL7 material{};
  material.diffuse = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 1.0f};
  // Half the ambient light is reflected, so WhiteAmbient's 1.0 per channel comes back as 0.5.
  material.ambient = D3DCOLORVALUE{0.5f, 0.5f, 0.5f, 1.0f};
  material.specular = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 1.0f};
  material.emissive = D3DCOLORVALUE{0.0f, 0.0f, 0.0f, 0.0f};
  material.power = 0.0f;
  return material;
}

// A 90-degree perspective on both axes without a far limit: (x, y, z, w)
// becomes (x, y, z - w, z), so depth is 0 where z equals w and nears 1 far off.
D3DMATRIX ProjectionMatrix() {
  // With row vectors, _34 copies z into the new w, while _33 and _43 give z - w. For w = 1, z = 2
  // yields depth (2 - 1) / 2 = 0.5 and z = 100 yields 0.99. _44 must stay zero, or the divisor is
  // no longer z alone.
  D3DMATRIX projection{};
  projection._11 = 1.0f;
  projection._22 = 1.0f;
  projection._33 = 1.0f;
  projection._34 = 1.0f;
  projection._43 = -1.0f;
  return projection;
}

D3DLIGHT7 SceneLight() {
  D3DLIGHT7 light{};
  light.dltType = D3DLIGHT_POINT;
  light.dcvDiffuse = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 0.0f};
  light.dcvSpecular = D3DCOLORVALUE{0.0f, 0.0f, 0.0f, 0.0f};
  light.dcvAmbient = D3DCOLORVALUE{0.0f, 0.0f, 0.5f, 0.0f};
  // The scaled position is (9, 4.5, 0).
  light.dvPosition = VectorScale(MakeVector(2.0f, 1.0f, 0.0f), 4.5f);
  light.dvDirection = MakeVector(0.0f, 0.0f, 0.0f);
  light.dvRange = 200.0f;
  light.dvFalloff = 0.0f;
  light.dvAttenuation0 = 0.0f;
  light.dvAttenuation1 = 0.0f;
  light.dvAttenuation2 = 0.0f;
  light.dvTheta = 0.0f;
  light.dvPhi = 0.0f;
  return light;
}

}  // namespace

void SetupLight(TDirect3DDevice& device) {
  device.SetLight(0, SceneLight());
  device.LightEnable(0, LightOn);
}

void InitializeSurface(TDirect3DDevice& device, std::uint32_t surfaceWidth,
                       std::uint32_t surfaceHeight, TSkyVertices& skyVertices,
                       TTerrainVertices& terrainVertices, TTerrainIndices& terrainIndices) {
  device.SetViewport(SurfaceViewport(surfaceWidth, surfaceHeight));
  device.SetMaterial(SceneMaterial());
  device.SetTransform(D3DTRANSFORMSTATE_PROJECTION, ProjectionMatrix());
  device.SetRenderState(D3DRENDERSTATE_DITHERENABLE, 1);
  device.SetRenderState(D3DRENDERSTATE_AMBIENT, WhiteAmbient);
  BuildSkySphere(skyVertices);
  BuildTerrain(terrainVertices, terrainIndices);
  SetupLight(device);
}

}  // namespace scene
