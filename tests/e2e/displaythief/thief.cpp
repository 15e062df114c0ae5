// A second program that takes the display away from the saver for a while,
// as another full-screen game or a screen-saver preview would:
//
//   thief.exe exclusive MS [BPP [END]]
//                                 takes exclusive full screen, sets the
//                                 screen's size at BPP bits (default 32),
//                                 fills the screen red, holds it MS
//                                 milliseconds, then ends as END says:
//                                 "release" (default) gives the display
//                                 back; "exit" ends the process still
//                                 holding it, its window up; "kill" is
//                                 the process killed (TerminateProcess)
//   thief.exe focus MS            shows a small window of its own and makes
//                                 it the foreground window for MS
//                                 milliseconds, so the saver is inactive
//   thief.exe window X Y W H MS   shows a plain white window of its own at
//                                 X, Y, W by H pixels for MS milliseconds,
//                                 without taking the foreground: what the
//                                 saver must hide while it runs
//   thief.exe press X Y WHAT      posts to the top-level window at X, Y on
//                                 the screen what Windows gives a window
//                                 pressed there: WHAT "left", "right" or
//                                 "middle" (the button down at that point),
//                                 "shift" or "tab" (the key down), or
//                                 "pointer" (the WM_SETCURSOR sent as the
//                                 pointer comes over it). Under Wine
//                                 a full-screen program keeps the pointer on
//                                 its monitor, so X input cannot reach the
//                                 saver's windows over the others
//
// It prints one line per step ("taken" or "shown", "released", or
// "exiting" / "killed"; "pressed CLASS" with the class of the window
// pressed, or "nothing there") on standard output.
#include <windows.h>
#include <ddraw.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

HWND MakeWindow(DWORD style, int x, int y, int w, int h) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"QuellmoorThief";
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  RegisterClassW(&wc);
  return CreateWindowExW(0, wc.lpszClassName, L"Thief", style, x, y, w, h, nullptr, nullptr,
                         wc.hInstance, nullptr);
}

void Pump(DWORD milliseconds) {
  const DWORD end = GetTickCount() + milliseconds;
  while (static_cast<LONG>(end - GetTickCount()) > 0) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    Sleep(10);
  }
}

int Exclusive(DWORD milliseconds, DWORD bpp, const char* end) {
  const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
  HWND hwnd = MakeWindow(WS_POPUP | WS_VISIBLE, 0, 0, w, h);
  IDirectDraw7* dd = nullptr;
  if (FAILED(DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(&dd), IID_IDirectDraw7, nullptr))) {
    std::puts("no directdraw");
    return 1;
  }
  HRESULT hr = dd->SetCooperativeLevel(hwnd, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN);
  if (SUCCEEDED(hr)) hr = dd->SetDisplayMode(w, h, bpp, 0, 0);
  std::printf("%s %08lx\n", SUCCEEDED(hr) ? "taken" : "refused", static_cast<unsigned long>(hr));
  std::fflush(stdout);
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS;
  desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
  IDirectDrawSurface7* primary = nullptr;
  if (SUCCEEDED(hr) && SUCCEEDED(dd->CreateSurface(&desc, &primary, nullptr))) {
    DDBLTFX fx{};
    fx.dwSize = sizeof fx;
    fx.dwFillColor = bpp == 16 ? 0xF800 : 0x00FF0000;
    const DWORD end = GetTickCount() + milliseconds;
    while (static_cast<LONG>(end - GetTickCount()) > 0) {
      primary->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
      Pump(20);
    }
  } else {
    Pump(milliseconds);
  }
  if (std::strcmp(end, "exit") == 0 || std::strcmp(end, "kill") == 0) {
    const bool kill = end[0] == 'k';
    std::puts(kill ? "killed" : "exiting");
    std::fflush(stdout);
    if (kill) TerminateProcess(GetCurrentProcess(), 1);
    ExitProcess(0);
  }
  if (primary) primary->Release();
  dd->RestoreDisplayMode();
  dd->SetCooperativeLevel(hwnd, DDSCL_NORMAL);
  dd->Release();
  DestroyWindow(hwnd);
  std::puts("released");
  std::fflush(stdout);
  return 0;
}

int Focus(DWORD milliseconds) {
  HWND hwnd = MakeWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 150);
  SetForegroundWindow(hwnd);
  SetActiveWindow(hwnd);
  std::puts("taken");
  std::fflush(stdout);
  Pump(milliseconds);
  DestroyWindow(hwnd);
  std::puts("released");
  std::fflush(stdout);
  return 0;
}

int Window(int x, int y, int w, int h, DWORD milliseconds) {
  HWND hwnd = MakeWindow(WS_POPUP, x, y, w, h);
  ShowWindow(hwnd, SW_SHOWNOACTIVATE);
  UpdateWindow(hwnd);
  std::puts("shown");
  std::fflush(stdout);
  Pump(milliseconds);
  DestroyWindow(hwnd);
  std::puts("released");
  std::fflush(stdout);
  return 0;
}

int Press(int x, int y, const char* what) {
  const POINT at{x, y};
  HWND hwnd = WindowFromPoint(at);
  if (!hwnd) {
    std::puts("nothing there");
    return 1;
  }
  hwnd = GetAncestor(hwnd, GA_ROOT);
  POINT client = at;
  ScreenToClient(hwnd, &client);
  const LPARAM point = MAKELPARAM(client.x, client.y);
  struct TPress {
    const char* name;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  } presses[] = {{"left", WM_LBUTTONDOWN, MK_LBUTTON, point},
                 {"right", WM_RBUTTONDOWN, MK_RBUTTON, point},
                 {"middle", WM_MBUTTONDOWN, MK_MBUTTON, point},
                 {"shift", WM_KEYDOWN, VK_SHIFT, 1},
                 {"tab", WM_KEYDOWN, VK_TAB, 1},
                 {"pointer", WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd),
                  MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)}};
  for (const TPress& press : presses) {
    if (std::strcmp(what, press.name) != 0) continue;
    // Sent, as Windows sends it: handled by the time the line is printed.
    if (press.message == WM_SETCURSOR)
      SendMessageW(hwnd, press.message, press.wParam, press.lParam);
    else
      PostMessageW(hwnd, press.message, press.wParam, press.lParam);
    wchar_t name[64] = L"";
    GetClassNameW(hwnd, name, 64);
    std::printf("pressed %ls\n", name);
    std::fflush(stdout);
    return 0;
  }
  std::puts("unknown press");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "exclusive") == 0)
    return Exclusive(static_cast<DWORD>(std::atoi(argv[2])),
                     argc >= 4 ? static_cast<DWORD>(std::atoi(argv[3])) : 32,
                     argc >= 5 ? argv[4] : "release");
  if (argc >= 3 && std::strcmp(argv[1], "focus") == 0) return Focus(static_cast<DWORD>(std::atoi(argv[2])));
  if (argc >= 7 && std::strcmp(argv[1], "window") == 0)
    return Window(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
                  static_cast<DWORD>(std::atoi(argv[6])));
  if (argc >= 5 && std::strcmp(argv[1], "press") == 0)
    return Press(std::atoi(argv[2]), std::atoi(argv[3]), argv[4]);
  std::puts("usage: thief exclusive MS [BPP [release|exit|kill]] | thief focus MS | "
            "thief window X Y W H MS | thief press X Y left|right|middle|shift|tab|pointer");
  return 2;
}
