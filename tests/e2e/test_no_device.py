"""A machine without a 3D device: an X server without GLX leaves Wine with
DirectDraw alone, so the display component cannot come up. The person sees
the component's failure in an error box captioned with the application
title; the saver does not crash, and the display is left in the desktop's
mode."""

import time
import unittest

from harness.process import END_TIMEOUT, START_TIMEOUT, wait_until
from harness.session import Session

CAPTION = "Quellmoor ScreenSaver"

# How long the saver is watched while it waits for a key after the error.
IDLE_SECONDS = 10

# Without GLX, Wine's DirectDraw makes the primary surface but no surface
# that a 3D device can draw on: the display component's text for that step,
# with the full stop the error box adds after a letter.
FAILURE_TEXT = "Surface cannot be made."


class NoDevice(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.session = Session("no_device", glx=False).start()
        cls.desktop = cls.session.desktop_mode()

    @classmethod
    def tearDownClass(cls):
        cls.session.close()

    def read_and_dismiss_error_box(self, saver):
        box = saver.wait_for_message_box()
        self.assertEqual(box.caption, CAPTION)
        self.assertEqual(len(box.texts), 1, f"one text in {box}")
        self.assertEqual(box.texts[0], FAILURE_TEXT)
        self.assertEqual(box.buttons, ["OK"])
        left, top, right, bottom = box.rect
        width, height = self.session.size
        self.assertTrue(0 <= left and right <= width and 0 <= top and bottom <= height,
                        f"the error box lies on the screen, at {box.rect}")
        self.session.point_at(box.rect)
        self.session.key("Return")
        wait_until(lambda: not saver.message_boxes(), END_TIMEOUT,
                   "the error box to close")

    def assert_display_given_back(self, saver):
        # Run mode sets the 16-bit mode before the surface fails; the failure
        # must give the desktop's mode back.
        changes = saver.display_changes()
        width, height = self.session.size
        self.assertEqual(changes[:1], [(width, height, 16)],
                         f"the saver's mode was set before the failure; changes {changes}")
        self.assertIn(changes[-1], ("restore", self.desktop),
                      f"the display back in the desktop's mode; changes {changes}")

    def test_running_shows_the_error_and_waits_for_a_key(self):
        with self.session.case():
            saver = self.session.saver("/s")
            self.read_and_dismiss_error_box(saver)
            window = saver.wait_for_full_screen_window()
            self.assertTrue(saver.keeps_running(), "the saver stays after the error box")
            self.assertTrue(saver.windows(), "its window stays up")
            self.assert_display_given_back(saver)
            # Closing the box gives the window back the keyboard; on a loaded
            # machine that may take a moment.
            wait_until(lambda: self.session.probe()["foreground"] == window["hwnd"],
                       START_TIMEOUT, "the saver's window in front again")
            # Nothing can be drawn any more, so the saver waits for input
            # instead of keeping a core busy (a spinning loop would use about
            # as much processor time as passes).
            before = saver.cpu_seconds()
            time.sleep(IDLE_SECONDS)
            used = saver.cpu_seconds() - before
            print(f"processor time while waiting after the error: {used:.2f} s in {IDLE_SECONDS} s")
            self.assertLess(used, IDLE_SECONDS / 10, "the saver idles while it cannot draw")
            self.session.point_at(window["rect"])
            self.session.key("Shift_L")
            self.assertEqual(saver.wait(), 0, "exit code")
            self.assert_display_given_back(saver)

    def test_a_mode_that_does_not_run_ends_after_the_error(self):
        for args in ["/p 1234", "/x"]:
            with self.subTest(args=args), self.session.case():
                saver = self.session.saver(args)
                self.read_and_dismiss_error_box(saver)
                self.assertEqual(saver.wait(), 0, "exit code")
                self.assertEqual([], saver.display_modes_set(), "display modes set")
                self.assertEqual([], saver.display_changes(), "display changes")


if __name__ == "__main__":
    unittest.main()
