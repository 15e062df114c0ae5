// TEgl: EGL on the compositor's connection, for OpenGL ES 2 with a depth
// buffer, and the contexts and window surfaces the outputs draw on.
//
// Does: check at the start that it can draw at all (a context made current
// without a surface, and the GLES 2 device's shaders made in it), so that a
// program that cannot draw says so before it shows anything; make one
// context for each surface, and never wait in a swap (swap interval 0: the
// compositor's frame callbacks pace the frames); swap a frame with its
// damage, the whole surface, where EGL takes damage; tell GL's largest
// buffer side, read in that first context.
// Deliberately does not: share contexts between surfaces, or draw with
// multisampling (the Windows build's device does not either).
#pragma once

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <wayland-client.h>

#include <cstdint>
#include <stdexcept>

namespace wayland {

// EGL or GLES 2 cannot draw; the message is the one line to print.
class EEglError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TEgl {
 public:
  explicit TEgl(wl_display* display);
  ~TEgl();
  TEgl(const TEgl&) = delete;
  TEgl& operator=(const TEgl&) = delete;

  EGLDisplay Display() const { return display_; }
  EGLConfig Config() const { return config_; }
  bool HasDepth() const { return depthBits_ > 0; }
  // GL's largest width or height of what it draws on: the least of its
  // largest renderbuffer and viewport.
  std::uint32_t MaxSide() const { return maxSide_; }
  // A new GLES 2 context; throws EEglError.
  EGLContext MakeContext() const;
  // Shows the frame drawn on `surface`, `width` x `height` pixels, all of
  // it new.
  void Swap(EGLSurface surface, int width, int height) const;

 private:
  static EGLConfig ChooseConfig(EGLDisplay display);

  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLConfig config_ = nullptr;
  EGLint depthBits_ = 0;
  // Where it cannot be read (no surfaceless context), what every GPU of
  // the last fifteen years draws.
  std::uint32_t maxSide_ = 8192;
  PFNEGLSWAPBUFFERSWITHDAMAGEKHRPROC swapWithDamage_ = nullptr;
};

}  // namespace wayland
