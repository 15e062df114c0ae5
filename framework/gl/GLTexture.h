// The display component's texture device on OpenGL: device textures as GL
// texture objects in the current context.
//
// Does: make one 2D texture of the picture's size, RGBA with 8 bits a
// channel (which holds the picture's 256 colours exactly), sampled at the
// nearest texel and repeated, as Direct3D samples by default; put the
// picture in opaque, texel row 0 from the picture's top row.
// Deliberately does not: mipmaps, colour keys, or pictures larger than GL
// allows (GL keeps its textures for as long as the context lives, so there
// is nothing to restore).
#pragma once

#include <GL/gl.h>

#include <memory>

#include "framework/core/DIB.h"
#include "framework/core/TextureHost.h"
#include "framework/fixedfunction/TextureSurface.h"
#include "framework/gl/GLApi.h"

namespace framework {

// The layout texels are written in: B, G, R, A bytes, uploaded as GL_BGRA.
TTexelFormat GLTexelFormat();

std::unique_ptr<TTextureDevice> MakeGLTextureDevice(TGLApi& gl);

}  // namespace framework
