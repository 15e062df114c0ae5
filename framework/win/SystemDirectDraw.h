// What the display devices take from the system's DirectDraw and Direct3D:
// the two entry points of the system folder's ddraw.dll, the display
// drivers, the 3D devices a driver offers, and the depth buffer's format.
//
// Does: load the entry points once; list the drivers with their monitors;
// list a driver's devices and keep the
// hardware one (preferring one that also transforms and lights) and a
// software one; pick a 16-bit depth format where the device offers one.
// Deliberately does not: decide which of them a display uses (the display
// component and each monitor's device do), or hold any object.
#pragma once

#include <windows.h>
#include <ddraw.h>
#include <d3d.h>

#include <utility>
#include <vector>

namespace framework {

// DirectDraw's two entry points, from the system folder's ddraw.dll; none
// where the DLL or the entry point is not there.
struct TDirectDrawEntries {
  decltype(&DirectDrawCreateEx) create;
  decltype(&DirectDrawEnumerateExA) enumerate;
};
const TDirectDrawEntries& SystemDirectDraw();

// A display driver the system lists: the primary display driver (listed
// without a GUID), or a display device's, with the monitor it shows on.
struct TListedDriver {
  GUID guid;
  bool primary;
  HMONITOR monitor;
};

// Every driver the system lists, attached secondary devices included; none
// where DirectDraw cannot list them.
std::vector<TListedDriver> ListDrivers();

// A 3D device found on a display driver.
struct TDeviceChoice {
  bool found = false;
  bool hardware = false;
  bool tnl = false;
  GUID guid{};
  DWORD renderDepths = 0;
};

// The hardware device (first) and a software one (second) of a driver.
std::pair<TDeviceChoice, TDeviceChoice> FindDevices(IDirect3D7* d3d);

// The depth buffer's pixel format for `device`: the first format listed,
// replaced by a 16-bit one where there is one; dwSize 0 where none is.
DDPIXELFORMAT FindZBufferFormat(IDirect3D7* d3d, const GUID& device);

template <typename T>
void Release(T*& object) {
  if (object) {
    object->Release();
    object = nullptr;
  }
}

}  // namespace framework
