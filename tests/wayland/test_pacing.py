"""quellmoor-wayland's frames: no more often than its frame budget
(--delay), and none while its surface is out of sight (its window on a
workspace not shown; an output turned off, where the compositor can), with
frames back when it shows again. Frames are counted as the frame callbacks
it asks for (WAYLAND_DEBUG=1); the counter is shown to see frames come."""

import time
import unittest

from harness.process import START_TIMEOUT, wait_until
from harness.sway import Sway, wait_for_scene

WATCH_SECONDS = 2.0


def frames_over(sway, saver, seconds=WATCH_SECONDS):
    before, start = sway.frames_requested(saver), time.monotonic()
    time.sleep(seconds)
    return sway.frames_requested(saver) - before, time.monotonic() - start


class Pacing(unittest.TestCase):

    def test_no_more_frames_than_the_budget_gives(self):
        with Sway("budget") as sway:
            with sway.saver(["--delay", "250000"], WAYLAND_DEBUG=1) as saver:
                wait_for_scene(sway, "the scene")
                frames, seconds = frames_over(sway, saver)
                self.assertLessEqual(frames, seconds / 0.25 + 1, f"{frames} frames in {seconds:.1f} s")
                self.assertGreaterEqual(frames, 3, f"{frames} frames in {seconds:.1f} s")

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
                both, _ = frames_over(sway, saver, 1.0)
                turned_off = any('"success": true' in sway.swaymsg(
                    f"output HEADLESS-2 {word} off", check=False) for word in ("power", "dpms"))
                import json
                state = [o for o in json.loads(sway.swaymsg("-r", "-t", "get_outputs"))
                         if o["name"] == "HEADLESS-2"][0]
                if not turned_off or state.get("power", state.get("dpms", True)):
                    print(f"sway {sway.version()} cannot turn a headless output off here")
                    return
                time.sleep(0.2)
                one, _ = frames_over(sway, saver, 1.0)
                self.assertLess(one, both * 0.75, f"{both} frames a second on two outputs, "
                                f"{one} with one off")
                self.assertTrue(saver.alive())


if __name__ == "__main__":
    unittest.main()
