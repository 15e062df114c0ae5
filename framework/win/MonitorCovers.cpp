/*
 * Puts a black popup window over each monitor other than the form's and passes key and button
 * presses on it to the two callbacks given to Cover. Cover starts by removing earlier covers, then
 * lists the monitors and makes their windows. Each window carries a pointer to its TMonitorCovers,
 * through which the shared WindowProc finds the callbacks.
 */
#include "framework/win/MonitorCovers.h"

#include "framework/win/Application.h"

namespace framework {

namespace {

const wchar_t kCoverClass[] = L"QuellmoorMonitorCover";

ATOM RegisterCoverClass(WNDPROC proc) {
  // The static registers the class on the first call only; later calls return the same atom and
  // ignore proc.
  static ATOM atom = [proc] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kCoverClass;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    // No class cursor: no pointer over the covers.
    return RegisterClassExW(&wc);
  }();
  return atom;
}

struct TMonitorList {
  HMONITOR skip;
  std::vector<TMonitorCovers::TCover>& others;
};

BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, LPRECT rect, LPARAM context) {
  auto& list = *reinterpret_cast<TMonitorList*>(context);
  if (monitor != list.skip) list.others.push_back({monitor, *rect, nullptr});
  return TRUE;
}

}  // namespace

void TMonitorCovers::Cover(HWND form, TKeyInput onKey, TButtonInput onButton) {
  Uncover();
  onKey_ = std::move(onKey);
  onButton_ = std::move(onButton);
  // A form that lies on no monitor counts as being on the primary, which then stays uncovered.
  TMonitorList monitors{MonitorFromWindow(form, MONITOR_DEFAULTTOPRIMARY), covers_};
  EnumDisplayMonitors(nullptr, nullptr, AddMonitor, reinterpret_cast<LPARAM>(&monitors));
  RegisterCoverClass(WindowProc);
  // The monitors listed, less those whose window cannot be made.
  std::size_t made = 0;
  // Compacts in place: if the second of three windows fails, the third cover moves to index 1 and
  // the erase drops index 2.
  for (TCover& cover : covers_) {
    const RECT& r = cover.rect;
    cover.window = CreateWindowExW(WS_EX_TOPMOST, kCoverClass, L"", WS_POPUP, r.left, r.top,
                                   r.right - r.left, r.bottom - r.top, form, nullptr,
                                   GetModuleHandleW(nullptr), this);
    if (!cover.window) continue;
    covers_[made++] = cover;
    // Shown without taking the keyboard from the form.
    ShowWindow(cover.window, SW_SHOWNOACTIVATE);
  }
  covers_.erase(covers_.begin() + static_cast<std::ptrdiff_t>(made), covers_.end());
}

void TMonitorCovers::Uncover() {
  for (const TCover& cover : covers_) DestroyWindow(cover.window);
  covers_.clear();
}

void TMonitorCovers::Uncover(HWND window) {
  for (auto it = covers_.begin(); it != covers_.end(); ++it) {
    if (it->window != window) continue;
    DestroyWindow(window);
    covers_.erase(it);
    // The erase has invalidated the iterator, so the loop must not go on.
    return;
  }
}

LRESULT CALLBACK TMonitorCovers::WindowProc(HWND hwnd, UINT message, WPARAM wParam,
                                            LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  // Null for messages that arrive before WM_NCCREATE, hence the tests below.
  auto* covers = reinterpret_cast<TMonitorCovers*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  switch (message) {
    case WM_SETCURSOR:
      SetCursor(nullptr);
      return TRUE;
    case WM_MOUSEACTIVATE:
      // The click leaves the activation where it is, yet the button message still arrives.
      return MA_NOACTIVATE;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (covers && covers->onKey_) Guarded([&] { covers->onKey_(message, wParam); });
      return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      if (covers && covers->onButton_) {
        POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        // On a cover whose left edge is at -1920, client x 100 becomes screen x -1820.
        ClientToScreen(hwnd, &at);
        Guarded([&] { covers->onButton_(message, at); });
      }
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

}  // namespace framework
