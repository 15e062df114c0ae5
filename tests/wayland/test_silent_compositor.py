"""On a compositor that takes its connection and never answers,
quellmoor-wayland waits in its first round trip (until its 5 s deadline
on the compositor's answers); SIGTERM ends it within half a second, with 0,
and nothing on standard error.

Half a second is the bound its stop signals state; a program that does not
take them while it is stuck waits out the deadline at least, ten times the
bound, so a margin on that bound hides no fault."""

import signal
import unittest

from harness.build import remove_scratch, scratch_dir
from harness.process import Program
from harness.silent import SilentCompositor
from harness.sway import saver_path

# The bound a stop signal ends the program within.
STOP_SECONDS = 0.5


class SilentCompositorCase(unittest.TestCase):

    def test_sigterm_ends_it_stuck_at_its_first_round_trip(self):
        directory = scratch_dir("wayland", "silent")
        self.addCleanup(remove_scratch, directory)
        with SilentCompositor() as compositor, Program(
                saver_path(), [], {"PATH": "/usr/bin:/bin", **compositor.env()}, directory,
                "saver") as saver:
            first = compositor.first_bytes(saver.alive)
            # A request to wl_display, object 1, the first of every client.
            self.assertEqual(first[:4], (1).to_bytes(4, "little"), first)
            code, took = saver.timed_end(signal.SIGTERM)
            self.assertEqual(code, 0, saver.output())
            self.assertLess(took, STOP_SECONDS, f"ended {took:.2f} s after SIGTERM")
            self.assertEqual(saver.output(), "")


if __name__ == "__main__":
    unittest.main()
