"""A stop signal ends the hack at any moment, within half a second, by that
signal, as XScreenSaver's daemon expects: on an X server that takes its
connection and never answers, or answers only its setup (the hack stuck in
XOpenDisplay), SIGTERM, SIGINT and SIGHUP each; and while another client holds the X server (the
hack stuck on its answer in the middle of its frames), SIGTERM.

Half a second is the bound the hack's stop signals state; a hack that does
not take them while it is stuck waits for ever (or, on the held server, as
long as it is held), so a margin on that bound hides no fault."""

import signal
import socket
import unittest

from harness.build import remove_scratch, scratch_dir
from harness.hack import Grab, Hack, XServer, waits_on_the_server
from harness.process import START_TIMEOUT, wait_until
from harness.scene import wait_for_scene
from harness.silent import SilentXServer, x_acceptance

# The bound a stop signal ends the hack within.
STOP_SECONDS = 0.5


def is_x_setup(data):
    """An X connection's first request: the byte order, then protocol 11."""
    return len(data) >= 12 and data[0] in b"lB" and data[2:4] in (b"\x0b\x00", b"\x00\x0b")


class StopSignals(unittest.TestCase):

    def assertStops(self, hack, number):
        """The hack, sent `number`, dies by it within the bound."""
        code, took = hack.timed_end(number)
        self.assertEqual(code, -number, hack.output())
        self.assertLess(took, STOP_SECONDS, f"ended {took:.2f} s after signal {number}")

    def test_the_silent_server_says_no_to_a_client_that_never_speaks(self):
        with SilentXServer() as server:
            with self.assertRaisesRegex(AssertionError, "without connecting"):
                server.first_bytes(lambda: False)
            with socket.socket(socket.AF_UNIX) as mute:
                mute.connect(server.path)
                with self.assertRaisesRegex(AssertionError, "before it sent anything"):
                    server.first_bytes(lambda: False)

    def test_on_a_server_that_never_answers_each_stop_signal_ends_it(self):
        # Stuck on the setup's answer, or on the first request's after it.
        directory = scratch_dir("native", "stops")
        self.addCleanup(remove_scratch, directory)
        with SilentXServer() as server:
            for setup in ("unanswered", "accepted"):
                for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
                    with self.subTest(setup=setup, signal=number), Hack(
                            server.display, directory, ["-root"]) as hack:
                        first = server.first_bytes(hack.alive)
                        self.assertTrue(is_x_setup(first), first)
                        if setup == "accepted":
                            server.answer(x_acceptance())
                        self.assertStops(hack, number)
                        self.assertEqual(hack.output(), "")

    def test_on_a_server_another_client_holds_sigterm_ends_it(self):
        with XServer("stops") as x:
            hack = x.hack("-root", "-delay", "0")
            wait_for_scene(x.screenshot, "the scene on the root window", (0, 0, 1024, 720))
            with Grab(x.display):
                wait_until(lambda: waits_on_the_server(hack), START_TIMEOUT,
                           "the hack waiting on the held server")
                self.assertStops(hack, signal.SIGTERM)
            self.assertEqual(hack.output(), "")


if __name__ == "__main__":
    unittest.main()
