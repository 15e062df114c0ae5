"""Like a saver, the page goes full screen on a key or a click, and a key
(but a plain Tab) or a button brings it back, in a real browser (Debian's
Chromium, headless)."""

import unittest

from harness.process import START_TIMEOUT, stays_alive, wait_until
from page_case import PageCase

FULL_SCREEN = "document.fullscreenElement !== null"
# The pointer over the full-screen element, and over the page's canvas.
CURSORS = ("[document.fullscreenElement || document.documentElement, "
           "document.getElementById('canvas')].map(e => getComputedStyle(e).cursor)")


class FullScreen(PageCase):

    def full_screen(self):
        return self.browser.evaluate(FULL_SCREEN)

    def enter_full_screen(self, how):
        how()
        wait_until(self.full_screen, START_TIMEOUT, "full screen")
        self.scene("full-screen")
        self.assertEqual(self.browser.evaluate(CURSORS), ["none", "none"],
                         "the pointer shows in full screen")

    def test_full_screen_comes_on_a_key_or_a_click_and_ends_on_the_next(self):
        press_a = lambda: self.browser.key("a", "KeyA", text="a")
        press_enter = lambda: self.browser.key("Enter", "Enter", text="\r")
        shift_tab = lambda: self.browser.key("Tab", "Tab", modifiers=8)
        left, middle, right = (lambda b=b: self.browser.click(b) for b in ("left", "middle", "right"))
        cases = [
            ("a key, then a key", press_a, press_a),
            ("a key, then Enter", press_a, press_enter),
            ("a key, then Shift+Tab", press_a, shift_tab),
            ("a click, then the left button", left, left),
            ("a key, then the middle button", press_a, middle),
            ("a key, then the right button", press_a, right),
        ]
        for what, enter, leave in cases:
            with self.subTest(what):
                self.open()
                self.assertFalse(self.full_screen())
                self.enter_full_screen(enter)
                leave()
                wait_until(lambda: not self.full_screen(), START_TIMEOUT,
                           "the end of full screen")
                self.scene("back")
                self.assertEqual(self.browser.evaluate(CURSORS), ["auto", "auto"],
                                 "the pointer stays hidden after full screen")

    def test_a_plain_tab_neither_asks_for_full_screen_nor_leaves_it(self):
        tab = lambda: self.browser.key("Tab", "Tab")
        self.open()
        tab()
        self.assertTrue(stays_alive(lambda: not self.full_screen()),
                        "a plain Tab asked for full screen")
        self.enter_full_screen(lambda: self.browser.key("b", "KeyB", text="b"))
        tab()
        self.assertTrue(stays_alive(self.full_screen), "a plain Tab left full screen")


if __name__ == "__main__":
    unittest.main()
