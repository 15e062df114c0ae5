// TIdleSource: where --idle's idle time comes from, behind one face: the
// compositor's ext-idle-notify-v1, KDE's older idle protocol
// (org_kde_kwin_idle, all that sway 1.7 offers), or GNOME's idle monitor on
// the session bus (Mutter offers no Wayland idle protocol). Each tells
// when the seat has been idle for the time asked, again after every time
// of input, and never while the desktop's idle inhibitors hold it off.
//
// Does: choose the first of the three the session offers, in that order;
// give the main loop a descriptor of its own to wait on where it has one
// (the session bus), so that the program keeps its one poll.
// Deliberately does not: count idle time itself, or tell when input comes
// back (the saver ends on input by its own rules).
#pragma once

#include <poll.h>

#include <memory>
#include <optional>
#include <utility>

#include "wayland/OutputView.h"
#include "wayland/WaylandClient.h"

namespace wayland {

class TIdleSource {
 public:
  virtual ~TIdleSource() = default;

  // Whether the idle time has come since the last call.
  bool TakeIdle() { return std::exchange(idle_, false); }
  // What to wait on beside the compositor's connection: a descriptor (-1
  // for none) and its events, and `until` brought forward to when it must
  // be looked at again.
  virtual pollfd Descriptor(std::optional<TClock::time_point>& until) {
    static_cast<void>(until);
    return {-1, 0, 0};
  }
  // Reads what came on the descriptor; false when its connection failed.
  virtual bool Process() { return true; }

 protected:
  void Idled() { idle_ = true; }

 private:
  bool idle_ = false;
};

// The idle time of `seconds` from the first source the session offers;
// none where it offers none.
std::unique_ptr<TIdleSource> MakeIdleSource(TWaylandClient& client, unsigned seconds);

}  // namespace wayland
