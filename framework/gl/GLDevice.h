// TGLDevice: the scene's 3D device on OpenGL's fixed-function pipeline, in
// the GL context current on this thread. What every backend must do to draw
// the Windows build's picture is in docs/backends.md.
//
// Does: Direct3D's transforms handed to GL as they lie, the projection
// turned to GL's depth range and pixel centres (Transforms.h); the
// viewport, the clear of target and depth inside a rectangle, dithering and
// the three cull modes; the vertices of each draw lit on the CPU as
// Direct3D 7 lights them (TVertexLighting) and drawn as GL client arrays,
// Gouraud-shaded, depth-tested less-or-equal, with stage 0's texture
// modulated by the lit colour, point-sampled and repeated, or without a
// texture when none is bound. For fewer fragments and cleared bytes with the
// same picture (FrameCuts.h): an indexed triangle list is drawn nearest
// first where there is a depth buffer, and a clear is held back with the
// draws after it until the scene ends (or a state the held draws depend on
// changes), so that its colour is left out when one of them covers every
// pixel of it (the sky sphere around the eye).
// Deliberately does not: texture stages other than 0, render states other
// than cull mode, dithering and ambient, transformed (XYZRHW) vertices or
// more than one texture coordinate pair (such draws are left out), stencil
// (cleared if asked, and with the depth, never used), or examining any GL result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/gl/GLApi.h"
#include "framework/fixedfunction/FrameCuts.h"
#include "framework/fixedfunction/HeldDraws.h"
#include "framework/fixedfunction/Primitives.h"
#include "framework/fixedfunction/VertexLighting.h"
#include "scene/Device.h"

namespace framework {

class TGLDevice final : public scene::TDirect3DDevice {
 public:
  // Without `cuts`, each clear and draw is made as the scene asks, when it
  // asks (the tests' and benchmarks' picture and cost to compare with).
  explicit TGLDevice(TGLApi& gl, bool cuts = true) : gl_(gl), held_(cuts) {}

  // Puts the context into Direct3D's default state for the states the scene
  // never sets: z-buffering on where there is a z-buffer, counter-clockwise
  // culling, no dithering, smooth shading, modulated texture on stage 0.
  void Reset(std::uint32_t surfaceWidth, std::uint32_t surfaceHeight, bool zBuffer);
  // The drawing surface's size changed; GL counts rows from the bottom.
  void SetSurfaceSize(std::uint32_t width, std::uint32_t height);

  const TVertexLighting& Lighting() const { return lighting_; }
  // The primitives (triangles, lines, points) drawn since the last call.
  std::uint64_t TakePrimitiveCount() {
    const std::uint64_t count = primitives_;
    primitives_ = 0;
    return count;
  }

  void SetViewport(const scene::D3DVIEWPORT7& viewport) override;
  void SetMaterial(const scene::D3DMATERIAL7& material) override;
  void SetTransform(std::uint32_t state, const scene::D3DMATRIX& matrix) override;
  void SetRenderState(std::uint32_t state, std::uint32_t value) override;
  void SetLight(std::uint32_t index, const scene::D3DLIGHT7& light) override;
  void LightEnable(std::uint32_t index, std::uint32_t enable) override;
  void Clear(std::uint32_t count, const scene::D3DRECT* rects, std::uint32_t flags,
             scene::D3DCOLOR color, float z, std::uint32_t stencil) override;
  void BeginScene() override {}
  void EndScene() override { MakeHeld(); }
  void SetTexture(std::uint32_t stage, scene::TTextureSurface* texture) override;
  void DrawIndexedPrimitive(std::uint32_t type, std::uint32_t fvf, const void* vertices,
                            std::uint32_t vertexCount, const std::uint16_t* indices,
                            std::uint32_t indexCount, std::uint32_t flags) override;
  void DrawPrimitive(std::uint32_t type, std::uint32_t fvf, const void* vertices,
                     std::uint32_t vertexCount, std::uint32_t flags) override;

 private:
  void LoadProjection();
  void LoadModelView();
  // A draw with what this device needs of it besides (THeldDraw): drawn
  // nearest first, its own indices (`indices` then points into `sorted`),
  // and its texture.
  struct TDraw : THeldDraw {
    std::vector<std::uint16_t> sorted;
    GLuint texture = 0;  // 0: none
  };
  // Lights the vertices (and orders a list's triangles), then makes the
  // draw, or holds it with the clear.
  void Submit(GLenum mode, std::uint32_t fvf, const void* vertices, std::uint32_t vertexCount,
              const std::uint16_t* indices, std::uint32_t indexCount);
  // Makes the held clear and draws, in order; then the state is the
  // scene's again.
  void MakeHeld();
  void MakeClear(std::uint32_t count, const scene::D3DRECT* rects, std::uint32_t flags,
                 scene::D3DCOLOR color, float z, std::uint32_t stencil);
  // Points GL's arrays at the draw's and draws; `restate` sets first the
  // cull mode, texture and transforms it was submitted with.
  void Make(const TDraw& draw, bool restate);
  void ApplyCull(std::uint32_t value);
  void ApplyTexture(GLuint name);
  void LoadModelView(const scene::D3DMATRIX& world, const scene::D3DMATRIX& view);

  TGLApi& gl_;
  std::uint32_t surfaceHeight_ = 0;
  bool zBuffer_ = false;
  scene::D3DVIEWPORT7 viewport_{};
  scene::D3DMATRIX world_{};
  scene::D3DMATRIX view_{};
  scene::D3DMATRIX projection_{};
  TVertexLighting lighting_;
  std::uint32_t cull_ = 0;
  GLuint texture_ = 0;
  THeldDraws<TDraw> held_;
  TNearestFirst nearestFirst_;
  std::uint64_t primitives_ = 0;
};

// How many primitives of GL's `mode` a draw of `count` vertices makes.
std::uint32_t PrimitiveCount(GLenum mode, std::uint32_t count);

}  // namespace framework
