// What the frame cuts (framework/fixedfunction/FrameCuts.h) cost a frame on
// the CPU: the terrain's triangles ordered nearest first, the sky's cover
// test once it has been worked out (a comparison of its positions), and a
// frame's cover tests as the devices hold its draws (the terrain's, then
// the sky's).
#include <benchmark/benchmark.h>

#include <memory>

#include "framework/fixedfunction/FrameCuts.h"
#include "framework/fixedfunction/HeldDraws.h"
#include "scene/Frame.h"
#include "scene/SceneSetup.h"
#include "scene/Sky.h"
#include "scene/Terrain.h"

namespace {

// One frame's vertices and indices come to 220,300 bytes (41,600 sky, 131,072 terrain, 47,628
// indices), so Build puts them on the heap rather than the stack.
struct TGeometry {
  scene::TSkyVertices sky;
  scene::TTerrainVertices terrain;
  scene::TTerrainIndices indices;
};

// The draws below point into these arrays without owning them, so the result must outlive them.
// BuildTerrain reseeds the generator, which gives each benchmark the same terrain.
std::unique_ptr<TGeometry> Build() {
  auto geometry = std::make_unique<TGeometry>();
  scene::BuildSkySphere(geometry->sky);
  scene::BuildTerrain(geometry->terrain, geometry->indices);
  return geometry;
}

void BM_TerrainNearestFirst(benchmark::State& state) {
  const auto geometry = Build();
  framework::TTriangleDraw draw;
  draw.vertices = geometry->terrain;
  draw.vertexCount = scene::TerrainVertexCount;
  draw.stride = sizeof(scene::D3DVERTEX);
  draw.indices = geometry->indices;
  draw.indexCount = scene::TerrainIndexCount;
  // Kept across iterations, as is the draw, so constructing them isn't timed.
  framework::TNearestFirst order;
  double t = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(order.Order(scene::WorldMatrix(t), scene::ViewMatrix(), draw).data());
    benchmark::DoNotOptimize(order.Indices(draw).data());
    // Steps of 0.033 s turn the world a little each time, so no two successive iterations pass the
    // same world matrix; a full turn takes about 190 of them.
    t += 0.033;
  }
}
BENCHMARK(BM_TerrainNearestFirst);

void BM_SkyCoverTest(benchmark::State& state) {
  const auto geometry = Build();
  framework::TTriangleDraw draw;
  // The sky has no index list: its 1300 vertices form 1298 triangles in array order.
  draw.strip = true;
  draw.vertices = geometry->sky;
  draw.vertexCount = scene::SkyVertexCount;
  draw.stride = sizeof(scene::D3DLVERTEX);
  scene::D3DMATRIX projection{};
  // With row vectors this gives z' = z - w and w' = z. ViewMatrix leaves w at 0.1, so a view depth
  // of 0.1 maps to 0, 0.2 maps to 0.5, and far points approach 1.
  projection._11 = projection._22 = projection._33 = projection._34 = 1.0f;
  projection._43 = -1.0f;
  // Lives outside the loop so that what the first call works out is there for the later ones,
  // whose comparison is the cost of interest.
  framework::TCoverTest test;
  double t = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(test.Covers(scene::WorldMatrix(t), scene::ViewMatrix(), projection, draw));
    t += 0.033;
  }
}
BENCHMARK(BM_SkyCoverTest);

void BM_FrameCoverTests(benchmark::State& state) {
  const auto geometry = Build();
  scene::D3DMATRIX projection{};
  projection._11 = projection._22 = projection._33 = projection._34 = 1.0f;
  projection._43 = -1.0f;
  const scene::D3DVIEWPORT7 viewport{0, 0, 1024, 768, 0.0f, 1.0f};
  // Same size as the viewport, so the clear reaches every pixel the draws can touch.
  const scene::D3DRECT whole{0, 0, 1024, 768};
  constexpr std::uint32_t Both = scene::D3DCLEAR_TARGET | scene::D3DCLEAR_ZBUFFER;
  const framework::TVertexLighting lighting;
  framework::THeldDraws<framework::THeldDraw> held(true);
  double t = 0;
  for (auto _ : state) {
    const scene::D3DMATRIX world = scene::WorldMatrix(t);
    // Same order as DrawFrame: clear, terrain, sky.
    held.HoldClear(1, &whole, Both, 0, 1.0f, 0, viewport, true);
    const framework::THeldDraw& terrain = held.Record(
        framework::glmode::Triangles, framework::VertexLayoutOf(scene::D3DFVF_VERTEX),
        geometry->terrain, scene::TerrainVertexCount, geometry->indices,
        scene::TerrainIndexCount, scene::D3DCULL_NONE, world, scene::ViewMatrix(), true, lighting);
    held.Hold(framework::TrianglesOf(terrain), projection);
    const framework::THeldDraw& sky = held.Record(
        framework::glmode::TriangleStrip, framework::VertexLayoutOf(scene::D3DFVF_LVERTEX),
        geometry->sky, scene::SkyVertexCount, nullptr, 0, scene::D3DCULL_NONE, world,
        scene::ViewMatrix(), true, lighting);
    held.Hold(framework::TrianglesOf(sky), projection);
    // Empty callbacks leave the drawing itself out of the time; the call closes each iteration's
    // frame before the next clear is held.
    held.MakeHeld([](std::uint32_t, const scene::D3DRECT*, std::uint32_t, scene::D3DCOLOR, float,
                     std::uint32_t) {},
                  [](const framework::THeldDraw&) {});
    t += 0.033;
  }
}
BENCHMARK(BM_FrameCoverTests);

}  // namespace
