"""quellmoor-wayland's command line: --help and --version; each wrong
option or value one line on standard error and exit 2; no compositor one
line and exit 1; EGL that cannot draw one line and exit 1, with nothing
left on the screen. Every line that echoes the command line or the
environment shows their control bytes escaped."""

import os
import re
import unittest

from harness.process import run_command
from harness.sway import Sway, saver_path


def run(args, env=None):
    done = run_command([saver_path(), *args], env=env, check=False)
    return done.returncode, done.stdout.decode(errors="replace"), done.stderr.decode(errors="replace")


def project_version():
    top = os.path.join(os.path.dirname(__file__), "..", "..", "CMakeLists.txt")
    with open(top) as f:
        return re.search(r"project\(Quellmoor VERSION ([0-9.]+)", f.read()).group(1)


class CommandLine(unittest.TestCase):

    def test_help_and_version(self):
        code, out, err = run(["--help"])
        self.assertEqual((code, err), (0, ""))
        self.assertTrue(out.startswith("Usage: quellmoor-wayland [--window] [--idle SECONDS] "
                                       "[--delay MICROSECONDS]"), out)
        code, out, err = run(["--version"])
        self.assertEqual((code, out, err), (0, f"quellmoor-wayland {project_version()}\n", ""))

    def test_each_wrong_option_or_value_is_one_line_and_exit_2(self):
        cases = [(["--bogus"], 'unknown option "--bogus"'),
                 (["-window"], 'unknown option "-window"'),
                 (["--window=1"], '--window takes no value'),
                 (["--delay"], "--delay needs a value"),
                 (["--delay", "x"], '--delay: not a number of microseconds from 0 to 10000000: "x"'),
                 (["--delay", "-1"], '"-1"'),
                 (["--delay", "10000001"], '"10000001"'),
                 (["--delay", " 5"], '" 5"'),
                 (["--delay=0x10"], '"0x10"'),
                 (["--idle", "0"], '--idle: not a number of seconds from 1 to 86400: "0"'),
                 (["--idle", "86401"], '"86401"'),
                 (["--idle"], "--idle needs a value"),
                 (["--idle", "5\x1b[2J"], r'"5\x1b[2J"'),
                 (["--bo\x1b]0;owned\x07gus"], r'unknown option "--bo\x1b]0;owned\agus"'),
                 (["--window=\r\n"], r'--window takes no value: "--window=\r\n"'),
                 (["--window", "--idle", "5"], "--window and --idle do not go together")]
        for args, text in cases:
            with self.subTest(args=args):
                code, out, err = run(args, env={"PATH": os.environ["PATH"]})
                self.assertEqual(code, 2, err)
                self.assertEqual(out, "")
                self.assertEqual(err.count("\n"), 1, err)
                self.assertTrue(err.startswith("quellmoor-wayland: "), err)
                self.assertIn(text, err)
        for args in (["--delay", "0"], ["--delay=10000000"], ["--idle", "1"], ["--idle=86400"]):
            with self.subTest(args=args):
                code, _, err = run(args, env={"PATH": os.environ["PATH"]})
                self.assertEqual(code, 1, err)  # taken: it goes on to look for the compositor
                self.assertIn("no Wayland compositor", err)

    def test_no_compositor_is_one_line_and_exit_1(self):
        base = {"PATH": os.environ["PATH"]}
        cases = [({}, "no Wayland compositor: WAYLAND_DISPLAY is not set"),
                 ({"XDG_RUNTIME_DIR": "/tmp", "WAYLAND_DISPLAY": "quellmoor-none"},
                  "no Wayland compositor at WAYLAND_DISPLAY=quellmoor-none"),
                 ({"XDG_RUNTIME_DIR": "/tmp", "WAYLAND_DISPLAY": "qm\x1b[2J"},
                  r"no Wayland compositor at WAYLAND_DISPLAY=qm\x1b[2J"),
                 ({"WAYLAND_DISPLAY": "qm\r\n"}, r"WAYLAND_DISPLAY=qm\r\n names no socket"),
                 ({"WAYLAND_DISPLAY": "wayland-0"}, "XDG_RUNTIME_DIR is not set")]
        for env, text in cases:
            with self.subTest(env=env):
                code, out, err = run([], env={**base, **env})
                self.assertEqual((code, out), (1, ""), err)
                self.assertEqual(err.count("\n"), 1, err)
                self.assertIn(text, err)

    def test_egl_that_cannot_draw_is_one_line_and_exit_1_with_nothing_shown(self):
        with Sway("no-egl") as sway:
            # No EGL vendor library for libglvnd to load.
            done = run_command([saver_path()], env=sway.env(
                __EGL_VENDOR_LIBRARY_FILENAMES="/nonexistent.json"), check=False)
            err = done.stderr.decode(errors="replace")
            self.assertEqual(done.returncode, 1, err)
            self.assertEqual(err.count("\n"), 1, err)
            self.assertRegex(err, r"^quellmoor-wayland: EGL ")
            shot = sway.screenshot("after")
            self.assertEqual(shot.pixel(shot.width // 2, shot.height // 2), sway.empty)


if __name__ == "__main__":
    unittest.main()
