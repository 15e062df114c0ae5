"""A test case with one headless Chromium for its tests and the built page
served on 127.0.0.1: open the page, photograph the scene, read its clock."""

import unittest

from harness.build import site_dir
from harness.chromium import Browser, Server
from harness.process import START_TIMEOUT, wait_until
from harness.scene import scene_faults


class PageCase(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.server = Server(site_dir())
        cls.browser = Browser()

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        cls.server.close()

    def open(self, query=""):
        self.browser.open(self.server.url + query)
        self.browser.wait_for_frames(3)

    def scene(self, name):
        image = self.browser.screenshot(name)
        self.assertEqual(scene_faults(image), [], image.path)
        return image

    def page_clock(self):
        return self.browser.evaluate("performance.now()")

    def scene_a_second_later(self, name):
        """The scene (see `scene`) once a second of the page's clock has
        passed and three more frames were drawn."""
        start = self.page_clock()
        wait_until(lambda: self.page_clock() > start + 1000, START_TIMEOUT,
                   "a second of the page's clock")
        self.browser.wait_for_frames_after(3)
        return self.scene(name)
