// TTexelCorners: the triangles of a textured draw, corner by corner, each
// corner carrying its whole triangle (the three positions and texture
// coordinates, in the triangle's winding), from which the vertex shader
// finds the planes of the triangle's texture coordinates and the fragment
// shader a pixel's texture coordinate (see GLES2Program.cpp).
//
// Why: a rasteriser snaps the corners to its grid of sub-pixel positions
// before it interpolates the texture coordinates, and the texel a pixel
// samples moves with that grid. Mesa's (the Windows build's under Wine, and
// the native hack's) has 256 steps per pixel; SwiftShader, which draws WebGL
// in the headless browser, fewer. Near the horizon a texel is less than a
// pixel wide, and there such a snap picks a neighbouring texel in about one
// pixel of a hundred. Found from the corners as they are, the texel is the
// one an exact interpolation picks, as near as float arithmetic can.
//
// Why here and not per frame: what a corner carries depends only on the
// vertices and indices drawn, which the scene prepares once at its surface
// set-up; the transforms, which change every frame, are the shader's. So
// the corners are made again only when a draw's vertices, indices or form
// differ from what they were made of, and each frame only the lit colours
// are gathered corner by corner.
#pragma once

#include <cstdint>
#include <vector>

namespace framework {

// One corner, as the shaders' attributes read it.
struct TTexelCorner {
  float position[3];
  float corner[3][3];  // the triangle's positions, in its winding
  float texel[3][2];   // and their texture coordinates
};

// One textured draw: triangles (GL_TRIANGLES) or a strip
// (GL_TRIANGLE_STRIP) of vertices each `stride` bytes, position at 0 and
// texture coordinates at `texCoord` bytes, taken in the order of `indices`
// (none: in turn).
struct TTexelDraw {
  bool strip = false;
  const void* vertices = nullptr;
  std::uint32_t vertexCount = 0;
  int stride = 0;
  int texCoord = 0;
  const std::uint16_t* indices = nullptr;
  std::uint32_t indexCount = 0;
};

class TTexelCorners {
 public:
  // Whether these corners were made of this very draw: the same vertices
  // and indices in the same place, with the same bytes in them.
  bool MadeOf(const TTexelDraw& draw) const;
  bool SamePlace(const TTexelDraw& draw) const {
    return draw.vertices == draw_.vertices && draw.indices == draw_.indices;
  }

  // Makes the corners of the draw's triangles (those whose indices lie
  // within the vertices), keeping a copy of what they are made of.
  void Make(const TTexelDraw& draw);

  // The lit colours of the corners, from their vertices' (4 floats a vertex).
  const std::vector<float>& CornerColours(const float* vertexColours);

  const std::vector<TTexelCorner>& Corners() const { return corners_; }

 private:
  TTexelDraw draw_;
  std::vector<unsigned char> vertexBytes_;
  std::vector<std::uint16_t> indexCopy_;
  std::vector<TTexelCorner> corners_;
  std::vector<std::uint32_t> cornerVertex_;  // the vertex of each corner
  std::vector<float> colours_;
};

}  // namespace framework
