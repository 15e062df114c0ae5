"""Every part of the page that does not come says so in one sentence,
and none ends in an uncaught exception or promise rejection: the pictures,
quellmoor.js, quellmoor.wasm, a picture that is no picture (the scene stops
at its start), and the folder opened from disk, where the browser refuses
every fetch. The listener for uncaught errors is shown a page that throws
on purpose."""

import unittest

from harness.build import site_dir
from harness.chromium import Browser, Server, file_url, site_copy
from harness.process import START_TIMEOUT, wait_until

NOT_FOUND = "404 File not found"
# A page that throws on purpose: an exception out of a timer, and a promise
# rejected with nobody to catch it.
THROWS = b"""<!doctype html><title>throws</title><script>
setTimeout(() => { throw new Error("thrown on purpose"); }, 0);
Promise.reject(new Error("rejected on purpose"));
</script>"""


class FailedLoads(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.browser = Browser()

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()

    def sentence_of(self, url):
        self.browser.events.clear()
        self.browser.open(url)
        text = wait_until(lambda: self.browser.shown_text("message"),
                          START_TIMEOUT, f"a sentence on {url}")
        self.assertTrue(self.browser.evaluate("document.getElementById('canvas').hidden"))
        self.assertEqual(self.browser.frames(), 0)
        self.assertEqual(self.browser.uncaught(), [])
        return text

    def test_the_uncaught_error_listener_hears_an_exception_and_a_rejection(self):
        # The check the other cases rely on, shown a page that throws.
        with site_copy({"throws.html": THROWS}) as folder:
            server = Server(folder)
            try:
                self.browser.events.clear()
                self.browser.open(server.url + "throws.html")
                heard = wait_until(
                    lambda: len(self.browser.uncaught()) >= 2 and self.browser.uncaught(),
                    START_TIMEOUT, "the page's two uncaught errors")
            finally:
                server.close()
        self.assertEqual(len(heard), 2, heard)
        self.assertTrue(any("thrown on purpose" in h for h in heard), heard)
        self.assertTrue(any("rejected on purpose" in h for h in heard), heard)

    def test_each_part_that_does_not_come_says_so(self):
        cases = [
            ("no ground picture", {"tex1.bmp": None},
             f"The pictures could not be loaded (tex1.bmp: {NOT_FOUND})."),
            ("no sky picture", {"tex2.bmp": None},
             f"The pictures could not be loaded (tex2.bmp: {NOT_FOUND})."),
            ("no quellmoor.js", {"quellmoor.js": None}, "quellmoor.js could not be loaded."),
            ("no quellmoor.wasm", {"quellmoor.wasm": None},
             f"The scene could not be loaded (quellmoor.wasm: {NOT_FOUND})."),
            ("a sky that is no picture", {"tex2.bmp": b"GIF89a" + bytes(100)},
             "Quellmoor stopped: the scene could not start."),
        ]
        for what, changes, sentence in cases:
            with self.subTest(what), site_copy(changes) as folder:
                server = Server(folder)
                try:
                    self.assertEqual(self.sentence_of(server.url), sentence)
                finally:
                    server.close()

    def test_the_folder_opened_from_disk_points_to_the_one_file(self):
        url = file_url(f"{site_dir()}/index.html")
        self.assertEqual(self.sentence_of(url),
                         "Opened from a file, this page cannot load the scene: open "
                         "quellmoor.html instead, or put this folder on a web server.")


if __name__ == "__main__":
    unittest.main()
