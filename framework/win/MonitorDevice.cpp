#include "framework/win/MonitorDevice.h"

#include "framework/win/D3DDevice7.h"
#include "framework/win/DDrawTexture.h"
#include "framework/win/DXDraw.h"
#include "framework/win/SystemDirectDraw.h"

namespace framework {

namespace {

// The monitor's device cannot be made: `what` says which part.
[[noreturn]] void NotMade(const char* what) { throw EDirectDrawError(what); }

DDSURFACEDESC2 SurfaceDesc(DWORD caps, std::uint32_t width, std::uint32_t height) {
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS | (width ? DDSD_WIDTH | DDSD_HEIGHT : 0);
  desc.dwWidth = width;
  desc.dwHeight = height;
  desc.ddsCaps.dwCaps = caps;
  return desc;
}

}  // namespace

TMonitorDevice::TMonitorDevice(HWND window, const RECT& monitor, const TMonitorDriver& driver)
    : window_(window),
      monitor_(monitor),
      driver_(driver),
      width_(static_cast<std::uint32_t>(monitor.right - monitor.left)),
      height_(static_cast<std::uint32_t>(monitor.bottom - monitor.top)) {}

TMonitorDevice::~TMonitorDevice() { Close(); }

void TMonitorDevice::Open() {
  const auto create = SystemDirectDraw().create;
  GUID guid = driver_.guid;
  if (!create || FAILED(create(driver_.own ? &guid : nullptr, reinterpret_cast<void**>(&ddraw_),
                               IID_IDirectDraw7, nullptr)))
    NotMade("DirectDraw cannot be initialized");
  if (FAILED(ddraw_->QueryInterface(IID_IDirect3D7, reinterpret_cast<void**>(&d3d_))))
    NotMade("3D device not found");
  const auto [hw, sw] = FindDevices(d3d_);
  const TDeviceChoice& choice = hw.found ? hw : sw;
  if (!choice.found) NotMade("3D device not found");
  if (FAILED(ddraw_->SetCooperativeLevel(window_, DDSCL_NORMAL)))
    NotMade("DirectDraw cannot be initialized");

  const DWORD memory = choice.hardware ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY;
  DDSURFACEDESC2 target =
      SurfaceDesc(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | memory, width_, height_);
  if (FAILED(ddraw_->CreateSurface(&target, &target_, nullptr)))
    NotMade("Surface cannot be made");

  // The depth buffer is not optional here: without it the monitor would
  // show another picture than the primary's.
  const DDPIXELFORMAT format = FindZBufferFormat(d3d_, choice.guid);
  if (format.dwSize == 0) NotMade("Z-Buffer cannot be made");
  DDSURFACEDESC2 depth = SurfaceDesc(DDSCAPS_ZBUFFER | memory, width_, height_);
  depth.dwFlags |= DDSD_PIXELFORMAT;
  depth.ddpfPixelFormat = format;
  if (FAILED(ddraw_->CreateSurface(&depth, &zbuffer_, nullptr)))
    NotMade("Z-Buffer cannot be made");
  if (FAILED(target_->AddAttachedSurface(zbuffer_))) {
    Release(zbuffer_);
    NotMade("Z-Buffer cannot be made");
  }

  if (FAILED(d3d_->CreateDevice(choice.guid, target_, &device_)))
    NotMade("3D device not found");
  sceneDevice_ = std::make_unique<TD3DDevice7>(device_);
  textureDevice_ = MakeDirectDrawTextureDevice(ddraw_, device_);
  MakePrimary();
}

void TMonitorDevice::MakePrimary() {
  // The copy by Blt needs the primary surface and a clipper on the window;
  // without either, frames go through GDI.
  DDSURFACEDESC2 desc = SurfaceDesc(DDSCAPS_PRIMARYSURFACE, 0, 0);
  if (FAILED(ddraw_->CreateSurface(&desc, &primary_, nullptr))) return;
  if (FAILED(ddraw_->CreateClipper(0, &clipper_, nullptr)) ||
      FAILED(clipper_->SetHWnd(0, window_)) || FAILED(primary_->SetClipper(clipper_))) {
    DropPrimary();
    return;
  }
  // The window's client area in the primary surface's coordinates: the
  // monitor's own driver places the monitor at 0,0, the primary display
  // driver's surface is the desktop.
  POINT origin{0, 0};
  ClientToScreen(window_, &origin);
  if (driver_.own) {
    origin.x -= monitor_.left;
    origin.y -= monitor_.top;
  }
  presentRect_ = RECT{origin.x, origin.y, origin.x + static_cast<LONG>(width_),
                      origin.y + static_cast<LONG>(height_)};
}

void TMonitorDevice::DropPrimary() {
  Release(primary_);
  Release(clipper_);
}

void TMonitorDevice::AddTexture(const TDIB& picture) { ownTextures_.emplace_back(*this, picture, false); }

TDirect3DTexture2* TMonitorDevice::Texture(std::size_t index) {
  for (TDirect3DTexture2& texture : ownTextures_)
    if (index-- == 0) return &texture;
  return nullptr;
}

void TMonitorDevice::MakeTextures() {
  textures_.MakeDeviceTextures(*textureDevice_);
  textures_.LoadPictures();
}

void TMonitorDevice::Close() {
  textures_.DropDeviceTextures();
  textureDevice_.reset();
  sceneDevice_.reset();
  Release(device_);
  if (heldDc_) target_->ReleaseDC(heldDc_);
  heldDc_ = nullptr;
  if (zbuffer_ && target_) target_->DeleteAttachedSurface(0, zbuffer_);
  Release(zbuffer_);
  Release(target_);
  DropPrimary();
  Release(d3d_);
  Release(ddraw_);
}

bool TMonitorDevice::SurfacesLost() const {
  return (target_ && target_->IsLost() == DDERR_SURFACELOST) ||
         (zbuffer_ && zbuffer_->IsLost() == DDERR_SURFACELOST) ||
         (primary_ && primary_->IsLost() == DDERR_SURFACELOST);
}

bool TMonitorDevice::RestoreSurfaces() {
  // No mode to set again: the display component has set its own before
  // any frame of this device.
  ddraw_->RestoreAllSurfaces();
  if (SurfacesLost()) return false;
  try {
    textures_.RestoreDeviceTextures();
    textures_.LoadPictures();
  } catch (const EDirect3DTextureError&) {
    // A texture that cannot take its picture again: this monitor draws no
    // more, and TMonitors leaves it its black cover.
    failed_ = true;
    return false;
  }
  return true;
}

bool TMonitorDevice::CanDraw() {
  if (!device_ || failed_) return false;
  if (SurfacesLost()) return RestoreSurfaces();
  return true;
}

void TMonitorDevice::Flip() {
  if (!device_) return;
  if (primary_) {
    RECT source{0, 0, static_cast<LONG>(width_), static_cast<LONG>(height_)};
    const HRESULT result = primary_->Blt(&presentRect_, target_, &source, DDBLT_WAIT, nullptr);
    // A lost surface is restored by the next can-draw test.
    if (SUCCEEDED(result) || result == DDERR_SURFACELOST) return;
    // DirectDraw does not take the copy (Wine's primary surface covers the
    // primary monitor only and refuses another's rectangle): GDI from now on.
    DropPrimary();
  }
  PresentThroughGdi();
}

void TMonitorDevice::PresentThroughGdi() {
  // While a device context of the surface is out, it gives no other: one
  // whose release failed is given back first.
  if (heldDc_) {
    if (FAILED(target_->ReleaseDC(heldDc_))) return;
    heldDc_ = nullptr;
  }
  HDC source = nullptr;
  if (FAILED(target_->GetDC(&source))) return;
  if (HDC window = GetDC(window_)) {
    BitBlt(window, 0, 0, static_cast<int>(width_), static_cast<int>(height_), source, 0, 0,
           SRCCOPY);
    ReleaseDC(window_, window);
  }
  if (FAILED(target_->ReleaseDC(source))) heldDc_ = source;
}

}  // namespace framework
