"""quellmoor-wayland under Weston's headless backend, a compositor with
neither layer-shell nor any idle time to give (and, headless, no seat):
the saver is one full-screen toplevel on Weston's one output, which Weston
shows (it calls back for frame after frame), and SIGTERM ends it with 0;
`--idle` says in one line that the compositor gives no idle time and
names Weston's own idle setting, and exits 1 with nothing shown. (Weston
takes no screenshot here: weston-screenshooter hangs headless.)"""

import re
import signal
import unittest

from harness.process import START_TIMEOUT, wait_until
from harness.sway import OUTPUT_SIZE, _Compositor, requests, said

# Frame callbacks answered: Weston repaints the surface on its output.
SHOWN_FRAMES = 30


class Weston(_Compositor):
    """Weston's headless backend with one output of OUTPUT_SIZE, drawn by
    its pixman renderer."""

    def __init__(self, name):
        super().__init__(name)
        try:
            self._start(["weston", "--backend=headless-backend.so", "--use-pixman",
                         f"--width={OUTPUT_SIZE[0]}", f"--height={OUTPUT_SIZE[1]}",
                         "--socket=wayland-0"])
        except BaseException:
            self.close()
            raise


def frames_shown(log):
    """The frame callbacks the compositor has answered, in a WAYLAND_DEBUG
    log, read in order (a callback's id is used again once it is done)."""
    waiting, shown = set(), 0
    for line in log.splitlines():
        asked = re.search(r"-> wl_surface[@#]\d+\.frame\(new id wl_callback[@#](\d+)\)", line)
        # libwayland 1.23 writes the event queue's name before the event.
        done = re.search(r"\] (?:\{[^}]*\} )?wl_callback[@#](\d+)\.done\(", line)
        if asked:
            waiting.add(asked.group(1))
        elif done and done.group(1) in waiting:
            waiting.discard(done.group(1))
            shown += 1
    return shown


class OnWeston(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.weston = Weston("weston")

    @classmethod
    def tearDownClass(cls):
        cls.weston.close()

    def test_the_full_screen_toplevel_is_shown_and_sigterm_ends_it(self):
        globals_ = self.weston.globals()
        for missing in ("zwlr_layer_shell_v1", "ext_idle_notifier_v1", "org_kde_kwin_idle"):
            self.assertNotIn(missing, globals_)
        with self.weston.saver(WAYLAND_DEBUG=1) as saver:
            wait_until(lambda: frames_shown(saver.output()) >= SHOWN_FRAMES, START_TIMEOUT,
                       f"{SHOWN_FRAMES} frames shown by Weston")
            log = saver.output()
            fullscreen = requests(log, "xdg_toplevel", "set_fullscreen")
            self.assertEqual(len(fullscreen), 1, fullscreen)
            self.assertNotIn("nil", fullscreen[0], "full screen on its output")
            self.assertIn(f"configure({OUTPUT_SIZE[0]}, {OUTPUT_SIZE[1]},", log)
            saver.signal(signal.SIGTERM)
            self.assertEqual(saver.wait(), 0)
            self.assertEqual(said(saver.output()), [])

    def test_the_frame_counter_counts_only_the_frames_answered(self):
        # A frame asked for and never answered, and a sync done under the
        # same id as an earlier frame's callback, are no frames shown.
        log = "\n".join([
            "[1.0]  -> wl_surface#3.frame(new id wl_callback#9)",
            "[1.1] wl_callback#9.done(10)",
            "[1.2]  -> wl_display#1.sync(new id wl_callback#9)",
            "[1.3] {Default Queue} wl_callback#9.done(11)",
            "[1.4]  -> wl_surface#3.frame(new id wl_callback#12)",
        ])
        self.assertEqual(frames_shown(log), 1)

    def test_idle_says_weston_gives_no_idle_time(self):
        with self.weston.saver(["--idle", "2"], WAYLAND_DEBUG=1) as saver:
            self.assertEqual(saver.wait(), 1)
            lines = said(saver.output())
            self.assertEqual(len(lines), 1, lines)
            self.assertIn("gives no idle time", lines[0])
            self.assertIn("idle-time in weston.ini", lines[0])
            self.assertNotIn("swayidle", lines[0])
            self.assertEqual(requests(saver.output(), "wl_compositor", "create_surface"), [],
                             "it made a surface")


if __name__ == "__main__":
    unittest.main()
