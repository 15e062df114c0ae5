"""What reaches each monitor of an X screen, counted by the X server:
`FramesReached` listens to the DAMAGE extension on the root window, which
reports every drawing within the windows on it (with a single frame buffer,
as Xvfb's and Xorg's dummy driver have), one rectangle each, and adds up
the area drawn on each monitor. A frame presented over a whole monitor is
its area once, however the program's copy is split into requests, so the
area drawn divided by the monitor's is the frames that reached it.

It counts what any program draws there, the pointer included: a count is
that of one program's frames only while nothing else draws on the monitor.
"""

import ctypes
import select
import threading

from harness.process import Background
from harness.xserver import xlib

XDamageReportRawRectangles = 0
XDamageNotify = 0


class _XRectangle(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short),
                ("width", ctypes.c_ushort), ("height", ctypes.c_ushort)]


class _XDamageNotifyEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("drawable", ctypes.c_ulong),
                ("damage", ctypes.c_ulong), ("level", ctypes.c_int), ("more", ctypes.c_int),
                ("timestamp", ctypes.c_ulong), ("area", _XRectangle), ("geometry", _XRectangle)]


class _XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("damage", _XDamageNotifyEvent),
                ("pad", ctypes.c_long * 24)]


def _libraries():
    x11 = xlib()
    x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(_XEvent)]
    x11.XPending.argtypes = [ctypes.c_void_p]
    x11.XConnectionNumber.argtypes = [ctypes.c_void_p]
    damage = ctypes.CDLL("libXdamage.so.1")
    damage.XDamageQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                             ctypes.POINTER(ctypes.c_int)]
    damage.XDamageCreate.restype = ctypes.c_ulong
    damage.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
    return x11, damage


class FramesReached(Background):
    """Counts, in the background, the frames reaching each of `monitors`
    (left, top, right, bottom) of X display `display`. Use as a context
    manager; `frames()` gives the counts so far, in the monitors' order."""

    def __init__(self, display, monitors):
        self.monitors = list(monitors)
        self._area = [0] * len(self.monitors)
        super().__init__()
        self._lock = threading.Lock()
        self._x11, damage = _libraries()
        self._dpy = self._x11.XOpenDisplay(display.encode())
        if not self._dpy:
            raise AssertionError(f"cannot open X display {display}")
        base, error = ctypes.c_int(), ctypes.c_int()
        if not damage.XDamageQueryExtension(self._dpy, ctypes.byref(base), ctypes.byref(error)):
            raise AssertionError(f"no DAMAGE extension on {display}")
        self._notify = base.value + XDamageNotify
        damage.XDamageCreate(self._dpy, self._x11.XDefaultRootWindow(self._dpy),
                             XDamageReportRawRectangles)
        self._x11.XSync(self._dpy, 0)

    def __exit__(self, *exc):
        super().__exit__(*exc)
        self._x11.XCloseDisplay(self._dpy)

    def _run(self):
        fd = self._x11.XConnectionNumber(self._dpy)
        event = _XEvent()
        while not self._stop.is_set():
            if not self._x11.XPending(self._dpy):
                select.select([fd], [], [], 0.05)
                continue
            self._x11.XNextEvent(self._dpy, ctypes.byref(event))
            if event.type == self._notify:
                self._add(event.damage.area)

    def _add(self, area):
        with self._lock:
            for i, (left, top, right, bottom) in enumerate(self.monitors):
                width = min(area.x + area.width, right) - max(area.x, left)
                height = min(area.y + area.height, bottom) - max(area.y, top)
                if width > 0 and height > 0:
                    self._area[i] += width * height

    def frames(self):
        """The frames (area drawn / monitor area) that reached each monitor."""
        with self._lock:
            return [area / ((right - left) * (bottom - top))
                    for area, (left, top, right, bottom) in zip(self._area, self.monitors)]
