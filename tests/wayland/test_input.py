"""What ends quellmoor-wayland, and what does not, full screen on the
overlay layer of a headless sway and in its own window: keys typed through
the virtual-keyboard protocol (wtype), buttons and motion through the
virtual-pointer protocol (qm-wl-pointer), the stop signals, and the
compositor closing its window (on a seat without a keyboard, where no
keyboard event comes with the close); its window, only tried, is not ended
for being out of sight."""

import signal
import time
import unittest

from harness.process import START_TIMEOUT, wait_until
from harness.sway import Sway, requests, said, shown_saver, wait_for_scene


class Input(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.sway = Sway("input")

    @classmethod
    def tearDownClass(cls):
        cls.sway.close()

    def shown(self, args=(), **env):
        return shown_saver(self, self.sway, args, **env)

    def test_a_key_or_a_button_ends_it_with_exit_0(self):
        cases = [("the key x", lambda: self.sway.type("x")),
                 ("Escape", lambda: self.sway.type("Escape")),
                 ("Shift+Tab", lambda: self.sway.type("Tab", modifier="shift")),
                 ("the left button", lambda: self.sway.pointer("motion", 300, 200, "button", "left")),
                 ("the right button", lambda: self.sway.pointer("motion", 300, 200, "button", "right")),
                 ("the middle button", lambda: self.sway.pointer("motion", 300, 200, "button", "middle"))]
        for what, act in cases:
            with self.subTest(what):
                saver = self.shown()
                act()
                self.assertEqual(saver.wait(), 0, saver.output())
                self.assertEqual(saver.output(), "")

    def test_a_plain_tab_and_pointer_motion_do_not_end_it(self):
        saver = self.shown()
        for what, act in [("Tab", lambda: self.sway.type("Tab")),
                          ("motion", lambda: self.sway.pointer("motion", 200, 100, "wait", 100,
                                                               "motion", -50, 30))]:
            with self.subTest(what):
                act()
                self.assertTrue(saver.keeps_running(), f"{what} ended it: {saver.output()}")
        # Still drawing the scene, and still ended by a key.
        wait_for_scene(self.sway, "the scene after Tab and motion")
        self.sway.type("x")
        self.assertEqual(saver.wait(), 0)

    def test_the_pointer_is_hidden_over_it_full_screen_and_not_in_its_window(self):
        # A hidden pointer is a cursor of no surface (nil), set on each entry.
        for args, hidden in [([], True), (["--window"], False)]:
            with self.subTest(args=args):
                saver = self.shown(args, WAYLAND_DEBUG=1)
                self.sway.pointer("motion", 300, 200, "wait", 100, "motion", 20, 20)
                self.assertTrue(saver.keeps_running(), saver.output())
                cursors = requests(saver.output(), "wl_pointer", "set_cursor")
                self.assertEqual(bool(cursors) and all(", nil," in c for c in cursors), hidden,
                                 f"the cursors it set: {cursors}")
                saver.signal(signal.SIGTERM)
                self.assertEqual(saver.wait(), 0, said(saver.output()))

    def test_the_stop_signals_end_it_at_once_with_exit_0(self):
        for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal.Signals(number).name):
                saver = self.shown()
                start = time.monotonic()
                saver.signal(number)
                code = saver.wait(timeout=0.5)
                self.assertEqual(code, 0, saver.output())
                self.assertLess(time.monotonic() - start, 0.5)

    def test_its_window_out_of_sight_runs_on_and_ends_on_the_close_without_a_keyboard(self):
        # On a workspace nobody sees: no frame is called back.
        with Sway("window-close", config_lines=["assign [app_id=quellmoor] workspace 9"]) as sway, \
                sway.saver(["--window"], WAYLAND_DEBUG=1) as saver:
            wait_until(lambda: sway.frames_requested(saver), START_TIMEOUT, "its first frame")
            self.assertTrue(saver.keeps_running(), said(saver.output()))
            sway.swaymsg("workspace 9")
            wait_for_scene(sway, "its window")
            self.assertEqual(requests(saver.output(), "wl_seat", "get_keyboard"), [],
                             "the seat has a keyboard")
            sway.swaymsg("[app_id=quellmoor] kill")
            self.assertEqual(saver.wait(), 0, said(saver.output()))

    def test_its_window_ends_on_q_escape_and_ctrl_c_only(self):
        for key, modifier in [("q", None), ("q", "shift"), ("Escape", None), ("c", "ctrl")]:
            with self.subTest(key=key, modifier=modifier):
                saver = self.shown(["--window"])
                self.sway.type("x", "Tab")
                self.sway.pointer("motion", 300, 200, "button", "left")
                self.assertTrue(saver.keeps_running(), "x, Tab or a click ended it")
                self.sway.type(key, modifier=modifier)
                self.assertEqual(saver.wait(), 0, saver.output())


if __name__ == "__main__":
    unittest.main()
