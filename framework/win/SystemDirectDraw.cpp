/*
 * Each query passes DirectDraw or Direct3D a callback with a pointer to a local result, which is
 * filled before the enumerating call returns. The results of those calls are not examined, so a
 * failed enumeration returns whatever was gathered until then, possibly nothing. Only the entry
 * points are kept between calls.
 */
#include "framework/win/SystemDirectDraw.h"

#include "framework/win/SystemLibrary.h"

namespace framework {

namespace {

// The primary driver comes with a null GUID; its zeroed guid means nothing, and primary tells it
// apart.
BOOL WINAPI EnumDriver(GUID* guid, LPSTR, LPSTR, LPVOID context, HMONITOR monitor) {
  static_cast<std::vector<TListedDriver>*>(context)->push_back(
      TListedDriver{guid ? *guid : GUID{}, guid == nullptr, monitor});
  return TRUE;
}

HRESULT CALLBACK EnumDevice(LPSTR, LPSTR, LPD3DDEVICEDESC7 desc, LPVOID context) {
  auto& best = *static_cast<std::pair<TDeviceChoice, TDeviceChoice>*>(context);
  const bool hardware = (desc->dwDevCaps & D3DDEVCAPS_HWRASTERIZATION) != 0;
  const bool tnl = (desc->dwDevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) != 0;
  // Each slot keeps its first device unless a later one adds tnl: plain, tnl, plain leaves the
  // second.
  TDeviceChoice& slot = hardware ? best.first : best.second;
  // Prefer the hardware device that also transforms and lights.
  if (!slot.found || (tnl && !slot.tnl)) {
    slot.found = true;
    slot.hardware = hardware;
    slot.tnl = tnl;
    slot.guid = desc->deviceGUID;
    slot.renderDepths = desc->dwDeviceRenderBitDepth;
  }
  return D3DENUMRET_OK;
}

HRESULT CALLBACK EnumZBuffer(LPDDPIXELFORMAT format, LPVOID context) {
  auto& best = *static_cast<DDPIXELFORMAT*>(context);
  if (!(format->dwFlags & DDPF_ZBUFFER)) return D3DENUMRET_OK;
  // The first format found, replaced by a 16-bit one when there is one.
  if (best.dwSize == 0 || format->dwZBufferBitDepth == 16) best = *format;
  // Stopping at 16 bits keeps later formats from replacing it: 24, 32, 16 takes 24, then 16.
  return format->dwZBufferBitDepth == 16 ? D3DENUMRET_CANCEL : D3DENUMRET_OK;
}

}  // namespace

const TDirectDrawEntries& SystemDirectDraw() {
  // Looked up on the first call only; a null entry stays null for the process.
  static const TDirectDrawEntries entries{
      SystemFunction<decltype(&DirectDrawCreateEx)>(L"ddraw.dll", "DirectDrawCreateEx"),
      SystemFunction<decltype(&DirectDrawEnumerateExA)>(L"ddraw.dll", "DirectDrawEnumerateExA")};
  return entries;
}

std::vector<TListedDriver> ListDrivers() {
  std::vector<TListedDriver> drivers;
  if (const auto enumerate = SystemDirectDraw().enumerate)
    enumerate(EnumDriver, &drivers, DDENUM_ATTACHEDSECONDARYDEVICES);
  return drivers;
}

std::pair<TDeviceChoice, TDeviceChoice> FindDevices(IDirect3D7* d3d) {
  std::pair<TDeviceChoice, TDeviceChoice> found;
  d3d->EnumDevices(EnumDevice, &found);
  return found;
}

DDPIXELFORMAT FindZBufferFormat(IDirect3D7* d3d, const GUID& device) {
  DDPIXELFORMAT format{};
  d3d->EnumZBufferFormats(device, EnumZBuffer, &format);
  return format;
}

}  // namespace framework
