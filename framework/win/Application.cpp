#include "framework/win/Application.h"

#include <algorithm>

#include "framework/core/ErrorText.h"
#include "framework/win/Win32Text.h"

namespace framework {

TApplication Application;
TScreen Screen;

void TApplication::Initialize() {
  terminated_ = false;
  active_ = false;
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
  // Copy: a handler may add or remove handlers.
  auto handlers = idleHandlers_;
  for (auto& [id, handler] : handlers) {
    Guarded([&] { handler(done); });
  }
  if (done && !terminated_) WaitMessage();
}

int TApplication::AddIdleHandler(TIdleHandler handler) {
  const int id = nextIdleId_++;
  idleHandlers_.emplace_back(id, std::move(handler));
  return id;
}

void TApplication::RemoveIdleHandler(int id) {
  idleHandlers_.erase(std::remove_if(idleHandlers_.begin(), idleHandlers_.end(),
                                     [id](const auto& entry) { return entry.first == id; }),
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
  const std::wstring caption = Widen(Title);
  // Owned by the visible main window, so that closing the box gives the
  // window back its activation and the keyboard.
  HWND owner = mainForm_ && mainForm_->HandleAllocated() && IsWindowVisible(mainForm_->Handle())
                   ? mainForm_->Handle()
                   : GetActiveWindow();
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
