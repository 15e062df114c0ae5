// subject.exe: a small stand-in for the saver, used to check the end-to-end
// harness itself and the device facts the tests rely on (how a hidden
// pointer, a display-mode change and a missing 3D device look from outside).
// It is not part of the product and no test of the saver runs it.
//
//   subject.exe window         a 640x480 captioned window at (-1000, 183);
//                              ends 0 at once after its first showing
//   subject.exe fullscreen     a borderless window over the screen, DirectDraw 7
//                              exclusive full screen at the screen size, 16 bpp,
//                              a hardware 3D device on a 3D back surface, pointer
//                              hidden (SetCursor(NULL) and ShowCursor(FALSE));
//                              fills the screen blue each frame; any key but a
//                              plain Tab or the left/right/middle button ends it
//                              with 0. If a step fails it shows an error box
//                              captioned "Subject" and stays until a key.
//   subject.exe msgbox TEXT    an error message box captioned "Subject", then 0
//   subject.exe exit N         ends with code N
//
// In full-screen mode it tells through OutputDebugString (seen with
// WINEDEBUG warn+debugstr) when a key ends it and when it lets go of the
// display, so the time each step takes can be read from outside.
#include <windows.h>
#include <ddraw.h>
#include <d3d.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

IDirectDraw7* g_dd = nullptr;
IDirectDrawSurface7* g_primary = nullptr;
IDirectDrawSurface7* g_back = nullptr;
IDirect3D7* g_d3d = nullptr;
IDirect3DDevice7* g_device = nullptr;
bool g_ready = false;

void Release() {
    if (g_device) g_device->Release();
    if (g_d3d) g_d3d->Release();
    if (g_back) g_back->Release();
    if (g_primary) g_primary->Release();
    // The display mode goes back when the exclusive owner lets go of the
    // display object, as the saver's display component relies on.
    if (g_dd) g_dd->Release();
    g_device = nullptr; g_d3d = nullptr; g_back = nullptr; g_primary = nullptr; g_dd = nullptr;
}

const char* StartFullScreen(HWND hwnd) {
    int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    if (FAILED(DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(&g_dd), IID_IDirectDraw7,
                                  nullptr)))
        return "DirectDraw cannot be initialized.";
    if (FAILED(g_dd->SetCooperativeLevel(hwnd, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN |
                                                   DDSCL_ALLOWREBOOT | DDSCL_NOWINDOWCHANGES)))
        return "Cooperative level cannot be set.";
    if (FAILED(g_dd->SetDisplayMode(w, h, 16, 0, 0))) return "Display mode cannot be changed.";
    DDSURFACEDESC2 sd{};
    sd.dwSize = sizeof sd;
    sd.dwFlags = DDSD_CAPS;
    sd.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    if (FAILED(g_dd->CreateSurface(&sd, &g_primary, nullptr)))
        return "Primary Surface cannot be made.";
    sd = {};
    sd.dwSize = sizeof sd;
    sd.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    sd.dwWidth = w;
    sd.dwHeight = h;
    sd.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY;
    if (FAILED(g_dd->CreateSurface(&sd, &g_back, nullptr))) return "Surface cannot be made.";
    if (FAILED(g_dd->QueryInterface(IID_IDirect3D7, reinterpret_cast<void**>(&g_d3d))))
        return "3D device not found.";
    if (FAILED(g_d3d->CreateDevice(IID_IDirect3DHALDevice, g_back, &g_device)))
        return "3D device not found.";
    return nullptr;
}

void Frame(HWND hwnd) {
    if (!g_ready) return;
    if (g_primary->IsLost() == DDERR_SURFACELOST) g_dd->RestoreAllSurfaces();
    DDBLTFX fx{};
    fx.dwSize = sizeof fx;
    fx.dwFillColor = 0x001F;  // blue in RGB 565
    g_back->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
    RECT r;
    GetClientRect(hwnd, &r);
    g_dd->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr);
    g_primary->Blt(&r, g_back, nullptr, DDBLT_WAIT, nullptr);
}

LRESULT CALLBACK FullScreenProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_SETCURSOR:
            SetCursor(nullptr);
            return TRUE;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            if (wp == VK_TAB && GetKeyState(VK_CONTROL) >= 0 && GetKeyState(VK_MENU) >= 0) return 0;
            OutputDebugStringA("subject: key ends it");
            DestroyWindow(hwnd);
            return 0;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
            DestroyWindow(hwnd);
            return 0;
        case WM_DESTROY:
            OutputDebugStringA("subject: releasing the display");
            Release();
            OutputDebugStringA("subject: released");
            PostQuitMessage(0);
            return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

int FullScreen(HINSTANCE inst) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = FullScreenProc;
    wc.hInstance = inst;
    wc.lpszClassName = L"SubjectFullScreen";
    RegisterClassW(&wc);
    HWND hwnd = CreateWindowExW(0, wc.lpszClassName, L"Subject", WS_POPUP, 0, 0,
                                GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                                nullptr, nullptr, inst, nullptr);
    ShowCursor(FALSE);
    ShowWindow(hwnd, SW_SHOWMAXIMIZED);
    if (const char* error = StartFullScreen(hwnd)) {
        Release();
        MessageBoxA(hwnd, error, "Subject", MB_OK | MB_ICONERROR);
    } else {
        g_ready = true;
    }
    MSG msg;
    for (;;) {
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) return 0;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (g_ready && IsWindow(hwnd)) Frame(hwnd); else WaitMessage();
    }
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_DESTROY) { PostQuitMessage(0); return 0; }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

int OffScreenWindow(HINSTANCE inst) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = inst;
    wc.lpszClassName = L"SubjectWindow";
    RegisterClassW(&wc);
    HWND hwnd = CreateWindowExW(0, wc.lpszClassName, L"", WS_OVERLAPPEDWINDOW, -1000, 183, 648,
                                507, nullptr, nullptr, inst, nullptr);
    ShowWindow(hwnd, SW_SHOW);
    PostMessageW(hwnd, WM_CLOSE, 0, 0);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    return 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE inst, HINSTANCE, LPSTR cmdline, int) {
    std::string args = cmdline;
    auto word = args.substr(0, args.find(' '));
    auto rest = args.find(' ') == std::string::npos ? std::string() : args.substr(args.find(' ') + 1);
    if (word == "window") return OffScreenWindow(inst);
    if (word == "fullscreen") return FullScreen(inst);
    if (word == "msgbox") {
        MessageBoxA(nullptr, rest.c_str(), "Subject", MB_OK | MB_ICONERROR);
        return 0;
    }
    if (word == "exit") return std::atoi(rest.c_str());
    return 2;
}
