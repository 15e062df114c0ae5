"""The saver running: it takes the whole screen at the desktop's size and 16
bits per pixel, hides the pointer, and ends on a key (but not a plain Tab)
or on the left, right or middle button (but not on moving the mouse, the
wheel or a side button), giving the display back. Started again in run mode
while it runs (the file double-clicked twice), the second start ends at
once, so that one key ends the saver the person sees."""

import unittest

from harness.saver import has_area
from harness.session import Session

# WS_CAPTION and WS_THICKFRAME: a title bar or a sizing frame.
FRAME_STYLES = 0x00C00000 | 0x00040000

# (what the person does that must not end the saver, then what ends it).
# Inputs are ("key", keysym) or ("click", X button) or ("move", x, y);
# buttons 4 and 5 are the wheel, 8 a side button.
INPUTS = [
    ("Shift alone", [], ("key", "Shift_L")),
    ("a plain Tab does not, Shift+Tab does", [("key", "Tab")], ("key", "shift+Tab")),
    ("a letter", [], ("key", "q")),
    ("moving the mouse does not, the left button does",
     [("move", 100, 100), ("move", 900, 600), ("move", 512, 384)], ("click", 1)),
    ("the wheel does not, the right button does", [("click", 4), ("click", 5)], ("click", 3)),
    ("a side button does not, the middle button does", [("click", 8)], ("click", 2)),
]

# The second start's arguments: every way of asking to run.
SECOND_STARTS = ["/s", "/S", None]


class RunMode(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.session = Session("run_mode").start()
        cls.desktop = cls.session.desktop_mode()

    @classmethod
    def tearDownClass(cls):
        cls.session.close()

    def start_saver(self):
        saver = self.session.saver("/s")
        window = saver.wait_for_full_screen_window()
        saver.wait_until_drawing()
        self.session.point_at(window["rect"])
        return saver, window

    def do(self, action):
        kind, *what = action
        if kind == "key":
            self.session.key(*what)
        elif kind == "click":
            self.session.click(*what)
        else:
            self.session.move(*what)

    def test_takes_the_whole_screen_at_16_bits_and_gives_it_back(self):
        with self.session.case():
            self.session.wait_for_pointer("the pointer to show before the saver")
            saver, window = self.start_saver()
            width, height = self.session.size

            self.assertEqual(window["style"] & FRAME_STYLES, 0, "a borderless window")
            self.assertEqual([w["hwnd"] for w in saver.windows() if has_area(w)],
                             [window["hwnd"]], "on one monitor no window but the full-screen one")
            self.assertEqual(self.session.probe()["foreground"], window["hwnd"],
                             "the saver's window is in front")
            self.assertEqual(saver.display_modes_set(), [(width, height, 16)],
                             "the display at the desktop's size and 16 bits per pixel")
            self.assertFalse(self.session.pointer_visible(), "the pointer is hidden")
            # The bare X screen is one colour; the saver's picture covers it.
            self.assertGreater(len(self.session.screenshot("running").distinct_colours()), 8,
                               "the saver's picture on the screen")

            self.session.key("Shift_L")
            self.assertEqual(saver.wait(), 0, "exit code")

            changes = saver.display_changes()
            self.assertEqual(changes[:1], [(width, height, 16)])
            self.assertIn(changes[-1], ["restore", self.desktop],
                          f"the display back in the desktop's mode; changes {changes}")
            self.session.wait_for_pointer("the pointer to be back")

    def test_ends_on_a_key_or_a_button_and_on_nothing_else(self):
        for name, harmless, ending in INPUTS:
            with self.subTest(name), self.session.case():
                saver, _ = self.start_saver()
                for action in harmless:
                    self.do(action)
                    self.assertTrue(saver.keeps_running(), f"the saver ended on {action}")
                self.do(ending)
                self.assertEqual(saver.wait(), 0, f"exit code after {ending}")

    def test_a_second_start_while_it_runs_ends_at_once(self):
        for args in SECOND_STARTS:
            with self.subTest(args=args), self.session.case():
                saver, window = self.start_saver()
                second = self.session.saver(args)
                self.assertEqual(second.wait(), 0, "the second start's exit code")
                self.assertEqual(second.windows_seen(), [], "windows of the second start")
                self.assertEqual(second.display_modes_set(), [], "modes the second start set")
                self.assertTrue(saver.keeps_running(), "the first runs on")
                drawn = saver.blits()
                saver.wait_until_drawing(drawn + 20)
                self.assertEqual(self.session.probe()["foreground"], window["hwnd"],
                                 "the first saver's window is in front")

                self.session.key("Shift_L")
                self.assertEqual(saver.wait(), 0, "exit code after one key")
                self.assertIn(saver.display_changes()[-1], ["restore", self.desktop],
                              f"the display back; changes {saver.display_changes()}")


if __name__ == "__main__":
    unittest.main()
