#include "framework/win/DXDraw.h"

#include <cstdio>
#include <vector>

#include "framework/win/Application.h"
#include "framework/win/D3DDevice7.h"
#include "framework/win/DDrawTexture.h"
#include "framework/win/SystemDirectDraw.h"

namespace framework {

namespace {

std::string Format(const char* format, const char* what) {
  char text[128];
  std::snprintf(text, sizeof text, format, what);
  return text;
}

[[noreturn]] void CannotBeMade(const char* what) {
  throw EDirectDrawError(Format("%s cannot be made", what));
}

[[noreturn]] void CannotBeInitialized(const char* what) {
  throw EDirectDrawError(Format("%s cannot be initialized", what));
}

HRESULT CALLBACK EnumMode(LPDDSURFACEDESC2 desc, LPVOID context) {
  auto& modes = *static_cast<std::vector<TDisplayMode>*>(context);
  modes.push_back(TDisplayMode{static_cast<int>(desc->dwWidth), static_cast<int>(desc->dwHeight),
                               static_cast<int>(desc->ddpfPixelFormat.dwRGBBitCount)});
  return DDENUMRET_OK;
}

bool SameMode(const DEVMODEW& a, const DEVMODEW& b) {
  return a.dmPelsWidth == b.dmPelsWidth && a.dmPelsHeight == b.dmPelsHeight &&
         a.dmBitsPerPel == b.dmBitsPerPel;
}

bool CurrentModeReads() {
  DEVMODEW current{};
  current.dmSize = sizeof current;
  return EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &current) && current.dmPelsWidth != 0;
}

// Has the process read the display configuration anew. Wine keeps the
// configuration in a cache per process, which a failed read right after a
// mode change can leave empty (it then answers no display mode at all) until
// the process sets its window station; setting the one it already has
// changes nothing else, on Windows nothing at all.
void ReadDisplayConfigurationAgain() { SetProcessWindowStation(GetProcessWindowStation()); }

// Once DirectDraw is released: the display must not stay in the mode the
// component set. DirectDraw's own restore can fail without changing anything
// (Wine's does when it cannot read the modes for a moment), so the mode is
// read back and, where it still is the component's, the desktop's mode is set
// from the registry. A mode that another program set since is left alone; a
// mode that cannot be read is read again a moment later, and where it still
// cannot be, the desktop's mode is set all the same.
void GiveBackDesktopMode(const TDisplayMode& set) {
  constexpr int Attempts = 10;
  for (int attempt = 0; attempt < Attempts; ++attempt) {
    if (attempt) Sleep(10);
    DEVMODEW current{}, desktop{};
    current.dmSize = desktop.dmSize = sizeof(DEVMODEW);
    if (!EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &current) ||
        !EnumDisplaySettingsW(nullptr, ENUM_REGISTRY_SETTINGS, &desktop)) {
      ReadDisplayConfigurationAgain();
      if (attempt == Attempts - 1) ChangeDisplaySettingsW(nullptr, 0);
      continue;
    }
    DEVMODEW ours = current;
    ours.dmPelsWidth = static_cast<DWORD>(set.Width);
    ours.dmPelsHeight = static_cast<DWORD>(set.Height);
    ours.dmBitsPerPel = static_cast<DWORD>(set.BitCount);
    if (SameMode(current, desktop) || !SameMode(current, ours)) return;
    ChangeDisplaySettingsW(nullptr, 0);
  }
}

// Until the current display mode can be read, the configuration read anew
// each time, for at most about a second.
void WaitForDisplayModeToRead() {
  constexpr int Attempts = 50;
  for (int attempt = 0; attempt < Attempts && !CurrentModeReads(); ++attempt) {
    ReadDisplayConfigurationAgain();
    if (CurrentModeReads()) return;
    Sleep(20);
  }
}

}  // namespace

TDXDraw::TDXDraw() {
  Display.Width = 640;
  Display.Height = 480;
  Display.BitCount = 8;
}

TDXDraw::~TDXDraw() { Finalize(); }

bool TDXDraw::ReadProperty(const TLayoutProperty& p) {
  const std::string& n = p.name;
  if (n == "AutoInitialize") AutoInitialize = LayoutBool(p);
  else if (n == "AutoSize") AutoSize = LayoutBool(p);
  else if (n == "Display.BitCount") Display.BitCount = LayoutInt(p);
  else if (n == "Display.Width") Display.Width = LayoutInt(p);
  else if (n == "Display.Height") Display.Height = LayoutInt(p);
  else if (n == "Display.FixedBitCount") Display.FixedBitCount = LayoutBool(p);
  else if (n == "Display.FixedRatio") Display.FixedRatio = LayoutBool(p);
  else if (n == "Display.FixedSize") Display.FixedSize = LayoutBool(p);
  else if (n == "Options") {
    Options = LayoutSet<TDXDrawOptions>(
        p, {{"doFullScreen", doFullScreen},           {"doNoWindowChange", doNoWindowChange},
            {"doAllowReboot", doAllowReboot},         {"doWaitVBlank", doWaitVBlank},
            {"doAllowPalette256", doAllowPalette256}, {"doSystemMemory", doSystemMemory},
            {"doStretch", doStretch},                 {"doCenter", doCenter},
            {"doFlip", doFlip},                       {"do3D", do3D},
            {"doDirectX7Mode", doDirectX7Mode},       {"doRetainedMode", doRetainedMode},
            {"doHardware", doHardware},               {"doSelectDriver", doSelectDriver},
            {"doZBuffer", doZBuffer}});
  } else if (n == "OnInitializing") OnInitializing = Owner->NotifyHandler(LayoutIdent(p));
  else if (n == "OnInitialize") OnInitialize = Owner->NotifyHandler(LayoutIdent(p));
  else if (n == "OnInitializeSurface") OnInitializeSurface = Owner->NotifyHandler(LayoutIdent(p));
  else if (n == "OnRestoreSurface") OnRestoreSurface = Owner->NotifyHandler(LayoutIdent(p));
  else if (n == "OnFinalizeSurface") OnFinalizeSurface = Owner->NotifyHandler(LayoutIdent(p));
  else if (n == "OnFinalize") OnFinalize = Owner->NotifyHandler(LayoutIdent(p));
  else if (n == "OnMouseDown") OnMouseDown = Owner->MouseHandler(LayoutIdent(p));
  else return TControl::ReadProperty(p);
  return true;
}

HWND TDXDraw::FormHandle() {
  TForm* form = ParentForm();
  return form ? form->Handle() : GetAncestor(WindowHandle(), GA_ROOT);
}

void TDXDraw::FormMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_WINDOWPOSCHANGED) {
    presentRectValid_ = false;
    const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
    // Once per process, on the first showing; the form has already taken
    // its shown size, so AutoSize sees the final control size.
    if ((pos->flags & SWP_SHOWWINDOW) && AutoInitialize && !autoInitTried_) {
      autoInitTried_ = true;
      Initialize();
    }
  } else if (message == WM_ACTIVATEAPP) {
    // With doNoWindowChange the window stays as it is when another program
    // takes the display. Where the platform minimises it all the same, it is
    // put back when the application is active again, so drawing resumes.
    HWND form = FormHandle();
    if (wParam && initialized_ && (Options & doFullScreen) && (Options & doNoWindowChange) &&
        IsIconic(form))
      ShowWindow(form, SW_RESTORE);
    // In full screen, while another program is in front, look now and then
    // whether it is still there (see ReclaimDisplay).
    if (!wParam && initialized_ && (Options & doFullScreen))
      SetTimer(form, kReclaimTimer, kReclaimMs, nullptr);
    else
      KillTimer(form, kReclaimTimer);
  } else if (message == WM_TIMER && wParam == kReclaimTimer) {
    ReclaimDisplay();
  } else if (message == WM_DESTROY) {
    KillTimer(FormHandle(), kReclaimTimer);
    Finalize();
  }
}

void TDXDraw::ReclaimDisplay() {
  // A program that took the display and died holding it (killed, or ended
  // without giving it back) hands the activation to no one: no window is in
  // front, ours stays minimised and inactive, draws nothing and gets no
  // input. With no window in front the display is nobody's, and the full
  // screen takes it back, as the program that gives it back would have
  // made it do.
  HWND form = FormHandle();
  if (!initialized_ || !(Options & doFullScreen)) {
    KillTimer(form, kReclaimTimer);
    return;
  }
  if (GetForegroundWindow()) return;
  if (IsIconic(form)) ShowWindow(form, SW_RESTORE);
  SetForegroundWindow(form);
}

void TDXDraw::BoundsChanged() { presentRectValid_ = false; }

void TDXDraw::MouseDown(UINT message, POINT at) {
  if (!OnMouseDown) return;
  const TMouseButton button = message == WM_LBUTTONDOWN   ? TMouseButton::mbLeft
                              : message == WM_RBUTTONDOWN ? TMouseButton::mbRight
                                                          : TMouseButton::mbMiddle;
  OnMouseDown(this, button, CurrentShiftState(), at.x, at.y);
}

void TDXDraw::OpenDisplay(bool selectDriver, GUID* deviceGuid) {
  const bool hardware = (Options & doHardware) != 0;
  enum class TDriverResult { Opened, NoDirectDraw, No3DDevice };
  auto tryDriver = [&](GUID* driver, bool needHardware) -> TDriverResult {
    IDirectDraw7* dd = nullptr;
    const auto create = SystemDirectDraw().create;
    if (!create || FAILED(create(driver, reinterpret_cast<void**>(&dd), IID_IDirectDraw7, nullptr)))
      return TDriverResult::NoDirectDraw;
    IDirect3D7* d3d = nullptr;
    if (FAILED(dd->QueryInterface(IID_IDirect3D7, reinterpret_cast<void**>(&d3d)))) {
      dd->Release();
      return TDriverResult::No3DDevice;
    }
    const auto [hw, sw] = FindDevices(d3d);
    const TDeviceChoice* choice = hardware && hw.found ? &hw : (sw.found ? &sw : (hw.found ? &hw : nullptr));
    if (needHardware && !hw.found) choice = nullptr;
    if (!choice) {
      d3d->Release();
      dd->Release();
      return TDriverResult::No3DDevice;
    }
    ddraw_ = dd;
    d3d_ = d3d;
    *deviceGuid = choice->guid;
    if (!choice->hardware) nowOptions_ &= ~doHardware;
    // A device that cannot render at the asked depth gets a deeper mode.
    if (!Display.FixedBitCount && Display.BitCount == 16 && !(choice->renderDepths & DDBD_16)) {
      if (choice->renderDepths & DDBD_32) Display.BitCount = 32;
      else if (choice->renderDepths & DDBD_24) Display.BitCount = 24;
    }
    return TDriverResult::Opened;
  };

  if (selectDriver) {
    // The primary driver is the first the enumeration lists, so it is tried
    // first, and without the enumeration, which costs a start-up of the 3D
    // adapter of its own. The others are enumerated only when it has no
    // hardware 3D device.
    if (tryDriver(nullptr, true) != TDriverResult::Opened) {
      std::vector<TListedDriver> drivers = ListDrivers();
      for (std::size_t i = 0; i < drivers.size() && !ddraw_; ++i)
        if (!drivers[i].primary) tryDriver(&drivers[i].guid, true);
    }
  }
  if (!ddraw_) {
    // No driver with a hardware device (or none asked for): the primary
    // display driver, with whatever 3D device it has.
    const TDriverResult result = tryDriver(nullptr, false);
    if (result == TDriverResult::NoDirectDraw) CannotBeInitialized("DirectDraw");
    if (result == TDriverResult::No3DDevice) throw EDirectDrawError("3D device not found");
  }
}

void TDXDraw::TakeDisplay() {
  DWORD level = DDSCL_NORMAL;
  if (Options & doFullScreen) {
    level = DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN;
    if (Options & doAllowReboot) level |= DDSCL_ALLOWREBOOT;
    if (Options & doNoWindowChange) level |= DDSCL_NOWINDOWCHANGES;
  }
  if (FAILED(ddraw_->SetCooperativeLevel(FormHandle(), level))) CannotBeInitialized("DirectDraw");
  cooperative_ = true;
}

void TDXDraw::SetDisplayMode() {
  auto set = [this](const TDisplayMode& mode) {
    if (FAILED(ddraw_->SetDisplayMode(mode.Width, mode.Height, mode.BitCount, 0, 0))) return false;
    modeSet_ = true;
    Display.Width = mode.Width;
    Display.Height = mode.Height;
    Display.BitCount = mode.BitCount;
    return true;
  };
  // The exact mode comes first whether or not the display lists it, so the
  // list is asked for only when it cannot be set.
  const TDisplayMode exact{Display.Width, Display.Height, Display.BitCount};
  if (set(exact)) return;
  std::vector<TDisplayMode> listed;
  ddraw_->EnumDisplayModes(0, nullptr, &listed, EnumMode);
  for (const TDisplayMode& mode : DisplayModeCandidates(Display, listed))
    if (!(mode == exact) && set(mode)) return;
  char text[96];
  std::snprintf(text, sizeof text, "Display mode cannot be changed (%dx%d %dbit)", Display.Width,
                Display.Height, Display.BitCount);
  throw EDirectDrawError(text);
}

void TDXDraw::CreateSurfaces() {
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS;
  desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
  if (FAILED(ddraw_->CreateSurface(&desc, &primary_, nullptr))) {
    // The primary surface takes its size from the display mode. Right after
    // a mode change, Wine may fail to read the mode for a moment (another
    // process is rewriting the display configuration), and the surface then
    // cannot be sized: that moment is waited out and the surface tried once
    // more.
    if (!modeSet_) CannotBeMade("Primary Surface");
    WaitForDisplayModeToRead();
    if (FAILED(ddraw_->CreateSurface(&desc, &primary_, nullptr))) CannotBeMade("Primary Surface");
  }

  if (!(Options & doFullScreen)) {
    // In the window, the copy to the screen is clipped to the window the
    // control lies in (the copy itself covers only the control).
    if (SUCCEEDED(ddraw_->CreateClipper(0, &clipper_, nullptr))) {
      clipper_->SetHWnd(0, WindowHandle());
      primary_->SetClipper(clipper_);
    }
  }

  const bool systemMemory = (Options & doSystemMemory) || !(nowOptions_ & doHardware);
  DDSURFACEDESC2 back{};
  back.dwSize = sizeof back;
  back.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  back.dwWidth = surfaceWidth_;
  back.dwHeight = surfaceHeight_;
  back.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE |
                        (systemMemory ? DDSCAPS_SYSTEMMEMORY : DDSCAPS_VIDEOMEMORY);
  if (FAILED(ddraw_->CreateSurface(&back, &back_, nullptr))) CannotBeMade("Surface");
}

void TDXDraw::CreateDevice(const GUID& deviceGuid) {
  if (Options & doZBuffer) {
    const DDPIXELFORMAT format = FindZBufferFormat(d3d_, deviceGuid);
    if (format.dwSize != 0) {
      DDSURFACEDESC2 desc{};
      desc.dwSize = sizeof desc;
      desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
      desc.dwWidth = surfaceWidth_;
      desc.dwHeight = surfaceHeight_;
      desc.ddsCaps.dwCaps = DDSCAPS_ZBUFFER |
                            ((nowOptions_ & doHardware) ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY);
      desc.ddpfPixelFormat = format;
      if (SUCCEEDED(ddraw_->CreateSurface(&desc, &zbuffer_, nullptr)) &&
          FAILED(back_->AddAttachedSurface(zbuffer_)))
        Release(zbuffer_);
    }
  }
  if (!zbuffer_) nowOptions_ &= ~doZBuffer;
  if (FAILED(d3d_->CreateDevice(deviceGuid, back_, &device_))) throw EDirectDrawError("3D device not found");
  sceneDevice_ = std::make_unique<TD3DDevice7>(device_);
  textureDevice_ = MakeDirectDrawTextureDevice(ddraw_, device_);
}

void TDXDraw::Initialize() {
  if (initialized_ || initializing_) return;
  initializing_ = true;
  presentRectValid_ = false;
  try {
    if (OnInitializing) OnInitializing(this);
    nowOptions_ = Options;
    const bool fullScreen = (Options & doFullScreen) != 0;
    const bool selectDriver = (Options & doSelectDriver) && fullScreen && (Options & do3D) &&
                              (Options & doHardware) && !(Options & doSystemMemory);
    GUID deviceGuid{};
    OpenDisplay(selectDriver, &deviceGuid);
    TakeDisplay();
    if (fullScreen) SetDisplayMode();
    if (AutoSize) {
      surfaceWidth_ = static_cast<std::uint32_t>(ClientWidth());
      surfaceHeight_ = static_cast<std::uint32_t>(ClientHeight());
    } else {
      surfaceWidth_ = static_cast<std::uint32_t>(Display.Width);
      surfaceHeight_ = static_cast<std::uint32_t>(Display.Height);
    }
    CreateSurfaces();
    CreateDevice(deviceGuid);
    if (fullScreen) {
      // The other monitors go black; what reaches them is the form's input.
      TForm* form = ParentForm();
      monitors_.Cover(
          FormHandle(),
          [form](UINT, WPARAM key) {
            auto code = static_cast<std::uint16_t>(key);
            if (form) form->DoKeyDown(code, CurrentShiftState());
          },
          [this](UINT message, POINT at) {
            ScreenToClient(WindowHandle(), &at);
            const POINT origin = OriginInWindow();
            MouseDown(message, POINT{at.x - origin.x, at.y - origin.y});
          });
    }
  } catch (...) {
    ReleaseAll();
    initializing_ = false;
    initializeFailed_ = true;
    throw;
  }
  initialized_ = true;
  initializeFailed_ = false;
  try {
    initializeRaised_ = true;
    if (OnInitialize) OnInitialize(this);
    textures_.MakeDeviceTextures(*textureDevice_);
    initializeSurfaceRaised_ = true;
    if (OnInitializeSurface) OnInitializeSurface(this);
  } catch (...) {
    initializing_ = false;
    throw;
  }
  initializing_ = false;
  // The restore step: the pictures go into the textures, and OnRestoreSurface
  // is raised when the surfaces are in order.
  if (SurfacesLost()) {
    RestoreSurfaces();
  } else {
    textures_.LoadPictures();
    if (OnRestoreSurface) OnRestoreSurface(this);
  }
}

void TDXDraw::Finalize() {
  if (!initialized_ || finalizing_) return;
  finalizing_ = true;
  textures_.DropDeviceTextures();
  if (initializeSurfaceRaised_ && OnFinalizeSurface) Guarded([&] { OnFinalizeSurface(this); });
  if (initializeRaised_ && OnFinalize) Guarded([&] { OnFinalize(this); });
  ReleaseAll();
  initialized_ = false;
  initializeRaised_ = initializeSurfaceRaised_ = false;
  finalizing_ = false;
}

void TDXDraw::ReleaseAll() {
  monitors_.Close();
  textureDevice_.reset();
  sceneDevice_.reset();
  Release(device_);
  if (zbuffer_ && back_) back_->DeleteAttachedSurface(0, zbuffer_);
  Release(zbuffer_);
  Release(back_);
  if (primary_) primary_->SetClipper(nullptr);
  Release(clipper_);
  Release(primary_);
  const bool modeSet = modeSet_ && ddraw_;
  if (ddraw_) {
    // Giving back the exclusive use returns the display to the desktop's mode.
    if (modeSet_) ddraw_->RestoreDisplayMode();
    if (cooperative_) ddraw_->SetCooperativeLevel(FormHandle(), DDSCL_NORMAL);
  }
  modeSet_ = false;
  cooperative_ = false;
  Release(d3d_);
  Release(ddraw_);
  if (modeSet) GiveBackDesktopMode(TDisplayMode{Display.Width, Display.Height, Display.BitCount});
}

bool TDXDraw::SurfacesLost() const {
  return (primary_ && primary_->IsLost() == DDERR_SURFACELOST) ||
         (back_ && back_->IsLost() == DDERR_SURFACELOST) ||
         (zbuffer_ && zbuffer_->IsLost() == DDERR_SURFACELOST);
}

bool TDXDraw::RestoreSurfaces() {
  if (ddraw_->TestCooperativeLevel() != DD_OK) return false;
  // Down again however the restore ends: a texture or a handler that raises
  // an error must not leave the can-draw test refusing for good.
  struct TRestoring {
    bool& flag;
    explicit TRestoring(bool& f) : flag(f) { flag = true; }
    ~TRestoring() { flag = false; }
  } restoring{restoring_};
  if (modeSet_) ddraw_->SetDisplayMode(Display.Width, Display.Height, Display.BitCount, 0, 0);
  ddraw_->RestoreAllSurfaces();
  const bool restored = !SurfacesLost();
  if (restored) {
    textures_.RestoreDeviceTextures();
    textures_.LoadPictures();
    if (OnRestoreSurface) OnRestoreSurface(this);
  }
  return restored;
}

bool TDXDraw::CanDraw() {
  if (!initialized_ || initializing_ || restoring_ || finalizing_ || !back_ || !device_) return false;
  if (SurfacesLost()) return RestoreSurfaces();
  return true;
}

scene::TDirect3DDevice& TDXDraw::Device() { return *sceneDevice_; }

void TDXDraw::Flip() {
  if (!initialized_ || !primary_ || !back_) return;
  // Before the copy only the surface it goes to is asked: the display taken
  // away loses the primary surface with the others, and the can-draw test at
  // the start of the frame asked them all.
  if (primary_->IsLost() == DDERR_SURFACELOST && !RestoreSurfaces()) return;
  if (Options & doWaitVBlank) ddraw_->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr);
  if (!presentRectValid_) TakePresentRect();
  RECT src{0, 0, static_cast<LONG>(surfaceWidth_), static_cast<LONG>(surfaceHeight_)};
  primary_->Blt(&presentRect_, back_, &src, DDBLT_WAIT, nullptr);
}

void TDXDraw::TakePresentRect() {
  // Where the surface goes on the screen: the control's client area, the
  // surface centred in it with doCenter. Kept until the form or the control
  // moves or changes size.
  POINT origin = OriginInWindow();
  ClientToScreen(WindowHandle(), &origin);
  const int cw = ClientWidth(), ch = ClientHeight();
  const int sw = static_cast<int>(surfaceWidth_), sh = static_cast<int>(surfaceHeight_);
  presentRect_ = RECT{origin.x, origin.y, origin.x + sw, origin.y + sh};
  if ((Options & doCenter) && (sw < cw || sh < ch)) {
    OffsetRect(&presentRect_, sw < cw ? (cw - sw) / 2 : 0, sh < ch ? (ch - sh) / 2 : 0);
  }
  presentRectValid_ = true;
}

}  // namespace framework
