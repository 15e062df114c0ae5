"""The saver's heap, watched by heapwatch.exe: the saver's own main window
under an entry that counts the allocations made through operator new and
fills the memory they give with garbage (see heapwatch.cpp).

While the saver runs, its message loop allocates nothing: no heap allocation
in a thousand turns of the loop, idle passes, frame timer and frames
included. And the frames drawn after a texture could not be made, which
ends initialisation before the geometry is built, draw nothing and read
nothing outside the geometry arrays, even on memory that held garbage."""

import os
import re
import unittest

import fault_support
import harness

PASSES = 1000
# Frames enough to show that frames are drawn.
FRAMES = 20
# The warm-up and the counted passes draw about a thousand frames, which on
# the software renderer of a loaded machine take minutes: a guard against a
# hang, not a measure.
LOOP_TIMEOUT = 300
_REPORT = re.compile(r"passes (\d+) frames (\d+) allocations (\d+)")


def heapwatch_path():
    return harness.helper_path("heapwatch", "heapwatch.exe")


class Heap(unittest.TestCase):

    def test_the_running_saver_allocates_nothing_per_turn_of_its_loop(self):
        with harness.Session("loop_allocations") as session:
            # The saver reads only its first argument; the second is the count's.
            saver = session.launch(heapwatch_path(), f"/s {PASSES}")
            saver.wait_for_full_screen_window()
            self.assertEqual(saver.wait(LOOP_TIMEOUT), 0, "exit code")
            reports = [m for line in saver.output_lines() for m in [_REPORT.search(line)] if m]
            self.assertEqual(len(reports), 1, f"one report in {saver.output_lines()}")
            passes, frames, allocations = (int(g) for g in reports[0].groups())
            print(f"{passes} idle passes, {frames} frames, {allocations} allocations")
            self.assertEqual(passes, PASSES)
            self.assertGreater(frames, 0, "frames were drawn while counting")
            self.assertEqual(allocations, 0, "heap allocations while the saver ran")

    def test_frames_after_a_texture_failure_draw_nothing_and_read_within_the_arrays(self):
        with harness.Session("heap_texture") as session:
            saver = fault_support.FaultySaver(
                session, f"/s {PASSES}", {"QM_FAULT_MATCH": "DirectDraw#1 CreateSurface texture*"},
                program=heapwatch_path())
            box = saver.program.wait_for_message_box()
            self.assertEqual(box.texts, ["Texture cannot be initialized."])
            session.point_at(box.rect)
            session.key("Return")

            def draws(log):
                return [c for c in log.calls if c.method in ("DrawIndexedPrimitive", "DrawPrimitive")]
            saver.wait_for(lambda log: len(draws(log)) >= 2 * FRAMES, "frames after the error box")
            shot = session.screenshot("unbuilt")
            self.assertEqual(shot.distinct_colours(), {(0, 0, 0)},
                             f"nothing but the cleared screen: {shot.path}")
            self.assertEqual(saver.program.wait(LOOP_TIMEOUT), 0, "exit code")
            drawn = draws(saver.log.update())
            self.assertGreater(len(drawn), 0)
            outside = [c for c in drawn if c.argument("outofrange") != "0"]
            self.assertEqual(len(outside), 0, f"draws that read an index outside the vertices, "
                             f"of {len(drawn)}: {outside[:2]}")
            self.assertEqual({c.argument("maxindex") for c in drawn if c.method == "DrawIndexedPrimitive"},
                             {"0"}, "the terrain's indices, never built, are all 0")


if __name__ == "__main__":
    unittest.main()
