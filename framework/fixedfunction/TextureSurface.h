// What the GL-family backends' textures share: the texture surface their
// devices bind, a GL texture object's name, and a device texture that hands
// its one surface out as a counted reference. No GL calls: each backend
// makes, fills and deletes the texture object itself.
#pragma once

#include <cstdint>

#include "framework/core/TextureHost.h"
#include "scene/Device.h"

// A texture surface as a GL-family device binds it.
struct scene::TTextureSurface {
  std::uint32_t name = 0;  // GL's texture object (a GLuint)
};

namespace framework {

class TGLFamilyTexture : public TDeviceTexture {
 public:
  scene::TTextureSurface* AddRefSurface() final {
    ++references_;
    return &surface_;
  }

  void ReleaseSurface(scene::TTextureSurface* surface) final {
    if (surface == &surface_ && references_ > 0) --references_;
  }

 protected:
  explicit TGLFamilyTexture(std::uint32_t name) { surface_.name = name; }

  scene::TTextureSurface surface_;

 private:
  int references_ = 0;
};

}  // namespace framework
