#include "xscreensaver/GLXDisplay.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstdio>
#include <cstring>

namespace hack {

namespace {

// X errors arrive asynchronously; the ones our requests cause are kept
// here and looked at after a round trip, instead of ending the program.
int lastXError = 0;

int KeepXError(Display*, XErrorEvent* event) {
  lastXError = event->error_code;
  return 0;
}

int AttributeOf(Display* display, XVisualInfo* visual, int attribute) {
  int value = 0;
  if (glXGetConfig(display, visual, attribute, &value) != 0) return 0;
  return value;
}

bool HasExtension(const char* extensions, const char* name) {
  if (extensions == nullptr) return false;
  const std::size_t length = std::strlen(name);
  for (const char* p = extensions; (p = std::strstr(p, name)) != nullptr; p += length) {
    if ((p == extensions || p[-1] == ' ') && (p[length] == ' ' || p[length] == '\0')) return true;
  }
  return false;
}

}  // namespace

TGLXDisplay::TGLXDisplay(const THackOptions& options)
    : gl_(framework::MakeSystemGL()), device_(*gl_) {
  display_ = XOpenDisplay(options.display.empty() ? nullptr : options.display.c_str());
  if (display_ == nullptr) {
    throw EHackError("cannot open the X display " +
                     (options.display.empty() ? std::string("$DISPLAY") : options.display));
  }
  XSetErrorHandler(KeepXError);
  int errorBase = 0, eventBase = 0;
  if (!glXQueryExtension(display_, &errorBase, &eventBase)) {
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
    }
    doubleBuffered_ = AttributeOf(display_, visual, GLX_DOUBLEBUFFER) != 0;
    zBuffer_ = AttributeOf(display_, visual, GLX_DEPTH_SIZE) > 0;
    context_ = glXCreateContext(display_, visual, nullptr, True);
    XFree(visual);
    visual = nullptr;
    if (context_ == nullptr || !glXMakeCurrent(display_, window_, context_)) {
      throw EHackError("cannot make a GL context on the window");
    }
  } catch (...) {
    if (visual != nullptr) XFree(visual);
    if (context_ != nullptr) glXDestroyContext(display_, context_);
    if (ownWindow_) XDestroyWindow(display_, window_);
    if (colormap_ != 0) XFreeColormap(display_, colormap_);
    XCloseDisplay(display_);
    throw;
  }
  SetSwapInterval();
  ReadSize();
  device_.Reset(width_, height_, zBuffer_);
  if (options.showFps) fps_ = std::make_unique<TFpsOverlay>();
}

TGLXDisplay::~TGLXDisplay() {
  // The textures go while their context is still current.
  textures_.DropDeviceTextures();
  glXMakeCurrent(display_, None, nullptr);
  glXDestroyContext(display_, context_);
  if (ownWindow_) XDestroyWindow(display_, window_);
  if (colormap_ != 0) XFreeColormap(display_, colormap_);
  XCloseDisplay(display_);
}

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
    wanted.visualid = choice.kind == TVisualChoice::TKind::Default
                          ? XVisualIDFromVisual(DefaultVisual(display_, screen))
                          : static_cast<VisualID>(choice.id);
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
    const int score = (AttributeOf(display_, v, GLX_DOUBLEBUFFER) != 0 ? 2 : 0) +
                      (AttributeOf(display_, v, GLX_DEPTH_SIZE) > 0 ? 1 : 0);
    if (score > bestScore) best = i, bestScore = score;
  }
  XVisualInfo* visual = nullptr;
  if (best >= 0) {
    wanted = found[best];
    visual = XGetVisualInfo(display_, VisualIDMask | VisualScreenMask, &wanted, &count);
  }
  if (found != nullptr) XFree(found);
  // As XScreenSaver's hacks do: a visual GL cannot use is a warning.
  if (visual == nullptr) std::fputs("quellmoor: -visual: no such GL visual; using the best\n", stderr);
  return visual;
}

void TGLXDisplay::OpenOwnWindow(const THackOptions& options, XVisualInfo*& visual) {
  const int screen = DefaultScreen(display_);
  int withDepth[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 5, GLX_GREEN_SIZE, 5,
                     GLX_BLUE_SIZE, 5, GLX_DEPTH_SIZE, 16, None};
  int plain[] = {GLX_RGBA, GLX_RED_SIZE, 1, GLX_GREEN_SIZE, 1, GLX_BLUE_SIZE, 1, None};
  visual = ChosenVisual(options.visual);
  if (visual == nullptr) visual = glXChooseVisual(display_, screen, withDepth);
  if (visual == nullptr) visual = glXChooseVisual(display_, screen, plain);
  if (visual == nullptr) throw EHackError("no GL visual on this X screen");

  const Window root = RootWindow(display_, screen);
  colormap_ = XCreateColormap(display_, root, visual->visual, AllocNone);
  XSetWindowAttributes attributes{};
  attributes.colormap = colormap_;
  attributes.background_pixel = BlackPixel(display_, screen);
  attributes.border_pixel = 0;
  attributes.event_mask = KeyPressMask | ButtonPressMask | StructureNotifyMask | ExposureMask;
  window_ = XCreateWindow(display_, root, options.x.value_or(0), options.y.value_or(0),
                          options.width, options.height, 0, visual->depth, InputOutput,
                          visual->visual, CWColormap | CWBackPixel | CWBorderPixel | CWEventMask,
                          &attributes);
  ownWindow_ = true;

  XSizeHints hints{};
  hints.flags = PSize | (options.x ? USPosition : 0);
  hints.x = options.x.value_or(0);
  hints.y = options.y.value_or(0);
  hints.width = static_cast<int>(options.width);
  hints.height = static_cast<int>(options.height);
  XSetWMNormalHints(display_, window_, &hints);
  XStoreName(display_, window_, "Quellmoor");
  XClassHint classHint{const_cast<char*>("quellmoor"), const_cast<char*>("Quellmoor")};
  XSetClassHint(display_, window_, &classHint);
  deleteWindow_ = XInternAtom(display_, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(display_, window_, &deleteWindow_, 1);
  XMapWindow(display_, window_);
  // Drawing starts once the window is on the screen.
  XEvent event;
  do {
    XWindowEvent(display_, window_, StructureNotifyMask, &event);
  } while (event.type != MapNotify);
}

XVisualInfo* TGLXDisplay::VisualOfWindow(Window window) {
  lastXError = 0;
  XWindowAttributes attributes{};
  const Status found = XGetWindowAttributes(display_, window, &attributes);
  XSync(display_, False);
  if (!found || lastXError != 0) throw EHackError("there is no window " + std::to_string(window));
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
    if (set != nullptr) set(display_, window_, 1);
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
    width_ = static_cast<std::uint32_t>(attributes.width);
    height_ = static_cast<std::uint32_t>(attributes.height);
  }
}

TDisplayEvents TGLXDisplay::HandleEvents() {
  TDisplayEvents events;
  while (XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    switch (event.type) {
      case ConfigureNotify:
        if (event.xconfigure.window == window_) {
          const auto width = static_cast<std::uint32_t>(event.xconfigure.width);
          const auto height = static_cast<std::uint32_t>(event.xconfigure.height);
          if (width != width_ || height != height_) {
            width_ = width;
            height_ = height;
            events.resized = true;
          }
        }
        break;
      case DestroyNotify:
        if (event.xdestroywindow.window == window_) {
          gone_ = true;
          events.quit = true;
        }
        break;
      case KeyPress:
        // Any key ends it, as on Windows, where a plain Tab moves the focus
        // instead.
        if (ownWindow_ && !(XLookupKeysym(&event.xkey, 0) == XK_Tab &&
                            (event.xkey.state & (ShiftMask | ControlMask | Mod1Mask)) == 0)) {
          events.quit = true;
        }
        break;
      case ButtonPress:
        if (ownWindow_ && event.xbutton.button >= Button1 && event.xbutton.button <= Button3) {
          events.quit = true;
        }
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
  if (events.resized) device_.SetSurfaceSize(width_, height_);
  return events;
}

void TGLXDisplay::Flip() {
  const std::uint64_t polygons = device_.TakePrimitiveCount();
  if (fps_) fps_->Draw(width_, height_, polygons);
  if (doubleBuffered_) {
    glXSwapBuffers(display_, window_);
  } else {
    glFlush();
  }
}

}  // namespace hack
