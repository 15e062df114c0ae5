// TWebDisplay: the display component of the web page, a WebGL 1 context on
// the page's canvas, with the WebGL device and the texture list.
//
// Does: make the context (opaque, with a depth buffer, without
// antialiasing, which the Windows build's device does not do either); keep
// the canvas's drawing buffer the size of the canvas on the screen, in
// device pixels (looked at again when the window's size changes); draw only
// while the page is visible and the context is not lost; count the frames
// presented.
// Lost and restored, as the Windows build's display component does with
// its surfaces: when the browser takes the context away, the display asks
// it to keep the right to give it back (the event's default prevented) and
// refuses to draw; when it is back, the can-draw test makes the device
// again (shaders, buffers), has each texture make its texture object again
// and puts the pictures back in, and raises the surface set-up handler, so
// that the frame then draws as before.
// Deliberately does not: present anything itself (the browser shows the
// canvas when the animation frame's callback returns), say anything about
// a lost context (the page's script does), or take input (the page's
// script does that).
#pragma once

#include <emscripten/html5.h>

#include <cstdint>
#include <functional>
#include <memory>

#include "framework/core/TextureHost.h"
#include "framework/gles2/GLES2Device.h"
#include "scene/FrameHost.h"

namespace web {

class TWebDisplay final : public scene::TFrameDisplay, public framework::TTextureHost {
 public:
  // The display on the canvas that `selector` names; none when the browser
  // gives no WebGL context there.
  static std::unique_ptr<TWebDisplay> Open(const char* selector);
  ~TWebDisplay() override;
  TWebDisplay(const TWebDisplay&) = delete;
  TWebDisplay& operator=(const TWebDisplay&) = delete;

  // Follows the canvas's size on the screen; true when the drawing buffer
  // took a new size (the scene's surface set-up is then to run again).
  bool FollowCanvasSize();
  std::uint32_t FramesPresented() const { return frames_; }

  // Raised when the surface is back after the context was lost, once the
  // device and the textures are made again: the device's state is to be
  // set up again.
  std::function<void()> OnInitializeSurface;

  bool CanDraw() override;
  scene::TDirect3DDevice& Device() override { return *device_; }
  std::uint32_t SurfaceWidth() const override { return width_; }
  std::uint32_t SurfaceHeight() const override { return height_; }
  bool HasZBuffer() const override { return zBuffer_; }
  void Flip() override;

  framework::TTextureList& Textures() override { return textures_; }

 private:
  TWebDisplay(const char* selector, EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context);
  void Listen(bool listen);
  static EM_BOOL ContextLost(int, const void*, void* display);
  static EM_BOOL ContextRestored(int, const void*, void* display);
  static EM_BOOL VisibilityChanged(int, const EmscriptenVisibilityChangeEvent* event,
                                   void* display);
  static EM_BOOL Resized(int, const EmscriptenUiEvent*, void* display);
  // The context is back: the device and texture objects made again, the
  // pictures in, the set-up handler raised.
  void RestoreSurfaces();

  const char* selector_;
  EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context_;
  std::unique_ptr<framework::TGLES2Device> device_;
  framework::TTextureList textures_;
  bool zBuffer_ = false;
  std::uint32_t width_ = 0, height_ = 0;
  std::uint32_t frames_ = 0;
  bool hidden_ = false;
  bool resized_ = true;
  bool lost_ = false, restored_ = false;
};

}  // namespace web
