"""The saver draws: the person at the desk sees a dark starry sky above the
lit, grainy ground with a horizon between them, turning with the clock, in
16-bit colour. When another program takes the display or the foreground for
a while, the saver stops presenting frames and then draws the whole scene
again, both pictures included. When that program dies holding the display
(it is killed, or it exits without giving the display back), the saver
comes back all the same: it draws again, ends on a key and gives the
display back in the desktop's mode."""

import os
import subprocess
import time
import unittest

import drawing_support as ds
from harness.images import Image
from harness.process import COMMAND_TIMEOUT, START_TIMEOUT, wait_until
from harness.scene import Scene, changed_fraction, scene_faults, silhouette, wait_for_scene
from harness.session import Session

# How long the display thief holds the display or the foreground. Long
# enough that hundreds of frames would be presented in it by a saver that
# kept drawing, short enough to keep the test quick.
HOLD_MS = 3000
# Frames that count as "drawing": a saver at work presents this many in a
# fraction of a second even under Wine's trace.
SOME_FRAMES = 20
# After the thief has taken the foreground the saver may finish the frame in
# hand, and it learns that it is inactive through its message queue; the
# frames counted in the trace also arrive a little late. Frames are counted
# from this long after the thief said "taken".
SWITCH_SECONDS = 0.5
# Before the thief's "released" reaches the test the saver may already be
# active again; frames are counted until this long before it.
RELEASE_SECONDS = 0.2


def doctored(image, name, *convert_args):
    """A copy of a screenshot changed by ImageMagick: a stand-in for a saver
    that drew something else, to show that the checks would see it."""
    path = os.path.join(os.path.dirname(image.path), name + ".png")
    subprocess.run(["convert", image.path, *convert_args, path], check=True,
                   capture_output=True, timeout=COMMAND_TIMEOUT)
    return Image(path)


# (what a wrong saver would show, how a screenshot of width w and height h,
# with the sky down to row s, is changed to show it).
WRONG_PICTURES = [
    ("upside down", lambda w, h, s: ["-flip"]),
    ("nothing drawn", lambda w, h, s: ["-fill", "black", "-draw", f"rectangle 0,0 {w},{h}"]),
    ("ground without its picture",
     lambda w, h, s: ["-fill", "#0000a0", "-draw", f"rectangle 0,{h // 2} {w},{h}"]),
    ("sky without its picture",
     lambda w, h, s: ["-fill", "white", "-draw", f"rectangle 0,0 {w},{s}"]),
    ("sky without stars",
     lambda w, h, s: ["-fill", "#000008", "-draw", f"rectangle 0,0 {w},{s}"]),
]

# (how a program that took the display ends without giving it back, what it
# then says, the thief's END argument).
DYING_THIEVES = [
    ("was killed", "killed", "kill"),
    ("exited still holding exclusive mode", "exiting", "exit"),
]


class Drawing(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.session = Session("drawing").start()

    @classmethod
    def tearDownClass(cls):
        cls.session.close()

    def assert_scene(self, image, when):
        self.assertEqual(scene_faults(image), [], f"{when}: see {image.path}")

    def assert_16_bit(self, image, when):
        off = ds.off_565_grid(image)
        self.assertEqual(off, [set(), set(), set()],
                         f"{when}: channel values (red, green, blue) that a 16-bit 565 "
                         f"picture cannot have, in {image.path}")

    def wait_for_scene(self, when):
        return wait_for_scene(self.session.screenshot, f"the scene {when}", interval=0.1)

    def wait_for_frames(self, saver, after, when):
        wait_until(lambda: saver.blits() >= after + SOME_FRAMES, START_TIMEOUT,
                   f"frames presented {when}")

    def test_draws_the_turning_scene_and_draws_again_after_losing_the_display(self):
        session = self.session
        with session.case():
            saver = session.saver("/s")
            window = saver.wait_for_full_screen_window()
            saver.wait_until_drawing()
            # Keys go to the window under the pointer.
            session.point_at(window["rect"])

            with self.subTest("the starry sky above the lit ground, in 16-bit colour"):
                first = self.wait_for_scene("once the saver draws")
                ds.keep_for_docs(first, "saver")
                self.assert_16_bit(first, "the first picture")
                sky_bottom = Scene(first).sky_band()[1]
                for name, change in WRONG_PICTURES:
                    wrong = doctored(first, name.replace(" ", "-"),
                                     *change(*session.size, sky_bottom))
                    self.assertNotEqual(scene_faults(wrong), [], f"the checks miss {name}")
                self.assertNotEqual(ds.off_565_grid(doctored(first, "32-bit", "-evaluate", "add",
                                                             "0.5%")), [set(), set(), set()],
                                    "the 16-bit check misses a 32-bit picture")

            with self.subTest("the terrain turns with the clock"):
                # The scene turns one radian a second.
                taken = time.monotonic()
                before = session.screenshot("before-turn")
                time.sleep(max(0.0, taken + 1.0 - time.monotonic()))
                after = session.screenshot("after-turn")
                self.assert_scene(after, "a second later")
                self.assert_16_bit(after, "a second later")
                ground = changed_fraction(before, after, session.size[1] // 2, session.size[1])
                self.assertGreater(ground, 0.5, "the near ground has moved")
                outline = zip(silhouette(before), silhouette(after))
                moved = sum(1 for a, b in outline if a != b) / session.size[0]
                self.assertGreater(moved, 0.3, "the outline of the hills against the sky moved")

            with self.subTest("another program takes the display and gives it back"), \
                    ds.FrameTimeline(saver) as frames:
                thief = ds.Helper(session, ds.thief_path(), f"exclusive {HOLD_MS}")
                thief.wait_for("taken")
                # The thief really has the screen: its red fill shows.
                wait_until(lambda: ds.red_fraction(session.screenshot("taken")) > 0.9,
                           HOLD_MS / 1000, "the thief's red screen")
                released = thief.wait_for("released", HOLD_MS / 1000 + START_TIMEOUT)
                self.assertEqual(thief.program.wait(), 0, f"thief: {thief.lines()}")
                self.wait_for_frames(saver, frames.at(released), "after the display came back")
                back = self.wait_for_scene("after the display came back")
                self.assert_16_bit(back, "after the display came back")

            with self.subTest("another program in front: no frames, then drawing again"), \
                    ds.FrameTimeline(saver) as frames:
                start = time.monotonic()
                thief = ds.Helper(session, ds.thief_path(), f"focus {HOLD_MS}")
                taken = thief.wait_for("taken")
                released = thief.wait_for("released", HOLD_MS / 1000 + START_TIMEOUT)
                self.assertEqual(thief.program.wait(), 0, f"thief: {thief.lines()}")
                self.assertGreater(frames.between(start, taken), 0,
                                   "frames were presented before the thief came to the front")
                held = frames.between(taken + SWITCH_SECONDS, released - RELEASE_SECONDS)
                self.assertEqual(held, 0, "frames presented while the thief was in front")
                self.wait_for_frames(saver, frames.at(released), "once the thief was gone")
                self.wait_for_scene("once the thief was gone")

            session.key("Shift_L")
            self.assertEqual(saver.wait(), 0, "exit code")

    def test_draws_again_after_a_program_dies_holding_the_display(self):
        session = self.session
        desktop = session.desktop_mode()
        for name, last_word, end in DYING_THIEVES:
            with self.subTest(name), session.case():
                saver = session.saver("/s")
                window = saver.wait_for_full_screen_window()
                saver.wait_until_drawing()
                session.point_at(window["rect"])
                with ds.FrameTimeline(saver) as frames:
                    thief = ds.Helper(session, ds.thief_path(), f"exclusive {HOLD_MS} 32 {end}")
                    thief.wait_for("taken")
                    wait_until(lambda: ds.red_fraction(session.screenshot("taken")) > 0.9,
                               HOLD_MS / 1000, "the thief's red screen")
                    gone = thief.wait_for(last_word, HOLD_MS / 1000 + START_TIMEOUT)
                    thief.program.wait()
                    self.wait_for_frames(saver, frames.at(gone), f"after the thief was {name}")
                back = self.wait_for_scene(f"after the thief was {name}")
                self.assert_16_bit(back, f"after the thief was {name}")
                self.assertTrue(saver.alive(), "the saver runs on")
                session.key("Shift_L")
                self.assertEqual(saver.wait(), 0, "exit code after one key")
                changes = saver.display_changes()
                self.assertIn(changes[-1], ["restore", desktop],
                              f"the display back in the desktop's mode; changes {changes}")


if __name__ == "__main__":
    unittest.main()
