// What the hack does with an X error once it draws: the daemon keeps the
// hack's standard error in its log, so that a screen that stayed black has
// its reason there.
//
// Does: print each error once (one line a kind of error, however often it
// comes) as "quellmoor: X error: TEXT ..."; end the hack with exit code 1
// on the errors after which it cannot go on (the server out of resources or
// faulty, the connection lost); take an error about the window it draws on
// (which its owner may destroy at any moment) for the window's going, as
// its DestroyNotify is, without a line.
// Deliberately does not: report the errors of the checks at start-up that
// expect them (a window id that names no window, a visual GL cannot use):
// those are one line of their own, or a warning.
#pragma once

#include <X11/Xlib.h>

#include <set>
#include <string>
#include <tuple>

namespace hack {

enum class TXErrorOutcome {
  WindowGone,  // about the drawing window: it went away
  GoOn,        // printed; the hack draws on
  Fatal,       // printed; the hack ends with exit code 1
};

// glxErrorBase: the first error code of GLX on the display (0: none).
TXErrorOutcome ClassifyXError(const XErrorEvent& error, Window drawingWindow, int glxErrorBase);

// The line an error is printed as, without the program's name.
std::string XErrorLine(const std::string& text, const XErrorEvent& error, const std::string& request);

// Which kinds of error have been printed already: the error's code with
// the request that caused it.
class TXErrorLog {
 public:
  // True the first time this kind of error is seen.
  bool First(const XErrorEvent& error);

 private:
  std::set<std::tuple<int, int, int>> seen_;
};

}  // namespace hack
