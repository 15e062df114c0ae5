#include "web/WebDisplay.h"

#include <emscripten.h>

#include <cmath>

namespace web {

std::unique_ptr<TWebDisplay> TWebDisplay::Open(const char* selector) {
  EmscriptenWebGLContextAttributes attributes;
  emscripten_webgl_init_context_attributes(&attributes);
  attributes.alpha = false;
  attributes.depth = true;
  attributes.stencil = false;
  attributes.antialias = false;
  attributes.premultipliedAlpha = false;
  attributes.preserveDrawingBuffer = false;
  attributes.majorVersion = 1;
  attributes.minorVersion = 0;
  const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context =
      emscripten_webgl_create_context(selector, &attributes);
  if (context <= 0) return nullptr;
  return std::unique_ptr<TWebDisplay>(new TWebDisplay(selector, context));
}

TWebDisplay::TWebDisplay(const char* selector, EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context)
    : selector_(selector), context_(context) {
  emscripten_webgl_make_context_current(context_);
  device_ = std::make_unique<framework::TWebGLDevice>();
  GLint depthBits = 0;
  glGetIntegerv(GL_DEPTH_BITS, &depthBits);
  zBuffer_ = depthBits > 0;
  FollowCanvasSize();
  device_->Reset(width_, height_, zBuffer_);
}

TWebDisplay::~TWebDisplay() {
  textures_.DropDeviceTextures();
  device_.reset();
  emscripten_webgl_destroy_context(context_);
}

bool TWebDisplay::FollowCanvasSize() {
  double cssWidth = 0, cssHeight = 0;
  emscripten_get_element_css_size(selector_, &cssWidth, &cssHeight);
  const double ratio = emscripten_get_device_pixel_ratio();
  const auto width = static_cast<std::uint32_t>(std::lround(cssWidth * ratio));
  const auto height = static_cast<std::uint32_t>(std::lround(cssHeight * ratio));
  if (width == width_ && height == height_) return false;
  width_ = width;
  height_ = height;
  emscripten_set_canvas_element_size(selector_, static_cast<int>(width), static_cast<int>(height));
  if (device_) device_->SetSurfaceSize(width_, height_);
  return true;
}

bool TWebDisplay::CanDraw() {
  EmscriptenVisibilityChangeEvent visibility;
  if (emscripten_get_visibility_status(&visibility) == EMSCRIPTEN_RESULT_SUCCESS &&
      visibility.hidden) {
    return false;
  }
  return width_ > 0 && height_ > 0 && !emscripten_is_webgl_context_lost(context_);
}

void TWebDisplay::Flip() {
  if (++frames_ == 1) {
    EM_ASM({
      if (Module["onFirstFrame"]) Module["onFirstFrame"]();
    });
  }
}

}  // namespace web
