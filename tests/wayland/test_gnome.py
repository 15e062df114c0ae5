"""quellmoor-wayland on GNOME: a headless Mutter with two virtual monitors,
pictures through its ScreenCast and PipeWire, keys through its
RemoteDesktop (harness.mutter). Mutter offers no layer-shell: each monitor
shows the scene in a full-screen toplevel of its own, and a key ends it
with exit 0; a monitor added gets one too (the others staying on theirs),
and one removed takes only its own. Mutter offers no Wayland idle
protocol: `--idle 2` shows it about 2 s after the last key, through GNOME's
idle monitor, a key hides it and it shows again after the next 2 s, with
nothing started by D-Bus activation; while gnome-session holds an idle
inhibitor it does not show, and after it is let go, the next 2 s without
input show it. (Mutter holds its idle watch back while gnome-session
inhibits idle; a stand-in for gnome-session that only answers
IsInhibited shows that the saver's own question keeps it away too, as it
must where Mutter fires.) One Mutter serves the file's cases, one after the other."""

import re
import time
import unittest

from harness.mutter import Mutter
from harness.process import SETTLE_SECONDS, START_TIMEOUT, wait_until
from harness.sway import requests, said, shows_scene, wait_for_scene

IDLE_SECONDS = 2
# The least time from the last key to the scene under --idle 2: the idle
# time, less what a screenshot may lag behind it.
LEAST_IDLE = IDLE_SECONDS - 0.5


def surfaces_destroyed(saver):
    return len(re.findall(r"-> wl_surface[@#]\d+\.destroy\(", saver.output()))


class Gnome(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.mutter = Mutter("gnome", monitors=2)
        cls.blank = {monitor: cls.mutter.screenshot("blank", monitor)
                     for monitor in cls.mutter.monitors}

    def tearDown(self):
        # The next case starts from empty monitors: the screen casts' last
        # frames show this case's saver until Mutter has sent the next.
        for monitor in self.mutter.monitors:
            wait_until(lambda: shows_scene(self.mutter.screenshot("after", monitor)),
                       START_TIMEOUT, f"{monitor} empty again")

    @classmethod
    def tearDownClass(cls):
        cls.mutter.close()

    def scene_on_every_monitor(self, what):
        for monitor in self.mutter.monitors:
            wait_for_scene(self.mutter, f"{what} on {monitor}", output=monitor)

    def test_every_monitor_shows_the_scene_and_a_key_ends_it(self):
        for monitor, blank in self.blank.items():
            self.assertNotEqual(shows_scene(blank), [], f"the judge sees the scene on {monitor}")
        with self.mutter.saver(WAYLAND_DEBUG=1) as saver:
            self.scene_on_every_monitor("the scene")
            outputs = requests(saver.output(), "xdg_toplevel", "set_fullscreen")
            self.assertEqual(len(set(outputs)), len(self.mutter.monitors),
                             f"one toplevel full screen on each output: {outputs}")
            self.assertNotIn("nil", outputs)
            self.mutter.key()
            self.assertEqual(saver.wait(), 0, said(saver.output()))
            self.assertEqual(said(saver.output()), [])

    def test_a_monitor_added_gets_a_toplevel_and_one_removed_loses_its_own(self):
        with self.mutter.saver(WAYLAND_DEBUG=1) as saver:
            self.scene_on_every_monitor("the scene")
            added = self.mutter.add_monitor()
            try:
                # Every monitor: Mutter moves the others' toplevels as the
                # monitors change.
                self.scene_on_every_monitor(f"the scene with {added} added")
                outputs = requests(saver.output(), "xdg_toplevel", "set_fullscreen")
                self.assertEqual(len(set(outputs)), len(self.mutter.monitors), outputs)
                self.assertTrue(saver.alive(), f"the added monitor ended it: {said(saver.output())}")
            finally:
                destroyed = surfaces_destroyed(saver)
                self.mutter.remove_monitor(added)
            wait_until(lambda: surfaces_destroyed(saver) > destroyed, START_TIMEOUT,
                       "the removed monitor's toplevel destroyed")
            self.assertTrue(saver.keeps_running(), f"the removal ended it: {said(saver.output())}")
            self.assertEqual(surfaces_destroyed(saver), destroyed + 1, "surfaces destroyed")
            self.scene_on_every_monitor("the scene after the removal")
            self.mutter.key()
            self.assertEqual(saver.wait(), 0, said(saver.output()))

    def shows_after_the_idle_time(self, saver, what):
        """Presses a key, then waits for the scene on every monitor, no
        sooner than the idle time after the key; then a key hides it, and
        the program waits on."""
        self.mutter.key()
        pressed = time.monotonic()
        self.scene_on_every_monitor(what)
        elapsed = time.monotonic() - pressed
        print(f"{what}: on every monitor {elapsed:.2f} s after the key")
        self.assertGreaterEqual(elapsed, LEAST_IDLE, what)
        destroyed = surfaces_destroyed(saver)
        self.mutter.key()
        wait_until(lambda: surfaces_destroyed(saver) >= destroyed + len(self.mutter.monitors),
                   START_TIMEOUT, f"the saver's toplevels gone after a key ({what})")
        self.assertTrue(saver.alive(), f"the key ended the program: {said(saver.output())}")

    def test_idle_shows_it_through_the_idle_monitor(self):
        self.assertEqual(self.mutter.inhibited(), "none", "gnome-session is on the bus")
        with self.mutter.saver(["--idle", str(IDLE_SECONDS)], WAYLAND_DEBUG=1) as saver:
            self.shows_after_the_idle_time(saver, "the scene after 2 s")
            self.shows_after_the_idle_time(saver, "the scene again after a key and 2 s")
            self.assertEqual(said(saver.output()), [])
        # It asked gnome-session at each fire, and started nothing by asking.
        self.assertFalse(self.mutter.activated(), "the saver's question started gnome-session")

    def stays_away(self, saver, what):
        """Presses a key, then sees no scene on any monitor for twice the
        idle time and SETTLE_SECONDS more."""
        self.mutter.key()
        deadline = time.monotonic() + 2 * IDLE_SECONDS + SETTLE_SECONDS
        while time.monotonic() < deadline:
            for monitor in self.mutter.monitors:
                self.assertNotEqual(shows_scene(self.mutter.screenshot("inhibited", monitor)),
                                    [], f"it showed on {monitor} {what}")
        self.assertTrue(saver.alive(), said(saver.output()))

    def test_idle_said_inhibited_by_the_session_keeps_it_away(self):
        # Mutter's idle watch fires; the session's answer alone keeps it
        # away, until the next fire finds nothing inhibited.
        with self.mutter.session_stand_in() as end, \
                self.mutter.saver(["--idle", str(IDLE_SECONDS)], WAYLAND_DEBUG=1) as saver:
            self.stays_away(saver, "while the session said idle was inhibited")
            end()
            self.shows_after_the_idle_time(saver, "the scene once the session is gone")

    def test_idle_inhibited_in_gnome_session_keeps_it_away(self):
        with self.mutter.gnome_session(), self.mutter.inhibit() as release, \
                self.mutter.saver(["--idle", str(IDLE_SECONDS)], WAYLAND_DEBUG=1) as saver:
            self.stays_away(saver, "while idle was inhibited")
            # Let go, the next idle time shows it.
            release()
            self.assertEqual(self.mutter.inhibited(), "false")
            self.shows_after_the_idle_time(saver, "the scene once idle is no longer inhibited")

if __name__ == "__main__":
    unittest.main()
