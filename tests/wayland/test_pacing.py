"""quellmoor-wayland's frames: no more often than its frame budget
(--delay), and none while its surface is out of sight (its window on a
workspace not shown; an output turned off, where the compositor can), with
frames back when it shows again. Frames are counted as the frame callbacks
it asks for (WAYLAND_DEBUG=1); the counter is shown to see frames come."""

import re
import time
import unittest

from harness.process import START_TIMEOUT, wait_until
from harness.sway import Sway, wait_for_scene

WATCH_SECONDS = 2.0


def frames_over(sway, saver, seconds=WATCH_SECONDS):
    before, start = sway.frames_requested(saver), time.monotonic()
    time.sleep(seconds)
    return sway.frames_requested(saver) - before, time.monotonic() - start


def gaps_after_commits(output):
    """The seconds from each frame's commit to the next frame callback asked
    for, from a log of WAYLAND_DEBUG=1 (one surface); the commits of its
    set-up, before its first frame, left out. libwayland pads its stamps
    (milliseconds of a clock) to seven digits with blanks."""
    gaps, committed, drawn = [], None, False
    for stamp, request in re.findall(r"^\[\s*(\d+\.\d+)\][^\n]*?-> wl_surface[@#]\d+\.(frame|commit)\(",
                                     output, re.MULTILINE):
        if request == "commit":
            committed = float(stamp) / 1000 if drawn else None
        elif not drawn:
            drawn = True
        elif committed is not None:
            gaps.append(float(stamp) / 1000 - committed)
            committed = None
    return gaps


class Pacing(unittest.TestCase):

    def test_no_more_frames_than_the_budget_gives(self):
        with Sway("budget") as sway:
            with sway.saver(["--delay", "250000"], WAYLAND_DEBUG=1) as saver:
                wait_for_scene(sway, "the scene")
                frames, seconds = frames_over(sway, saver)
                self.assertLessEqual(frames, seconds / 0.25 + 1, f"{frames} frames in {seconds:.1f} s")
                self.assertGreaterEqual(frames, 3, f"{frames} frames in {seconds:.1f} s")

    def test_the_budget_runs_from_the_end_of_a_frame(self):
        # As the X11 hack sleeps its whole delay after each frame: the next
        # frame is not begun before the delay has passed since the last one
        # was committed (its swap), however long the drawing took. Its
        # first request is the frame callback asked for before its swap.
        delay = 0.1
        with Sway("after") as sway:
            with sway.saver(["--delay", str(int(delay * 1e6))], WAYLAND_DEBUG=1) as saver:
                wait_for_scene(sway, "the scene")
                time.sleep(WATCH_SECONDS)
                gaps = gaps_after_commits(saver.output())
        self.assertGreaterEqual(len(gaps), 5, f"frames seen: {gaps}")
        # libwayland stamps its lines to the microsecond from another clock.
        self.assertGreaterEqual(min(gaps), delay - 0.0005,
                                f"seconds from a commit to the next frame's start: {gaps}")

    def test_a_hidden_surface_draws_nothing_and_frames_come_back(self):
        with Sway("hidden") as sway:
            with sway.saver(["--window"], WAYLAND_DEBUG=1) as saver:
                wait_for_scene(sway, "the scene in its window")
                frames, _ = frames_over(sway, saver, 1.0)
                self.assertGreater(frames, 2, "the counter sees no frames while it shows")
                sway.swaymsg("workspace 2")
                time.sleep(0.2)  # a frame asked for before the switch may still come
                frames, seconds = frames_over(sway, saver)
                self.assertLessEqual(frames, 1, f"{frames} frames in {seconds:.1f} s out of sight")
                sway.swaymsg("workspace 1")
                start = sway.frames_requested(saver)
                wait_until(lambda: sway.frames_requested(saver) >= start + 3, START_TIMEOUT,
                           "frames once shown again")

    def test_an_output_turned_off_draws_nothing_where_the_compositor_can_turn_it_off(self):
        with Sway("power", outputs=2) as sway:
            with sway.saver([], WAYLAND_DEBUG=1) as saver:
                for output in ("HEADLESS-1", "HEADLESS-2"):
                    wait_for_scene(sway, f"the scene on {output}", output=output)
                turned_off = any('"success": true' in sway.swaymsg(
                    f"output HEADLESS-2 {word} off", check=False) for word in ("power", "dpms"))
                import json
                state = [o for o in json.loads(sway.swaymsg("-r", "-t", "get_outputs"))
                         if o["name"] == "HEADLESS-2"][0]
                if not turned_off or state.get("power", state.get("dpms", True)):
                    print(f"sway {sway.version()} cannot turn a headless output off here")
                    return
                time.sleep(0.2)  # a frame asked for before may still come
                # Of the two surfaces, one goes on asking for frames and
                # the other asks for none (one at most, in flight).
                before = sway.frames_by_surface(saver)
                time.sleep(WATCH_SECONDS)
                after = sway.frames_by_surface(saver)
                grown = sorted(after.get(k, 0) - before.get(k, 0) for k in after)
                self.assertEqual(len(grown), 2, after)
                self.assertLessEqual(grown[0], 1, f"frames on each surface with one off: {grown}")
                self.assertGreater(grown[1], 2, f"frames on each surface with one off: {grown}")
                self.assertTrue(saver.alive())


if __name__ == "__main__":
    unittest.main()
