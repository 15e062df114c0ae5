"""One quellmoor-wayland shows at a time on a display, and one --idle waits,
as on Windows one saver runs at a time: a second start while one shows ends
at once with exit 0, having made no surface (its WAYLAND_DEBUG log), while
the first draws on; a second --idle waiter is refused with one line, exit
0; a saver started otherwise (by swayidle, say) while an --idle waiter only
waits shows, the waiter's idle time comes and it does not show over it;
once that saver has ended, the waiter shows at its next idle time, and once
the waiter has hidden again, another saver shows. A --window is only tried,
and stands in nobody's way. One sway serves every case. The judge of a
waiter hidden and waiting (Saver.waits) is shown to say no to a saver
waiting for its next frame."""

import re
import unittest

from harness.process import START_TIMEOUT, kill_group, wait_until
from harness.sway import Sway, requests, said, shown_saver, wait_for_scene

IDLE = ["--idle", "2"]


class Instance(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.sway = Sway("instance")

    @classmethod
    def tearDownClass(cls):
        cls.sway.close()

    def shown(self, args=(), **env):
        return shown_saver(self, self.sway, args, **env)

    def assert_ends_at_once(self, args=()):
        """What a second start said, once it has ended with 0 without a
        surface."""
        with self.sway.saver(args, WAYLAND_DEBUG=1) as second:
            self.assertEqual(second.wait(), 0, second.output())
            self.assertNotIn("create_surface(", second.output(), "the second start made a surface")
            return said(second.output())

    def test_a_second_start_while_one_shows_ends_at_once_and_the_first_draws_on(self):
        first = self.shown(WAYLAND_DEBUG=1)
        self.assertEqual(self.assert_ends_at_once(), [])
        frames = self.sway.frames_requested(first)
        wait_until(lambda: self.sway.frames_requested(first) > frames + 5, START_TIMEOUT,
                   "the first saver's next frames")
        wait_for_scene(self.sway, "the first saver's scene")
        # A window is tried beside it.
        with self.sway.saver(["--window"]) as window:
            self.assertTrue(window.keeps_running(), said(window.output()))
        self.assertTrue(first.alive(), said(first.output()))

    def test_one_idle_waiter_which_gives_way_to_a_saver_started_otherwise(self):
        # Held from idling until the other saver shows.
        inhibitor = self.sway.inhibitor()
        waiter = self.sway.saver(IDLE, WAYLAND_DEBUG=1)
        self.addCleanup(waiter.kill)
        # ext-idle-notify-v1's notification, or KDE's time-out on sway 1.7.
        wait_until(lambda: re.search(r"-> \S+\.get_idle_(notification|timeout)\(", waiter.output()),
                   START_TIMEOUT, "the waiter's idle notification")
        refusal = self.assert_ends_at_once(IDLE)
        self.assertEqual(len(refusal), 1, refusal)
        self.assertIn("another quellmoor-wayland --idle already waits", refusal[0])

        other = self.shown()
        kill_group(inhibitor)
        wait_until(lambda: re.search(r"(ext_idle_notification_v1[@#]\d+\.idled|"
                                     r"org_kde_kwin_idle_timeout[@#]\d+\.idle)\(",
                                     waiter.output()),
                   START_TIMEOUT, "the waiter's idle time")
        self.assertTrue(other.keeps_running(), said(other.output()))
        self.assertEqual(requests(waiter.output(), "zwlr_layer_shell_v1", "get_layer_surface"), [],
                         "the waiter showed over it")

        self.sway.type("x")
        self.assertEqual(other.wait(), 0, said(other.output()))
        wait_until(lambda: "get_layer_surface(" in waiter.output(), START_TIMEOUT,
                   "the waiter showing at its next idle time")
        wait_for_scene(self.sway, "the waiter's scene")
        self.assertEqual(self.assert_ends_at_once(), [], "a start while the waiter shows")
        # Hidden again, it stands in nobody's way.
        self.sway.type("x")
        wait_until(lambda: self.sway.surfaces_destroyed(waiter) and waiter.waits(), START_TIMEOUT,
                   "the waiter hidden and waiting")
        self.assertTrue(self.shown().alive(), "a saver started once the waiter hid ended at once")

    def test_the_wait_judge_says_no_to_a_saver_between_frames(self):
        # Its next frame ten seconds away: in poll, but with a time-out.
        saver = self.shown(["--delay", "10000000"])
        self.assertFalse(saver.waits(), "a saver waiting for its next frame read as hidden")


if __name__ == "__main__":
    unittest.main()
