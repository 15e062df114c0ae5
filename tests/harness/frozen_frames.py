"""Frames of the Windows build under Wine, held still and dated: what the
comparisons with the native hack and the web page photograph (see
harness.same_picture).

The Windows build turns its scene with GetTickCount, which cannot be pinned
from outside. So it runs freely, with Wine's trace of the device's
transforms (trace+d3d, with +timestamp): every frame's world matrix is in
the trace, with the tick count at which it was set. Stopping the process
(SIGSTOP) leaves its last presented frame on the screen, to be photographed
at leisure; the trace then tells the world matrices of the last frames, and
for each the tick count that gives exactly that matrix (the angle is
tick / 1000 radians). The hack, whose clock can be pinned, draws at those
tick counts.

Wine's device normally draws on a thread of its own, some frames behind
the program; the saver's prefix is set to draw on the program's thread
(Direct3D "csmt" 0), so that the frame on the screen is one of the last
two the trace shows. Which one is not known from outside, so the
comparison draws the hack at the last `CANDIDATES` tick counts and keeps the
closest; consecutive frames differ by a few milliseconds of turn.
"""

import contextlib
import math
import os
import re
import signal
import subprocess
import time

from harness.build import probe_dir, scr_path
from harness.process import END_TIMEOUT, START_TIMEOUT, wait_until
from harness.wine import wine_command, windows_path

CANDIDATES = 4
TRACE = "-all,trace+d3d,+timestamp"
# Frames traced before the saver counts as drawing steadily.
WARM_FRAMES = 30

_WORLD = re.compile(r"^(\d+\.\d+):[0-9a-f]+:trace:d3d:wined3d_stateblock_set_transform .*"
                    r"WINED3D_TS_WORLD_MATRIX\(0\)")
_ROW = re.compile(r"wined3d_stateblock_set_transform ([-0-9.e+]+) ([-0-9.e+]+) ([-0-9.e+]+) "
                  r"([-0-9.e+]+)$")


def world_matrices(trace_path, tail=4 << 20):
    """(timestamp in seconds, cos t, sin t) of the world matrices traced in
    the last `tail` bytes of the trace, in order. An entry cut short by the
    stop is left out."""
    found = []
    with open(trace_path, "rb") as trace:
        trace.seek(0, os.SEEK_END)
        trace.seek(max(0, trace.tell() - tail))
        lines = trace.read().decode(errors="replace").splitlines()
    for i, line in enumerate(lines):
        m = _WORLD.match(line)
        if not m or i + 1 >= len(lines):
            continue
        row = _ROW.search(lines[i + 1])
        if row:
            found.append((float(m.group(1)), float(row.group(1)), float(row.group(3))))
    return found


def tick_of(timestamp, cos_t, sin_t, spread_ms=200):
    """The tick count near `timestamp` (seconds) whose angle gives this
    world matrix: _11 = cos(t), _13 = sin(t) with t = tick / 1000."""
    centre = round(timestamp * 1000)
    best = min(range(centre - spread_ms, centre + spread_ms + 1),
               key=lambda tick: abs(math.cos(tick / 1000) - cos_t)
               + abs(math.sin(tick / 1000) - sin_t))
    error = abs(math.cos(best / 1000) - cos_t) + abs(math.sin(best / 1000) - sin_t)
    if error > 1e-6:
        raise AssertionError(f"no tick count near {centre} ms gives the world matrix "
                             f"(cos {cos_t}, sin {sin_t}); nearest {best} is off by {error}")
    return best


def _linux_pid(prefix, name):
    """The Linux process of the Windows program `name` running in `prefix`."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                cmdline = f.read()
            with open(f"/proc/{entry}/environ", "rb") as f:
                environ = f.read().split(b"\0")
        except OSError:
            continue
        if name.encode() in cmdline.split(b"\0")[0] and b"WINEPREFIX=" + prefix.encode() in environ:
            return int(entry)
    return None


class FrozenSaver:
    """Quellmoor.scr /s started in a Wine session (harness.session) with the
    transform trace, to be stopped and photographed (see the module's note)."""

    def __init__(self, session):
        self.session = session
        session.wine("reg", "add", r"HKCU\Software\Wine\Direct3D", "/v", "csmt", "/t",
                     "REG_DWORD", "/d", "0", "/f")
        self.trace_path = os.path.join(session.dir, f"d3d-trace-{time.monotonic_ns()}.txt")
        env = session.wine_env(debug=TRACE)
        scr = scr_path()
        env.update(QM_LAUNCH_APP=windows_path(scr), QM_LAUNCH_CMDLINE=f'"{windows_path(scr)}" /s')
        self._trace = open(self.trace_path, "w")
        self._out = open(self.trace_path + ".out", "w")
        self.process = subprocess.Popen(
            wine_command(os.path.join(probe_dir(), "launch.exe")), env=env,
            stdin=subprocess.DEVNULL, stdout=self._out, stderr=self._trace,
            start_new_session=True)
        session.watchdog_add(self.process.pid)
        self.pid = None

    def wait_until_drawing(self):
        def drawing():
            if self.process.poll() is not None:
                raise AssertionError(f"the saver ended (exit {self.process.returncode}) "
                                     "before it drew")
            self.pid = self.pid or _linux_pid(self.session.prefix, "Quellmoor.scr")
            return self.pid and len(world_matrices(self.trace_path)) >= WARM_FRAMES
        wait_until(drawing, START_TIMEOUT, "the saver to draw", interval=0.2)

    def freeze(self, name):
        """Stops the saver, photographs the frame it left on the screen and
        returns (image, candidate tick counts, newest first)."""
        os.kill(self.pid, signal.SIGSTOP)
        time.sleep(0.5)  # what the X server was sent is drawn
        image = self.session.screenshot(name)
        self._trace.flush()
        frames = world_matrices(self.trace_path)[-CANDIDATES:]
        ticks = []
        for frame in reversed(frames):
            tick = tick_of(*frame)
            if tick not in ticks:
                ticks.append(tick)
        return image, ticks

    def thaw(self):
        os.kill(self.pid, signal.SIGCONT)

    def end(self):
        """Ends the saver as a person would, with a key."""
        with contextlib.suppress(ProcessLookupError):
            os.kill(self.pid, signal.SIGCONT)
        self.session.move(512, 384)
        self.session.key("shift")
        try:
            self.process.wait(END_TIMEOUT)
        except subprocess.TimeoutExpired:
            raise AssertionError("the saver did not end on a key")
        finally:
            self._trace.close()
            self._out.close()
