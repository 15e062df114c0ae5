"""The web page in a real browser (Debian's Chromium, headless, WebGL on
SwiftShader), used as a person would: open it, watch the scene turn, pin
its clock, go full screen and come back."""

import unittest

import drawing_support as ds
import harness
import devtools
import test_same_picture as native

FULL_SCREEN = "document.fullscreenElement !== null"


class WebPage(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.server = devtools.Server(devtools.site_dir())
        cls.browser = devtools.Browser()

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        cls.server.close()

    def open(self, query=""):
        self.browser.open(self.server.url + query)
        self.browser.wait_for_frames(3)

    def scene(self, name):
        image = self.browser.screenshot(name)
        self.assertEqual(ds.scene_faults(image), [], image.path)
        return image

    def page_clock(self):
        return self.browser.evaluate("performance.now()")

    def test_it_draws_the_scene_and_turns_it(self):
        self.open()
        first = self.scene("first")
        # A second of the turn later (a sixth of a turn takes about one).
        start = self.page_clock()
        harness.wait_until(lambda: self.page_clock() > start + 1000, harness.START_TIMEOUT,
                           "a second of the page's clock")
        self.browser.wait_for_frames_after(3)
        later = self.scene("later")
        turned = 1 - native.matching_share(first, later)
        self.assertGreater(turned, 0.2, f"only {turned:.1%} of the pixels changed")

    def test_the_pinned_clock_draws_the_same_picture_twice(self):
        self.open("?clock_ms=12345")
        first = self.scene("pinned")
        self.browser.wait_for_frames_after(10)
        again = self.scene("pinned-again")
        self.assertEqual(first.pixels, again.pixels, f"{first.path} and {again.path} differ")
        self.open("?clock_ms=12345")
        reloaded = self.scene("pinned-reloaded")
        self.assertEqual(first.pixels, reloaded.pixels, f"{first.path} and {reloaded.path} differ")
        # Another tick count is another moment of the turn.
        self.open("?clock_ms=13345")
        other = self.scene("pinned-other")
        self.assertGreater(1 - native.matching_share(first, other), 0.2)

    def test_the_frame_rate_shows_when_asked(self):
        for query, shown in (("?fps", True), ("?fps=1&clock_ms=5", True), ("", False)):
            with self.subTest(query=query):
                self.open(query)
                text = lambda: self.browser.evaluate(
                    "(e => e.hidden ? null : e.textContent)(document.getElementById('fps'))")
                if shown:
                    value = harness.wait_until(text, harness.START_TIMEOUT, "the frame rate")
                    self.assertRegex(value, r"^\d+\.\d fps$")
                    self.assertGreater(float(value.split()[0]), 1.0)
                else:
                    # Longer than the frame rate takes to show when asked.
                    start = self.page_clock()
                    harness.wait_until(lambda: self.page_clock() > start + 1500,
                                       harness.START_TIMEOUT, "the page's clock")
                    self.assertIsNone(text())

    def full_screen(self):
        return self.browser.evaluate(FULL_SCREEN)

    def enter_full_screen(self, how):
        how()
        harness.wait_until(self.full_screen, harness.START_TIMEOUT, "full screen")
        self.scene("full-screen")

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
                harness.wait_until(lambda: not self.full_screen(), harness.START_TIMEOUT,
                                   "the end of full screen")
                self.scene("back")

    def test_a_plain_tab_neither_asks_for_full_screen_nor_leaves_it(self):
        tab = lambda: self.browser.key("Tab", "Tab")
        self.open()
        tab()
        self.assertTrue(harness.stays_alive(lambda: not self.full_screen()),
                        "a plain Tab asked for full screen")
        self.enter_full_screen(lambda: self.browser.key("b", "KeyB", text="b"))
        tab()
        self.assertTrue(harness.stays_alive(self.full_screen), "a plain Tab left full screen")


if __name__ == "__main__":
    unittest.main()
