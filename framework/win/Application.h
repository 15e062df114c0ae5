// The application object and the screen object.
//
// What this does: the title; the main form (the first form shown by Run);
// the message loop with idle processing (idle handlers keep the loop from
// waiting while they have work); termination when the main form closes;
// whether the application is active; the default error handling (an error
// box captioned with the title; the program goes on).
//
// What it deliberately does not: a hidden application window, hints,
// help, multiple main forms.
#pragma once

#include <windows.h>

#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "framework/win/Forms.h"

namespace framework {

class TApplication {
 public:
  std::string Title;

  void Initialize();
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
  TForm* mainForm_ = nullptr;
  bool terminated_ = false;
  bool active_ = false;
  int nextIdleId_ = 1;
  std::vector<std::pair<int, TIdleHandler>> idleHandlers_;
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
