/*
 * Turns Direct3D 7 device calls into fixed-function GL calls, with vertices lit on the CPU before
 * GL sees them. Both draw entries go through Submit, which records the draw with its state and
 * colours; it then waits behind a held clear or is made at once by Make. State that a recorded
 * draw carries (cull, texture, world, view, lit colours) can change while draws are held, but
 * viewport, projection and dithering are not carried, so setting one of them makes what is held
 * first. MakeHeld puts GL back into the scene's state after replaying draws.
 */
#include "framework/gl/GLDevice.h"

#include "framework/fixedfunction/Primitives.h"
#include "framework/fixedfunction/Transforms.h"
#include "framework/gl/GLTexture.h"

namespace framework {

QM_CHECK_GL_PRIMITIVES();

// Incomplete primitives are dropped: 7 indices make 2 triangles as a list but 5 as a strip. The
// counts are unsigned, so without the lower bounds an empty strip would wrap round to a huge
// number.
std::uint32_t PrimitiveCount(GLenum mode, std::uint32_t count) {
  switch (mode) {
    case GL_POINTS: return count;
    case GL_LINES: return count / 2;
    case GL_LINE_STRIP: return count >= 2 ? count - 1 : 0;
    case GL_TRIANGLES: return count / 3;
    case GL_TRIANGLE_STRIP:
    case GL_TRIANGLE_FAN: return count >= 3 ? count - 2 : 0;
    default: return 0;
  }
}

void TGLDevice::Reset(std::uint32_t surfaceWidth, std::uint32_t surfaceHeight, bool zBuffer) {
  // Comes before zBuffer_ and the surface height change, since MakeClear reads both for the held
  // clear.
  MakeHeld();
  zBuffer_ = zBuffer;
  world_ = view_ = projection_ = Identity();
  viewport_ = scene::D3DVIEWPORT7{0, 0, surfaceWidth, surfaceHeight, 0.0f, 1.0f};
  // This also loads the viewport, depth range and projection into GL, so viewport_ and projection_
  // have to be set before it.
  SetSurfaceSize(surfaceWidth, surfaceHeight);
  LoadModelView();

  if (zBuffer_) {
    gl_.Enable(GL_DEPTH_TEST);
  } else {
    gl_.Disable(GL_DEPTH_TEST);
  }
  gl_.DepthFunc(GL_LEQUAL);
  gl_.DepthMask(GL_TRUE);
  SetRenderState(scene::D3DRENDERSTATE_CULLMODE, D3DCULL_CCW);
  gl_.Disable(GL_DITHER);
  gl_.Disable(GL_LIGHTING);  // lit here, see TVertexLighting
  gl_.ShadeModel(GL_SMOOTH);
  gl_.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  gl_.Disable(GL_TEXTURE_2D);
  // Kept in step with the texturing disabled above; otherwise MakeHeld would later bind the old
  // texture again.
  texture_ = 0;
  gl_.EnableClientState(GL_VERTEX_ARRAY);
  gl_.EnableClientState(GL_COLOR_ARRAY);
}

void TGLDevice::SetSurfaceSize(std::uint32_t, std::uint32_t height) {
  surfaceHeight_ = height;
  // GL's rectangle depends on the height: a viewport 480 rows high at the top of a surface of 600
  // starts at y = 120.
  SetViewport(viewport_);
}

void TGLDevice::SetViewport(const scene::D3DVIEWPORT7& viewport) {
  MakeHeld();
  viewport_ = viewport;
  const TGLRect rect = GLViewportRect(viewport, surfaceHeight_);
  gl_.Viewport(rect.x, rect.y, rect.width, rect.height);
  gl_.DepthRange(viewport.dvMinZ, viewport.dvMaxZ);
  // The half-pixel shift in GL's projection depends on the viewport, so the matrix is worked out
  // again.
  LoadProjection();
}

void TGLDevice::SetMaterial(const scene::D3DMATERIAL7& material) {
  lighting_.SetMaterial(material);
}

void TGLDevice::SetTransform(std::uint32_t state, const scene::D3DMATRIX& matrix) {
  switch (state) {
    // World and view need no MakeHeld: held draws carry their own, and their vertices are already
    // lit.
    case scene::D3DTRANSFORMSTATE_WORLD:
      world_ = matrix;
      LoadModelView();
      break;
    case scene::D3DTRANSFORMSTATE_VIEW:
      view_ = matrix;
      LoadModelView();
      break;
    case scene::D3DTRANSFORMSTATE_PROJECTION:
      MakeHeld();
      projection_ = matrix;
      LoadProjection();
      break;
    default:
      break;
  }
}

void TGLDevice::LoadProjection() {
  const scene::D3DMATRIX projection = GLProjection(projection_, viewport_);
  gl_.MatrixMode(GL_PROJECTION);
  gl_.LoadMatrixf(&projection._11);
}

void TGLDevice::LoadModelView() { LoadModelView(world_, view_); }

void TGLDevice::LoadModelView(const scene::D3DMATRIX& world, const scene::D3DMATRIX& view) {
  gl_.MatrixMode(GL_MODELVIEW);
  gl_.LoadMatrixf(&view._11);
  gl_.MultMatrixf(&world._11);
}

void TGLDevice::SetRenderState(std::uint32_t state, std::uint32_t value) {
  switch (state) {
    case scene::D3DRENDERSTATE_CULLMODE:
      if (value == scene::D3DCULL_NONE || value == D3DCULL_CW || value == D3DCULL_CCW) {
        cull_ = value;
        ApplyCull(value);
      }
      break;
    case scene::D3DRENDERSTATE_DITHERENABLE:
      MakeHeld();
      if (value != 0) {
        gl_.Enable(GL_DITHER);
      } else {
        gl_.Disable(GL_DITHER);
      }
      break;
    case scene::D3DRENDERSTATE_AMBIENT:
      lighting_.SetAmbient(value);
      break;
    default:
      break;
  }
}

// Leaves cull_ alone, so that Make can apply a held draw's mode and MakeHeld can return to the
// scene's.
void TGLDevice::ApplyCull(std::uint32_t value) {
  // Direct3D names the winding culled as seen on the screen; GL's window
  // coordinates run upwards, which keeps the winding as seen.
  if (value == scene::D3DCULL_NONE) {
    gl_.Disable(GL_CULL_FACE);
  } else {
    gl_.Enable(GL_CULL_FACE);
    // The culled side is GL's back in both cases, so the front is the opposite winding: to cull
    // clockwise triangles, counter-clockwise ones are named the front.
    gl_.FrontFace(value == D3DCULL_CW ? GL_CCW : GL_CW);
    gl_.CullFace(GL_BACK);
  }
}

void TGLDevice::SetLight(std::uint32_t index, const scene::D3DLIGHT7& light) {
  lighting_.SetLight(index, light);
}

void TGLDevice::LightEnable(std::uint32_t index, std::uint32_t enable) {
  lighting_.LightEnable(index, enable != 0);
}

void TGLDevice::Clear(std::uint32_t count, const scene::D3DRECT* rects, std::uint32_t flags,
                      scene::D3DCOLOR color, float z, std::uint32_t stencil) {
  // The earlier clear and its draws have to reach the surface before this clear, held or not,
  // takes effect.
  MakeHeld();
  if (!held_.HoldClear(count, rects, flags, color, z, stencil, viewport_, zBuffer_)) {
    MakeClear(count, rects, flags, color, z, stencil);
  }
}

void TGLDevice::MakeHeld() {
  const bool drew = held_.MakeHeld([this](auto... clear) { MakeClear(clear...); },
                                   [this](const TDraw& draw) { Make(draw, true); });
  // A clear made without draws changes no state that the scene's draws use, so there is nothing to
  // restore.
  if (!drew) return;
  ApplyCull(cull_);
  ApplyTexture(texture_);
  LoadModelView();
}

void TGLDevice::MakeClear(std::uint32_t count, const scene::D3DRECT* rects, std::uint32_t flags,
                          scene::D3DCOLOR color, float z, std::uint32_t stencil) {
  GLbitfield mask = 0;
  if (flags & scene::D3DCLEAR_TARGET) {
    const scene::D3DCOLORVALUE c = ColorValue(color);
    gl_.ClearColor(c.r, c.g, c.b, c.a);
    mask |= GL_COLOR_BUFFER_BIT;
  }
  if ((flags & scene::D3DCLEAR_ZBUFFER) && zBuffer_) {
    gl_.ClearDepth(z);
    mask |= GL_DEPTH_BUFFER_BIT;
    // Nothing draws with the stencil, so it may be cleared with the depth:
    // where the two share one buffer (24 bits of depth, 8 of stencil), the
    // driver then fills it instead of keeping the stencil bits of every
    // pixel (about a twentieth of a frame's CPU time on llvmpipe).
    if (!(flags & D3DCLEAR_STENCIL)) {
      gl_.ClearStencil(0);
      mask |= GL_STENCIL_BUFFER_BIT;
    }
  }
  if (flags & D3DCLEAR_STENCIL) {
    gl_.ClearStencil(static_cast<GLint>(stencil));
    mask |= GL_STENCIL_BUFFER_BIT;
  }
  if (mask == 0 || rects == nullptr) return;
  // glClear ignores the viewport and fills the whole surface unless the scissor limits it. The
  // test is turned off afterwards so that draws are not cut to the last rectangle.
  gl_.Enable(GL_SCISSOR_TEST);
  for (std::uint32_t i = 0; i < count; ++i) {
    const TGLRect rect = GLClearRect(rects[i], surfaceHeight_);
    gl_.Scissor(rect.x, rect.y, rect.width, rect.height);
    gl_.Clear(mask);
  }
  gl_.Disable(GL_SCISSOR_TEST);
}

void TGLDevice::SetTexture(std::uint32_t stage, scene::TTextureSurface* texture) {
  if (stage != 0) return;
  // Only the name is kept and recorded with each draw, so the texture object must exist until the
  // held draws that use it are made.
  texture_ = texture != nullptr ? texture->name : 0;
  ApplyTexture(texture_);
}

void TGLDevice::ApplyTexture(GLuint name) {
  if (name == 0) {
    gl_.Disable(GL_TEXTURE_2D);
    return;
  }
  gl_.Enable(GL_TEXTURE_2D);
  gl_.BindTexture(GL_TEXTURE_2D, name);
}

void TGLDevice::Submit(GLenum mode, std::uint32_t fvf, const void* vertices,
                       std::uint32_t vertexCount, const std::uint16_t* indices,
                       std::uint32_t indexCount) {
  const TVertexLayout layout = VertexLayoutOf(fvf);
  if (!layout.supported || vertices == nullptr) return;
  TDraw& draw = held_.Record(mode, layout, vertices, vertexCount, indices, indexCount, cull_,
                             world_, view_, zBuffer_, lighting_);
  draw.texture = texture_;
  // Taken before draw.indices is replaced below, so that the cover test in Hold sees the triangles
  // in the scene's order, not in one that changes with the view.
  const TTriangleDraw triangles = TrianglesOf(draw);
  if (draw.nearestFirst) {
    nearestFirst_.Order(world_, view_, triangles);
    draw.sorted = nearestFirst_.Indices(triangles);
    draw.indices = draw.sorted.data();
  }
  // A draw made at once needs no restating, as GL already has the state just recorded.
  if (!held_.Hold(triangles, projection_)) Make(draw, false);
}

void TGLDevice::Make(const TDraw& draw, bool restate) {
  if (restate) {
    ApplyCull(draw.cull);
    ApplyTexture(draw.texture);
    LoadModelView(draw.world, draw.view);
  }
  const TVertexLayout& layout = draw.layout;
  const auto* bytes = static_cast<const unsigned char*>(draw.vertices);
  // GL reads the scene's own vertex memory during this draw, so for a held draw that memory must
  // stay valid and unchanged until MakeHeld. Only the colours are the draw's own copy.
  gl_.VertexPointer(3, GL_FLOAT, layout.stride, bytes);
  gl_.ColorPointer(4, GL_FLOAT, 0, draw.colours.data());
  if (layout.texCoord >= 0) {
    gl_.EnableClientState(GL_TEXTURE_COORD_ARRAY);
    gl_.TexCoordPointer(2, GL_FLOAT, layout.stride, bytes + layout.texCoord);
  } else {
    // Left enabled, the array would be read through the pointer of an earlier draw.
    gl_.DisableClientState(GL_TEXTURE_COORD_ARRAY);
  }
  if (draw.indices != nullptr) {
    gl_.DrawElements(draw.mode, static_cast<GLsizei>(draw.indexCount), GL_UNSIGNED_SHORT,
                     draw.indices);
    primitives_ += PrimitiveCount(draw.mode, draw.indexCount);
  } else {
    gl_.DrawArrays(draw.mode, 0, static_cast<GLsizei>(draw.vertexCount));
    primitives_ += PrimitiveCount(draw.mode, draw.vertexCount);
  }
}

void TGLDevice::DrawIndexedPrimitive(std::uint32_t type, std::uint32_t fvf,
                                     const void* vertices, std::uint32_t vertexCount,
                                     const std::uint16_t* indices, std::uint32_t indexCount,
                                     std::uint32_t) {
  GLenum mode;
  // Null indices stop here, because Submit would take them to mean the vertices in turn.
  if (!GLPrimitive(type, mode) || indices == nullptr) return;
  Submit(mode, fvf, vertices, vertexCount, indices, indexCount);
}

void TGLDevice::DrawPrimitive(std::uint32_t type, std::uint32_t fvf, const void* vertices,
                              std::uint32_t vertexCount, std::uint32_t) {
  GLenum mode;
  if (!GLPrimitive(type, mode)) return;
  Submit(mode, fvf, vertices, vertexCount, nullptr, 0);
}

}  // namespace framework
