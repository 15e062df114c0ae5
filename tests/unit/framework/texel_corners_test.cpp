// The web page's corners of textured triangles (framework/gles2/TexelPlanes.h),
// which are plain arithmetic and so are tested natively: each corner carries
// its whole triangle in the winding culling sees, and the corners are made
// again exactly when what they were made of changed.
#include "framework/gles2/TexelPlanes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using framework::TTexelCorner;
using framework::TTexelCorners;
using framework::TTexelDraw;

// A vertex as the scene's lit vertices lie: position, a colour, then the
// texture coordinates (9 floats: an odd stride, so that the vertex bytes do
// not end on an eight-byte step).
struct TVertex {
  float x, y, z;
  float colour;
  float spare[3];
  float u, v;
};

std::vector<TVertex> Vertices(int count) {
  std::vector<TVertex> vertices;
  for (int i = 0; i < count; ++i) {
    const float f = static_cast<float>(i);
    vertices.push_back(TVertex{f, 10 + f, 20 + f, 0, {0, 0, 0}, 0.5f + f, 0.25f + f});
  }
  return vertices;
}

TTexelDraw DrawOf(const std::vector<TVertex>& vertices, const std::vector<std::uint16_t>* indices,
                  bool strip, std::uint32_t count) {
  TTexelDraw draw;
  draw.strip = strip;
  draw.vertices = vertices.data();
  draw.vertexCount = static_cast<std::uint32_t>(vertices.size());
  draw.stride = sizeof(TVertex);
  draw.texCoord = offsetof(TVertex, u);
  draw.indices = indices ? indices->data() : nullptr;
  draw.indexCount = count;
  return draw;
}

// The vertices each triangle was made of, corner by corner, read back from
// what the corners carry (vertex i has x = i).
std::vector<std::array<int, 3>> Triangles(const TTexelCorners& corners) {
  std::vector<std::array<int, 3>> triangles;
  const std::vector<TTexelCorner>& all = corners.Corners();
  EXPECT_EQ(all.size() % 3, 0u);
  for (std::size_t t = 0; t + 2 < all.size(); t += 3) {
    std::array<int, 3> triangle{};
    for (int j = 0; j < 3; ++j) {
      const TTexelCorner& k = all[t + static_cast<std::size_t>(j)];
      triangle[static_cast<std::size_t>(j)] = static_cast<int>(k.position[0]);
      for (int c = 0; c < 3; ++c) {
        // Every corner carries the same triangle, in the same order.
        const TTexelCorner& first = all[t];
        const auto vertex = static_cast<float>(static_cast<int>(first.corner[c][0]));
        EXPECT_EQ(k.corner[c][0], vertex);
        EXPECT_EQ(k.corner[c][1], 10 + vertex);
        EXPECT_EQ(k.corner[c][2], 20 + vertex);
        EXPECT_EQ(k.texel[c][0], 0.5f + vertex);
        EXPECT_EQ(k.texel[c][1], 0.25f + vertex);
      }
      // ... and its own position is its place in that triangle.
      EXPECT_EQ(k.position[0], k.corner[j][0]);
      EXPECT_EQ(k.position[1], k.corner[j][1]);
      EXPECT_EQ(k.position[2], k.corner[j][2]);
    }
    triangles.push_back(triangle);
  }
  return triangles;
}

TEST(TexelCorners, EachCornerCarriesItsTriangleInTheWindingCullingSees) {
  const std::vector<TVertex> vertices = Vertices(6);
  const std::vector<std::uint16_t> list = {0, 1, 2, 2, 1, 3};
  // An index past the vertices leaves its triangle out, and the rest stays.
  const std::vector<std::uint16_t> outside = {0, 1, 9, 3, 4, 5};
  struct TCase {
    std::string what;
    TTexelDraw draw;
    std::vector<std::array<int, 3>> triangles;
  };
  const TCase cases[] = {
      {"an indexed list", DrawOf(vertices, &list, false, 6), {{0, 1, 2}, {2, 1, 3}}},
      {"a list in turn", DrawOf(vertices, nullptr, false, 6), {{0, 1, 2}, {3, 4, 5}}},
      // Every other triangle of a strip is swapped back to the first's winding.
      {"a strip", DrawOf(vertices, nullptr, true, 5), {{0, 1, 2}, {2, 1, 3}, {2, 3, 4}}},
      {"an index past the vertices", DrawOf(vertices, &outside, false, 6), {{3, 4, 5}}},
      {"fewer than three indices", DrawOf(vertices, nullptr, false, 2), {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    TTexelCorners corners;
    corners.Make(c.draw);
    EXPECT_EQ(Triangles(corners), c.triangles);
  }
}

TEST(TexelCorners, AreMadeAgainExactlyWhenWhatTheyWereMadeOfChanged) {
  struct TCase {
    std::string what;
    void (*change)(std::vector<TVertex>&, std::vector<std::uint16_t>&, TTexelDraw&);
  };
  const TCase cases[] = {
      {"a position", [](auto& v, auto&, auto&) { v[1].y += 1; }},
      {"the last vertex's last byte", [](auto& v, auto&, auto&) { v.back().v = 7; }},
      {"a texture coordinate", [](auto& v, auto&, auto&) { v[2].u = 3; }},
      {"an index", [](auto&, auto& i, auto&) { i[4] = 1; }},
      {"the index count", [](auto&, auto&, auto& d) { d.indexCount = 3; }},
      {"the vertex count", [](auto&, auto&, auto& d) { d.vertexCount = 4; }},
      {"strip or list", [](auto&, auto&, auto& d) { d.strip = true; }},
      {"where the texture coordinates lie", [](auto&, auto&, auto& d) { d.texCoord = 12; }},
      {"no indices", [](auto&, auto&, auto& d) { d.indices = nullptr; }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The change is made in the very places the corners were made of, as
    // the scene rebuilds its geometry in place.
    std::vector<TVertex> vertices = Vertices(5);
    std::vector<std::uint16_t> indices = {0, 1, 2, 2, 3, 4};
    TTexelCorners corners;
    corners.Make(DrawOf(vertices, &indices, false, 6));
    ASSERT_TRUE(corners.MadeOf(DrawOf(vertices, &indices, false, 6)));
    TTexelDraw draw = DrawOf(vertices, &indices, false, 6);
    c.change(vertices, indices, draw);
    EXPECT_FALSE(corners.MadeOf(draw));
  }
  // Other vertices elsewhere are another draw, however alike.
  const std::vector<TVertex> vertices = Vertices(5), copy = Vertices(5);
  const std::vector<std::uint16_t> indices = {0, 1, 2, 2, 3, 4};
  TTexelCorners corners;
  corners.Make(DrawOf(vertices, &indices, false, 6));
  EXPECT_FALSE(corners.MadeOf(DrawOf(copy, &indices, false, 6)));
}

TEST(TexelCorners, GatherTheLitColoursOfTheirVertices) {
  const std::vector<TVertex> vertices = Vertices(4);
  TTexelCorners corners;
  corners.Make(DrawOf(vertices, nullptr, true, 4));  // (0 1 2) and (2 1 3)
  std::vector<float> lit;
  for (int v = 0; v < 4; ++v) {
    for (int c = 0; c < 4; ++c) lit.push_back(static_cast<float>(10 * v + c));
  }
  const std::vector<int> order = {0, 1, 2, 2, 1, 3};
  std::vector<float> expected;
  for (int v : order) {
    for (int c = 0; c < 4; ++c) expected.push_back(static_cast<float>(10 * v + c));
  }
  EXPECT_EQ(corners.CornerColours(lit.data()), expected);
}

}  // namespace
