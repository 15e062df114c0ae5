"""Two builds' pictures of the same moment of the scene, compared: the
Windows build's under Wine against the native hack's or the web page's.

`picture_faults` holds one picture to the other: the share of pixels whose
channels all lie within TOLERANCE, which covers the Windows build's 16-bit
colour (the others draw at 24 bits), over the whole screen and over the near
ground, and the share of the star pixels of each that are stars in the
other; `description` says in numbers what a person would (horizon, sky,
stars, ground). `compare_with_windows` is the whole comparison: the Windows
build photographed at two moments (see harness.frozen_frames), the other
build drawn at the same tick counts, the closest held to it by both, and the
turn between the moments the same for both.
"""

import time

from harness.frozen_frames import FrozenSaver
from harness.images import Image
from harness.scene import LIT, STAR, Scene, scene_faults

# A 16-bit channel is off its 8-bit value by up to 4 levels; twice that
# leaves room for rounding in the blending of colour and texture.
TOLERANCE = 8
# The shares of pixels that must agree within it: of the whole screen, of
# the near ground (the lower half), and of the star pixels. Measured on the
# development machine (ten moments of five runs): 99.944 to 99.981% of all
# pixels, 99.965 to 99.982% of the ground's and every star pixel both ways.
# The thresholds lie under the lowest by about the spread of the runs. A
# wrong light, a missing half-pixel or a wrong texel order cost far more: a
# light's range 10% short took the whole screen down to 98.8%, 10% long to
# 99.7%.
MATCH_SHARE = 0.999
GROUND_SHARE = 0.9993
STAR_SHARE = 0.98


def matching_share(a, b, top=0, bottom=None, tolerance=TOLERANCE):
    """The share of pixels in rows [top, bottom) of two same-sized
    screenshots whose channels all differ by at most `tolerance`."""
    if (a.width, a.height) != (b.width, b.height):
        raise AssertionError("screenshots of different sizes")
    bottom = a.height if bottom is None else bottom
    close = 0
    pa, pb = a.pixels, b.pixels
    for i in range(top * a.width * 3, bottom * a.width * 3, 3):
        if (abs(pa[i] - pb[i]) <= tolerance and abs(pa[i + 1] - pb[i + 1]) <= tolerance
                and abs(pa[i + 2] - pb[i + 2]) <= tolerance):
            close += 1
    return close / (a.width * (bottom - top))


def star_pixels(image, top, bottom, level=STAR):
    w = image.width
    return {(i // 3 % w, i // 3 // w) for i in range(top * w * 3, bottom * w * 3, 3)
            if min(image.pixels[i:i + 3]) >= level}


def star_agreement(a, b, top, bottom, reach=0):
    """The share of the star pixels of either picture that are stars in the
    other, the lesser of the two. In the other picture a star may lie up to
    TOLERANCE below the star level: the dim stars' grey sits at the level
    itself (95 at 24 bits), and the Windows build's 16-bit colour rounds it
    to 97 or to 93, to one side or the other of it, as the pixel comparison
    allows. With `reach` 1 a star pixel also counts where the other picture
    has a star in a pixel beside it (left, right, above, below)."""
    stars_a, stars_b = star_pixels(a, top, bottom), star_pixels(b, top, bottom)
    near_a = widened(star_pixels(a, top, bottom, STAR - TOLERANCE), reach)
    near_b = widened(star_pixels(b, top, bottom, STAR - TOLERANCE), reach)
    return min(len(stars_a & near_b) / max(len(stars_a), 1),
               len(stars_b & near_a) / max(len(stars_b), 1))


def widened(pixels, reach):
    """The pixels, and with `reach` 1 those beside them too."""
    if not reach:
        return pixels
    return pixels | {(x + dx, y + dy) for x, y in pixels
                     for dx, dy in ((-1, 0), (1, 0), (0, -1), (0, 1))}


def picture_faults(windows, hack, star_reach=0):
    """(what differs between the two pictures, in words, empty when the
    hack shows the Windows build's picture; the measures). `star_reach`:
    see star_agreement."""
    height = windows.height
    top, bottom = Scene(windows).sky_band()
    measures = dict(all=matching_share(windows, hack),
                    ground=matching_share(windows, hack, height // 2, height),
                    stars=star_agreement(windows, hack, top, bottom, star_reach))
    faults = []
    if measures["all"] < MATCH_SHARE:
        faults.append(f"{measures['all']:.3%} of all pixels agree, fewer than {MATCH_SHARE:.1%}")
    if measures["ground"] < GROUND_SHARE:
        faults.append(f"{measures['ground']:.3%} of the near ground's pixels agree, "
                      f"fewer than {GROUND_SHARE:.2%}")
    if measures["stars"] < STAR_SHARE:
        faults.append(f"{measures['stars']:.1%} of the star pixels are stars in the other "
                      f"picture, fewer than {STAR_SHARE:.0%}")
    return faults, measures


def doctored(image, name, change):
    """A copy of a screenshot with its pixels changed by `change` (a
    function of a bytearray): a stand-in for a hack that drew otherwise."""
    pixels = bytearray(image.pixels)
    change(pixels)
    return Image.from_pixels(f"{image.path} ({name})", image.width, image.height, bytes(pixels))


def ground_agreeing_just_under_its_share(windows, hack):
    """The hack's picture with as many more ground pixels off by far more
    than the tolerance as take the ground's agreement just under its share."""
    w, h = hack.width, hack.height
    count = w * (h - h // 2)
    wanted_off = int((1 - GROUND_SHARE + 0.0001) * count) + 1
    already = round((1 - matching_share(windows, hack, h // 2, h)) * count)

    def change(pixels):
        more = wanted_off - already
        i = (h // 2) * w * 3
        while more > 0:
            if abs(pixels[i] - windows.pixels[i]) <= TOLERANCE:
                pixels[i] = (pixels[i] + 128) % 256
                more -= 1
            i += 3
    return doctored(hack, "ground off", change)


def sky_moved(hack, top, bottom, dx=2):
    """The hack's picture with its sky moved `dx` pixels to the right."""
    w = hack.width

    def change(pixels):
        for y in range(top, bottom):
            row = y * w * 3
            pixels[row + dx * 3:row + w * 3] = hack.pixels[row:row + (w - dx) * 3]
    return doctored(hack, "sky moved", change)


def sky_lighter(hack, top, bottom, levels=40):
    """The hack's picture with its dark sky `levels` lighter, its stars and
    its ground as they were: a sky of the wrong colour, which only the
    share of all pixels sees."""
    w = hack.width
    dark = STAR - TOLERANCE - levels

    def change(pixels):
        for i in range(top * w * 3, bottom * w * 3, 3):
            if max(pixels[i:i + 3]) < dark:
                for c in range(i, i + 3):
                    pixels[c] += levels
    return doctored(hack, "sky lighter", change)


def description(image):
    """What a person would say of a screenshot, in numbers."""
    scene = Scene(image)
    sky, ground = scene.sky(), scene.ground()
    blue = grey = 0
    for r, g, b in scene.pixels(*scene.ground_band()):
        if b >= LIT and r == 0 and g == 0:
            blue += 1
        elif min(r, g, b) >= 40 and abs(r - g) < 16:
            grey += 1
    band = scene.ground_band()
    count = image.width * (band[1] - band[0])
    return dict(horizon=scene.horizon(), sky_dark=round(sky["dark"], 3),
                sky_mean=tuple(round(c, 1) for c in sky["mean"]), stars=sky["stars"],
                ground_mean=round(ground["mean"], 1), ground_lit=round(ground["lit"], 3),
                ground_blue=round(blue / count, 3), ground_grey=round(grey / count, 3))


# The moments the Windows build is photographed at, and the time between
# them: a good part of a turn.
MOMENTS = 2
MOMENT_SECONDS = 1.0


def compare_with_windows(test, session, draw, name, star_reach=0):
    """The comparison of the Windows build, run freely in the Wine session
    `session` and stopped at each moment, with another build, `draw(tick)`
    giving its screenshot at a tick count: at each moment the other build's
    picture at the Windows build's last tick counts that is closest to it
    must show the scene, pass picture_faults and match its description; the
    checks must see a ground below its share, stars out of place on it (its
    sky moved by two pixels) and a sky of the wrong colour with its stars in
    place; and between the moments both must turn alike. `test` (a TestCase)
    asserts; `name` names the other build in the report, which is returned
    as lines. `star_reach` (see star_agreement) is 1 for a build drawn by
    another rasteriser than the Windows build's under Wine."""
    report = []
    saver = FrozenSaver(session)
    saver.wait_until_drawing()
    moments = []
    for moment in range(MOMENTS):
        moments.append(saver.freeze(f"windows{moment}"))
        saver.thaw()
        time.sleep(MOMENT_SECONDS)
    saver.end()

    shots = []
    for moment, (windows, ticks) in enumerate(moments):
        test.assertEqual(scene_faults(windows), [], windows.path)
        best = None
        for tick in ticks:
            shot = draw(tick)
            share = matching_share(windows, shot)
            if best is None or share > best[0]:
                best = (share, tick, shot)
        share, tick, shot = best
        shots.append((windows, shot))

        a, b = description(windows), description(shot)
        faults, measures = picture_faults(windows, shot, star_reach)
        report.append(f"moment {moment}: tick {tick} ({tick / 1000 % 6.2832:.3f} rad), "
                      f"{measures['all']:.3%} of pixels and {measures['ground']:.3%} of "
                      f"the near ground's within {TOLERANCE} levels, "
                      f"{measures['stars']:.1%} of the star pixels also stars")
        report.append(f"  pictures {windows.path} {shot.path}")
        report.append(f"  {'Windows build':<14}{a}")
        report.append(f"  {name:<14}{b}")

        test.assertEqual(scene_faults(shot), [], shot.path)
        test.assertEqual(faults, [], "\n".join(report))
        if moment == 0:
            # The checks see a ground that agrees in fewer than its share,
            # stars out of place (the sky moved by two pixels), and a sky of
            # the wrong colour with its stars in place (all pixels).
            top, bottom = Scene(windows).sky_band()
            for wrong, what in [(ground_agreeing_just_under_its_share(windows, shot),
                                 "near ground"),
                                (sky_moved(shot, top, bottom), "star pixels"),
                                (sky_lighter(shot, top, bottom), "of all pixels")]:
                wrong_faults, _ = picture_faults(windows, wrong, star_reach)
                test.assertTrue(any(what in f for f in wrong_faults),
                                f"the checks miss {wrong.path}: {wrong_faults}")
        test.assertLessEqual(abs(a["horizon"] - b["horizon"]), 2, "\n".join(report))
        for key in ("ground_blue", "ground_grey", "sky_dark", "ground_lit"):
            test.assertAlmostEqual(a[key], b[key], delta=0.02, msg=f"{key}\n" + "\n".join(report))
        test.assertAlmostEqual(a["ground_mean"], b["ground_mean"], delta=3)

    # The turn between the two moments is the same for both: as many
    # pixels change by more than the tolerance.
    turned_w = 1 - matching_share(shots[0][0], shots[1][0])
    turned_o = 1 - matching_share(shots[0][1], shots[1][1])
    report.append(f"between the moments {turned_w:.1%} (Windows build) and {turned_o:.1%} "
                  f"({name}) of the pixels changed beyond {TOLERANCE} levels")
    test.assertGreater(turned_w, 0.2, "\n".join(report))
    test.assertAlmostEqual(turned_w, turned_o, delta=0.05, msg="\n".join(report))
    return report
