// bareloop.exe SECONDS: draws empty frames on the saver's kind of device as
// fast as it can for SECONDS seconds (or until a key or button is pressed),
// then ends. It is the yardstick against which the saver's frame rate is
// measured: whatever the saver spends beyond it is its own scene.
//
// Like the saver it takes the display exclusively, full screen, at the
// screen's size and 16 bits per pixel, draws with a hardware Direct3D 7
// device (the one that also transforms and lights, when there is one) into
// an off-screen back surface with a 16-bit z-buffer attached, and presents
// each frame by copying the back surface to the screen after the
// vertical-blank wait. A frame is: clear target and z-buffer, an empty
// scene, the wait, the copy.
//
// On standard output, at the end: "frames N seconds S fps F", counted by
// the program itself. Exit code 0, or 1 with a line saying what could not
// be made.
#include <windows.h>
#include <ddraw.h>
#include <d3d.h>

#include <cstdio>
#include <cstdlib>

namespace {

bool quit = false;

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_KEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_CLOSE:
      quit = true;
      return 0;
    case WM_SETCURSOR:
      SetCursor(nullptr);
      return TRUE;
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

int Fail(const char* what, HRESULT hr) {
  std::printf("%s failed: %08lx\n", what, static_cast<unsigned long>(hr));
  std::fflush(stdout);
  return 1;
}

struct Device {
  bool found = false;
  bool tnl = false;
  GUID guid{};
};

HRESULT CALLBACK EnumDevice(LPSTR, LPSTR name, LPD3DDEVICEDESC7 desc, LPVOID context) {
  auto& best = *static_cast<Device*>(context);
  const bool hardware = (desc->dwDevCaps & D3DDEVCAPS_HWRASTERIZATION) != 0;
  const bool tnl = (desc->dwDevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) != 0;
  if (hardware && (!best.found || (tnl && !best.tnl))) {
    best.found = true;
    best.tnl = tnl;
    best.guid = desc->deviceGUID;
    std::printf("device %s\n", name);
  }
  return D3DENUMRET_OK;
}

HRESULT CALLBACK EnumZBuffer(LPDDPIXELFORMAT format, LPVOID context) {
  if (!(format->dwFlags & DDPF_ZBUFFER) || format->dwZBufferBitDepth != 16) return D3DENUMRET_OK;
  *static_cast<DDPIXELFORMAT*>(context) = *format;
  return D3DENUMRET_CANCEL;
}

template <typename T>
void Release(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc >= 2 ? std::atof(argv[1]) : 10.0;
  const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);

  WNDCLASSW wc{};
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"QuellmoorBareLoop";
  RegisterClassW(&wc);
  HWND hwnd = CreateWindowExW(0, wc.lpszClassName, L"Bare loop", WS_POPUP | WS_VISIBLE, 0, 0, w,
                              h, nullptr, nullptr, wc.hInstance, nullptr);
  ShowCursor(FALSE);

  IDirectDraw7* dd = nullptr;
  IDirect3D7* d3d = nullptr;
  IDirectDrawSurface7 *primary = nullptr, *back = nullptr, *zbuffer = nullptr;
  IDirect3DDevice7* device = nullptr;
  HRESULT hr = DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(&dd), IID_IDirectDraw7, nullptr);
  if (FAILED(hr)) return Fail("DirectDrawCreateEx", hr);
  hr = dd->SetCooperativeLevel(hwnd, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN | DDSCL_ALLOWREBOOT |
                                         DDSCL_NOWINDOWCHANGES);
  if (FAILED(hr)) return Fail("SetCooperativeLevel", hr);
  hr = dd->SetDisplayMode(w, h, 16, 0, 0);
  if (FAILED(hr)) return Fail("SetDisplayMode", hr);
  hr = dd->QueryInterface(IID_IDirect3D7, reinterpret_cast<void**>(&d3d));
  if (FAILED(hr)) return Fail("QueryInterface(IDirect3D7)", hr);
  Device chosen;
  d3d->EnumDevices(EnumDevice, &chosen);
  if (!chosen.found) return Fail("finding a hardware 3D device", E_FAIL);

  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS;
  desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
  hr = dd->CreateSurface(&desc, &primary, nullptr);
  if (FAILED(hr)) return Fail("CreateSurface(primary)", hr);

  desc = DDSURFACEDESC2{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  desc.dwWidth = w;
  desc.dwHeight = h;
  desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY;
  hr = dd->CreateSurface(&desc, &back, nullptr);
  if (FAILED(hr)) return Fail("CreateSurface(back)", hr);

  DDPIXELFORMAT zformat{};
  d3d->EnumZBufferFormats(chosen.guid, EnumZBuffer, &zformat);
  if (zformat.dwSize == 0) return Fail("finding a 16-bit z-buffer format", E_FAIL);
  desc = DDSURFACEDESC2{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
  desc.dwWidth = w;
  desc.dwHeight = h;
  desc.ddsCaps.dwCaps = DDSCAPS_ZBUFFER | DDSCAPS_VIDEOMEMORY;
  desc.ddpfPixelFormat = zformat;
  hr = dd->CreateSurface(&desc, &zbuffer, nullptr);
  if (FAILED(hr)) return Fail("CreateSurface(z-buffer)", hr);
  hr = back->AddAttachedSurface(zbuffer);
  if (FAILED(hr)) return Fail("AddAttachedSurface(z-buffer)", hr);
  hr = d3d->CreateDevice(chosen.guid, back, &device);
  if (FAILED(hr)) return Fail("CreateDevice", hr);
  std::fflush(stdout);

  D3DRECT whole{0, 0, w, h};
  RECT rect{0, 0, w, h};
  LARGE_INTEGER frequency, start, now;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  long frames = 0;
  double elapsed = 0;
  while (!quit && elapsed < seconds) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    device->Clear(1, &whole, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    device->BeginScene();
    device->EndScene();
    dd->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr);
    primary->Blt(&rect, back, &rect, DDBLT_WAIT, nullptr);
    ++frames;
    QueryPerformanceCounter(&now);
    elapsed = static_cast<double>(now.QuadPart - start.QuadPart) / frequency.QuadPart;
  }
  std::printf("frames %ld seconds %.2f fps %.1f\n", frames, elapsed, frames / elapsed);
  std::fflush(stdout);

  Release(device);
  back->DeleteAttachedSurface(0, zbuffer);
  Release(zbuffer);
  Release(back);
  Release(primary);
  dd->RestoreDisplayMode();
  dd->SetCooperativeLevel(hwnd, DDSCL_NORMAL);
  Release(d3d);
  Release(dd);
  DestroyWindow(hwnd);
  return 0;
}
