"""End-to-end harness: the real saver under Wine on a private X server.

A `Session` is one private Xvfb display and one Wine prefix of its own
(a copy of a prefix prepared once per build). In it a test starts the saver
as Windows would (`Session.saver`, giving a `Saver`; `Session.launch` for
any program, with an exact command line if asked), looks at it
as Windows sees it (`Session.probe`: windows, message boxes, cursor, screen)
and as the person at the desk sees it (`Session.screenshot`,
`Session.pointer_visible`), and drives it with real X input through xdotool
(`Session.key`, `Session.click`, `Session.move`).

What the saver asks of the display is read from Wine's own trace: the saver
runs with WINEDEBUG trace+ddraw (the `ddraw7_SetDisplayMode ... width W,
height H, bpp B` lines) and trace+system (every display-settings change the
process makes, the return to the desktop's mode included), see `Saver`.
A mode that a full-screen DirectDraw program sets is emulated inside that
process under Wine; another process, the probe included, always sees the
desktop's mode, so the trace is the one witness of it.

Environment (set by tests/e2e/CMakeLists.txt):
  QUELLMOOR_SCR        the Quellmoor.scr to test
  QUELLMOOR_PROBE_DIR  where launch.exe, probe.exe and subject.exe were built
  QUELLMOOR_E2E_WORK   scratch space; the prepared prefix lives here
  QUELLMOOR_E2E_KEEP   if set, a session's directory (logs, screenshots) is
                       kept instead of removed at the end

Every wait is bounded and every process a session starts is ended when it
closes; a watchdog process does the same if the test process dies first.

Running: `cmake --build build-e2e -j8`, then `ctest --test-dir build-e2e -L e2e
-j4` (all) or `-R e2e.test_modes` (one file). By hand, from tests/e2e with
the three variables above set: `python3 -m unittest -v test_modes`.
"""

import contextlib
import ctypes
import fcntl
import json
import os
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time

SCREEN = (1024, 768)

# Bounds for waits. They are generous, since ctest runs several sessions at
# once on a loaded machine; a hung program fails at one of them instead of
# hanging the run.
START_TIMEOUT = 60.0      # a saver comes up, a dialog appears
END_TIMEOUT = 30.0        # a saver ends once told to
COMMAND_TIMEOUT = 30.0    # one helper command (probe, xdotool, import)
PREPARE_TIMEOUT = 300.0   # making the prepared prefix, waiting for the lock

# How long a saver is watched after an input that must not end it. This is
# the one place where waiting stands for "nothing happened"; the saver draws
# hundreds of frames (and so reads its input many times) in it.
SETTLE_SECONDS = 1.5

WINE_OVERRIDES = "mscoree=;mshtml="
WINE_FONTS = ("marlett.ttf", "ms_sans_serif.ttf")
SAVER_TRACE = "trace+ddraw,trace+system"


# A missing program fails the test rather than skipping it: a skipped
# end-to-end test would let a broken Windows build pass unseen.

def _env_path(name):
    value = os.environ.get(name)
    if not value:
        raise AssertionError(f"{name} is not set (run the end-to-end tests through ctest)")
    return value


def scr_path():
    path = _env_path("QUELLMOOR_SCR")
    if not os.path.exists(path):
        raise AssertionError(f"{path} has not been built")
    return path


def probe_dir():
    path = _env_path("QUELLMOOR_PROBE_DIR")
    for helper in ("launch.exe", "probe.exe"):
        if not os.path.exists(os.path.join(path, helper)):
            raise AssertionError(f"{helper} has not been built in {path}")
    return path


def helper_path(folder, name):
    """A Windows helper of the tests, built in a folder of its own beside the
    probe's (QUELLMOOR_PROBE_DIR) in the Windows build."""
    path = os.path.normpath(os.path.join(probe_dir(), "..", folder, name))
    if not os.path.exists(path):
        raise AssertionError(f"{path} has not been built")
    return path


def work_dir():
    path = _env_path("QUELLMOOR_E2E_WORK")
    os.makedirs(path, exist_ok=True)
    return path


def windows_path(unix_path):
    """The path under Wine's Z: drive, which maps the Unix root."""
    return "Z:" + os.path.abspath(unix_path).replace("/", "\\")


def wait_until(predicate, timeout, what, interval=0.05):
    """Polls predicate until it returns something true; returns that value.
    Fails the test with `what` when the timeout passes first."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(interval)


def kill_group(process):
    """Ends `process`, started in a session of its own, with everything it
    started, and waits a moment for it to go."""
    with contextlib.suppress(ProcessLookupError):
        os.killpg(process.pid, signal.SIGKILL)
    with contextlib.suppress(subprocess.TimeoutExpired):
        process.wait(10)


def stays_alive(alive, seconds=SETTLE_SECONDS):
    """True if `alive()` still holds `seconds` from now; returns as soon as it
    does not."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if not alive():
            return False
        time.sleep(0.05)
    return alive()


def wine(*args):
    """The command line that runs `args` under Wine, without address space
    randomisation. With it, about one Wine process start in 3,600 fails here:
    Wine cannot map its shared user data where it must (c0000018, reported
    only on its error channel) and the process ends with exit code 1, or the
    CreateProcess that started it fails. The setting is inherited, so the
    programs that a Windows process starts run without it too."""
    return ["setarch", "-R", "wine", *args]


def _run(args, env=None, timeout=COMMAND_TIMEOUT, check=True):
    """Runs a command to its end and returns its CompletedProcess. Output
    goes through files, not pipes: a wine command may start the prefix's
    background processes, which would hold a pipe open long after it."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        try:
            process = subprocess.Popen(args, env=env, stdin=subprocess.DEVNULL, stdout=out,
                                       stderr=err, start_new_session=True)
        except OSError as e:
            raise AssertionError(f"cannot run {args}: {e}")
        try:
            code = process.wait(timeout)
        except subprocess.TimeoutExpired:
            with contextlib.suppress(ProcessLookupError):
                os.killpg(process.pid, signal.SIGKILL)
            process.wait()
            raise AssertionError(f"{args[0]} did not finish within {timeout:.0f} s: {args}")
        out.seek(0)
        err.seek(0)
        done = subprocess.CompletedProcess(args, code, out.read(), err.read())
    if check and done.returncode != 0:
        raise AssertionError(f"{args} failed ({done.returncode}): "
                             f"standard error: {done.stderr.decode(errors='replace')[-2000:]!r}; "
                             f"standard output: {done.stdout.decode(errors='replace')[-500:]!r}")
    return done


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


# --- the prepared prefix -------------------------------------------------

def _base_wine_env(prefix):
    env = {k: v for k, v in os.environ.items()
           if not k.startswith("WINE") and k != "DISPLAY"}
    env.update(WINEPREFIX=prefix, WINEDLLOVERRIDES=WINE_OVERRIDES, WINEDEBUG="-all")
    return env


def prepared_prefix():
    """A Wine prefix made with `wineboot -i` once per build. Parallel tests
    take a lock, so that only the first of them makes it."""
    root = work_dir()
    prefix = os.path.join(root, "prefix")
    # The marker names the recipe below, so that a prefix made by an older
    # one is made again.
    ready = os.path.join(prefix, ".quellmoor-ready-3")
    if os.path.exists(ready):
        return prefix
    with open(os.path.join(root, "prefix.lock"), "w") as lock:
        deadline = time.monotonic() + PREPARE_TIMEOUT
        while True:
            try:
                fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
                break
            except BlockingIOError:
                if time.monotonic() > deadline:
                    raise AssertionError("timed out waiting for another test to prepare the prefix")
                time.sleep(0.2)
        if os.path.exists(ready):
            return prefix
        making = prefix + ".making"
        shutil.rmtree(making, ignore_errors=True)
        shutil.rmtree(prefix, ignore_errors=True)
        env = _base_wine_env(making)  # no DISPLAY: nothing is shown while it boots
        try:
            _run(wine("wineboot", "-i"), env=env, timeout=PREPARE_TIMEOUT)
            # There is no window manager on the test display: Wine places and
            # sizes every window itself (a full-screen window otherwise waits
            # for a manager that never answers when it goes away).
            _run(wine("reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "Managed",
                  "/d", "N", "/f"), env=env, timeout=PREPARE_TIMEOUT)
            # The registry is written when the server goes away.
            _run(["wineserver", "-w"], env=env, timeout=PREPARE_TIMEOUT)
            # Wine's own symbol and dialog fonts (Debian's fonts-wine), where
            # this Wine does not find them by itself: the caption buttons are
            # drawn with Marlett.
            fonts = os.path.join(making, "drive_c", "windows", "Fonts")
            for name in WINE_FONTS:
                source = os.path.join("/usr/share/wine/fonts", name)
                if os.path.exists(source):
                    os.makedirs(fonts, exist_ok=True)
                    shutil.copy(source, fonts)
        finally:
            subprocess.run(["wineserver", "-k"], env=env, capture_output=True, timeout=60)
        os.rename(making, prefix)
        open(ready, "w").close()
        return prefix


# --- pictures --------------------------------------------------------------

class Image:
    """An RGB picture read through ImageMagick (binary PPM)."""

    def __init__(self, path):
        self.path = path
        data = _run(["convert", path, "-depth", "8", "ppm:-"]).stdout
        # P6 <w> <h> <max>, one white-space byte, then the pixels: the first
        # pixel's bytes may themselves read as white space, so the header is
        # taken field by field and exactly one byte is skipped after it.
        m = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
        if not m:
            raise AssertionError(f"unexpected picture format from convert for {path}")
        self.width, self.height = int(m.group(1)), int(m.group(2))
        self.pixels = data[m.end():m.end() + self.width * self.height * 3]

    @classmethod
    def _of(cls, path, width, height, pixels):
        image = cls.__new__(cls)
        image.path, image.width, image.height, image.pixels = path, width, height, pixels
        return image

    def crop(self, rect):
        """The part (left, top, right, bottom) of the picture, as a picture."""
        left, top, right, bottom = rect
        rows = [self.pixels[(y * self.width + left) * 3:(y * self.width + right) * 3]
                for y in range(top, bottom)]
        return Image._of(self.path, right - left, bottom - top, b"".join(rows))

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.pixels[i:i + 3])

    def region_mean(self, left, top, right, bottom, step=4):
        """Mean colour of the rectangle [left, right) x [top, bottom)."""
        total = [0, 0, 0]
        count = 0
        for y in range(top, bottom, step):
            for x in range(left, right, step):
                p = self.pixel(x, y)
                total[0] += p[0]
                total[1] += p[1]
                total[2] += p[2]
                count += 1
        return tuple(t / max(count, 1) for t in total)

    def distinct_colours(self, step=8):
        return {self.pixel(x, y) for y in range(0, self.height, step)
                for x in range(0, self.width, step)}


def icon_file_argb(path, size):
    """The 32-bit image of `size` pixels of an .ico file, as ARGB numbers row
    by row from the top (the way X holds a window's icon), or None."""
    with open(path, "rb") as f:
        data = f.read()
    count = struct.unpack_from("<H", data, 4)[0]
    for i in range(count):
        width, _, _, _, _, bits, length, at = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        if width == size and bits == 32:
            header = struct.unpack_from("<I", data, at)[0]
            pixels = data[at + header:at + header + size * size * 4]
            argb = []
            for row in reversed(range(size)):  # stored bottom-up
                for b, g, r, a in struct.iter_unpack("4B", pixels[row * size * 4:(row + 1) * size * 4]):
                    argb.append(a << 24 | r << 16 | g << 8 | b)
            return argb
    return None


# --- the X pointer, as the X server draws it -------------------------------

class _XFixesCursorImage(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short),
                ("width", ctypes.c_ushort), ("height", ctypes.c_ushort),
                ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                ("cursor_serial", ctypes.c_ulong),
                ("pixels", ctypes.POINTER(ctypes.c_ulong)),
                ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p)]


def pointer_opaque_pixels(display):
    """How many pixels of the pointer image the X server shows are not fully
    transparent. Wine gives an X window an empty cursor when its program hides
    the pointer, so 0 means the person sees no pointer."""
    x11 = ctypes.CDLL("libX11.so.6")
    xfixes = ctypes.CDLL("libXfixes.so.3")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XFree.argtypes = [ctypes.c_void_p]
    xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(_XFixesCursorImage)
    xfixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
    dpy = x11.XOpenDisplay(display.encode())
    if not dpy:
        raise AssertionError(f"cannot open X display {display}")
    try:
        image = xfixes.XFixesGetCursorImage(dpy)
        if not image:
            raise AssertionError("the X server gave no cursor image")
        try:
            c = image.contents
            return sum(1 for i in range(c.width * c.height) if (c.pixels[i] >> 24) & 0xFF)
        finally:
            x11.XFree(image)
    finally:
        x11.XCloseDisplay(dpy)


# --- the saver ---------------------------------------------------------------

_TRACE = re.compile(rb"^(?:[0-9.]+:)?([0-9a-f]+):([0-9a-f]+):(\w+):(\w+):(.*)$")
_SET_MODE = re.compile(r"ddraw7_SetDisplayMode .*width (\d+), height (\d+), bpp (\d+)")
_CHANGE = re.compile(r"NtUserChangeDisplaySettings (\S+) (\S+) ")
_DEVMODE = re.compile(r"trace_devmode .*dmBitsPerPel=(\d+) dmPelsWidth=(\d+) dmPelsHeight=(\d+)")
_FPS = re.compile(r"@ approx ([\d.]+)fps")
# Trace lines worth keeping; a drawing saver writes thousands of others a
# second, which are only counted.
_KEEP = re.compile(rb"SetDisplayMode|RestoreDisplayMode|ChangeDisplaySettings|trace_devmode|"
                   rb"SetCooperativeLevel|ddraw_set_cooperative_level|approx|:err:")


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
        self._log = open(os.path.join(session.dir, self.name + ".log"), "w")
        self._note(f"command line: {cmdline}\n")
        self.process = subprocess.Popen(
            wine(os.path.join(probe_dir(), "launch.exe")), env=env,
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
            if _KEEP.search(text):
                entry = (int(m.group(1), 16), m.group(4).decode(),
                         m.group(5).decode(errors="replace"), time.monotonic())
                self.trace.append(entry)
                self._note("trace: " + raw.decode(errors="replace"))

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
        the mode of the registry, which is the desktop's."""
        changes = []
        pending = False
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
                else:
                    pending = True
                continue
            m = _DEVMODE.search(text)
            if m and pending:
                bpp, w, h = (int(g) for g in m.groups())
                changes.append((w, h, bpp))
                pending = False
        return changes

    def blits(self):
        """How many DirectDraw Blt and Flip calls the saver made: frames are
        presented by a Blt to the primary surface."""
        return self._blits.get(self.pid, 0)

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


# --- the session -------------------------------------------------------------

_WATCHDOG = r"""
import os, signal, subprocess, sys, shutil
groups = []
xserver = None
prefix = sys.argv[1]
for line in sys.stdin:
    kind, _, value = line.strip().partition(" ")
    if kind == "group": groups.append(int(value))
    elif kind == "xserver": xserver = int(value)
    elif kind == "done": sys.exit(0)
# The test process went away without closing its session.
for g in groups:
    try: os.killpg(g, signal.SIGKILL)
    except OSError: pass
env = dict(os.environ, WINEPREFIX=prefix)
try: subprocess.run(["wineserver", "-k"], env=env, timeout=30, capture_output=True)
except Exception: pass
if xserver:
    try: os.kill(xserver, signal.SIGKILL)
    except OSError: pass
if len(sys.argv) > 2: shutil.rmtree(sys.argv[2], ignore_errors=True)
"""


def start_two_monitor_xorg(directory, size=SCREEN, started=None):
    """Xorg with the dummy video driver: one X screen with room for two
    monitors of `size` side by side, the primary on the left; returns
    (process, display). Xvfb has one RandR output, Wine makes one monitor of
    each output, so only Xorg gives Wine two. The second output is switched
    on by xrandr once the server runs; Wine sees it only after a query of
    the monitors. Its logs go to `directory`."""
    config = os.path.join(os.path.dirname(os.path.abspath(__file__)), "xorg-two-monitors.conf")
    log = os.path.join(directory, "xorg.log")
    process, display = start_x_server(["Xorg", "-config", config, "-noreset", "-nolisten", "tcp",
                                       "-logfile", log], os.path.join(directory, "xorg.out"),
                                      started)
    env = dict(os.environ, DISPLAY=display)
    width, height = size
    _run(["xrandr", "--addmode", "DUMMY1", f"{width}x{height}"], env=env)
    _run(["xrandr", "--output", "DUMMY1", "--mode", f"{width}x{height}", "--right-of", "DUMMY0"],
         env=env)
    listed = _run(["xrandr", "--listmonitors"], env=env).stdout.decode()
    if not listed.startswith("Monitors: 2"):
        raise AssertionError(f"Xorg does not show two monitors: {listed}")
    return process, display


class Session:
    """A private X display and Wine prefix. Use as a context manager, or call
    start() and close()."""

    def __init__(self, name, glx=True, size=SCREEN, monitors=1):
        """`size` is the primary monitor's. With monitors=2 the display is
        two monitors of 1024 by 768 side by side, the primary on the left
        (Xorg's dummy driver, see _start_xorg); otherwise one (Xvfb)."""
        if monitors not in (1, 2) or (monitors == 2 and (size != SCREEN or not glx)):
            raise ValueError("one monitor of any size, or two of 1024x768 with GLX")
        self.name = name
        self.glx = glx
        self.size = size
        # Each monitor's rectangle (left, top, right, bottom) on the X screen.
        self.monitors = [(i * size[0], 0, (i + 1) * size[0], size[1]) for i in range(monitors)]
        self.dir = None
        self.display = None
        self._xserver = None
        self._watchdog = None
        self._runs = 0
        self._savers = []

    # Life.

    def start(self):
        template = prepared_prefix()
        runs = os.path.join(work_dir(), "sessions")
        os.makedirs(runs, exist_ok=True)
        self.dir = tempfile.mkdtemp(prefix=self.name + "-", dir=runs)
        self.prefix = os.path.join(self.dir, "prefix")
        try:
            _run(["cp", "-a", template, self.prefix], timeout=PREPARE_TIMEOUT)
            keep = bool(os.environ.get("QUELLMOOR_E2E_KEEP"))
            self._watchdog = subprocess.Popen(
                [sys.executable, "-c", _WATCHDOG, self.prefix] + ([] if keep else [self.dir]),
                stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                start_new_session=True, text=True)
            if len(self.monitors) == 1:
                self._start_xvfb()
            else:
                self._start_xorg()
            # A persistent server keeps the prefix's own processes (desktop,
            # services) up between the programs a test runs, and starting
            # them here keeps their trace out of the saver's.
            self._start_wineserver()
        except BaseException:
            self.close()
            raise
        return self

    def _start_wineserver(self):
        # The server forks itself into the background and keeps no pipe of
        # ours; the parent returns once the server runs.
        try:
            subprocess.run(["wineserver", "-p"], env=self.wine_env(), stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           timeout=COMMAND_TIMEOUT)
        except subprocess.TimeoutExpired:
            raise AssertionError("wineserver -p did not start")
        self.probe()

    def _start_xvfb(self):
        args = ["Xvfb", "-screen", "0", f"{self.size[0]}x{self.size[1]}x24",
                "-nolisten", "tcp", "-noreset"]
        if not self.glx:
            args += ["-extension", "GLX"]
        self._start_x_server(args, "xvfb.log")

    def _start_xorg(self):
        def started(process):
            self._xserver = process
            self._watchdog_send(f"xserver {process.pid}")
        _, self.display = start_two_monitor_xorg(self.dir, self.size, started)

    def _start_x_server(self, args, output):
        def started(process):
            self._xserver = process
            self._watchdog_send(f"xserver {process.pid}")
        _, self.display = start_x_server(args, os.path.join(self.dir, output), started)

    def close(self):
        for saver in self._savers:
            saver.kill()
        self._savers = []
        if self.dir and os.path.exists(os.path.join(self.dir, "prefix")):
            env = self.wine_env()
            with contextlib.suppress(Exception):
                subprocess.run(["wineserver", "-k"], env=env, capture_output=True, timeout=30)
            with contextlib.suppress(Exception):
                subprocess.run(["wineserver", "-w"], env=env, capture_output=True, timeout=30)
        if self._xserver:
            self._xserver.kill()
            with contextlib.suppress(subprocess.TimeoutExpired):
                self._xserver.wait(10)
            self._xserver = None
        if self._watchdog:
            self._watchdog_send("done")
            with contextlib.suppress(Exception):
                self._watchdog.stdin.close()
                self._watchdog.wait(10)
            self._watchdog = None
        if self.dir and not os.environ.get("QUELLMOOR_E2E_KEEP"):
            shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.close()

    def _watchdog_send(self, line):
        if self._watchdog and self._watchdog.poll() is None:
            with contextlib.suppress(BrokenPipeError):
                self._watchdog.stdin.write(line + "\n")
                self._watchdog.stdin.flush()

    def watchdog_add(self, pgid):
        self._watchdog_send(f"group {pgid}")

    def next_run(self):
        self._runs += 1
        return self._runs

    def wine_env(self, debug="-all"):
        env = _base_wine_env(self.prefix)
        env.update(DISPLAY=self.display, WINEDEBUG=debug)
        return env

    def wine(self, *args):
        """Runs one wine command (`reg add ...`, say) in the session's prefix
        to its end and returns what it printed; fails when it fails."""
        done = _run(wine(*args), env=self.wine_env())
        return (done.stdout + done.stderr).decode("utf-8", errors="replace")

    # Programs.

    def launch(self, app, args=None, cmdline=None, trace=SAVER_TRACE, env=None):
        """Starts `app` with the command line `"<app>" <args>` (or exactly
        `cmdline`), with `env` added to its environment (Wine's own
        variables, such as WINEDLLOVERRIDES, included), and returns its
        Saver."""
        if cmdline is None:
            cmdline = f'"{windows_path(app)}"' + (f" {args}" if args is not None else "")
        saver = Saver(self, app, cmdline, trace, env)
        self._savers.append(saver)
        return saver

    def saver(self, args=None, cmdline=None, trace=SAVER_TRACE):
        """Starts Quellmoor.scr the way Windows would: `"...\\Quellmoor.scr" /s`."""
        return self.launch(scr_path(), args, cmdline, trace)

    @contextlib.contextmanager
    def case(self):
        """One case of a test: whatever it leaves running (because it failed
        half-way) is ended before the next case starts."""
        try:
            yield self
        finally:
            if any(saver.alive() for saver in self._savers):
                self.end_all()

    def end_all(self):
        """Ends every program of the prefix (after a case that left one
        behind) and brings the prefix's own processes back."""
        for saver in self._savers:
            saver.kill()
        self._savers = []
        env = self.wine_env()
        subprocess.run(["wineserver", "-k"], env=env, capture_output=True, timeout=30)
        subprocess.run(["wineserver", "-w"], env=env, capture_output=True, timeout=30)
        self._start_wineserver()

    # Looking.

    def probe(self):
        # Wine's own errors stay on: when the probe fails, they say why.
        done = _run(wine(os.path.join(probe_dir(), "probe.exe")),
                    env=self.wine_env(debug="-all,err+all"))
        return json.loads(done.stdout.decode("utf-8", errors="replace"))

    def desktop_mode(self):
        mode = self.probe()["screen"]["mode"]
        return (mode["w"], mode["h"], mode["bpp"])

    def screenshot(self, name="shot"):
        path = os.path.join(self.dir, f"{name}-{time.monotonic_ns()}.png")
        _run(["import", "-display", self.display, "-window", "root", path])
        return Image(path)

    def x_window_icons(self, title):
        """The icons that the X server holds for the X window named `title`
        (Wine hands a window's icons on as _NET_WM_ICON, also for a window it
        does not map): {size: [ARGB, ...]}. Another Windows process cannot
        read them under Wine, so this is where they are seen."""
        env = dict(os.environ, DISPLAY=self.display)
        found = _run(["xdotool", "search", "--name", f"^{re.escape(title)}$"], env=env,
                     check=False).stdout.split()
        icons = {}
        for window in found:
            text = _run(["xprop", "-id", window.decode(), "-notype", "32c", "_NET_WM_ICON"],
                        env=env, check=False).stdout.decode()
            if "=" not in text:
                continue
            numbers = [int(n) for n in text.split("=", 1)[1].replace(",", " ").split()]
            while len(numbers) >= 2:
                width, height = numbers[:2]
                icons[width] = numbers[2:2 + width * height]
                numbers = numbers[2 + width * height:]
        return icons

    def pointer_visible(self):
        return pointer_opaque_pixels(self.display) > 0

    def wait_for_pointer(self, what):
        """Waits, bounded, for the pointer to show. When a full-screen program
        ends, Wine 10's desktop may keep its pointer clip (an input window with
        the program's empty pointer) for about a second before it lets go;
        Wine 8 lets go at once. Either way the person sees the pointer again."""
        wait_until(self.pointer_visible, END_TIMEOUT, what, interval=0.05)

    # Input, as X input events: keys go to the window under the pointer, as
    # there is no window manager to give the focus.

    def xdotool(self, *args):
        env = dict(os.environ, DISPLAY=self.display)
        _run(["xdotool", *args], env=env)

    def move(self, x, y):
        self.xdotool("mousemove", str(x), str(y))

    def point_at(self, rect):
        """Moves the pointer to the middle of a window's rect, kept on screen."""
        left, top, right, bottom = rect
        x = min(max((left + right) // 2, 0), self.size[0] - 1)
        y = min(max((top + bottom) // 2, 0), self.size[1] - 1)
        self.move(x, y)

    def key(self, *keys):
        self.xdotool("key", *keys)

    def click(self, button):
        self.xdotool("click", str(button))

