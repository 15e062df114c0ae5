"""The scene's picture as a person would describe it, read from a
screenshot of whichever build drew it: a dark, sparsely starred sky in the
upper part of the screen, the lit, grainy ground below it, and a horizon
between them.

`scene_faults` names what is wrong with a screenshot in those terms, so
that a failing test says what the person would have seen instead; `Scene`
gives the measures it judges by; `wait_for_scene` and `wait_for_picture`
take screenshots until one shows what is asked.
"""

from harness.process import START_TIMEOUT, wait_until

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


def wait_for_picture(take, accept, what, timeout=START_TIMEOUT, interval=0.2):
    """Takes screenshots with `take()` until `accept(image)` gives no faults
    (an empty list); returns that image. The last faults, and the picture
    that had them, are the failure."""
    last = {}

    def shown():
        image = take()
        last["faults"] = accept(image)
        last["path"] = image.path
        return image if not last["faults"] else None
    try:
        return wait_until(shown, timeout, what, interval=interval)
    except AssertionError as e:
        raise AssertionError(f"{e}: {last.get('faults')} (see {last.get('path')})") from None


def wait_for_scene(take, what, rect=None, timeout=START_TIMEOUT, interval=0.2):
    """Takes screenshots with `take()` until one (its part `rect`, left, top,
    right, bottom, if given) shows the whole scene; returns that screenshot."""
    def faults(image):
        return scene_faults(image.crop(rect) if rect else image)
    return wait_for_picture(take, faults, what, timeout, interval)
