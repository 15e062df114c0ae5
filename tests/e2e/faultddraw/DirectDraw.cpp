// TDirectDraw7: the display object as the fault-injecting ddraw.dll hands
// it out.
//
// Does: number, log and forward every IDirectDraw7 method; wrap the
// surfaces, clippers and palettes it makes and the Direct3D interface it is
// asked for; unwrap the surfaces passed to it. A failed CreateSurface says
// DDERR_OUTOFVIDEOMEMORY, every other failure DDERR_GENERIC.
// Deliberately does not: log window handles, pointers or enumerated names,
// which change from run to run; a call's description is the same in every
// run that makes it.
#include "Wrapper.h"
#include "imports/ImportSlots.h"

namespace faultddraw {

namespace {

// Names the kind of surface for the log line and for the wrapper made by CreateSurface.
// Capabilities can be combined, so the order of the tests decides: a primary surface that is also
// a 3D device is "primary", and a texture that can be rendered to is "texture", not "back".
const char* SurfaceKind(const DDSURFACEDESC2* desc) {
  // The caps field holds a meaningful value only if DDSD_CAPS is set; without the flag it may be
  // leftover memory.
  if (!desc || !(desc->dwFlags & DDSD_CAPS)) return "plain";
  const DWORD caps = desc->ddsCaps.dwCaps;
  if (caps & DDSCAPS_PRIMARYSURFACE) return "primary";
  if (caps & DDSCAPS_ZBUFFER) return "zbuffer";
  if (caps & DDSCAPS_TEXTURE) return "texture";
  if (caps & DDSCAPS_3DDEVICE) return "back";
  return "plain";
}

// Each field is read only if its flag says it is filled in, and is otherwise logged as 0. Leftover
// memory would make the description differ between runs. A 256 by 256 texture with no other caps
// gives "texture caps=0x1000 size=256x256"; a primary surface described without a size shows
// size=0x0.
std::string SurfaceArguments(const DDSURFACEDESC2* desc) {
  if (!desc) return "desc=none";
  return Printf("%s caps=0x%lx size=%lux%lu", SurfaceKind(desc),
                static_cast<unsigned long>(desc->dwFlags & DDSD_CAPS ? desc->ddsCaps.dwCaps : 0),
                static_cast<unsigned long>(desc->dwFlags & DDSD_WIDTH ? desc->dwWidth : 0),
                static_cast<unsigned long>(desc->dwFlags & DDSD_HEIGHT ? desc->dwHeight : 0));
}

// QM_FAULT_UNREAD: a failed primary surface leaves the process's display
// configuration unread, as Wine 10's failed read of the host's does: until
// the program sets its window station (SetProcessWindowStation, after which
// Wine reads the configuration anew), its EnumDisplaySettingsW and
// EnumDisplaySettingsExW answer no mode and no primary surface can be made
// (that CreateSurface fails as the injected one does). The program's import
// slots of those three functions are pointed here the first time.
using TEnumDisplaySettingsW = BOOL(WINAPI*)(LPCWSTR, DWORD, DEVMODEW*);
using TEnumDisplaySettingsExW = BOOL(WINAPI*)(LPCWSTR, DWORD, DEVMODEW*, DWORD);
using TSetProcessWindowStation = BOOL(WINAPI*)(HWINSTA);
TEnumDisplaySettingsW systemEnumDisplaySettingsW;
TEnumDisplaySettingsExW systemEnumDisplaySettingsExW;
TSetProcessWindowStation systemSetProcessWindowStation;
volatile LONG configurationUnread = 0;

BOOL WINAPI UnreadEnumDisplaySettingsW(LPCWSTR device, DWORD mode, DEVMODEW* out) {
  if (configurationUnread) return FALSE;
  return systemEnumDisplaySettingsW(device, mode, out);
}

BOOL WINAPI UnreadEnumDisplaySettingsExW(LPCWSTR device, DWORD mode, DEVMODEW* out, DWORD flags) {
  if (configurationUnread) return FALSE;
  return systemEnumDisplaySettingsExW(device, mode, out, flags);
}

BOOL WINAPI ReadingSetProcessWindowStation(HWINSTA station) {
  const BOOL result = systemSetProcessWindowStation(station);
  if (result && InterlockedExchange(&configurationUnread, 0)) {
    LogNote("the display configuration read anew");
  }
  return result;
}

// Points the program's import slots of the functions above here; the names
// of those it has, for the log.
std::string PatchDisplayReads() {
  struct THook {
    const char* name;
    void** system;
    void* hook;
  } hooks[] = {
      {"EnumDisplaySettingsW", reinterpret_cast<void**>(&systemEnumDisplaySettingsW),
       reinterpret_cast<void*>(&UnreadEnumDisplaySettingsW)},
      {"EnumDisplaySettingsExW", reinterpret_cast<void**>(&systemEnumDisplaySettingsExW),
       reinterpret_cast<void*>(&UnreadEnumDisplaySettingsExW)},
      {"SetProcessWindowStation", reinterpret_cast<void**>(&systemSetProcessWindowStation),
       reinterpret_cast<void*>(&ReadingSetProcessWindowStation)},
  };
  std::string patched;
  for (THook& hook : hooks)
    if (imports::PatchImport(hook.name, hook.hook, hook.system)) patched += std::string(" ") + hook.name;
  return patched;
}

// After a primary surface failed on purpose: the configuration unread, where
// QM_FAULT_UNREAD asks for it.
void LeaveDisplayConfigurationUnread() {
  if (!LeavesDisplayUnread()) return;
  static const std::string patched = PatchDisplayReads();
  InterlockedExchange(&configurationUnread, 1);
  LogNote("the display configuration left unread (the program's imports patched:" + patched + ")");
}

class TDirectDraw7 final : public TWrapper<IDirectDraw7> {
 public:
  static IDirectDraw7* Wrap(IDirectDraw7* real) {
    return TWrapper::Wrap(real, [real] {
      auto* made = new TDirectDraw7(real);
      // Hold is called inside the factory, so it belongs to the making of a wrapper and not to
      // each call of Wrap.
      if (HoldsDirectDraw()) made->Hold();
      return made;
    });
  }

  HRESULT STDMETHODCALLTYPE CreateClipper(DWORD flags, LPDIRECTDRAWCLIPPER* out,
                                          IUnknown* outer) override {
    TCall call(name_, "CreateClipper", Printf("flags=0x%lx", flags));
    if (call.Fails()) return Nothing(out, call.Fail(DDERR_GENERIC));
    IDirectDrawClipper* made = nullptr;
    const HRESULT result = real_->CreateClipper(flags, &made, outer);
    return HandOut(call, result, made, out, WrapClipper, ClipperName);
  }

  // The palette entries are forwarded but not logged, so palettes made with the same flags are
  // described alike.
  HRESULT STDMETHODCALLTYPE CreatePalette(DWORD flags, LPPALETTEENTRY entries,
                                          LPDIRECTDRAWPALETTE* out, IUnknown* outer) override {
    TCall call(name_, "CreatePalette", Printf("flags=0x%lx", flags));
    if (call.Fails()) return Nothing(out, call.Fail(DDERR_GENERIC));
    IDirectDrawPalette* made = nullptr;
    const HRESULT result = real_->CreatePalette(flags, entries, &made, outer);
    return HandOut(call, result, made, out, WrapPalette, PaletteName);
  }

  HRESULT STDMETHODCALLTYPE CreateSurface(LPDDSURFACEDESC2 desc, LPDIRECTDRAWSURFACE7* out,
                                          IUnknown* outer) override {
    TCall call(name_, "CreateSurface", SurfaceArguments(desc));
    const bool primary = lstrcmpA(SurfaceKind(desc), "primary") == 0;
    if (call.Fails() || (primary && configurationUnread)) {
      if (primary) LeaveDisplayConfigurationUnread();
      return Nothing(out, call.Fail(DDERR_OUTOFVIDEOMEMORY));
    }
    IDirectDrawSurface7* made = nullptr;
    const HRESULT result = real_->CreateSurface(desc, &made, outer);
    return HandSurface(call, result, made, SurfaceKind(desc), out);
  }

  // A chosen failure says DDERR_OUTOFVIDEOMEMORY here as well, as for CreateSurface.
  HRESULT STDMETHODCALLTYPE DuplicateSurface(LPDIRECTDRAWSURFACE7 surface,
                                             LPDIRECTDRAWSURFACE7* out) override {
    TCall call(name_, "DuplicateSurface", "surface=" + SurfaceName(surface));
    if (call.Fails()) return Nothing(out, call.Fail(DDERR_OUTOFVIDEOMEMORY));
    IDirectDrawSurface7* made = nullptr;
    const HRESULT result = real_->DuplicateSurface(RealSurface(surface), &made);
    return HandSurface(call, result, made, "duplicate", out);
  }

  HRESULT STDMETHODCALLTYPE EnumDisplayModes(DWORD flags, LPDDSURFACEDESC2 desc, LPVOID context,
                                             LPDDENUMMODESCALLBACK2 callback) override {
    TCall call(name_, "EnumDisplayModes", Printf("flags=0x%lx", flags));
    if (call.Fails()) return call.Fail(DDERR_GENERIC);
    // Carries the program's callback and context through the system's single context pointer. It
    // can live on the stack because the enumeration calls back before it returns.
    struct TListing {
      LPDDENUMMODESCALLBACK2 callback;
      LPVOID context;
    } listing{callback, context};
    // The lambda must capture nothing, since only then does it convert to the plain function
    // pointer the system expects; what it needs comes through `context`.
    auto noted = [](LPDDSURFACEDESC2 mode, LPVOID context) -> HRESULT {
      // A note takes no number, so the count of modes on a machine does not shift the numbers of
      // later calls.
      LogNote(Printf("listed mode %lux%lux%lu", static_cast<unsigned long>(mode->dwWidth),
                     static_cast<unsigned long>(mode->dwHeight),
                     static_cast<unsigned long>(mode->ddpfPixelFormat.dwRGBBitCount)));
      auto* listing = static_cast<TListing*>(context);
      // The program's answer goes back unchanged, so it can still stop the listing early.
      return listing->callback(mode, listing->context);
    };
    // The notes stand before this call's own line in the log, because that line is written once
    // the listing has ended.
    return call.Done(real_->EnumDisplayModes(flags, desc, &listing, noted));
  }

  // The system is given EnumerateWrapped instead of the program's callback, which travels in
  // `enumeration` with its context and the kind "enumerated".
  HRESULT STDMETHODCALLTYPE EnumSurfaces(DWORD flags, LPDDSURFACEDESC2 desc, LPVOID context,
                                         LPDDENUMSURFACESCALLBACK7 callback) override {
    TCall call(name_, "EnumSurfaces", Printf("flags=0x%lx", flags));
    if (call.Fails()) return call.Fail(DDERR_GENERIC);
    TSurfaceEnumeration enumeration{callback, context, "enumerated"};
    return call.Done(real_->EnumSurfaces(flags, desc, &enumeration, EnumerateWrapped));
  }

  HRESULT STDMETHODCALLTYPE GetGDISurface(LPDIRECTDRAWSURFACE7* out) override {
    TCall call(name_, "GetGDISurface");
    if (call.Fails()) return Nothing(out, call.Fail(DDERR_GENERIC));
    IDirectDrawSurface7* got = nullptr;
    const HRESULT result = real_->GetGDISurface(&got);
    return HandSurface(call, result, got, "gdi", out);
  }

  // The device context is not logged, as its handle differs from run to run.
  HRESULT STDMETHODCALLTYPE GetSurfaceFromDC(HDC dc, LPDIRECTDRAWSURFACE7* out) override {
    TCall call(name_, "GetSurfaceFromDC");
    if (call.Fails()) return Nothing(out, call.Fail(DDERR_GENERIC));
    IDirectDrawSurface7* got = nullptr;
    const HRESULT result = real_->GetSurfaceFromDC(dc, &got);
    return HandSurface(call, result, got, "fromdc", out);
  }

  // Only whether there is a window is logged, not its handle, so the text stays the same between
  // runs.
  HRESULT STDMETHODCALLTYPE SetCooperativeLevel(HWND window, DWORD flags) override {
    TCall call(name_, "SetCooperativeLevel",
               Printf("window=%s flags=0x%lx", window ? "yes" : "none", flags));
    if (call.Fails()) return call.Fail(DDERR_GENERIC);
    // This compares the whole value and does not test a bit: DDSCL_NORMAL combined with another
    // flag takes the ordinary path below.
    if (flags == DDSCL_NORMAL && HoldsDirectDraw()) {
      // The normal level through the first DirectDraw interface, whose
      // SetCooperativeLevel leaves the display mode as it is: with the
      // object held, nothing gives the mode back but the program itself.
      IDirectDraw* first = nullptr;
      // If the older interface cannot be had, control falls through to the ordinary call, so the
      // level is still requested.
      if (SUCCEEDED(real_->QueryInterface(IID_IDirectDraw, reinterpret_cast<void**>(&first)))) {
        const HRESULT result = first->SetCooperativeLevel(window, flags);
        // Gives back the reference QueryInterface added. The calls through `first` go straight to
        // the system's object, so they take no numbers and the program's one call stays one line.
        first->Release();
        return call.Done(result);
      }
    }
    return call.Done(real_->SetCooperativeLevel(window, flags));
  }

  // All five values are in the description, as in "640x480x16 refresh=0 flags=0x0", so a pattern
  // can fail one mode and let a fallback mode through.
  HRESULT STDMETHODCALLTYPE SetDisplayMode(DWORD width, DWORD height, DWORD bpp, DWORD refresh,
                                           DWORD flags) override {
    TCall call(name_, "SetDisplayMode",
               Printf("%lux%lux%lu refresh=%lu flags=0x%lx", width, height, bpp, refresh, flags));
    return call.Fails() ? call.Fail(DDERR_GENERIC)
                        : call.Done(real_->SetDisplayMode(width, height, bpp, refresh, flags));
  }

  HRESULT STDMETHODCALLTYPE WaitForVerticalBlank(DWORD flags, HANDLE event) override {
    TCall call(name_, "WaitForVerticalBlank", Printf("flags=0x%lx", flags));
    return call.Fails() ? call.Fail(DDERR_GENERIC)
                        : call.Done(real_->WaitForVerticalBlank(flags, event));
  }

  // These methods involve no surface, clipper or palette objects, so nothing needs wrapping or
  // unwrapping and the arguments pass through as they are.
  QM_FORWARD(Compact, (), ())
  QM_FORWARD(FlipToGDISurface, (), ())
  QM_FORWARD(GetCaps, (LPDDCAPS driver, LPDDCAPS emulation), (driver, emulation))
  QM_FORWARD(GetDisplayMode, (LPDDSURFACEDESC2 desc), (desc))
  QM_FORWARD(GetFourCCCodes, (LPDWORD count, LPDWORD codes), (count, codes))
  QM_FORWARD(GetMonitorFrequency, (LPDWORD frequency), (frequency))
  QM_FORWARD(GetScanLine, (LPDWORD line), (line))
  QM_FORWARD(GetVerticalBlankStatus, (BOOL* inBlank), (inBlank))
  QM_FORWARD(Initialize, (GUID* guid), (guid))
  QM_FORWARD(RestoreDisplayMode, (), ())
  QM_FORWARD(GetAvailableVidMem, (LPDDSCAPS2 caps, LPDWORD total, LPDWORD free),
             (caps, total, free))
  QM_FORWARD(RestoreAllSurfaces, (), ())
  QM_FORWARD(TestCooperativeLevel, (), ())
  QM_FORWARD(GetDeviceIdentifier, (LPDDDEVICEIDENTIFIER2 identifier, DWORD flags),
             (identifier, flags))
  QM_FORWARD(StartModeTest, (LPSIZE modes, DWORD count, DWORD flags), (modes, count, flags))
  QM_FORWARD(EvaluateMode, (DWORD flags, DWORD* timeout), (flags, timeout))

 private:
  explicit TDirectDraw7(IDirectDraw7* real) : TWrapper(real, NextName("DirectDraw")) {}
};

}  // namespace

// Gives code outside this file its way to the wrapper, whose class is local here.
IDirectDraw7* WrapDirectDraw(IDirectDraw7* real) { return TDirectDraw7::Wrap(real); }

std::string DirectDrawName(IDirectDraw7* object) { return TDirectDraw7::Name(object); }

}  // namespace faultddraw
