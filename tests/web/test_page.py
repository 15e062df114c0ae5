"""The web page in a real browser (Debian's Chromium, headless, WebGL on
SwiftShader), used as a person would: open it, watch the scene turn, pin
its clock, ask for the frame rate, hide it behind another tab."""

import contextlib
import unittest

from harness.process import START_TIMEOUT, stays_alive, wait_until
from harness.same_picture import matching_share
from page_case import PageCase

HIDE_IN_PLACE = """
  Object.defineProperty(document, "hidden", {configurable: true, get: () => true});
  Object.defineProperty(document, "visibilityState", {configurable: true, get: () => "hidden"});
  window.animationFramesWhileHidden = 0;
  requestAnimationFrame(function count() {
    window.animationFramesWhileHidden++;
    if (document.hidden) requestAnimationFrame(count);
  });
  document.dispatchEvent(new Event("visibilitychange"));
  0
"""
SHOW_IN_PLACE = """
  delete document.hidden;
  delete document.visibilityState;
  document.dispatchEvent(new Event("visibilitychange"));
  0
"""


class WebPage(PageCase):

    def test_it_draws_the_scene_and_turns_it(self):
        self.open()
        first = self.scene("first")
        # A second of the turn later (a sixth of a turn takes about one).
        later = self.scene_a_second_later("later")
        turned = 1 - matching_share(first, later)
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
        self.assertGreater(1 - matching_share(first, other), 0.2)

    def test_it_draws_nothing_while_the_page_is_hidden(self):
        # Behind another tab, as a person hides it (where Chromium stops the
        # animation frames by itself), and told it is hidden while its
        # animation frames go on (as other browsers and embedders do), so
        # that only the page's own check can keep it from drawing.
        for how, hidden in (("behind another tab", self.browser.behind_another_tab),
                            ("hidden, its animation frames going on", self.hidden_in_place)):
            with self.subTest(how):
                self.open()
                with hidden() as animation_frames:
                    frames = self.browser.frames()
                    self.assertTrue(
                        stays_alive(lambda: self.browser.frames() == frames, 2.0),
                        "frames were drawn while the page was hidden")
                    if animation_frames:
                        self.assertGreater(animation_frames(), 10, "no animation frames ran")
                self.browser.wait_for_frames_after(3)
                self.scene("shown-again")

    @contextlib.contextmanager
    def hidden_in_place(self):
        """The document says it is hidden (document.hidden, visibilityState
        and a visibilitychange event) while the page stays in front; yields
        the count of animation frames since."""
        self.browser.evaluate(HIDE_IN_PLACE)
        try:
            yield lambda: self.browser.evaluate("window.animationFramesWhileHidden")
        finally:
            self.browser.evaluate(SHOW_IN_PLACE)

    def test_the_frame_rate_shows_when_asked(self):
        for query, shown in (("?fps", True), ("?fps=1&clock_ms=5", True), ("", False)):
            with self.subTest(query=query):
                self.open(query)
                text = lambda: self.browser.evaluate(
                    "(e => e.hidden ? null : e.textContent)(document.getElementById('fps'))")
                if shown:
                    value = wait_until(text, START_TIMEOUT, "the frame rate")
                    self.assertRegex(value, r"^\d+\.\d fps$")
                    self.assertGreater(float(value.split()[0]), 1.0)
                else:
                    # Longer than the frame rate takes to show when asked.
                    start = self.page_clock()
                    wait_until(lambda: self.page_clock() > start + 1500,
                               START_TIMEOUT, "the page's clock")
                    self.assertIsNone(text())


if __name__ == "__main__":
    unittest.main()
