"""The saver on a desk of two monitors: the full-screen display is the
primary's, and the second monitor goes black for as long as the saver runs,
without a pointer, hiding whatever was open there; input over it ends the
saver as it does over the primary, and afterwards the second monitor shows
what it showed before. On one monitor nothing of this is made."""

import os
import unittest

import drawing_support as ds
from harness.process import START_TIMEOUT, run_command, wait_until
from harness.saver import taskbar_entries
from harness.scene import scene_faults
from harness.session import Session

TITLE = "Quellmoor ScreenSaver"
# How long the white window of another program stays up: longer than a case.
WHITE_MS = 120000


def all_of(image, colour):
    return image.distinct_colours(step=4) == {colour}


def xrandr(session, *args):
    run_command(["xrandr", *args], env=dict(os.environ, DISPLAY=session.display))


class TwoMonitorDesk:
    """A desk of two monitors, one session (Xorg, Wine prefix) for the
    cases of a class, and what they look at and start."""
    SESSION = "monitors"

    @classmethod
    def setUpClass(cls):
        cls.session = Session(cls.SESSION, monitors=2).start()
        cls.primary, cls.second = cls.session.monitors

    @classmethod
    def tearDownClass(cls):
        cls.session.close()

    def monitor_shot(self, rect, name):
        return self.session.screenshot(name).crop(rect)

    def wait_for_second_monitor(self, colour, what):
        wait_until(lambda: all_of(self.monitor_shot(self.second, "second"), colour),
                   START_TIMEOUT, what, interval=0.2)

    def show_white_window_on_second_monitor(self):
        left, top, right, bottom = self.second
        white = ds.Helper(self.session, ds.thief_path(),
                          f"window {left} {top} {right - left} {bottom - top} {WHITE_MS}")
        white.wait_for("shown")
        self.wait_for_second_monitor((255, 255, 255), "another program's white window there")
        return white

    def start_saver(self):
        saver = self.session.saver("/s")
        window = saver.wait_for_full_screen_window()
        saver.wait_until_drawing()
        return saver, window


class TwoMonitors(TwoMonitorDesk, unittest.TestCase):

    def test_the_second_monitor_is_black_and_ends_the_saver_like_the_first(self):
        endings = [("a click over the second monitor", lambda: self.session.click(1)),
                   ("a key with the pointer there", lambda: self.session.key("Shift_L"))]
        for name, end in endings:
            with self.subTest(name), self.session.case():
                white = self.show_white_window_on_second_monitor()
                saver, window = self.start_saver()
                self.assertEqual(window["rect"], list(self.primary), "full screen on the primary")

                self.wait_for_second_monitor((0, 0, 0), "the second monitor to go black")
                primary = self.monitor_shot(self.primary, "primary")
                self.assertEqual(scene_faults(primary), [], f"the scene on the primary: {primary.path}")
                covers = [w for w in saver.windows() if w["rect"] == list(self.second)]
                self.assertEqual(len(covers), 1, f"one window over the second monitor: {saver.windows()}")
                self.assertEqual([w["title"] for w in taskbar_entries(saver.windows())],
                                 [TITLE], "still one taskbar entry")

                self.session.point_at(self.second)
                self.assertFalse(self.session.pointer_visible(), "no pointer over the second monitor")
                self.assertTrue(saver.keeps_running(), "moving the pointer there does not end it")
                end()
                self.assertEqual(saver.wait(), 0, "exit code")
                self.wait_for_second_monitor((255, 255, 255), "the white window to show again")
                white.program.kill()



class AMonitorGoesAway(TwoMonitorDesk, unittest.TestCase):
    # A session of its own: once a monitor has gone away, Wine 10 keeps it
    # detached in the desktop's registry mode even after it is back, so that
    # the next return to that mode (by any full-screen program, not only the
    # saver) switches it off again. Wine 8 does not.
    SESSION = "monitor_goes_away"

    def test_a_monitor_that_goes_away_while_it_runs(self):
        with self.session.case():
            white = self.show_white_window_on_second_monitor()
            saver, window = self.start_saver()
            # Black over the white window: the saver's cover is there.
            self.wait_for_second_monitor((0, 0, 0), "the second monitor to go black")
            covers = [w for w in saver.windows() if w["rect"] == list(self.second)]
            self.assertEqual(len(covers), 1, f"one window over the second monitor: {saver.windows()}")
            try:
                xrandr(self.session, "--output", "DUMMY1", "--off")
                xrandr(self.session, "--listmonitors")
                self.assertTrue(saver.keeps_running(), "the saver runs on with one monitor")
                self.session.point_at(window["rect"])
                self.session.key("Shift_L")
                self.assertEqual(saver.wait(), 0, "exit code")
            finally:
                white.program.kill()
                left, top, right, bottom = self.second
                xrandr(self.session, "--output", "DUMMY1", "--mode",
                       f"{right - left}x{bottom - top}", "--right-of", "DUMMY0")
                xrandr(self.session, "--listmonitors")


if __name__ == "__main__":
    unittest.main()
