/*
 * Carries out Direct3D-style device calls on GL, keeping the matrices, viewport and lighting state
 * itself. Draw goes through PrepareVertices, which lights the vertices on the CPU and sets the
 * uniforms, and then takes one of two paths: DrawVertices uploads the vertices as given, while
 * textured triangles are expanded by AddTriangle and sent by DrawCorners. Both paths refill the
 * same vertex buffer and set their attribute pointers anew. Reset belongs before the first draw,
 * as it enables the position and colour attributes and selects texture unit 0.
 */
#include "framework/webgl/WebGLDevice.h"

#include <cstddef>
#include <utility>

#include "framework/fixedfunction/Primitives.h"
#include "framework/fixedfunction/Transforms.h"
#include "framework/webgl/WebGLProgram.h"
#include "framework/webgl/WebGLTexture.h"

namespace framework {

QM_CHECK_GL_PRIMITIVES();

// Needs a current GL context. The program is built before the body runs, so if its shaders fail
// and it throws, no buffers have been created yet.
TWebGLDevice::TWebGLDevice() : program_(std::make_unique<TWebGLProgram>()) {
  GLuint buffers[3];
  glGenBuffers(3, buffers);
  vertexBuffer_ = buffers[0];
  colourBuffer_ = buffers[1];
  indexBuffer_ = buffers[2];
}

TWebGLDevice::~TWebGLDevice() {
  const GLuint buffers[3] = {vertexBuffer_, colourBuffer_, indexBuffer_};
  glDeleteBuffers(3, buffers);
}

// Returns transforms, viewport, depth, culling and blending to their starting values. Lights,
// material and ambient colour are left as they were.
void TWebGLDevice::Reset(std::uint32_t surfaceWidth, std::uint32_t surfaceHeight, bool zBuffer) {
  zBuffer_ = zBuffer;
  world_ = view_ = projection_ = Identity();
  // Must be set before SetSurfaceSize, which applies whatever viewport_ holds.
  viewport_ = scene::D3DVIEWPORT7{0, 0, surfaceWidth, surfaceHeight, 0.0f, 1.0f};
  // Uniforms go to the program in use, and SetSurfaceSize ends by loading the projection uniform.
  program_->Use();
  SetSurfaceSize(surfaceWidth, surfaceHeight);

  if (zBuffer_) {
    glEnable(GL_DEPTH_TEST);
  } else {
    glDisable(GL_DEPTH_TEST);
  }
  glDepthFunc(GL_LEQUAL);
  // The mask governs glClear as well: with depth writes off, clearing the depth buffer would have
  // no effect.
  glDepthMask(GL_TRUE);
  SetRenderState(scene::D3DRENDERSTATE_CULLMODE, D3DCULL_CCW);
  glDisable(GL_DITHER);
  glDisable(GL_BLEND);
  textured_ = false;
  glActiveTexture(GL_TEXTURE0);
  // Only these two attributes are used by both drawing paths; the plane and anchor slots are
  // switched on and off by the draws themselves.
  glEnableVertexAttribArray(TWebGLProgram::Position);
  glEnableVertexAttribArray(TWebGLProgram::Colour);
}

// GL counts window rows from the bottom and Direct3D from the top, so a new height means working
// out the GL viewport again even though viewport_ is unchanged.
void TWebGLDevice::SetSurfaceSize(std::uint32_t, std::uint32_t height) {
  surfaceHeight_ = height;
  SetViewport(viewport_);
}

void TWebGLDevice::SetViewport(const scene::D3DVIEWPORT7& viewport) {
  viewport_ = viewport;
  const TGLRect rect = GLViewportRect(viewport, surfaceHeight_);
  glViewport(rect.x, rect.y, rect.width, rect.height);
  glDepthRangef(viewport.dvMinZ, viewport.dvMaxZ);
  // The GL projection is derived from the viewport too, so it is reloaded after viewport_ has been
  // stored.
  LoadProjection();
}

void TWebGLDevice::SetMaterial(const scene::D3DMATERIAL7& material) {
  lighting_.SetMaterial(material);
}

// World and view are only stored, as each draw multiplies and uploads them; the projection is
// uploaded at once. Other states are ignored.
void TWebGLDevice::SetTransform(std::uint32_t state, const scene::D3DMATRIX& matrix) {
  switch (state) {
    case scene::D3DTRANSFORMSTATE_WORLD: world_ = matrix; break;
    case scene::D3DTRANSFORMSTATE_VIEW: view_ = matrix; break;
    case scene::D3DTRANSFORMSTATE_PROJECTION:
      projection_ = matrix;
      LoadProjection();
      break;
    default: break;
  }
}

void TWebGLDevice::LoadProjection() {
  const scene::D3DMATRIX projection = GLProjection(projection_, viewport_);
  // The matrix goes up untransposed: Direct3D's rows, meant for row vectors, are read by GL as
  // columns for column vectors, which gives the same product.
  program_->SetProjection(&projection._11);
}

void TWebGLDevice::SetRenderState(std::uint32_t state, std::uint32_t value) {
  switch (state) {
    case scene::D3DRENDERSTATE_CULLMODE:
      // Direct3D names the winding culled as seen on the screen; GL's
      // window coordinates run upwards, which keeps the winding as seen.
      if (value == scene::D3DCULL_NONE) {
        glDisable(GL_CULL_FACE);
      } else if (value == D3DCULL_CW || value == D3DCULL_CCW) {
        glEnable(GL_CULL_FACE);
        // The front face is set to the winding that is kept, so that the culled one is the back:
        // D3DCULL_CCW makes GL_CW the front and drops counter-clockwise triangles. Any other value
        // leaves culling as it was.
        glFrontFace(value == D3DCULL_CW ? GL_CCW : GL_CW);
        glCullFace(GL_BACK);
      }
      break;
    case scene::D3DRENDERSTATE_DITHERENABLE:
      if (value != 0) {
        glEnable(GL_DITHER);
      } else {
        glDisable(GL_DITHER);
      }
      break;
    case scene::D3DRENDERSTATE_AMBIENT:
      lighting_.SetAmbient(value);
      break;
    default:
      break;
  }
}

// Lights take effect at the next draw, when PrepareVertices computes the colours.
void TWebGLDevice::SetLight(std::uint32_t index, const scene::D3DLIGHT7& light) {
  lighting_.SetLight(index, light);
}

void TWebGLDevice::LightEnable(std::uint32_t index, std::uint32_t enable) {
  lighting_.LightEnable(index, enable != 0);
}

void TWebGLDevice::Clear(std::uint32_t count, const scene::D3DRECT* rects, std::uint32_t flags,
                         scene::D3DCOLOR color, float z, std::uint32_t stencil) {
  GLbitfield mask = 0;
  if (flags & scene::D3DCLEAR_TARGET) {
    const scene::D3DCOLORVALUE c = ColorValue(color);
    glClearColor(c.r, c.g, c.b, c.a);
    mask |= GL_COLOR_BUFFER_BIT;
  }
  // A depth clear is left out when Reset was told there is no depth buffer.
  if ((flags & scene::D3DCLEAR_ZBUFFER) && zBuffer_) {
    glClearDepthf(z);
    mask |= GL_DEPTH_BUFFER_BIT;
  }
  if (flags & D3DCLEAR_STENCIL) {
    glClearStencil(static_cast<GLint>(stencil));
    mask |= GL_STENCIL_BUFFER_BIT;
  }
  if (mask == 0 || rects == nullptr) return;
  // glClear ignores the viewport but obeys the scissor box, so the scissor confines each clear to
  // its rectangle. It is switched off again afterwards, or later draws would be cut to the last
  // rectangle.
  glEnable(GL_SCISSOR_TEST);
  for (std::uint32_t i = 0; i < count; ++i) {
    const TGLRect rect = GLClearRect(rects[i], surfaceHeight_);
    glScissor(rect.x, rect.y, rect.width, rect.height);
    glClear(mask);
  }
  glDisable(GL_SCISSOR_TEST);
}

void TWebGLDevice::SetTexture(std::uint32_t stage, scene::TTextureSurface* texture) {
  if (stage != 0) return;
  // A null texture only clears the flag; the old GL binding stays, but the shader does not sample
  // it.
  textured_ = texture != nullptr;
  if (textured_) glBindTexture(GL_TEXTURE_2D, texture->name);
}

// Returns false when nothing can be drawn: an unsupported vertex format or no vertices. Otherwise
// it fills layout and colours_, which both drawing paths rely on.
bool TWebGLDevice::PrepareVertices(GLenum mode, std::uint32_t fvf, const void* vertices,
                                   std::uint32_t vertexCount, TVertexLayout& layout) {
  layout = VertexLayoutOf(fvf);
  if (!layout.supported || vertices == nullptr) return false;
  // Only ever grows, so repeated draws reuse the memory. It may therefore be longer than this draw
  // needs, and uploads go by vertexCount rather than by its size.
  if (colours_.size() < 4u * vertexCount) colours_.resize(4u * vertexCount);
  lighting_.Light(world_, view_, layout, vertices, vertexCount, colours_.data());

  // "world, then view", as the lighting and the native device take it.
  const scene::D3DMATRIX modelView = Multiply(world_, view_);
  program_->SetModelView(&modelView._11);
  // The shaders take the texture coordinates from the corners' planes, so
  // only what is drawn corner by corner is textured.
  const bool textured = TexturedTriangles(mode, layout);
  program_->SetTextured(textured);
  if (textured) {
    corners_.SetWindow(GLViewportRect(viewport_, surfaceHeight_));
    // The same transforms as the shader's uniforms, so that the planes match the place where the
    // triangle is drawn.
    corners_.Transform(Multiply(modelView, GLProjection(projection_, viewport_)), vertices,
                       layout.stride, vertexCount);
    // Without this the triangles of the previous textured draw would be drawn again.
    corners_.Clear();
  }
  return true;
}

void TWebGLDevice::DrawVertices(GLenum mode, const void* vertices, std::uint32_t vertexCount,
                                int stride, const std::uint16_t* indices,
                                std::uint32_t indexCount) {
  // DrawCorners leaves these slots enabled, pointing into the buffer that is refilled below with
  // another layout. The untextured branch of the shader does not read them.
  for (GLuint slot : {TWebGLProgram::PlaneS, TWebGLProgram::PlaneU, TWebGLProgram::PlaneV,
                      TWebGLProgram::Anchor}) {
    glDisableVertexAttribArray(slot);
  }
  glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertexCount) * stride, vertices,
               GL_STREAM_DRAW);
  // The pointer call records the buffer bound at that moment, so each buffer is bound and filled
  // before its attribute is set. The position is taken from the start of each vertex.
  glVertexAttribPointer(TWebGLProgram::Position, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
  glBindBuffer(GL_ARRAY_BUFFER, colourBuffer_);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertexCount) * 4 * sizeof(float),
               colours_.data(), GL_STREAM_DRAW);
  glVertexAttribPointer(TWebGLProgram::Colour, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
  if (indices == nullptr) {
    glDrawArrays(mode, 0, static_cast<GLsizei>(vertexCount));
    return;
  }
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indexCount) * sizeof *indices,
               indices, GL_STREAM_DRAW);
  // With an element buffer bound, the last argument is an offset into it, so null means from the
  // first index.
  glDrawElements(mode, static_cast<GLsizei>(indexCount), GL_UNSIGNED_SHORT, nullptr);
}

// Draws the collected corners from one interleaved buffer. A corner is 20 floats, so the stride is
// 80 bytes, with the colour at 12, the planes at 28, 40 and 52, and the anchor at 64.
void TWebGLDevice::DrawCorners() {
  const std::vector<TTexelCorner>& corners = corners_.Corners();
  glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(corners.size() * sizeof(TTexelCorner)),
               corners.data(), GL_STREAM_DRAW);
  constexpr GLsizei stride = sizeof(TTexelCorner);
  auto at = [](std::size_t offset) {
    return reinterpret_cast<const void*>(static_cast<std::intptr_t>(offset));
  };
  glVertexAttribPointer(TWebGLProgram::Position, 3, GL_FLOAT, GL_FALSE, stride,
                        at(offsetof(TTexelCorner, position)));
  glVertexAttribPointer(TWebGLProgram::Colour, 4, GL_FLOAT, GL_FALSE, stride,
                        at(offsetof(TTexelCorner, colour)));
  const std::pair<GLuint, std::size_t> planes[] = {
      {TWebGLProgram::PlaneS, offsetof(TTexelCorner, s)},
      {TWebGLProgram::PlaneU, offsetof(TTexelCorner, u)},
      {TWebGLProgram::PlaneV, offsetof(TTexelCorner, v)}};
  for (const auto& [slot, offset] : planes) {
    glEnableVertexAttribArray(slot);
    glVertexAttribPointer(slot, 3, GL_FLOAT, GL_FALSE, stride, at(offset));
  }
  glEnableVertexAttribArray(TWebGLProgram::Anchor);
  glVertexAttribPointer(TWebGLProgram::Anchor, 4, GL_FLOAT, GL_FALSE, stride,
                        at(offsetof(TTexelCorner, anchor)));
  // Strips were already split into separate triangles, so this is GL_TRIANGLES for them too.
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(corners.size()));
}

void TWebGLDevice::DrawIndexedPrimitive(std::uint32_t type, std::uint32_t fvf,
                                        const void* vertices, std::uint32_t vertexCount,
                                        const std::uint16_t* indices, std::uint32_t indexCount,
                                        std::uint32_t) {
  // Null indices are stopped here because Draw would take them to mean vertices in sequence.
  if (indices != nullptr) Draw(type, fvf, vertices, vertexCount, indices, indexCount);
}

void TWebGLDevice::DrawPrimitive(std::uint32_t type, std::uint32_t fvf, const void* vertices,
                                 std::uint32_t vertexCount, std::uint32_t) {
  // The vertex count also serves as the index count, since Draw's triangle loop runs over that.
  Draw(type, fvf, vertices, vertexCount, nullptr, vertexCount);
}

void TWebGLDevice::Draw(std::uint32_t type, std::uint32_t fvf, const void* vertices,
                        std::uint32_t vertexCount, const std::uint16_t* indices,
                        std::uint32_t indexCount) {
  GLenum mode;
  TVertexLayout layout;
  if (!GLPrimitive(type, mode)) return;
  if (!PrepareVertices(mode, fvf, vertices, vertexCount, layout)) return;
  // The same test as in PrepareVertices, so the path taken agrees with the textured uniform and
  // with whether the corners were prepared.
  if (!TexturedTriangles(mode, layout)) {
    DrawVertices(mode, vertices, vertexCount, layout.stride, indices, indexCount);
    return;
  }
  const auto vertex = [indices](std::uint32_t k) -> std::uint32_t {
    return indices != nullptr ? indices[k] : k;
  };
  // Written as i + 2 < indexCount because indexCount - 2 would wrap round for counts below 2.
  // Seven indices of a triangle list give triangles at 0 and 3 and ignore the last index; five of
  // a strip give three, at 0, 1 and 2.
  for (std::uint32_t i = 0; i + 2 < indexCount; i += (mode == GL_TRIANGLES ? 3 : 1)) {
    AddTriangle(mode, i, vertex(i), vertex(i + 1), vertex(i + 2), vertices, vertexCount, layout);
  }
  DrawCorners();
}

bool TWebGLDevice::TexturedTriangles(GLenum mode, const TVertexLayout& layout) const {
  // A negative texCoord means that the vertex format has no texture coordinates.
  return textured_ && layout.texCoord >= 0 &&
         (mode == GL_TRIANGLES || mode == GL_TRIANGLE_STRIP);
}

// Here i is the position in the index sequence, not a count of triangles added, so a skipped
// triangle does not upset the alternation in a strip. For strip vertices 0, 1, 2, 3 the triangle
// at i = 1 goes in as 2, 1, 3.
void TWebGLDevice::AddTriangle(GLenum mode, std::uint32_t i, std::uint32_t a, std::uint32_t b,
                               std::uint32_t c, const void* vertices, std::uint32_t vertexCount,
                               const TVertexLayout& layout) {
  // The vertices, their colours and the transformed positions reach only to vertexCount, so a
  // triangle with an index beyond that is dropped whole.
  if (a >= vertexCount || b >= vertexCount || c >= vertexCount) return;
  // Every other triangle of a strip runs the other way round; swapped
  // back, it keeps the winding that culling sees.
  if (mode == GL_TRIANGLE_STRIP && i % 2 == 1) std::swap(a, b);
  corners_.AddTriangle(a, b, c, vertices, layout.stride, layout.texCoord, colours_.data());
}

}  // namespace framework
