"""Like a saver, the page goes full screen on a key or a click, and a key
(but a plain Tab) or a button brings it back, in a real browser (Debian's
Chromium, headless); the scene's drawing buffer follows the window's size,
in full screen too."""

import unittest

from harness.chromium import SIZE
from harness.process import START_TIMEOUT, stays_alive, wait_until
from page_case import PageCase

FULL_SCREEN = "document.fullscreenElement !== null"
# The pointer over the full-screen element, and over the page's canvas.
CURSORS = ("[document.fullscreenElement || document.documentElement, "
           "document.getElementById('canvas')].map(e => getComputedStyle(e).cursor)")
# The canvas's drawing buffer, and its size on the screen in device pixels.
BUFFER = ("(c => [c.width, c.height, Math.round(c.clientWidth * devicePixelRatio), "
          "Math.round(c.clientHeight * devicePixelRatio)])(document.getElementById('canvas'))")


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

    def test_the_drawing_buffer_follows_the_window_and_the_full_screen(self):
        """After the window changes size, or full screen comes on a screen of
        another size and scale, the scene is drawn at the new size: the same
        picture as a page opened at that size, not the old one stretched."""
        cases = (("the window made smaller", (800, 600, 1), False),
                 ("the window made larger, at twice the scale", (1200, 900, 2), False),
                 ("full screen on a screen of another size and scale", (1280, 720, 2), True))
        self.addCleanup(self.browser.viewport, *SIZE)
        for what, (width, height, scale), full in cases:
            with self.subTest(what):
                self.browser.viewport(width, height, scale)
                self.open("?clock_ms=12345")
                wanted = self.scene("opened-at-that-size")
                self.browser.viewport(*SIZE)
                self.open("?clock_ms=12345")
                if full:
                    self.enter_full_screen(lambda: self.browser.key("a", "KeyA", text="a"))
                self.browser.viewport(width, height, scale)
                self.browser.wait_for_frames_after(3)
                self.assertEqual(self.browser.evaluate(BUFFER), [width * scale, height * scale] * 2,
                                 "the drawing buffer, and the canvas on the screen")
                shown = self.scene("after-the-change")
                self.assertEqual((shown.width, shown.height), (wanted.width, wanted.height))
                self.assertEqual(shown.pixels, wanted.pixels,
                                 f"{shown.path} is not the picture of {wanted.path}")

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
