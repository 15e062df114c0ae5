#include "wayland/Egl.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "framework/gles2/GLES2Device.h"

namespace wayland {

namespace {

EGLint Attribute(EGLDisplay display, EGLConfig config, EGLint attribute) {
  EGLint value = 0;
  return eglGetConfigAttrib(display, config, attribute, &value) ? value : 0;
}

// The least of GL's largest renderbuffer and viewport sides in the
// current context; `otherwise` where GL tells none.
std::uint32_t ReadMaxSide(std::uint32_t otherwise) {
  GLint renderbuffer = 0, viewport[2] = {0, 0};
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
  const GLint side = std::min({renderbuffer, viewport[0], viewport[1]});
  return side > 0 ? static_cast<std::uint32_t>(side) : otherwise;
}

}  // namespace

// EGL sorts the configurations with the most colour bits first, which
// on Mesa are 10 bits a channel: every pixel would then be packed into
// 2101010 and shown so by the compositor, at more cost a frame than the
// whole difference between 8-bit and 10-bit colour is worth to a scene of
// 16-bit textures. So of those it gives, the one of 8 bits a channel and
// no alpha, as the X11 hack's visuals have; with a depth buffer of 24
// bits where there is one (Mesa 22's llvmpipe clears a 16-bit one a value
// at a time, about a tenth of a frame), and no stencil. Where there is no
// 8-bit one, EGL's first.
EGLConfig TEgl::ChooseConfig(EGLDisplay display) {
  const EGLint wanted[] = {EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT,
                           EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 0,
                           EGL_DEPTH_SIZE, 16, EGL_NONE};
  EGLint count = 0;
  if (!eglChooseConfig(display, wanted, nullptr, 0, &count) || count < 1) return nullptr;
  std::vector<EGLConfig> configs(static_cast<std::size_t>(count));
  if (!eglChooseConfig(display, wanted, configs.data(), count, &count) || count < 1) return nullptr;
  configs.resize(static_cast<std::size_t>(count));
  const auto rank = [display](EGLConfig config) {
    const auto is = [&](EGLint attribute, EGLint value) {
      return Attribute(display, config, attribute) == value ? 1 : 0;
    };
    const int eightBits = is(EGL_RED_SIZE, 8) & is(EGL_GREEN_SIZE, 8) & is(EGL_BLUE_SIZE, 8);
    return eightBits * 8 + is(EGL_ALPHA_SIZE, 0) * 4 + is(EGL_DEPTH_SIZE, 24) * 2 +
           is(EGL_STENCIL_SIZE, 0);
  };
  EGLConfig best = configs.front();
  int bestRank = rank(best);
  for (EGLConfig config : configs) {
    if (const int r = rank(config); r > bestRank) {
      best = config;
      bestRank = r;
    }
  }
  return best;
}

TEgl::TEgl(wl_display* display) {
  display_ = eglGetDisplay(reinterpret_cast<EGLNativeDisplayType>(display));
  if (display_ == EGL_NO_DISPLAY) throw EEglError("EGL has no display for Wayland (eglGetDisplay)");
  EGLint major = 0, minor = 0;
  if (!eglInitialize(display_, &major, &minor)) {
    display_ = EGL_NO_DISPLAY;
    throw EEglError("EGL cannot start on this compositor's display (eglInitialize failed; "
                    "is Mesa's libegl-mesa0 installed?)");
  }
  if (!eglBindAPI(EGL_OPENGL_ES_API)) throw EEglError("EGL offers no OpenGL ES (eglBindAPI)");
  config_ = ChooseConfig(display_);
  if (config_ == nullptr) {
    throw EEglError("EGL has no configuration for OpenGL ES 2 windows with 8-bit colour and a "
                    "depth buffer");
  }
  eglGetConfigAttrib(display_, config_, EGL_DEPTH_SIZE, &depthBits_);
  const char* extensions = eglQueryString(display_, EGL_EXTENSIONS);
  // A swap without damage is a partial update to Mesa's Wayland EGL for
  // llvmpipe (Mesa 25), which then copies the whole last frame into the
  // new buffer before it copies the new frame over it.
  struct TDamageSwap {
    const char* extension;
    const char* function;
  };
  for (const TDamageSwap swap : {TDamageSwap{"EGL_KHR_swap_buffers_with_damage",
                                             "eglSwapBuffersWithDamageKHR"},
                                 TDamageSwap{"EGL_EXT_swap_buffers_with_damage",
                                             "eglSwapBuffersWithDamageEXT"}}) {
    if (swapWithDamage_ == nullptr && extensions && std::strstr(extensions, swap.extension)) {
      swapWithDamage_ =
          reinterpret_cast<PFNEGLSWAPBUFFERSWITHDAMAGEKHRPROC>(eglGetProcAddress(swap.function));
    }
  }
  // Whether it draws at all: the device's shaders in a context of their own.
  EGLContext context = MakeContext();
  if (extensions && std::strstr(extensions, "EGL_KHR_surfaceless_context") &&
      eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
    try {
      framework::TGLES2Device device;
      maxSide_ = ReadMaxSide(maxSide_);
    } catch (const framework::EGLES2Error& e) {
      eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      eglDestroyContext(display_, context);
      throw EEglError(std::string("OpenGL ES 2 cannot draw the scene: ") + e.what());
    }
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  }
  eglDestroyContext(display_, context);
}

void TEgl::Swap(EGLSurface surface, int width, int height) const {
  EGLint whole[] = {0, 0, width, height};
  if (swapWithDamage_ == nullptr || !swapWithDamage_(display_, surface, whole, 1)) {
    eglSwapBuffers(display_, surface);
  }
}

TEgl::~TEgl() {
  if (display_ != EGL_NO_DISPLAY) {
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglTerminate(display_);
  }
}

EGLContext TEgl::MakeContext() const {
  const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  EGLContext context = eglCreateContext(display_, config_, EGL_NO_CONTEXT, attributes);
  if (context == EGL_NO_CONTEXT) throw EEglError("EGL gives no OpenGL ES 2 context");
  return context;
}

}  // namespace wayland
