// TOutputView: the scene on one surface of the program: on one output's
// overlay layer (layer-shell), or an xdg-shell toplevel, full screen or a
// window. It plays the part of the Windows build's main window for that
// surface: it owns the display (an EGL window surface and context with the
// GLES 2 device and the texture list), the two texture objects and the
// scene's geometry, and calls the scene at the same moments (textures
// made, surface set up, pictures loaded, frames, surface set up again at a
// new size).
//
// This is the one place where a surface gets its role, its size and its
// scale (Configure, ApplySize), and the one place where a frame is asked
// for (Flip) and drawn (DrawIfDue).
//
// Does: cover its output (anchored to all edges, exclusive zone -1) on the
// overlay layer, and ask for the keyboard there (exclusively) only once
// the compositor has shown it, so that a surface the compositor keeps out
// of sight (under a session lock) never takes a key; ask for full screen
// on its own output, as a toplevel; draw a buffer of the output's real
// pixels (the fractional scale through a viewport where the compositor
// offers both, the output's integer scale otherwise); draw only
// when the compositor's frame callback has come and the frame budget has
// passed since the last frame ended (the hack's -delay after its frame),
// so that a surface nobody sees (an output turned off, a surface covered)
// draws nothing.
// Deliberately does not: block in a swap, or draw before the compositor has
// given the surface its size.
#pragma once

#include <EGL/egl.h>
#include <wayland-client.h>
#include <wayland-egl.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "framework/core/Textures.h"
#include "framework/gles2/GLES2Device.h"
#include "framework/posix/ScenePictures.h"
#include "scene/FrameHost.h"
#include "scene/SceneStorage.h"
#include "wayland/Egl.h"
#include "wayland/WaylandClient.h"

struct zwlr_layer_surface_v1;
struct xdg_surface;
struct xdg_toplevel;
struct wp_viewport;
struct wp_fractional_scale_v1;

namespace wayland {

enum class TRole {
  Layer,       // the overlay layer of one output
  FullScreen,  // an xdg toplevel set full screen on an output, where there is no layer-shell
  Window,      // an xdg toplevel of 1280x720
};

using TClock = std::chrono::steady_clock;

class TOutputView final : public scene::TFrameDisplay, public framework::TTextureHost {
 public:
  // `output`: the output of a Layer or FullScreen view (none for a
  // FullScreen view where the compositor chooses it), none for a Window.
  TOutputView(TWaylandClient& client, const TEgl& egl, const framework::TScenePictures& pictures,
              TRole role, TOutput* output, unsigned delayMicroseconds);
  ~TOutputView() override;
  TOutputView(const TOutputView&) = delete;
  TOutputView& operator=(const TOutputView&) = delete;

  wl_surface* Surface() const { return surface_; }
  TOutput* Output() const { return output_; }
  // The compositor closed it: a layer surface whose output went, or a
  // toplevel's close.
  bool Closed() const { return closed_; }
  // When it presented its first frame; none before.
  std::optional<TClock::time_point> FirstFrame() const { return firstFrame_; }
  // The compositor has shown it: a frame callback came after a frame.
  bool Shown() const { return shown_; }
  // It has asked for the keyboard (on the overlay layer, once shown).
  bool AskedForKeyboard() const { return askedForKeyboard_; }
  // An output's integer scale changed.
  void ScaleChanged() { resize_ = true; }

  // Draws a frame when one is due at `now`.
  void DrawIfDue(TClock::time_point now);
  // When the next frame is due, when it waits for the budget alone (not
  // for a frame callback or a configure).
  std::optional<TClock::time_point> NextDue() const;

  // scene::TFrameDisplay
  bool CanDraw() override { return eglSurface_ != EGL_NO_SURFACE; }
  scene::TDirect3DDevice& Device() override { return *device_; }
  std::uint32_t SurfaceWidth() const override { return bufferWidth_; }
  std::uint32_t SurfaceHeight() const override { return bufferHeight_; }
  bool HasZBuffer() const override { return egl_.HasDepth(); }
  // Asks for the next frame callback and presents the frame.
  void Flip() override;
  // framework::TTextureHost
  framework::TTextureList& Textures() override { return textureList_; }

 private:
  friend struct TOutputViewEvents;
  struct TGeometry {
    scene::TSkyVertices sky;
    scene::TTerrainVertices terrain;
    scene::TTerrainIndices indices;
  };

  // The compositor gave the surface its size (in surface coordinates).
  void Configure(std::int32_t width, std::int32_t height);
  // The buffer's size from the surface's size and scale; the display made,
  // or its size changed, with the scene's surface set-up run again.
  void ApplySize();
  void MakeDisplay();
  // A full-screen toplevel the compositor moved off its output is asked
  // back there.
  void BackToItsOutput();
  void InitializeSurface();
  // The scale asked for, in 120ths.
  std::uint64_t Scale() const;
  // A frame callback came: the first one shows the surface is seen.
  void FrameShown();

  static const wl_surface_listener SurfaceListener;
  static const wl_callback_listener FrameListener;

  TWaylandClient& client_;
  const TEgl& egl_;
  const framework::TScenePictures& pictures_;
  const TRole role_;
  TOutput* output_;
  const std::chrono::microseconds delay_;

  wl_surface* surface_ = nullptr;
  zwlr_layer_surface_v1* layerSurface_ = nullptr;
  xdg_surface* xdgSurface_ = nullptr;
  xdg_toplevel* toplevel_ = nullptr;
  wp_viewport* viewport_ = nullptr;
  wp_fractional_scale_v1* fractional_ = nullptr;
  wl_callback* frameCallback_ = nullptr;
  std::uint32_t preferredScale120_ = 0;  // the fractional scale, in 120ths; 0 before it is told
  TOutput* enteredOutput_ = nullptr;     // of a toplevel: the output it is shown on

  std::int32_t width_ = 0, height_ = 0;  // surface coordinates; 0 before the first configure
  std::int32_t pendingWidth_ = 0, pendingHeight_ = 0;  // a toplevel's, until its configure ends
  bool resize_ = false;
  bool closed_ = false;
  std::uint32_t bufferWidth_ = 0, bufferHeight_ = 0;
  TClock::time_point lastFrame_{};
  std::uint64_t frames_ = 0;
  std::optional<TClock::time_point> firstFrame_;
  bool shown_ = false, askedForKeyboard_ = false;

  wl_egl_window* eglWindow_ = nullptr;
  EGLSurface eglSurface_ = EGL_NO_SURFACE;
  EGLContext context_ = EGL_NO_CONTEXT;
  std::unique_ptr<framework::TGLES2Device> device_;
  framework::TTextureList textureList_;
  std::unique_ptr<framework::TTextureDevice> textureDevice_;
  std::unique_ptr<TGeometry> geometry_;
  std::unique_ptr<framework::TDirect3DTexture2> textures_[2];
};

}  // namespace wayland
