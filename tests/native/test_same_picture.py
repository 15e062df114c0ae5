"""The hack shows the same picture as the Windows build under Wine on this
machine: the same stars in the dark sky, the same grey ridge on the horizon,
the same blue near ground, and the same turn at the same tick count.

Both are photographed on the same X screen, the Windows build first: it
runs freely and is stopped at two moments about a second apart (see
harness.frozen_frames), and at each the hack is drawn with its clock pinned
at the tick counts of the Windows build's last frames. The closest one is
compared pixel by pixel: the share of pixels whose channels all lie within
TOLERANCE, which covers the Windows build's 16-bit colour (the hack draws at
the screen's 24 bits), over the whole screen and over the near ground, and
the share of the star pixels of each that are stars in the other (see
harness.same_picture); and by what a person would describe (horizon, sky,
stars, ground). The checks are shown to fail on a ground that agrees in
fewer than its share and on stars out of place. The report is printed."""

import signal
import unittest

from harness.hack import Hack, wipe
from harness.same_picture import compare_with_windows
from harness.scene import wait_for_scene
from harness.session import Session
from harness.xserver import screenshot


class SamePicture(unittest.TestCase):

    def test_the_hack_draws_what_the_windows_build_shows(self):
        with Session("same-picture") as session:
            def draw(tick):
                wipe(session.display)
                with Hack(session.display, session.dir, ["-root"], clock_ms=tick) as hack:
                    shot = wait_for_scene(lambda: screenshot(session.display, session.dir, "hack"),
                                          f"the hack at tick {tick}")
                    hack.signal(signal.SIGTERM)
                    self.assertEqual(hack.wait(), -signal.SIGTERM, hack.output())
                return shot
            report = compare_with_windows(self, session, draw, "native hack")
        print("\n" + "\n".join(report))


if __name__ == "__main__":
    unittest.main()
