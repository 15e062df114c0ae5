"""The hack shows the same picture as the Windows build under Wine on this
machine: the same stars in the dark sky, the same grey ridge on the horizon,
the same blue near ground, and the same turn at the same tick count.

Both are photographed on the same X screen, the Windows build first: it
runs freely and is stopped at two moments about a second apart (see
frozen_frames), and at each the hack is drawn with its clock pinned at the
tick counts of the Windows build's last frames. The closest one is compared
pixel by pixel (the share of pixels whose channels all lie within
TOLERANCE, which covers the Windows build's 16-bit colour: the hack draws at
the screen's 24 bits) and by what a person would describe (horizon, sky,
stars, ground); the report is printed."""

import signal
import time
import unittest

import drawing_support as ds
import harness
import hack_harness
from frozen_frames import FrozenSaver

# A 16-bit channel is off its 8-bit value by up to 4 levels; twice that
# leaves room for rounding in the blending of colour and texture.
TOLERANCE = 8
# The share of pixels that must match within it. The device and the hack
# agree on nearly every pixel; a wrong light, a missing half-pixel or a
# wrong texel order costs tens of percent.
MATCH_SHARE = 0.97


def matching_share(a, b, tolerance=TOLERANCE):
    """The share of pixels of two same-sized screenshots whose channels all
    differ by at most `tolerance`."""
    if (a.width, a.height) != (b.width, b.height):
        raise AssertionError("screenshots of different sizes")
    close = 0
    pa, pb = a.pixels, b.pixels
    for i in range(0, len(pa), 3):
        if (abs(pa[i] - pb[i]) <= tolerance and abs(pa[i + 1] - pb[i + 1]) <= tolerance
                and abs(pa[i + 2] - pb[i + 2]) <= tolerance):
            close += 1
    return close / (a.width * a.height)


def star_pixels(image, top, bottom):
    w = image.width
    return {(i // 3 % w, i // 3 // w) for i in range(top * w * 3, bottom * w * 3, 3)
            if min(image.pixels[i:i + 3]) >= ds.STAR}


def description(image):
    """What a person would say of a screenshot, in numbers."""
    scene = ds.Scene(image)
    sky, ground = scene.sky(), scene.ground()
    blue = grey = 0
    for r, g, b in scene.pixels(*scene.ground_band()):
        if b >= ds.LIT and r == 0 and g == 0:
            blue += 1
        elif min(r, g, b) >= 40 and abs(r - g) < 16:
            grey += 1
    band = scene.ground_band()
    count = image.width * (band[1] - band[0])
    return dict(horizon=scene.horizon(), sky_dark=round(sky["dark"], 3),
                sky_mean=tuple(round(c, 1) for c in sky["mean"]), stars=sky["stars"],
                ground_mean=round(ground["mean"], 1), ground_lit=round(ground["lit"], 3),
                ground_blue=round(blue / count, 3), ground_grey=round(grey / count, 3))


class SamePicture(unittest.TestCase):

    def test_the_hack_draws_what_the_windows_build_shows(self):
        report = []
        with harness.Session("same-picture") as session:
            saver = FrozenSaver(session)
            saver.wait_until_drawing()
            moments = []
            for moment in range(2):
                image, ticks = saver.freeze(f"windows{moment}")
                moments.append((image, ticks))
                saver.thaw()
                time.sleep(1.0)
            saver.end()

            windows_shots, hack_shots = [], []
            for moment, (windows, ticks) in enumerate(moments):
                self.assertEqual(ds.scene_faults(windows), [], windows.path)
                best = None
                for tick in ticks:
                    hack_harness.wipe(session.display)
                    hack = hack_harness.Hack(session.display, session.dir, ["-root"],
                                             clock_ms=tick)
                    shot = hack_harness.wait_for_picture(
                        lambda: hack_harness.screenshot(session.display, session.dir, "hack"),
                        ds.scene_faults, f"the hack at tick {tick}")
                    hack.signal(signal.SIGTERM)
                    self.assertEqual(hack.wait(), -signal.SIGTERM, hack.output())
                    share = matching_share(windows, shot)
                    if best is None or share > best[0]:
                        best = (share, tick, shot)
                share, tick, shot = best
                windows_shots.append(windows)
                hack_shots.append(shot)

                a, b = description(windows), description(shot)
                top, bottom = ds.Scene(windows).sky_band()
                stars_w, stars_h = star_pixels(windows, top, bottom), star_pixels(shot, top, bottom)
                common = len(stars_w & stars_h) / max(len(stars_w), 1)
                report.append(f"moment {moment}: tick {tick} ({tick / 1000 % 6.2832:.3f} rad), "
                              f"{share:.2%} of pixels within {TOLERANCE} levels, "
                              f"{common:.0%} of the Windows build's star pixels also stars")
                report.append(f"  Windows build {a}")
                report.append(f"  native hack   {b}")

                self.assertGreaterEqual(share, MATCH_SHARE, "\n".join(report))
                self.assertGreaterEqual(common, 0.9, "\n".join(report))
                self.assertLessEqual(abs(a["horizon"] - b["horizon"]), 2, "\n".join(report))
                for key in ("ground_blue", "ground_grey", "sky_dark", "ground_lit"):
                    self.assertAlmostEqual(a[key], b[key], delta=0.02, msg=f"{key}\n" + "\n".join(report))
                self.assertAlmostEqual(a["ground_mean"], b["ground_mean"], delta=3)

            # The turn between the two moments is the same for both: as many
            # pixels change by more than the tolerance.
            turned_w = 1 - matching_share(windows_shots[0], windows_shots[1])
            turned_h = 1 - matching_share(hack_shots[0], hack_shots[1])
            report.append(f"between the moments {turned_w:.1%} (Windows build) and "
                          f"{turned_h:.1%} (hack) of the pixels changed beyond {TOLERANCE} levels")
            self.assertGreater(turned_w, 0.2, "\n".join(report))
            self.assertAlmostEqual(turned_w, turned_h, delta=0.05, msg="\n".join(report))
        print("\n" + "\n".join(report))


if __name__ == "__main__":
    unittest.main()
