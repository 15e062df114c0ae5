// TDXDraw: the display component. It owns the DirectDraw 7 display object,
// the display mode, the drawing surfaces, the Direct3D 7 device and the
// depth buffer, raises the form's handlers at each moment of their life,
// keeps the attached texture objects in step, and presents frames.
//
// What this does:
//  - initialises once, the first time its form is shown (AutoInitialize):
//    display driver (with doSelectDriver, one that offers a hardware 3D
//    device), cooperative level (exclusive full screen with doFullScreen,
//    honouring doNoWindowChange and doAllowReboot; else in the window),
//    display mode (the exact mode, else a larger listed one), surfaces,
//    3D device, depth buffer if possible; in full screen, black covers over
//    every other monitor; then OnInitialize, the textures' device textures,
//    OnInitializeSurface and the restore step;
//  - in full screen, the other monitors (Monitors.h): once the primary has
//    drawn, a windowed device of its own for each, where one can be made,
//    with OnInitializeMonitor raised for each;
//  - the can-draw test, which restores lost surfaces when it can;
//  - in full screen, taking the display back when the program that took it
//    is gone without handing the activation on (no window in front);
//  - presentation by copying the back surface to the screen after the
//    vertical-blank wait (doWaitVBlank), centred (doCenter);
//  - finalisation in order: textures drop their device textures,
//    OnFinalizeSurface, OnFinalize, then the other monitors' devices and
//    covers go, device and surfaces are released and the display mode is
//    given back.
//
// What it deliberately does not: page flipping (doFlip), stretching,
// 256-colour palettes, retained mode, re-initialising at a new size.
#pragma once

#include <windows.h>
#include <ddraw.h>
#include <d3d.h>

#include <memory>
#include <stdexcept>

#include "framework/core/DisplayModes.h"
#include "framework/core/TextureHost.h"
#include "framework/win/Forms.h"
#include "framework/win/FrameTarget.h"
#include "framework/win/Monitors.h"
#include "scene/FrameHost.h"

namespace framework {

using TDXDrawOptions = unsigned;
constexpr TDXDrawOptions doFullScreen = 1u << 0, doNoWindowChange = 1u << 1, doAllowReboot = 1u << 2,
                         doWaitVBlank = 1u << 3, doAllowPalette256 = 1u << 4,
                         doSystemMemory = 1u << 5, doStretch = 1u << 6, doCenter = 1u << 7,
                         doFlip = 1u << 8, do3D = 1u << 9, doDirectX7Mode = 1u << 10,
                         doRetainedMode = 1u << 11, doHardware = 1u << 12,
                         doSelectDriver = 1u << 13, doZBuffer = 1u << 14;

// The display component's failures, with the texts that the error box shows.
class EDirectDrawError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TDXDraw : public TControl,
                public scene::TFrameDisplay,
                public TTextureHost,
                public TFrameTarget {
 public:
  TDisplaySettings Display;
  TDXDrawOptions Options = doAllowReboot | doWaitVBlank | doCenter | doDirectX7Mode | doHardware |
                           doSelectDriver;
  bool AutoInitialize = true;
  bool AutoSize = true;

  TNotifyEvent OnInitializing, OnInitialize, OnInitializeSurface, OnRestoreSurface,
      OnFinalizeSurface, OnFinalize;
  TMouseEvent OnMouseDown;
  // Another monitor's device came up: its textures are to be added and the
  // scene set up on it (its device textures are made after).
  TMonitorEvent OnInitializeMonitor;

  TDXDraw();
  ~TDXDraw() override;
  const char* ClassName() const override { return "TDXDraw"; }
  bool ReadProperty(const TLayoutProperty& property) override;

  void Initialize();
  void Finalize();
  bool Initialized() const { return initialized_; }
  // The options in effect: doHardware and doZBuffer say what was obtained.
  TDXDrawOptions NowOptions() const { return nowOptions_; }
  IDirectDraw7* DDraw() const { return ddraw_; }
  IDirect3DDevice7* D3DDevice7() const { return device_; }

  // scene::TFrameDisplay
  bool CanDraw() override;
  scene::TDirect3DDevice& Device() override;
  std::uint32_t SurfaceWidth() const override { return surfaceWidth_; }
  std::uint32_t SurfaceHeight() const override { return surfaceHeight_; }
  bool HasZBuffer() const override { return zbuffer_ != nullptr; }
  void Flip() override;

  // The other monitors' devices (empty outside full screen).
  TMonitors& Monitors() { return monitors_; }

  // TTextureHost
  TTextureList& Textures() override { return textures_; }

  // TFrameTarget: set when the automatic initialisation, which is never
  // repeated, failed before the component was up.
  bool InitializeFailed() const override { return initializeFailed_; }

  // Windowless: it draws into its form's window, which the display is
  // taken for anyway, and a child window would cost every present a copy
  // where the platform draws windows with children offscreen.
  bool Windowed() const override { return false; }
  // Once up, the surface covers the control: no flicker of its colour.
  bool PaintsItself() const override { return initialized_; }
  void MouseDown(UINT message, POINT at) override;
  void FormMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void OpenDisplay(bool selectDriver, GUID* deviceGuid);
  void TakeDisplay();
  void SetDisplayMode();
  void CreateSurfaces();
  void CreateDevice(const GUID& deviceGuid);
  void ReleaseAll();
  bool SurfacesLost() const;
  void TakePresentRect();
  bool RestoreSurfaces();
  HWND FormHandle();
  void BoundsChanged() override;
  void ReclaimDisplay();

  // The form's timer that looks, while the full screen is inactive, whether
  // any window is in front.
  static constexpr UINT_PTR kReclaimTimer = 0x5144;
  static constexpr UINT kReclaimMs = 250;

  IDirectDraw7* ddraw_ = nullptr;
  IDirect3D7* d3d_ = nullptr;
  IDirectDrawSurface7* primary_ = nullptr;
  IDirectDrawSurface7* back_ = nullptr;
  IDirectDrawSurface7* zbuffer_ = nullptr;
  IDirectDrawClipper* clipper_ = nullptr;
  IDirect3DDevice7* device_ = nullptr;
  std::unique_ptr<scene::TDirect3DDevice> sceneDevice_;
  std::unique_ptr<TTextureDevice> textureDevice_;
  TTextureList textures_;
  TMonitors monitors_{*this, OnInitializeMonitor};
  TDXDrawOptions nowOptions_ = 0;
  std::uint32_t surfaceWidth_ = 0, surfaceHeight_ = 0;
  RECT presentRect_{};
  bool presentRectValid_ = false;
  bool modeSet_ = false;
  bool cooperative_ = false;
  bool autoInitTried_ = false;
  bool initializeFailed_ = false;
  bool initialized_ = false;
  bool initializing_ = false;
  bool restoring_ = false;
  bool finalizing_ = false;
  bool initializeRaised_ = false;
  bool initializeSurfaceRaised_ = false;
};

// The form class of the DirectX component pack: an ordinary form here.
class TDXForm : public TForm {};

}  // namespace framework
