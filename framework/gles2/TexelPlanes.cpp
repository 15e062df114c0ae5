/*
 * Unrolls a triangle list or strip into self-contained corner records and keeps byte copies of the
 * vertices and indices they came from. MadeOf compares a draw with those copies, and CornerColours
 * follows the vertex list that Make leaves, so both speak of the last draw given to Make.
 */
#include "framework/gles2/TexelPlanes.h"

#include <cstring>
#include <utility>

namespace framework {

namespace {

const float* FloatsAt(const void* vertices, int stride, std::uint32_t index, int offset) {
  return reinterpret_cast<const float*>(static_cast<const unsigned char*>(vertices) +
                                        static_cast<std::size_t>(index) * stride + offset);
}

// memcmp(a, b, n) == 0, eight bytes a step: the C library's compares byte
// by byte, and this runs over all the vertices drawn, every frame.
bool SameBytes(const void* a, const void* b, std::size_t n) {
  const auto* p = static_cast<const unsigned char*>(a);
  const auto* q = static_cast<const unsigned char*>(b);
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, p + i, 8);
    std::memcpy(&y, q + i, 8);
    if (x != y) return false;
  }
  // Compares the tail of fewer than eight bytes: for n = 20 the loop stops at i = 16 and four
  // bytes remain.
  return std::memcmp(p + i, q + i, n - i) == 0;
}

std::size_t VertexBytes(const TTexelDraw& draw) {
  return static_cast<std::size_t>(draw.vertexCount) * static_cast<std::size_t>(draw.stride);
}

}  // namespace

bool TTexelCorners::MadeOf(const TTexelDraw& draw) const {
  // These checks must precede the byte comparisons: equal counts and stride ensure that the stored
  // copies are as long as the ranges read from them.
  if (!SamePlace(draw) || draw.strip != draw_.strip || draw.vertexCount != draw_.vertexCount ||
      draw.stride != draw_.stride || draw.texCoord != draw_.texCoord ||
      draw.indexCount != draw_.indexCount) {
    return false;
  }
  if (!SameBytes(draw.vertices, vertexBytes_.data(), VertexBytes(draw))) return false;
  return draw.indices == nullptr ||
         SameBytes(draw.indices, indexCopy_.data(), draw.indexCount * sizeof *draw.indices);
}

void TTexelCorners::Make(const TTexelDraw& draw) {
  draw_ = draw;
  const auto* bytes = static_cast<const unsigned char*>(draw.vertices);
  vertexBytes_.assign(bytes, bytes + VertexBytes(draw));
  if (draw.indices != nullptr) {
    indexCopy_.assign(draw.indices, draw.indices + draw.indexCount);
  } else {
    indexCopy_.clear();
  }
  corners_.clear();
  cornerVertex_.clear();

  const auto vertex = [&draw](std::uint32_t k) -> std::uint32_t {
    return draw.indices != nullptr ? draw.indices[k] : k;
  };
  // Fewer than three indices make no triangle. Seven give two in a list (i = 0 and 3, the last
  // index unused) and five in a strip.
  for (std::uint32_t i = 0; i + 2 < draw.indexCount; i += draw.strip ? 1 : 3) {
    std::uint32_t index[3] = {vertex(i), vertex(i + 1), vertex(i + 2)};
    // A skipped triangle still advances i, so the later triangles of a strip keep their odd or
    // even place, and with it their winding.
    if (index[0] >= draw.vertexCount || index[1] >= draw.vertexCount ||
        index[2] >= draw.vertexCount) {
      continue;
    }
    // Every other triangle of a strip runs the other way round; swapped
    // back, it keeps the winding that culling sees.
    if (draw.strip && i % 2 == 1) std::swap(index[0], index[1]);
    TTexelCorner triangle;
    for (int j = 0; j < 3; ++j) {
      std::memcpy(triangle.corner[j], FloatsAt(draw.vertices, draw.stride, index[j], 0),
                  sizeof triangle.corner[j]);
      std::memcpy(triangle.texel[j], FloatsAt(draw.vertices, draw.stride, index[j], draw.texCoord),
                  sizeof triangle.texel[j]);
    }
    for (int j = 0; j < 3; ++j) {
      TTexelCorner k = triangle;
      std::memcpy(k.position, triangle.corner[j], sizeof k.position);
      corners_.push_back(k);
      cornerVertex_.push_back(index[j]);
    }
  }
}

// The colours must cover each vertex Make was given; vertex 3 starts at float 12. The result is
// overwritten by the next call.
const std::vector<float>& TTexelCorners::CornerColours(const float* vertexColours) {
  colours_.resize(4 * cornerVertex_.size());
  float* out = colours_.data();
  for (std::uint32_t v : cornerVertex_) {
    std::memcpy(out, vertexColours + 4u * v, 4 * sizeof(float));
    out += 4;
  }
  return colours_;
}

}  // namespace framework
