"""What the person at the desk sees of the saver's drawing, read from
screenshots, and the frames it presents over time, read from its trace.

The picture is judged as a person would describe it: a dark, sparsely
starred sky in the upper part of the screen, the lit, grainy ground below
it, and a horizon between them. `scene_faults` names what is wrong with a
screenshot in those terms, so that a failing test says what the person
would have seen instead.
"""

import os
import shutil
import threading
import time

import harness

# A pixel is "lit" when its brightest channel reaches this: the lit ground is
# far above it, the night sky (red 0, green 0, blue 8 or 16) far below, and
# only star points and the ground's dark pebbles are on the other side.
LIT = 48
# A pixel is a star point when all three channels are at least this: the
# stars are grey and white, the sky and the lit ground are not.
STAR = 96
# Neighbouring ground pixels this far apart in their brightest channel show
# the grain of the ground picture; smoothly shaded ground without a picture
# changes by one 16-bit step (8 levels) at a time.
GRAIN_STEP = 24

_LIT_TABLE = bytes(1 if v >= LIT else 0 for v in range(256))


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


# --- the scene ---------------------------------------------------------------

class Scene:
    """Measures of one screenshot of the saver."""

    def __init__(self, image):
        self.image = image
        self.width, self.height = image.width, image.height
        px = image.pixels
        w = self.width
        # Per row, the fraction of lit pixels. Each byte is mapped to 0 or 1
        # and the three channels of a row are or-ed as big numbers, which
        # is quick enough for a whole screen in Python.
        self.lit_rows = []
        for y in range(self.height):
            row = px[y * w * 3:(y + 1) * w * 3].translate(_LIT_TABLE)
            lit = (int.from_bytes(row[0::3], "big") | int.from_bytes(row[1::3], "big")
                   | int.from_bytes(row[2::3], "big"))
            self.lit_rows.append(bin(lit).count("1") / w)

    def pixels(self, top, bottom):
        px = self.image.pixels
        w = self.width
        for y in range(top, bottom):
            row = px[y * w * 3:(y + 1) * w * 3]
            for x in range(w):
                yield row[3 * x], row[3 * x + 1], row[3 * x + 2]

    def horizon(self):
        """The first row, from the top, that is mostly lit ground; None if
        there is none."""
        return next((y for y, f in enumerate(self.lit_rows) if f > 0.5), None)

    def sky_band(self):
        """Rows well above the horizon, clear of the ridges that rise above
        it: the sky alone."""
        return 0, int(0.8 * (self.horizon() or 0))

    def ground_band(self):
        """The lower half of the screen, the near ground."""
        return self.height // 2, self.height

    def sky(self):
        top, bottom = self.sky_band()
        count = dark = stars = 0
        colours = {}
        total = [0, 0, 0]
        for r, g, b in self.pixels(top, bottom):
            count += 1
            total[0] += r
            total[1] += g
            total[2] += b
            if max(r, g, b) < LIT:
                dark += 1
            if min(r, g, b) >= STAR:
                stars += 1
            colours[(r, g, b)] = colours.get((r, g, b), 0) + 1
        return dict(rows=(top, bottom), pixels=count, dark=dark / max(count, 1), stars=stars,
                    distinct=len(colours), mean=tuple(t / max(count, 1) for t in total))

    def ground(self):
        top, bottom = self.ground_band()
        px = self.image.pixels
        w = self.width
        count = lit = dark = grain = pairs = 0
        total = 0
        levels = set()
        for y in range(top, bottom, 3):
            row = px[y * w * 3:(y + 1) * w * 3]
            value = [max(row[3 * x], row[3 * x + 1], row[3 * x + 2]) for x in range(w)]
            for x in range(w):
                v = value[x]
                count += 1
                total += v
                levels.add(v)
                if v >= LIT:
                    lit += 1
                elif v < LIT // 2:
                    dark += 1
                if x:
                    pairs += 1
                    if abs(v - value[x - 1]) >= GRAIN_STEP:
                        grain += 1
        return dict(rows=(top, bottom), mean=total / max(count, 1), lit=lit / max(count, 1),
                    dark=dark / max(count, 1), grain=grain / max(pairs, 1), levels=len(levels))


def scene_faults(image):
    """What is wrong with a screenshot of the running saver, as a list of
    sentences; empty when it shows the starry sky above the lit, textured
    ground with a horizon between them."""
    scene = Scene(image)
    faults = []
    horizon = scene.horizon()
    if horizon is None:
        return [f"no lit ground anywhere (rows lit: max {max(scene.lit_rows):.2f})"]
    if not 0.1 * scene.height <= horizon <= 0.45 * scene.height:
        faults.append(f"the horizon is at row {horizon}, not in the upper half below the top "
                      "tenth of the screen")
    below = [y for y in range(horizon + scene.height // 8, scene.height) if scene.lit_rows[y] < 0.5]
    if below:
        faults.append(f"rows below the horizon that are not lit ground, e.g. row {below[0]} "
                      f"({scene.lit_rows[below[0]]:.2f} lit)")

    sky = scene.sky()
    top, bottom = sky["rows"]
    if bottom - top < scene.height // 10:
        faults.append(f"hardly any sky: rows {top} to {bottom}")
    else:
        if sky["dark"] < 0.9:
            faults.append(f"the sky is not dark: {sky['dark']:.0%} of it dark")
        r, g, b = sky["mean"]
        if not (b >= 2 and b > 2 * max(r, g)):
            faults.append("the sky is not a near-black blue: mean colour "
                          f"{tuple(round(c, 1) for c in sky['mean'])}")
        # Star points: grey and white, scattered, a small part of the sky.
        if not 10 <= sky["stars"] <= 0.05 * sky["pixels"]:
            faults.append(f"{sky['stars']} star pixels in {sky['pixels']} of sky, "
                          "not a sprinkling of stars")
        if sky["distinct"] > 64:
            faults.append(f"{sky['distinct']} distinct colours in the sky, not a few")

    ground = scene.ground()
    if ground["mean"] < 64 or ground["lit"] < 0.6:
        faults.append(f"the near ground is not lit: mean brightness {ground['mean']:.0f}, "
                      f"{ground['lit']:.0%} lit")
    if ground["grain"] < 0.02 or ground["dark"] < 0.003 or ground["levels"] < 12:
        faults.append(f"the near ground shows no picture: {ground['grain']:.1%} grain steps, "
                      f"{ground['dark']:.1%} dark specks, {ground['levels']} brightness levels")
    return faults


def wait_for_scene(session, when):
    """Takes screenshots until one shows the whole scene and returns it;
    fails with the faults of the last one when none does in time."""
    last = {}

    def shown():
        image = session.screenshot("scene")
        last["faults"] = scene_faults(image)
        last["image"] = image
        return image if not last["faults"] else None
    try:
        return harness.wait_until(shown, harness.START_TIMEOUT, f"the scene {when}", interval=0.1)
    except AssertionError:
        raise AssertionError(f"the scene is not shown {when}: {last.get('faults')} "
                             f"(see {last['image'].path if last else 'no screenshot'})") from None


def silhouette(image):
    """Per column, the first row from the top that is lit: the outline of the
    terrain against the sky."""
    w, h = image.width, image.height
    px = image.pixels
    outline = []
    for x in range(w):
        y = 0
        while y < h and max(px[(y * w + x) * 3:(y * w + x) * 3 + 3]) < LIT:
            y += 1
        outline.append(y)
    return outline


def changed_fraction(a, b, top, bottom, step=2):
    """The fraction of pixels in rows [top, bottom) that differ between two
    screenshots of the same size."""
    w = a.width
    differ = count = 0
    for y in range(top, bottom, step):
        start, end = y * w * 3, (y + 1) * w * 3
        ra, rb = a.pixels[start:end], b.pixels[start:end]
        for x in range(0, w * 3, 3):
            count += 1
            if ra[x:x + 3] != rb[x:x + 3]:
                differ += 1
    return differ / max(count, 1)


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

class FrameTimeline:
    """Samples a saver's count of presented frames (its Blt calls, see
    `harness.Saver.blits`) every few milliseconds in the background, so that
    the frames presented between two moments can be read afterwards."""

    def __init__(self, saver, interval=0.01):
        self._saver = saver
        self._interval = interval
        self._samples = []       # (monotonic time, blits)
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)

    def __enter__(self):
        self._thread.start()
        return self

    def __exit__(self, *exc):
        self._stop.set()
        self._thread.join(5)

    def _run(self):
        while not self._stop.is_set():
            self._samples.append((time.monotonic(), self._saver.blits()))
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

    def wait_for(self, line, timeout=harness.START_TIMEOUT):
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
        return harness.wait_until(told, timeout, f"{self.program.cmdline!r} to say {line!r}",
                                  interval=0.01)

    def lines(self):
        return self.program.output_lines()


def thief_path():
    return harness.helper_path("displaythief", "thief.exe")


def plainscene_path():
    """The benchmark's yardstick: the saver's scene drawn by a plain program."""
    return harness.helper_path("plainscene", "plainscene.exe")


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
