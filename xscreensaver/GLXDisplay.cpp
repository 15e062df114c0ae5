#include "xscreensaver/GLXDisplay.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "framework/core/NumberText.h"
#include "xscreensaver/LibraryLines.h"
#include "xscreensaver/XErrors.h"

namespace hack {

namespace {

// X errors arrive asynchronously. During set-up the ones our requests
// cause are kept here and looked at after a round trip; once the hack
// draws, each is reported (XErrors.h) and what it means noted for the
// next round of events.
int lastXError = 0;

// Replaces Xlib's default handler, which would end the process. Only the latest code is kept, so
// whoever wants to test it clears it first.
int KeepXError(Display*, XErrorEvent* event) {
  lastXError = event->error_code;
  return 0;
}

struct TXErrorState {
  Window window = 0;
  Window child = 0;
  int glxErrorBase = 0;
  TXErrorLog log;
  bool windowGone = false;
  bool fatal = false;
} xErrors;

int ReportXError(Display* display, XErrorEvent* event) {
  // The child it may draw in goes with the window.
  const Window drawing = xErrors.child != 0 && event->resourceid == xErrors.child ? xErrors.child
                                                                                : xErrors.window;
  const TXErrorOutcome outcome = ClassifyXError(*event, drawing, xErrors.glxErrorBase);
  if (outcome == TXErrorOutcome::WindowGone) {
    xErrors.windowGone = true;
    return 0;
  }
  if (outcome == TXErrorOutcome::Fatal) xErrors.fatal = true;
  if (!xErrors.log.First(*event)) return 0;
  char text[256] = "";
  XGetErrorText(display, event->error_code, text, sizeof text);
  char request[128] = "";
  if (event->request_code < 128) {
    // Xlib's own names of the core requests.
    char number[16];
    std::snprintf(number, sizeof number, "%d", event->request_code);
    XGetErrorDatabaseText(display, "XRequest", number, "", request, sizeof request);
  }
  const std::string name = request[0] != '\0' ? std::string("(") + request + ")" : std::string();
  std::fprintf(stderr, "quellmoor: %s%s\n", XErrorLine(text, *event, name).c_str(),
               outcome == TXErrorOutcome::Fatal ? "; cannot go on" : "");
  return 0;
}

[[noreturn]] int ReportLostConnection(Display* display) {
  // Lost inside XOpenDisplay: its lines first, on the real standard error.
  TLibraryLines::ReleaseLiving();
  std::fprintf(stderr, "quellmoor: X error: lost the connection to the X server %s\n",
               framework::PrintableText(DisplayString(display)).c_str());
  std::fflush(stderr);
  // Not exit(): nothing may talk to the X server that is gone.
  std::_Exit(1);
}

// A failed query reads as 0, so callers treat the visual as lacking the feature.
int AttributeOf(Display* display, XVisualInfo* visual, int attribute) {
  int value = 0;
  if (glXGetConfig(display, visual, attribute, &value) != 0) return 0;
  return value;
}

bool HasExtension(const char* extensions, const char* name) {
  if (extensions == nullptr) return false;
  const std::size_t length = std::strlen(name);
  for (const char* p = extensions; (p = std::strstr(p, name)) != nullptr; p += length) {
    // Only a whole word counts: GLX_EXT_swap_control must not be found inside
    // GLX_EXT_swap_control_tear. A partial match moves the search on past it.
    if ((p == extensions || p[-1] == ' ') && (p[length] == ' ' || p[length] == '\0')) return true;
  }
  return false;
}

// QUELLMOOR_PLAIN_FRAMES=1 (a test and benchmark hook): each clear and
// draw made as the scene asks, without the device's cuts.
bool PlainFrames() {
  const char* plain = std::getenv("QUELLMOOR_PLAIN_FRAMES");
  return plain != nullptr && std::strcmp(plain, "1") == 0;
}

}  // namespace

TGLXDisplay::TGLXDisplay(const THackOptions& options)
    : gl_(framework::MakeSystemGL()), device_(*gl_, !PlainFrames()) {
  const std::string name = options.display.empty() ? std::string("$DISPLAY")
                                                   : framework::PrintableText(options.display);
  // -display is read by its option already.
  const char* variable = std::getenv("DISPLAY");
  if (options.display.empty() && variable != nullptr && !DisplayNumbersInRange(variable)) {
    throw EHackError("$DISPLAY: " + DisplayNameError(variable));
  }
  // From the start: Xlib's own handler would print its line and exit.
  XSetIOErrorHandler(ReportLostConnection);
  {
    const TLibraryLines lines;  // a refusal's reason, the server's text
    display_ = XOpenDisplay(options.display.empty() ? nullptr : options.display.c_str());
  }
  if (display_ == nullptr) throw EHackError("cannot open the X display " + name);
  // Xlib takes any screen number the name gives, a negative one included,
  // and indexes its screens with it.
  const int screen = DefaultScreen(display_), screens = ScreenCount(display_);
  if (screen < 0 || screen >= screens) {
    XCloseDisplay(display_);
    throw EHackError("the X display " + name + " has no screen " + std::to_string(screen) + " (it has " +
                     std::to_string(screens) + ")");
  }
  if (options.synchronous) XSynchronize(display_, True);
  XSetErrorHandler(KeepXError);
  int eventBase = 0;
  if (!glXQueryExtension(display_, &glxErrorBase_, &eventBase)) {
    XCloseDisplay(display_);
    throw EHackError("the X display has no GLX");
  }

  XVisualInfo* visual = nullptr;
  try {
    if (options.target == TTarget::OwnWindow) {
      OpenOwnWindow(options, visual);
    } else {
      window_ = options.target == TTarget::Root ? DefaultRootWindow(display_)
                                                : static_cast<Window>(options.windowId);
      visual = VisualOfWindow(window_);
      // Only the window's changes: its input belongs to whoever made it.
      XSelectInput(display_, window_, StructureNotifyMask);
      // Its owner may make it any size at any moment, also between the
      // hack's look at its events and its next GL call, and the driver
      // sizes its buffers from the drawable's real size: GL only ever gets
      // a child of the window, whose size the hack alone sets, to at most
      // what GL can draw. The root window keeps its size.
      if (window_ != DefaultRootWindow(display_)) {
        child_ = XCreateWindow(display_, window_, 0, 0, 1, 1, 0, CopyFromParent, InputOutput,
                               CopyFromParent, 0, nullptr);
        XMapWindow(display_, child_);
      }
    }
    doubleBuffered_ = AttributeOf(display_, visual, GLX_DOUBLEBUFFER) != 0;
    zBuffer_ = AttributeOf(display_, visual, GLX_DEPTH_SIZE) > 0;
    context_ = glXCreateContext(display_, visual, nullptr, True);
    XFree(visual);
    visual = nullptr;
    if (context_ == nullptr || !glXMakeCurrent(display_, GLWindow(), context_)) {
      throw EHackError("cannot make a GL context on the window");
    }
  } catch (...) {
    if (visual != nullptr) XFree(visual);
    if (context_ != nullptr) glXDestroyContext(display_, context_);
    if (child_ != 0) XDestroyWindow(display_, child_);
    if (ownWindow_) XDestroyWindow(display_, window_);
    if (colormap_ != 0) XFreeColormap(display_, colormap_);
    XCloseDisplay(display_);
    throw;
  }
  SetSwapInterval();
  GLint most[2] = {0, 0};
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, most);
  maxWidth_ = most[0] > 0 ? static_cast<std::uint32_t>(most[0]) : 4096;
  maxHeight_ = most[1] > 0 ? static_cast<std::uint32_t>(most[1]) : 4096;
  ReadSize();
  device_.Reset(width_, height_, zBuffer_);
  if (options.showFps) fps_ = std::make_unique<TFpsOverlay>(display_, DefaultScreen(display_));
  XSync(display_, False);
  ReportXErrors();
}

void TGLXDisplay::ReportXErrors() {
  xErrors.window = window_;
  xErrors.glxErrorBase = glxErrorBase_;
  xErrors.child = child_;
  xErrors.windowGone = xErrors.fatal = false;
  XSetErrorHandler(ReportXError);
}

TGLXDisplay::~TGLXDisplay() {
  // A window that went away draws no error on the way out.
  XSetErrorHandler(KeepXError);
  // The textures go while their context is still current.
  textures_.DropDeviceTextures();
  glXMakeCurrent(display_, None, nullptr);
  glXDestroyContext(display_, context_);
  if (child_ != 0) XDestroyWindow(display_, child_);
  if (ownWindow_) XDestroyWindow(display_, window_);
  if (colormap_ != 0) XFreeColormap(display_, colormap_);
  XCloseDisplay(display_);
}

// Returns null when no visual was asked for or GL cannot use the one that was; the caller then
// chooses. Anything else is the caller's to XFree.
XVisualInfo* TGLXDisplay::ChosenVisual(const TVisualChoice& choice) {
  const int screen = DefaultScreen(display_);
  if (choice.kind == TVisualChoice::TKind::Any) return nullptr;
  XVisualInfo wanted{};
  wanted.screen = screen;
  long mask = VisualScreenMask;
  if (choice.kind == TVisualChoice::TKind::Class) {
    wanted.c_class = choice.visualClass;
    mask |= VisualClassMask;
  } else {
    wanted.visualid = static_cast<VisualID>(choice.id);
    mask |= VisualIDMask;
  }
  int count = 0;
  XVisualInfo* found = XGetVisualInfo(display_, mask, &wanted, &count);
  // Of those that GL can draw on, the one with double buffering and depth.
  int best = -1, bestScore = -1;
  for (int i = 0; i < count; ++i) {
    XVisualInfo* v = &found[i];
    if (AttributeOf(display_, v, GLX_USE_GL) == 0 || AttributeOf(display_, v, GLX_RGBA) == 0) {
      continue;
    }
    // Both features score 3, double buffering alone 2, depth alone 1. Only a higher score replaces
    // the best, so the first of equals wins.
    const int score = (AttributeOf(display_, v, GLX_DOUBLEBUFFER) != 0 ? 2 : 0) +
                      (AttributeOf(display_, v, GLX_DEPTH_SIZE) > 0 ? 1 : 0);
    if (score > bestScore) best = i, bestScore = score;
  }
  XVisualInfo* visual = nullptr;
  if (best >= 0) {
    // The list is a single allocation, so the chosen entry is looked up again by its id to get one
    // that can be kept and freed by itself.
    wanted = found[best];
    visual = XGetVisualInfo(display_, VisualIDMask | VisualScreenMask, &wanted, &count);
  }
  if (found != nullptr) XFree(found);
  // As XScreenSaver's hacks do: a visual GL cannot use is a warning.
  if (visual == nullptr) {
    std::fputs("quellmoor: -visual: GL cannot draw on that visual; using the best GL visual\n", stderr);
  }
  return visual;
}

void TGLXDisplay::OpenOwnWindow(const THackOptions& options, XVisualInfo*& visual) {
  const int screen = DefaultScreen(display_);
  int withDepth[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 5, GLX_GREEN_SIZE, 5,
                     GLX_BLUE_SIZE, 5, GLX_DEPTH_SIZE, 16, None};
  int plain[] = {GLX_RGBA, GLX_RED_SIZE, 1, GLX_GREEN_SIZE, 1, GLX_BLUE_SIZE, 1, None};
  visual = ChosenVisual(options.visual);
  // Each step runs only if the one before found nothing: the visual asked for, then double
  // buffering with depth, then any RGBA visual.
  if (visual == nullptr) visual = glXChooseVisual(display_, screen, withDepth);
  if (visual == nullptr) visual = glXChooseVisual(display_, screen, plain);
  if (visual == nullptr) throw EHackError("no GL visual on this X screen");

  const Window root = RootWindow(display_, screen);
  // The visual may differ from the root's, and X then refuses a window that inherits the root's
  // colormap or border, so both are given explicitly.
  colormap_ = XCreateColormap(display_, root, visual->visual, AllocNone);
  XSetWindowAttributes attributes{};
  attributes.colormap = colormap_;
  attributes.background_pixel = BlackPixel(display_, screen);
  attributes.border_pixel = 0;
  attributes.event_mask = KeyPressMask | StructureNotifyMask | ExposureMask;
  // X's geometry rules: a negative offset counts from the far edge.
  const int width = static_cast<int>(options.width), height = static_cast<int>(options.height);
  int x = options.x.value_or(0), y = options.y.value_or(0);
  // On a screen 1920 wide, a window of 640 with x = -10 from the right goes to 1920 - 640 - 10 =
  // 1270.
  if (options.xFromRight) x += DisplayWidth(display_, screen) - width;
  if (options.yFromBottom) y += DisplayHeight(display_, screen) - height;
  window_ = XCreateWindow(display_, root, x, y, options.width, options.height, 0, visual->depth,
                          InputOutput, visual->visual,
                          CWColormap | CWBackPixel | CWBorderPixel | CWEventMask, &attributes);
  ownWindow_ = true;

  XSizeHints hints{};
  // Without an x the position flags stay off, and the window manager is free to place the window.
  hints.flags = PSize | (options.x ? USPosition | PWinGravity : 0);
  hints.x = x;
  hints.y = y;
  // Gravity names the corner the offsets are measured from, so that the frame a window manager
  // adds keeps that corner in place.
  hints.win_gravity = options.xFromRight ? (options.yFromBottom ? SouthEastGravity : NorthEastGravity)
                                         : (options.yFromBottom ? SouthWestGravity : NorthWestGravity);
  hints.width = static_cast<int>(options.width);
  hints.height = static_cast<int>(options.height);
  XSetWMNormalHints(display_, window_, &hints);
  XStoreName(display_, window_, "Quellmoor");
  XClassHint classHint{const_cast<char*>("quellmoor"), const_cast<char*>("Quellmoor")};
  XSetClassHint(display_, window_, &classHint);
  // Asks for a message when the user closes the window; without this a window manager may simply
  // cut the connection.
  deleteWindow_ = XInternAtom(display_, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(display_, window_, &deleteWindow_, 1);
  XMapWindow(display_, window_);
  // Drawing starts once the window is on the screen.
  XEvent event;
  do {
    // Takes only structure events of this window and leaves key presses queued. A size change
    // discarded here is made good by ReadSize in the constructor.
    XWindowEvent(display_, window_, StructureNotifyMask, &event);
  } while (event.type != MapNotify);
}

XVisualInfo* TGLXDisplay::VisualOfWindow(Window window) {
  lastXError = 0;
  XWindowAttributes attributes{};
  const Status found = XGetWindowAttributes(display_, window, &attributes);
  XSync(display_, False);
  if (!found || lastXError != 0) throw EHackError("there is no window " + std::to_string(window));
  if (attributes.c_class == InputOnly) {
    throw EHackError("the window " + std::to_string(window) + " is InputOnly: nothing can be drawn on it");
  }
  XVisualInfo wanted{};
  wanted.visualid = XVisualIDFromVisual(attributes.visual);
  int count = 0;
  XVisualInfo* visual = XGetVisualInfo(display_, VisualIDMask, &wanted, &count);
  if (visual == nullptr || count == 0 || AttributeOf(display_, visual, GLX_USE_GL) == 0 ||
      AttributeOf(display_, visual, GLX_RGBA) == 0) {
    if (visual != nullptr) XFree(visual);
    throw EHackError("the window's visual cannot draw with GL");
  }
  return visual;
}

void TGLXDisplay::SetSwapInterval() {
  const char* extensions = glXQueryExtensionsString(display_, DefaultScreen(display_));
  if (HasExtension(extensions, "GLX_EXT_swap_control")) {
    using TSwapIntervalEXT = void (*)(Display*, GLXDrawable, int);
    auto set = reinterpret_cast<TSwapIntervalEXT>(
        glXGetProcAddress(reinterpret_cast<const GLubyte*>("glXSwapIntervalEXT")));
    if (set != nullptr) set(display_, GLWindow(), 1);
  } else if (HasExtension(extensions, "GLX_MESA_swap_control")) {
    using TSwapIntervalMESA = int (*)(unsigned);
    auto set = reinterpret_cast<TSwapIntervalMESA>(
        glXGetProcAddress(reinterpret_cast<const GLubyte*>("glXSwapIntervalMESA")));
    if (set != nullptr) set(1);
  }
}

void TGLXDisplay::ReadSize() {
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display_, window_, &attributes)) {
    TakeSize(attributes.width, attributes.height);
  }
}

void TGLXDisplay::TakeSize(int width, int height) {
  width_ = std::min(static_cast<std::uint32_t>(std::max(width, 0)), maxWidth_);
  height_ = std::min(static_cast<std::uint32_t>(std::max(height, 0)), maxHeight_);
  if (child_ != 0) XResizeWindow(display_, child_, std::max(width_, 1u), std::max(height_, 1u));
}

// What ends the hack in a window of its own, as in XScreenSaver's hacks:
// q, Q, Ctrl-C or Escape; any other key, and every button, does nothing.
static bool EndsTheHack(XKeyEvent& key) {
  char text[8] = "";
  KeySym keysym = NoSymbol;
  const int length = XLookupString(&key, text, sizeof text, &keysym, nullptr);
  if (keysym == XK_Escape) return true;
  // XLookupString applies the modifiers, so Ctrl-C arrives as the single character \003.
  return length == 1 && (text[0] == 'q' || text[0] == 'Q' || text[0] == '\003' || text[0] == '\033');
}

TDisplayEvents TGLXDisplay::HandleEvents() {
  TDisplayEvents events;
  while (XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    switch (event.type) {
      case ConfigureNotify:
        if (event.xconfigure.window == window_) {
          const std::uint32_t width = width_, height = height_;
          TakeSize(event.xconfigure.width, event.xconfigure.height);
          if (width != width_ || height != height_) events.resized = true;
        }
        break;
      case DestroyNotify:
        if (event.xdestroywindow.window == window_) {
          gone_ = true;
          events.quit = true;
        }
        break;
      case KeyPress:
        if (ownWindow_ && EndsTheHack(event.xkey)) events.quit = true;
        break;
      case ClientMessage:
        if (ownWindow_ && static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow_) {
          events.quit = true;
        }
        break;
      default:
        break;
    }
  }
  if (xErrors.windowGone) {
    gone_ = true;
    events.quit = true;
  }
  if (xErrors.fatal) events.failed = events.quit = true;
  if (events.resized) device_.SetSurfaceSize(width_, height_);
  return events;
}

void TGLXDisplay::WaitForEvents(long nanoseconds, int stop) {
  if (XPending(display_) > 0) return;  // read already, or arrived meanwhile
  pollfd ready[] = {{ConnectionNumber(display_), POLLIN, 0}, {stop, POLLIN, 0}};
  const timespec wait{nanoseconds / 1000000000L, nanoseconds % 1000000000L};
  ppoll(ready, 2, &wait, nullptr);
}

void TGLXDisplay::Slept(double seconds) {
  if (fps_) fps_->Slept(seconds);
}

void TGLXDisplay::Flip() {
  const std::uint64_t polygons = device_.TakePrimitiveCount();
  if (fps_) fps_->Draw(width_, height_, polygons);
  if (doubleBuffered_) {
    glXSwapBuffers(display_, GLWindow());
  } else {
    glFlush();
  }
}

}  // namespace hack
