"""The native hack, the real `quellmoor`, on a private X server without
Wine.

An `XServer` is one private Xvfb display with GLX (a harness.xserver
Display). In it a test starts the hack with the arguments XScreenSaver
would give it (`XServer.hack`, giving a `Hack`), makes windows of its own
for the hack to draw into (`XServer.window`), looks at the screen
(`XServer.screenshot`, a harness.images.Image) and drives it with real X
input through xdotool, or as a window manager would (`XServer.close_box`).
`gl_visuals` lists the visuals GLX offers, `XServer.window_info` what
xwininfo says of a window, and `Hud` counts frames and primitives with
Mesa's own counters. `XServer.free_gcs_of` frees another client's graphics
contexts, as any client of the server may, so that the client's next
drawing with one is an X error. `Grab` holds the server on a connection of
the test's own, and `waits_on_the_server` says when a hack is blocked on
the server's answer.

A hack can also be started on the X display of a Wine session
(`Hack(display=session.display, ...)`, see harness.session), so that the
same screen shows the Windows build and the hack in turn.

The hack is QUELLMOOR_HACK; its screenshots and logs go to a scratch folder
of the server (see harness.build).
"""

import contextlib
import ctypes
import os
import socket
import struct
import tempfile

from harness.build import hack_path
from harness.process import START_TIMEOUT, Program, run_command, wait_until
from harness.xserver import SCREEN, Display, XVisualInfo, connection, xlib

# The variable that pins the hack's clock (milliseconds).
CLOCK_VARIABLE = "QUELLMOOR_CLOCK_MS"
# Control characters no line of the hack may carry raw: C0 but the line's
# end, DEL, C1, and what a byte that is not UTF-8 reads as.
RAW_CONTROLS = ({chr(c) for c in range(0x20)} - {"\n"} | {chr(c) for c in range(0x7f, 0xa0)}
                | {"\ufffd"})


class Hack(Program):
    """One run of the hack: its process, its output, its exit."""

    def __init__(self, display, directory, args, clock_ms=None, env=None, name="hack"):
        environment = {k: v for k, v in os.environ.items()
                       if k not in ("DISPLAY", "XSCREENSAVER_WINDOW", CLOCK_VARIABLE)}
        environment["DISPLAY"] = display
        if clock_ms is not None:
            environment[CLOCK_VARIABLE] = str(clock_ms)
        environment.update(env or {})
        super().__init__(hack_path(), args, environment, directory, name)


# --- windows made by the test, through Xlib ----------------------------------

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
    x11 = xlib()
    gl = ctypes.CDLL("libGL.so.1")
    gl.glXGetConfig.argtypes = [ctypes.c_void_p, ctypes.POINTER(XVisualInfo), ctypes.c_int,
                                ctypes.POINTER(ctypes.c_int)]
    with connection(display) as dpy:
        default = x11.XVisualIDFromVisual(x11.XDefaultVisual(dpy, x11.XDefaultScreen(dpy)))
        count = ctypes.c_int()
        wanted = XVisualInfo(screen=x11.XDefaultScreen(dpy))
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


class TestWindow:
    """A plain window on the X server, made and mapped by the test (as the
    XScreenSaver daemon makes the window it hands a hack). Its connection
    stays open while the window is used."""

    # The background has no byte that reads as white space: a reader that
    # took a PPM header with split() would eat such a first pixel.
    def __init__(self, display, x, y, width, height, background=0x304050):
        self._xlib = xlib()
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

class XServer(Display):
    """A private Xvfb with GLX, its scratch folder under native/ in the work
    folder. Use as a context manager: the hacks started and the windows made
    on it are ended with it."""

    def __init__(self, name, size=SCREEN):
        super().__init__(name, "native", size)
        self._hacks = []
        self._windows = []

    def close_programs(self):
        for hack in self._hacks:
            hack.kill()
        for window in self._windows:
            window.close()

    def hack(self, *args, clock_ms=None, env=None):
        hack = Hack(self.display, self.dir, args, clock_ms=clock_ms, env=env)
        self._hacks.append(hack)
        return hack

    def window(self, x, y, width, height):
        window = TestWindow(self.display, x, y, width, height)
        self._windows.append(window)
        return window

    def hack_window(self):
        """The id of the hack's own window (its class is quellmoor), once
        there is one only."""
        found = []

        def one():
            found[:] = run_command(["xdotool", "search", "--class", "quellmoor"], check=False,
                                   env=dict(os.environ, DISPLAY=self.display)).stdout.split()
            return len(found) == 1
        wait_until(one, START_TIMEOUT, f"one window of quellmoor (there are {found})")
        return int(found[0])

    def free_gcs_of(self, window, ids=0x400):
        """Frees every graphics context of the client that made `window`
        among the first `ids` resource ids of that client, through the core
        protocol's FreeGC, spoken on a connection of its own (the server
        answers each id that is no GC with an error to this connection,
        which is read and dropped)."""
        number = self.display.lstrip(":").split(".")[0]
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as x:
            x.settimeout(START_TIMEOUT)
            x.connect(f"/tmp/.X11-unix/X{number}")
            x.sendall(struct.pack("<BxHHHHxx", ord("l"), 11, 0, 0, 0))
            head = _receive(x, 8)
            if head[0] != 1:
                raise AssertionError(f"the X server {self.display} refused the connection: {head}")
            setup = _receive(x, 4 * struct.unpack_from("<H", head, 6)[0])
            mask = struct.unpack_from("<I", setup, 8)[0]
            base = window & ~mask
            x.sendall(b"".join(struct.pack("<BxHI", 60, 2, base + i) for i in range(ids)))
            # GetInputFocus: its reply comes after every error of the FreeGCs.
            x.sendall(struct.pack("<BxH", 43, 1))
            while _receive(x, 32)[0] != 1:
                pass

    def close_box(self, window):
        """What a window manager sends when the window's close box is
        clicked: WM_DELETE_WINDOW, by the WM_PROTOCOLS client message."""
        x11 = xlib()
        with connection(self.display) as dpy:
            event = _XClientMessageEvent(type=CLIENT_MESSAGE, window=window, format=32,
                                         message_type=x11.XInternAtom(dpy, b"WM_PROTOCOLS", 0))
            event.data[0] = x11.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
            x11.XSendEvent(dpy, window, 0, 0, ctypes.byref(event))
            x11.XSync(dpy, 0)


def _receive(sock, count):
    data = b""
    while len(data) < count:
        more = sock.recv(count - len(data))
        if not more:
            raise AssertionError("the X server closed the connection")
        data += more
    return data


def waits_on_the_server(hack):
    """True while the hack's main thread is blocked in poll, as Xlib waits
    for the server's answer (the hack drawing without a pause waits on
    nothing else: its GL driver's threads, a futex, are not the server)."""
    with open(f"/proc/{hack.process.pid}/wchan") as f:
        return hack.alive() and "poll" in f.read()


class Grab:
    """The X server held by a connection of the test's own (XGrabServer):
    the server answers no other client's request until it lets go, and
    what it asks meanwhile (resizing another client's window) is done at
    once."""

    def __init__(self, display):
        self._x11 = xlib()
        for name in ("XGrabServer", "XUngrabServer"):
            getattr(self._x11, name).argtypes = [ctypes.c_void_p]
        self._x11.XResizeWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_uint,
                                            ctypes.c_uint]
        self._dpy = self._x11.XOpenDisplay(display.encode())

    def __enter__(self):
        self._x11.XGrabServer(self._dpy)
        self._x11.XSync(self._dpy, 0)
        return self

    def resize(self, window, width, height):
        self._x11.XResizeWindow(self._dpy, window, width, height)
        self._x11.XSync(self._dpy, 0)

    def __exit__(self, *exc):
        self._x11.XUngrabServer(self._dpy)
        self._x11.XSync(self._dpy, 0)
        self._x11.XCloseDisplay(self._dpy)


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


def wipe(display, size=SCREEN):
    """Leaves the screen showing the root window's own background, whatever
    was drawn on the root before: a window mapped over all of it and
    destroyed again makes the X server paint the root afresh."""
    TestWindow(display, 0, 0, size[0], size[1]).close()
