#include "wayland/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace wayland {

namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// WAYLAND_SOCKET is a connection of its own, whatever WAYLAND_DISPLAY says.
std::string Display() {
  return Environment("WAYLAND_SOCKET").empty() ? Environment("WAYLAND_DISPLAY") : "";
}

}  // namespace

TInstanceLock::TInstanceLock(const std::string& kind)
    : TInstanceLock(Environment("XDG_RUNTIME_DIR"), Display(), kind) {}

TInstanceLock::TInstanceLock(const std::string& folder, const std::string& display,
                             const std::string& kind) {
  if (folder.empty() || display.empty()) return;
  // A display given as a path names its socket: its slashes cannot stand
  // in a file name.
  std::string name = display;
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  const std::string path = folder + "/quellmoor-wayland." + name + "." + kind + ".lock";
  fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
}

TInstanceLock::~TInstanceLock() {
  if (fd_ >= 0) close(fd_);
}

bool TInstanceLock::Take() {
  if (fd_ < 0 || held_) return true;
  if (flock(fd_, LOCK_EX | LOCK_NB) == 0) {
    held_ = true;
    return true;
  }
  // A file system without locks holds nothing either.
  return errno != EWOULDBLOCK;
}

void TInstanceLock::Release() {
  if (!held_) return;
  flock(fd_, LOCK_UN);
  held_ = false;
}

}  // namespace wayland
