// What the GL-family devices leave out of a frame, so that GL shades fewer
// fragments and clears fewer bytes for the same picture. Pure arithmetic,
// no GL calls; the devices decide with it and make the GL calls themselves.
//
// - Nearest first (TNearestFirst): the triangles of an indexed list in
//   order of their view depth, nearest first. With the depth test on, a
//   fragment behind one drawn already fails the test before it is shaded;
//   drawn farthest first, every one of them is shaded and then painted
//   over. Opaque triangles depth-tested less-or-equal give the same picture
//   in any order (ties apart, which a surface that does not cut through
//   itself does not have).
// - A colour clear a draw makes needless (TCoverTest): a closed surface
//   around the eye, inside the near and far planes, puts a fragment on
//   every pixel of the viewport that nothing nearer covers, so the clear's
//   colour never shows. The sky sphere is one.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "scene/Device.h"
#include "scene/Records.h"

namespace framework {

// The triangles of a draw: a list, or a strip whose every other triangle
// turns the other way round; `indices` null for the vertices in turn.
struct TTriangleDraw {
  bool strip = false;
  const void* vertices = nullptr;
  std::uint32_t vertexCount = 0;
  int stride = 0;  // bytes from one vertex to the next; the position first
  const std::uint16_t* indices = nullptr;
  std::uint32_t indexCount = 0;
};

class TNearestFirst {
 public:
  // The triangles of an indexed triangle list (numbered as they come in
  // the list) in order of the view depth of their centres under "world,
  // then view", nearest first: a stable counting sort over DepthSteps
  // steps between the nearest and the farthest, so that a frame costs a
  // few passes over the vertices and allocates nothing once it has grown.
  // The order of the last call stands while the same draw is seen along a
  // direction less than ReuseAngle from the one it was sorted for (a
  // depth's offset moves every triangle alike): any order gives the same
  // picture, and one a few degrees old shades about as few fragments.
  const std::vector<std::uint32_t>& Order(const scene::D3DMATRIX& world,
                                          const scene::D3DMATRIX& view,
                                          const TTriangleDraw& draw);
  // Whether the last call to Order sorted anew.
  bool Sorted() const { return sorted_; }
  // The draw's indices with its triangles in the order Order gave.
  const std::vector<std::uint16_t>& Indices(const TTriangleDraw& draw);

  static constexpr std::uint32_t DepthSteps = 1024;
  static constexpr double ReuseAngle = 0.1;  // radians, about 5.7 degrees

 private:
  TTriangleDraw last_;
  float direction_[3] = {0, 0, 0};  // of the view depth the order was sorted by
  bool sorted_ = false;
  std::vector<float> vertexDepth_;
  std::vector<float> triangleDepth_;
  std::vector<std::uint32_t> steps_;
  std::vector<std::uint32_t> counts_;
  std::vector<std::uint32_t> order_;
  std::vector<std::uint16_t> indices_;
};

class TCoverTest {
 public:
  // Whether the triangles, drawn under world, view and projection with no
  // culling and the depth test passing wherever nothing nearer is drawn,
  // put a fragment on every pixel of the viewport: the eye lies inside the
  // closed surface they make (their solid angles about it add up to a
  // whole sphere, less than a pixel's worth short), and every point of the
  // surface lies beyond the near plane and short of the far one. What it
  // works out for the vertices stays good while the eye stays well inside
  // (less than half the way from where it was worked out to the nearest
  // point of the surface) and the vertices are the same, so a frame
  // mostly costs one comparison of the positions. One test keeps one
  // surface: a device asks one for each draw of its frame.
  bool Covers(const scene::D3DMATRIX& world, const scene::D3DMATRIX& view,
              const scene::D3DMATRIX& projection, const TTriangleDraw& draw);

  // The solid angle, in steradians with a sign by the winding, that the
  // triangles make about a point (4 pi around a closed surface that holds
  // it, 0 outside one).
  static double SolidAngle(const TTriangleDraw& draw, const double point[3]);

  // How much short of 4 pi still counts as closed: well under the solid
  // angle of one pixel of any screen.
  static constexpr double ClosedTolerance = 1e-7;

  // How often it has worked out the surface's edges or its solid angle
  // about the eye: what a kept answer saves.
  std::uint64_t WorkedOut() const { return workedOut_; }

 private:
  void Worked(const TTriangleDraw& draw, const double eye[3]);

  std::vector<float> positions_;  // of the vertices worked out
  bool strip_ = false;
  std::vector<std::uint16_t> indices_;
  double longestEdge_ = 0;        // of the vertices kept
  // Their triangles' highest y and number, highest first.
  std::vector<std::pair<float, std::uint32_t>> highest_;
  std::uint64_t workedOut_ = 0;
  bool enclosed_ = false;
  double centre_[3] = {0, 0, 0};  // the eye where it was worked out
  double clearance_ = 0;          // from there to the nearest point of the surface, at least
  double reach_ = 0;              // from there to the farthest point, at most
};

}  // namespace framework

namespace framework {

// A clear held back until the frame's draws are known: the colour is left
// out when a draw held with it covers every pixel it would clear.
class TClearPlan {
 public:
  // Holds a clear of the rectangles (Direct3D's flags and values), given
  // the viewport and whether the surface has a depth buffer.
  void Hold(std::uint32_t count, const scene::D3DRECT* rects, std::uint32_t flags,
            scene::D3DCOLOR colour, float z, std::uint32_t stencil,
            const scene::D3DVIEWPORT7& viewport, bool zBuffer);
  bool Held() const { return held_; }
  // A draw made while the clear is held, which TCoverTest found covers
  // the viewport (or not), drawn with culling off (or not). Where there is
  // a depth buffer, the clear must have set it to the viewport's far depth
  // or beyond, so that the draw passes the test on every pixel nothing
  // nearer covers.
  void Drawn(bool coversViewport, bool cullNone);
  // Whether a draw held now could still leave out the colour (else there
  // is no need to ask TCoverTest).
  bool ColourInQuestion() const;
  // The clear as it is to be made: its flags less the colour where a draw
  // covered every pixel of it.
  std::uint32_t Flags() const;
  const std::vector<scene::D3DRECT>& Rects() const { return rects_; }
  scene::D3DCOLOR Colour() const { return colour_; }
  float Z() const { return z_; }
  std::uint32_t Stencil() const { return stencil_; }
  // The clear was made.
  void Made() { held_ = false; }

 private:
  bool held_ = false;
  bool covered_ = false;
  bool depthFar_ = false;  // no depth buffer, or the depth cleared to the far depth
  bool insideViewport_ = false;
  std::uint32_t flags_ = 0;
  scene::D3DCOLOR colour_ = 0;
  float z_ = 0;
  std::uint32_t stencil_ = 0;
  std::vector<scene::D3DRECT> rects_;
};

}  // namespace framework
