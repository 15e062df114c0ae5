// TGLES2Device: the scene's 3D device on OpenGL ES 2.0 (WebGL 1 in the page), in the
// context current on this thread, with TGLES2Program's shaders in place of
// the fixed-function pipeline. What every backend must do to draw the
// Windows build's picture is in docs/backends.md; this one does it in the
// native GL device's arithmetic (framework/fixedfunction/).
//
// Does: the transforms, viewport and depth range, clears inside a
// rectangle, dithering, the three cull modes and the CPU lighting as the
// native device; draws from buffers, indexed or not, textured triangles
// corner by corner with the planes of their texture coordinates (see
// TTexelCorners), depth-tested less-or-equal, stage 0's texture modulated by
// the lit colour.
// Deliberately does not: texture stages other than 0, render states other
// than cull mode, dithering and ambient, transformed (XYZRHW) vertices or
// more than one texture coordinate pair (such draws are left out), stencil
// (cleared if asked, never used), or examining any GL result after set-up.
#pragma once

#include <GLES2/gl2.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "framework/fixedfunction/VertexLighting.h"
#include "framework/gles2/TexelPlanes.h"
#include "scene/Device.h"

namespace framework {

// The GLES 2 context refuses what the device needs (its shaders).
class EGLES2Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TGLES2Program;

class TGLES2Device final : public scene::TDirect3DDevice {
 public:
  // Makes the shaders and buffers in the current context. A device whose
  // context was lost is dropped and a new one made when the context is
  // back: what it made on the context went with it.
  TGLES2Device();
  ~TGLES2Device() override;
  TGLES2Device(const TGLES2Device&) = delete;
  TGLES2Device& operator=(const TGLES2Device&) = delete;

  // Puts the context into Direct3D's default state for the states the scene
  // never sets, as TGLDevice::Reset does.
  void Reset(std::uint32_t surfaceWidth, std::uint32_t surfaceHeight, bool zBuffer);
  // The drawing surface's size changed; GL counts rows from the bottom.
  void SetSurfaceSize(std::uint32_t width, std::uint32_t height);

  void SetViewport(const scene::D3DVIEWPORT7& viewport) override;
  void SetMaterial(const scene::D3DMATERIAL7& material) override;
  void SetTransform(std::uint32_t state, const scene::D3DMATRIX& matrix) override;
  void SetRenderState(std::uint32_t state, std::uint32_t value) override;
  void SetLight(std::uint32_t index, const scene::D3DLIGHT7& light) override;
  void LightEnable(std::uint32_t index, std::uint32_t enable) override;
  void Clear(std::uint32_t count, const scene::D3DRECT* rects, std::uint32_t flags,
             scene::D3DCOLOR color, float z, std::uint32_t stencil) override;
  void BeginScene() override {}
  void EndScene() override {}
  void SetTexture(std::uint32_t stage, scene::TTextureSurface* texture) override;
  void DrawIndexedPrimitive(std::uint32_t type, std::uint32_t fvf, const void* vertices,
                            std::uint32_t vertexCount, const std::uint16_t* indices,
                            std::uint32_t indexCount, std::uint32_t flags) override;
  void DrawPrimitive(std::uint32_t type, std::uint32_t fvf, const void* vertices,
                     std::uint32_t vertexCount, std::uint32_t flags) override;

 private:
  void LoadProjection();
  // A draw of either kind: `indices` null for one of the vertices in turn.
  void Draw(std::uint32_t type, std::uint32_t fvf, const void* vertices,
            std::uint32_t vertexCount, const std::uint16_t* indices, std::uint32_t indexCount);
  // Lights the vertices and sets the shaders' transforms, and for textured
  // triangles transforms the positions for their corners; false when the
  // format is not one this device draws.
  bool PrepareVertices(GLenum mode, std::uint32_t fvf, const void* vertices,
                       std::uint32_t vertexCount, TVertexLayout& layout);
  // Textured triangles are drawn corner by corner (TTexelCorners), the
  // rest from the vertices and their colours as they are.
  bool TexturedTriangles(GLenum mode, const TVertexLayout& layout) const;
  // The corners of textured triangles: a set for each place vertices are
  // drawn from, with its buffer, made again only when what it was made of
  // changed (see TTexelCorners); each draw loads only the lit colours.
  struct TCornerSet {
    TTexelCorners corners;
    GLuint buffer = 0;
  };
  static constexpr std::size_t MaxCornerSets = 4;
  static GLuint MakeBuffer();
  static void DeleteBuffer(GLuint buffer);
  TCornerSet& CornersOf(const TTexelDraw& draw);
  void DrawCorners(const TTexelDraw& draw);
  void CornerAttributes(bool enable);
  void DrawVertices(GLenum mode, const void* vertices, std::uint32_t vertexCount, int stride,
                    const std::uint16_t* indices, std::uint32_t indexCount);

  std::unique_ptr<TGLES2Program> program_;
  GLuint vertexBuffer_ = 0, colourBuffer_ = 0, indexBuffer_ = 0;
  std::uint32_t surfaceHeight_ = 0;
  bool zBuffer_ = false;
  bool textured_ = false;
  scene::D3DVIEWPORT7 viewport_{};
  scene::D3DMATRIX world_{};
  scene::D3DMATRIX view_{};
  scene::D3DMATRIX projection_{};
  TVertexLighting lighting_;
  std::vector<TCornerSet> cornerSets_;
  std::size_t nextCornerSet_ = 0;
  bool cornerAttributes_ = false;
  // The lit colours of the draw in hand; grows to the largest draw, then
  // is reused, so frames allocate nothing.
  std::vector<float> colours_;
};

}  // namespace framework
