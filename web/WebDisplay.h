// TWebDisplay: the display component of the web page, a WebGL 1 context on
// the page's canvas, with the WebGL device and the texture list.
//
// Does: make the context (opaque, with a depth buffer, without
// antialiasing, which the Windows build's device does not do either); keep
// the canvas's drawing buffer the size of the canvas on the screen, in
// device pixels; draw only while the page is visible and the context is
// not lost; count the frames presented.
// Deliberately does not: present anything itself (the browser shows the
// canvas when the animation frame's callback returns), bring a lost
// context back, or take input (the page's script does that).
#pragma once

#include <emscripten/html5.h>

#include <cstdint>
#include <memory>

#include "framework/core/TextureHost.h"
#include "framework/webgl/WebGLDevice.h"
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

  bool CanDraw() override;
  scene::TDirect3DDevice& Device() override { return *device_; }
  std::uint32_t SurfaceWidth() const override { return width_; }
  std::uint32_t SurfaceHeight() const override { return height_; }
  bool HasZBuffer() const override { return zBuffer_; }
  void Flip() override;

  framework::TTextureList& Textures() override { return textures_; }

 private:
  TWebDisplay(const char* selector, EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context);

  const char* selector_;
  EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context_;
  std::unique_ptr<framework::TWebGLDevice> device_;
  framework::TTextureList textures_;
  bool zBuffer_ = false;
  std::uint32_t width_ = 0, height_ = 0;
  std::uint32_t frames_ = 0;
};

}  // namespace web
