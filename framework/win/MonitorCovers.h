// TMonitorCovers: black windows over every monitor but the one that the
// display component takes in full screen. Exclusive DirectDraw belongs to
// one display device; without these the other monitors would show the
// desktop for as long as the saver runs.
//
// What this does: one borderless, topmost, black window without a pointer
// over each other monitor, owned by the form's window (so they add no
// taskbar entry); key presses on them go to the form as its own, and the
// left, right and middle buttons to the display component's mouse-down
// event, so that they end the saver as the form does. Each cover says which
// monitor it lies over, so that a device of that monitor can draw into it.
// What it deliberately does not: draw anything itself but black, touch the
// display mode or a 3D device, or look for monitors that come or go while
// it runs (TMonitors takes a cover away with its monitor).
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

  // One monitor's cover: the monitor, its rectangle on the desktop when it
  // was covered, and the window over it.
  struct TCover {
    HMONITOR monitor;
    RECT rect;
    HWND window;
  };

  // Covers every monitor but the one `form` lies on.
  void Cover(HWND form, TKeyInput onKey, TButtonInput onButton);
  void Uncover();
  // Takes one cover away (its monitor went).
  void Uncover(HWND window);
  const std::vector<TCover>& Covers() const { return covers_; }

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  TKeyInput onKey_;
  TButtonInput onButton_;
  std::vector<TCover> covers_;
};

}  // namespace framework
