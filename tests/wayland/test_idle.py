"""quellmoor-wayland --idle, as each compositor's users see it under sway,
through the idle protocol the compositor offers: ext-idle-notify-v1 on
sway 1.10, KDE's older org_kde_kwin_idle on sway 1.7 (which offers only
that). The scene shows after 2 s without input, and not before; while a
window holds an idle inhibitor it does not show; a key ends it, and it
shows again after the next 2 s; it costs nothing while it waits. (GNOME's
idle monitor is test_gnome's, a compositor with no idle time at all
test_weston's.)"""

import time
import unittest

from harness.process import START_TIMEOUT, SETTLE_SECONDS, kill_group, wait_until
from harness.sway import Sway, requests, shows_scene, wait_for_scene

IDLE_SECONDS = 2
MAX_WAITING_CPU_RATE = 0.02
# The request that asks each protocol for the idle time.
IDLE_REQUESTS = {"ext_idle_notifier_v1": "get_idle_notification",
                 "org_kde_kwin_idle": "get_idle_timeout"}


class Idle(unittest.TestCase):

    def test_idle_as_the_compositor_offers_it(self):
        with Sway("idle") as sway, sway.keyboard():
            offered = [name for name in IDLE_REQUESTS if name in sway.globals()]
            self.assertTrue(offered, f"sway {sway.version()} offers no idle protocol")
            self.idle_wait(sway, offered[0])

    def idle_wait(self, sway, protocol):
        def shown():
            return not shows_scene(sway.screenshot("idle"))

        # An inhibitor keeps it away.
        inhibitor = sway.inhibitor()
        with sway.saver(["--idle", str(IDLE_SECONDS)], WAYLAND_DEBUG=1) as saver:
            # Through the first protocol offered, of the two.
            wait_until(lambda: requests(saver.output(), protocol, IDLE_REQUESTS[protocol]),
                       START_TIMEOUT, f"its {protocol}.{IDLE_REQUESTS[protocol]}")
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
                # Gone: its surfaces destroyed (it may show again after the
                # next idle time sooner than a screenshot could tell).
                destroyed = sway.surfaces_destroyed(saver)
                sway.type("x")
                try:
                    wait_until(lambda: sway.surfaces_destroyed(saver) > destroyed, START_TIMEOUT,
                               "the saver's surfaces gone after a key")
                except AssertionError as e:
                    lines = [l for l in saver.output().splitlines()
                             if "keyboard" in l or "idle" in l]
                    raise AssertionError(f"{e}; its keyboard and idle events:\n" +
                                         "\n".join(lines[-40:]))
                self.assertTrue(saver.alive(), "the key ended the program")


if __name__ == "__main__":
    unittest.main()
