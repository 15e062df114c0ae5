// TMonitorDevice: the scene's device on one monitor beside the primary's
// exclusive full screen, drawn into that monitor's cover window.
//
// What this does: a DirectDraw 7 object of its own (on the monitor's own
// driver where the system lists one for it alone) at the normal cooperative
// level, made once the primary's mode is set, so that its surfaces take that
// mode's 16-bit format; an off-screen 3D surface of the monitor's size with
// a depth buffer attached, and the same kind of 3D device as the display
// component's on it; its own textures, which it owns, of the pictures the
// form gives it; the can-draw test, which restores lost surfaces
// as the display component does; presentation of each frame into the
// window: by Blt to its primary surface through a clipper where DirectDraw
// takes that copy, else through GDI from the surface's device context.
// What it deliberately does not: set or give back a display mode, take the
// display exclusively, wait for the vertical blank (the primary's frame
// waited already), show an error box (its failures are thrown as the
// display component's errors, for TMonitors to leave the monitor covered),
// or follow its monitor when it moves or goes.
#pragma once

#include <windows.h>
#include <ddraw.h>
#include <d3d.h>

#include <list>
#include <memory>

#include "framework/core/Textures.h"
#include "framework/win/Controls.h"
#include "scene/FrameHost.h"

namespace framework {

// The DirectDraw driver a monitor's device is made on: the driver the
// system lists for that monitor alone, whose primary surface is that
// monitor with its top left at 0,0; or the primary display driver (none),
// whose primary surface is the desktop.
struct TMonitorDriver {
  bool own = false;
  GUID guid{};
};

class TMonitorDevice : public scene::TFrameDisplay, public TTextureHost {
 public:
  // The device of the monitor at `monitor` (desktop coordinates), drawn
  // into `window`, which covers it.
  TMonitorDevice(HWND window, const RECT& monitor, const TMonitorDriver& driver);
  ~TMonitorDevice() override;
  TMonitorDevice(const TMonitorDevice&) = delete;
  TMonitorDevice& operator=(const TMonitorDevice&) = delete;

  // Makes the DirectDraw object, surfaces and 3D device. Throws
  // EDirectDrawError where one of them cannot be made.
  void Open();
  // A texture of this device, made from `picture` (which must outlive it);
  // the device keeps it to its end.
  void AddTexture(const TDIB& picture);
  // The index-th texture added; none past the last.
  TDirect3DTexture2* Texture(std::size_t index);
  // Once the textures are added: their device textures, with the pictures
  // put in. Throws EDirect3DTextureError.
  void MakeTextures();
  // Drops the device textures and releases everything (also after a
  // failed Open).
  void Close();

  HWND Window() const { return window_; }
  // Set once a restore failed for good (a texture could not take its
  // picture again): the device draws no more.
  bool Failed() const { return failed_; }

  // scene::TFrameDisplay
  bool CanDraw() override;
  scene::TDirect3DDevice& Device() override { return *sceneDevice_; }
  std::uint32_t SurfaceWidth() const override { return width_; }
  std::uint32_t SurfaceHeight() const override { return height_; }
  bool HasZBuffer() const override { return zbuffer_ != nullptr; }
  // Presents the frame into the window.
  void Flip() override;

  // TTextureHost
  TTextureList& Textures() override { return textures_; }

 private:
  void MakePrimary();
  void DropPrimary();
  bool SurfacesLost() const;
  bool RestoreSurfaces();
  void PresentThroughGdi();

  HWND window_;
  RECT monitor_;
  TMonitorDriver driver_;
  std::uint32_t width_, height_;
  // Where the window's client area lies on the primary surface.
  RECT presentRect_{};
  IDirectDraw7* ddraw_ = nullptr;
  IDirect3D7* d3d_ = nullptr;
  IDirectDrawSurface7* target_ = nullptr;
  IDirectDrawSurface7* zbuffer_ = nullptr;
  IDirect3DDevice7* device_ = nullptr;
  // The primary surface and its clipper, while frames are presented by Blt.
  IDirectDrawSurface7* primary_ = nullptr;
  IDirectDrawClipper* clipper_ = nullptr;
  // The surface's device context whose release failed, to be given back.
  HDC heldDc_ = nullptr;
  std::unique_ptr<scene::TDirect3DDevice> sceneDevice_;
  std::unique_ptr<TTextureDevice> textureDevice_;
  TTextureList textures_;
  // After the list, so that they go first.
  std::list<TDirect3DTexture2> ownTextures_;
  bool failed_ = false;
};

}  // namespace framework
