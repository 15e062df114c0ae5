// Time of one build of each piece of scene geometry; both run once per
// surface initialisation, so microseconds are what we expect.
#include <benchmark/benchmark.h>

#include "scene/Sky.h"
#include "scene/Terrain.h"

namespace {

void BM_BuildTerrain(benchmark::State& state) {
  static scene::TTerrainVertices vertices;
  static scene::TTerrainIndices indices;
  for (auto _ : state) {
    scene::BuildTerrain(vertices, indices);
    benchmark::DoNotOptimize(vertices);
    benchmark::DoNotOptimize(indices);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BuildTerrain)->Unit(benchmark::kMicrosecond);

void BM_BuildSkySphere(benchmark::State& state) {
  static scene::TSkyVertices vertices;
  for (auto _ : state) {
    scene::BuildSkySphere(vertices);
    benchmark::DoNotOptimize(vertices);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BuildSkySphere)->Unit(benchmark::kMicrosecond);

}  // namespace
