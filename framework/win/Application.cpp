#include "framework/win/Application.h"

#include <algorithm>

#include "framework/core/ErrorText.h"
#include "framework/win/Resources.h"
#include "framework/win/Win32Text.h"

namespace framework {

TApplication Application;
TScreen Screen;

void TApplication::Initialize() {
  terminated_ = false;
  active_ = false;
  if (handle_) return;
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = instance;
  wc.lpszClassName = L"QuellmoorApplication";
  RegisterClassExW(&wc);
  // No size, at the bottom right corner of the primary screen: it is never
  // seen (where the platform gives every window at least a pixel, that pixel
  // lies outside the screen). A caption and a system menu make it a taskbar
  // entry once it shows.
  handle_ = CreateWindowExW(0, wc.lpszClassName, Widen(title_).c_str(),
                            WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPSIBLINGS,
                            Screen.Width(), Screen.Height(), 0, 0, nullptr, nullptr, instance,
                            nullptr);
  if (!handle_) return;
  // The program's own icon, as the shell shows it for the file.
  SetWindowIcons(handle_, L"MAINICON");
}

TApplication::~TApplication() {
  // Gone before the process ends, so that the entry leaves with the program.
  if (handle_) DestroyWindow(handle_);
}

void TApplication::SetTitle(const std::string& title) {
  title_ = title;
  if (handle_) SetWindowTextW(handle_, Widen(title_).c_str());
}

void TApplication::ShowEntry() {
  // Shown without taking the activation from the form that shows.
  if (handle_ && !IsWindowVisible(handle_)) ShowWindow(handle_, SW_SHOWNOACTIVATE);
}

void TApplication::FormGone(TForm* form) {
  if (activeForm_ == form) activeForm_ = nullptr;
  if (mainForm_ == form) mainForm_ = nullptr;
}

LRESULT CALLBACK TApplication::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      // Closing the taskbar entry closes the main form, which ends the program.
      if (Application.mainForm_) Guarded([] { Application.mainForm_->Close(); });
      return 0;
    case WM_SETFOCUS: {
      // The system may give the keyboard to the entry's window (when another
      // program that was in front goes away, say); the form last active
      // takes it, so that keys reach its handlers.
      TForm* form = Application.activeForm_ ? Application.activeForm_ : Application.mainForm_;
      if (form && form->HandleAllocated() && IsWindowVisible(form->Handle()) &&
          IsWindowEnabled(form->Handle()))
        SetFocus(form->Handle());
      return 0;
    }
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

void TApplication::SetMainForm(TForm* form) {
  if (!mainForm_) mainForm_ = form;
}

void TApplication::Run() {
  if (mainForm_) Guarded([&] { mainForm_->Show(); });
  while (!terminated_) {
    if (!ProcessMessage()) {
      Idle();
    }
  }
}

void TApplication::Terminate() {
  // The loop ends when it takes the quit request; the caller runs on.
  PostQuitMessage(0);
}

bool TApplication::ProcessMessage() {
  MSG msg;
  if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) return false;
  if (msg.message == WM_QUIT) {
    terminated_ = true;
    return true;
  }
  // A plain Tab is the focus-navigation key of every form; with no control
  // that takes the focus it moves nothing and reaches no handler.
  if ((msg.message == WM_KEYDOWN) && msg.wParam == VK_TAB && !(GetKeyState(VK_CONTROL) < 0) &&
      !(GetKeyState(VK_MENU) < 0))
    return true;
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
  return true;
}

void TApplication::Idle() {
  bool done = true;
  // By index and without a copy, so that a pass allocates nothing: a handler
  // may add handlers (they run from the next pass on, as the count is taken
  // first) or remove some, itself included (while a pass runs they are only
  // marked, so no handler is destroyed while it runs).
  ++idlePasses_;
  const std::size_t count = idleHandlers_.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (idleHandlers_[i].first != kRemoved) Guarded([&] { idleHandlers_[i].second(done); });
  }
  if (--idlePasses_ == 0) DropRemovedIdleHandlers();
  if (done && !terminated_) WaitMessage();
}

int TApplication::AddIdleHandler(TIdleHandler handler) {
  const int id = nextIdleId_++;
  idleHandlers_.emplace_back(id, std::move(handler));
  return id;
}

void TApplication::RemoveIdleHandler(int id) {
  for (auto& entry : idleHandlers_)
    if (entry.first == id) entry.first = kRemoved;
  if (idlePasses_ == 0) DropRemovedIdleHandlers();
}

void TApplication::DropRemovedIdleHandlers() {
  idleHandlers_.erase(std::remove_if(idleHandlers_.begin(), idleHandlers_.end(),
                                     [](const auto& entry) { return entry.first == kRemoved; }),
                      idleHandlers_.end());
}

void TApplication::HandleException(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    ShowException(e.what());
  } catch (...) {
    ShowException("Unknown error");
  }
}

void TApplication::ShowException(const std::string& message) {
  const std::wstring text = Widen(ErrorBoxText(message));
  const std::wstring caption = Widen(title_);
  // Owned by the visible main window, so that closing the box gives the
  // window back its activation and the keyboard; else by the application
  // window, so that the box adds no taskbar entry of its own.
  HWND owner = mainForm_ && mainForm_->HandleAllocated() && IsWindowVisible(mainForm_->Handle())
                   ? mainForm_->Handle()
                   : handle_;
  MessageBoxW(owner, text.c_str(), caption.c_str(), MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

int TScreen::Width() const { return GetSystemMetrics(SM_CXSCREEN); }
int TScreen::Height() const { return GetSystemMetrics(SM_CYSCREEN); }

int TScreen::PixelsPerInch() const {
  HDC dc = GetDC(nullptr);
  const int ppi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
  if (dc) ReleaseDC(nullptr, dc);
  return ppi > 0 ? ppi : 96;
}

void TScreen::SetCursor(TCursor cursor) {
  cursor_ = cursor;
  if (cursor == crNone) ::SetCursor(nullptr);
}

}  // namespace framework
