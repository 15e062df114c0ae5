// The sky: a sphere of pre-lit vertices around the world origin, laid out as
// one triangle strip, with the star texture wrapped twice around it and
// twice from pole to pole.
#pragma once

#include "scene/SceneStorage.h"

namespace scene {

constexpr float SkyRadius = 1000.0f;
constexpr float SkyTileV = 2.0f;    // texture repeats from the top pole to the bottom pole
constexpr float SkyTileU = 2.0f;    // texture repeats around the sphere
constexpr float SkyOffsetV = 0.0f;  // added to every tv
constexpr float SkyOffsetU = 0.0f;  // added to every tu

constexpr int SkyBands = 25;    // polar steps from the top pole to the bottom pole
constexpr int SkyColumns = 26;  // azimuth steps once around, the last meeting the first
static_assert(SkyBands * SkyColumns * 2 == SkyVertexCount);

// The 32-bit polar step pi/25 and azimuth step 2pi/25.
constexpr float SkyBandStep = 0.12566371f;
constexpr float SkyColumnStep = 0.25132743f;

// Overwrites the whole array in place; allocates nothing. Element
// 2 * (i * 26 + j) is the upper vertex of band i at column j, the next one
// the lower vertex of the same column.
void BuildSkySphere(TSkyVertices& vertices);

}  // namespace scene
