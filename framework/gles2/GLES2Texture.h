// The display component's texture device on OpenGL ES 2.0 (WebGL 1): device textures as
// texture objects of the current context.
//
// Does: make one 2D texture of the picture's size, RGBA with 8 bits a
// channel (which holds the picture's 256 colours exactly), sampled at the
// nearest texel and repeated, as Direct3D samples by default; put the
// picture in opaque, texel row 0 from the picture's top row.
// After the context was lost and came back, Restore makes the texture
// object again, and the texture list puts the picture in again.
// Deliberately does not: mipmaps, colour keys, or pictures whose sides are
// not powers of two (GLES 2 repeats only those; such a picture is an
// EDirect3DTextureError).
#pragma once

#include <GLES2/gl2.h>

#include <memory>

#include "framework/core/DIB.h"
#include "framework/core/TextureHost.h"
#include "framework/fixedfunction/TextureSurface.h"

namespace framework {

// The layout texels are written in: R, G, B, A bytes, uploaded as GL_RGBA
// (GLES 2 and WebGL 1 have no GL_BGRA).
TTexelFormat GLES2TexelFormat();

std::unique_ptr<TTextureDevice> MakeGLES2TextureDevice();

}  // namespace framework
