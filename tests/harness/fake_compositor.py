"""The tests' own compositor, qm-wl-compositor (tests/wayland/compositor/,
QUELLMOOR_WL_COMPOSITOR), playing one odd case of what a compositor may
send, with quellmoor-wayland as its one client.

`FakeCompositor(name, *options)` starts it with the options of the case
(see tests/wayland/compositor/main.c) in a runtime folder of its own and
waits until it listens; `saver()` starts quellmoor-wayland on it
(harness.sway.Saver). Its report is read a line at a time: `frames()` are
the buffers the client attached, each with its size as wl_shm has it,
`wait_for(line)` waits for a line of the report.

`frame_fault(frame, size, scale, viewport)` judges one frame: what is
wrong with it, empty when it is as expected.

`waits_in_one_descriptor_poll(pid)` tells a main thread stuck in a driver's
wait on the compositor (a poll of the one connection, without end) from
the program's own loop, which polls two descriptors.
"""

import dataclasses
import os
import re
import shutil
import tempfile

from harness.build import _built, env_value
from harness.process import START_TIMEOUT, Program, wait_until
from harness.sway import Saver

SOCKET = "wayland-fake"
# x86-64's poll and ppoll.
POLL_SYSCALLS = (7, 271)


def compositor_path():
    return _built(env_value("QUELLMOOR_WL_COMPOSITOR"))


@dataclasses.dataclass(frozen=True)
class Frame:
    """One commit with a buffer: its surface, the buffer's size in pixels,
    the surface's buffer scale and its viewport's destination ((0, 0)
    without one)."""
    surface: int
    size: tuple
    scale: int
    viewport: tuple


FRAME = re.compile(r"^frame \d+ surface (\d+) (-?\d+)x(-?\d+) scale (-?\d+) "
                   r"viewport (-?\d+)x(-?\d+)$")


def frame_fault(frame, size, scale=1, viewport=(0, 0)):
    """What is wrong with `frame` against the size, scale and viewport
    expected; empty when nothing is."""
    if frame is None:
        return "no frame"
    faults = []
    if frame.size != tuple(size):
        faults.append(f"a buffer of {frame.size[0]}x{frame.size[1]}, not {size[0]}x{size[1]}")
    if frame.scale != scale:
        faults.append(f"buffer scale {frame.scale}, not {scale}")
    if frame.viewport != tuple(viewport):
        faults.append(f"a viewport of {frame.viewport[0]}x{frame.viewport[1]}, not "
                      f"{viewport[0]}x{viewport[1]}")
    return "; ".join(faults)


def waits_in_one_descriptor_poll(pid):
    """Whether the thread `pid` is blocked in poll or ppoll on one
    descriptor with no timeout (/proc/PID/syscall: number, then the
    arguments)."""
    try:
        with open(f"/proc/{pid}/syscall") as f:
            fields = f.read().split()
    except OSError:
        return False
    if len(fields) < 4 or not fields[0].isdigit() or int(fields[0]) not in POLL_SYSCALLS:
        return False
    descriptors, timeout = int(fields[2], 16), int(fields[3], 16)
    # poll's timeout is -1, ppoll's a null pointer.
    endless = timeout in (0xffffffff, 0xffffffffffffffff) if int(fields[0]) == 7 else timeout == 0
    return descriptors == 1 and endless


class FakeCompositor:
    """qm-wl-compositor with the case's options, listening in a runtime
    folder of its own. Ended, with its client, when the `with` ends."""

    def __init__(self, name, *options):
        # Under the system's temporary folder: a socket's path has at most
        # 107 bytes.
        self.dir = tempfile.mkdtemp(prefix=f"qm-fake-{name}-")
        os.chmod(self.dir, 0o700)
        self.runtime = self.dir
        self.socket = SOCKET
        self.process = Program(compositor_path(),
                               [os.path.join(self.dir, SOCKET), *map(str, options)],
                               {"PATH": os.environ.get("PATH", "/usr/bin:/bin")}, self.dir,
                               "compositor")
        self._savers = []
        try:
            self.wait_for("listening")
        except BaseException:
            self.close()
            raise

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        for saver in self._savers:
            saver.kill()
        self.process.kill()
        shutil.rmtree(self.dir, ignore_errors=True)

    def env(self, **extra):
        """The environment of its client: only what a session gives."""
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "XDG_RUNTIME_DIR": self.runtime,
               "WAYLAND_DISPLAY": self.socket}
        env.update({k: str(v) for k, v in extra.items()})
        return env

    def saver(self, args=(), **env):
        """quellmoor-wayland on this compositor."""
        saver = Saver(self, args, env)
        self._savers.append(saver)
        return saver

    def report(self):
        """Its report so far, a line each."""
        return self.process.output().splitlines()

    def wait_for(self, line, timeout=START_TIMEOUT, saver=None):
        """Waits until `line` is in the report; fails when the compositor,
        or `saver`, ends first."""
        def there():
            if line in self.report():
                return True
            if not self.process.alive():
                raise AssertionError(f"the fake compositor ended before {line!r}: "
                                     f"{self.report()[-20:]}")
            if saver is not None and not saver.alive():
                raise AssertionError(f"quellmoor-wayland ended ({saver.process.returncode}) "
                                     f"before {line!r}: {saver.output()!r}")
            return False
        wait_until(there, timeout, f"{line!r} in the fake compositor's report")

    def frames(self):
        """Every frame the client has committed so far."""
        frames = []
        for line in self.report():
            match = FRAME.match(line)
            if match:
                n = [int(g) for g in match.groups()]
                frames.append(Frame(n[0], (n[1], n[2]), n[3], (n[4], n[5])))
        return frames

    def wait_for_frames(self, count, saver):
        """The first `count` frames, once they have come; fails when the
        saver ends first."""
        def come():
            frames = self.frames()
            if len(frames) >= count:
                return frames[:count]
            if not saver.alive():
                raise AssertionError(f"quellmoor-wayland ended ({saver.process.returncode}) "
                                     f"after {len(frames)} frames: {saver.output()!r}")
            return None
        return wait_until(come, START_TIMEOUT, f"{count} frames")
