/*
 * Turns pictures into GL texture objects that the scene can draw with. The device makes a named
 * object with its sampling set but no texels; the texture it returns owns that name, and its Load
 * converts a picture in a buffer on the CPU and uploads it as level 0. Both keep a reference to
 * one TGLApi, which must outlive them.
 */
#include "framework/gl/GLTexture.h"

#include <cstdint>
#include <type_traits>
#include <vector>

#include "framework/core/DIB.h"
#include "framework/core/Textures.h"

#ifndef GL_BGRA
#define GL_BGRA 0x80E1
#endif

namespace framework {

// On a little-endian machine the mask 0x000000FF is the first byte and 0xFF000000 the last, which
// gives the order GL_BGRA reads.
TTexelFormat GLTexelFormat() {
  return TTexelFormat{false, 32, 0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u};
}

namespace {

static_assert(std::is_same_v<GLuint, std::uint32_t>, "a texture surface holds a GLuint");

class TGLTexture final : public TGLFamilyTexture {
 public:
  TGLTexture(TGLApi& gl, GLuint name) : TGLFamilyTexture(name), gl_(gl) {}
  ~TGLTexture() override { gl_.DeleteTexture(surface_.name); }
  // A copy would delete the same GL name twice.
  TGLTexture(const TGLTexture&) = delete;
  TGLTexture& operator=(const TGLTexture&) = delete;

  // A GL texture is never lost: the picture always goes in.
  bool Load(const TDIB& picture) override {
    const int width = picture.Width(), height = picture.Height();
    // The factors are widened before multiplying, so the product is not an int. At 4 bytes a
    // texel, 256 by 128 takes 131072 bytes.
    texels_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
    WriteTexels(picture, GLTexelFormat(), texels_.data(), width * 4, width, height);
    gl_.BindTexture(GL_TEXTURE_2D, surface_.name);
    gl_.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl_.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                   texels_.data());
    return true;
  }

  void Restore() override {}

 private:
  TGLApi& gl_;
  std::vector<std::uint8_t> texels_;
};

class TGLTextureDevice final : public TTextureDevice {
 public:
  explicit TGLTextureDevice(TGLApi& gl) : gl_(gl) {}

  std::unique_ptr<TDeviceTexture> CreateTexture(const TDIB& picture) override {
    // Checked before a name is generated, so a refused picture leaves none behind.
    if (picture.Empty()) throw EDirect3DTextureError();
    const GLuint name = gl_.GenTexture();
    if (name == 0) throw EDirect3DTextureError();
    gl_.BindTexture(GL_TEXTURE_2D, name);
    // GL's default minifying filter reads mipmaps; with level 0 alone the texture would be
    // incomplete.
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    return std::make_unique<TGLTexture>(gl_, name);
  }

 private:
  TGLApi& gl_;
};

}  // namespace

std::unique_ptr<TTextureDevice> MakeGLTextureDevice(TGLApi& gl) {
  return std::make_unique<TGLTextureDevice>(gl);
}

}  // namespace framework
