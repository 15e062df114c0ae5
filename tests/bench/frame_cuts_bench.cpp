// What the frame cuts (framework/fixedfunction/FrameCuts.h) cost a frame on
// the CPU: the terrain's triangles ordered nearest first, and the sky's
// cover test once it has been worked out (a comparison of its positions).
#include <benchmark/benchmark.h>

#include <memory>

#include "framework/fixedfunction/FrameCuts.h"
#include "scene/Frame.h"
#include "scene/SceneSetup.h"
#include "scene/Sky.h"
#include "scene/Terrain.h"

namespace {

struct TGeometry {
  scene::TSkyVertices sky;
  scene::TTerrainVertices terrain;
  scene::TTerrainIndices indices;
};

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
  framework::TNearestFirst order;
  double t = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(order.Order(scene::WorldMatrix(t), scene::ViewMatrix(), draw).data());
    benchmark::DoNotOptimize(order.Indices(draw).data());
    t += 0.033;
  }
}
BENCHMARK(BM_TerrainNearestFirst);

void BM_SkyCoverTest(benchmark::State& state) {
  const auto geometry = Build();
  framework::TTriangleDraw draw;
  draw.strip = true;
  draw.vertices = geometry->sky;
  draw.vertexCount = scene::SkyVertexCount;
  draw.stride = sizeof(scene::D3DLVERTEX);
  scene::D3DMATRIX projection{};
  projection._11 = projection._22 = projection._33 = projection._34 = 1.0f;
  projection._43 = -1.0f;
  framework::TCoverTest test;
  double t = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(test.Covers(scene::WorldMatrix(t), scene::ViewMatrix(), projection, draw));
    t += 0.033;
  }
}
BENCHMARK(BM_SkyCoverTest);

}  // namespace
