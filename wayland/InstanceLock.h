// TInstanceLock: one quellmoor-wayland of a kind per Wayland display of a
// session, as on Windows one saver runs at a time: an flock on a file in
// $XDG_RUNTIME_DIR named for the display and the kind (for WAYLAND_DISPLAY
// wayland-1, quellmoor-wayland.wayland-1.saver.lock for the saver shown,
// quellmoor-wayland.wayland-1.idle.lock for the --idle waiter), held from
// Take until Release or the process's end, however it ends (the kernel
// lets go of it then).
//
// Deliberately does not: wait for the lock; remove the file (another
// process may be taking it); hold anything where there is no file to lock
// (no XDG_RUNTIME_DIR or WAYLAND_DISPLAY, a connection handed over in
// WAYLAND_SOCKET, a folder it cannot write to): there every Take succeeds,
// as before there were locks.
#pragma once

#include <string>

namespace wayland {

class TInstanceLock {
 public:
  // For the session of the environment.
  explicit TInstanceLock(const std::string& kind);
  // In `folder`, for `display` (WAYLAND_DISPLAY); either empty: no lock.
  TInstanceLock(const std::string& folder, const std::string& display, const std::string& kind);
  ~TInstanceLock();
  TInstanceLock(const TInstanceLock&) = delete;
  TInstanceLock& operator=(const TInstanceLock&) = delete;

  // Whether this process has it now: taken, held already, or nothing to
  // lock. False while another process holds it.
  bool Take();
  void Release();

 private:
  int fd_ = -1;
  bool held_ = false;
};

}  // namespace wayland
