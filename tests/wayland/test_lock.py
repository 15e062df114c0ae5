"""A lock started over quellmoor-wayland wins: a screenshot shows the lock,
not the scene, and the saver has ended with exit 0 or draws nothing
(at most MAX_CPU_RATE CPU seconds a second). On sway 1.7 swaylock is an
overlay-layer surface with an input inhibitor; on newer sway it uses
ext-session-lock-v1: the test is the same, whichever the compositor gives.
The CPU judge is shown to say no to a saver that draws on."""

import time
import unittest

from harness.process import START_TIMEOUT, wait_until
from harness.sway import LOCK_COLOUR, Sway, cpu_rate, wait_for_scene

MAX_CPU_RATE = 0.02


def lock_share(image):
    """The share of the screenshot's pixels in the lock's colour."""
    pixels = image.pixels
    colour = bytes(LOCK_COLOUR)
    count = sum(1 for i in range(0, len(pixels), 3 * 7) if pixels[i:i + 3] == colour)
    return count / len(range(0, len(pixels), 3 * 7))


class Lock(unittest.TestCase):

    def test_the_lock_shows_and_the_saver_ends_or_draws_nothing(self):
        with Sway("lock", outputs=2) as sway, sway.keyboard():
            with sway.saver() as saver:
                for output in sway.outputs():
                    scene = wait_for_scene(sway, f"the saver on {output}", output=output)
                    self.assertLess(lock_share(scene), 0.5, "the judge sees the lock in the scene")
                locker = sway.lock()
                for output in sway.outputs():
                    shot = wait_until(
                        lambda: (lambda s: s if lock_share(s) > 0.99 else None)(
                            sway.screenshot("locked", output)),
                        START_TIMEOUT, f"the lock on {output}")
                    self.assertGreater(lock_share(shot), 0.99, shot.path)
                ended = wait_until(lambda: not saver.alive() or "running", START_TIMEOUT,
                                   "the saver's end")
                if saver.alive():
                    rate = saver.cpu_rate()
                    self.assertLessEqual(rate, MAX_CPU_RATE,
                                         f"the saver draws on under the lock: {rate:.3f} CPU s/s")
                else:
                    self.assertEqual(saver.wait(), 0, saver.output())
                self.assertIsNone(locker.poll(), "swaylock ended")
                del ended

    def test_the_cpu_judge_says_no_to_a_saver_drawing_on(self):
        with Sway("lock-judge") as sway:
            with sway.saver() as saver:
                wait_for_scene(sway, "the saver")
                rate = saver.cpu_rate()
                self.assertGreater(rate, MAX_CPU_RATE,
                                   f"a saver drawing on measured {rate:.3f} CPU s/s")


if __name__ == "__main__":
    unittest.main()
