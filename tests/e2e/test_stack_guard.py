"""The stack protector's guard of the running saver is made at its start,
without a DLL (app/Entry.cpp): read from the saver's memory while its About
window shows, it is set (not 0, which it is until its entry seeds it), has a
zero low byte (a string copied over it ends there) and differs from one run
to the next.

The guard's place is read from the saver's own code (harness.pe: the
quadword its guarded functions load), its value by guardreader.exe
(tests/e2e/guardreader), a program in the same Wine prefix."""

import re
import unittest

from harness.build import helper_path, scr_path
from harness.pe import stack_guard_rva
from harness.saver import is_about
from harness.session import Session

RUNS = 2


class StackGuard(unittest.TestCase):

    def test_the_guard_is_seeded_in_each_run_and_differs_between_runs(self):
        with open(scr_path(), "rb") as f:
            rva = stack_guard_rva(f.read())
        reader = helper_path("guardreader", "guardreader.exe")
        guards = []
        with Session("guard") as session:
            for _ in range(RUNS):
                with session.case():
                    saver = session.saver("/c")
                    about = saver.wait_for_window(is_about, "the About window")
                    said = session.wine(reader, str(saver.pid), hex(rva))
                    value = re.search(r"^([0-9a-f]{16})\r?$", said, re.M)
                    self.assertTrue(value, f"guardreader said {said!r}")
                    guards.append(int(value.group(1), 16))
                    session.point_at(about["rect"])
                    session.key("Escape")
                    self.assertEqual(saver.wait(), 0, "exit code")
        shown = [f"{guard:#018x}" for guard in guards]
        print("guards:", shown)
        self.assertNotIn(0, guards, shown)
        self.assertEqual([guard & 0xff for guard in guards], [0] * RUNS, shown)
        self.assertEqual(len(set(guards)), RUNS, shown)


if __name__ == "__main__":
    unittest.main()
