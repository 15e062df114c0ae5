#include "framework/gles2/GLES2Texture.h"

#include <cstdint>
#include <type_traits>
#include <vector>

#include "framework/core/Textures.h"

namespace framework {

TTexelFormat GLES2TexelFormat() {
  // Little-endian words: red in the first byte.
  return TTexelFormat{false, 32, 0x000000FFu, 0x0000FF00u, 0x00FF0000u, 0xFF000000u};
}

namespace {

bool PowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

// A texture object sampled as Direct3D samples by default: the nearest
// texel, repeated. 0 when the context makes none.
GLuint MakeTextureObject() {
  GLuint name = 0;
  glGenTextures(1, &name);
  if (name == 0) return 0;
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  return name;
}

static_assert(std::is_same_v<GLuint, std::uint32_t>, "a texture surface holds a GLuint");

class TGLES2Texture final : public TGLFamilyTexture {
 public:
  explicit TGLES2Texture(GLuint name) : TGLFamilyTexture(name) {}
  ~TGLES2Texture() override {
    // A texture object lost with its context is gone already.
    if (glIsTexture(surface_.name)) glDeleteTextures(1, &surface_.name);
  }
  TGLES2Texture(const TGLES2Texture&) = delete;
  TGLES2Texture& operator=(const TGLES2Texture&) = delete;

  bool Load(const TDIB& picture) override {
    const int width = picture.Width(), height = picture.Height();
    std::vector<std::uint8_t> texels(static_cast<std::size_t>(width) *
                                     static_cast<std::size_t>(height) * 4);
    WriteTexels(picture, GLES2TexelFormat(), texels.data(), width * 4, width, height);
    glBindTexture(GL_TEXTURE_2D, surface_.name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 texels.data());
    return true;
  }

  // The context was lost and is back: the texture object went with it and
  // is made again, empty; the picture goes in again on the next Load.
  void Restore() override {
    if (!glIsTexture(surface_.name)) surface_.name = MakeTextureObject();
  }
};

class TGLES2TextureDevice final : public TTextureDevice {
 public:
  std::unique_ptr<TDeviceTexture> CreateTexture(const TDIB& picture) override {
    if (picture.Empty() || !PowerOfTwo(picture.Width()) || !PowerOfTwo(picture.Height())) {
      throw EDirect3DTextureError();
    }
    const GLuint name = MakeTextureObject();
    if (name == 0) throw EDirect3DTextureError();
    return std::make_unique<TGLES2Texture>(name);
  }
};

}  // namespace

std::unique_ptr<TTextureDevice> MakeGLES2TextureDevice() {
  return std::make_unique<TGLES2TextureDevice>();
}

}  // namespace framework
