"""End-to-end harness of the native hack: the real `quellmoor` on a private
X server, without Wine.

An `XServer` is one private Xvfb display with GLX. In it a test starts the
hack with the arguments XScreenSaver would give it (`XServer.hack`, giving a
`Hack`), makes windows of its own for the hack to draw into
(`XServer.window`), looks at the screen (`XServer.screenshot`, a
`harness.Image`) and drives it with real X input through xdotool, or as a
window manager would (`XServer.close_box`). `gl_visuals` lists the visuals
GLX offers, `window_info` what xwininfo says of a window, and `Hud` counts
frames and primitives with Mesa's own counters.

A hack can also be started on the X display of a Wine `harness.Session`
(`Hack(display=session.display, ...)`), so that the same screen shows the
Windows build and the hack in turn.

Environment (set by tests/native/CMakeLists.txt):
  QUELLMOOR_HACK       the quellmoor program to test
  QUELLMOOR_E2E_WORK   scratch space: screenshots and logs
  QUELLMOOR_E2E_KEEP   if set, a server's directory is kept
"""

import contextlib
import ctypes
import os
import re
import shutil
import subprocess
import tempfile
import time

import harness

# The variable that pins the hack's clock (milliseconds).
CLOCK_VARIABLE = "QUELLMOOR_CLOCK_MS"


def hack_path():
    path = harness._env_path("QUELLMOOR_HACK")
    if not os.path.exists(path):
        raise AssertionError(f"{path} has not been built")
    return path


class Hack:
    """One run of the hack: its process, its output, its exit."""

    def __init__(self, display, directory, args, clock_ms=None, env=None, name="hack"):
        self.args = list(args)
        environment = {k: v for k, v in os.environ.items()
                       if k not in ("DISPLAY", "XSCREENSAVER_WINDOW", CLOCK_VARIABLE)}
        environment["DISPLAY"] = display
        if clock_ms is not None:
            environment[CLOCK_VARIABLE] = str(clock_ms)
        environment.update(env or {})
        self.log_path = os.path.join(directory, f"{name}-{time.monotonic_ns()}.log")
        self._log = open(self.log_path, "w")
        self.process = subprocess.Popen([hack_path(), *self.args], env=environment,
                                        stdin=subprocess.DEVNULL, stdout=self._log,
                                        stderr=self._log, start_new_session=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.kill()

    def alive(self):
        return self.process.poll() is None

    def output(self):
        with open(self.log_path, errors="replace") as log:
            return log.read()

    def wait(self, timeout=harness.END_TIMEOUT):
        """Waits for the end; returns the exit code."""
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"quellmoor {' '.join(self.args)} did not end within "
                                 f"{timeout:.0f} s")

    def signal(self, number):
        self.process.send_signal(number)

    def keeps_running(self, seconds=harness.SETTLE_SECONDS):
        return harness.stays_alive(self.alive, seconds)

    def kill(self):
        if self.alive():
            harness.kill_group(self.process)
        with contextlib.suppress(Exception):
            self._log.close()


# --- windows made by the test, through Xlib ----------------------------------

class _Xlib:
    def __init__(self):
        x11 = ctypes.CDLL("libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XCreateSimpleWindow.restype = ctypes.c_ulong
        x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                            ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                                            ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
        for name in ("XMapWindow", "XDestroyWindow"):
            getattr(x11, name).argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x11.XMoveResizeWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                          ctypes.c_int, ctypes.c_uint, ctypes.c_uint]
        x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                   ctypes.c_void_p]
        x11.XDefaultScreen.argtypes = [ctypes.c_void_p]
        x11.XDefaultVisual.restype = ctypes.c_void_p
        x11.XDefaultVisual.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XVisualIDFromVisual.restype = ctypes.c_ulong
        x11.XVisualIDFromVisual.argtypes = [ctypes.c_void_p]
        x11.XGetVisualInfo.restype = ctypes.POINTER(_XVisualInfo)
        x11.XGetVisualInfo.argtypes = [ctypes.c_void_p, ctypes.c_long, ctypes.POINTER(_XVisualInfo),
                                       ctypes.POINTER(ctypes.c_int)]
        x11.XFree.argtypes = [ctypes.c_void_p]
        self.x11 = x11


class _XVisualInfo(ctypes.Structure):
    _fields_ = [("visual", ctypes.c_void_p), ("visualid", ctypes.c_ulong), ("screen", ctypes.c_int),
                ("depth", ctypes.c_int), ("c_class", ctypes.c_int), ("red_mask", ctypes.c_ulong),
                ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong),
                ("colormap_size", ctypes.c_int), ("bits_per_rgb", ctypes.c_int)]


class _XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]


CLIENT_MESSAGE = 33
# glXGetConfig's attributes (GL/glx.h).
GLX_USE_GL, GLX_RGBA, GLX_DOUBLEBUFFER, GLX_DEPTH_SIZE = 1, 4, 5, 12


def gl_visuals(display):
    """The visuals of the screen that GL can draw on with RGBA, as
    {"id", "depth", "class", "double", "depth_bits", "default"} each."""
    x11 = _Xlib().x11
    gl = ctypes.CDLL("libGL.so.1")
    gl.glXGetConfig.argtypes = [ctypes.c_void_p, ctypes.POINTER(_XVisualInfo), ctypes.c_int,
                                ctypes.POINTER(ctypes.c_int)]
    dpy = x11.XOpenDisplay(display.encode())
    if not dpy:
        raise AssertionError(f"cannot open X display {display}")
    try:
        default = x11.XVisualIDFromVisual(x11.XDefaultVisual(dpy, x11.XDefaultScreen(dpy)))
        count = ctypes.c_int()
        wanted = _XVisualInfo(screen=x11.XDefaultScreen(dpy))
        found = x11.XGetVisualInfo(dpy, 0x2, ctypes.byref(wanted), ctypes.byref(count))  # VisualScreenMask
        visuals = []
        for i in range(count.value):
            def config(attribute):
                value = ctypes.c_int()
                failed = gl.glXGetConfig(dpy, ctypes.byref(found[i]), attribute, ctypes.byref(value))
                return 0 if failed else value.value
            if config(GLX_USE_GL) and config(GLX_RGBA):
                visuals.append({"id": found[i].visualid, "depth": found[i].depth,
                                "class": found[i].c_class, "double": bool(config(GLX_DOUBLEBUFFER)),
                                "depth_bits": config(GLX_DEPTH_SIZE),
                                "default": found[i].visualid == default})
        if found:
            x11.XFree(found)
        return visuals
    finally:
        x11.XCloseDisplay(dpy)


class TestWindow:
    """A plain window on the X server, made and mapped by the test (as the
    XScreenSaver daemon makes the window it hands a hack). Its connection
    stays open while the window is used."""

    # The background has no byte that reads as white space: harness.Image
    # parses the PPM header with split(), which would eat such a first pixel.
    def __init__(self, display, x, y, width, height, background=0x304050):
        self._xlib = _Xlib().x11
        self._dpy = self._xlib.XOpenDisplay(display.encode())
        if not self._dpy:
            raise AssertionError(f"cannot open X display {display}")
        root = self._xlib.XDefaultRootWindow(self._dpy)
        self.id = self._xlib.XCreateSimpleWindow(self._dpy, root, x, y, width, height, 0, 0,
                                                 background)
        self.rect = [x, y, x + width, y + height]
        self._xlib.XMapWindow(self._dpy, self.id)
        self._xlib.XSync(self._dpy, 0)

    def move_resize(self, x, y, width, height):
        self._xlib.XMoveResizeWindow(self._dpy, self.id, x, y, width, height)
        self._xlib.XSync(self._dpy, 0)
        self.rect = [x, y, x + width, y + height]

    def close(self):
        if self._dpy:
            self._xlib.XDestroyWindow(self._dpy, self.id)
            self._xlib.XCloseDisplay(self._dpy)
            self._dpy = None


# --- the X server ---------------------------------------------------------------

class XServer:
    """A private Xvfb with GLX. Use as a context manager."""

    def __init__(self, name, size=harness.SCREEN):
        self.name = name
        self.size = size
        self.dir = None
        self.display = None
        self._xvfb = None
        self._hacks = []
        self._windows = []

    def __enter__(self):
        runs = os.path.join(harness.work_dir(), "native")
        os.makedirs(runs, exist_ok=True)
        self.dir = tempfile.mkdtemp(prefix=self.name + "-", dir=runs)
        try:
            self._xvfb, self.display = harness.start_x_server(
                ["Xvfb", "-screen", "0", f"{self.size[0]}x{self.size[1]}x24", "-nolisten", "tcp",
                 "-noreset"], os.path.join(self.dir, "xvfb.log"))
        except BaseException:
            self.__exit__()
            raise
        return self

    def __exit__(self, *exc):
        for hack in self._hacks:
            hack.kill()
        for window in self._windows:
            window.close()
        if self._xvfb:
            self._xvfb.kill()
            with contextlib.suppress(subprocess.TimeoutExpired):
                self._xvfb.wait(10)
            self._xvfb = None
        if self.dir and not os.environ.get("QUELLMOOR_E2E_KEEP"):
            shutil.rmtree(self.dir, ignore_errors=True)

    def hack(self, *args, clock_ms=None, env=None):
        hack = Hack(self.display, self.dir, args, clock_ms=clock_ms, env=env)
        self._hacks.append(hack)
        return hack

    def window(self, x, y, width, height):
        window = TestWindow(self.display, x, y, width, height)
        self._windows.append(window)
        return window

    def screenshot(self, name="shot"):
        return screenshot(self.display, self.dir, name)

    def xdotool(self, *args):
        harness._run(["xdotool", *args], env=dict(os.environ, DISPLAY=self.display))

    def move(self, x, y):
        self.xdotool("mousemove", str(x), str(y))

    def key(self, *keys):
        self.xdotool("key", *keys)

    def click(self, button):
        self.xdotool("click", str(button))

    def hack_window(self):
        """The id of the hack's own window (its class is quellmoor), once
        there is one only."""
        found = []

        def one():
            found[:] = harness._run(["xdotool", "search", "--class", "quellmoor"], check=False,
                                    env=dict(os.environ, DISPLAY=self.display)).stdout.split()
            return len(found) == 1
        harness.wait_until(one, harness.START_TIMEOUT, f"one window of quellmoor (there are {found})")
        return int(found[0])

    def close_box(self, window):
        """What a window manager sends when the window's close box is
        clicked: WM_DELETE_WINDOW, by the WM_PROTOCOLS client message."""
        x11 = _Xlib().x11
        dpy = x11.XOpenDisplay(self.display.encode())
        try:
            event = _XClientMessageEvent(type=CLIENT_MESSAGE, window=window, format=32,
                                         message_type=x11.XInternAtom(dpy, b"WM_PROTOCOLS", 0))
            event.data[0] = x11.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
            x11.XSendEvent(dpy, window, 0, 0, ctypes.byref(event))
            x11.XSync(dpy, 0)
        finally:
            x11.XCloseDisplay(dpy)

    def window_info(self, window):
        """What xwininfo says of a window: {"x", "y", "width", "height",
        "visual" (its id)}."""
        out = harness._run(["xwininfo", "-id", str(window)],
                           env=dict(os.environ, DISPLAY=self.display)).stdout.decode()
        value = {key: re.search(rf"{pattern}:\s+(\S+)", out).group(1) for key, pattern in (
            ("x", "Absolute upper-left X"), ("y", "Absolute upper-left Y"), ("width", "Width"),
            ("height", "Height"), ("visual", "Visual"))}
        return {key: int(text, 0) for key, text in value.items()}


class Hud:
    """Mesa's own counters of a GL program (GALLIUM_HUD), written to files
    once a second at a swap: the frames presented a second, and the
    primitives drawn a frame. `env` goes to the program."""

    def __init__(self, directory):
        self.dir = tempfile.mkdtemp(prefix="hud-", dir=directory)
        self.env = {"GALLIUM_HUD": "fps,primitives-generated", "GALLIUM_HUD_VISIBLE": "false",
                    "GALLIUM_HUD_DUMP_DIR": self.dir, "GALLIUM_HUD_PERIOD": "1"}

    def reports(self, name):
        """The values written so far of "fps" or "primitives_generated"."""
        with contextlib.suppress(FileNotFoundError), open(os.path.join(self.dir, name)) as f:
            return [float(v) for v in f.read().split()]
        return []


def wipe(display, size=harness.SCREEN):
    """Leaves the screen showing the root window's own background, whatever
    was drawn on the root before: a window mapped over all of it and
    destroyed again makes the X server paint the root afresh."""
    TestWindow(display, 0, 0, size[0], size[1]).close()


def screenshot(display, directory, name="shot"):
    """The whole X screen of `display`, as a harness.Image."""
    path = os.path.join(directory, f"{name}-{time.monotonic_ns()}.png")
    harness._run(["import", "-display", display, "-window", "root", path])
    return harness.Image(path)


def wait_for_picture(take, accept, what, timeout=harness.START_TIMEOUT):
    """Takes screenshots with `take()` until `accept(image)` gives no faults
    (an empty list); returns that image. The last faults are the failure."""
    last = {}

    def shown():
        image = take()
        last["faults"] = accept(image)
        return image if not last["faults"] else None
    try:
        return harness.wait_until(shown, timeout, what, interval=0.2)
    except AssertionError as e:
        raise AssertionError(f"{e}: {last.get('faults')}")
