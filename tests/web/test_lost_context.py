"""The browser takes the page's WebGL context away (a GPU reset, a driver
update, too many contexts): the page stops drawing, takes the context back
when the browser gives it back and draws the same picture again; when the
context stays away, it says so in one sentence and offers a reload, and
when the context comes back after all, the scene shows again. The loss is
made on purpose, through WEBGL_lose_context."""

import unittest

from harness.process import START_TIMEOUT, stays_alive, wait_until
from page_case import PageCase

CONTEXT = ("(window.lossForTest = window.lossForTest || document.getElementById('canvas')"
           ".getContext('webgl').getExtension('WEBGL_lose_context'))")
LOST_SENTENCE = ("The browser took the scene's WebGL context away and has not given it back; "
                 "reload the page to start it again.")
# The page waits 5 s for the context to come back before it says so.
LOST_FOR_GOOD = 5.0


class LostContext(PageCase):

    def lose(self):
        self.browser.evaluate(f"{CONTEXT}.loseContext(), 0")
        wait_until(lambda: self.browser.evaluate(
            "document.getElementById('canvas').getContext('webgl').isContextLost()"),
            START_TIMEOUT, "the context to be lost")

    def assert_draws_nothing(self, seconds=1.0):
        frames = self.browser.frames()
        self.assertTrue(stays_alive(lambda: self.browser.frames() == frames, seconds),
                        "frames were drawn on a lost context")

    def test_the_context_comes_back_with_the_same_picture(self):
        self.open("?clock_ms=12345")
        before = self.scene("before-the-loss")
        self.browser.events.clear()
        # Twice: the second loss finds what the first restore made.
        for round in range(2):
            with self.subTest(round=round):
                self.lose()
                self.assert_draws_nothing()
                self.browser.evaluate(f"{CONTEXT}.restoreContext(), 0")
                self.browser.wait_for_frames_after(3)
                after = self.scene(f"restored-{round}")
                self.assertEqual(before.pixels, after.pixels,
                                 f"{before.path} and {after.path} differ")
                self.assertIsNone(self.browser.shown_text("lost"))
                self.assertIsNone(self.browser.shown_text("message"))
        self.assertEqual(self.browser.uncaught(), [])
        # Unpinned, the clock goes on after a restore.
        self.open()
        self.lose()
        self.browser.evaluate(f"{CONTEXT}.restoreContext(), 0")
        self.browser.wait_for_frames_after(3)
        first = self.scene("unpinned-restored")
        self.assertNotEqual(first.pixels, self.scene_a_second_later("unpinned-later").pixels)

    def test_a_context_that_stays_lost_ends_in_a_sentence_and_a_reload_or_its_return(self):
        for then in ("the reload", "the context given back"):
            with self.subTest(then):
                self.open("?clock_ms=12345")
                before = self.scene("before-the-loss")
                self.lose()
                # Not at once: the browser may give it back within a few seconds.
                self.assertTrue(stays_alive(lambda: self.browser.shown_text("lost") is None,
                                            LOST_FOR_GOOD / 2))
                text = wait_until(lambda: self.browser.shown_text("lost"), LOST_FOR_GOOD * 3,
                                  "the sentence of a lost context")
                self.assertEqual(text.replace("Reload", "").strip(), LOST_SENTENCE)
                self.assert_draws_nothing(0.5)
                if then == "the reload":
                    self.browser.evaluate("document.getElementById('reload').click(), 0")
                    wait_until(lambda: self.browser.evaluate("window.lossForTest === undefined"),
                               START_TIMEOUT, "the page to load again")
                    self.browser.wait_for_frames(3)
                else:
                    # Given back later than the sentence's delay: the sentence
                    # goes and the scene shows again, not a black page.
                    self.browser.evaluate(f"{CONTEXT}.restoreContext(), 0")
                    self.browser.wait_for_frames_after(3)
                    self.assertIsNone(self.browser.shown_text("lost"))
                after = self.scene(f"after {then}")
                self.assertEqual(before.pixels, after.pixels, f"{before.path} and {after.path} differ")

if __name__ == "__main__":
    unittest.main()
