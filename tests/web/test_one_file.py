"""quellmoor.html, the page in one file, opened from disk (file://) as a
person does with a downloaded file: it draws the scene, the same picture
as the folder served over http at the same clock, loads nothing besides
itself, and stays at most 400 KB."""

import os
import unittest

from harness.build import one_file
from harness.chromium import file_url
from page_case import PageCase

MAX_BYTES = 400 * 1024


class OneFile(PageCase):

    def test_opened_from_disk_it_draws_what_the_served_folder_draws(self):
        path = one_file()
        self.assertLessEqual(os.path.getsize(path), MAX_BYTES)
        self.open("?clock_ms=23456")
        served = self.scene("served")
        self.browser.events.clear()
        self.browser.open(file_url(path) + "?clock_ms=23456")
        self.browser.wait_for_frames(3)
        from_disk = self.scene("from-disk")
        self.assertEqual(served.pixels, from_disk.pixels, f"{served.path} and {from_disk.path} differ")
        self.assertEqual(self.browser.evaluate(
            "performance.getEntriesByType('resource').map(e => e.name)"), [])
        self.assertEqual(self.browser.uncaught(), [])
        # It turns with the clock, as the folder does.
        self.browser.open(file_url(path))
        self.browser.wait_for_frames(3)
        first = self.scene("turning")
        self.assertNotEqual(first.pixels, self.scene_a_second_later("turned").pixels)


if __name__ == "__main__":
    unittest.main()
