/*
 * Draws the scene through shaders and buffers, either at once or later from a list of held draws.
 * Draw records each request with its lit colours, transforms, cull mode and texture, and Make
 * turns a record into GL calls, choosing between plain vertices and prepared corners. State that a
 * record does not carry (viewport, projection, dithering) may change only after MakeHeld has drawn
 * what is waiting. Reset must come before the first draw, since it puts the program in use and
 * enables the attributes that both paths share.
 */
#include "framework/gles2/GLES2Device.h"

#include <cstddef>
#include <utility>

#include "framework/fixedfunction/Primitives.h"
#include "framework/fixedfunction/Transforms.h"
#include "framework/gles2/GLES2Program.h"
#include "framework/gles2/GLES2Texture.h"

namespace framework {

QM_CHECK_GL_PRIMITIVES();

namespace {

// Runs while the constructor's members are set up, so the context must be current by then. The
// count starts at 0, so a query that writes nothing chooses the planes: 4 bits give true, 8 give
// false.
bool PlanesFor(TTexelSource texels) {
  if (texels == TTexelSource::Planes) return true;
  GLint subpixelBits = 0;
  glGetIntegerv(GL_SUBPIXEL_BITS, &subpixelBits);
  return !TGLES2Device::InterpolatedTexelsSuffice(subpixelBits);
}

}  // namespace

TGLES2Device::TGLES2Device(bool cuts, TTexelSource texels)
    : program_(std::make_unique<TGLES2Program>(PlanesFor(texels))), held_(cuts) {
  // Room for all the sets at once, so that adding one never moves the others and their corners.
  cornerSets_.reserve(MaxCornerSets);
  vertexBuffer_ = MakeBuffer();
  colourBuffer_ = MakeBuffer();
  indexBuffer_ = MakeBuffer();
  cornerOrderBuffer_ = MakeBuffer();
}

// Needs the device's context current, or lost; program_ is released after this body.
TGLES2Device::~TGLES2Device() {
  for (GLuint buffer : {vertexBuffer_, colourBuffer_, indexBuffer_, cornerOrderBuffer_}) {
    DeleteBuffer(buffer);
  }
  for (const TCornerSet& set : cornerSets_) DeleteBuffer(set.buffer);
}

bool TGLES2Device::DrawsWithPlanes() const { return program_->Planes(); }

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
  // Held draws belong to the old transforms and viewport, so they go out before these are
  // overwritten.
  MakeHeld();
  zBuffer_ = zBuffer;
  world_ = view_ = projection_ = Identity();
  viewport_ = scene::D3DVIEWPORT7{0, 0, surfaceWidth, surfaceHeight, 0.0f, 1.0f};
  // ES 2.0 sets uniforms on the program in use, and the next call leads through SetViewport to the
  // projection.
  program_->Use();
  SetSurfaceSize(surfaceWidth, surfaceHeight);

  if (zBuffer_) {
    glEnable(GL_DEPTH_TEST);
  } else {
    glDisable(GL_DEPTH_TEST);
  }
  glDepthFunc(GL_LEQUAL);
  // glClear obeys the depth mask too, so depth clears need it on.
  glDepthMask(GL_TRUE);
  // Goes through the setter so that cull_ is set as well; each draw records its cull mode from
  // there.
  SetRenderState(scene::D3DRENDERSTATE_CULLMODE, D3DCULL_CCW);
  glDisable(GL_DITHER);
  glDisable(GL_BLEND);
  textured_ = false;
  texture_ = 0;
  glActiveTexture(GL_TEXTURE0);
  // Both drawing paths read these two arrays, so they stay on. The texture coordinate and corner
  // arrays are switched between draws, with a flag remembering the state of each.
  glEnableVertexAttribArray(TGLES2Program::Position);
  glEnableVertexAttribArray(TGLES2Program::Colour);
}

void TGLES2Device::SetSurfaceSize(std::uint32_t, std::uint32_t height) {
  surfaceHeight_ = height;
  SetViewport(viewport_);
}

// Make reads viewport_ again when it draws, so held draws must be made before it changes. The
// projection is computed from the viewport as well and has to be loaded anew after it.
void TGLES2Device::SetViewport(const scene::D3DVIEWPORT7& viewport) {
  MakeHeld();
  viewport_ = viewport;
  const TGLRect rect = GLViewportRect(viewport, surfaceHeight_);
  glViewport(rect.x, rect.y, rect.width, rect.height);
  glDepthRangef(viewport.dvMinZ, viewport.dvMaxZ);
  LoadProjection();
}

// Material, lights and ambient need no MakeHeld: a recorded draw already has its lit colours, so a
// change reaches only later draws.
void TGLES2Device::SetMaterial(const scene::D3DMATERIAL7& material) {
  lighting_.SetMaterial(material);
}

// World and view are only stored, because each draw records its own copies and Make loads them.
// The projection is shared by the held draws, so these are made with the old one first.
void TGLES2Device::SetTransform(std::uint32_t state, const scene::D3DMATRIX& matrix) {
  switch (state) {
    case scene::D3DTRANSFORMSTATE_WORLD: world_ = matrix; break;
    case scene::D3DTRANSFORMSTATE_VIEW: view_ = matrix; break;
    case scene::D3DTRANSFORMSTATE_PROJECTION:
      MakeHeld();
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
      // Other values leave the cull mode as it was. Held draws need not be made here, since each
      // carries its own mode.
      if (value == scene::D3DCULL_NONE || value == D3DCULL_CW || value == D3DCULL_CCW) {
        cull_ = value;
        ApplyCull(value);
      }
      break;
    case scene::D3DRENDERSTATE_DITHERENABLE:
      // Dithering is not part of a recorded draw, so the held ones are made under the old setting.
      MakeHeld();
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

void TGLES2Device::ApplyCull(std::uint32_t value) {
  // Direct3D names the winding culled as seen on the screen; GL's window
  // coordinates run upwards, which keeps the winding as seen.
  if (value == scene::D3DCULL_NONE) {
    glDisable(GL_CULL_FACE);
  } else {
    glEnable(GL_CULL_FACE);
    // The winding to be culled is made the back face: for D3DCULL_CW the front is
    // counter-clockwise, so clockwise triangles are dropped.
    glFrontFace(value == D3DCULL_CW ? GL_CCW : GL_CW);
    glCullFace(GL_BACK);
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
  // The earlier clear and its draws must reach the target before this clear, or it would come too
  // early and they would be drawn over it.
  MakeHeld();
  // A clear that is not held is made at once.
  if (!held_.HoldClear(count, rects, flags, color, z, stencil, viewport_, zBuffer_)) {
    MakeClear(count, rects, flags, color, z, stencil);
  }
}

void TGLES2Device::MakeHeld() {
  const bool drew = held_.MakeHeld([this](auto... clear) { MakeClear(clear...); },
                                   [this](const TDraw& draw) { Make(draw, true); });
  // Replayed draws leave their own cull mode and texture in GL, and these are put back below. The
  // model-view needs no such step, because Make sets it for every draw.
  if (!drew) return;
  ApplyCull(cull_);
  ApplyTexture(textured_, texture_);
}

void TGLES2Device::MakeClear(std::uint32_t count, const scene::D3DRECT* rects,
                             std::uint32_t flags, scene::D3DCOLOR color, float z,
                             std::uint32_t stencil) {
  GLbitfield mask = 0;
  if (flags & scene::D3DCLEAR_TARGET) {
    const scene::D3DCOLORVALUE c = ColorValue(color);
    glClearColor(c.r, c.g, c.b, c.a);
    mask |= GL_COLOR_BUFFER_BIT;
  }
  // Without a z-buffer the depth flag is ignored, and a clear of depth alone ends with an empty
  // mask.
  if ((flags & scene::D3DCLEAR_ZBUFFER) && zBuffer_) {
    glClearDepthf(z);
    mask |= GL_DEPTH_BUFFER_BIT;
  }
  if (flags & D3DCLEAR_STENCIL) {
    glClearStencil(static_cast<GLint>(stencil));
    mask |= GL_STENCIL_BUFFER_BIT;
  }
  if (mask == 0 || rects == nullptr) return;
  // glClear ignores the viewport but keeps to the scissor box, so the test is on just for these
  // clears. Left on, it would cut later draws to the last rectangle.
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
  // With a null texture the old name stays in texture_; textured_ tells whether it counts.
  if (textured_) texture_ = texture->name;
  ApplyTexture(textured_, texture_);
}

void TGLES2Device::ApplyTexture(bool textured, GLuint name) {
  // Nothing is unbound for an untextured draw, since Make tells the program not to use the
  // texture.
  if (textured) glBindTexture(GL_TEXTURE_2D, name);
}

void TGLES2Device::DrawVertices(const TDraw& made, bool textured) {
  // Corner arrays left enabled would still point into a corner set's buffer, which may hold fewer
  // vertices than this draw reads.
  CornerAttributes(false);
  const int stride = made.layout.stride;
  glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(made.vertexCount) * stride, made.vertices,
               GL_STREAM_DRAW);
  glVertexAttribPointer(TGLES2Program::Position, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
  if (textured) {
    glVertexAttribPointer(TGLES2Program::TexCoord, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(
                              static_cast<std::intptr_t>(made.layout.texCoord)));
  }
  // With planes this path gets only untextured draws, so the array stays off there. Without them
  // it is switched only when the need changes.
  if (textured != texCoordAttribute_) {
    texCoordAttribute_ = textured;
    if (textured) {
      glEnableVertexAttribArray(TGLES2Program::TexCoord);
    } else {
      glDisableVertexAttribArray(TGLES2Program::TexCoord);
    }
  }
  // Each attribute pointer keeps the buffer bound when it was set, so binding the colours now
  // leaves the position and texture coordinates on vertexBuffer_.
  glBindBuffer(GL_ARRAY_BUFFER, colourBuffer_);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(made.vertexCount) * 4 * sizeof(float),
               made.colours.data(), GL_STREAM_DRAW);
  glVertexAttribPointer(TGLES2Program::Colour, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
  if (made.indices == nullptr) {
    glDrawArrays(made.mode, 0, static_cast<GLsizei>(made.vertexCount));
    return;
  }
  // With planes sortedIndices is never filled, so the sizes differ and the list is drawn in the
  // scene's own order.
  const bool sorted = made.nearestFirst && made.sortedIndices.size() == made.indexCount;
  const std::uint16_t* indices = sorted ? made.sortedIndices.data() : made.indices;
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER,
               static_cast<GLsizeiptr>(made.indexCount) * sizeof *indices, indices,
               GL_STREAM_DRAW);
  // With an element buffer bound the last argument is an offset into it, so null means its start.
  glDrawElements(made.mode, static_cast<GLsizei>(made.indexCount), GL_UNSIGNED_SHORT, nullptr);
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
  // Sets are replaced in turn, and finding a set again does not change whose turn it is. With four
  // sets the fifth new place takes set 0, the sixth set 1 and the ninth set 0 again. The set keeps
  // its buffer and only its corners are dropped.
  TCornerSet& set = cornerSets_[nextCornerSet_];
  nextCornerSet_ = (nextCornerSet_ + 1) % MaxCornerSets;
  set.corners = TTexelCorners();
  return set;
}

void TGLES2Device::DrawCorners(const TTexelDraw& draw, const TDraw& made) {
  TCornerSet& set = CornersOf(draw);
  // Bound even when the corners are still good, because the attribute pointers below refer to the
  // buffer bound here.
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
  // One attribute of four floats carries two texel pairs, so texel[0] and texel[1] must lie next
  // to each other in TTexelCorner.
  glVertexAttribPointer(TGLES2Program::Texel01, 4, GL_FLOAT, GL_FALSE, stride,
                        at(offsetof(TTexelCorner, texel[0])));
  glVertexAttribPointer(TGLES2Program::Texel2, 2, GL_FLOAT, GL_FALSE, stride,
                        at(offsetof(TTexelCorner, texel[2])));

  // Lighting gives a colour for each vertex, while this path draws a vertex for each corner, so
  // the colours are spread to the corners, four floats each. They are loaded for every draw, even
  // when the corners are not.
  const std::vector<float>& colours = set.corners.CornerColours(made.colours.data());
  glBindBuffer(GL_ARRAY_BUFFER, colourBuffer_);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(colours.size() * sizeof(float)),
               colours.data(), GL_STREAM_DRAW);
  glVertexAttribPointer(TGLES2Program::Colour, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
  const std::size_t cornerCount = colours.size() / 4;
  // Nearest first: the corners of each triangle in the order found, where
  // every triangle has its corners and their numbers fit the indices.
  if (made.nearestFirst && cornerCount == 3 * made.order.size() && cornerCount <= 0x10000) {
    // Kept apart from indexBuffer_, so that an indexed draw in DrawVertices does not overwrite an
    // order still in use.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, cornerOrderBuffer_);
    if (made.sortedAnew || cornerOrder_.size() != cornerCount) {
      cornerOrder_.resize(cornerCount);
      for (std::size_t n = 0; n < made.order.size(); ++n) {
        for (std::uint32_t k = 0; k < 3; ++k) {
          // Triangle t has the corners 3t to 3t + 2, so an order that begins with triangle 2
          // begins with the indices 6, 7, 8.
          cornerOrder_[3 * n + k] = static_cast<std::uint16_t>(3 * made.order[n] + k);
        }
      }
      glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                   static_cast<GLsizeiptr>(cornerOrder_.size() * sizeof(std::uint16_t)),
                   cornerOrder_.data(), GL_DYNAMIC_DRAW);
    }
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(cornerCount), GL_UNSIGNED_SHORT, nullptr);
    return;
  }
  // Without a usable order the corners are drawn as they lie, which needs no indices and so has no
  // 16-bit limit.
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(cornerCount));
}

void TGLES2Device::DrawIndexedPrimitive(std::uint32_t type, std::uint32_t fvf,
                                        const void* vertices, std::uint32_t vertexCount,
                                        const std::uint16_t* indices, std::uint32_t indexCount,
                                        std::uint32_t) {
  // A missing index list is dropped here, because Draw takes null indices to mean the vertices in
  // turn.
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
  if (!GLPrimitive(type, mode)) return;
  const TVertexLayout layout = VertexLayoutOf(fvf);
  // Draws with an unknown primitive type, an unsupported vertex format or no vertices end before
  // anything is recorded.
  if (!layout.supported || vertices == nullptr) return;
  TDraw& draw = held_.Record(mode, layout, vertices, vertexCount, indices, indexCount, cull_,
                             world_, view_, zBuffer_, lighting_);
  draw.textured = textured_;
  draw.texture = texture_;
  const TTriangleDraw triangles = TrianglesOf(draw);
  if (draw.nearestFirst) {
    draw.order = nearestFirst_.Order(world_, view_, triangles);
    // Read right after Order, since it tells about that call.
    draw.sortedAnew = nearestFirst_.Sorted();
    // With planes DrawCorners makes its indices from the order itself, so these would go unused.
    if (!program_->Planes()) draw.sortedIndices = nearestFirst_.Indices(triangles);
  }
  // A draw that is not held is made now, while GL still has the scene's cull mode and texture, so
  // nothing is restated.
  if (!held_.Hold(triangles, projection_)) Make(draw, false);
}

void TGLES2Device::Make(const TDraw& made, bool restate) {
  if (restate) {
    ApplyCull(made.cull);
    ApplyTexture(made.textured, made.texture);
  }
  // "world, then view", as the lighting and the native device take it.
  const scene::D3DMATRIX modelView = Multiply(made.world, made.view);
  program_->SetModelView(&modelView._11);
  // The planes' shaders take the texture coordinates from the corners'
  // planes, so only what is drawn corner by corner is textured; the
  // interpolating ones texture the same draws.
  const bool textured = made.textured && made.layout.texCoord >= 0 &&
                        (made.mode == GL_TRIANGLES || made.mode == GL_TRIANGLE_STRIP);
  program_->SetTextured(textured);
  if (!textured || !program_->Planes()) {
    DrawVertices(made, textured);
    return;
  }
  const TGLRect rect = GLViewportRect(viewport_, surfaceHeight_);
  // Half the size, then the centre, of the viewport in pixels: x' = x * half + centre. For 640 by
  // 480 at the origin this is 320, 240, 320, 240, which takes -1 to 0 and 1 to 640 across.
  // Dividing by 2.0 keeps the half of an odd size.
  const float window[4] = {static_cast<float>(rect.width / 2.0),
                           static_cast<float>(rect.height / 2.0),
                           static_cast<float>(rect.x + rect.width / 2.0),
                           static_cast<float>(rect.y + rect.height / 2.0)};
  // The current projection and viewport also fit a held draw, since changing either makes the held
  // draws first.
  const scene::D3DMATRIX clip = Multiply(modelView, GLProjection(projection_, viewport_));
  program_->SetCorners(&clip._11, window);

  TTexelDraw draw;
  draw.strip = made.mode == GL_TRIANGLE_STRIP;
  draw.vertices = made.vertices;
  draw.vertexCount = made.vertexCount;
  draw.stride = made.layout.stride;
  draw.texCoord = made.layout.texCoord;
  // The scene's own indices, not the sorted ones: the corners then do not depend on the drawing
  // order, which DrawCorners applies through an index buffer.
  draw.indices = made.indices;
  draw.indexCount = made.indexCount;
  DrawCorners(draw, made);
}


}  // namespace framework
