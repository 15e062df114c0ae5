// TSurface7: a DirectDraw surface (primary, back, depth or texture) as the
// fault-injecting ddraw.dll hands it out.
//
// Does: number, log and forward every IDirectDrawSurface7 method; unwrap
// the surfaces, clippers and palettes passed to it and wrap those it hands
// out. A failed IsLost or Blt, and a failed Lock of a texture, say
// DDERR_SURFACELOST, as a surface that was lost would; every other failure
// says DDERR_GENERIC.
// Deliberately does not: look inside blit batches or overlay effects (their
// surfaces go to the system as they are; the program uses neither).
#include "Wrapper.h"

namespace faultddraw {

namespace {

// Each method opens a TCall, asks it whether this call must fail, and only then touches real_. The
// conditional form keeps an injected failure from reaching the system object, so the surface's
// actual state stays as it was. Results leave through call.Fail or call.Done.
class TSurface7 final : public TWrapper<IDirectDrawSurface7> {
 public:
  // The lambda runs only when Known() has no wrapper for this surface, so a surface seen before
  // keeps its number and kind. One first wrapped as "back" and found again as "attached" is still,
  // say, Surface#3(back). Creating the object up front would use up a number and replace the
  // Known() entry.
  static IDirectDrawSurface7* Wrap(IDirectDrawSurface7* real, const char* kind) {
    return TWrapper::Wrap(real, [real, kind] { return new TSurface7(real, kind); });
  }

  HRESULT STDMETHODCALLTYPE AddAttachedSurface(LPDIRECTDRAWSURFACE7 surface) override {
    // The name is looked up from the pointer the program passed, before unwrapping; the system's
    // own pointer would be logged as "unwrapped" instead of by its wrapper's name.
    TCall call(name_, "AddAttachedSurface", "surface=" + SurfaceName(surface));
    return call.Fails() ? call.Fail(DDERR_GENERIC)
                        : call.Done(real_->AddAttachedSurface(RealSurface(surface)));
  }

  HRESULT STDMETHODCALLTYPE Blt(LPRECT dst, LPDIRECTDRAWSURFACE7 source, LPRECT sourceRect,
                                DWORD flags, LPDDBLTFX effects) override {
    TCall call(name_, "Blt",
               "dst=" + RectText(dst) + " src=" + SurfaceName(source) +
                   " srcrect=" + RectText(sourceRect) + Printf(" flags=0x%lx", flags));
    // A colour fill has no source: SurfaceName then gives "none" and RealSurface passes the null
    // through unchanged.
    return call.Fails()
               ? call.Fail(DDERR_SURFACELOST)
               : call.Done(real_->Blt(dst, RealSurface(source), sourceRect, flags, effects));
  }

  HRESULT STDMETHODCALLTYPE BltFast(DWORD x, DWORD y, LPDIRECTDRAWSURFACE7 source,
                                    LPRECT sourceRect, DWORD transfer) override {
    TCall call(name_, "BltFast", Printf("at=%lu,%lu src=", x, y) + SurfaceName(source));
    // Like Blt, an injected failure reports a lost surface. The source rectangle and transfer
    // flags are forwarded but not logged, so calls differing only in those have the same
    // description.
    return call.Fails()
               ? call.Fail(DDERR_SURFACELOST)
               : call.Done(real_->BltFast(x, y, RealSurface(source), sourceRect, transfer));
  }

  HRESULT STDMETHODCALLTYPE DeleteAttachedSurface(DWORD flags,
                                                  LPDIRECTDRAWSURFACE7 surface) override {
    TCall call(name_, "DeleteAttachedSurface",
               Printf("flags=0x%lx surface=", flags) + SurfaceName(surface));
    return call.Fails() ? call.Fail(DDERR_GENERIC)
                        : call.Done(real_->DeleteAttachedSurface(flags, RealSurface(surface)));
  }

  HRESULT STDMETHODCALLTYPE EnumAttachedSurfaces(LPVOID context,
                                                 LPDDENUMSURFACESCALLBACK7 callback) override {
    TCall call(name_, "EnumAttachedSurfaces");
    // An injected failure returns before the enumeration starts, so the program's callback is not
    // called at all.
    if (call.Fails()) return call.Fail(DDERR_GENERIC);
    // The system carries a single context pointer, so this record takes that place and holds the
    // program's callback and context for EnumerateWrapped. It can live on the stack because the
    // system makes its callbacks before the enumeration call returns.
    TSurfaceEnumeration enumeration{callback, context, "attached"};
    return call.Done(real_->EnumAttachedSurfaces(&enumeration, EnumerateWrapped));
  }

  HRESULT STDMETHODCALLTYPE EnumOverlayZOrders(DWORD flags, LPVOID context,
                                               LPDDENUMSURFACESCALLBACK7 callback) override {
    TCall call(name_, "EnumOverlayZOrders", Printf("flags=0x%lx", flags));
    if (call.Fails()) return call.Fail(DDERR_GENERIC);
    TSurfaceEnumeration enumeration{callback, context, "overlay"};
    return call.Done(real_->EnumOverlayZOrders(flags, &enumeration, EnumerateWrapped));
  }

  HRESULT STDMETHODCALLTYPE Flip(LPDIRECTDRAWSURFACE7 target, DWORD flags) override {
    // A null target, which lets the system choose the next surface in the chain, is logged as
    // "none" and forwarded as null.
    TCall call(name_, "Flip", "target=" + SurfaceName(target) + Printf(" flags=0x%lx", flags));
    return call.Fails() ? call.Fail(DDERR_SURFACELOST)
                        : call.Done(real_->Flip(RealSurface(target), flags));
  }

  HRESULT STDMETHODCALLTYPE GetAttachedSurface(LPDDSCAPS2 caps,
                                               LPDIRECTDRAWSURFACE7* out) override {
    // Only dwCaps is logged, and a null caps is logged as 0x0 rather than read. The cast matches
    // the argument to %lx.
    TCall call(name_, "GetAttachedSurface",
               Printf("caps=0x%lx", static_cast<unsigned long>(caps ? caps->dwCaps : 0)));
    // DDERR_NOTFOUND is what DirectDraw itself returns when no attached surface has the requested
    // caps, so an injected failure looks like a missing attachment. Nothing also clears the
    // program's pointer.
    if (call.Fails()) return Nothing(out, call.Fail(DDERR_NOTFOUND));
    // The system writes its own surface into a local, so the program's pointer receives only the
    // wrapper or, on failure, null. HandSurface uses "attached" only if the surface has no wrapper
    // yet.
    IDirectDrawSurface7* got = nullptr;
    const HRESULT result = real_->GetAttachedSurface(caps, &got);
    return HandSurface(call, result, got, "attached", out);
  }

  HRESULT STDMETHODCALLTYPE GetClipper(LPDIRECTDRAWCLIPPER* out) override {
    TCall call(name_, "GetClipper");
    if (call.Fails()) return Nothing(out, call.Fail(DDERR_GENERIC));
    IDirectDrawClipper* got = nullptr;
    const HRESULT result = real_->GetClipper(&got);
    return HandOut(call, result, got, out, WrapClipper, ClipperName);
  }

  HRESULT STDMETHODCALLTYPE GetPalette(LPDIRECTDRAWPALETTE* out) override {
    TCall call(name_, "GetPalette");
    if (call.Fails()) return Nothing(out, call.Fail(DDERR_GENERIC));
    IDirectDrawPalette* got = nullptr;
    // The reference GetPalette adds passes to the wrapper. If the palette is already wrapped, Wrap
    // raises that wrapper's references_ instead of making another, and each such reference needs
    // its own Release.
    const HRESULT result = real_->GetPalette(&got);
    return HandOut(call, result, got, out, WrapPalette, PaletteName);
  }

  HRESULT STDMETHODCALLTYPE GetDDInterface(LPVOID* out) override {
    TCall call(name_, "GetDDInterface");
    if (call.Fails()) return Nothing(out, call.Fail(DDERR_GENERIC));
    void* got = nullptr;
    const HRESULT result = real_->GetDDInterface(&got);
    // HandOut deduces one Object type from both the result and the out pointer, so both untyped
    // pointers are cast to IDirectDraw7 before the call.
    return HandOut(call, result, static_cast<IDirectDraw7*>(got),
                   reinterpret_cast<IDirectDraw7**>(out), WrapDirectDraw, DirectDrawName);
  }

  HRESULT STDMETHODCALLTYPE IsLost() override {
    TCall call(name_, "IsLost");
    // An injected loss is only reported: the system's surface is not lost by it, and a later
    // Restore is forwarded as usual unless it is made to fail too.
    return call.Fails() ? call.Fail(DDERR_SURFACELOST) : call.Done(real_->IsLost());
  }

  HRESULT STDMETHODCALLTYPE Lock(LPRECT rect, LPDDSURFACEDESC2 desc, DWORD flags,
                                 HANDLE event) override {
    TCall call(name_, "Lock", "rect=" + RectText(rect) + Printf(" flags=0x%lx", flags));
    // The kind is the one given when the wrapper was made. A surface created as "texture" reports
    // a loss here, while one first met through GetAttachedSurface is "attached" and gets
    // DDERR_GENERIC.
    if (call.Fails()) return call.Fail(kind_ == "texture" ? DDERR_SURFACELOST : DDERR_GENERIC);
    return call.Done(real_->Lock(rect, desc, flags, event));
  }

  HRESULT STDMETHODCALLTYPE SetClipper(LPDIRECTDRAWCLIPPER clipper) override {
    TCall call(name_, "SetClipper", "clipper=" + ClipperName(clipper));
    return call.Fails() ? call.Fail(DDERR_GENERIC)
                        : call.Done(real_->SetClipper(RealClipper(clipper)));
  }

  HRESULT STDMETHODCALLTYPE SetPalette(LPDIRECTDRAWPALETTE palette) override {
    TCall call(name_, "SetPalette", "palette=" + PaletteName(palette));
    // A null palette, which detaches the current one, is in no wrapper map, so RealPalette returns
    // it as null and the system sees the detach request.
    return call.Fails() ? call.Fail(DDERR_GENERIC)
                        : call.Done(real_->SetPalette(RealPalette(palette)));
  }

  HRESULT STDMETHODCALLTYPE Unlock(LPRECT rect) override {
    TCall call(name_, "Unlock", "rect=" + RectText(rect));
    // When the failure is injected the system's Unlock is not called, so a surface that was locked
    // stays locked.
    return call.Fails() ? call.Fail(DDERR_GENERIC) : call.Done(real_->Unlock(rect));
  }

  HRESULT STDMETHODCALLTYPE UpdateOverlay(LPRECT sourceRect, LPDIRECTDRAWSURFACE7 destination,
                                          LPRECT destinationRect, DWORD flags,
                                          LPDDOVERLAYFX effects) override {
    TCall call(name_, "UpdateOverlay", "dst=" + SurfaceName(destination));
    return call.Fails() ? call.Fail(DDERR_GENERIC)
                        : call.Done(real_->UpdateOverlay(sourceRect, RealSurface(destination),
                                                         destinationRect, flags, effects));
  }

  HRESULT STDMETHODCALLTYPE UpdateOverlayZOrder(DWORD flags,
                                                LPDIRECTDRAWSURFACE7 reference) override {
    TCall call(name_, "UpdateOverlayZOrder", "reference=" + SurfaceName(reference));
    return call.Fails() ? call.Fail(DDERR_GENERIC)
                        : call.Done(real_->UpdateOverlayZOrder(flags, RealSurface(reference)));
  }

  // These log the method name without arguments, so their descriptions differ only by surface and
  // method. With QM_FAULT_CALL=N+ on a Restore of Surface#3(back), every later Restore of that
  // surface fails, but not those of other surfaces.
  QM_FORWARD(AddOverlayDirtyRect, (LPRECT rect), (rect))
  QM_FORWARD(BltBatch, (LPDDBLTBATCH batch, DWORD count, DWORD flags), (batch, count, flags))
  QM_FORWARD(GetBltStatus, (DWORD flags), (flags))
  QM_FORWARD(GetCaps, (LPDDSCAPS2 caps), (caps))
  QM_FORWARD(GetColorKey, (DWORD flags, LPDDCOLORKEY key), (flags, key))
  QM_FORWARD(GetDC, (HDC* dc), (dc))
  QM_FORWARD(GetFlipStatus, (DWORD flags), (flags))
  QM_FORWARD(GetOverlayPosition, (LPLONG x, LPLONG y), (x, y))
  QM_FORWARD(GetPixelFormat, (LPDDPIXELFORMAT format), (format))
  QM_FORWARD(GetSurfaceDesc, (LPDDSURFACEDESC2 desc), (desc))
  QM_FORWARD(Initialize, (LPDIRECTDRAW ddraw, LPDDSURFACEDESC2 desc), (ddraw, desc))
  QM_FORWARD(ReleaseDC, (HDC dc), (dc))
  QM_FORWARD(Restore, (), ())
  QM_FORWARD(SetColorKey, (DWORD flags, LPDDCOLORKEY key), (flags, key))
  QM_FORWARD(SetOverlayPosition, (LONG x, LONG y), (x, y))
  QM_FORWARD(UpdateOverlayDisplay, (DWORD flags), (flags))
  QM_FORWARD(PageLock, (DWORD flags), (flags))
  QM_FORWARD(PageUnlock, (DWORD flags), (flags))
  QM_FORWARD(SetSurfaceDesc, (LPDDSURFACEDESC2 desc, DWORD flags), (desc, flags))
  QM_FORWARD(SetPrivateData, (REFGUID tag, LPVOID data, DWORD size, DWORD flags),
             (tag, data, size, flags))
  QM_FORWARD(GetPrivateData, (REFGUID tag, LPVOID data, LPDWORD size), (tag, data, size))
  QM_FORWARD(FreePrivateData, (REFGUID tag), (tag))
  QM_FORWARD(GetUniquenessValue, (LPDWORD value), (value))
  QM_FORWARD(ChangeUniquenessValue, (), ())
  QM_FORWARD(SetPriority, (DWORD priority), (priority))
  QM_FORWARD(GetPriority, (LPDWORD priority), (priority))
  QM_FORWARD(SetLOD, (DWORD lod), (lod))
  QM_FORWARD(GetLOD, (LPDWORD lod), (lod))

 private:
  // Private, so that new wrappers come only from Wrap, after its lookup. All kinds share one
  // counter: if the primary is Surface#2(primary), the next new surface is #3 whatever its role.
  TSurface7(IDirectDrawSurface7* real, const char* kind)
      : TWrapper(real, NextName("Surface") + "(" + kind + ")"), kind_(kind) {}

  // Held as a string so that Lock compares the text, not pointers, and the caller's kind need not
  // outlive the call.
  const std::string kind_;
};

}  // namespace

// TSurface7 is local to this file, so the other wrappers reach it through this function and the
// two below.
IDirectDrawSurface7* WrapSurface(IDirectDrawSurface7* real, const char* kind) {
  return TSurface7::Wrap(real, kind);
}

// A surface without a wrapper comes back unchanged, and so does null, so callers need no check of
// their own.
IDirectDrawSurface7* RealSurface(IDirectDrawSurface7* surface) { return TSurface7::Real(surface); }

std::string SurfaceName(IDirectDrawSurface7* surface) { return TSurface7::Name(surface); }

// The system passes each surface with a reference added, which WrapSurface takes over; the
// program's callback must release the wrapper it receives. The callback's return value goes
// straight back, so the program can still stop the enumeration early.
HRESULT WINAPI EnumerateWrapped(IDirectDrawSurface7* surface, DDSURFACEDESC2* desc, void* context) {
  const auto* enumeration = static_cast<const TSurfaceEnumeration*>(context);
  return enumeration->callback(WrapSurface(surface, enumeration->kind), desc, enumeration->context);
}

}  // namespace faultddraw
