// How Direct3D's coordinates become OpenGL's: the matrices, the depth range,
// the pixel centres, the viewport and clear rectangles, and the layout of a
// flexible vertex format in memory. Pure arithmetic, no GL calls.
//
// Direct3D multiplies row vectors on the left (p' = p M) and stores M row by
// row; GL multiplies column vectors on the right (p' = M p) and stores M
// column by column. The transpose stored column by column is the original
// stored row by row, so a D3DMATRIX goes to glLoadMatrixf as it lies, and
// the product "world, then view" is glLoadMatrixf(view), glMultMatrixf(world).
#pragma once

#include <cstdint>

#include "scene/Device.h"
#include "scene/Records.h"

namespace framework {

// The identity matrix, which every transform of a new device is.
scene::D3DMATRIX Identity();

// a then b, in Direct3D's order: p (a b) = (p a) b.
scene::D3DMATRIX Multiply(const scene::D3DMATRIX& a, const scene::D3DMATRIX& b);

// The projection as GL needs it, given Direct3D's projection and viewport:
// - depth: Direct3D clips z to [0, w] and GL to [-w, w]; z' = 2z - w keeps
//   the same near plane and gives the same depth values in the depth buffer;
// - pixel centres: Direct3D 7 puts a pixel's centre at whole screen
//   coordinates, GL half a pixel further right and down (from the top); so
//   the picture moves half a pixel right and down, as Wine's device does.
scene::D3DMATRIX GLProjection(const scene::D3DMATRIX& projection,
                              const scene::D3DVIEWPORT7& viewport);

// A rectangle in GL window coordinates: x, y of its lower left corner.
struct TGLRect {
  std::int32_t x, y, width, height;
};

// Direct3D counts rows from the top of the surface, GL from the bottom.
TGLRect GLViewportRect(const scene::D3DVIEWPORT7& viewport, std::uint32_t surfaceHeight);
TGLRect GLClearRect(const scene::D3DRECT& rect, std::uint32_t surfaceHeight);

// A packed 0xAARRGGBB colour as r, g, b, a from 0 to 1.
scene::D3DCOLORVALUE ColorValue(scene::D3DCOLOR color);

// Where the parts of a vertex of a flexible vertex format lie, in bytes;
// -1 for a part the format does not have. Only untransformed positions
// (D3DFVF_XYZ) and at most one texture coordinate pair are supported.
struct TVertexLayout {
  bool supported = false;
  int stride = 0;
  int normal = -1;
  int diffuse = -1;
  int specular = -1;
  int texCoord = -1;
};

TVertexLayout VertexLayoutOf(std::uint32_t fvf);

}  // namespace framework
