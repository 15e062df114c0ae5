#include "framework/gles2/GLES2Device.h"

#include <cstddef>
#include <utility>

#include "framework/fixedfunction/Primitives.h"
#include "framework/fixedfunction/Transforms.h"
#include "framework/gles2/GLES2Program.h"
#include "framework/gles2/GLES2Texture.h"

namespace framework {

QM_CHECK_GL_PRIMITIVES();

TGLES2Device::TGLES2Device() : program_(std::make_unique<TGLES2Program>()) {
  cornerSets_.reserve(MaxCornerSets);
  vertexBuffer_ = MakeBuffer();
  colourBuffer_ = MakeBuffer();
  indexBuffer_ = MakeBuffer();
}

TGLES2Device::~TGLES2Device() {
  for (GLuint buffer : {vertexBuffer_, colourBuffer_, indexBuffer_}) DeleteBuffer(buffer);
  for (const TCornerSet& set : cornerSets_) DeleteBuffer(set.buffer);
}

GLuint TGLES2Device::MakeBuffer() {
  GLuint buffer = 0;
  glGenBuffers(1, &buffer);
  return buffer;
}

void TGLES2Device::DeleteBuffer(GLuint buffer) {
  // Buffers lost with their context are gone already.
  if (glIsBuffer(buffer)) glDeleteBuffers(1, &buffer);
}

void TGLES2Device::Reset(std::uint32_t surfaceWidth, std::uint32_t surfaceHeight, bool zBuffer) {
  zBuffer_ = zBuffer;
  world_ = view_ = projection_ = Identity();
  viewport_ = scene::D3DVIEWPORT7{0, 0, surfaceWidth, surfaceHeight, 0.0f, 1.0f};
  program_->Use();
  SetSurfaceSize(surfaceWidth, surfaceHeight);

  if (zBuffer_) {
    glEnable(GL_DEPTH_TEST);
  } else {
    glDisable(GL_DEPTH_TEST);
  }
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_TRUE);
  SetRenderState(scene::D3DRENDERSTATE_CULLMODE, D3DCULL_CCW);
  glDisable(GL_DITHER);
  glDisable(GL_BLEND);
  textured_ = false;
  glActiveTexture(GL_TEXTURE0);
  glEnableVertexAttribArray(TGLES2Program::Position);
  glEnableVertexAttribArray(TGLES2Program::Colour);
}

void TGLES2Device::SetSurfaceSize(std::uint32_t, std::uint32_t height) {
  surfaceHeight_ = height;
  SetViewport(viewport_);
}

void TGLES2Device::SetViewport(const scene::D3DVIEWPORT7& viewport) {
  viewport_ = viewport;
  const TGLRect rect = GLViewportRect(viewport, surfaceHeight_);
  glViewport(rect.x, rect.y, rect.width, rect.height);
  glDepthRangef(viewport.dvMinZ, viewport.dvMaxZ);
  LoadProjection();
}

void TGLES2Device::SetMaterial(const scene::D3DMATERIAL7& material) {
  lighting_.SetMaterial(material);
}

void TGLES2Device::SetTransform(std::uint32_t state, const scene::D3DMATRIX& matrix) {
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

void TGLES2Device::LoadProjection() {
  const scene::D3DMATRIX projection = GLProjection(projection_, viewport_);
  program_->SetProjection(&projection._11);
}

void TGLES2Device::SetRenderState(std::uint32_t state, std::uint32_t value) {
  switch (state) {
    case scene::D3DRENDERSTATE_CULLMODE:
      // Direct3D names the winding culled as seen on the screen; GL's
      // window coordinates run upwards, which keeps the winding as seen.
      if (value == scene::D3DCULL_NONE) {
        glDisable(GL_CULL_FACE);
      } else if (value == D3DCULL_CW || value == D3DCULL_CCW) {
        glEnable(GL_CULL_FACE);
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

void TGLES2Device::SetLight(std::uint32_t index, const scene::D3DLIGHT7& light) {
  lighting_.SetLight(index, light);
}

void TGLES2Device::LightEnable(std::uint32_t index, std::uint32_t enable) {
  lighting_.LightEnable(index, enable != 0);
}

void TGLES2Device::Clear(std::uint32_t count, const scene::D3DRECT* rects, std::uint32_t flags,
                         scene::D3DCOLOR color, float z, std::uint32_t stencil) {
  GLbitfield mask = 0;
  if (flags & scene::D3DCLEAR_TARGET) {
    const scene::D3DCOLORVALUE c = ColorValue(color);
    glClearColor(c.r, c.g, c.b, c.a);
    mask |= GL_COLOR_BUFFER_BIT;
  }
  if ((flags & scene::D3DCLEAR_ZBUFFER) && zBuffer_) {
    glClearDepthf(z);
    mask |= GL_DEPTH_BUFFER_BIT;
  }
  if (flags & D3DCLEAR_STENCIL) {
    glClearStencil(static_cast<GLint>(stencil));
    mask |= GL_STENCIL_BUFFER_BIT;
  }
  if (mask == 0 || rects == nullptr) return;
  glEnable(GL_SCISSOR_TEST);
  for (std::uint32_t i = 0; i < count; ++i) {
    const TGLRect rect = GLClearRect(rects[i], surfaceHeight_);
    glScissor(rect.x, rect.y, rect.width, rect.height);
    glClear(mask);
  }
  glDisable(GL_SCISSOR_TEST);
}

void TGLES2Device::SetTexture(std::uint32_t stage, scene::TTextureSurface* texture) {
  if (stage != 0) return;
  textured_ = texture != nullptr;
  if (textured_) glBindTexture(GL_TEXTURE_2D, texture->name);
}

bool TGLES2Device::PrepareVertices(GLenum mode, std::uint32_t fvf, const void* vertices,
                                   std::uint32_t vertexCount, TVertexLayout& layout) {
  layout = VertexLayoutOf(fvf);
  if (!layout.supported || vertices == nullptr) return false;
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
    const TGLRect rect = GLViewportRect(viewport_, surfaceHeight_);
    const float window[4] = {static_cast<float>(rect.width / 2.0),
                             static_cast<float>(rect.height / 2.0),
                             static_cast<float>(rect.x + rect.width / 2.0),
                             static_cast<float>(rect.y + rect.height / 2.0)};
    const scene::D3DMATRIX clip = Multiply(modelView, GLProjection(projection_, viewport_));
    program_->SetCorners(&clip._11, window);
  }
  return true;
}

void TGLES2Device::DrawVertices(GLenum mode, const void* vertices, std::uint32_t vertexCount,
                                int stride, const std::uint16_t* indices,
                                std::uint32_t indexCount) {
  CornerAttributes(false);
  glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertexCount) * stride, vertices,
               GL_STREAM_DRAW);
  glVertexAttribPointer(TGLES2Program::Position, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
  glBindBuffer(GL_ARRAY_BUFFER, colourBuffer_);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertexCount) * 4 * sizeof(float),
               colours_.data(), GL_STREAM_DRAW);
  glVertexAttribPointer(TGLES2Program::Colour, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
  if (indices == nullptr) {
    glDrawArrays(mode, 0, static_cast<GLsizei>(vertexCount));
    return;
  }
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indexCount) * sizeof *indices,
               indices, GL_STREAM_DRAW);
  glDrawElements(mode, static_cast<GLsizei>(indexCount), GL_UNSIGNED_SHORT, nullptr);
}

void TGLES2Device::CornerAttributes(bool enable) {
  if (enable == cornerAttributes_) return;
  cornerAttributes_ = enable;
  for (GLuint slot : {TGLES2Program::Corner0, TGLES2Program::Corner1, TGLES2Program::Corner2,
                      TGLES2Program::Texel01, TGLES2Program::Texel2}) {
    if (enable) {
      glEnableVertexAttribArray(slot);
    } else {
      glDisableVertexAttribArray(slot);
    }
  }
}

TGLES2Device::TCornerSet& TGLES2Device::CornersOf(const TTexelDraw& draw) {
  for (TCornerSet& set : cornerSets_) {
    if (set.corners.SamePlace(draw)) return set;
  }
  // A draw of vertices in a new place: a set of its own while there are
  // few, else the set used longest ago.
  if (cornerSets_.size() < MaxCornerSets) {
    cornerSets_.emplace_back();
    cornerSets_.back().buffer = MakeBuffer();
    return cornerSets_.back();
  }
  TCornerSet& set = cornerSets_[nextCornerSet_];
  nextCornerSet_ = (nextCornerSet_ + 1) % MaxCornerSets;
  set.corners = TTexelCorners();
  return set;
}

void TGLES2Device::DrawCorners(const TTexelDraw& draw) {
  TCornerSet& set = CornersOf(draw);
  glBindBuffer(GL_ARRAY_BUFFER, set.buffer);
  if (!set.corners.MadeOf(draw)) {
    set.corners.Make(draw);
    const std::vector<TTexelCorner>& corners = set.corners.Corners();
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(corners.size() * sizeof(TTexelCorner)),
                 corners.data(), GL_STATIC_DRAW);
  }
  constexpr GLsizei stride = sizeof(TTexelCorner);
  auto at = [](std::size_t offset) {
    return reinterpret_cast<const void*>(static_cast<std::intptr_t>(offset));
  };
  CornerAttributes(true);
  glVertexAttribPointer(TGLES2Program::Position, 3, GL_FLOAT, GL_FALSE, stride,
                        at(offsetof(TTexelCorner, position)));
  const std::pair<GLuint, std::size_t> corners[] = {
      {TGLES2Program::Corner0, offsetof(TTexelCorner, corner[0])},
      {TGLES2Program::Corner1, offsetof(TTexelCorner, corner[1])},
      {TGLES2Program::Corner2, offsetof(TTexelCorner, corner[2])}};
  for (const auto& [slot, offset] : corners) {
    glVertexAttribPointer(slot, 3, GL_FLOAT, GL_FALSE, stride, at(offset));
  }
  glVertexAttribPointer(TGLES2Program::Texel01, 4, GL_FLOAT, GL_FALSE, stride,
                        at(offsetof(TTexelCorner, texel[0])));
  glVertexAttribPointer(TGLES2Program::Texel2, 2, GL_FLOAT, GL_FALSE, stride,
                        at(offsetof(TTexelCorner, texel[2])));

  const std::vector<float>& colours = set.corners.CornerColours(colours_.data());
  glBindBuffer(GL_ARRAY_BUFFER, colourBuffer_);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(colours.size() * sizeof(float)),
               colours.data(), GL_STREAM_DRAW);
  glVertexAttribPointer(TGLES2Program::Colour, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(colours.size() / 4));
}

void TGLES2Device::DrawIndexedPrimitive(std::uint32_t type, std::uint32_t fvf,
                                        const void* vertices, std::uint32_t vertexCount,
                                        const std::uint16_t* indices, std::uint32_t indexCount,
                                        std::uint32_t) {
  if (indices != nullptr) Draw(type, fvf, vertices, vertexCount, indices, indexCount);
}

void TGLES2Device::DrawPrimitive(std::uint32_t type, std::uint32_t fvf, const void* vertices,
                                 std::uint32_t vertexCount, std::uint32_t) {
  Draw(type, fvf, vertices, vertexCount, nullptr, vertexCount);
}

void TGLES2Device::Draw(std::uint32_t type, std::uint32_t fvf, const void* vertices,
                        std::uint32_t vertexCount, const std::uint16_t* indices,
                        std::uint32_t indexCount) {
  GLenum mode;
  TVertexLayout layout;
  if (!GLPrimitive(type, mode)) return;
  if (!PrepareVertices(mode, fvf, vertices, vertexCount, layout)) return;
  if (!TexturedTriangles(mode, layout)) {
    DrawVertices(mode, vertices, vertexCount, layout.stride, indices, indexCount);
    return;
  }
  TTexelDraw draw;
  draw.strip = mode == GL_TRIANGLE_STRIP;
  draw.vertices = vertices;
  draw.vertexCount = vertexCount;
  draw.stride = layout.stride;
  draw.texCoord = layout.texCoord;
  draw.indices = indices;
  draw.indexCount = indexCount;
  DrawCorners(draw);
}

bool TGLES2Device::TexturedTriangles(GLenum mode, const TVertexLayout& layout) const {
  return textured_ && layout.texCoord >= 0 &&
         (mode == GL_TRIANGLES || mode == GL_TRIANGLE_STRIP);
}

}  // namespace framework
