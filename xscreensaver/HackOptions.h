// The command line of the XScreenSaver hack: where it draws, how often,
// and whether it shows its frame rate.
//
// The conventions are XScreenSaver's: single- or double-dash options; the
// daemon passes --root and names its window in XSCREENSAVER_WINDOW, which
// then wins over --root; with neither, the hack opens its own window.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hack {

enum class TTarget {
  OwnWindow,  // a window of our own, ended by a key or a mouse button
  Root,       // the root window
  WindowId,   // a window someone else made (the daemon's, a test's)
};

struct THackOptions {
  TTarget target = TTarget::OwnWindow;
  std::uint64_t windowId = 0;
  unsigned width = 1024, height = 768;  // of our own window
  std::optional<int> x, y;              // where it goes, when asked
  bool showFps = false;
  // At least this long from the start of one frame to the start of the
  // next, in microseconds, so that the hack does not spin.
  unsigned delayMicroseconds = 10000;
  std::string display;  // X display name; empty for $DISPLAY
  bool help = false;
};

// What went wrong with a command line, in a sentence.
struct TOptionError {
  std::string message;
};

// Reads the arguments (without the program name). windowVariable is the
// value of XSCREENSAVER_WINDOW, if set. Returns the options, or the error.
std::optional<THackOptions> ParseHackOptions(const std::vector<std::string>& args,
                                             const char* windowVariable, TOptionError& error);

// A window id as X tools print it: decimal, or hexadecimal after 0x.
std::optional<std::uint64_t> ParseWindowId(const std::string& text);

extern const char* const HackUsage;

}  // namespace hack
