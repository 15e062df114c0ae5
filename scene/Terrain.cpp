#include "scene/Terrain.h"

#include <cfloat>

#include "scene/Random.h"

namespace scene {

// A height must be rounded to 32 bits when it is stored, before the next one
// reads it; x87 code may carry the wider value on in a register.
static_assert(FLT_EVAL_METHOD == 0, "the terrain must be built with SSE arithmetic, not x87");

namespace {

constexpr int Half = TerrainSize / 2;  // the grid is centred: x and z run from -32 to 31

float GridCoordinate(int n) { return static_cast<float>(n - Half); }

}  // namespace

void BuildTerrain(TTerrainVertices& vertices, TTerrainIndices& indices) {
  const D3DVECTOR normal = MakeVector(0.0f, 1.0f, 0.0f);
  RandSeed = TerrainSeed;

  // Row 0: the heights are the draws themselves; the texture coordinates
  // are the vertex's own x and z.
  for (int j = 0; j < TerrainSize; ++j) {
    const float r = static_cast<float>(Random());
    vertices[j] = MakeVertex(MakeVector(GridCoordinate(0), r, GridCoordinate(j)), normal,
                             GridCoordinate(0), GridCoordinate(j));
  }

  for (int i = 1; i < TerrainSize; ++i) {
    D3DVERTEX* const row = &vertices[i * TerrainSize];
    const D3DVERTEX* const previous = row - TerrainSize;

    // Column 0 is a draw too, again textured with its own x and z.
    const float r0 = static_cast<float>(Random());
    row[0] = MakeVertex(MakeVector(GridCoordinate(i), r0, GridCoordinate(0)), normal,
                        GridCoordinate(i), GridCoordinate(0));

    for (int j = 1; j < TerrainSize; ++j) {
      const double r = Random();
      // The height is evaluated in double and rounded to 32 bits once, when
      // stored; float arithmetic would round at each step and drift across
      // the grid. The stored neighbours are floats and r has 32 significant
      // bits. For the heights this seed gives (none so close to zero that
      // its last bit lies far below r's), the sum, the halving, the added 0.5
      // and the subtracted draw are all exact in double, so each height is
      // the exact value rounded once: the unit test checks every one against
      // an exact reference. Other values could be rounded on the way too. The
      // halving is a division, so no multiply-add is formed.
      const double sum = static_cast<double>(row[j - 1].y) + static_cast<double>(previous[j].y);
      const double mean = sum / 2.0;
      const double height = (mean + 0.5) - r;
      row[j] = MakeVertex(MakeVector(GridCoordinate(i), static_cast<float>(height), GridCoordinate(j)),
                          normal, static_cast<float>(i) / 4.0f, static_cast<float>(j) / 4.0f);
    }
  }

  // Two triangles per grid square, (a, a+1, a+64) and (a+64, a+1, a+65).
  int k = 0;
  for (int i = 0; i < TerrainSize - 1; ++i) {
    for (int j = 0; j < TerrainSize - 1; ++j) {
      const auto a = static_cast<std::uint16_t>(i * TerrainSize + j);
      const auto right = static_cast<std::uint16_t>(a + 1);
      const auto below = static_cast<std::uint16_t>(a + TerrainSize);
      const auto diagonal = static_cast<std::uint16_t>(a + TerrainSize + 1);
      indices[k++] = a;
      indices[k++] = right;
      indices[k++] = below;
      indices[k++] = below;
      indices[k++] = right;
      indices[k++] = diagonal;
    }
  }
}

}  // namespace scene
