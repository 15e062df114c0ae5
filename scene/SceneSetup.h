// The device state that every frame relies on, set once when the display
// component's drawing surface comes up: viewport, material, projection,
// dithering, ambient light and the one point light, with the sky and terrain
// geometry rebuilt in between. Frames set only the view and world transforms,
// the cull mode and the textures.
#pragma once

#include <cstdint>

#include "scene/Device.h"
#include "scene/SceneStorage.h"

namespace scene {

// Runs the surface set-up in its fixed order; the viewport covers the whole
// surface at the size passed, which is the surface's size at this moment.
void InitializeSurface(TDirect3DDevice& device, std::uint32_t surfaceWidth,
                       std::uint32_t surfaceHeight, TSkyVertices& skyVertices,
                       TTerrainVertices& terrainVertices, TTerrainIndices& terrainIndices);

// Light 0: a white point light beside the terrain with a blue ambient part,
// switched on.
void SetupLight(TDirect3DDevice& device);

}  // namespace scene
