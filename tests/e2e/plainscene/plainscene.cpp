// plainscene.exe [SECONDS]: the saver's scene, drawn by a plain, hand-written
// Direct3D 7 program. It is the yardstick of tools/fps_bench.py: what
// showing and animating this scene costs on this device when nothing but
// the device calls stands between the program's start and its frames.
//
// What it does, in the order a plain program would:
//  - a borderless popup window over the whole screen, pointer hidden;
//  - DirectDrawCreateEx(NULL): the primary display driver, no enumeration;
//  - exclusive full screen with the saver's cooperative flags, the screen's
//    size at 16 bits per pixel;
//  - the primary surface, an off-screen 3D back surface in video memory,
//    a 16-bit z-buffer attached to it, the hardware device that also
//    transforms and lights (the saver's choice);
//  - the two 256 by 256 pictures of the saver (embedded from resources/,
//    see plainscene.rc) in 32-bit RGB textures that Direct3D manages, the
//    format and placement the saver's textures get on this device;
//  - the saver's set-up calls: viewport, material, projection, dither,
//    ambient, the sky and terrain geometry (the scene's own builders, so the
//    arrays are the saver's bit for bit), the light;
//  - per frame exactly the saver's device calls: view and world transforms
//    from GetTickCount, clear target and z-buffer, fninit, BeginScene, cull
//    mode none, terrain texture, the terrain, sky texture, the sky, EndScene,
//    fninit, the vertical-blank wait, the copy of the whole back surface to
//    the primary surface;
//  - a plain PeekMessage loop; it ends on a key or mouse button press, or
//    after SECONDS seconds (default 30).
//
// What it deliberately does not: enumerate drivers, display modes or texture
// formats, test for lost surfaces, ask the window where it is, take texture
// references per frame, or anything else of the saver's component
// machinery. It does not restore lost surfaces either: when another program
// takes the display, its frames are lost until it ends.
//
// Exit code 0; 1 with a line on standard output saying what could not be made.

// The scene's headers first: <d3d.h> defines some of its names as macros.
#include "scene/Frame.h"
#include "scene/SceneStorage.h"
#include "scene/Sky.h"
#include "scene/Terrain.h"

#include <windows.h>
#include <ddraw.h>
#include <d3d.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool quit = false;

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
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

HRESULT CALLBACK EnumDevice(LPSTR, LPSTR, LPD3DDEVICEDESC7 desc, LPVOID context) {
  // The hardware device, preferring the one that also transforms and lights.
  auto* chosen = static_cast<D3DDEVICEDESC7*>(context);
  const bool hardware = (desc->dwDevCaps & D3DDEVCAPS_HWRASTERIZATION) != 0;
  const bool tnl = (desc->dwDevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) != 0;
  if (hardware && (chosen->dwDevCaps == 0 || (tnl && !(chosen->dwDevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT))))
    *chosen = *desc;
  return D3DENUMRET_OK;
}

HRESULT CALLBACK EnumZBuffer(LPDDPIXELFORMAT format, LPVOID context) {
  if (!(format->dwFlags & DDPF_ZBUFFER) || format->dwZBufferBitDepth != 16) return D3DENUMRET_OK;
  *static_cast<DDPIXELFORMAT*>(context) = *format;
  return D3DENUMRET_CANCEL;
}

// A 256 by 256, 256-colour .bmp file embedded as RCDATA, put into a locked
// 32-bit RGB texture: texel (x, y) is the picture's pixel in column x, row y
// from the top as displayed (the file stores the rows bottom-up).
bool LoadPicture(const wchar_t* name, IDirectDrawSurface7* texture) {
  HMODULE module = GetModuleHandleW(nullptr);
  HRSRC info = FindResourceW(module, name, MAKEINTRESOURCEW(10) /* RT_RCDATA */);
  const auto* file = info ? static_cast<const BYTE*>(LockResource(LoadResource(module, info))) : nullptr;
  if (!file || SizeofResource(module, info) < sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER))
    return false;
  BITMAPFILEHEADER fileHeader;
  BITMAPINFOHEADER header;
  std::memcpy(&fileHeader, file, sizeof fileHeader);
  std::memcpy(&header, file + sizeof fileHeader, sizeof header);
  if (header.biWidth != 256 || header.biHeight != 256 || header.biBitCount != 8) return false;
  const auto* palette = reinterpret_cast<const RGBQUAD*>(file + sizeof fileHeader + header.biSize);
  const BYTE* pixels = file + fileHeader.bfOffBits;

  DDSURFACEDESC2 locked{};
  locked.dwSize = sizeof locked;
  if (FAILED(texture->Lock(nullptr, &locked, DDLOCK_WAIT | DDLOCK_WRITEONLY | DDLOCK_NOSYSLOCK, nullptr)))
    return false;
  for (int y = 0; y < 256; ++y) {
    const BYTE* source = pixels + (255 - y) * 256;
    auto* row = reinterpret_cast<DWORD*>(static_cast<BYTE*>(locked.lpSurface) + y * locked.lPitch);
    for (int x = 0; x < 256; ++x) {
      const RGBQUAD& c = palette[source[x]];
      row[x] = (DWORD{c.rgbRed} << 16) | (DWORD{c.rgbGreen} << 8) | c.rgbBlue;
    }
  }
  texture->Unlock(nullptr);
  return true;
}

// The scene's matrices are the platform's byte for byte.
static_assert(sizeof(scene::D3DMATRIX) == sizeof(::D3DMATRIX));
D3DMATRIX* Platform(scene::D3DMATRIX& matrix) { return reinterpret_cast<D3DMATRIX*>(&matrix); }

template <typename T>
void Release(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

// The geometry, built by the scene's own builders into arrays like the saver's.
scene::TSkyVertices skyVertices;
scene::TTerrainVertices terrainVertices;
scene::TTerrainIndices terrainIndices;

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
  const double seconds = commandLine && *commandLine ? std::atof(commandLine) : 30.0;
  const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);

  WNDCLASSW wc{};
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = instance;
  wc.lpszClassName = L"QuellmoorPlainScene";
  RegisterClassW(&wc);
  HWND hwnd = CreateWindowExW(0, wc.lpszClassName, L"Plain scene", WS_POPUP | WS_VISIBLE, 0, 0, w,
                              h, nullptr, nullptr, instance, nullptr);
  ShowCursor(FALSE);

  IDirectDraw7* dd = nullptr;
  IDirect3D7* d3d = nullptr;
  IDirectDrawSurface7 *primary = nullptr, *back = nullptr, *zbuffer = nullptr;
  IDirectDrawSurface7* textures[2] = {nullptr, nullptr};  // terrain, sky
  IDirect3DDevice7* device = nullptr;
  HRESULT hr = DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(&dd), IID_IDirectDraw7, nullptr);
  if (FAILED(hr)) return Fail("DirectDrawCreateEx", hr);
  hr = dd->SetCooperativeLevel(hwnd, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN | DDSCL_ALLOWREBOOT |
                                         DDSCL_NOWINDOWCHANGES);
  if (FAILED(hr)) return Fail("SetCooperativeLevel", hr);
  hr = dd->SetDisplayMode(w, h, 16, 0, 0);
  if (FAILED(hr)) return Fail("SetDisplayMode", hr);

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

  hr = dd->QueryInterface(IID_IDirect3D7, reinterpret_cast<void**>(&d3d));
  if (FAILED(hr)) return Fail("QueryInterface(IDirect3D7)", hr);
  D3DDEVICEDESC7 chosen{};
  d3d->EnumDevices(EnumDevice, &chosen);
  if (chosen.dwDevCaps == 0) return Fail("finding a hardware 3D device", E_FAIL);
  DDPIXELFORMAT zformat{};
  d3d->EnumZBufferFormats(chosen.deviceGUID, EnumZBuffer, &zformat);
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
  hr = d3d->CreateDevice(chosen.deviceGUID, back, &device);
  if (FAILED(hr)) return Fail("CreateDevice", hr);

  const wchar_t* pictures[2] = {L"TEX1", L"TEX2"};
  for (int i = 0; i < 2; ++i) {
    desc = DDSURFACEDESC2{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc.dwWidth = 256;
    desc.dwHeight = 256;
    desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
    desc.ddsCaps.dwCaps2 = DDSCAPS2_TEXTUREMANAGE;
    desc.ddpfPixelFormat.dwSize = sizeof desc.ddpfPixelFormat;
    desc.ddpfPixelFormat.dwFlags = DDPF_RGB;
    desc.ddpfPixelFormat.dwRGBBitCount = 32;
    desc.ddpfPixelFormat.dwRBitMask = 0x00FF0000;
    desc.ddpfPixelFormat.dwGBitMask = 0x0000FF00;
    desc.ddpfPixelFormat.dwBBitMask = 0x000000FF;
    hr = dd->CreateSurface(&desc, &textures[i], nullptr);
    if (FAILED(hr)) return Fail("CreateSurface(texture)", hr);
    if (!LoadPicture(pictures[i], textures[i])) return Fail("loading a picture", E_FAIL);
  }

  D3DVIEWPORT7 viewport{0, 0, static_cast<DWORD>(w), static_cast<DWORD>(h), 0.0f, 1.0f};
  device->SetViewport(&viewport);
  D3DMATERIAL7 material{};
  material.diffuse = D3DCOLORVALUE{{1.0f}, {1.0f}, {1.0f}, {1.0f}};
  material.ambient = D3DCOLORVALUE{{0.5f}, {0.5f}, {0.5f}, {1.0f}};
  material.specular = D3DCOLORVALUE{{1.0f}, {1.0f}, {1.0f}, {1.0f}};
  device->SetMaterial(&material);
  D3DMATRIX projection{};
  projection._11 = projection._22 = projection._33 = projection._34 = 1.0f;
  projection._43 = -1.0f;
  device->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &projection);
  device->SetRenderState(D3DRENDERSTATE_DITHERENABLE, 1);
  device->SetRenderState(D3DRENDERSTATE_AMBIENT, 0x00FFFFFF);
  scene::BuildSkySphere(skyVertices);
  scene::BuildTerrain(terrainVertices, terrainIndices);
  D3DLIGHT7 light{};
  light.dltType = D3DLIGHT_POINT;
  light.dcvDiffuse = D3DCOLORVALUE{{1.0f}, {1.0f}, {1.0f}, {0.0f}};
  light.dcvAmbient = D3DCOLORVALUE{{0.0f}, {0.0f}, {0.5f}, {0.0f}};
  light.dvPosition = D3DVECTOR{{9.0f}, {4.5f}, {0.0f}};
  light.dvRange = 200.0f;
  device->SetLight(0, &light);
  device->LightEnable(0, static_cast<BOOL>(0xFFFFFFFFu));

  D3DRECT whole{{0}, {0}, {w}, {h}};
  RECT rect{0, 0, w, h};
  const DWORD start = GetTickCount();
  long frames = 0;
  while (!quit) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (quit) break;
    const DWORD now = GetTickCount();
    if (now - start >= seconds * 1000.0) break;

    scene::D3DMATRIX view = scene::ViewMatrix();
    scene::D3DMATRIX world = scene::WorldMatrix(static_cast<double>(now) / 1000.0);
    device->SetTransform(D3DTRANSFORMSTATE_VIEW, Platform(view));
    device->SetTransform(D3DTRANSFORMSTATE_WORLD, Platform(world));
    device->Clear(1, &whole, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    scene::ResetFloatingPointUnit();
    device->BeginScene();
    device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    device->SetTexture(0, textures[0]);
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DFVF_VERTEX, terrainVertices,
                                 scene::TerrainVertexCount, terrainIndices, scene::TerrainIndexCount, 0);
    device->SetTexture(0, textures[1]);
    device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_LVERTEX, skyVertices, scene::SkyVertexCount, 0);
    device->EndScene();
    scene::ResetFloatingPointUnit();
    dd->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr);
    primary->Blt(&rect, back, &rect, DDBLT_WAIT, nullptr);
    ++frames;
  }
  const double elapsed = (GetTickCount() - start) / 1000.0;
  std::printf("frames %ld seconds %.2f fps %.1f\n", frames, elapsed, elapsed > 0 ? frames / elapsed : 0.0);
  std::fflush(stdout);

  device->SetTexture(0, nullptr);
  Release(textures[0]);
  Release(textures[1]);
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
