// The wrapped interfaces of the fault-injecting ddraw.dll, as the wrappers
// of each other see them: Wrap... takes over the reference the system
// handed out and gives the program the wrapper; Real... gives the system's
// object behind a wrapper the program passes back; ...Name is the name that
// the log gives it ("none" for no object).
#pragma once

#include <d3d.h>
#include <ddraw.h>
#include <windows.h>

#include <string>

namespace faultddraw {

IDirectDraw7* WrapDirectDraw(IDirectDraw7* real);
std::string DirectDrawName(IDirectDraw7* object);

// `kind` names the surface's role in the log: primary, back, zbuffer,
// texture, or what it was found as.
IDirectDrawSurface7* WrapSurface(IDirectDrawSurface7* real, const char* kind);
IDirectDrawSurface7* RealSurface(IDirectDrawSurface7* surface);
std::string SurfaceName(IDirectDrawSurface7* surface);

IDirectDrawClipper* WrapClipper(IDirectDrawClipper* real);
IDirectDrawClipper* RealClipper(IDirectDrawClipper* clipper);
std::string ClipperName(IDirectDrawClipper* clipper);

IDirectDrawPalette* WrapPalette(IDirectDrawPalette* real);
IDirectDrawPalette* RealPalette(IDirectDrawPalette* palette);
std::string PaletteName(IDirectDrawPalette* palette);

IDirect3D7* WrapDirect3D(IDirect3D7* real);
std::string Direct3DName(IDirect3D7* object);

IDirect3DDevice7* WrapDevice(IDirect3DDevice7* real);
std::string DeviceName(IDirect3DDevice7* device);

// EnumSurfaces, EnumAttachedSurfaces and EnumOverlayZOrders: the
// program's callback sees each surface wrapped, as `kind`.
struct TSurfaceEnumeration {
  LPDDENUMSURFACESCALLBACK7 callback;
  void* context;
  const char* kind;
};
HRESULT WINAPI EnumerateWrapped(IDirectDrawSurface7* surface, DDSURFACEDESC2* desc,
                                void* enumeration);

// What QueryInterface hands out for another interface of an object: the
// wrapper for the interfaces above, the system's object for any other.
void* WrapQueried(REFIID iid, void* got, std::string& made);

}  // namespace faultddraw
