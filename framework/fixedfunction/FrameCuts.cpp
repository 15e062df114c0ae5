#include "framework/fixedfunction/FrameCuts.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/fixedfunction/Transforms.h"

namespace framework {

namespace {

constexpr double Pi = 3.14159265358979323846;

const float* PositionOf(const TTriangleDraw& draw, std::uint32_t vertex) {
  return reinterpret_cast<const float*>(static_cast<const unsigned char*>(draw.vertices) +
                                        static_cast<std::size_t>(vertex) * draw.stride);
}

std::uint32_t TriangleCount(const TTriangleDraw& draw) {
  const std::uint32_t count = draw.indices != nullptr ? draw.indexCount : draw.vertexCount;
  if (draw.strip) return count >= 3 ? count - 2 : 0;
  return count / 3;
}

std::uint32_t VertexAt(const TTriangleDraw& draw, std::uint32_t n) {
  return draw.indices != nullptr ? draw.indices[n] : n;
}

// The vertices of triangle t, turned so that all of a strip's wind one way.
void Corners(const TTriangleDraw& draw, std::uint32_t t, std::uint32_t corners[3]) {
  if (draw.strip) {
    corners[0] = VertexAt(draw, t + (t & 1u));
    corners[1] = VertexAt(draw, t + 1 - (t & 1u));
    corners[2] = VertexAt(draw, t + 2);
  } else {
    for (std::uint32_t k = 0; k < 3; ++k) corners[k] = VertexAt(draw, 3 * t + k);
  }
}

bool VerticesInRange(const TTriangleDraw& draw) {
  const std::uint32_t count = draw.indices != nullptr ? draw.indexCount : draw.vertexCount;
  for (std::uint32_t n = 0; n < count; ++n) {
    if (VertexAt(draw, n) >= draw.vertexCount) return false;
  }
  return true;
}

using TMatrix = double[4][4];

void ToDouble(const scene::D3DMATRIX& m, TMatrix out) {
  const float* f = &m._11;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) out[i][j] = f[4 * i + j];
  }
}

void Product(const TMatrix a, const TMatrix b, TMatrix out) {
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      double sum = 0;
      for (int k = 0; k < 4; ++k) sum += a[i][k] * b[k][j];
      out[i][j] = sum;
    }
  }
}

// Gauss-Jordan with partial pivoting; false for a singular matrix.
bool Inverse(const TMatrix m, TMatrix out) {
  double a[4][8];
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      a[i][j] = m[i][j];
      a[i][j + 4] = i == j ? 1.0 : 0.0;
    }
  }
  for (int c = 0; c < 4; ++c) {
    int pivot = c;
    for (int r = c + 1; r < 4; ++r) {
      if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
    }
    if (std::fabs(a[pivot][c]) < 1e-300) return false;
    if (pivot != c) {
      for (int j = 0; j < 8; ++j) std::swap(a[c][j], a[pivot][j]);
    }
    const double scale = 1.0 / a[c][c];
    for (int j = 0; j < 8; ++j) a[c][j] *= scale;
    for (int r = 0; r < 4; ++r) {
      if (r == c) continue;
      const double f = a[r][c];
      for (int j = 0; j < 8; ++j) a[r][j] -= f * a[c][j];
    }
  }
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) out[i][j] = a[i][j + 4];
  }
  return true;
}

// The row vector p times m, as Direct3D transforms.
void Transform(const double p[4], const TMatrix m, double out[4]) {
  for (int j = 0; j < 4; ++j) {
    out[j] = p[0] * m[0][j] + p[1] * m[1][j] + p[2] * m[2][j] + p[3] * m[3][j];
  }
}

double Distance(const double a[3], const double b[3]) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                   (a[2] - b[2]) * (a[2] - b[2]));
}

// Whether the ray from `eye` straight along +y (in the draw's own
// coordinates) passes no triangle: then the triangles leave a direction
// open and hold no eye. Conservative: a ray that grazes an edge or a corner
// counts as meeting it. `highest` holds each triangle's highest y and its
// number, highest first: those wholly below the eye are not looked at.
bool RayUpEscapes(const TTriangleDraw& draw, const double eye[3],
                  const std::vector<std::pair<float, std::uint32_t>>& highest) {
  for (const auto& [top, t] : highest) {
    if (top < eye[1]) break;  // this one and all after it wholly below the eye
    std::uint32_t corners[3];
    Corners(draw, t, corners);
    double x[3], z[3];
    for (int k = 0; k < 3; ++k) {
      const float* p = PositionOf(draw, corners[k]);
      x[k] = p[0] - eye[0];
      z[k] = p[2] - eye[2];
    }
    // Where the ray's line meets the triangle seen from above: inside (or
    // on) it in x and z, by the signs of its edges.
    double side[3], scale = 0;
    for (int k = 0; k < 3; ++k) {
      const int n = (k + 1) % 3;
      side[k] = x[k] * z[n] - x[n] * z[k];
      scale = std::max(scale, std::fabs(x[k]) + std::fabs(z[k]));
    }
    const double slack = 1e-9 * scale * scale;
    const bool inside = (side[0] >= -slack && side[1] >= -slack && side[2] >= -slack) ||
                        (side[0] <= slack && side[1] <= slack && side[2] <= slack);
    if (inside) return false;
  }
  return true;
}

}  // namespace

const std::vector<std::uint32_t>& TNearestFirst::Order(const scene::D3DMATRIX& world,
                                                       const scene::D3DMATRIX& view,
                                                       const TTriangleDraw& draw) {
  const std::uint32_t triangles = draw.strip || draw.indices == nullptr ? 0 : draw.indexCount / 3;
  const scene::D3DMATRIX m = Multiply(world, view);
  // Where w does not depend on the position, the view depth is a
  // direction's dot product plus an offset.
  const bool affine = m._14 == 0.0f && m._24 == 0.0f && m._34 == 0.0f && m._44 > 0.0f;
  const float direction[3] = {m._13, m._23, m._33};
  const bool sameDraw = draw.vertices == last_.vertices && draw.vertexCount == last_.vertexCount &&
                        draw.stride == last_.stride && draw.indices == last_.indices &&
                        draw.indexCount == last_.indexCount && order_.size() == triangles;
  if (affine && sameDraw) {
    double dot = 0, a = 0, b = 0;
    for (int i = 0; i < 3; ++i) {
      dot += static_cast<double>(direction[i]) * direction_[i];
      a += static_cast<double>(direction[i]) * direction[i];
      b += static_cast<double>(direction_[i]) * direction_[i];
    }
    if (a > 0 && b > 0 && dot > 0 && dot * dot >= a * b * std::cos(ReuseAngle) * std::cos(ReuseAngle)) {
      sorted_ = false;
      return order_;
    }
  }
  sorted_ = true;
  last_ = draw;
  std::copy(direction, direction + 3, direction_);
  order_.resize(triangles);
  for (std::uint32_t t = 0; t < triangles; ++t) order_[t] = t;
  if (triangles < 2 || !VerticesInRange(draw)) return order_;

  // The view depth z / w of every vertex under "world, then view".
  vertexDepth_.resize(draw.vertexCount);
  for (std::uint32_t v = 0; v < draw.vertexCount; ++v) {
    const float* p = PositionOf(draw, v);
    const float z = p[0] * m._13 + p[1] * m._23 + p[2] * m._33 + m._43;
    if (affine) {
      vertexDepth_[v] = z;
      continue;
    }
    const float w = p[0] * m._14 + p[1] * m._24 + p[2] * m._34 + m._44;
    vertexDepth_[v] = w > 0.0f ? z / w : HUGE_VALF;
  }
  // A triangle's centre is as deep as the sum of its corners' depths.
  triangleDepth_.resize(triangles);
  float nearest = HUGE_VALF, farthest = -HUGE_VALF;
  for (std::uint32_t t = 0; t < triangles; ++t) {
    const std::uint16_t* corner = draw.indices + 3 * t;
    const float depth = vertexDepth_[corner[0]] + vertexDepth_[corner[1]] + vertexDepth_[corner[2]];
    triangleDepth_[t] = depth;
    if (std::isfinite(depth)) {
      nearest = std::min(nearest, depth);
      farthest = std::max(farthest, depth);
    }
  }
  if (!(farthest > nearest)) return order_;

  // Counting sort: each triangle's step of depth, the count of each step,
  // and each step's first place; a triangle of no finite depth goes last.
  const float scale = static_cast<float>(DepthSteps - 1) / (farthest - nearest);
  steps_.resize(triangles);
  counts_.assign(DepthSteps + 1, 0);
  for (std::uint32_t t = 0; t < triangles; ++t) {
    const float depth = triangleDepth_[t];
    const std::uint32_t step =
        std::isfinite(depth)
            ? std::min(DepthSteps - 1, static_cast<std::uint32_t>((depth - nearest) * scale))
            : DepthSteps;
    steps_[t] = step;
    ++counts_[step];
  }
  std::uint32_t place = 0;
  for (std::uint32_t& count : counts_) {
    const std::uint32_t n = count;
    count = place;
    place += n;
  }
  for (std::uint32_t t = 0; t < triangles; ++t) order_[counts_[steps_[t]]++] = t;
  return order_;
}

const std::vector<std::uint16_t>& TNearestFirst::Indices(const TTriangleDraw& draw) {
  indices_.resize(3 * order_.size());
  for (std::size_t n = 0; n < order_.size(); ++n) {
    std::memcpy(&indices_[3 * n], draw.indices + 3 * order_[n], 3 * sizeof(std::uint16_t));
  }
  return indices_;
}

double TCoverTest::SolidAngle(const TTriangleDraw& draw, const double point[3]) {
  double sum = 0;
  const std::uint32_t triangles = TriangleCount(draw);
  for (std::uint32_t t = 0; t < triangles; ++t) {
    std::uint32_t corners[3];
    Corners(draw, t, corners);
    double r[3][3], length[3];
    for (int k = 0; k < 3; ++k) {
      const float* p = PositionOf(draw, corners[k]);
      for (int i = 0; i < 3; ++i) r[k][i] = p[i] - point[i];
      length[k] = std::sqrt(r[k][0] * r[k][0] + r[k][1] * r[k][1] + r[k][2] * r[k][2]);
    }
    if (length[0] == 0 || length[1] == 0 || length[2] == 0) return 0;  // on the surface
    auto dot = [&](int a, int b) {
      return r[a][0] * r[b][0] + r[a][1] * r[b][1] + r[a][2] * r[b][2];
    };
    // Van Oosterom and Strackee: tan(omega / 2) = a . (b x c) / (|a||b||c|
    // + (a . b)|c| + (a . c)|b| + (b . c)|a|).
    const double triple = r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) -
                          r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0]) +
                          r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
    const double under = length[0] * length[1] * length[2] + dot(0, 1) * length[2] +
                         dot(0, 2) * length[1] + dot(1, 2) * length[0];
    sum += 2.0 * std::atan2(triple, under);
  }
  return sum;
}

void TCoverTest::Worked(const TTriangleDraw& draw, const double eye[3]) {
  const std::size_t count = 3u * draw.vertexCount;
  bool same = positions_.size() == count && strip_ == draw.strip &&
              indices_.size() == (draw.indices != nullptr ? draw.indexCount : 0) &&
              (indices_.empty() ||
               std::memcmp(indices_.data(), draw.indices, indices_.size() * 2) == 0);
  for (std::uint32_t v = 0; same && v < draw.vertexCount; ++v) {
    same = std::memcmp(&positions_[3 * v], PositionOf(draw, v), 3 * sizeof(float)) == 0;
  }
  if (same && Distance(eye, centre_) < clearance_ / 2) return;

  if (!same) {
    positions_.resize(count);
    for (std::uint32_t v = 0; v < draw.vertexCount; ++v) {
      std::memcpy(&positions_[3 * v], PositionOf(draw, v), 3 * sizeof(float));
    }
    strip_ = draw.strip;
    indices_.assign(draw.indices,
                    draw.indices + (draw.indices != nullptr ? draw.indexCount : 0));
    // Every point of a triangle lies within its longest edge of each
    // corner; and each triangle's highest y, for the way up.
    longestEdge_ = 0;
    const std::uint32_t triangles = TriangleCount(draw);
    highest_.resize(triangles);
    for (std::uint32_t t = 0; t < triangles; ++t) {
      std::uint32_t corners[3];
      Corners(draw, t, corners);
      float top = -HUGE_VALF;
      for (int k = 0; k < 3; ++k) {
        const float* a = PositionOf(draw, corners[k]);
        const float* b = PositionOf(draw, corners[(k + 1) % 3]);
        const double p[3] = {a[0], a[1], a[2]}, q[3] = {b[0], b[1], b[2]};
        longestEdge_ = std::max(longestEdge_, Distance(p, q));
        top = std::max(top, a[1]);
      }
      highest_[t] = {top, t};
    }
    std::sort(highest_.begin(), highest_.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    ++workedOut_;
  }
  // A surface that leaves the way straight up open holds no eye; with no
  // clearance kept, the next frame asks again.
  enclosed_ = false;
  clearance_ = 0;
  if (RayUpEscapes(draw, eye, highest_)) return;
  // What depends on the eye: the nearest and the farthest vertex, then,
  // where the eye is clear of the surface, the solid angle about it.
  std::copy(eye, eye + 3, centre_);
  double nearest = HUGE_VAL, farthest = 0;
  for (std::uint32_t v = 0; v < draw.vertexCount; ++v) {
    const float* p = PositionOf(draw, v);
    const double q[3] = {p[0], p[1], p[2]};
    nearest = std::min(nearest, Distance(q, eye));
    farthest = std::max(farthest, Distance(q, eye));
  }
  clearance_ = nearest - longestEdge_;
  reach_ = farthest;
  if (clearance_ > 0) {
    ++workedOut_;
    enclosed_ = std::fabs(std::fabs(SolidAngle(draw, eye)) - 4 * Pi) < ClosedTolerance;
  }
}

bool TCoverTest::Covers(const scene::D3DMATRIX& world, const scene::D3DMATRIX& view,
                        const scene::D3DMATRIX& projection, const TTriangleDraw& draw) {
  if (draw.vertices == nullptr || TriangleCount(draw) == 0 || !VerticesInRange(draw)) {
    return false;
  }
  TMatrix w, v, p, wv, all, inverse;
  ToDouble(world, w);
  ToDouble(view, v);
  ToDouble(projection, p);
  Product(w, v, wv);
  Product(wv, p, all);
  if (!Inverse(all, inverse)) return false;

  // The eye is where the projection sends x, y and w to 0.
  double eye[3];
  {
    const double clip[4] = {0, 0, 1, 0};
    double q[4];
    Transform(clip, inverse, q);
    if (std::fabs(q[3]) < 1e-12) return false;  // a parallel projection
    for (int i = 0; i < 3; ++i) eye[i] = q[i] / q[3];
  }
  Worked(draw, eye);
  if (!enclosed_) return false;
  const double moved = Distance(eye, centre_);

  // The near plane's corners (Direct3D's clip z = 0) lie within a ball
  // around the eye that the surface must stay outside of.
  double nearReach = 0;
  for (double x : {-1.0, 1.0}) {
    for (double y : {-1.0, 1.0}) {
      const double clip[4] = {x, y, 0, 1};
      double q[4];
      Transform(clip, inverse, q);
      if (std::fabs(q[3]) < 1e-300) return false;
      const double corner[3] = {q[0] / q[3], q[1] / q[3], q[2] / q[3]};
      nearReach = std::max(nearReach, Distance(corner, eye));
    }
  }
  if (!(clearance_ - moved > nearReach)) return false;

  // The far plane (clip z = w): none when it lies at infinity, else the
  // whole surface must lie short of it.
  double far[3][3];
  int finite = 0;
  const double farCorners[3][2] = {{-1, -1}, {1, -1}, {-1, 1}};
  for (const auto& xy : farCorners) {
    const double clip[4] = {xy[0], xy[1], 1, 1};
    double q[4];
    Transform(clip, inverse, q);
    if (std::fabs(q[3]) < 1e-9) continue;
    for (int i = 0; i < 3; ++i) far[finite][i] = q[i] / q[3];
    ++finite;
  }
  if (finite == 3) {
    double e1[3], e2[3], normal[3];
    for (int i = 0; i < 3; ++i) {
      e1[i] = far[1][i] - far[0][i];
      e2[i] = far[2][i] - far[0][i];
    }
    normal[0] = e1[1] * e2[2] - e1[2] * e2[1];
    normal[1] = e1[2] * e2[0] - e1[0] * e2[2];
    normal[2] = e1[0] * e2[1] - e1[1] * e2[0];
    const double length =
        std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
    if (length == 0) return false;
    const double toEye = std::fabs((eye[0] - far[0][0]) * normal[0] +
                                   (eye[1] - far[0][1]) * normal[1] +
                                   (eye[2] - far[0][2]) * normal[2]) /
                         length;
    if (!(reach_ + moved < toEye)) return false;
  } else if (finite != 0) {
    return false;
  }
  return true;
}

}  // namespace framework

namespace framework {

void TClearPlan::Hold(std::uint32_t count, const scene::D3DRECT* rects, std::uint32_t flags,
                      scene::D3DCOLOR colour, float z, std::uint32_t stencil,
                      const scene::D3DVIEWPORT7& viewport, bool zBuffer) {
  held_ = true;
  covered_ = false;
  flags_ = flags;
  colour_ = colour;
  z_ = z;
  stencil_ = stencil;
  rects_.assign(rects, rects + (rects != nullptr ? count : 0));
  depthFar_ = !zBuffer || ((flags & scene::D3DCLEAR_ZBUFFER) && z >= viewport.dvMaxZ);
  const std::int64_t left = viewport.dwX, top = viewport.dwY;
  const std::int64_t right = left + viewport.dwWidth, bottom = top + viewport.dwHeight;
  insideViewport_ = std::all_of(rects_.begin(), rects_.end(), [&](const scene::D3DRECT& r) {
    return r.x1 >= left && r.y1 >= top && r.x2 <= right && r.y2 <= bottom;
  });
}

bool TClearPlan::ColourInQuestion() const {
  return held_ && !covered_ && (flags_ & scene::D3DCLEAR_TARGET) && depthFar_ && insideViewport_;
}

void TClearPlan::Drawn(bool coversViewport, bool cullNone) {
  if (ColourInQuestion() && coversViewport && cullNone) covered_ = true;
}

std::uint32_t TClearPlan::Flags() const {
  return covered_ ? flags_ & ~scene::D3DCLEAR_TARGET : flags_;
}

}  // namespace framework
