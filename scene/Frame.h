// One frame of the saver: camera and turning world from the clock, clear,
// terrain with its texture, sky with its texture, present. Everything drawn
// was prepared by the surface set-up; a frame computes two matrices and
// allocates nothing.
#pragma once

#include "scene/Device.h"
#include "scene/FrameHost.h"
#include "scene/SceneStorage.h"

namespace scene {

// The fixed camera: tilted down half a radian, x narrowed to 0.75, moved 5
// along x and z, homogeneous scale 0.1.
D3DMATRIX ViewMatrix();

// A turn of t radians about the vertical axis through the origin.
D3DMATRIX WorldMatrix(double t);

// Sets the view, then the world transform for time t in seconds.
void SetFrameTransforms(TDirect3DDevice& device, double t);

// Puts the x87 unit back in its initial state (exceptions masked, 64-bit
// precision, round to nearest, empty stack): the device's code expects it so
// around the scene, whatever the program's own arithmetic left behind. Does
// nothing where there is no x87 unit.
void ResetFloatingPointUnit();

// Draws one frame if the display component can draw now; otherwise does
// nothing, not even read the clock. The texture surfaces taken are released
// at the end, also when a step throws.
void DrawFrame(TFrameDisplay& dxdraw, TTextureSource* terrainTexture, TTextureSource* skyTexture,
               const TSkyVertices& skyVertices, const TTerrainVertices& terrainVertices,
               const TTerrainIndices& terrainIndices, TTickCount clock);

}  // namespace scene
