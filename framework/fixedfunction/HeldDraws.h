// The clear a GL-family device holds back, with the draws after it, until
// the scene ends or a state the held draws depend on changes (FrameCuts.h):
// what each draw keeps of the state it was submitted with, where it is kept,
// when it is held and in what order the clear and the draws are made. The
// device makes each GL call itself, through the callbacks it hands over.
// Pure arithmetic and bookkeeping, no GL calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/fixedfunction/FrameCuts.h"
#include "framework/fixedfunction/Primitives.h"
#include "framework/fixedfunction/Transforms.h"
#include "framework/fixedfunction/VertexLighting.h"
#include "scene/Device.h"

namespace framework {

// A draw with what every device needs of the state to make it later: its
// own lit colours, and the cull mode and transforms it was submitted with.
// A device's own draws add what else they need (the texture, an order).
struct THeldDraw {
  std::uint32_t mode = 0;  // GL's primitive (glmode)
  TVertexLayout layout;
  const void* vertices = nullptr;
  std::uint32_t vertexCount = 0;
  const std::uint16_t* indices = nullptr;
  std::uint32_t indexCount = 0;
  // An indexed triangle list on a surface with a depth buffer, with the
  // cuts made: to be drawn nearest first (TNearestFirst).
  bool nearestFirst = false;
  std::vector<float> colours;  // r, g, b, a of each vertex
  std::uint32_t cull = 0;
  scene::D3DMATRIX world{}, view{};
};

// The draw's triangles as the scene gave them (`indices` null, none
// counted, for the vertices in turn).
inline TTriangleDraw TrianglesOf(const THeldDraw& draw) {
  TTriangleDraw triangles;
  triangles.strip = draw.mode == glmode::TriangleStrip;
  triangles.vertices = draw.vertices;
  triangles.vertexCount = draw.vertexCount;
  triangles.stride = draw.layout.stride;
  triangles.indices = draw.indices;
  triangles.indexCount = draw.indices != nullptr ? draw.indexCount : 0;
  return triangles;
}

// `TDraw`: THeldDraw, or a device's draw made from it.
template <typename TDraw>
class THeldDraws {
 public:
  // Without `cuts`, nothing is held: each clear and draw is made when the
  // scene asks.
  explicit THeldDraws(bool cuts) : cuts_(cuts) {}

  bool Cuts() const { return cuts_; }
  // Whether a clear is held (and the draws submitted now with it).
  bool Held() const { return clear_.Held(); }

  // How often the cover tests have worked a surface out (TCoverTest's
  // WorkedOut), all draws together.
  std::uint64_t CoverWorkedOut() const {
    std::uint64_t sum = 0;
    for (const TCoverTest& test : coverTests_) sum += test.WorkedOut();
    return sum;
  }

  // A clear the scene asks for, once what was held before is made: held
  // (true), or, without the cuts, to be made now by the device (false).
  bool HoldClear(std::uint32_t count, const scene::D3DRECT* rects, std::uint32_t flags,
                 scene::D3DCOLOR colour, float z, std::uint32_t stencil,
                 const scene::D3DVIEWPORT7& viewport, bool zBuffer) {
    if (!cuts_) return false;
    clear_.Hold(count, rects, flags, colour, z, stencil, viewport, zBuffer);
    return true;
  }

  // The draw in hand, with the state it is submitted with and its vertices
  // lit: the one after those held while a clear is held, else the one
  // place every draw made at once is kept in. Each place grows to the
  // largest draw, then is reused, so frames allocate nothing.
  TDraw& Record(std::uint32_t mode, const TVertexLayout& layout, const void* vertices,
                std::uint32_t vertexCount, const std::uint16_t* indices,
                std::uint32_t indexCount, std::uint32_t cull, const scene::D3DMATRIX& world,
                const scene::D3DMATRIX& view, bool zBuffer, const TVertexLighting& lighting) {
    const std::size_t slot = clear_.Held() ? heldCount_ : 0;
    if (draws_.size() <= slot) draws_.resize(slot + 1);
    TDraw& draw = draws_[slot];
    draw.mode = mode;
    draw.layout = layout;
    draw.vertices = vertices;
    draw.vertexCount = vertexCount;
    draw.indices = indices;
    draw.indexCount = indexCount;
    draw.nearestFirst = cuts_ && zBuffer && mode == glmode::Triangles && indices != nullptr;
    draw.cull = cull;
    draw.world = world;
    draw.view = view;
    if (draw.colours.size() < 4u * vertexCount) draw.colours.resize(4u * vertexCount);
    lighting.Light(world, view, layout, vertices, vertexCount, draw.colours.data());
    return draw;
  }

  // The draw in hand (Record's), with its triangles as the scene gave
  // them: held with the clear (true), or, with no clear held, to be made
  // now by the device (false). A held triangle list or strip that covers
  // every pixel under `projection` leaves out the clear's colour.
  bool Hold(const TTriangleDraw& triangles, const scene::D3DMATRIX& projection) {
    if (!clear_.Held()) return false;
    const TDraw& draw = draws_[heldCount_];
    if (clear_.ColourInQuestion() &&
        (draw.mode == glmode::Triangles || draw.mode == glmode::TriangleStrip)) {
      // A test for each place in the frame's order, so that each draw's
      // surface is kept from frame to frame, not worked out again after
      // another draw's.
      if (coverTests_.size() <= heldCount_) coverTests_.resize(heldCount_ + 1);
      clear_.Drawn(coverTests_[heldCount_].Covers(draw.world, draw.view, projection, triangles),
                   draw.cull == scene::D3DCULL_NONE);
    }
    ++heldCount_;
    return true;
  }

  // Makes the held clear through `makeClear(count, rects, flags, colour,
  // z, stencil)`, then the draws held with it in order through
  // `makeDraw(draw)`; nothing is held after. Returns whether any draw was
  // made, which leaves the device in the last one's state, not the scene's.
  template <typename TMakeClear, typename TMakeDraw>
  bool MakeHeld(TMakeClear&& makeClear, TMakeDraw&& makeDraw) {
    if (!clear_.Held()) return false;
    clear_.Made();
    const std::vector<scene::D3DRECT>& rects = clear_.Rects();
    makeClear(static_cast<std::uint32_t>(rects.size()), rects.empty() ? nullptr : rects.data(),
              clear_.Flags(), clear_.Colour(), clear_.Z(), clear_.Stencil());
    if (heldCount_ == 0) return false;
    for (std::size_t i = 0; i < heldCount_; ++i) makeDraw(static_cast<const TDraw&>(draws_[i]));
    heldCount_ = 0;
    return true;
  }

 private:
  bool cuts_;
  // The draws held with the clear (the first `heldCount_`), or in hand.
  std::vector<TDraw> draws_;
  std::size_t heldCount_ = 0;
  TClearPlan clear_;
  std::vector<TCoverTest> coverTests_;
};

}  // namespace framework
