// TMonitorCovers: black windows over every monitor but the one that the
// display component takes in full screen. Exclusive DirectDraw belongs to
// one display device; without these the other monitors would show the
// desktop for as long as the saver runs.
//
// What this does: one borderless, topmost, black window without a pointer
// over each other monitor, owned by the form's window (so they add no
// taskbar entry); key presses on them go to the form as its own, and the
// left, right and middle buttons to the display component's mouse-down
// event, so that they end the saver as the form does.
// What it deliberately does not: draw anything but black, touch the display
// mode or the 3D device, or follow monitors that come or go while it runs.
#pragma once

#include <windows.h>

#include <functional>
#include <vector>

namespace framework {

class TMonitorCovers {
 public:
  // A key press (its key-down message), or a button press (WM_LBUTTONDOWN,
  // WM_RBUTTONDOWN or WM_MBUTTONDOWN) with the position on the screen.
  using TKeyInput = std::function<void(UINT message, WPARAM key)>;
  using TButtonInput = std::function<void(UINT message, POINT position)>;

  TMonitorCovers() = default;
  TMonitorCovers(const TMonitorCovers&) = delete;
  TMonitorCovers& operator=(const TMonitorCovers&) = delete;
  ~TMonitorCovers() { Uncover(); }

  // Covers every monitor but the one `form` lies on.
  void Cover(HWND form, TKeyInput onKey, TButtonInput onButton);
  void Uncover();

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  TKeyInput onKey_;
  TButtonInput onButton_;
  std::vector<HWND> windows_;
};

}  // namespace framework
