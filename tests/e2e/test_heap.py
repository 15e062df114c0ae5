"""The saver's heap, watched by heapwatch.exe: the saver's own main window
under an entry that counts every call the program's own code makes to a
function that takes heap memory (see heapwatch.cpp): operator new and new[];
the C runtime's malloc, calloc, realloc, _aligned_malloc, _aligned_realloc,
_recalloc, _strdup and _wcsdup; and the Win32 heap functions HeapAlloc and
HeapReAlloc of any heap, LocalAlloc, LocalReAlloc, GlobalAlloc and
GlobalReAlloc. The memory operator new gives is filled with garbage.
Before it counts, heapwatch checks itself: it names the allocators whose
import slots it patched, and one call through each must count once.

While the saver runs, its message loop allocates nothing: no call of any of
those in a thousand turns of the loop, idle passes, frame timer and frames
included, the other monitor's frames too (the saver runs on a desk of two
monitors, which takes every path one monitor takes), while the pointer
moves over the saver (which does not end it) and a plain Tab is pressed
(which does not end it either). And the frames
drawn after a texture could not be made, which ends initialisation before
the geometry is built, draw nothing and read nothing outside the geometry
arrays, even on memory that held garbage."""

import time
import unittest

import fault_support
from harness.build import helper_path
from harness.process import wait_until
from harness.session import Session

PASSES = 1000
# Frames enough to show that frames are drawn.
FRAMES = 20
# The warm-up and the counted passes draw about a thousand frames, which on
# the software renderer of a loaded machine take minutes: a guard against a
# hang, not a measure.
LOOP_TIMEOUT = 300
# The allocators heapwatch.exe counts, in the order of its report.
ALLOCATORS = ["new", "malloc", "calloc", "realloc", "_aligned_malloc", "_aligned_realloc",
              "_recalloc", "_strdup", "_wcsdup", "HeapAlloc", "HeapReAlloc", "LocalAlloc",
              "LocalReAlloc", "GlobalAlloc", "GlobalReAlloc"]
# The allocators heapwatch.exe must watch at least: operator new, and the C
# runtime's and Win32's that the saver's code (the C++ runtime's included)
# does call.
WATCHED = ["new", "malloc", "calloc", "realloc", "HeapAlloc"]
# Mouse moves and plain Tabs the loop takes while it counts (heapwatch.exe
# counts on until it has seen as many of each).
INPUTS = 4
# Pointer positions, a few pixels apart, to move among.
WIGGLE = [(0, 0), (7, 3), (3, 9), (-5, 4)]


def heapwatch_path():
    return helper_path("heapwatch", "heapwatch.exe")


class Heap(unittest.TestCase):

    def test_the_running_saver_allocates_nothing_per_turn_of_its_loop(self):
        with Session("loop_allocations", monitors=2) as session:
            # The saver reads only its first argument; the others are the count's.
            saver = session.launch(heapwatch_path(), f"/s {PASSES} {INPUTS}")
            window = saver.wait_for_full_screen_window()
            wait_until(lambda: "counting" in saver.output_lines() or saver.finished(),
                       LOOP_TIMEOUT, "heapwatch to start counting")
            left, top, right, bottom = window["rect"]
            x, y = (left + right) // 2, (top + bottom) // 2
            # Input while it counts, until it has counted: the pointer moves
            # over the saver and a plain Tab is pressed, neither of which ends it.
            turn = 0
            deadline = time.monotonic() + LOOP_TIMEOUT
            while not saver.finished() and time.monotonic() < deadline:
                dx, dy = WIGGLE[turn % len(WIGGLE)]
                session.move(x + dx, y + dy)
                session.key("Tab")
                turn += 1
                time.sleep(0.1)
            self.assertEqual(saver.wait(), 0, "exit code")
            self.assertCountsItself(saver.output_lines())
            report = next((line.split() for line in saver.output_lines()
                           if line.startswith("passes ")), None)
            self.assertIsNotNone(report, f"a report in {saver.output_lines()}")
            counts = dict(zip(report[::2], (int(n) for n in report[1::2])))
            print(" ".join(f"{k} {v}" for k, v in counts.items()))
            self.assertEqual(list(counts)[:4], ["passes", "frames", "moves", "tabs"])
            self.assertEqual(list(counts)[4:], ALLOCATORS, "the allocators counted")
            self.assertGreaterEqual(counts["passes"], PASSES)
            self.assertGreater(counts["frames"], 0, "frames were drawn while counting")
            self.assertGreaterEqual(saver.gdi_presents(), counts["frames"],
                                    "the second monitor drew a frame each pass")
            self.assertGreaterEqual(counts["moves"], INPUTS, "mouse moves taken while counting")
            self.assertGreaterEqual(counts["tabs"], INPUTS, "plain Tabs taken while counting")
            made = {name: counts[name] for name in ALLOCATORS if counts[name]}
            self.assertEqual(made, {}, f"heap allocations in {counts['passes']} passes of the "
                             "saver's loop")

    def assertCountsItself(self, lines):
        """heapwatch's own check, before it counts: the allocators it watches
        and one call through each, counted once."""
        patched = next((line.split()[1:] for line in lines if line.startswith("patched")), None)
        self.assertIsNotNone(patched, f"which allocators heapwatch watches, in {lines}")
        missing = [name for name in WATCHED if name not in patched]
        self.assertEqual(missing, [], f"allocators the saver calls that heapwatch does not "
                         f"watch (it watches {patched})")
        report = next(line.split()[1:] for line in lines if line.startswith("selftest"))
        counted = dict(zip(report[::2], (int(n) for n in report[1::2])))
        self.assertEqual(counted, {name: 1 for name in patched},
                         "what one call through each watched allocator counted")

    def test_frames_after_a_texture_failure_draw_nothing_and_read_within_the_arrays(self):
        with Session("heap_texture") as session:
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
