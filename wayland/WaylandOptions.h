// The command line of quellmoor-wayland, in the usual shape of a Wayland
// tool: long options with two dashes, a value in the next argument or
// after "=".
//
//   quellmoor-wayland [--window] [--idle SECONDS] [--delay MICROSECONDS]
//                     [--help] [--version]
//
// Numbers follow the strict rule of framework/core/NumberText.h (decimal
// digits only); --delay has the X11 hack's -delay range and default.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "framework/posix/FrameBudget.h"

namespace wayland {

constexpr unsigned MinIdleSeconds = 1, MaxIdleSeconds = 86400;

struct TWaylandOptions {
  bool window = false;                  // a plain 1280x720 toplevel to try it in
  std::optional<unsigned> idleSeconds;  // wait for this much idle time, again and again
  unsigned delayMicroseconds = framework::DefaultDelayMicroseconds;  // the least a frame takes
  bool help = false, version = false;
};

// Reads the arguments (without the program name); on a wrong option or
// value, none, with `error` one line naming it (user text made printable).
std::optional<TWaylandOptions> ParseWaylandOptions(const std::vector<std::string>& args,
                                                   std::string& error);

extern const char* const WaylandUsage;

}  // namespace wayland
