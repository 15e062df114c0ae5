"""quellmoor-wayland under the tests' own compositor (harness.fake_compositor)
playing what a compositor may send besides sizes: a keymap larger than its
file, a seat and an output of version 1, more outputs than a desk has, an
error with escape bytes in its text, a connection closed at the start, an
idle notifier without a seat; and the environment's odd sockets. Each
failure is one escaped line of the program's own, and exit 1; what it can
go on with, it goes on with."""

import os
import re
import signal
import unittest

from harness.fake_compositor import FakeCompositor
from harness.process import run_command
from harness.sway import saver_path

ESCAPES = "x\x1b]0;PWNED\x07\x1b[2J\x1b[1;31mred"
ESCAPED = r"x\x1b]0;PWNED\a\x1b[2J\x1b[1;31mred"
PREFIX = "quellmoor-wayland: "


class OddCompositor(unittest.TestCase):

    def test_a_keymap_larger_than_its_file_is_refused_and_any_key_still_ends_it(self):
        for size, said in ((4096, 8192), (0, 1048576)):
            with self.subTest(file=size, said=said), FakeCompositor(
                    "keymap", "--keymap-file", size, "--keymap-said", said,
                    "--key-after-frames", 3) as compositor:
                saver = compositor.saver()
                self.assertEqual(saver.wait(), 0, saver.output())
                self.assertIn("key", compositor.report())
                self.assertEqual(saver.output(),
                                 f"{PREFIX}the compositor's keymap is said to have {said} bytes, "
                                 f"more than its file's {size}; keys are read without it\n")

    def test_a_seat_and_an_output_of_version_1_are_taken_as_they_are(self):
        # Version 1 of wl_seat has no wl_keyboard.release, and a wl_output
        # of version 1 no done: the keyboard taken away is let go of
        # without the request, and the output is covered as it comes.
        for options in (["--seat-version", 1, "--drop-keyboard-after-frames", 3],
                        ["--output-version", 1]):
            with self.subTest(options=options), FakeCompositor("versions", *options) as compositor:
                saver = compositor.saver()
                compositor.wait_for_frames(6, saver)
                saver.signal(signal.SIGTERM)
                self.assertEqual(saver.wait(), 0, saver.output())
                self.assertEqual(saver.output(), "")
                if "--seat-version" in options:
                    self.assertIn("keyboard-dropped", compositor.report())

    def test_more_outputs_than_a_desk_has_are_covered_to_16_with_one_line(self):
        with FakeCompositor("outputs", "--outputs", 256, "--mode", "64x48") as compositor:
            saver = compositor.saver()
            compositor.wait_for("layer-surface 16", saver=saver)
            frames = compositor.wait_for_frames(16, saver)
            while len({frame.surface for frame in frames}) < 16:
                frames = compositor.wait_for_frames(len(frames) + 1, saver)
            self.assertNotIn("layer-surface 17", compositor.report())
            # One of them goes: one held back is covered in its place.
            compositor.process.signal(signal.SIGUSR1)
            compositor.wait_for("output-removed 255", saver=saver)
            compositor.wait_for("layer-surface 17", saver=saver)
            saver.signal(signal.SIGTERM)
            self.assertEqual(saver.wait(), 0, saver.output())
            self.assertNotIn("layer-surface 18", compositor.report())
            self.assertEqual(saver.output(), f"{PREFIX}the compositor has more than 16 outputs; "
                                             f"the saver covers 16 of them\n")

    def test_a_compositor_that_ends_the_connection_is_one_escaped_line_and_exit_1(self):
        # libwayland 1.21 names an object wl_display@1, 1.23 wl_display#1.
        cases = [(["--error-at-sync", 1, "--error-text", ESCAPES], [],
                  r"the compositor ended the connection: wl_display[@#]1: error 0: " +
                  re.escape(ESCAPED)),
                 (["--error-after-frames", 2, "--error-text", ESCAPES], [],
                  r"the compositor ended the connection: wl_surface[@#]\d+: error 0: " +
                  re.escape(ESCAPED)),
                 (["--close-at-sync", 1], [], r"the compositor closed the connection \(.+\)"),
                 (["--idle-notifier", "--seat-version", 0], ["--idle", "5"],
                  r"this compositor offers no seat \(wl_seat\), whose idle time --idle would "
                  r"wait for")]
        for options, args, line in cases:
            with self.subTest(options=options), FakeCompositor("ends", *options) as compositor:
                saver = compositor.saver(args)
                self.assertEqual(saver.wait(), 1, saver.output())
                self.assertRegex(saver.output(), "^" + re.escape(PREFIX) + line + "\n$")

    def test_an_odd_socket_in_the_environment_is_one_escaped_line_and_exit_1(self):
        long_name = "w\x1b[2J" + "a" * 120
        cases = [({"XDG_RUNTIME_DIR": "/tmp", "WAYLAND_DISPLAY": long_name},
                  "no Wayland compositor: the socket's path /tmp/w\\x1b[2J" + "a" * 120 +
                  " has 130 bytes, more than the 107 a socket's path may have"),
                 ({"XDG_RUNTIME_DIR": "/" + "r" * 200, "WAYLAND_DISPLAY": "wayland-0"},
                  "no Wayland compositor: the socket's path /" + "r" * 200 +
                  "/wayland-0 has 211 bytes, more than the 107 a socket's path may have"),
                 ({"WAYLAND_SOCKET": "abc", "WAYLAND_DISPLAY": "wayland-0"},
                  "no Wayland compositor at WAYLAND_SOCKET=abc: not a descriptor's number"),
                 ({"WAYLAND_SOCKET": "99\x1b"},
                  "no Wayland compositor at WAYLAND_SOCKET=99\\x1b: not a descriptor's number"),
                 ({"WAYLAND_SOCKET": "99"},
                  "no Wayland compositor at WAYLAND_SOCKET=99: Bad file descriptor"),
                 ({"XDG_RUNTIME_DIR": "run", "WAYLAND_DISPLAY": "wayland-0"},
                  "no Wayland compositor: XDG_RUNTIME_DIR=run is not an absolute path, so "
                  "WAYLAND_DISPLAY=wayland-0 names no socket")]
        for env, line in cases:
            with self.subTest(env=env):
                done = run_command([saver_path()], env={"PATH": os.environ["PATH"], **env},
                                   check=False)
                self.assertEqual(done.returncode, 1, done.stderr)
                self.assertEqual(done.stderr.decode(errors="replace"), f"{PREFIX}{line}\n")


if __name__ == "__main__":
    unittest.main()
