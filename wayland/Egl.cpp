#include "wayland/Egl.h"

#include <cstring>
#include <string>

#include "framework/gles2/GLES2Device.h"

namespace wayland {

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
  // A depth buffer of 24 bits where there is one, as the X11 hack's GLX
  // visuals have: Mesa 22's llvmpipe clears a 16-bit one a value at a
  // time, which cost the program about a tenth of its frame. 16 bits
  // where not.
  EGLint count = 0;
  for (const EGLint depth : {24, 16}) {
    const EGLint wanted[] = {EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RENDERABLE_TYPE,
                             EGL_OPENGL_ES2_BIT, EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8,
                             EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 0, EGL_DEPTH_SIZE, depth, EGL_NONE};
    if (eglChooseConfig(display_, wanted, &config_, 1, &count) && count > 0) break;
    count = 0;
  }
  if (count < 1) {
    throw EEglError("EGL has no configuration for OpenGL ES 2 windows with 8-bit colour and a "
                    "depth buffer");
  }
  eglGetConfigAttrib(display_, config_, EGL_DEPTH_SIZE, &depthBits_);
  // Whether it draws at all: the device's shaders in a context of their own.
  EGLContext context = MakeContext();
  const char* extensions = eglQueryString(display_, EGL_EXTENSIONS);
  if (extensions && std::strstr(extensions, "EGL_KHR_surfaceless_context") &&
      eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
    try {
      framework::TGLES2Device device;
    } catch (const framework::EGLES2Error& e) {
      eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      eglDestroyContext(display_, context);
      throw EEglError(std::string("OpenGL ES 2 cannot draw the scene: ") + e.what());
    }
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  }
  eglDestroyContext(display_, context);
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
