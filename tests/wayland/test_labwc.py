"""quellmoor-wayland under labwc, with two outputs and a keyboard and a
pointer on the seat, as a person's machine has them (labwc is in Debian
13's archive, not Debian 12's: skipped there, with the reason). labwc hands
the keyboard from one of the saver's overlay surfaces to the other as they
come, which is no loss: the saver still runs LABWC_SECONDS after its start
with the scene on both outputs, and a key ends it with exit 0."""

import re
import time
import unittest

from harness.labwc import Labwc
from harness.process import SETTLE_SECONDS
from harness.release import require
from harness.sway import said, wait_for_scene

# It ended by itself 0.3 s after its start, 8 runs of 8, when labwc's
# moves read as a loss.
LABWC_SECONDS = 5.0


class UnderLabwc(unittest.TestCase):

    def test_two_outputs_and_a_keyboard_it_runs_until_a_key(self):
        require("labwc", "labwc")
        require("wlr-randr", "wlr-randr")
        with Labwc("labwc", outputs=2) as labwc, labwc.keyboard(), labwc.mouse():
            with labwc.saver(WAYLAND_DEBUG=1) as saver:
                start = time.monotonic()
                for output in labwc.outputs():
                    wait_for_scene(labwc, f"the scene on {output}", output=output)
                left = max(SETTLE_SECONDS, LABWC_SECONDS - (time.monotonic() - start))
                self.assertTrue(saver.keeps_running(left), said(saver.output()))
                moves = re.findall(r"wl_keyboard[@#]\d+\.leave\(", saver.output())
                self.assertTrue(moves, "labwc never moved the keyboard between its surfaces")
                for output in labwc.outputs():
                    wait_for_scene(labwc, f"the scene on {output}, {LABWC_SECONDS:.0f} s on",
                                   output=output)
                labwc.type("x")
                self.assertEqual(saver.wait(), 0, said(saver.output()))


if __name__ == "__main__":
    unittest.main()
