// The scene geometry that the main window holds for its whole life: fixed
// arrays written in place by the builders and drawn as they lie.
#pragma once

#include <cstdint>

#include "scene/Records.h"

namespace scene {

constexpr int TerrainSize = 64;
constexpr int TerrainVertexCount = TerrainSize * TerrainSize;           // 4096
constexpr int TerrainIndexCount = (TerrainSize - 1) * (TerrainSize - 1) * 6;  // 23814
constexpr int SkyVertexCount = 1300;

using TSkyVertices = D3DLVERTEX[SkyVertexCount];
using TTerrainVertices = D3DVERTEX[TerrainVertexCount];
using TTerrainIndices = std::uint16_t[TerrainIndexCount];

}  // namespace scene
