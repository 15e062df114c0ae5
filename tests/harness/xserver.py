"""Private X servers, and what the tests ask of one: Xvfb for one monitor
and Xorg's dummy driver for several side by side (its configuration,
xorg-monitors.conf, lies beside this file), the pointer as the server
draws it, a window's place and visual, screenshots, and real X input
through xdotool.

`Display` is such a server with a scratch folder of its own, as a context
manager; a Wine session (harness.session) starts its server with
`start_display` itself, beside its watchdog.
"""

import contextlib
import ctypes
import functools
import os
import re
import select
import subprocess
import time

from harness.build import remove_scratch, scratch_dir
from harness.images import Image
from harness.process import COMMAND_TIMEOUT, END_TIMEOUT, START_TIMEOUT, run_command, wait_until

SCREEN = (1024, 768)

XORG_CONFIG = os.path.join(os.path.dirname(os.path.abspath(__file__)), "xorg-monitors.conf")
# The monitor sizes xorg-monitors.conf has modes for, and how many monitors
# side by side its screen has room for.
XORG_SIZES = {(1024, 768), (1280, 1024)}
XORG_MONITORS = 3


def start_x_server(args, log_path, started=None):
    """Starts an X server (`args`: its command line, without -displayfd),
    its output going to `log_path`, and returns (process, display) once it
    takes connections. `started(process)` is told of the process as soon as
    it runs. A server that does not report its display number is ended."""
    read_fd, write_fd = os.pipe()
    args = args[:1] + ["-displayfd", str(write_fd)] + args[1:]
    with open(log_path, "w") as log:
        process = subprocess.Popen(args, pass_fds=(write_fd,), stdin=subprocess.DEVNULL,
                                   stdout=log, stderr=log, start_new_session=True)
    os.close(write_fd)
    if started:
        started(process)
    number = b""
    try:
        deadline = time.monotonic() + START_TIMEOUT
        while not number.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([read_fd], [], [], left)[0]:
                raise AssertionError(f"{args[0]} did not report its display number")
            chunk = os.read(read_fd, 16)
            if not chunk:
                raise AssertionError(f"{args[0]} ended: see {log_path}")
            number += chunk
    except BaseException:
        process.kill()
        with contextlib.suppress(subprocess.TimeoutExpired):
            process.wait(10)
        raise
    finally:
        os.close(read_fd)
    return process, ":" + number.decode().strip()


def start_monitors_xorg(directory, sizes, started=None):
    """Xorg with the dummy video driver: one X screen with a monitor of each
    of `sizes` side by side, left to right, the first the primary; returns
    (process, display). Xvfb has one RandR output, Wine makes one monitor of
    each output, so only Xorg gives Wine several. The outputs are set by
    xrandr once the server runs; Wine sees them only after a query of the
    monitors. Its logs go to `directory`."""
    log = os.path.join(directory, "xorg.log")
    process, display = start_x_server(["Xorg", "-config", XORG_CONFIG, "-noreset", "-nolisten",
                                       "tcp", "-logfile", log], os.path.join(directory, "xorg.out"),
                                      started)
    env = dict(os.environ, DISPLAY=display)
    for i, (width, height) in enumerate(sizes):
        mode = f"{width}x{height}"
        place = ["--pos", "0x0"] if i == 0 else ["--right-of", f"DUMMY{i - 1}"]
        run_command(["xrandr", "--addmode", f"DUMMY{i}", mode], env=env)
        run_command(["xrandr", "--output", f"DUMMY{i}", "--mode", mode, *place], env=env)
    listed = run_command(["xrandr", "--listmonitors"], env=env).stdout.decode()
    if not listed.startswith(f"Monitors: {len(sizes)}"):
        raise AssertionError(f"Xorg does not show {len(sizes)} monitors: {listed}")
    return process, display


def start_display(directory, size=SCREEN, sizes=None, glx=True, started=None):
    """A private X server, its logs in `directory`: Xvfb of `size` for one
    monitor (without GLX if asked), or Xorg's dummy driver for monitors of
    `sizes` side by side; returns (process, display)."""
    if sizes:
        return start_monitors_xorg(directory, sizes, started)
    args = ["Xvfb", "-screen", "0", f"{size[0]}x{size[1]}x24", "-nolisten", "tcp", "-noreset"]
    if not glx:
        args += ["-extension", "GLX"]
    return start_x_server(args, os.path.join(directory, "xvfb.log"), started)


def stop_x_server(process):
    """Ends an X server started here, if there is one: by SIGTERM, on which
    it removes its lock file and its socket in /tmp/.X11-unix, then by
    SIGKILL if it has not ended by END_TIMEOUT. A socket left there by a
    killed root server cannot be removed by the compositors' unprivileged
    user, and wlroots' Xwayland (cage's, labwc's) gives up once display
    numbers 0 to 32 all have one."""
    if process:
        process.terminate()
        try:
            process.wait(END_TIMEOUT)
        except subprocess.TimeoutExpired:
            process.kill()
            with contextlib.suppress(subprocess.TimeoutExpired):
                process.wait(10)


def screenshot(display, directory, name="shot"):
    """The whole X screen of `display`, as an Image (a PNG in `directory`)."""
    path = os.path.join(directory, f"{name}-{time.monotonic_ns()}.png")
    run_command(["import", "-display", display, "-window", "root", path])
    return Image(path)


def window_info(display, window):
    """What xwininfo says of a window: {"x", "y", "width", "height",
    "visual" (its id)}, its place on the screen."""
    out = run_command(["xwininfo", "-id", str(window)],
                      env=dict(os.environ, DISPLAY=display)).stdout.decode()
    value = {key: re.search(rf"{pattern}:\s+(\S+)", out).group(1) for key, pattern in (
        ("x", "Absolute upper-left X"), ("y", "Absolute upper-left Y"), ("width", "Width"),
        ("height", "Height"), ("visual", "Visual"))}
    return {key: int(text, 0) for key, text in value.items()}


# --- Xlib, through ctypes -----------------------------------------------------

class XVisualInfo(ctypes.Structure):
    _fields_ = [("visual", ctypes.c_void_p), ("visualid", ctypes.c_ulong), ("screen", ctypes.c_int),
                ("depth", ctypes.c_int), ("c_class", ctypes.c_int), ("red_mask", ctypes.c_ulong),
                ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong),
                ("colormap_size", ctypes.c_int), ("bits_per_rgb", ctypes.c_int)]


class _XFixesCursorImage(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short),
                ("width", ctypes.c_ushort), ("height", ctypes.c_ushort),
                ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                ("cursor_serial", ctypes.c_ulong),
                ("pixels", ctypes.POINTER(ctypes.c_ulong)),
                ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p)]


@functools.cache
def xlib():
    """libX11, with the argument and result types of the calls the tests make."""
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
    x11.XGetVisualInfo.restype = ctypes.POINTER(XVisualInfo)
    x11.XGetVisualInfo.argtypes = [ctypes.c_void_p, ctypes.c_long, ctypes.POINTER(XVisualInfo),
                                   ctypes.POINTER(ctypes.c_int)]
    x11.XFree.argtypes = [ctypes.c_void_p]
    return x11


@contextlib.contextmanager
def connection(display):
    """An Xlib connection to `display` for the block."""
    x11 = xlib()
    dpy = x11.XOpenDisplay(display.encode())
    if not dpy:
        raise AssertionError(f"cannot open X display {display}")
    try:
        yield dpy
    finally:
        x11.XCloseDisplay(dpy)


# --- the X pointer, as the X server draws it -------------------------------

def pointer_opaque_pixels(display):
    """How many pixels of the pointer image the X server shows are not fully
    transparent. Wine gives an X window an empty cursor when its program hides
    the pointer, so 0 means the person sees no pointer.

    Right after a full-screen program ends, while Wine takes down the windows
    and cursors it made, the X server now and then answers the request with an
    error instead of an image (seen once on Debian 13, after a saver's end).
    That is no answer about the pointer, so the request is made again, bounded."""
    x11 = xlib()
    xfixes = ctypes.CDLL("libXfixes.so.3")
    xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(_XFixesCursorImage)
    xfixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]

    def opaque_pixels():
        with connection(display) as dpy:
            image = xfixes.XFixesGetCursorImage(dpy)
            if not image:
                return None
            try:
                c = image.contents
                return (sum(1 for i in range(c.width * c.height)
                            if (c.pixels[i] >> 24) & 0xFF),)
            finally:
                x11.XFree(image)

    (count,) = wait_until(opaque_pixels, COMMAND_TIMEOUT,
                          "the X server to give the pointer's image", interval=0.05)
    return count


# --- input ---------------------------------------------------------------------

class XInput:
    """Real X input events on the X display `self.display`, through xdotool.
    Keys go to the window under the pointer: there is no window manager to
    give the focus."""

    def xdotool(self, *args):
        run_command(["xdotool", *args], env=dict(os.environ, DISPLAY=self.display))

    def move(self, x, y):
        self.xdotool("mousemove", str(x), str(y))

    def key(self, *keys):
        self.xdotool("key", *keys)

    def click(self, button):
        self.xdotool("click", str(button))


def monitor_sizes(size, monitors):
    """The sizes of the monitors side by side that `monitors` asks for: a
    number of them of SCREEN's size, or a list of sizes (Xorg, also for a
    list of one); None for the number 1, one monitor of `size` (Xvfb)."""
    if monitors == 1:
        return None
    sizes = [SCREEN] * monitors if isinstance(monitors, int) else [tuple(m) for m in monitors]
    if size != sizes[0] or not 1 <= len(sizes) <= XORG_MONITORS or not set(sizes) <= XORG_SIZES:
        raise ValueError(f"one monitor of any size, or up to {XORG_MONITORS} of "
                         f"{sorted(XORG_SIZES)} with the first of `size`: {size}, {monitors}")
    return sizes


class Display(XInput):
    """A private X server with a scratch folder of its own under `kind` in
    the work folder: one monitor of `size` (Xvfb, with GLX unless told
    otherwise), or several side by side (Xorg, the primary on the left):
    `monitors` a number of them of SCREEN's size, or a list of their sizes
    (see monitor_sizes). Use as a context manager; what a subclass started
    on it is ended in `close_programs`, before the server."""

    def __init__(self, name, kind, size=SCREEN, monitors=1, glx=True):
        if monitors != 1 and not isinstance(monitors, int):
            size = tuple(monitors[0])
        self.sizes = monitor_sizes(size, monitors)
        if self.sizes and not glx:
            raise ValueError("several monitors only with GLX")
        self.name = name
        self.kind = kind
        self.size = size
        self.glx = glx
        # Each monitor's rectangle (left, top, right, bottom) on the X screen.
        self.monitors = []
        left = 0
        for width, height in self.sizes or [size]:
            self.monitors.append((left, 0, left + width, height))
            left += width
        self.dir = None
        self.display = None
        self._server = None

    def __enter__(self):
        self.dir = scratch_dir(self.kind, self.name)
        try:
            self.start_server()
        except BaseException:
            self.__exit__()
            raise
        return self

    def __exit__(self, *exc):
        self.close_programs()
        self.stop_server()
        remove_scratch(self.dir)

    def start_server(self, started=None):
        """Starts the X server, its logs in the scratch folder; `started` as
        for start_x_server."""
        self._server, self.display = start_display(self.dir, self.size, self.sizes, self.glx,
                                                   started)

    def stop_server(self):
        stop_x_server(self._server)
        self._server = None

    @property
    def server_pid(self):
        """The X server's process id (for its CPU time), while it runs."""
        return self._server.pid

    def close_programs(self):
        pass

    def screenshot(self, name="shot"):
        return screenshot(self.display, self.dir, name)

    def window_info(self, window):
        return window_info(self.display, window)
