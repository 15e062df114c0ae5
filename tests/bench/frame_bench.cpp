// The cost of one frame on the scene's side: two matrices and the calls
// into a device that does nothing, so what is measured is the frame's own
// work, not drawing.
#include <benchmark/benchmark.h>

#include <memory>

#include "scene/Frame.h"

namespace {

// Accepts every device call and does nothing, except that SetTransform consumes its matrix.
class TNullDevice final : public scene::TDirect3DDevice {
 public:
  void SetViewport(const scene::D3DVIEWPORT7&) override {}
  void SetMaterial(const scene::D3DMATERIAL7&) override {}
  void SetTransform(std::uint32_t, const scene::D3DMATRIX& m) override {
    // The copy is handed to DoNotOptimize so the compiler must really produce the matrix values;
    // otherwise it could drop the arithmetic being timed.
    scene::D3DMATRIX seen = m;
    benchmark::DoNotOptimize(seen);
  }
  void SetRenderState(std::uint32_t, std::uint32_t) override {}
  void SetLight(std::uint32_t, const scene::D3DLIGHT7&) override {}
  void LightEnable(std::uint32_t, std::uint32_t) override {}
  void Clear(std::uint32_t, const scene::D3DRECT*, std::uint32_t, scene::D3DCOLOR, float,
             std::uint32_t) override {}
  void BeginScene() override {}
  void EndScene() override {}
  void SetTexture(std::uint32_t, scene::TTextureSurface*) override {}
  void DrawIndexedPrimitive(std::uint32_t, std::uint32_t, const void*, std::uint32_t,
                            const std::uint16_t*, std::uint32_t, std::uint32_t) override {}
  void DrawPrimitive(std::uint32_t, std::uint32_t, const void*, std::uint32_t,
                     std::uint32_t) override {}
};

class TNullDisplay final : public scene::TFrameDisplay {
 public:
  bool CanDraw() override { return true; }
  scene::TDirect3DDevice& Device() override { return device; }
  std::uint32_t SurfaceWidth() const override { return 1920; }
  std::uint32_t SurfaceHeight() const override { return 1080; }
  bool HasZBuffer() const override { return true; }
  void Flip() override {}
  TNullDevice device;
};

class TNullTexture final : public scene::TTextureSource {
 public:
  // No surface is ever handed out, so ReleaseSurface has nothing to free.
  scene::TTextureSurface* AcquireSurface() override { return nullptr; }
  void ReleaseSurface(scene::TTextureSurface*) override {}
};

// Simulated milliseconds: the first call returns 16, the next 32, wrapping modulo 2^32. The count
// is not reset between benchmark runs, and no system timer is read, so its cost stays out of the
// result.
std::uint32_t ticks = 0;
std::uint32_t Clock() { return ticks += 16; }

struct TGeometry {
  scene::TSkyVertices sky;
  scene::TTerrainVertices terrain;
  scene::TTerrainIndices indices;
};

void BM_DrawFrame(benchmark::State& state) {
  // The arrays take about 220 KB, so they go on the heap rather than the stack. make_unique zeroes
  // them and no builder runs; the null device never reads their contents. Allocation happens
  // before the loop and is not timed.
  auto geometry = std::make_unique<TGeometry>();
  TNullDisplay display;
  TNullTexture terrain, sky;
  for (auto _ : state) {
    scene::DrawFrame(display, &terrain, &sky, geometry->sky, geometry->terrain,
                     geometry->indices, &Clock);
  }
}
BENCHMARK(BM_DrawFrame);

void BM_WorldMatrix(benchmark::State& state) {
  double t = 0.0;
  for (auto _ : state) {
    scene::D3DMATRIX world = scene::WorldMatrix(t);
    benchmark::DoNotOptimize(world);
    // Changing t on each pass keeps the call from being reduced to one constant matrix.
    t += 0.016;
  }
}
BENCHMARK(BM_WorldMatrix);

}  // namespace
