// The command line of the XScreenSaver hack: where it draws, on which
// visual, how often, and whether it shows its frame rate.
//
// The conventions are XScreenSaver's: single- or double-dash options; the
// daemon passes --root and names its window in XSCREENSAVER_WINDOW, which
// is read only then; with neither, the hack opens its own window. The
// standard options of its GL hacks (-install, -noinstall, -visual, -mono,
// -sync, -no-fps, -display) are accepted, so that a programs line written
// for them runs this one. What is accepted but cannot be done (a -visual
// word it does not know, a visual or a colormap for a window it did not
// make, a malformed XSCREENSAVER_WINDOW) is a warning, not an error. Text
// from the command line or the environment shows in a message with its
// control bytes escaped (framework::PrintableText).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "framework/posix/FrameBudget.h"

namespace hack {

enum class TTarget {
  OwnWindow,  // a window of our own, ended by q, Escape, Ctrl-C or its close box
  Root,       // the root window
  WindowId,   // a window someone else made (the daemon's, a test's)
};

// -visual: which visual its own window uses.
struct TVisualChoice {
  enum class TKind { Any, Class, Id };
  TKind kind = TKind::Any;  // Any: the best GL visual
  int visualClass = 0;      // X's StaticGray .. DirectColor
  std::uint64_t id = 0;
};

// The frame budget the native shells share (framework/posix/FrameBudget.h).
using framework::DefaultDelayMicroseconds;

struct THackOptions {
  TTarget target = TTarget::OwnWindow;
  std::uint64_t windowId = 0;
  unsigned width = 1280, height = 720;  // of our own window
  // Where it goes, when asked: X's geometry rules, so a negative x counts
  // from the screen's right edge (xFromRight) and -0 is flush with it.
  std::optional<int> x, y;
  bool xFromRight = false, yFromBottom = false;
  bool showFps = false;
  // How long it sleeps after each frame, in microseconds, so that it does
  // not spin.
  unsigned delayMicroseconds = DefaultDelayMicroseconds;
  std::string display;  // X display name; empty for $DISPLAY
  bool installColormap = false;  // -install: its own window's colormap is its own anyway
  bool mono = false;             // -mono: accepted; it draws in colour all the same
  bool synchronous = false;      // -sync: every X call waits for the server's answer
  TVisualChoice visual;
  bool help = false;
  // One line each, for standard error: what was accepted but cannot be done.
  std::vector<std::string> warnings;
};

// What went wrong with a command line, in one line.
struct TOptionError {
  std::string message;
};

// Reads the arguments (without the program name). windowVariable is the
// value of XSCREENSAVER_WINDOW, if set. Returns the options, or the error.
std::optional<THackOptions> ParseHackOptions(const std::vector<std::string>& args,
                                             const char* windowVariable, TOptionError& error);

// A window id as X tools print it: decimal, or hexadecimal after 0x; at
// most 32 bits, no blanks, signs or other prefixes (framework::ParseNumber,
// the one rule of every number option and of XSCREENSAVER_WINDOW).
std::optional<std::uint64_t> ParseWindowId(const std::string& text);

// A -visual value: gl, best, color or default (the best GL visual), a
// visual class name (any case), or a visual id (decimal or 0x-hex); none
// for anything else.
std::optional<TVisualChoice> ParseVisual(const std::string& text);

// Whether an X display name's numbers are ones Xlib reads as written. Xlib
// reads HOST:DISPLAY[.SCREEN] after the last '/' and the last ':' with
// strtoul and keeps the low 32 bits, so that :4294967343 is display 47 and
// :0.4294967296 screen 0: each must be plain digits up to 2147483647 (the
// screen may be negative; the display refuses a screen it does not have).
// A name without a ':' is left to Xlib, which cannot open it.
bool DisplayNumbersInRange(const std::string& name);
// The error line's text for a name DisplayNumbersInRange refuses.
std::string DisplayNameError(const std::string& name);

extern const char* const HackUsage;

}  // namespace hack
