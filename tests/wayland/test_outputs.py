"""quellmoor-wayland on every output of a headless sway: both of two
outputs show the scene; an output added while it runs shows it within a
second; one removed takes only its own surface; an output at scale 2 gets a
buffer of its full pixel size (the same picture as an output of scale 1
with the same pixels, not a doubled one, which the comparison is shown to
refuse)."""

import time
import unittest

from harness.process import START_TIMEOUT, wait_until
from harness.same_picture import MATCH_SHARE, doctored, matching_share
from harness.sway import Sway, said, shows_scene, wait_for_scene

PINNED_MS = 2000
# The frames of a second at the default frame budget.
FRAMES_A_SECOND = 1_000_000 // 30_000


def doubled(image):
    """The picture as an output of half its pixels shown doubled would be."""
    w, h = image.width, image.height

    def change(pixels):
        for y in range(h):
            for x in range(w):
                sx, sy = x - x % 2, y - y % 2
                i, j = (y * w + x) * 3, (sy * w + sx) * 3
                pixels[i:i + 3] = image.pixels[j:j + 3]
    return doctored(image, "doubled", change)


def empty(image, colour):
    """Whether most of a grid of the screenshot's pixels are of `colour`
    (sway's on an empty output)."""
    points = [(x, y) for x in range(8, image.width, image.width // 8)
              for y in range(8, image.height, image.height // 8)]
    return sum(image.pixel(x, y) == colour for x, y in points) > len(points) // 2


class Outputs(unittest.TestCase):

    def test_two_outputs_an_added_one_and_a_removed_one(self):
        # With a keyboard on the seat: the focus moves when outputs come and
        # go, which must not read as a lock taking it.
        with Sway("outputs", outputs=2) as sway, sway.keyboard():
            blank = sway.screenshot("blank", "HEADLESS-1")
            self.assertNotEqual(shows_scene(blank), [], "the judge sees the scene on sway's grey")
            self.assertTrue(empty(blank, sway.empty))
            with sway.saver(WAYLAND_DEBUG=1) as saver:
                self.outputs_come_and_go(sway, saver)

    def outputs_come_and_go(self, sway, saver):
        for output in ("HEADLESS-1", "HEADLESS-2"):
            wait_for_scene(sway, f"the scene on {output}", output=output)
        before = sway.frames_by_surface(saver)
        sway.swaymsg("create_output")
        added = time.monotonic()
        # "Within a second" in the saver's own time, which a loaded machine
        # slows as it slows everything: the added output's surface asks for
        # its first frame before the surfaces there already have drawn a
        # second's frames at the default budget.
        def first_frame():
            now = sway.frames_by_surface(saver)
            if set(now) - set(before):
                return now
        now = wait_until(first_frame, START_TIMEOUT, "a frame on the added HEADLESS-3")
        drawn = max(now[surface] - before[surface] for surface in before)
        print(f"the added output's surface asked for its first frame "
              f"{time.monotonic() - added:.2f} s after it came, while the others drew {drawn} frames")
        self.assertLessEqual(drawn, FRAMES_A_SECOND,
                             f"the added output waited for {drawn} frames of the others")
        shot = wait_for_scene(sway, "the scene on the added HEADLESS-3", output="HEADLESS-3")
        self.assertEqual(shows_scene(shot), [], shot.path)
        self.assertTrue(saver.keeps_running(), f"the added output ended it: {saver.output()}")
        destroyed = sway.surfaces_destroyed(saver)
        if not sway.remove_output("HEADLESS-2"):
            print(f"sway {sway.version()} cannot remove a headless output: "
                  "the removal is not tried here")
            sway.type("x")
            self.assertEqual(saver.wait(), 0)
            return
        self.assertTrue(saver.keeps_running(), f"the removal ended it: {said(saver.output())}")
        # Its surface went with it, and no other.
        wait_until(lambda: sway.surfaces_destroyed(saver) > destroyed, START_TIMEOUT,
                   "the removed output's surface destroyed")
        self.assertEqual(sway.surfaces_destroyed(saver), destroyed + 1, "surfaces destroyed")
        for output in ("HEADLESS-1", "HEADLESS-3"):
            wait_for_scene(sway, f"the scene on {output} after the removal", output=output)
        self.assertEqual(said(saver.output()), [])
        sway.type("x")
        self.assertEqual(saver.wait(), 0)

    def test_an_output_at_scale_2_gets_its_full_pixels(self):
        with Sway("scale", outputs=2) as sway:
            sway.swaymsg("output HEADLESS-2 scale 2")
            with sway.saver(clock_ms=PINNED_MS):
                one = wait_for_scene(sway, "the scene at scale 1", output="HEADLESS-1")
                two = wait_for_scene(sway, "the scene at scale 2", output="HEADLESS-2")
                self.assertEqual((two.width, two.height), (one.width, one.height))
                # The buffer may come at scale 1 first, until the
                # compositor has told the scale.
                wait_until(lambda: matching_share(
                    one, sway.screenshot("scale2", "HEADLESS-2")) >= MATCH_SHARE,
                    START_TIMEOUT, "the scale-2 output's picture to match the scale-1 one's")
            self.assertLess(matching_share(one, doubled(one)), MATCH_SHARE,
                            "the comparison takes a doubled picture for the full one")


if __name__ == "__main__":
    unittest.main()
