// TGLXDisplay: the display component of the XScreenSaver hack, a GLX
// context on an X window, with the GL device and the texture list.
//
// Does: open the X display; draw on the root window, on a window someone
// else made (by id), or on a window of its own, with a GL visual of that
// window (double-buffered, with a depth buffer, where the window's visual
// has one; its own window's visual as -visual asks, where GL can use it),
// placed by X's geometry rules; read the window's size at the start and
// after every ConfigureNotify, drawing on as much of a larger window as GL
// can draw (GL_MAX_VIEWPORT_DIMS): on a window it was given, always in a
// child window at its top left corner that it sizes itself, to at most
// that, since the GL driver cannot even hold a drawable larger and the
// window's owner may resize it at any moment; end on q, Q, Ctrl-C, Escape or the close
// box of its own window; present by swapping buffers, with a swap interval
// of 1 where GLX offers one; overlay the frame rate when asked; wait for X
// events, between frames, for as long as the hack sleeps; report X errors
// once it draws (XErrors.h).
// Deliberately does not: change the display's mode or depth (the hack draws
// at the depth of its window), take input from a window it did not make
// (the XScreenSaver daemon owns that), or lose its surfaces (a GL context
// keeps them), so there is nothing to restore.
#pragma once

#include <X11/Xlib.h>

#include <GL/glx.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "framework/core/TextureHost.h"
#include "framework/gl/GLApi.h"
#include "framework/gl/GLDevice.h"
#include "scene/FrameHost.h"
#include "xscreensaver/FpsOverlay.h"
#include "xscreensaver/HackOptions.h"

namespace hack {

// The hack cannot draw where it was asked to: no X display, no such
// window, no GL visual.
class EHackError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What the X events asked of the hack.
struct TDisplayEvents {
  bool resized = false;  // the drawing surface has a new size
  bool quit = false;     // q, Escape, Ctrl-C or the close box of our own window; the window gone
  bool failed = false;   // an X error after which it cannot draw on (printed already)
};

class TGLXDisplay final : public scene::TFrameDisplay, public framework::TTextureHost {
 public:
  explicit TGLXDisplay(const THackOptions& options);
  ~TGLXDisplay() override;
  TGLXDisplay(const TGLXDisplay&) = delete;
  TGLXDisplay& operator=(const TGLXDisplay&) = delete;

  // Handles the X events that have arrived, without waiting.
  TDisplayEvents HandleEvents();
  // Waits until an X event arrives, `stop` (a descriptor) is readable or
  // `nanoseconds` have passed, whichever is first.
  void WaitForEvents(long nanoseconds, int stop);
  // The hack slept this long between frames (for -fps's load).
  void Slept(double seconds);
  // What GL draws on: the child in a window it was given, else the window.
  Window GLWindow() const { return child_ != 0 ? child_ : window_; }
  framework::TGLApi& GL() { return *gl_; }

  bool CanDraw() override { return width_ > 0 && height_ > 0 && !gone_; }
  scene::TDirect3DDevice& Device() override { return device_; }
  std::uint32_t SurfaceWidth() const override { return width_; }
  std::uint32_t SurfaceHeight() const override { return height_; }
  bool HasZBuffer() const override { return zBuffer_; }
  void Flip() override;

  framework::TTextureList& Textures() override { return textures_; }

 private:
  void OpenOwnWindow(const THackOptions& options, XVisualInfo*& visual);
  void ReportXErrors();
  XVisualInfo* VisualOfWindow(Window window);
  // The visual -visual names, if GL can draw on it; null for the default choice.
  XVisualInfo* ChosenVisual(const TVisualChoice& choice);
  void ReadSize();
  // The part of a window `width` by `height` it draws on: all of it, up
  // to what GL can draw.
  void TakeSize(int width, int height);
  void SetSwapInterval();

  Display* display_ = nullptr;
  Window window_ = 0;
  Window child_ = 0;  // where GL draws in a window it was given
  bool ownWindow_ = false;
  Colormap colormap_ = 0;
  Atom deleteWindow_ = 0;
  int glxErrorBase_ = 0;
  GLXContext context_ = nullptr;
  bool doubleBuffered_ = false;
  bool zBuffer_ = false;
  bool gone_ = false;
  std::uint32_t width_ = 0, height_ = 0;
  // GL_MAX_VIEWPORT_DIMS of the context.
  std::uint32_t maxWidth_ = 0, maxHeight_ = 0;
  std::unique_ptr<framework::TGLApi> gl_;
  framework::TGLDevice device_;
  framework::TTextureList textures_;
  std::unique_ptr<TFpsOverlay> fps_;
};

}  // namespace hack
