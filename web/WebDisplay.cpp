/*
 * Opens a WebGL context on a canvas and keeps the device, the textures and the drawing buffer in
 * step with what the browser does to it. The browser's callbacks only set flags; the work waits
 * for the frame, where FollowCanvasSize takes up a new size and CanDraw a context that came back.
 * CanDraw is therefore more than a test: it may rebuild the device and the textures before it
 * answers true.
 */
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
  // Emscripten reports failure as zero or a negative handle.
  if (context <= 0) return nullptr;
  return std::unique_ptr<TWebDisplay>(new TWebDisplay(selector, context));
}

// The selector is kept as a bare pointer and used until the destructor, so its text must outlive
// the display; quellmoor_start passes a literal.
TWebDisplay::TWebDisplay(const char* selector, EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context)
    : selector_(selector), context_(context) {
  emscripten_webgl_make_context_current(context_);
  device_ = std::make_unique<framework::TGLES2Device>();
  GLint depthBits = 0;
  // The depth attribute is only a request; this asks what the context really got.
  glGetIntegerv(GL_DEPTH_BITS, &depthBits);
  zBuffer_ = depthBits > 0;
  EmscriptenVisibilityChangeEvent visibility;
  // The event tells only of changes, so the state at the start is read here; if that fails, the
  // page counts as visible.
  hidden_ = emscripten_get_visibility_status(&visibility) == EMSCRIPTEN_RESULT_SUCCESS &&
            visibility.hidden;
  Listen(true);
  // resized_ starts true, so this call does measure the canvas, and Reset below gets its size.
  FollowCanvasSize();
  device_->Reset(width_, height_, zBuffer_);
}

TWebDisplay::~TWebDisplay() {
  Listen(false);
  textures_.DropDeviceTextures();
  device_.reset();
  emscripten_webgl_destroy_context(context_);
}

namespace {

TWebDisplay& Of(void* display) { return *static_cast<TWebDisplay*>(display); }

}  // namespace

EM_BOOL TWebDisplay::ContextLost(int, const void*, void* display) {
  Of(display).lost_ = true;
  // Forgets an earlier return, so that only one after this loss lets CanDraw rebuild.
  Of(display).restored_ = false;
  return EM_TRUE;  // the default prevented: the browser may give it back
}

EM_BOOL TWebDisplay::ContextRestored(int, const void*, void* display) {
  Of(display).restored_ = true;
  return EM_TRUE;
}

EM_BOOL TWebDisplay::VisibilityChanged(int, const EmscriptenVisibilityChangeEvent* event,
                                       void* display) {
  Of(display).hidden_ = event->hidden;
  return EM_FALSE;
}

EM_BOOL TWebDisplay::Resized(int, const EmscriptenUiEvent*, void* display) {
  Of(display).resized_ = true;
  return EM_FALSE;
}

void TWebDisplay::Listen(bool listen) {
  // Without a callback, each call takes the display's listener away.
  void* self = listen ? this : nullptr;
  emscripten_set_webglcontextlost_callback(selector_, self, false,
                                           listen ? &ContextLost : nullptr);
  emscripten_set_webglcontextrestored_callback(selector_, self, false,
                                               listen ? &ContextRestored : nullptr);
  emscripten_set_visibilitychange_callback(self, false, listen ? &VisibilityChanged : nullptr);
  emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, self, false,
                                 listen ? &Resized : nullptr);
}

bool TWebDisplay::FollowCanvasSize() {
  if (!resized_) return false;
  resized_ = false;
  double cssWidth = 0, cssHeight = 0;
  emscripten_get_element_css_size(selector_, &cssWidth, &cssHeight);
  const double ratio = emscripten_get_device_pixel_ratio();
  // Rounded to the nearest pixel: 300.5 CSS pixels at a ratio of 1.5 are 450.75, so 451.
  const auto width = static_cast<std::uint32_t>(std::lround(cssWidth * ratio));
  const auto height = static_cast<std::uint32_t>(std::lround(cssHeight * ratio));
  // Setting a canvas's size clears it even when the size is the same, so an unchanged one stops
  // here.
  if (width == width_ && height == height_) return false;
  width_ = width;
  height_ = height;
  emscripten_set_canvas_element_size(selector_, static_cast<int>(width), static_cast<int>(height));
  if (device_) device_->SetSurfaceSize(width_, height_);
  return true;
}

bool TWebDisplay::CanDraw() {
  if (hidden_ || width_ == 0 || height_ == 0) return false;
  if (lost_) {
    // Lost again before this frame (or not back yet): nothing to draw on.
    if (!restored_ || emscripten_is_webgl_context_lost(context_)) return false;
    RestoreSurfaces();
  }
  return true;
}

void TWebDisplay::RestoreSurfaces() {
  lost_ = restored_ = false;
  // The handle outlives the loss; it must be current before the new device makes its GL objects.
  emscripten_webgl_make_context_current(context_);
  // Everything made on the context went with it: a new device, new
  // texture objects, the pictures put in again.
  device_ = std::make_unique<framework::TGLES2Device>();
  device_->Reset(width_, height_, zBuffer_);
  textures_.RestoreDeviceTextures();
  textures_.LoadPictures();
  if (OnInitializeSurface) OnInitializeSurface();
}

void TWebDisplay::Flip() {
  if (++frames_ == 1) {
    EM_ASM({
      if (Module["onFirstFrame"]) Module["onFirstFrame"]();
    });
  }
}

}  // namespace web
