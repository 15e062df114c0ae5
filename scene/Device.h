// The 3D device as the scene uses it: the Direct3D 7 immediate-mode
// operations that the set-up and the frame call, with the records and
// numeric codes they pass. One backend forwards to IDirect3DDevice7; the
// unit tests use a recording one. No result is returned: the scene examines
// none.
#pragma once

#include <cstdint>

#include "scene/Records.h"

namespace scene {

struct D3DVIEWPORT7 {
  std::uint32_t dwX, dwY, dwWidth, dwHeight;
  float dvMinZ, dvMaxZ;
};

struct D3DMATERIAL7 {
  D3DCOLORVALUE diffuse, ambient, specular, emissive;
  float power;
};

struct D3DLIGHT7 {
  std::uint32_t dltType;
  D3DCOLORVALUE dcvDiffuse, dcvSpecular, dcvAmbient;
  D3DVECTOR dvPosition, dvDirection;
  float dvRange, dvFalloff;
  float dvAttenuation0, dvAttenuation1, dvAttenuation2;
  float dvTheta, dvPhi;
};

struct D3DRECT {
  std::int32_t x1, y1, x2, y2;
};

static_assert(sizeof(D3DVIEWPORT7) == 24);
static_assert(sizeof(D3DMATERIAL7) == 68);
static_assert(sizeof(D3DLIGHT7) == 104);
static_assert(sizeof(D3DRECT) == 16);

constexpr std::uint32_t D3DTRANSFORMSTATE_WORLD = 1;
constexpr std::uint32_t D3DTRANSFORMSTATE_VIEW = 2;
constexpr std::uint32_t D3DTRANSFORMSTATE_PROJECTION = 3;

constexpr std::uint32_t D3DRENDERSTATE_CULLMODE = 22;
constexpr std::uint32_t D3DRENDERSTATE_DITHERENABLE = 26;
constexpr std::uint32_t D3DRENDERSTATE_AMBIENT = 139;
constexpr std::uint32_t D3DCULL_NONE = 1;

constexpr std::uint32_t D3DLIGHT_POINT = 1;

// Macros of the same values in <d3d.h> stand in for these where it is included.
#ifndef D3DCLEAR_TARGET
constexpr std::uint32_t D3DCLEAR_TARGET = 1;
constexpr std::uint32_t D3DCLEAR_ZBUFFER = 2;
#endif

constexpr std::uint32_t D3DPT_TRIANGLELIST = 4;
constexpr std::uint32_t D3DPT_TRIANGLESTRIP = 5;

// A texture surface as the device binds it. Opaque to the scene: the
// Windows backend's surfaces are IDirectDrawSurface7 objects.
struct TTextureSurface;

class TDirect3DDevice {
 public:
  virtual ~TDirect3DDevice() = default;
  virtual void SetViewport(const D3DVIEWPORT7& viewport) = 0;
  virtual void SetMaterial(const D3DMATERIAL7& material) = 0;
  virtual void SetTransform(std::uint32_t state, const D3DMATRIX& matrix) = 0;
  virtual void SetRenderState(std::uint32_t state, std::uint32_t value) = 0;
  virtual void SetLight(std::uint32_t index, const D3DLIGHT7& light) = 0;
  virtual void LightEnable(std::uint32_t index, std::uint32_t enable) = 0;
  virtual void Clear(std::uint32_t count, const D3DRECT* rects, std::uint32_t flags,
                     D3DCOLOR color, float z, std::uint32_t stencil) = 0;
  virtual void BeginScene() = 0;
  virtual void EndScene() = 0;
  virtual void SetTexture(std::uint32_t stage, TTextureSurface* texture) = 0;
  virtual void DrawIndexedPrimitive(std::uint32_t type, std::uint32_t fvf, const void* vertices,
                                    std::uint32_t vertexCount, const std::uint16_t* indices,
                                    std::uint32_t indexCount, std::uint32_t flags) = 0;
  virtual void DrawPrimitive(std::uint32_t type, std::uint32_t fvf, const void* vertices,
                             std::uint32_t vertexCount, std::uint32_t flags) = 0;
};

}  // namespace scene
