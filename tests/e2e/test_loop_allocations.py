"""While the saver runs, its message loop allocates nothing: no heap
allocation in thousands of turns of the loop, idle passes, frame timer and
frames included. loopcount.exe is the saver's own main window under an entry
that counts the allocations made through operator new (see loopcount.cpp)."""

import os
import re
import unittest

import harness

PASSES = 1000
_REPORT = re.compile(r"passes (\d+) frames (\d+) allocations (\d+)")


def loopcount_path():
    path = os.path.normpath(os.path.join(harness.probe_dir(), "..", "loopcount", "loopcount.exe"))
    if not os.path.exists(path):
        raise AssertionError(f"{path} has not been built")
    return path


class LoopAllocations(unittest.TestCase):

    def test_the_running_saver_allocates_nothing_per_turn_of_its_loop(self):
        with harness.Session("loop_allocations") as session:
            # The saver reads only its first argument; the second is the count's.
            saver = session.launch(loopcount_path(), f"/s {PASSES}")
            saver.wait_for_full_screen_window()
            self.assertEqual(saver.wait(harness.START_TIMEOUT), 0, "exit code")
            reports = [m for line in saver.output_lines() for m in [_REPORT.search(line)] if m]
            self.assertEqual(len(reports), 1, f"one report in {saver.output_lines()}")
            passes, frames, allocations = (int(g) for g in reports[0].groups())
            print(f"{passes} idle passes, {frames} frames, {allocations} allocations")
            self.assertEqual(passes, PASSES)
            self.assertGreater(frames, 0, "frames were drawn while counting")
            self.assertEqual(allocations, 0, "heap allocations while the saver ran")


if __name__ == "__main__":
    unittest.main()
