#include "wayland/OutputView.h"

#include <algorithm>

#include "fractional-scale-v1-client-protocol.h"
#include "framework/gles2/GLES2Texture.h"
#include "framework/posix/Clock.h"
#include "scene/Frame.h"
#include "scene/SceneSetup.h"
#include "wayland/BufferSize.h"
#include "wayland/WaylandLog.h"
#include "viewporter-client-protocol.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace wayland {

namespace {

TOutputView& Of(void* data) { return *static_cast<TOutputView*>(data); }

// The size of a toplevel the compositor leaves to the program.
constexpr std::int32_t WindowWidth = 1280, WindowHeight = 720;

}  // namespace

// The listeners reach the view's private parts through these.
struct TOutputViewEvents {
  static void LayerConfigure(void* data, zwlr_layer_surface_v1* layer, std::uint32_t serial,
                             std::uint32_t width, std::uint32_t height) {
    zwlr_layer_surface_v1_ack_configure(layer, serial);
    Of(data).Configure(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height));
  }
  static void LayerClosed(void* data, zwlr_layer_surface_v1*) { Of(data).closed_ = true; }
  static void XdgConfigure(void* data, xdg_surface* surface, std::uint32_t serial) {
    xdg_surface_ack_configure(surface, serial);
    TOutputView& view = Of(data);
    view.Configure(view.pendingWidth_ > 0 ? view.pendingWidth_ : WindowWidth,
                   view.pendingHeight_ > 0 ? view.pendingHeight_ : WindowHeight);
  }
  static void ToplevelConfigure(void* data, xdg_toplevel*, std::int32_t width,
                                std::int32_t height, wl_array*) {
    Of(data).pendingWidth_ = width;
    Of(data).pendingHeight_ = height;
  }
  static void ToplevelClose(void* data, xdg_toplevel*) { Of(data).closed_ = true; }
  static void PreferredScale(void* data, wp_fractional_scale_v1*, std::uint32_t scale) {
    TOutputView& view = Of(data);
    if (scale != view.preferredScale120_) {
      view.preferredScale120_ = scale;
      view.resize_ = true;
    }
  }
  static void Enter(void* data, wl_surface*, wl_output* output) {
    TOutputView& view = Of(data);
    view.enteredOutput_ = view.client_.OutputOf(output);
    view.resize_ = true;
    view.BackToItsOutput();
  }
  static void FrameDone(void* data, wl_callback* callback, std::uint32_t) {
    wl_callback_destroy(callback);
    Of(data).frameCallback_ = nullptr;
    Of(data).FrameShown();
  }
};

namespace {

const zwlr_layer_surface_v1_listener LayerListener = {
    .configure = TOutputViewEvents::LayerConfigure, .closed = TOutputViewEvents::LayerClosed};
const xdg_surface_listener XdgSurfaceListener = {.configure = TOutputViewEvents::XdgConfigure};
// Filled in from a zeroed table: newer headers add events of versions newer
// than the one bound, which never come.
const xdg_toplevel_listener ToplevelListener = [] {
  xdg_toplevel_listener listener{};
  listener.configure = TOutputViewEvents::ToplevelConfigure;
  listener.close = TOutputViewEvents::ToplevelClose;
  return listener;
}();
const wp_fractional_scale_v1_listener FractionalListener = {
    .preferred_scale = TOutputViewEvents::PreferredScale};

}  // namespace

// Filled in from a zeroed table, as the toplevel's.
const wl_surface_listener TOutputView::SurfaceListener = [] {
  wl_surface_listener listener{};
  listener.enter = TOutputViewEvents::Enter;
  listener.leave = [](void*, wl_surface*, wl_output*) {};
  return listener;
}();
const wl_callback_listener TOutputView::FrameListener = {.done = TOutputViewEvents::FrameDone};

TOutputView::TOutputView(TWaylandClient& client, const TEgl& egl,
                         const framework::TScenePictures& pictures, TRole role, TOutput* output,
                         unsigned delayMicroseconds)
    : client_(client),
      egl_(egl),
      pictures_(pictures),
      role_(role),
      output_(output),
      delay_(delayMicroseconds) {
  surface_ = wl_compositor_create_surface(client.Compositor());
  wl_surface_add_listener(surface_, &SurfaceListener, this);
  if (client.FractionalScale() && client.Viewporter()) {
    viewport_ = wp_viewporter_get_viewport(client.Viewporter(), surface_);
    fractional_ = wp_fractional_scale_manager_v1_get_fractional_scale(client.FractionalScale(),
                                                                      surface_);
    wp_fractional_scale_v1_add_listener(fractional_, &FractionalListener, this);
  }
  if (role == TRole::Layer) {
    layerSurface_ = zwlr_layer_shell_v1_get_layer_surface(
        client.LayerShell(), surface_, output->output, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY,
        "quellmoor");
    zwlr_layer_surface_v1_add_listener(layerSurface_, &LayerListener, this);
    zwlr_layer_surface_v1_set_size(layerSurface_, 0, 0);
    zwlr_layer_surface_v1_set_anchor(layerSurface_, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP |
                                                        ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                                        ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT |
                                                        ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    zwlr_layer_surface_v1_set_exclusive_zone(layerSurface_, -1);
    // The keyboard only once it is seen (FrameShown).
    zwlr_layer_surface_v1_set_keyboard_interactivity(
        layerSurface_, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
  } else {
    xdgSurface_ = xdg_wm_base_get_xdg_surface(client.WmBase(), surface_);
    xdg_surface_add_listener(xdgSurface_, &XdgSurfaceListener, this);
    toplevel_ = xdg_surface_get_toplevel(xdgSurface_);
    xdg_toplevel_add_listener(toplevel_, &ToplevelListener, this);
    xdg_toplevel_set_title(toplevel_, "Quellmoor");
    xdg_toplevel_set_app_id(toplevel_, "quellmoor");
    // On its own output; the compositor chooses where none is given.
    if (role == TRole::FullScreen) {
      xdg_toplevel_set_fullscreen(toplevel_, output ? output->output : nullptr);
    }
  }
  // No buffer yet: the compositor answers with the surface's size.
  wl_surface_commit(surface_);
}

TOutputView::~TOutputView() {
  if (context_ != EGL_NO_CONTEXT) {
    eglMakeCurrent(egl_.Display(), eglSurface_, eglSurface_, context_);
    // The texture objects first, while their context lives, then the device.
    textures_[0].reset();
    textures_[1].reset();
    textureList_.DropDeviceTextures();
    device_.reset();
    eglMakeCurrent(egl_.Display(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(egl_.Display(), context_);
  }
  if (eglSurface_ != EGL_NO_SURFACE) eglDestroySurface(egl_.Display(), eglSurface_);
  if (eglWindow_) wl_egl_window_destroy(eglWindow_);
  if (frameCallback_) wl_callback_destroy(frameCallback_);
  if (fractional_) wp_fractional_scale_v1_destroy(fractional_);
  if (viewport_) wp_viewport_destroy(viewport_);
  if (layerSurface_) zwlr_layer_surface_v1_destroy(layerSurface_);
  if (toplevel_) xdg_toplevel_destroy(toplevel_);
  if (xdgSurface_) xdg_surface_destroy(xdgSurface_);
  wl_surface_destroy(surface_);
}

void TOutputView::BackToItsOutput() {
  // Mutter moves full-screen toplevels to its first monitor when monitors
  // come or go. Asked once for each move: a compositor that keeps it
  // elsewhere sends no new enter.
  if (role_ == TRole::FullScreen && output_ && enteredOutput_ != output_) {
    xdg_toplevel_set_fullscreen(toplevel_, output_->output);
  }
}

void TOutputView::Configure(std::int32_t width, std::int32_t height) {
  if (width <= 0 || height <= 0) {
    // A layer surface anchored to all edges is given its output's size;
    // a compositor that gives none leaves it as it was.
    if (width_ > 0) return;
    width = WindowWidth;
    height = WindowHeight;
  }
  if (width != width_ || height != height_) {
    width_ = width;
    height_ = height;
    resize_ = true;
  }
}

std::uint64_t TOutputView::Scale() const {
  if (fractional_ && preferredScale120_ > 0) return preferredScale120_;
  const TOutput* output = role_ == TRole::Layer ? output_ : enteredOutput_;
  return output ? std::uint64_t(std::max(output->scale, 1)) * 120 : 120;
}

void TOutputView::ApplySize() {
  resize_ = false;
  const std::uint64_t scale = Scale();
  const bool viewport = viewport_ || client_.Viewporter();
  const TBufferSize size = BufferSizeFor(width_, height_, scale, viewport, egl_.MaxSide());
  if (size.clamped) {
    // Said once in a run, whichever surface and however often.
    static bool said = false;
    SayOnce(said, ClampedLine(width_, height_, scale, size, viewport, egl_.MaxSide()));
    if (!viewport_ && viewport) {
      // Held back: the compositor scales the buffer up to the surface.
      viewport_ = wp_viewporter_get_viewport(client_.Viewporter(), surface_);
      wl_surface_set_buffer_scale(surface_, 1);
    }
  }
  bufferWidth_ = size.width;
  bufferHeight_ = size.height;
  if (viewport_) {
    // The buffer in the output's pixels, shown at the surface's size.
    wp_viewport_set_destination(viewport_, width_, height_);
  } else {
    wl_surface_set_buffer_scale(surface_, size.bufferScale);
  }
  if (!eglWindow_) {
    MakeDisplay();
    return;
  }
  int width = 0, height = 0;
  wl_egl_window_get_attached_size(eglWindow_, &width, &height);
  if (static_cast<std::uint32_t>(width) == bufferWidth_ &&
      static_cast<std::uint32_t>(height) == bufferHeight_) {
    return;
  }
  // A new size is a new drawing surface: the set-up runs again, as on
  // Windows when the surface is made again at a new size.
  wl_egl_window_resize(eglWindow_, static_cast<int>(bufferWidth_), static_cast<int>(bufferHeight_),
                       0, 0);
  device_->SetSurfaceSize(bufferWidth_, bufferHeight_);
  InitializeSurface();
}

void TOutputView::MakeDisplay() {
  eglWindow_ = wl_egl_window_create(surface_, static_cast<int>(bufferWidth_),
                                    static_cast<int>(bufferHeight_));
  eglSurface_ = eglCreateWindowSurface(egl_.Display(), egl_.Config(),
                                       reinterpret_cast<EGLNativeWindowType>(eglWindow_), nullptr);
  if (eglSurface_ == EGL_NO_SURFACE) throw EEglError("EGL cannot make a window surface");
  context_ = egl_.MakeContext();
  if (!eglMakeCurrent(egl_.Display(), eglSurface_, eglSurface_, context_)) {
    throw EEglError("EGL cannot make its OpenGL ES 2 context current");
  }
  // Frames are paced by the frame callbacks, never by a wait in the swap.
  eglSwapInterval(egl_.Display(), 0);
  device_ = std::make_unique<framework::TGLES2Device>(true, framework::TTexelSource::ByRenderer);
  device_->Reset(bufferWidth_, bufferHeight_, egl_.HasDepth());
  textureDevice_ = framework::MakeGLES2TextureDevice();
  geometry_ = std::make_unique<TGeometry>();
  // As the Windows main window's DXDrawInitialize: entry 0 the ground,
  // entry 1 the sky; the display then makes their device textures.
  textures_[0] = std::make_unique<framework::TDirect3DTexture2>(*this, pictures_.ground, false);
  textures_[1] = std::make_unique<framework::TDirect3DTexture2>(*this, pictures_.sky, false);
  textureList_.MakeDeviceTextures(*textureDevice_);
  InitializeSurface();
  textureList_.LoadPictures();
}

void TOutputView::InitializeSurface() {
  scene::InitializeSurface(*device_, bufferWidth_, bufferHeight_, geometry_->sky,
                           geometry_->terrain, geometry_->indices);
}

std::optional<TClock::time_point> TOutputView::NextDue() const {
  if (width_ <= 0 || frameCallback_ || closed_) return std::nullopt;
  if (frames_ == 0) return TClock::time_point{};
  return lastFrame_ + delay_;
}

void TOutputView::DrawIfDue(TClock::time_point now) {
  const auto due = NextDue();
  if (!due || now < *due) return;
  if (resize_) ApplySize();
  eglMakeCurrent(egl_.Display(), eglSurface_, eglSurface_, context_);
  scene::DrawFrame(*this, textures_[0].get(), textures_[1].get(), geometry_->sky,
                   geometry_->terrain, geometry_->indices, framework::TickCount);
  // The whole budget after the frame, as the X11 hack sleeps its delay
  // after drawing: the next frame is due the delay after this one ended.
  lastFrame_ = TClock::now();
}

void TOutputView::FrameShown() {
  if (shown_) return;
  shown_ = true;
  if (!layerSurface_) return;
  // A commit of its own, not the next frame's: that may be a long --delay
  // away.
  zwlr_layer_surface_v1_set_keyboard_interactivity(
      layerSurface_, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE);
  wl_surface_commit(surface_);
  askedForKeyboard_ = true;
}

void TOutputView::Flip() {
  // Asked for before the swap, which commits: the compositor calls back
  // when this frame is shown and another is worth drawing, and never while
  // the surface is out of sight.
  frameCallback_ = wl_surface_frame(surface_);
  wl_callback_add_listener(frameCallback_, &FrameListener, this);
  egl_.Swap(eglSurface_, static_cast<int>(bufferWidth_), static_cast<int>(bufferHeight_));
  if (frames_++ == 0) firstFrame_ = TClock::now();
}

}  // namespace wayland
