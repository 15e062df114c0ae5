"""A browser without WebGL: the page says so plainly and draws nothing."""

import unittest

from harness.build import site_dir
from harness.chromium import Browser, Server
from harness.process import START_TIMEOUT, wait_until


class NoWebGL(unittest.TestCase):

    def test_the_page_says_that_it_needs_webgl(self):
        server = Server(site_dir())
        self.addCleanup(server.close)
        # The switch that turns WebGL off in Chromium, as a policy or a
        # blocked GPU does.
        with Browser(["--disable-3d-apis"]) as browser:
            browser.open(server.url)
            message = lambda: browser.evaluate(
                "(e => e.hidden ? null : e.textContent)(document.getElementById('message'))")
            text = wait_until(message, START_TIMEOUT, "the page's message")
            self.assertEqual(text, "Quellmoor needs WebGL, which this browser does not offer "
                                   "or has turned off.")
            self.assertTrue(browser.evaluate("document.getElementById('canvas').hidden"))
            # Nothing more is loaded: not the script, so no scene either.
            self.assertFalse(browser.evaluate("'Module' in window && !!window.Module._quellmoor_start"))
            self.assertEqual(browser.frames(), 0)


if __name__ == "__main__":
    unittest.main()
