/*
 * Converts Direct3D matrices, rectangles, colours and vertex formats into the shapes a GL device
 * works with. The functions keep no state and depend only on their arguments; GLProjection builds
 * on Multiply, which reaches matrix elements through Row.
 */
#include "framework/fixedfunction/Transforms.h"

namespace framework {

namespace {

constexpr std::uint32_t FvfPositionMask = 0x00E;
constexpr std::uint32_t FvfTexCountMask = 0xF00;
constexpr int FvfTexCountShift = 8;
// The format bits this backend understands.
constexpr std::uint32_t FvfKnown = scene::D3DFVF_XYZ | scene::D3DFVF_NORMAL |
                                   scene::D3DFVF_RESERVED1 | scene::D3DFVF_DIFFUSE |
                                   scene::D3DFVF_SPECULAR | FvfTexCountMask;

// Relies on the sixteen floats lying row by row without gaps: Row(m, 3)[0] is _41.
const float* Row(const scene::D3DMATRIX& m, int i) { return &m._11 + 4 * i; }
float* Row(scene::D3DMATRIX& m, int i) { return &m._11 + 4 * i; }

}  // namespace

scene::D3DMATRIX Identity() {
  scene::D3DMATRIX m{};
  m._11 = m._22 = m._33 = m._44 = 1.0f;
  return m;
}

scene::D3DMATRIX Multiply(const scene::D3DMATRIX& a, const scene::D3DMATRIX& b) {
  scene::D3DMATRIX product{};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += Row(a, i)[k] * Row(b, k)[j];
      Row(product, i)[j] = sum;
    }
  }
  return product;
}

scene::D3DMATRIX GLProjection(const scene::D3DMATRIX& projection,
                              const scene::D3DVIEWPORT7& viewport) {
  // Applied after the projection, to (x, y, z, w) in clip space:
  // x + w / width, y - w / height (half a pixel each), 2z - w, w.
  scene::D3DMATRIX clip{};
  // With row vectors the fourth row holds the factors of w. For a width of 640, _41 adds w / 640
  // to x, which is 1/640 after the division by w; 640 pixels span 2 units there, so that is half a
  // pixel.
  clip._11 = 1.0f;
  clip._22 = 1.0f;
  clip._33 = 2.0f;
  clip._44 = 1.0f;
  clip._43 = -1.0f;
  // An empty viewport gets no shift, which avoids a division by zero.
  if (viewport.dwWidth != 0) clip._41 = 1.0f / static_cast<float>(viewport.dwWidth);
  if (viewport.dwHeight != 0) clip._42 = -1.0f / static_cast<float>(viewport.dwHeight);
  return Multiply(projection, clip);
}

TGLRect GLViewportRect(const scene::D3DVIEWPORT7& viewport, std::uint32_t surfaceHeight) {
  const auto top = static_cast<std::int32_t>(viewport.dwY);
  const auto height = static_cast<std::int32_t>(viewport.dwHeight);
  // The lower edge measured from the bottom: on a surface 480 high, a viewport at dwY 100 with
  // height 200 gets y = 180.
  return TGLRect{static_cast<std::int32_t>(viewport.dwX),
                 static_cast<std::int32_t>(surfaceHeight) - top - height,
                 static_cast<std::int32_t>(viewport.dwWidth), height};
}

TGLRect GLClearRect(const scene::D3DRECT& rect, std::uint32_t surfaceHeight) {
  // y2 is the row just past the rectangle: rows 10 to 30 of 480 give y = 450 and height 20.
  return TGLRect{rect.x1, static_cast<std::int32_t>(surfaceHeight) - rect.y2, rect.x2 - rect.x1,
                 rect.y2 - rect.y1};
}

scene::D3DCOLORVALUE ColorValue(scene::D3DCOLOR color) {
  auto channel = [color](int shift) {
    return static_cast<float>((color >> shift) & 0xFFu) / 255.0f;
  };
  // Alpha sits in the top byte but comes last in the result: 0xFF804020 gives about 0.50, 0.25,
  // 0.13 and 1.
  return scene::D3DCOLORVALUE{channel(16), channel(8), channel(0), channel(24)};
}

TVertexLayout VertexLayoutOf(std::uint32_t fvf) {
  TVertexLayout layout;
  const std::uint32_t texCount = (fvf & FvfTexCountMask) >> FvfTexCountShift;
  // A format that is refused returns with supported false and stride 0, so callers must test
  // supported before using the offsets.
  if ((fvf & FvfPositionMask) != scene::D3DFVF_XYZ || (fvf & ~FvfKnown) != 0 || texCount > 1) {
    return layout;
  }
  // The parts follow each other in a fixed order, so the order of these tests matters. Position,
  // normal and one texture pair give normal 12, texCoord 24 and stride 32.
  int offset = 12;
  if (fvf & scene::D3DFVF_NORMAL) {
    layout.normal = offset;
    offset += 12;
  }
  // The reserved field takes four bytes that push later parts back, though no offset is recorded
  // for it.
  if (fvf & scene::D3DFVF_RESERVED1) offset += 4;
  if (fvf & scene::D3DFVF_DIFFUSE) {
    layout.diffuse = offset;
    offset += 4;
  }
  if (fvf & scene::D3DFVF_SPECULAR) {
    layout.specular = offset;
    offset += 4;
  }
  if (texCount == 1) {
    layout.texCoord = offset;
    offset += 8;
  }
  layout.stride = offset;
  layout.supported = true;
  return layout;
}

}  // namespace framework
