#include "xscreensaver/XErrors.h"

#include <X11/Xproto.h>

#include <cstdio>

namespace hack {

namespace {

// GLX's error codes, after its error base (GLX 1.4: GLXBadDrawable is 2,
// GLXBadCurrentWindow 5, GLXBadCurrentDrawable 11, GLXBadWindow 12).
constexpr int GLXBadDrawableCode = 2, GLXBadCurrentWindowCode = 5, GLXBadCurrentDrawableCode = 11,
              GLXBadWindowCode = 12;

bool NamesADrawable(const XErrorEvent& error, int glxErrorBase) {
  if (error.error_code == BadWindow || error.error_code == BadDrawable) return true;
  if (glxErrorBase == 0) return false;
  const int glx = error.error_code - glxErrorBase;
  return glx == GLXBadDrawableCode || glx == GLXBadCurrentWindowCode ||
         glx == GLXBadCurrentDrawableCode || glx == GLXBadWindowCode;
}

}  // namespace

TXErrorOutcome ClassifyXError(const XErrorEvent& error, Window drawingWindow, int glxErrorBase) {
  if (error.resourceid == drawingWindow && NamesADrawable(error, glxErrorBase)) {
    return TXErrorOutcome::WindowGone;
  }
  switch (error.error_code) {
    case BadAlloc:           // the server has no memory left for us
    case BadImplementation:  // the server cannot do what it should
    case BadIDChoice:        // our connection's ids are out of step
    case BadLength:          // so is what we send it
      return TXErrorOutcome::Fatal;
    default:
      return TXErrorOutcome::GoOn;
  }
}

std::string XErrorLine(const std::string& text, const XErrorEvent& error, const std::string& request) {
  char line[512];
  std::snprintf(line, sizeof line, "X error: %s; request %d.%d%s%s, resource 0x%lx", text.c_str(),
                error.request_code, error.minor_code, request.empty() ? "" : " ", request.c_str(),
                static_cast<unsigned long>(error.resourceid));
  return line;
}

bool TXErrorLog::First(const XErrorEvent& error) {
  return seen_.emplace(error.error_code, error.request_code, error.minor_code).second;
}

}  // namespace hack
