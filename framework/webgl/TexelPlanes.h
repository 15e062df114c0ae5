// TTexelCorners: the triangles of a textured draw, corner by corner, each
// corner carrying what the fragment shader needs to find a pixel's texture
// coordinate from the triangle's own corners (see WebGLProgram.cpp).
//
// Why: a rasteriser snaps the corners to its grid of sub-pixel positions
// before it interpolates the texture coordinates, and the texel a pixel
// samples moves with that grid. Mesa's (the Windows build's under Wine, and
// the native hack's) has 256 steps per pixel; SwiftShader, which draws WebGL
// in the headless browser, fewer. Near the horizon a texel is less than a
// pixel wide, and there such a snap picks a neighbouring texel in about one
// pixel of a hundred. Computed here from the corners as they are, the texel
// is the one an exact interpolation picks, as near as float arithmetic can.
//
// The corners' window positions are homogeneous, (X, Y, w) with X = x sx + w
// ox, and relative to an anchor, the window position of the corner nearest
// the eye (largest w, so that triangles cut by the near plane work too). For
// a pixel p = (X - anchor, Y - anchor, 1), with r_i = c_j x c_k for the
// corners i, j, k in turn, the perspective-correct barycentric weights are
// proportional to r_i . p; so the texture coordinate is
//   anchor's (u, v) + (U . p, V . p) / (S . p),
// with S = sum r_i, U = sum (u_i - u_anchor) r_i and V the same for v.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/fixedfunction/Transforms.h"
#include "scene/Device.h"

namespace framework {

// One corner, as the shaders' attributes read it.
struct TTexelCorner {
  float position[3];
  float colour[4];
  float s[3], u[3], v[3];
  float anchor[4];  // window x, y and texture u, v of the anchor
};

class TTexelCorners {
 public:
  // Where clip coordinates land in GL window coordinates (the viewport).
  void SetWindow(const TGLRect& viewport);

  // Clip coordinates of `count` positions (x, y, z of a vertex each
  // `stride` bytes) under `matrix`, the product of all the transforms.
  void Transform(const scene::D3DMATRIX& matrix, const void* vertices, int stride,
                 std::uint32_t count);

  // Appends the triangle of vertices a, b, c (in its winding) with their
  // texture coordinates (at `texCoord` bytes into each vertex) and lit
  // colours (4 floats a vertex).
  void AddTriangle(std::uint32_t a, std::uint32_t b, std::uint32_t c, const void* vertices,
                   int stride, int texCoord, const float* colours);

  // Starts a new draw: no corners, the transformed positions kept.
  void Clear() { corners_.clear(); }
  const std::vector<TTexelCorner>& Corners() const { return corners_; }

 private:
  double sx_ = 1, sy_ = 1, ox_ = 0, oy_ = 0;
  std::vector<double> clip_;  // x, y, w of each transformed position
  std::vector<TTexelCorner> corners_;
};

}  // namespace framework
