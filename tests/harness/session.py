"""A Wine session: one private X display and one Wine prefix of its own
(a copy of the prefix prepared once per build, see harness.wine).

In it a test starts the saver as Windows would (`Session.saver`, giving a
`harness.saver.Saver`; `Session.launch` for any program, with an exact
command line if asked), looks at it as Windows sees it (`Session.probe`:
windows, message boxes, cursor, screen) and as the person at the desk sees
it (`Session.screenshot`, `Session.pointer_visible`), and drives it with
real X input through xdotool (`Session.key`, `Session.click`,
`Session.move`).

Every wait is bounded and every process a session starts is ended when it
closes; a watchdog process does the same if the test process dies first.
The session's folder (logs, screenshots) is kept when QUELLMOOR_E2E_KEEP is
set (see harness.build).
"""

import contextlib
import json
import os
import re
import subprocess
import sys

from harness.build import keeps_scratch, probe_dir, remove_scratch, scr_path, scratch_dir
from harness.process import COMMAND_TIMEOUT, END_TIMEOUT, PREPARE_TIMEOUT, run_command, wait_until
from harness.saver import SAVER_TRACE, Saver
from harness.wine import prefix_env, prepared_prefix, wine_command, windows_path
from harness.xserver import SCREEN, Display, pointer_opaque_pixels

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


class Session(Display):
    """A private X display and Wine prefix, its scratch folder under
    sessions/ in the work folder. Use as a context manager, or call start()
    and close()."""

    def __init__(self, name, glx=True, size=SCREEN, monitors=1):
        """`size` is the primary monitor's. With `monitors` a number above 1
        or a list of sizes, the display is that many monitors of 1024 by 768,
        or of those sizes, side by side, the primary on the left (Xorg's
        dummy driver, see harness.xserver); otherwise one (Xvfb)."""
        super().__init__(name, "sessions", size, monitors, glx)
        self._watchdog = None
        self._runs = 0
        self._savers = []

    # Life.

    def start(self):
        template = prepared_prefix()
        self.dir = scratch_dir(self.kind, self.name)
        self.prefix = os.path.join(self.dir, "prefix")
        try:
            run_command(["cp", "-a", template, self.prefix], timeout=PREPARE_TIMEOUT)
            self._watchdog = subprocess.Popen(
                [sys.executable, "-c", _WATCHDOG, self.prefix]
                + ([] if keeps_scratch() else [self.dir]),
                stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                start_new_session=True, text=True)

            def started(process):
                self._server = process
                self._watchdog_send(f"xserver {process.pid}")
            self.start_server(started)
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
        self.stop_server()
        if self._watchdog:
            self._watchdog_send("done")
            with contextlib.suppress(Exception):
                self._watchdog.stdin.close()
                self._watchdog.wait(10)
            self._watchdog = None
        remove_scratch(self.dir)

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
        return prefix_env(self.prefix, self.display, debug)

    def wine(self, *args):
        """Runs one wine command (`reg add ...`, say) in the session's prefix
        to its end and returns what it printed; fails when it fails."""
        done = run_command(wine_command(*args), env=self.wine_env())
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
        done = run_command(wine_command(os.path.join(probe_dir(), "probe.exe")),
                           env=self.wine_env(debug="-all,err+all"))
        return json.loads(done.stdout.decode("utf-8", errors="replace"))

    def desktop_mode(self):
        mode = self.probe()["screen"]["mode"]
        return (mode["w"], mode["h"], mode["bpp"])

    def x_window_icons(self, title):
        """The icons that the X server holds for the X window named `title`
        (Wine hands a window's icons on as _NET_WM_ICON, also for a window it
        does not map): {size: [ARGB, ...]}. Another Windows process cannot
        read them under Wine, so this is where they are seen."""
        env = dict(os.environ, DISPLAY=self.display)
        found = run_command(["xdotool", "search", "--name", f"^{re.escape(title)}$"], env=env,
                            check=False).stdout.split()
        icons = {}
        for window in found:
            text = run_command(["xprop", "-id", window.decode(), "-notype", "32c",
                                "_NET_WM_ICON"], env=env, check=False).stdout.decode()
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

    # Input (xdotool, move, key, click: see XInput).

    def point_at(self, rect):
        """Moves the pointer to the middle of a window's rect, kept on the
        monitor that holds most of it."""
        left, top, right, bottom = rect
        monitor = max(self.monitors, key=lambda m: max(0, min(right, m[2]) - max(left, m[0]))
                      * max(0, min(bottom, m[3]) - max(top, m[1])))
        x = min(max((left + right) // 2, monitor[0]), monitor[2] - 1)
        y = min(max((top + bottom) // 2, monitor[1]), monitor[3] - 1)
        self.move(x, y)
