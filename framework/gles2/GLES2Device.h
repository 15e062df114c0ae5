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
// the lit colour. The same cuts as the native device (FrameCuts.h): an
// indexed triangle list drawn nearest first where there is a depth buffer
// (its corners in that order, through an index buffer), and a clear held
// back with the draws after it until the scene ends, its colour left out
// when one of them covers every pixel of it.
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

#include "framework/fixedfunction/FrameCuts.h"
#include "framework/fixedfunction/HeldDraws.h"
#include "framework/fixedfunction/Transforms.h"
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

// Where a textured triangle's texture coordinates come from.
enum class TTexelSource {
  Planes,      // always the planes of its corners (TTexelCorners)
  ByRenderer,  // interpolated where the rasteriser's grid is fine enough, else the planes
};

class TGLES2Device final : public scene::TDirect3DDevice {
 public:
  // Makes the shaders and buffers in the current context. A device whose
  // context was lost is dropped and a new one made when the context is
  // back: what it made on the context went with it.
  // Without `cuts`, each clear and draw is made as the scene asks, when it
  // asks.
  // With TTexelSource::ByRenderer the device asks the context for its
  // GL_SUBPIXEL_BITS, and draws with interpolated texture coordinates
  // where InterpolatedTexelsSuffice says so (much less work a vertex and a
  // fragment, no corners); the page keeps the planes, which SwiftShader's
  // coarse grid needs.
  explicit TGLES2Device(bool cuts = true, TTexelSource texels = TTexelSource::Planes);
  ~TGLES2Device() override;
  TGLES2Device(const TGLES2Device&) = delete;
  TGLES2Device& operator=(const TGLES2Device&) = delete;

  // Whether a rasteriser with this many bits of sub-pixel precision picks
  // the texels the native GL picks from interpolated texture coordinates:
  // Mesa's 8 (256 steps a pixel) do, SwiftShader's 4 do not (see
  // TTexelCorners).
  static bool InterpolatedTexelsSuffice(GLint subpixelBits) { return subpixelBits >= 8; }
  // Whether textured triangles take their texture coordinates from planes.
  bool DrawsWithPlanes() const;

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
  void EndScene() override { MakeHeld(); }
  void SetTexture(std::uint32_t stage, scene::TTextureSurface* texture) override;
  void DrawIndexedPrimitive(std::uint32_t type, std::uint32_t fvf, const void* vertices,
                            std::uint32_t vertexCount, const std::uint16_t* indices,
                            std::uint32_t indexCount, std::uint32_t flags) override;
  void DrawPrimitive(std::uint32_t type, std::uint32_t fvf, const void* vertices,
                     std::uint32_t vertexCount, std::uint32_t flags) override;

 private:
  void LoadProjection();
  // A draw with what this device needs of it besides (THeldDraw): for a
  // list drawn nearest first, the order of its triangles, and its texture.
  struct TDraw : THeldDraw {
    bool sortedAnew = false;  // the order differs from the last one
    std::vector<std::uint32_t> order;
    std::vector<std::uint16_t> sortedIndices;  // without planes: the indices in that order
    bool textured = false;
    GLuint texture = 0;
  };
  // A draw of either kind: `indices` null for one of the vertices in turn.
  // Lights the vertices (and orders a list's triangles), then makes the
  // draw, or holds it with the clear.
  void Draw(std::uint32_t type, std::uint32_t fvf, const void* vertices,
            std::uint32_t vertexCount, const std::uint16_t* indices, std::uint32_t indexCount);
  // Sets the shaders' transforms and draws; `restate` sets first the cull
  // mode and texture the draw was made with.
  void Make(const TDraw& draw, bool restate);
  // Makes the held clear and draws, in order; then the state is the
  // scene's again.
  void MakeHeld();
  void MakeClear(std::uint32_t count, const scene::D3DRECT* rects, std::uint32_t flags,
                 scene::D3DCOLOR color, float z, std::uint32_t stencil);
  void ApplyCull(std::uint32_t value);
  void ApplyTexture(bool textured, GLuint name);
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
  void DrawCorners(const TTexelDraw& draw, const TDraw& made);
  void CornerAttributes(bool enable);
  // A draw from its own vertices, with their texture coordinates when
  // `textured` (the interpolated path), nearest first where ordered.
  void DrawVertices(const TDraw& made, bool textured);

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
  bool texCoordAttribute_ = false;
  std::uint32_t cull_ = 0;
  GLuint texture_ = 0;
  THeldDraws<TDraw> held_;
  TNearestFirst nearestFirst_;
  // The corners of a draw nearest first, and their buffer, made again when
  // the order is sorted anew.
  std::vector<std::uint16_t> cornerOrder_;
  GLuint cornerOrderBuffer_ = 0;
};

}  // namespace framework
