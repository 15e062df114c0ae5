#include "scene/Frame.h"

#include <cmath>
#include <cstdint>

#if defined(_MSC_VER)
#include <float.h>
#endif

namespace scene {

namespace {

// The camera's and the world's sines are taken in extended precision and
// then rounded to float, as the Windows build's x87 code does. On wasm32
// `long double` is a 128-bit software type that carries none of that
// precision over, and clang 19 (Debian 13's emscripten) crashes while
// constant-folding its sin and cos; there the angles are plain doubles,
// which round to the same floats.
#if defined(__wasm__)
using TAngle = double;
#else
using TAngle = long double;
#endif

constexpr TAngle CameraTilt = -0.5;
constexpr float CameraWidthScale = 0.75f;
constexpr float CameraOffset = 5.0f;
constexpr float CameraHomogeneousScale = 0.1f;

constexpr std::uint32_t TextureStage = 0;
constexpr D3DCOLOR ClearColor = 0;  // black
constexpr float ClearDepth = 1.0f;
constexpr std::uint32_t ClearStencil = 0;

// Holds the counted surface references a frame takes, and gives them back
// when the frame ends, however it ends.
class TFrameSurfaces {
 public:
  TFrameSurfaces() = default;
  TFrameSurfaces(const TFrameSurfaces&) = delete;
  TFrameSurfaces& operator=(const TFrameSurfaces&) = delete;
  ~TFrameSurfaces() {
    Release(terrain_);
    Release(sky_);
  }

  TTextureSurface* Terrain(TTextureSource* source) { return Take(terrain_, source); }
  TTextureSurface* Sky(TTextureSource* source) { return Take(sky_, source); }

 private:
  struct TTaken {
    TTextureSource* source = nullptr;
    TTextureSurface* surface = nullptr;
  };

  static TTextureSurface* Take(TTaken& taken, TTextureSource* source) {
    if (source != nullptr) {
      taken.surface = source->AcquireSurface();
      taken.source = source;
    }
    return taken.surface;
  }

  static void Release(TTaken& taken) {
    if (taken.source != nullptr && taken.surface != nullptr) {
      taken.source->ReleaseSurface(taken.surface);
    }
  }

  TTaken terrain_;
  TTaken sky_;
};

}  // namespace

D3DMATRIX ViewMatrix() {
  D3DMATRIX view{};
  view._11 = CameraWidthScale;
  view._22 = static_cast<float>(std::cos(CameraTilt));
  view._23 = static_cast<float>(std::sin(CameraTilt));
  view._32 = static_cast<float>(-std::sin(CameraTilt));
  view._33 = static_cast<float>(std::cos(CameraTilt));
  view._41 = CameraOffset;
  view._43 = CameraOffset;
  view._44 = CameraHomogeneousScale;
  return view;
}

D3DMATRIX WorldMatrix(double t) {
  const TAngle angle = t;
  D3DMATRIX world{};
  world._11 = static_cast<float>(std::cos(-angle));
  world._13 = static_cast<float>(std::sin(angle));
  world._22 = 1.0f;
  world._31 = static_cast<float>(-std::sin(angle));  // -0.0 at t = 0
  world._33 = static_cast<float>(std::cos(angle));
  world._44 = 1.0f;
  return world;
}

void SetFrameTransforms(TDirect3DDevice& device, double t) {
  device.SetTransform(D3DTRANSFORMSTATE_VIEW, ViewMatrix());
  device.SetTransform(D3DTRANSFORMSTATE_WORLD, WorldMatrix(t));
}

void ResetFloatingPointUnit() {
#if defined(_MSC_VER)
  _fpreset();
#elif (defined(__GNUC__) || defined(__clang__)) && (defined(__i386__) || defined(__x86_64__))
  __asm__ __volatile__("fninit");
#endif
}

void DrawFrame(TFrameDisplay& dxdraw, TTextureSource* terrainTexture, TTextureSource* skyTexture,
               const TSkyVertices& skyVertices, const TTerrainVertices& terrainVertices,
               const TTerrainIndices& terrainIndices, TTickCount clock) {
  if (!dxdraw.CanDraw()) {
    return;
  }
  const double t = static_cast<double>(clock()) / 1000.0;

  TDirect3DDevice& device = dxdraw.Device();
  TFrameSurfaces surfaces;

  SetFrameTransforms(device, t);

  const D3DRECT whole{0, 0, static_cast<std::int32_t>(dxdraw.SurfaceWidth()),
                      static_cast<std::int32_t>(dxdraw.SurfaceHeight())};
  const std::uint32_t clearFlags =
      dxdraw.HasZBuffer() ? (D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER) : D3DCLEAR_TARGET;
  device.Clear(1, &whole, clearFlags, ClearColor, ClearDepth, ClearStencil);

  ResetFloatingPointUnit();
  device.BeginScene();
  device.SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);

  device.SetTexture(TextureStage, surfaces.Terrain(terrainTexture));
  device.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DFVF_VERTEX, terrainVertices,
                              TerrainVertexCount, terrainIndices, TerrainIndexCount, 0);

  device.SetTexture(TextureStage, surfaces.Sky(skyTexture));
  device.DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_LVERTEX, skyVertices, SkyVertexCount, 0);

  device.EndScene();
  ResetFloatingPointUnit();

  dxdraw.Flip();
}

}  // namespace scene
