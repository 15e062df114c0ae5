"""quellmoor-wayland covers the whole output, a panel's exclusive zone too:
with a swaybar (in red) at the top of the output, the saver's screenshot
has none of the bar's red, and shows the scene. The red is shown to be
there before the saver starts."""

import unittest

from harness.sway import Sway, wait_for_scene

RED = (255, 0, 0)
BAR = ["bar {", "  position top", "  status_command none", "  colors {",
       "    background #ff0000", "    statusline #ff0000", "  }", "}"]


def red_rows(image, rows=40):
    """How many of the top `rows` rows are mostly the bar's red."""
    count = 0
    for y in range(rows):
        red = sum(image.pixel(x, y) == RED for x in range(0, image.width, 8))
        count += red > image.width // 16
    return count


class Cover(unittest.TestCase):

    def test_the_saver_covers_a_panels_exclusive_zone(self):
        with Sway("cover", config_lines=BAR) as sway:
            from harness.process import START_TIMEOUT, wait_until
            before = wait_until(lambda: (lambda s: s if red_rows(s) else None)(
                sway.screenshot("bar")), START_TIMEOUT, "swaybar's red band")
            self.assertGreater(red_rows(before), 5, before.path)
            with sway.saver():
                shot = wait_for_scene(sway, "the scene over the bar")
                self.assertEqual(red_rows(shot), 0, shot.path)


if __name__ == "__main__":
    unittest.main()
