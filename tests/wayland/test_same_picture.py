"""quellmoor-wayland shows the same picture as the Windows build under Wine
on this machine, by the very comparison and thresholds of the hack's test
(harness.same_picture): the Windows build is stopped at two moments about a
second apart, and at each quellmoor-wayland is drawn on a headless sway's
output of the same size with its clock pinned at the Windows build's last
tick counts; the closest is held to it pixel by pixel and by what a person
would describe, and the checks are shown to fail on a ground that agrees in
fewer than its share and on stars out of place. The report is printed."""

import signal
import unittest

from harness.same_picture import compare_with_windows
from harness.session import Session
from harness.sway import Sway, wait_for_scene


class SamePicture(unittest.TestCase):

    def test_quellmoor_wayland_draws_what_the_windows_build_shows(self):
        with Session("same-picture-wayland") as session, Sway("same-picture") as sway:
            def draw(tick):
                with sway.saver(clock_ms=tick) as saver:
                    shot = wait_for_scene(sway, f"quellmoor-wayland at tick {tick}")
                    saver.signal(signal.SIGTERM)
                    self.assertEqual(saver.wait(), 0, saver.output())
                return shot
            report = compare_with_windows(self, session, draw, "Wayland")
        print("\n" + "\n".join(report))


if __name__ == "__main__":
    unittest.main()
