// The display component's texture device on DirectDraw 7 and Direct3D 7:
// device textures as IDirectDrawSurface7 texture surfaces.
//
// Does: pick, from the formats the 3D device enumerates, one that holds the
// picture's 256 colours exactly wherever the device offers one (32-bit RGB,
// 24-bit RGB, or 8-bit palettized), else the RGB format with the most colour
// bits; make one surface of the picture's size without mipmaps, managed by
// Direct3D on a hardware device and in system memory on a software one, so
// that it survives where the device can keep it; put the picture in opaque
// (alpha all set, no colour key); restore the surface after a loss.
// Deliberately does not: mipmaps, colour keys, stretching pictures to a
// device's size limits (a picture larger than the device allows is an
// error), or holding references to the DirectDraw object or the device (the
// display component owns both and drops its device textures before them).
#pragma once

#include <memory>

#include "framework/core/TextureHost.h"

struct IDirectDraw7;
struct IDirect3DDevice7;

namespace framework {

std::unique_ptr<TTextureDevice> MakeDirectDrawTextureDevice(IDirectDraw7* ddraw,
                                                            IDirect3DDevice7* device);

}  // namespace framework
