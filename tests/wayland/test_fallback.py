"""Under a compositor without layer-shell (cage, nested in a headless sway,
whose screenshots show it), quellmoor-wayland shows the scene through one
xdg-shell toplevel for cage's one output that asks to be set full screen on
it (its requests read from WAYLAND_DEBUG, since cage shows its one toplevel
full screen whatever it asks), and a key ends it with exit 0. (Which
key cage's client sees is cage's keymap's reading of the key code wtype's
keymap gave in sway, so Tab is not told apart here; the rules of the keys
are the same as on the overlay layer, tested under sway.)"""

import unittest

from harness.process import START_TIMEOUT, wait_until
from harness.sway import Cage, Sway, requests, said, wait_for_scene


class Fallback(unittest.TestCase):

    def test_the_full_screen_toplevel_shows_the_scene_and_ends_on_a_key(self):
        with Sway("fallback") as sway, Cage("cage", sway, WAYLAND_DEBUG=1) as cage:
            self.assertNotIn("zwlr_layer_shell_v1", cage.globals())
            wait_for_scene(sway, "the scene in cage")
            fullscreen = requests(cage.saver_output(), "xdg_toplevel", "set_fullscreen")
            self.assertEqual(len(fullscreen), 1, "its toplevel asks to be full screen, once")
            self.assertNotIn("nil", fullscreen[0], "full screen on cage's output")
            self.assertIsNone(cage.saver_status(), cage.saver_output())
            sway.type("x")
            status = wait_until(lambda: cage.saver_status() is not None and
                                [cage.saver_status()], START_TIMEOUT, "the saver's end")[0]
            self.assertEqual(status, 0, cage.saver_output())
            self.assertEqual(said(cage.saver_output()), [])


if __name__ == "__main__":
    unittest.main()
