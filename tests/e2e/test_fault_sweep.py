"""The fault sweep: every DirectDraw and Direct3D call the saver makes fails
in turn, one run each, through the fault-injecting ddraw.dll, and the
person at the desk sees what the display component's failure handling
promises:

- A failure that ends the display component's initialisation shows the
  component's own text, once, in an error box, and initialisation stops
  there. In run mode the window then stays until a key, with the display
  back in the desktop's mode; in a mode that does not run, the program ends
  after the box.
- An optional call (the depth buffer, the clipper, a display mode with a
  fallback) leaves the saver running without it, as its effective options
  say: without a depth buffer no frame clears one.
- No result of a frame's device operation is examined: a call of a frame
  failing once, or on every frame, shows no box and the frames go on, the
  ground and the sky drawn in each; a surface reported lost once is restored
  by the next can-draw test, and the frames come back, also when a call of
  that restore fails; a texture that cannot take its picture again there
  shows its failure once, and the frames come back after it. Frames that
  come back draw the ground (its indexed list with all its vertices and
  indices) and the sky as the recording did, and the screen shows the scene
  again: sky, ridge and ground.
- A call of finalisation failing: the program still ends and gives the
  display back.
Every run ends with exit code 0, without a crash, with its display objects
released, in the desktop's display mode, and no draw reads an index outside
its vertices. In every run the calls that failed are the calls of the
recording that the case names. A run in which the host failed a call by
itself (Wine 10 on a loaded machine, at the primary surface) tests nothing
of its case and is made again.

The recorded run in run mode makes the calls that run_mode_calls.txt lists,
in that order: on one monitor, the start-up, every frame and the
finalisation are what they always were.

The cases are those of fault_cases.py, built from recorded runs; what a
start-up failure must lead to comes from fault_rules.py. Every recorded
call has its case: the sweep fails on a call no rule covers, and it counts
per phase the calls recorded and the cases that survived. They run
in parallel, each worker in a session of its own (QUELLMOOR_FAULT_WORKERS,
default 4); QUELLMOOR_FAULT_CASES=REGEX runs only the cases whose names it
finds, for example "preview" or "every frame".
"""

import os
import re
import time
import traceback
import unittest

import fault_cases as fc
import fault_rules as rules
import fault_support as fs
from fault_rules import RUN
from fault_support import FRAMES
from harness.process import COMMAND_TIMEOUT, END_TIMEOUT, START_TIMEOUT, wait_until
from harness.scene import wait_for_scene

CAPTION = "Quellmoor ScreenSaver"
CRASH = re.compile(r"Unhandled|page fault|winedbg|Backtrace", re.IGNORECASE)


# --- one run -------------------------------------------------------------------

class Run:
    """One case in its session: starts the saver with the fault and checks
    what follows. Each check raises AssertionError with what went wrong."""

    def __init__(self, session, desktop, case):
        self.session = session
        self.desktop = desktop
        self.case = case
        self.saver = fs.FaultySaver(session, case.mode, case.fault)
        self.program = self.saver.program
        self.log = self.saver.log

    # What the person sees.

    def boxes_seen(self):
        """The error boxes the saver showed so far, as launch.exe saw them."""
        return {w["hwnd"] for w in self.program.windows_seen() if w["class"] == "#32770"}

    def display_is_back(self, when):
        """The display in the desktop's mode: where the saver set a mode other
        than the desktop's, the last change Wine traced gives the desktop's
        back; where it set none, no change was traced at all."""
        desktop = "x".join(map(str, self.desktop))

        def mode_set():
            return any(c.method == "SetDisplayMode" and c.ok and c.arguments[0] != desktop
                       for c in self.log.update().calls)

        def back():
            changes = self.program.display_changes()
            if mode_set():
                return bool(changes) and changes[-1] in ("restore", self.desktop)
            return not changes
        # Wine's trace of the change may reach us a moment after the box.
        try:
            wait_until(back, COMMAND_TIMEOUT, "the display back")
        except AssertionError:
            raise AssertionError(f"the display is not back in the desktop's mode {when}: "
                                 f"changes {self.program.display_changes()}"
                                 + ("" if mode_set() else ", where the saver set no other mode"))

    def outcome(self):
        """The first thing that shows: a box, frames (run mode) or the end of
        the program (preview)."""
        def shown():
            if self.boxes_seen():
                return "box"
            if self.case.mode == RUN and self.saver.presents_after() >= FRAMES:
                return "runs"
            if not self.program.alive():
                return "ended"
            return None
        return wait_until(shown, START_TIMEOUT, "a box, frames or the end",
                          interval=0.05)

    def read_box(self):
        box = self.program.wait_for_message_box()
        if box.caption != CAPTION or len(box.texts) != 1 or box.buttons != ["OK"]:
            raise AssertionError(f"not the application's error box: {box}")
        return box

    def dismiss(self, box):
        self.session.point_at(box.rect)
        self.session.key("Return")
        wait_until(lambda: not self.program.alive() or not self.program.message_boxes(),
                   END_TIMEOUT, "the error box to close")

    def end_with_a_key(self):
        window = self.program.wait_for_full_screen_window()
        wait_until(lambda: self.session.probe()["foreground"] == window["hwnd"],
                   START_TIMEOUT, "the saver's window in front")
        self.session.point_at(window["rect"])
        self.session.key("Shift_L")
        self.ends()

    def ends(self, timeout=END_TIMEOUT):
        code = self.program.wait(timeout)
        if code != 0:
            raise AssertionError(f"exit code {code}")

    # What the call log shows.

    def uses_zbuffer(self):
        return any(c.method == "AddAttachedSurface" and "(zbuffer)" in " ".join(c.arguments)
                   and c.ok for c in self.log.calls)

    def check_frames_follow_the_options(self, runs):
        zbuffer = self.uses_zbuffer()
        if runs.zbuffer is not None and zbuffer != runs.zbuffer:
            raise AssertionError("a depth buffer was attached" if zbuffer else "no depth buffer")
        flags = {c.argument("flags") for c in self.log.calls if c.method == "Clear"}
        wanted = "0x3" if zbuffer else "0x1"
        if self.case.mode == RUN and not flags:
            raise AssertionError("no frame cleared its surfaces")
        if flags - {wanted}:
            raise AssertionError(f"frames clear with flags {sorted(flags)}, with"
                                 f"{'' if zbuffer else 'out'} a depth buffer")

    def check_textures_have_pictures(self):
        """Every texture a frame binds had its picture put in last time it
        was locked."""
        bound = {c.argument("texture") for c in self.log.calls if c.method == "SetTexture"}
        if not bound - {"none"}:
            raise AssertionError("no frame bound a texture")
        for texture in bound - {"none"}:
            locks = [c for c in self.log.calls if c.object == texture and c.method == "Lock"]
            if not locks or not locks[-1].ok:
                raise AssertionError(f"{texture} is drawn without its picture: locks {locks}")

    def check_stopped_there(self, fault):
        """After a failure that ends initialisation: no texture is made and
        the scene is not set up."""
        later = [c for c in self.log.after(fault) if c.kind in
                 ("DirectDraw CreateSurface texture", "Device SetViewport")]
        if later:
            raise AssertionError(f"initialisation went on after the failure: {later[0]}")

    def check_display_objects_released(self, when):
        released = {obj for _, obj in self.log.update().released}
        made = {c.made for c in self.log.calls if c.made and c.made.startswith("DirectDraw#")}
        if not made and any(c.method == "DirectDrawCreateEx" and c.ok for c in self.log.calls):
            raise AssertionError("DirectDraw was made, but the log names no object it made")
        if made - released:
            raise AssertionError(f"{sorted(made - released)} not released {when}")

    def check_named_calls_failed(self):
        """The calls that failed are those the case names: in their order,
        with their numbers (where it names them) and descriptions."""
        injected = self.log.update().injected()
        count = self.case.count
        if (count is not None and len(injected) != count) or len(injected) < len(self.case.named):
            raise AssertionError(f"{len(injected)} calls failed, where "
                                 f"{count or len(self.case.named)} were due: {injected[:4]}")
        for call, (number, description) in zip(injected, self.case.named):
            if (number is not None and call.number != number) or not description.fullmatch(
                    call.description):
                raise AssertionError(f"call {call} failed, where the case names "
                                     f"{number or ''} {description.pattern!r}")
        if self.case.count is None:
            others = [c for c in injected if c.description != injected[0].description]
            if others:
                raise AssertionError(f"a call described otherwise failed: {others[0]}")

    def check_tries_in_order(self):
        """A step that tries again makes its tries in the order its rules give:
        the drivers it opens, the modes it sets, up to the one that holds or
        the last."""
        if not self.case.tried:
            return
        kind, wanted = self.case.tried
        calls = self.log.update().calls
        first_present = next((i for i, c in enumerate(calls) if fs.is_present(c)), len(calls))
        made = [c.arguments[0] for c in calls[:first_present] if c.kind == kind]
        if made != wanted:
            raise AssertionError(f"the tries of {kind!r} were {made}, where the rules give {wanted}")

    def check_scene_back(self, fault):
        """After `fault`: a frame that draws the ground and the sky as the
        recording did and is presented, and the scene on the screen."""
        ground, sky = self.case.draws
        wanted = [ground, sky]
        for c in self.log.update().after(fault):
            if fs.is_present(c):
                if not wanted and c.ok:
                    break
                wanted = [ground, sky]
            elif wanted and c.ok and c.description == wanted[0]:
                wanted.pop(0)
        else:
            raise AssertionError(f"no frame after the fault draws {ground!r}, then {sky!r}, "
                                 "and is presented")
        wait_for_scene(self.session.screenshot, "the scene after the fault", interval=0.1)

    def check_draws_made(self, fault):
        """After `fault`, every frame still draws the ground and the sky (made,
        whatever their result: the draw may be the call that fails)."""
        after = self.log.update().after(fault)
        presents = sum(map(fs.is_present, after))
        for draw in self.case.draws:
            # The frame of the fault is presented after it, maybe drawn before.
            if sum(1 for c in after if c.description == draw) < presents - 1:
                raise AssertionError(f"the frames after the fault do not draw {draw!r}")

    def check_aftermath(self):
        self.display_is_back("at the end")
        self.check_display_objects_released("at the end")
        crashes = [m for m in self.program.wine_messages if CRASH.search(m)]
        if crashes:
            raise AssertionError(f"a crash: {crashes[:5]}")
        reads = [c for c in self.log.update().calls
                 if c.method == "DrawIndexedPrimitive" and c.argument("outofrange") != "0"]
        if reads:
            raise AssertionError(f"a draw reads indices outside its vertices: {reads[0]}")
        if not self.log.injected():
            raise AssertionError("the call to fail was never made")
        self.check_named_calls_failed()
        self.check_tries_in_order()

    # The phases.

    def startup(self):
        expected = self.case.outcome
        shown = self.outcome()
        if shown == "ended" and self.case.mode == RUN:
            raise AssertionError(f"the saver ended by itself, exit {self.program.process.returncode}")
        if shown == "box":
            box = self.read_box()
            if not isinstance(expected, rules.Box) or not expected.text.fullmatch(box.texts[0]):
                raise AssertionError(f"{box.texts[0]!r} shown, where {expected} was due")
            self.check_stopped_there(self.log.injected()[-1])
            if expected.undone:
                self.display_is_back("while the error box is up")
                self.check_display_objects_released("while the error box is up")
            self.dismiss(box)
            if self.case.mode == RUN:
                if not self.program.keeps_running():
                    raise AssertionError("the saver ended by itself after the error box")
                self.end_with_a_key()
            else:
                self.ends(START_TIMEOUT)
            if len(self.boxes_seen()) != 1:
                raise AssertionError(f"{len(self.boxes_seen())} error boxes")
            return f"the box {box.texts[0]!r}"
        if not isinstance(expected, rules.Runs):
            raise AssertionError(f"the saver came up, where {expected} was due")
        if self.case.mode == RUN:
            self.end_with_a_key()
            self.check_textures_have_pictures()
        else:
            self.ends(START_TIMEOUT)
        self.check_frames_follow_the_options(expected)
        if self.boxes_seen():
            raise AssertionError("an error box")
        if self.case.mode == RUN:
            return "ran" + ("" if self.uses_zbuffer() else " without a depth buffer")
        return "ended without a box"

    def frame(self, every):
        fault = self.saver.wait_for_fault()
        lost = fault.method == "IsLost"
        if every and lost:
            # The surface stays lost: the can-draw test keeps restoring it.
            self.saver.wait_for(lambda log: len(log.injected()) >= FRAMES,
                                "the can-draw test to ask again and again")
        elif every:
            self.saver.wait_for(lambda log: sum(map(fs.is_present, log.after(fault))) >= FRAMES,
                                "frames going on")
            self.check_draws_made(fault)
        else:
            self.saver.wait_for(lambda log: self.saver.presents_after(fault) >= FRAMES,
                                "frames coming back")
            if lost and not any(c.method == "RestoreAllSurfaces" and c.ok
                                for c in self.log.after(fault)):
                raise AssertionError("the surface reported lost was not restored")
            self.check_scene_back(fault)
        if self.boxes_seen():
            raise AssertionError("an error box")
        self.end_with_a_key()
        if not every:
            self.check_textures_have_pictures()
        if every and lost:
            return "kept restoring"
        return "frames went on" if every else "frames came back"

    def restore(self):
        self.saver.wait_for(lambda log: len(log.injected()) >= 2, "the call of the restore")
        fault = self.log.injected()[-1]
        self.saver.wait_for(lambda log: self.saver.presents_after(fault) >= FRAMES,
                            "frames coming back")
        self.check_scene_back(fault)
        if self.boxes_seen():
            raise AssertionError("an error box")
        self.end_with_a_key()
        self.check_textures_have_pictures()
        return "frames came back"

    def restore_with_an_error(self):
        """The restore's error is shown once; the frames come back after it,
        with the textures' pictures."""
        self.saver.wait_for(lambda log: len(log.injected()) >= 2, "the call of the restore")
        box = self.read_box()
        if not self.case.outcome.text.fullmatch(box.texts[0]):
            raise AssertionError(f"{box.texts[0]!r} shown, where {self.case.outcome} was due")
        self.dismiss(box)
        fault = self.log.injected()[-1]
        self.saver.wait_for(lambda log: self.saver.presents_after(fault) >= FRAMES,
                            "frames coming back after the error box")
        self.check_scene_back(fault)
        self.end_with_a_key()
        self.check_textures_have_pictures()
        if len(self.boxes_seen()) != 1:
            raise AssertionError(f"{len(self.boxes_seen())} error boxes")
        return f"the box {box.texts[0]!r}, then frames came back"

    def finalisation(self):
        if self.case.mode == RUN:
            self.saver.wait_for(lambda log: self.saver.presents_after() >= FRAMES, "frames")
            self.end_with_a_key()
        else:
            self.ends(START_TIMEOUT)
        if self.boxes_seen():
            raise AssertionError("an error box")
        return "ended"

    def check(self):
        """What was seen, in a few words."""
        if self.case.phase.startswith("start-up"):
            seen = self.startup()
        elif self.case.phase.endswith("frame"):
            seen = self.frame(every=self.case.phase == "every frame")
        elif self.case.phase == "restore":
            seen = self.restore()
        elif self.case.phase == "restore, with an error":
            seen = self.restore_with_an_error()
        else:
            seen = self.finalisation()
        self.check_aftermath()
        return seen


def run_case(session, desktop, case):
    """Run(...).check(), made again where the host disturbed the run; what
    it saw, with the host's failures of the runs made again."""
    disturbed = []
    for attempt in range(fs.DISTURBED_RUNS):
        with session.case():
            run = Run(session, desktop, case)
            try:
                seen = run.check()
                return seen + (f" (run again after the host failed {disturbed})" if disturbed else "")
            except AssertionError:
                failed = fs.host_failures(run.log.update())
                if not failed or attempt + 1 == fs.DISTURBED_RUNS:
                    raise
                disturbed.append(failed[0].description)


# --- the sweep -----------------------------------------------------------------

def workers():
    return max(1, int(os.environ.get("QUELLMOOR_FAULT_WORKERS", "4")))


def problem(case, error):
    if isinstance(error, AssertionError):
        return f"{case}: {error}"
    return f"{case}: {''.join(traceback.format_exception(error)).strip()}"


RUN_MODE_CALLS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "run_mode_calls.txt")


def run_mode_calls():
    """The calls run_mode_calls.txt lists: {part: [description, ...]}."""
    parts = {}
    with open(RUN_MODE_CALLS) as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("["):
                part = parts.setdefault(line.strip("[]"), [])
            elif line and not line.startswith("#"):
                part.append(line)
    return parts


class FaultSweep(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.started = time.monotonic()
        cls.recording = fc.recorded_phases()

    def test_one_monitor_makes_the_calls_it_always_made(self):
        run, _, _ = self.recording
        listed = run_mode_calls()
        self.assertEqual([c.description for c in run.startup], listed["start-up"], "start-up")
        for k, frame in enumerate(run.frames):
            self.assertEqual([c.description for c in frame], listed["frame"], f"frame {k}")
        self.assertEqual([c.description for c in run.finalisation], listed["finalisation"],
                         "finalisation")

    def test_every_call_failing_in_turn_is_survived(self):
        started = self.started
        run, platform, phases = self.recording
        without = [f"{phase}: {why}" for phase in phases for why in phase.without_case]
        # Each recorded call is in a phase (recorded_phases checks that) and
        # has its case there.
        self.assertEqual(without, [], "recorded calls without a case")

        cases = [case for phase in phases for case in phase.cases]
        only = os.environ.get("QUELLMOOR_FAULT_CASES")
        if only:
            cases = [c for c in cases if re.search(only, repr(c))]
        results = fs.in_sessions([lambda s, d, c=c: run_case(s, d, c) for c in cases],
                                 workers())
        problems = [problem(c, r) for c, r in zip(cases, results) if isinstance(r, Exception)]
        survived = {id(c) for c, r in zip(cases, results) if not isinstance(r, Exception)}

        print()
        for case, result in zip(cases, results):
            print(f"  {case}: {'FAILED' if isinstance(result, Exception) else result}")
        periodic = sorted({c.description for f in run.frames for c in f}
                          - {c.description for c in run.frames[1]})
        print(f"recorded: {len(run.frames)} frames in {fs.RECORD_SECONDS} s"
              + (f", calls not made in every frame: {periodic}" if periodic else "")
              + f"; drivers listed {platform.drivers}, modes listed {platform.modes}")
        for phase in phases:
            print(f"  {phase}: {sum(id(c) in survived for c in phase.cases)}/{len(phase.calls)} "
                  f"{phase.unit} survived")
        print(f"{len(survived)}/{len(cases)} cases survived "
              f"({time.monotonic() - started:.0f} s, {workers()} sessions at once)")
        self.assertEqual(problems, [], "\n".join(problems))


if __name__ == "__main__":
    unittest.main()
