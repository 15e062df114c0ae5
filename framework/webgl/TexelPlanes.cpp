/*
 * Turns textured triangles into corners that carry plane equations for the texture coordinate.
 * SetWindow comes first, then Transform fills clip_ for the draw's vertices, and AddTriangle reads
 * both to append three corners to corners_. The work is done in double and narrowed to float on
 * output. Clear empties the corners but leaves clip_, so Transform has to run again whenever the
 * vertices or the matrix change.
 */
#include "framework/webgl/TexelPlanes.h"

#include <cmath>
#include <cstring>

namespace framework {

namespace {

struct TVec3 {
  double x, y, z;
};

TVec3 Cross(const TVec3& a, const TVec3& b) {
  return TVec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Both stride and offset count bytes. Nothing is checked against the end of the array, so the
// index must be in range.
const float* FloatsAt(const void* vertices, int stride, std::uint32_t index, int offset) {
  return reinterpret_cast<const float*>(static_cast<const unsigned char*>(vertices) +
                                        static_cast<std::size_t>(index) * stride + offset);
}

}  // namespace

void TTexelCorners::SetWindow(const TGLRect& viewport) {
  // Half sizes, because normalised coordinates run from -1 to 1: with x = 0 and width = 640, sx_
  // and ox_ are both 320, so -1 lands at 0 and 1 at 640.
  sx_ = viewport.width / 2.0;
  sy_ = viewport.height / 2.0;
  ox_ = viewport.x + sx_;
  oy_ = viewport.y + sy_;
}

void TTexelCorners::Transform(const scene::D3DMATRIX& matrix, const void* vertices, int stride,
                              std::uint32_t count) {
  const float* m = &matrix._11;
  clip_.resize(3u * count);
  for (std::uint32_t i = 0; i < count; ++i) {
    const float* p = FloatsAt(vertices, stride, i, 0);
    double clip[4];
    for (int j = 0; j < 4; ++j) {
      // The position is a row vector with an implied w of 1, so component j takes column j of the
      // matrix.
      clip[j] = p[0] * static_cast<double>(m[j]) + p[1] * static_cast<double>(m[4 + j]) +
                p[2] * static_cast<double>(m[8 + j]) + m[12 + j];
    }
    clip_[3 * i] = clip[0];
    clip_[3 * i + 1] = clip[1];
    // The depth clip[2] is dropped and w takes its place, which is why AddTriangle reads w at
    // entry 2.
    clip_[3 * i + 2] = clip[3];
  }
}

void TTexelCorners::AddTriangle(std::uint32_t a, std::uint32_t b, std::uint32_t c,
                                const void* vertices, int stride, int texCoord,
                                const float* colours) {
  const std::uint32_t index[3] = {a, b, c};
  int nearest = 0;
  for (int i = 1; i < 3; ++i) {
    if (clip_[3 * index[i] + 2] > clip_[3 * index[nearest] + 2]) nearest = i;
  }
  const double* n = &clip_[3 * index[nearest]];
  // The anchor's window position (where its w is positive; else the
  // triangle lies behind the eye and draws nothing).
  const double nw = n[2] > 0 ? n[2] : 1.0;
  // Rounded to float first, as the shader reads it, so that the planes
  // are relative to the very point the shader subtracts.
  const double ax = static_cast<float>(n[0] / nw * sx_ + ox_);
  const double ay = static_cast<float>(n[1] / nw * sy_ + oy_);

  TVec3 corner[3];
  double tu[3], tv[3];
  for (int i = 0; i < 3; ++i) {
    const double* q = &clip_[3 * index[i]];
    const double w = q[2];
    // Still multiplied by w, so no corner is divided by a w that may be zero or negative. With sx_
    // = ox_ = 320, ax = 300, x = 0.5 and w = 2 this gives 160 + 40 = 200, and 200 / 2 = 100 is the
    // distance from the anchor to pixel 400.
    corner[i] = TVec3{q[0] * sx_ + w * (ox_ - ax), q[1] * sy_ + w * (oy_ - ay), w};
    const float* t = FloatsAt(vertices, stride, index[i], texCoord);
    tu[i] = t[0];
    tv[i] = t[1];
  }
  TVec3 s{0, 0, 0}, u{0, 0, 0}, v{0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    const TVec3 r = Cross(corner[(i + 1) % 3], corner[(i + 2) % 3]);
    // Differences from the anchor's coordinates keep the sums small where a texture repeats many
    // times; the anchor's own term is zero.
    const double du = tu[i] - tu[nearest], dv = tv[i] - tv[nearest];
    s = TVec3{s.x + r.x, s.y + r.y, s.z + r.z};
    u = TVec3{u.x + du * r.x, u.y + du * r.y, u.z + du * r.z};
    v = TVec3{v.x + dv * r.x, v.y + dv * r.y, v.z + dv * r.z};
  }
  // The weights are known only up to a common factor: scale them near 1,
  // far from float's limits.
  const double size = std::abs(s.z) > 0 ? 1.0 / std::abs(s.z) : 1.0;

  // All three corners get the same planes and anchor, so interpolation leaves them unchanged
  // across the triangle; only position and colour differ.
  for (int i = 0; i < 3; ++i) {
    TTexelCorner k;
    std::memcpy(k.position, FloatsAt(vertices, stride, index[i], 0), sizeof k.position);
    std::memcpy(k.colour, colours + 4u * index[i], sizeof k.colour);
    const TVec3* planes[3] = {&s, &u, &v};
    float* out[3] = {k.s, k.u, k.v};
    for (int j = 0; j < 3; ++j) {
      out[j][0] = static_cast<float>(planes[j]->x * size);
      out[j][1] = static_cast<float>(planes[j]->y * size);
      out[j][2] = static_cast<float>(planes[j]->z * size);
    }
    k.anchor[0] = static_cast<float>(ax);
    k.anchor[1] = static_cast<float>(ay);
    k.anchor[2] = static_cast<float>(tu[nearest]);
    k.anchor[3] = static_cast<float>(tv[nearest]);
    corners_.push_back(k);
  }
}

}  // namespace framework
