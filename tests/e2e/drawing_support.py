"""What the Windows build's drawing shows beyond the scene itself (see
harness.scene): its 16-bit colour as it reaches the X screen, the display
thief's fill, and the frames it presents over time, read from its trace;
the helper programs the drawing tests start beside it, and the screenshots
kept for the documentation.
"""

import os
import shutil
import time

from harness.build import helper_path
from harness.process import START_TIMEOUT, Background, wait_until

# --- 16-bit colour as it reaches the X screen --------------------------------

def expand(value, bits):
    """How Wine puts a `bits`-wide channel of a 16-bit picture on the 24-bit
    X screen: value * 255 / (2^bits - 1), rounded to the nearest. (It does
    not shift the value up with zero or replicated low bits: 5-bit 3 becomes
    25, where replication would give 24.)"""
    top = (1 << bits) - 1
    return (value * 255 * 2 + top) // (2 * top)


GRID_5 = frozenset(expand(v, 5) for v in range(32))
GRID_6 = frozenset(expand(v, 6) for v in range(64))


def off_565_grid(image):
    """The 8-bit values of each channel (red, green, blue) that a 16-bit
    RGB 565 picture cannot produce; empty sets for a 565 picture."""
    grids = (GRID_5, GRID_6, GRID_5)
    return [set(image.pixels[c::3]) - grids[c] for c in range(3)]


def red_fraction(image, step=4):
    """The fraction of the screen that is pure red (the display thief's fill)."""
    count = red = 0
    for y in range(0, image.height, step):
        for x in range(0, image.width, step):
            count += 1
            if image.pixel(x, y) == (255, 0, 0):
                red += 1
    return red / max(count, 1)


# --- frames over time --------------------------------------------------------

class FrameTimeline(Background):
    """Samples a saver's count of presented frames (its Blt calls, see
    `harness.saver.Saver.blits`, or what `count` counts) every few
    milliseconds in the background, so that the frames presented between two
    moments can be read afterwards."""

    def __init__(self, saver, interval=0.01, count=None):
        self._count = count or saver.blits
        self._interval = interval
        self._samples = []       # (monotonic time, blits)
        super().__init__()

    def _run(self):
        while not self._stop.is_set():
            self._samples.append((time.monotonic(), self._count()))
            self._stop.wait(self._interval)

    def at(self, moment):
        """The count at the last sample taken at or before `moment`."""
        value = None
        for t, blits in list(self._samples):
            if t > moment:
                break
            value = blits
        if value is None:
            raise AssertionError("no frame count sampled before the moment asked for")
        return value

    def between(self, start, end):
        return self.at(end) - self.at(start)


class Helper:
    """A helper program started in the session (through `Session.launch`),
    with the moments at which each of its output lines was first seen."""

    def __init__(self, session, path, args):
        self.program = session.launch(path, args, trace=None)
        self.seen = {}

    def wait_for(self, line, timeout=START_TIMEOUT):
        """Waits for an output line starting with `line`; returns the moment
        it was first seen."""
        def told():
            # Whether it has ended is asked first: a line printed just before
            # its end is then read all the same.
            ended = self.program.finished()
            for text in self.program.output_lines():
                word = text.split(" ", 1)[0]
                self.seen.setdefault(word, time.monotonic())
            if line not in self.seen and ended:
                raise AssertionError(f"{self.program.cmdline!r} ended without saying {line!r}: "
                                     f"{self.program.output_lines()}")
            return self.seen.get(line)
        return wait_until(told, timeout, f"{self.program.cmdline!r} to say {line!r}",
                          interval=0.01)

    def lines(self):
        return self.program.output_lines()


def thief_path():
    return helper_path("displaythief", "thief.exe")


def plainscene_path():
    """The benchmark's yardstick: the saver's scene drawn by a plain program."""
    return helper_path("plainscene", "plainscene.exe")


# --- pictures for the documentation -------------------------------------------

DOCS_SHOTS = "QUELLMOOR_DOCS_SHOTS"
DOCS_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs")


def keep_for_docs(image, name):
    """Copies a screenshot to docs/<name>.png when QUELLMOOR_DOCS_SHOTS is set,
    so that the README's picture is the saver as it runs; ordinary runs leave
    the repository alone."""
    if os.environ.get(DOCS_SHOTS):
        os.makedirs(DOCS_DIR, exist_ok=True)
        shutil.copyfile(image.path, os.path.join(DOCS_DIR, name + ".png"))
