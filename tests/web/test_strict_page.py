"""The page as a strict server and a strict reader take it, in headless
Chromium:

- The folder served with the policy docs/web.md gives (STRICT) draws the
  scene, and the browser reports no violation of it (the page's
  securitypolicyviolation events and the console's security messages).
  Without 'wasm-unsafe-eval' the scene cannot start: the page says so in
  its sentence, and the listener does report the violation.
- The one file, served under a policy of 'self' only, which refuses its
  inline scripts and style, shows its sentence (naming the folder to serve
  instead) rather than a blank page.
- A clock_ms beyond the scene's clock (32 bits of milliseconds) is refused
  like any malformed value: the clock is not pinned, and the scene turns;
  the largest value is pinned.
- An abort of the scene that carries no text says what stopped it, not
  "undefined"."""

import os
import shutil
import tempfile
import unittest

from harness.build import one_file, site_dir
from harness.chromium import Browser, Server
from harness.process import START_TIMEOUT, wait_until
from page_case import PageCase

STRICT = ("default-src 'none'; script-src 'self' 'wasm-unsafe-eval'; connect-src 'self'; "
          "img-src 'self'; style-src 'self'")
NO_WASM_EVAL = STRICT.replace(" 'wasm-unsafe-eval'", "")
SELF_ONLY = "default-src 'self'"
# Runs before the page's own scripts in every document: keeps the policy's
# violations as the page sees them.
LISTENER = """
window.quellmoorViolations = [];
document.addEventListener("securitypolicyviolation",
  (e) => window.quellmoorViolations.push(`${e.effectiveDirective} ${e.blockedURI}`));
"""
BLOCKED = ("The scene could not start: this page's scripts did not run. A browser that allows a "
           "page only its own files (a Content-Security-Policy of 'self') refuses the one file's "
           "inline scripts; serve the folder site/ instead.")


class Policy(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.browser = Browser()
        cls.browser.call("Log.enable")
        cls.browser.call("Page.addScriptToEvaluateOnNewDocument", source=LISTENER)

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()

    def violations(self):
        """What the page and the console reported against the policy."""
        seen = self.browser.evaluate("window.quellmoorViolations || []")
        console = [e["params"]["entry"].get("text") for e in self.browser.events
                   if e["method"] == "Log.entryAdded"
                   and "Content Security Policy" in (e["params"]["entry"].get("text") or "")]
        return seen + console

    def served(self, folder, policy):
        server = Server(folder, {"Content-Security-Policy": policy})
        self.addCleanup(server.close)
        self.browser.events.clear()
        self.browser.open(server.url)

    def test_the_folder_draws_under_the_strict_policy(self):
        self.served(site_dir(), STRICT)
        self.browser.wait_for_frames(3)
        self.assertEqual(self.violations(), [])
        self.assertIsNone(self.browser.shown_text("message"))
        self.assertIsNone(self.browser.shown_text("blocked"))
        self.assertEqual(self.browser.uncaught(), [])
        # The style came from its file: the canvas fills the window.
        self.assertEqual(self.browser.evaluate(
            "getComputedStyle(document.getElementById('canvas')).display"), "block")

    def test_without_wasm_eval_it_says_the_scene_could_not_start(self):
        self.served(site_dir(), NO_WASM_EVAL)
        text = wait_until(lambda: self.browser.shown_text("message"), START_TIMEOUT,
                          "the page's sentence")
        self.assertTrue(text.startswith("The scene could not be started ("), text)
        self.assertEqual(self.browser.frames(), 0)
        self.assertNotEqual(self.violations(), [], "the violation reported")

    def test_the_one_file_under_self_only_shows_its_sentence(self):
        folder = tempfile.mkdtemp(prefix="quellmoor-one-")
        self.addCleanup(shutil.rmtree, folder, True)
        shutil.copy(one_file(), os.path.join(folder, "index.html"))
        self.served(folder, SELF_ONLY)
        self.assertEqual(self.browser.shown_text("blocked"), BLOCKED)
        self.assertNotEqual(self.violations(), [], "the inline scripts refused")


class ClockAndAbort(PageCase):

    def test_a_clock_beyond_the_scenes_range_is_not_pinned(self):
        self.open("?clock_ms=4294967295")
        pinned = self.scene("largest")
        self.browser.wait_for_frames_after(5)
        again = self.scene("largest-again")
        self.assertTrue(pinned.pixels == again.pixels,
                        f"the largest value not pinned: {pinned.path} and {again.path} differ")
        for value in ("4294967296", "9007199254740993", "00000000004294967296"):
            with self.subTest(value=value):
                self.open(f"?clock_ms={value}")
                first = self.scene(f"beyond-{value}")
                later = self.scene_a_second_later(f"beyond-{value}-later")
                self.assertTrue(first.pixels != later.pixels,
                                f"the clock was pinned: {first.path} and {later.path} are the same")

    def test_an_abort_without_text_says_what_stopped_the_scene(self):
        self.open()
        self.browser.evaluate("Module.onAbort(undefined)")
        self.assertEqual(self.browser.shown_text("message"),
                         "Quellmoor stopped: the scene aborted without saying why.")


if __name__ == "__main__":
    unittest.main()
