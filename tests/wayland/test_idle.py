"""quellmoor-wayland --idle, as each compositor's users see it. Where the
compositor offers ext-idle-notify-v1 (sway 1.10): the scene shows after 2 s
without input, and not before; while a window holds an idle inhibitor it
does not show; a key ends it, and it shows again after the next 2 s; it
costs nothing while it waits. Where it does not (sway 1.7): one line naming
swayidle, and exit 1, with nothing shown."""

import time
import unittest

from harness.process import START_TIMEOUT, SETTLE_SECONDS, kill_group, wait_until
from harness.sway import Sway, shows_scene, wait_for_scene

IDLE_SECONDS = 2
MAX_WAITING_CPU_RATE = 0.02


class Idle(unittest.TestCase):

    def test_idle_as_the_compositor_offers_it(self):
        with Sway("idle") as sway, sway.keyboard():
            if "ext_idle_notifier_v1" in sway.globals():
                self.idle_wait(sway)
            else:
                self.no_idle_notification(sway)

    def no_idle_notification(self, sway):
        with sway.saver(["--idle", str(IDLE_SECONDS)]) as saver:
            self.assertEqual(saver.wait(), 1)
            err = saver.output()
            self.assertEqual(err.count("\n"), 1, err)
            self.assertIn("ext-idle-notify-v1", err)
            self.assertIn("swayidle", err)
        shot = sway.screenshot("after")
        self.assertEqual(shot.pixel(shot.width // 2, shot.height // 2), sway.empty)

    def idle_wait(self, sway):
        def shown():
            return not shows_scene(sway.screenshot("idle"))

        # An inhibitor keeps it away.
        inhibitor = sway.inhibitor()
        with sway.saver(["--idle", str(IDLE_SECONDS)]) as saver:
            deadline = time.monotonic() + 2 * IDLE_SECONDS + SETTLE_SECONDS
            while time.monotonic() < deadline:
                self.assertFalse(shown(), "it showed while an idle inhibitor was on")
            self.assertTrue(saver.alive(), saver.output())
            rate = saver.cpu_rate()
            self.assertLessEqual(rate, MAX_WAITING_CPU_RATE, f"{rate:.3f} CPU s/s while waiting")
            kill_group(inhibitor)

            # Without it: after the idle time, and not before.
            for round in ("first", "again after a key"):
                start = time.monotonic()
                wait_for_scene(sway, f"the scene, {round}")
                self.assertGreaterEqual(time.monotonic() - start, IDLE_SECONDS - 0.5)
                sway.type("x")
                wait_until(lambda: not shown(), START_TIMEOUT, "the scene gone after a key")
                self.assertTrue(saver.alive(), f"the key ended the program: {saver.output()}")
            self.assertEqual(saver.output(), "")


if __name__ == "__main__":
    unittest.main()
