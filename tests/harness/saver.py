"""The Windows saver, or any Windows program, started in a Wine session
the way Windows starts it (through launch.exe), and what it showed and did:
`Saver` (its exit code, the windows launch.exe saw change, the trace lines
of its display), `MessageBox`, the taskbar's entries, the About window.

What the saver asks of the display is read from Wine's own trace: the saver
runs with WINEDEBUG trace+ddraw (the `ddraw7_SetDisplayMode ... width W,
height H, bpp B` lines) and trace+system (every display-settings change the
process makes, the return to the desktop's mode included, and every mode it
reads), see `Saver`; with trace+loaddll, which DLLs it loaded from where
(`Saver.dlls_loaded_from`).
A mode that a full-screen DirectDraw program sets is emulated inside that
process under Wine; another process, the probe included, always sees the
desktop's mode, so the trace is the one witness of it.
"""

import contextlib
import json
import os
import re
import subprocess
import threading
import time

from harness.build import probe_dir
from harness.process import (END_TIMEOUT, SETTLE_SECONDS, START_TIMEOUT, kill_group, stays_alive,
                             wait_until)
from harness.wine import wine_command, windows_path

SAVER_TRACE = "trace+ddraw,trace+system"

_TRACE = re.compile(rb"^(?:[0-9.]+:)?([0-9a-f]+):([0-9a-f]+):(\w+):(\w+):(.*)$")
_SET_MODE = re.compile(r"ddraw7_SetDisplayMode .*width (\d+), height (\d+), bpp (\d+)")
_CHANGE = re.compile(r"NtUserChangeDisplaySettings (\S+) (\S+) ")
_DEVMODE = re.compile(r"trace_devmode .*dmBitsPerPel=(\d+) dmPelsWidth=(\d+) dmPelsHeight=(\d+)")
# A read of a display's current mode (index ENUM_CURRENT_SETTINGS), and what
# it read when it succeeded. No device is the primary display, which Wine
# names \\.\DISPLAY1.
_READ = re.compile(r"NtUserEnumDisplaySettings device (\S+), index 0xffffffff,")
_READ_MODE = re.compile(r"NtUserEnumDisplaySettings position .*resolution (\d+)x(\d+), .*depth (\d+)")
_PRIMARY = r'L"\\\\.\\DISPLAY1"'
_FPS = re.compile(r"@ approx ([\d.]+)fps")
# Trace lines worth keeping; a drawing saver writes thousands of others a
# second, which are only counted.
_KEEP = re.compile(rb"SetDisplayMode|RestoreDisplayMode|ChangeDisplaySettings|trace_devmode|"
                   rb"EnumDisplaySettings|SetCooperativeLevel|ddraw_set_cooperative_level|"
                   rb"approx|:err:|Loaded L\"")


class Saver:
    """One start of a program through launch.exe: its Windows pid, exit code,
    the windows it showed (as launch.exe saw them change) and the trace lines
    of its display."""

    def __init__(self, session, app, cmdline, trace, extra_env=None):
        self.session = session
        self.app = app
        self.cmdline = cmdline
        self.name = f"run{session.next_run()}"
        env = session.wine_env(debug=f"-all,{trace},+pid" if trace else "-all")
        env.update(QM_LAUNCH_APP=windows_path(app), QM_LAUNCH_CMDLINE=cmdline)
        env.update(extra_env or {})
        self._out_lines = []
        self.wine_messages = []   # what Wine itself printed: crashes, warnings
        self.trace = []           # (pid, channel, text, arrival time) of the kept lines
        self.trace_count = 0
        self._blits = {}          # pid -> DirectDraw Blt and Flip calls
        self._dcs = {}            # pid -> DirectDraw GetDC calls
        self._log = open(os.path.join(session.dir, self.name + ".log"), "w")
        self._note(f"command line: {cmdline}\n")
        self.process = subprocess.Popen(
            wine_command(os.path.join(probe_dir(), "launch.exe")), env=env,
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            start_new_session=True)
        session.watchdog_add(self.process.pid)
        self._readers = [threading.Thread(target=self._read_out, daemon=True),
                         threading.Thread(target=self._read_trace, daemon=True)]
        for reader in self._readers:
            reader.start()

    def output_lines(self):
        """The lines the program (launch.exe, then the program it started)
        printed so far."""
        return list(self._out_lines)

    def _note(self, text):
        with contextlib.suppress(ValueError):  # the log is closed once the saver is done
            self._log.write(text)

    def _read_out(self):
        for raw in self.process.stdout:
            line = raw.decode("utf-8", errors="replace").rstrip("\r\n")
            self._out_lines.append(line)
            self._note(line + "\n")

    def _read_trace(self):
        for raw in self.process.stderr:
            self.trace_count += 1
            m = _TRACE.match(raw.rstrip(b"\r\n"))
            if not m:
                if not raw.startswith(b"it looks like wine32") and b"wine32" not in raw:
                    self.wine_messages.append(raw.decode(errors="replace").rstrip("\r\n"))
                    self._note("stderr: " + raw.decode(errors="replace"))
                continue
            text = m.group(5)
            if text.startswith(b"ddraw_surface7_Blt") or text.startswith(b"ddraw_surface7_Flip"):
                pid = int(m.group(1), 16)
                self._blits[pid] = self._blits.get(pid, 0) + 1
                continue
            if text.startswith(b"ddraw_surface7_GetDC"):
                pid = int(m.group(1), 16)
                self._dcs[pid] = self._dcs.get(pid, 0) + 1
                continue
            if _KEEP.search(text):
                entry = (int(m.group(1), 16), m.group(4).decode(),
                         m.group(5).decode(errors="replace"), time.monotonic())
                self.trace.append(entry)
                self._note("trace: " + raw.decode(errors="replace"))

    def dlls_loaded_from(self, folder):
        """The files in `folder` that Wine's loader says it loaded, in lower
        case (the program started with trace+loaddll); a file is listed once
        it is mapped with its own imports, before its code runs."""
        prefix = windows_path(folder).lower() + "\\"
        found = set()
        for _, channel, text, _ in self.trace:
            loaded = re.search(r'Loaded L"([^"]+)"', text)
            if channel == "loaddll" and loaded:
                path = loaded.group(1).replace("\\\\", "\\").lower()
                if path.startswith(prefix):
                    found.add(path[len(prefix):])
        return sorted(found)

    # The process.

    @property
    def pid(self):
        """The saver's Windows process id (waits for launch.exe to tell it)."""
        def told():
            ended = self.finished()  # first, so that its last lines are read
            for line in list(self._out_lines):
                if line.startswith("pid "):
                    return int(line.split()[1])
            if ended:
                raise AssertionError(f"launch.exe ended ({self.process.returncode}) "
                                     f"without starting {self.cmdline!r}: "
                                     f"{self.wine_messages[-10:]}")
            return None
        return wait_until(told, START_TIMEOUT, f"{self.cmdline!r} to start")

    def alive(self):
        return self.process.poll() is None

    def finished(self):
        """True once the program has ended and all it printed has been read:
        what it said before its end is then in output_lines()."""
        if self.alive():
            return False
        for reader in self._readers:
            reader.join(10)
        return True

    def cpu_seconds(self):
        """The processor time (user and system) that the program's own Unix
        process has used so far: the one in this session's prefix whose first
        argument is the program's Windows path."""
        self.pid  # it has started
        app = windows_path(self.app).encode()
        prefix = b"WINEPREFIX=" + self.session.prefix.encode()
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open(f"/proc/{entry}/cmdline", "rb") as f:
                    if f.read().split(b"\0")[0] != app:
                        continue
                with open(f"/proc/{entry}/environ", "rb") as f:
                    if prefix not in f.read().split(b"\0"):
                        continue
                with open(f"/proc/{entry}/stat") as f:
                    fields = f.read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            # utime and stime, fields 14 and 15 of stat, after the name.
            return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
        raise AssertionError(f"no Unix process of {self.cmdline!r}")

    def wait(self, timeout=END_TIMEOUT):
        """Waits for the end; returns the exit code."""
        try:
            code = self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"{self.cmdline!r} did not end within {timeout:.0f} s")
        for reader in self._readers:
            reader.join(10)
        return code

    def keeps_running(self, seconds=SETTLE_SECONDS):
        """True if the saver is still running `seconds` from now; returns as
        soon as it ends."""
        return stays_alive(self.alive, seconds)

    def kill(self):
        if self.alive():
            kill_group(self.process)
        for reader in self._readers:
            reader.join(5)
        for stream in (self.process.stdout, self.process.stderr, self._log):
            with contextlib.suppress(Exception):
                stream.close()

    # What it showed.

    def windows_seen(self):
        """Every state of the saver's top-level windows that launch.exe saw,
        in order; each a dict as probe.exe writes it, plus "ms"."""
        seen = []
        for line in list(self._out_lines):
            if line.startswith("window "):
                _, ms, text = line.split(" ", 2)
                window = json.loads(text)
                window["ms"] = int(ms)
                seen.append(window)
        return seen

    def window_timeline(self):
        """The saver's top-level windows after each look of launch.exe that
        saw a change, in order: a list of (ms, {hwnd: window}) with every
        window that existed then, visible or not."""
        timeline = []
        now = {}
        for line in list(self._out_lines):
            if line.startswith("window "):
                _, ms, text = line.split(" ", 2)
                window = json.loads(text)
                now[window["hwnd"]] = window
            elif line.startswith("gone "):
                _, ms, hwnd = line.split()
                now.pop(int(hwnd), None)
            else:
                continue
            # The changes of one look all carry its time.
            if timeline and timeline[-1][0] == int(ms):
                timeline.pop()
            timeline.append((int(ms), dict(now)))
        return timeline

    def windows(self, visible=True):
        """The saver's top-level windows now, from probe.exe."""
        pid = self.pid
        return [w for w in self.session.probe()["windows"]
                if w["pid"] == pid and (w["visible"] or not visible)]

    def message_boxes(self):
        return [MessageBox(w) for w in self.windows() if w["class"] == "#32770"]

    def wait_for_window(self, predicate, what, timeout=START_TIMEOUT):
        def found():
            if not self.alive():
                raise AssertionError(f"{self.cmdline!r} ended (exit {self.process.returncode}) "
                                     f"while waiting for {what}")
            return next((w for w in self.windows() if predicate(w)), None)
        return wait_until(found, timeout, what, interval=0.2)

    def wait_for_message_box(self, timeout=START_TIMEOUT):
        return MessageBox(self.wait_for_window(lambda w: w["class"] == "#32770",
                                               "a message box", timeout))

    # What it asked of the display (from its own trace lines).

    def _own_trace(self):
        pid = self.pid
        return [(channel, text) for p, channel, text, _ in list(self.trace) if p == pid]

    def display_modes_set(self):
        """(width, height, bpp) of every DirectDraw SetDisplayMode call."""
        modes = []
        for channel, text in self._own_trace():
            m = _SET_MODE.search(text)
            if channel == "ddraw" and m:
                modes.append(tuple(int(g) for g in m.groups()))
        return modes

    def display_changes(self):
        """The display-settings changes the process made, in order: a
        (width, height, bpp) for a mode set, or "restore" for the return to
        the mode of the registry, which is the desktop's.

        Also, as a (width, height, bpp), a mode the process read back from
        the display it set a mode on that is not the one it set: the display
        changed without it. Wine's configuration may lose a mode just set
        (when it fails to read the host's and reads it anew, it holds the
        host's mode, the desktop's); the process then finds the display in
        the desktop's mode and has nothing to give back."""
        def device(name):
            return _PRIMARY if name == "(null)" else name

        changes = []
        pending = False
        set_on = None      # the device of the last mode set
        reading = False    # a read of that device's current mode, awaiting its answer
        for channel, text in self._own_trace():
            if channel != "system":
                continue
            m = _CHANGE.search(text)
            if m:
                # The arguments are device and mode; no mode means "back to
                # the registry's mode".
                if m.group(2) == "(nil)":
                    changes.append("restore")
                    pending = False
                    set_on = None
                else:
                    pending = True
                    set_on = device(m.group(1))
                continue
            m = _DEVMODE.search(text)
            if m and pending:
                bpp, w, h = (int(g) for g in m.groups())
                changes.append((w, h, bpp))
                pending = False
                continue
            m = _READ.search(text)
            if m:
                reading = set_on is not None and device(m.group(1)) == set_on
                continue
            m = _READ_MODE.search(text)
            if m and reading:
                w, h, bpp = (int(g) for g in m.groups())
                if changes and changes[-1] != (w, h, bpp):
                    changes.append((w, h, bpp))
                reading = False
        return changes

    def blits(self):
        """How many DirectDraw Blt and Flip calls the saver made: frames are
        presented by a Blt to the primary surface."""
        return self._blits.get(self.pid, 0)

    def gdi_presents(self):
        """How many frames the saver presented through GDI, from a DirectDraw
        surface's device context: under Wine, every other monitor's frames
        (see docs/windows.md)."""
        return self._dcs.get(self.pid, 0)

    def wait_until_drawing(self, blits=20, timeout=START_TIMEOUT):
        """Waits until the saver has made `blits` Blt or Flip calls, that is
        until its frame loop runs."""
        def drawing():
            if not self.alive():
                raise AssertionError(f"{self.cmdline!r} ended (exit {self.process.returncode}) "
                                     "before it drew")
            return self.blits() >= blits
        wait_until(drawing, timeout, f"{self.cmdline!r} to draw frames")

    def wait_for_full_screen_window(self, timeout=START_TIMEOUT):
        """The saver's visible top-level window that covers the whole screen."""
        width, height = self.session.size
        return self.wait_for_window(lambda w: w["rect"] == [0, 0, width, height],
                                    "a window over the whole screen", timeout)

    def fps(self):
        return [float(m.group(1)) for _, text in self._own_trace() for m in [_FPS.search(text)] if m]


def has_area(window):
    """Whether a window covers any pixel at all: the application window,
    which carries the taskbar entry, has no size."""
    left, top, right, bottom = window["rect"]
    return left < right and top < bottom


WS_EX_TOOLWINDOW = 0x00000080
WS_EX_APPWINDOW = 0x00040000


def taskbar_entries(windows):
    """The windows among `windows` (dicts as probe.exe writes them) that the
    taskbar shows a button for: visible, and either unowned and not a tool
    window, or marked as an application window."""
    return [w for w in windows if w["visible"] and (
        (w["owner"] == 0 and not w["exstyle"] & WS_EX_TOOLWINDOW)
        or w["exstyle"] & WS_EX_APPWINDOW)]


class MessageBox:
    """A "#32770" window: its caption, texts and buttons."""

    def __init__(self, window):
        self.window = window
        self.caption = window["title"]
        children = window.get("children", [])
        self.texts = [c["text"] for c in children if c["class"].lower() == "static" and c["text"]]
        self.buttons = [c["text"].replace("&", "") for c in children if c["class"].lower() == "button"]
        self.rect = window["rect"]

    def __repr__(self):
        return f"MessageBox({self.caption!r}, {self.texts!r}, {self.buttons!r})"


def is_about(window):
    """Whether a window (a dict as probe.exe writes it) is the saver's About
    window, not a message box captioned alike."""
    return window["title"] == "About" and window["class"] != "#32770"
