// The terrain: a 64 by 64 grid of lit, textured vertices whose heights follow
// a seeded random walk, and the triangle list that covers it.
#pragma once

#include <cstdint>

#include "scene/SceneStorage.h"

namespace scene {

// The generator is set to this seed at the start of every build, so the
// terrain is the same on every run and after every rebuild.
constexpr std::uint32_t TerrainSeed = 1;

// Overwrites both arrays completely, in place; allocates nothing. Leaves
// RandSeed at its value after the 4096th draw (one draw per vertex).
void BuildTerrain(TTerrainVertices& vertices, TTerrainIndices& indices);

}  // namespace scene
