"""quellmoor-wayland under the tests' own compositor (harness.fake_compositor)
when the compositor stops answering: at the start (its first round trips,
or Mesa's inside eglInitialize) it gives up once a question has gone
unanswered for 5 s, in one line and exit 1; stuck anywhere (eglInitialize,
a swap whose compositor stopped answering or never releases a buffer),
SIGTERM ends it within half a second, with 0 and nothing said.

Half a second is the bound the stop signals state; a program that does not
take them while it is stuck waits for ever, so a margin on that bound hides
no fault. Each case first sees the program's main thread waiting where the
case puts it: in a driver's endless wait on the one connection, not in the
program's own loop (which waits on two descriptors)."""

import signal
import subprocess
import time
import unittest

from harness.fake_compositor import FakeCompositor, waits_in_one_descriptor_poll
from harness.process import START_TIMEOUT, wait_until

# The bound a stop signal ends the program within.
STOP_SECONDS = 0.5
# How long the compositor may leave a question unanswered at the start.
ANSWER_SECONDS = 5
NO_ANSWER = ("quellmoor-wayland: the compositor did not answer within 5 s; it may be stuck\n")


def mesa_major():
    """The major version of Mesa's EGL (libegl-mesa0): 22 on Debian 12, 25
    on Debian 13."""
    version = subprocess.run(["dpkg-query", "-W", "-f", "${Version}", "libegl-mesa0"],
                             capture_output=True, text=True, check=True).stdout
    return int(version.split(".")[0].split(":")[-1])


def wait_stuck(saver):
    """Waits for the saver's main thread to wait in a driver's endless poll
    of the connection."""
    wait_until(lambda: waits_in_one_descriptor_poll(saver.process.pid) or not saver.alive(),
               START_TIMEOUT, "the main thread waiting on the compositor")
    if not saver.alive():
        raise AssertionError(f"quellmoor-wayland ended ({saver.process.returncode}): "
                             f"{saver.output()!r}")


class StuckCompositor(unittest.TestCase):

    def test_no_answer_at_the_start_is_given_up_after_5_seconds_with_one_line(self):
        # Both at once: the first round trip, and Mesa's second in
        # eglInitialize (the formats of the wl_shm it has just bound).
        cases = [["--freeze-at-sync", 1], ["--freeze-at-bind", "wl_shm"]]
        with FakeCompositor("silent", *cases[0]) as first, \
                FakeCompositor("silent-egl", *cases[1]) as second:
            started = time.monotonic()
            savers = [first.saver(), second.saver()]
            for options, compositor, saver in zip(cases, (first, second), savers):
                with self.subTest(options=options):
                    compositor.wait_for("frozen", saver=saver)
                    self.assertEqual(saver.wait(), 1, saver.output())
                    self.assertGreaterEqual(time.monotonic() - started, ANSWER_SECONDS)
                    self.assertEqual(saver.output(), NO_ANSWER)

    def assert_sigterm_ends_it(self, saver):
        code, took = saver.timed_end(signal.SIGTERM)
        self.assertEqual(code, 0, saver.output())
        self.assertLess(took, STOP_SECONDS, f"ended {took:.2f} s after SIGTERM")
        self.assertEqual(saver.output(), "")

    def test_the_judge_of_a_stuck_main_thread_says_no_to_the_programs_own_wait(self):
        # Under --idle, with no idle time coming, the program waits in its
        # own loop without end: on its connection and its stop signals.
        with FakeCompositor("waiting", "--idle-notifier") as compositor:
            saver = compositor.saver(["--idle", "300"])
            compositor.wait_for("idle-notification", saver=saver)
            wait_until(lambda: open(f"/proc/{saver.process.pid}/syscall").read().split()[0] in
                       ("7", "271"), START_TIMEOUT, "the program's own poll")
            self.assertFalse(waits_in_one_descriptor_poll(saver.process.pid))
            saver.signal(signal.SIGTERM)
            self.assertEqual(saver.wait(), 0, saver.output())

    def test_sigterm_ends_it_stuck_on_the_compositor_within_half_a_second_with_0(self):
        # In eglInitialize, and in the swap after the compositor answered
        # the frame's callback and stopped.
        for options in (["--freeze-at-bind", "wl_shm"], ["--freeze-after-frames", 3]):
            with self.subTest(options=options), FakeCompositor("stuck", *options) as compositor:
                saver = compositor.saver()
                compositor.wait_for("frozen", saver=saver)
                wait_stuck(saver)
                self.assert_sigterm_ends_it(saver)

    def test_a_compositor_that_never_releases_a_buffer(self):
        """Mesa's Wayland EGL for llvmpipe keeps four buffers. With all four
        held, Mesa 25 waits in the swap for one to be released, and SIGTERM
        ends the program there; Mesa 22 draws the fifth frame into none
        (SIGSEGV), as docs/wayland.md says: the program cannot see Mesa's
        buffers."""
        with FakeCompositor("held", "--hold-buffers") as compositor:
            saver = compositor.saver()
            if mesa_major() == 22:
                self.assertEqual(saver.wait(), -signal.SIGSEGV, saver.output())
                self.assertEqual(len(compositor.frames()), 4)
                return
            compositor.wait_for_frames(4, saver)
            wait_stuck(saver)
            self.assert_sigterm_ends_it(saver)


if __name__ == "__main__":
    unittest.main()
