"""The fault sweep of the other monitors: on a desk of two, every call of
the second monitor's device fails in turn, one run each, through the
fault-injecting ddraw.dll (see test_fault_sweep.py), and the person sees
what the monitors promise:

- A set-up call of the monitor's device without a fallback failing leaves
  that monitor black, its device released, while the primary draws on.
- A call with a fallback (the drivers' list, the primary surface and
  clipper of the copy by Blt), or whose result nothing examines, failing
  leaves the monitor drawing.
- A call of the monitor's frame, or of restoring its lost surfaces, failing
  once: its frames come back and it shows the scene again; a texture that
  cannot take its picture again leaves it black.
- A call of its finalisation failing: the saver still ends.
- The primary's surface lost in every frame (as while another program
  holds the display): neither the primary nor the second monitor presents
  a frame.
Never an error box; the primary keeps drawing; a key ends the saver with
exit code 0, without a crash, with every display object released and the
display back in the desktop's mode; the calls that failed are those the
case names. Every recorded call of the monitor has its case
(monitor_fault_cases.py). QUELLMOOR_FAULT_CASES=REGEX runs only the cases
whose names it finds; QUELLMOOR_FAULT_WORKERS sessions at once (default 4).
"""

import os
import re
import time
import unittest

import fault_support as fs
import monitor_fault_cases as mc
import test_fault_sweep as sweep
from fault_support import FRAMES
from harness.scene import scene_faults, wait_for_picture


class MonitorRun(sweep.Run):
    """One case on a desk of two monitors."""

    def __init__(self, session, desktop, case, phases):
        super().__init__(session, desktop, case)
        self.phases = phases
        self.second = session.monitors[1]

    def wait_for_desk(self, second):
        """One screenshot showing the scene on the primary and, on the second
        monitor, the scene (`second` SCENE_BACK), black (COVERED) or anything."""
        primary, rect = self.session.monitors

        def faults(image):
            found = [f"the primary: {f}" for f in scene_faults(image.crop(primary))]
            part = image.crop(rect)
            if second == mc.COVERED and part.distinct_colours(step=4) != {(0, 0, 0)}:
                found.append("the second monitor is not black")
            if second == mc.SCENE_BACK:
                found += [f"the second monitor: {f}" for f in scene_faults(part)]
            return found
        wait_for_picture(self.session.screenshot, faults, f"the desk with the second monitor {second}",
                         interval=0.1)

    def frames_after(self, fault, monitor):
        """Waits for frames of the primary and, with `monitor`, of the second
        monitor after the fault."""
        log = self.log

        def drawn(count):
            if self.boxes_seen():
                raise AssertionError(f"an error box: {self.program.message_boxes()}")
            return count(log, fault) >= FRAMES
        self.saver.wait_for(lambda _: drawn(self.phases.primary_presents_after),
                            "the primary's frames going on")
        if monitor:
            self.saver.wait_for(lambda _: drawn(self.phases.presents_after),
                                "the second monitor's frames going on")

    def check_covered(self, fault):
        made = {c.made for c in self.log.update().calls
                if c.method == "DirectDrawCreateEx" and c.made not in (None, "none")}
        self.saver.wait_for(lambda log: made - {"DirectDraw#1"} <= {o for _, o in log.released},
                            "the second monitor's DirectDraw released")
        drawn = self.phases.presents_after(self.log, fault)
        if drawn:
            raise AssertionError(f"{drawn} frames of the black monitor presented")

    def check_nothing_drawn(self, fault):
        self.saver.wait_for(lambda log: len(log.injected()) >= FRAMES,
                            "the primary's can-draw test to ask again and again")
        drawn = (self.phases.primary_presents_after(self.log, fault),
                 self.phases.presents_after(self.log, fault))
        if drawn != (0, 0):
            raise AssertionError(f"frames presented on the primary and the second monitor while "
                                 f"the primary's surface was lost: {drawn}")
        if self.boxes_seen():
            raise AssertionError("an error box")
        self.end_with_a_key()
        self.check_aftermath()
        return self.case.outcome

    def check(self):
        outcome = self.case.outcome
        if outcome == mc.NOTHING_DRAWS:
            return self.check_nothing_drawn(self.saver.wait_for_fault())
        # A call of finalisation is made once the key has been pressed.
        fault = self.saver.wait_for_fault() if outcome != mc.ENDS else None
        self.frames_after(fault, monitor=outcome in (mc.DRAWS, mc.SCENE_BACK))
        if outcome == mc.COVERED:
            self.check_covered(fault)
        if (self.case.phase.endswith("frame") and fault.method == "IsLost"
                and not any(c.method == "RestoreAllSurfaces" and c.ok
                            and c.object in self.phases.objects for c in self.log.after(fault))):
            raise AssertionError("the monitor's surface reported lost was not restored")
        self.wait_for_desk(outcome)
        if self.boxes_seen():
            raise AssertionError("an error box")
        self.end_with_a_key()
        self.check_aftermath()
        return outcome


def run_case(session, desktop, case, phases):
    """MonitorRun(...).check(), made again where the host disturbed the run."""
    for attempt in range(fs.DISTURBED_RUNS):
        with session.case():
            run = MonitorRun(session, desktop, case, phases)
            try:
                return run.check()
            except AssertionError:
                if not fs.host_failures(run.log.update()) or attempt + 1 == fs.DISTURBED_RUNS:
                    raise


class MonitorFaults(unittest.TestCase):

    def test_every_call_of_the_second_monitors_device_failing_in_turn_is_survived(self):
        started = time.monotonic()
        phases, cases, without = mc.recorded_cases()
        self.assertEqual(without, [], "recorded calls of the monitor without a case")
        only = os.environ.get("QUELLMOOR_FAULT_CASES")
        if only:
            cases = [c for c in cases if re.search(only, repr(c))]
        results = fs.in_sessions([lambda s, d, c=c: run_case(s, d, c, phases) for c in cases],
                                 sweep.workers(), monitors=2, name="monitor_faults")
        problems = [sweep.problem(c, r) for c, r in zip(cases, results) if isinstance(r, Exception)]
        print()
        for case, result in zip(cases, results):
            print(f"  {case}: {'FAILED' if isinstance(result, Exception) else result}")
        for phase in ("set-up", "frame", "restore", "finalisation", "the primary's surface lost"):
            mine = [r for c, r in zip(cases, results) if c.phase == f"two monitors, {phase}"]
            print(f"  {phase}: {sum(not isinstance(r, Exception) for r in mine)}/{len(mine)} "
                  "cases survived")
        print(f"{len(cases) - len(problems)}/{len(cases)} cases survived "
              f"({time.monotonic() - started:.0f} s, {sweep.workers()} sessions at once)")
        self.assertEqual(problems, [], "\n".join(problems))


if __name__ == "__main__":
    unittest.main()
