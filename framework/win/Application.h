// The application object and the screen object.
//
// What this does: the title; the application window, which owns every
// form's window and so carries the program's one taskbar entry, named with
// the title and showing the program's icon (it has no size, and shows from
// the moment the first form shows); the main form (the first form shown by
// Run); the message loop with idle processing (idle handlers keep the loop
// from waiting while they have work); termination when the main form
// closes; whether the application is active; the default error handling (an
// error box captioned with the title; the program goes on).
//
// What it deliberately does not: hints, help, multiple main forms,
// minimising or restoring the application as a whole.
#pragma once

#include <windows.h>

#include <deque>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "framework/win/Forms.h"

namespace framework {

class TApplication {
 public:
  ~TApplication();
  // Makes the application window (hidden).
  void Initialize();
  const std::string& Title() const { return title_; }
  // Also the name of the taskbar entry.
  void SetTitle(const std::string& title);
  // The application window: the owner of every form's window.
  HWND Handle() const { return handle_; }
  // Shows the taskbar entry; forms call it when they show.
  void ShowEntry();
  // Forms tell when they are activated and when they go, so that the
  // application window can hand the keyboard on to the form last active.
  void FormActivated(TForm* form) { activeForm_ = form; }
  void FormGone(TForm* form);
  // Makes `form` the main form when there is none yet.
  void SetMainForm(TForm* form);
  TForm* MainForm() const { return mainForm_; }
  // Shows the main form and dispatches messages until Terminate.
  void Run();
  void Terminate();
  bool Terminated() const { return terminated_; }
  bool Active() const { return active_; }
  void SetActive(bool active) { active_ = active; }

  // Idle processing: called when the message queue is empty; a handler
  // sets `done` to false to be called again without waiting for a message.
  using TIdleHandler = std::function<void(bool& done)>;
  int AddIdleHandler(TIdleHandler handler);
  void RemoveIdleHandler(int id);

  // The default error handling for the error being handled now.
  void HandleException(const std::exception_ptr& error);
  void ShowException(const std::string& message);

  // Dispatches one message; false when the queue was empty.
  bool ProcessMessage();

 private:
  void Idle();
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  std::string title_;
  HWND handle_ = nullptr;
  TForm* mainForm_ = nullptr;
  TForm* activeForm_ = nullptr;
  bool terminated_ = false;
  bool active_ = false;
  void DropRemovedIdleHandlers();
  static constexpr int kRemoved = 0;  // the id of a removed handler; ids start at 1
  int nextIdleId_ = 1;
  int idlePasses_ = 0;  // nested passes running now
  // A deque: adding a handler while one runs moves none of them.
  std::deque<std::pair<int, TIdleHandler>> idleHandlers_;
};

class TScreen {
 public:
  int Width() const;
  int Height() const;
  int PixelsPerInch() const;
  // The application-wide cursor; crDefault lets each control show its own.
  TCursor Cursor() const { return cursor_; }
  void SetCursor(TCursor cursor);

 private:
  TCursor cursor_ = crDefault;
};

extern TApplication Application;
extern TScreen Screen;

// Calls `body`, showing any error it raises by the default error handling.
template <typename F>
void Guarded(F&& body) {
  try {
    body();
  } catch (...) {
    Application.HandleException(std::current_exception());
  }
}

}  // namespace framework
