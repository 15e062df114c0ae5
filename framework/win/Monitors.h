// TMonitors: what each monitor of the desktop gets while the display
// component holds the primary one in exclusive full screen. This is the one
// place that decides it.
//
// What this does: the primary monitor is the display component's. Every
// other one is covered at once with a black window (MonitorCovers.h), and,
// once the primary has shown its first frame, gets a windowed device of its
// own drawn into that window (MonitorDevice.h). Where that device cannot be
// made, or fails for good later, the monitor keeps its black cover and the
// saver goes on without a box: the person looks at the primary, which
// draws. A monitor that goes away takes its device and its cover with it.
// The form hears of each device that comes up, to give it the pictures of
// its textures and set up the scene on it, and asks each device that draws
// for its frames.
// What it deliberately does not: draw, cover or draw on a monitor that
// comes while it runs, or change any monitor's display mode.
#pragma once

#include <windows.h>

#include <functional>
#include <list>

#include "framework/win/MonitorCovers.h"
#include "framework/win/MonitorDevice.h"

namespace framework {

// Another monitor's device came up.
using TMonitorEvent = std::function<void(TObject* Sender, TMonitorDevice& Monitor)>;

class TMonitors {
 public:
  // Raises `onInitialize` (the display component's event) with `sender`.
  TMonitors(TObject& sender, const TMonitorEvent& onInitialize);
  TMonitors(const TMonitors&) = delete;
  TMonitors& operator=(const TMonitors&) = delete;
  ~TMonitors();

  // Covers every monitor but the one `form` lies on (see TMonitorCovers).
  template <typename TOnKey, typename TOnButton>
  void Cover(HWND form, TOnKey&& onKey, TOnButton&& onButton) {
    Close();
    covers_.Cover(form, std::forward<TOnKey>(onKey), std::forward<TOnButton>(onButton));
  }
  // Before the other monitors draw a pass, after the primary's frame: the
  // first time, each cover gets its device; a device that failed goes and
  // leaves its cover; and every kPassesBetweenLooks passes, a monitor gone
  // takes its device and cover with it.
  void Prepare();
  // Every device goes, then every cover.
  void Close();

  // The devices that draw, in the order of their monitors.
  std::list<TMonitorDevice>::iterator begin() { return devices_.begin(); }
  std::list<TMonitorDevice>::iterator end() { return devices_.end(); }

 private:
  void Open();
  // Closes a device and forgets it; its cover stays, black again. Returns
  // the next.
  std::list<TMonitorDevice>::iterator Drop(std::list<TMonitorDevice>::iterator device);

  TObject& sender_;
  const TMonitorEvent& onInitialize_;
  TMonitorCovers covers_;
  std::list<TMonitorDevice> devices_;
  static constexpr unsigned kPassesBetweenLooks = 16;
  unsigned passes_ = 0;
  bool opened_ = false;
};

}  // namespace framework
