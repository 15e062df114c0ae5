"""The saver on a desk of several monitors: the full-screen display is the
primary's, and every other monitor shows the scene too, turning, drawn at
the same moment as the primary's and filling that monitor whatever its
size, without a pointer, hiding whatever was open there. Input over any
monitor ends the saver as it does over the primary (a plain Tab does not),
and afterwards each monitor shows what it showed before, the display in the
desktop's mode.

Under Wine the pointer stays on the primary monitor while a program holds
it in exclusive full screen (Wine confines it there; moved further, it
stops at the edge), so X input cannot reach the saver's windows over the
other monitors: a press there is what Windows gives the window at that
point, posted by another program (thief.exe press). When another program takes the
display, no monitor draws until it is given back. A monitor that goes away
while the saver runs takes the saver's window there with it, and the others
draw on. (On one monitor nothing of this is made: see test_fault_sweep's
record of the calls.)"""

import os
import time
import unittest

import drawing_support as ds
from harness.build import helper_path
from harness.process import START_TIMEOUT, run_command, wait_until
from harness.same_picture import (ground_agreeing_just_under_its_share, picture_faults,
                                  sky_moved)
from harness.saver import taskbar_entries
from harness.scene import (Scene, changed_fraction, scene_faults, wait_for_picture,
                           wait_for_scene)
from harness.session import Session

TITLE = "Quellmoor ScreenSaver"
# How long the white window of another program stays up: longer than a case.
WHITE_MS = 120000
# How long the display thief holds the display (see test_drawing).
HOLD_MS = 3000
SOME_FRAMES = 20
# From this long after the thief took the display to this long before it
# gave it back, nothing may be presented (see test_drawing).
SWITCH_SECONDS = 0.5
RELEASE_SECONDS = 0.2
# The moment of the turn that pinnedclock.exe holds, and the passes it counts.
PINNED_TICK = 2500
PINNED_PASSES = 200


def all_of(image, colour):
    return image.distinct_colours(step=4) == {colour}


def filling_faults(image):
    """What says that the scene does not fill a monitor's picture: the near
    ground must be lit as far as the left and the right edge, as it is in
    the middle (scene_faults judges the rows as a whole)."""
    top, bottom = Scene(image).ground_band()
    edge = image.width // 8
    faults = []
    for name, left in (("left", 0), ("right", image.width - edge)):
        part = Scene(image.crop((left, top, left + edge, bottom)))
        lit = sum(part.lit_rows) / len(part.lit_rows)
        if lit < 0.6:
            faults.append(f"the {name} eighth of the near ground is {lit:.0%} lit")
    return faults


def xrandr(session, *args):
    return run_command(["xrandr", *args], env=dict(os.environ, DISPLAY=session.display))


def pinnedclock_path():
    return helper_path("pinnedclock", "pinnedclock.exe")


class MonitorDesk:
    """A desk of several monitors, one session (Xorg, Wine prefix) for the
    cases of a class, and what they look at and start."""
    SESSION = "monitors"
    MONITORS = 2

    @classmethod
    def setUpClass(cls):
        cls.session = Session(cls.SESSION, monitors=cls.MONITORS).start()

    @classmethod
    def tearDownClass(cls):
        cls.session.close()

    def monitor_shot(self, rect, name="monitor"):
        return self.session.screenshot(name).crop(rect)

    def wait_for_scene_on(self, rect, what):
        """The whole scene on the monitor at `rect`, filling it."""
        def faults(image):
            part = image.crop(rect)
            return scene_faults(part) + filling_faults(part)
        return wait_for_picture(self.session.screenshot, faults, what).crop(rect)

    def wait_for_monitor(self, rect, colour, what):
        wait_until(lambda: all_of(self.monitor_shot(rect), colour), START_TIMEOUT, what,
                   interval=0.2)

    def show_white_window_on(self, rect):
        left, top, right, bottom = rect
        white = ds.Helper(self.session, ds.thief_path(),
                          f"window {left} {top} {right - left} {bottom - top} {WHITE_MS}")
        white.wait_for("shown")
        self.wait_for_monitor(rect, (255, 255, 255), "another program's white window there")
        return white

    def press(self, rect, what):
        """Presses `what` (a button or key, see thief.exe) over the middle of
        the monitor at `rect`; returns the class of the window pressed."""
        left, top, right, bottom = rect
        presser = ds.Helper(self.session, ds.thief_path(),
                            f"press {(left + right) // 2} {(top + bottom) // 2} {what}")
        presser.wait_for("pressed")
        self.assertEqual(presser.program.wait(), 0, f"thief: {presser.lines()}")
        return next(line for line in presser.lines() if line.startswith("pressed ")).split()[-1]

    def start_saver(self):
        saver = self.session.saver("/s")
        window = saver.wait_for_full_screen_window()
        saver.wait_until_drawing()
        return saver, window

    def assert_ends(self, saver):
        """Exit code 0, no display mode asked of DirectDraw but the primary's
        16 bits (no other monitor's mode is changed), and the display given
        back in the desktop's mode."""
        self.assertEqual(saver.wait(), 0, "exit code")
        width, height = self.session.size
        self.assertEqual(set(saver.display_modes_set()), {(width, height, 16)},
                         "the display modes asked of DirectDraw")
        changes = saver.display_changes()
        self.assertTrue(changes and changes[-1] in ("restore", self.session.desktop_mode()),
                        f"the display back in the desktop's mode; changes {changes}")

    def assert_one_window_over(self, saver, rect):
        over = [w for w in saver.windows() if w["rect"] == list(rect)]
        self.assertEqual(len(over), 1, f"one window over the monitor at {rect}: {saver.windows()}")


class TwoMonitors(MonitorDesk, unittest.TestCase):

    def test_the_second_monitor_shows_the_scene_and_ends_the_saver_like_the_first(self):
        primary, second = self.session.monitors
        endings = [("the right button over the second monitor", "right"),
                   ("a key over the second monitor", "shift")]
        for first, (name, end) in zip((True, False), endings):
            with self.subTest(name), self.session.case():
                white = self.show_white_window_on(second)
                saver, window = self.start_saver()
                self.assertEqual(window["rect"], list(primary), "full screen on the primary")
                before = self.wait_for_scene_on(second, "the scene on the second monitor")
                self.assertEqual(scene_faults(self.monitor_shot(primary)), [], "the scene on the primary")
                self.assert_one_window_over(saver, second)
                self.assertEqual([w["title"] for w in taskbar_entries(saver.windows())],
                                 [TITLE], "still one taskbar entry")
                if first:
                    self.assert_turns(second, before)
                    self.assert_no_monitor_draws_while_another_program_holds_the_display(saver)

                # Wine keeps the pointer on the primary: none shows. What
                # Windows sends the window there as the pointer comes over
                # it leaves the saver's pointer hidden too.
                self.session.point_at(second)
                self.assertFalse(self.session.pointer_visible(), "no pointer over the second monitor")
                self.assertEqual(self.press(second, "pointer"), "QuellmoorMonitorCover")
                self.assertFalse(self.session.pointer_visible(),
                                 "no pointer once the window over the second monitor is told it is there")
                self.assertTrue(saver.keeps_running(), "moving the pointer there does not end it")
                if first:
                    self.press(second, "tab")
                    self.assertTrue(saver.keeps_running(), "a plain Tab there does not end it")
                self.assertEqual(self.press(second, end), "QuellmoorMonitorCover",
                                 "the saver's window over the second monitor pressed")
                self.assert_ends(saver)
                self.wait_for_monitor(second, (255, 255, 255), "the white window to show again")
                white.program.kill()

    def assert_turns(self, rect, before):
        # The scene turns one radian a second.
        time.sleep(1.0)
        after = self.wait_for_scene_on(rect, "the scene a second later")
        height = rect[3] - rect[1]
        self.assertGreater(changed_fraction(before, after, height // 2, height), 0.5,
                           "the near ground on the second monitor has moved")

    def assert_no_monitor_draws_while_another_program_holds_the_display(self, saver):
        primary, second = self.session.monitors
        with ds.FrameTimeline(saver) as blits, ds.FrameTimeline(saver, count=saver.gdi_presents) as gdi:
            thief = ds.Helper(self.session, ds.thief_path(), f"exclusive {HOLD_MS}")
            taken = thief.wait_for("taken")
            released = thief.wait_for("released", HOLD_MS / 1000 + START_TIMEOUT)
            self.assertEqual(thief.program.wait(), 0, f"thief: {thief.lines()}")
            for frames, which in ((blits, "the primary"), (gdi, "the second monitor")):
                self.assertEqual(frames.between(taken + SWITCH_SECONDS, released - RELEASE_SECONDS),
                                 0, f"frames presented on {which} while the thief held the display")
            for frames, which in ((blits, "the primary"), (gdi, "the second monitor")):
                wait_until(lambda: frames.at(time.monotonic()) >= frames.at(released) + SOME_FRAMES,
                           START_TIMEOUT, f"frames on {which} once the display was given back")
        wait_for_scene(self.session.screenshot, "the scene on the primary again", primary)
        self.wait_for_scene_on(second, "the scene on the second monitor again")

    def test_at_a_pinned_clock_the_second_monitor_shows_the_primarys_picture(self):
        primary, second = self.session.monitors
        with self.session.case():
            saver = self.session.launch(pinnedclock_path(), f"/s {PINNED_TICK} {PINNED_PASSES}")
            window = saver.wait_for_full_screen_window()
            counted = wait_until(lambda: next((line.split() for line in saver.output_lines()
                                               if line.startswith("passes ")), None)
                                 or (saver.finished() and ["ended"]),
                                 START_TIMEOUT, "pinnedclock.exe to count its passes")
            lines = [line for line in saver.output_lines()
                     if line.startswith(("selftest ", "passes "))]
            self.assertIn("selftest reads 1", lines, "one read through the pinned clock, counted")
            counts = dict(zip(counted[::2], (int(n) for n in counted[1::2])))
            self.assertEqual(counts.get("monitors"), 1, f"the second monitor drew each pass: {lines}")
            self.assertEqual(counts.get("reads"), counts.get("passes"),
                             f"one read of the clock a pass, for both monitors: {lines}")

            shot = self.session.screenshot("pinned")
            a, b = shot.crop(primary), shot.crop(second)
            self.assertEqual(scene_faults(a), [], f"the scene on the primary: {shot.path}")
            self.assertEqual(scene_faults(b), [], f"the scene on the second monitor: {shot.path}")
            faults, measures = picture_faults(a, b)
            print(f"at tick {PINNED_TICK}: {measures['all']:.3%} of all pixels and "
                  f"{measures['ground']:.3%} of the near ground's agree, "
                  f"{measures['stars']:.1%} of the star pixels are stars in both")
            self.assertEqual(faults, [], f"the second monitor's picture against the primary's "
                             f"{measures}: {shot.path}")
            # The comparison sees a ground below its share and the sky moved.
            top, bottom = Scene(a).sky_band()
            for wrong, what in [(ground_agreeing_just_under_its_share(a, b), "near ground"),
                                (sky_moved(b, top, bottom), "star pixels")]:
                self.assertTrue(any(what in f for f in picture_faults(a, wrong)[0]),
                                f"the comparison misses {wrong.path}")

            self.session.point_at(window["rect"])
            self.session.key("Shift_L")
            self.assertEqual(saver.wait(), 0, "exit code")


class ThreeMonitors(MonitorDesk, unittest.TestCase):
    # Monitors of two sizes: the middle one larger, and of another shape.
    SESSION = "three_monitors"
    MONITORS = [(1024, 768), (1280, 1024), (1024, 768)]

    def test_every_monitor_shows_the_scene_and_one_that_goes_away_takes_its_window(self):
        # One case after the other: once a monitor has gone away, Wine 10
        # keeps it detached in the desktop's registry mode even after it is
        # back, so that the next return to that mode (by any full-screen
        # program, not only the saver) switches it off again.
        primary, middle, last = self.session.monitors
        with self.subTest("every monitor shows the scene; a click over the last ends it"), \
                self.session.case():
            white = self.show_white_window_on(last)
            saver, window = self.start_saver()
            self.assertEqual(window["rect"], list(primary), "full screen on the primary")
            for rect in (middle, last):
                self.wait_for_scene_on(rect, f"the scene filling the monitor at {rect}")
                self.assert_one_window_over(saver, rect)
            self.assertEqual(scene_faults(self.monitor_shot(primary)), [], "the scene on the primary")
            self.assertEqual(self.press(last, "left"), "QuellmoorMonitorCover",
                             "the saver's window over the last monitor clicked")
            self.assert_ends(saver)
            self.wait_for_monitor(last, (255, 255, 255), "the white window to show again")
            white.program.kill()

        with self.subTest("a monitor that goes away while it runs"), self.session.case():
            saver, window = self.start_saver()
            self.wait_for_scene_on(last, "the scene on the last monitor")
            self.assert_one_window_over(saver, middle)
            try:
                xrandr(self.session, "--output", "DUMMY1", "--off")
                xrandr(self.session, "--listmonitors")
                wait_until(lambda: not [w for w in saver.windows() if w["rect"] == list(middle)],
                           START_TIMEOUT, "the saver's window over the monitor gone to go")
                drawn = saver.gdi_presents()
                wait_until(lambda: saver.gdi_presents() >= drawn + SOME_FRAMES, START_TIMEOUT,
                           "the last monitor to draw on")
                self.wait_for_scene_on(last, "the scene on the last monitor still")
                self.assertEqual(scene_faults(self.monitor_shot(primary)), [], "the scene on the primary")
                self.assertTrue(saver.keeps_running(), "the saver runs on")
                self.session.point_at(window["rect"])
                self.session.key("Shift_L")
                self.assert_ends(saver)
            finally:
                left, top, right, bottom = middle
                xrandr(self.session, "--output", "DUMMY1", "--mode", f"{right - left}x{bottom - top}",
                       "--right-of", "DUMMY0")
                xrandr(self.session, "--listmonitors")


if __name__ == "__main__":
    unittest.main()
