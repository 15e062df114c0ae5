"""The cases of the fault sweep (test_fault_sweep.py): which call fails, in
which run, which calls of the recording that names, and what the display
component's failure rules (fault_rules.py) make of it.

Start-up calls fail one by one; the start-up steps that try again (the
display drivers, the display modes) fail on their first two, three, ...
tries up to the last, and the lists that only a failed first try asks for
fail after it; each call of a frame fails once, and each distinct one on
every frame from then on; each call of restoring lost surfaces fails on one
restore; each call of finalisation fails at the end. The calls come from
recorded runs (fault_support.Phases).

Every phase has the calls of its recording (`Phase.calls`, each under a
key), and each of its cases names one of them: the sweep checks that every
recorded call has a case, and each case checks in the log of its run that
the call that failed is the one it names, and for a step that tries again,
that its tries (the drivers opened, the modes set) came in the order the
rules give.
"""

import dataclasses
import re

import fault_rules as rules
import fault_support as fs
from fault_rules import RUN, PREVIEW, RUNS, NO_TEXTURE
from fault_support import FRAMES


def pattern_text(pattern):
    """A description pattern of the fault DLL (`*` for any text) as a regex."""
    return re.compile(".*".join(re.escape(part) for part in pattern.split("*")))


@dataclasses.dataclass(eq=False)
class Case:
    """One run of the sweep: in `mode`, in `phase`, the call(s) `what` fail
    as `fault` (QM_FAULT_* variables) says. `named`: what the calls that
    fail must be, in order, as (number or None, description regex);
    `count`: how many calls fail (None: at least those named). `call`: the
    recorded call it fails, where it is one; `outcome`: what the saver must
    show (start-up and restore cases); `tried`: the tries a step that tries
    again makes (see tries_made)."""

    mode: str
    phase: str
    key: object
    what: str
    fault: dict
    named: list
    count: int | None = 1
    call: object = None
    outcome: object = None
    tried: object = None

    def __repr__(self):
        mode = "run mode" if self.mode == RUN else "preview"
        return f"{mode}, {self.phase}: {self.what}"


def exactly(call):
    return call.number, re.compile(re.escape(call.description))


# The call that makes each try of a step that tries again, and what it shows
# of the try: the driver it opens, the mode it sets.
TRY_CALLS = {
    rules.DRIVER: ("ddraw DirectDrawCreateEx", lambda driver: f"driver={driver}"),
    rules.MODE: ("DirectDraw SetDisplayMode", lambda mode: "{}x{}x{}".format(*mode)),
    rules.PRIMARY: ("DirectDraw CreateSurface primary", lambda _: "primary"),
}


def tries_made(step, failed, mode, platform):
    """The tries a step makes before start-up goes on or ends when its first
    `failed` tries fail: (the kind of the call that makes each, what each of
    those calls shows of its try, in order)."""
    kind, shown = TRY_CALLS[step]
    return kind, [shown(t) for t in rules.tries(step, mode, platform)[:failed + 1]]


def try_named(step, kind, pattern, attempt):
    """The failing call of a try, as exactly as its description tells the
    try: the driver a DirectDraw is made on, the mode set; the calls made on
    a try's DirectDraw or Direct3D tell their try by the object's number."""
    if kind == "ddraw DirectDrawCreateEx":
        return None, re.compile(re.escape(f"ddraw DirectDrawCreateEx {attempt} iid=IDirectDraw7"))
    if kind == "DirectDraw SetDisplayMode":
        return None, re.compile(r"DirectDraw#\d+ " + re.escape(
            f"SetDisplayMode {attempt} refresh=0 flags=0x0"))
    return None, pattern_text(pattern)


class Phase:
    """A phase of a recorded run: its calls (key -> what was recorded, in
    the order of the recording), its cases, and the recorded calls that no
    rule gives a case, with why."""

    def __init__(self, mode, name, unit="calls"):
        self.mode = mode
        self.name = name
        self.unit = unit
        self.calls = {}
        self.cases = []
        self.without_case = []

    def add(self, key, recorded, case):
        self.calls[key] = recorded
        if case is None:
            self.without_case.append(f"{recorded}: no rule says what its failure leads to")
        else:
            self.cases.append(case)

    def __repr__(self):
        return f"{'run mode' if self.mode == RUN else 'preview'}, {self.name}"


def startup_phase(mode, phases, platform):
    phase = Phase(mode, "start-up")
    for call in phases.startup:
        outcome = rules.failing_once(call.kind, mode, platform)
        tried = (tries_made(rules.TRYING[call.kind][0], 1, mode, platform)
                 if call.kind in rules.TRYING else None)
        phase.add(call.number, call, outcome and Case(
            mode, phase.name, call.number, f"call {call.number} {call.description}",
            {"QM_FAULT_CALL": str(call.number), **rules.AS_THE_HOST_FAILS.get(call.kind, {})},
            [exactly(call)], call=call, outcome=outcome, tried=tried))
    return phase


def tries_phase(phases, platform):
    """The steps that try again, failing on their first two, three, ... tries
    (each in one of its calls), and the lists of further tries failing after
    a failed first try. Its calls are the tries that the rules give."""
    phase = Phase(RUN, "start-up, later tries", unit="tries")
    for kind, (step, pattern, _) in rules.TRYING.items():
        first = next((c for c in phases.startup if c.kind == kind), None)
        if first is None:
            continue
        steps = rules.tries(step, RUN, platform)
        for failed in range(2, len(steps) + 1):
            outcome = rules.failing_tries(kind, failed, RUN, platform)
            key = (kind, failed)
            tried = tries_made(step, failed, RUN, platform)
            phase.add(key, f"{kind}, try {failed} of {len(steps)} ({steps[failed - 1]})", Case(
                RUN, phase.name, key, f"{pattern}, the first {failed} of {len(steps)} tries "
                f"failing (tries {', '.join(tried[1])})",
                {"QM_FAULT_MATCH": pattern, "QM_FAULT_TIMES": str(failed),
                 **rules.AS_THE_HOST_FAILS.get(kind, {})},
                [try_named(step, kind, pattern, attempt) for attempt in tried[1][:failed]],
                count=failed, outcome=outcome, tried=tried))
    for kind, step in rules.LISTS.items():
        trying = next(k for k, (s, _, _) in rules.TRYING.items() if s == step)
        first = next((c for c in phases.startup if c.kind == trying), None)
        if first is None:
            continue
        key = (kind, "list")
        # Without the list, the tries left are the first's own: the primary
        # driver once more, no other mode.
        kind_made, first_try = tries_made(step, 0, RUN, platform)
        again = first_try * 2 if step == rules.DRIVER else first_try
        phase.add(key, f"{kind}, after a failed {trying}", Case(
            RUN, phase.name, key, f"call {first.number} {first.description}, then {kind}",
            {"QM_FAULT_CALL": f"{first.number},{first.number + 1}"},
            [exactly(first), (first.number + 1, pattern_text(kind.replace(" ", "* ", 1) + "*"))],
            count=2, outcome=rules.failing_list(kind), tried=(kind_made, again)))
    return phase


def frame_phases(phases):
    """Each call a frame makes, by its place among the calls of its frame
    described alike, failing once; and each distinct description failing from
    then on in every frame. A call is taken from the second frame on where it
    is made there, so that the first frame has been shown."""
    once, every = Phase(RUN, "frame"), Phase(RUN, "every frame")
    ordered = [f for f in phases.frames[1:]] + phases.frames[:1]
    for frame in ordered:
        seen = {}
        for call in frame:
            k = seen[call.description] = seen.get(call.description, 0) + 1
            key = (call.description, k)
            if key not in once.calls:
                once.add(key, call, Case(
                    RUN, once.name, key, f"call {call.number}: {call.description}"
                    + (f" (its {k}. time in the frame)" if k > 1 else ""),
                    {"QM_FAULT_CALL": str(call.number)}, [exactly(call)], call=call))
            if call.description not in every.calls:
                every.add(call.description, call, Case(
                    RUN, every.name, call.description, call.description,
                    {"QM_FAULT_CALL": f"{call.number}+"},
                    [exactly(call)], count=None, call=call))
    return once, every


def restore_phases(lost, restore):
    """The calls of restoring the surfaces after `lost` said that one was
    lost, each failing on that occasion; and a texture's Lock failing there
    otherwise than by a loss, which the texture reports as its failure."""
    plain, error = Phase(RUN, "restore"), Phase(RUN, "restore, with an error")
    for i, call in enumerate(restore):
        plain.add(i, call, Case(RUN, plain.name, i, f"call {call.number} {call.description}",
                                {"QM_FAULT_CALL": f"{lost.number},{call.number}"},
                                [exactly(lost), exactly(call)], count=2, call=call, outcome=RUNS))
        if call.kind == "Surface(texture) Lock":
            error.add(i, call, Case(
                RUN, error.name, i, f"call {call.number} {call.description} = DDERR_GENERIC",
                {"QM_FAULT_CALL": f"{lost.number},{call.number}=DDERR_GENERIC"},
                [exactly(lost), exactly(call)], count=2, call=call, outcome=NO_TEXTURE))
    return plain, error


def finalisation_phase(mode, phases):
    """A call of finalisation keeps its number only where no frames ran
    before it; after frames it is found by its description (which no call
    before finalisation has: test_fault_sweep checks that)."""
    phase = Phase(mode, "finalisation")
    for i, call in enumerate(phases.finalisation):
        fault = ({"QM_FAULT_MATCH": call.description} if phases.frames
                 else {"QM_FAULT_CALL": str(call.number)})
        named = (None if phases.frames else call.number), re.compile(re.escape(call.description))
        phase.add(i, call, Case(mode, phase.name, i, call.description, fault, [named], call=call))
    return phase


def given_back_phase(phases):
    """DirectDraw not giving the display back at the end: its restore of the
    mode failing without a change (as Wine's does now and then), neither the
    return to the normal level nor the release giving the mode back (the
    fault DLL holds the system's object). The saver reads the mode back and
    sets the desktop's itself."""
    phase = Phase(RUN, "finalisation, the mode given back")
    restore = next((c for c in phases.finalisation if c.method == "RestoreDisplayMode"), None)
    if restore:
        phase.add(restore.description, restore, Case(
            RUN, phase.name, restore.description,
            f"{restore.description}, and nothing else giving the mode back",
            {"QM_FAULT_MATCH": restore.description, "QM_FAULT_HOLD": "1"},
            [(None, re.compile(re.escape(restore.description)))], call=restore))
    return phase


def restore_calls(log):
    """In the run where a frame's first call said that a surface is lost:
    the calls that follow it up to the frame's drawing."""
    after = log.after(log.injected()[0])
    drawing = next(i for i, c in enumerate(after) if c.method == "SetTransform")
    return after[:drawing]


def platform_of(listing, desktop):
    """What the system lists, from a run that asked for both lists."""
    modes = [tuple(int(v) for v in m.split("x")) for m in listing.listed["mode"]]
    return rules.Platform(listing.listed["driver"], modes, desktop)


# --- the recording -------------------------------------------------------------

def expect(condition, message):
    if not condition:
        raise AssertionError(message)


def recorded(results):
    for result in results:
        if isinstance(result, BaseException):
            raise result
    return results


def draws(frame):
    """The descriptions of a recorded frame's draws: the ground's indexed
    list, then the sky."""
    ground = next(c for c in frame if c.method == "DrawIndexedPrimitive")
    sky = next(c for c in frame if c.method == "DrawPrimitive")
    return ground.description, sky.description


def recorded_phases():
    """Records the runs; returns the run mode's fault_support.Phases, the
    platform, and the phases of the sweep with their cases."""
    run, preview = recorded(fs.in_sessions(
        [lambda s, d: fs.Phases(fs.record(s, RUN)),
         lambda s, d: fs.Phases(fs.record(s, PREVIEW, seconds=0))], 2))
    expect(len(run.frames) >= 3 * FRAMES, f"{len(run.frames)} frames in the recorded run")
    for frame in run.frames:
        expect(frame[0].method == "IsLost", f"a frame begins with {frame[0]}, not the can-draw test")
    expect(preview.frames == [], "frames in the preview")
    for phases in (run, preview):
        expect(phases.unplaced == [], f"recorded calls in no phase: {phases.unplaced}")
    last_restore = max(i for i, c in enumerate(run.startup) if fs.is_restore_step(c))
    expect(run.startup[last_restore + 1:] == [], "calls between the start-up's restore step "
           f"and the first frame: {run.startup[last_restore + 1:]}")
    earlier = {c.description for c in run.startup + sum(run.frames, [])}
    alike = [c for c in run.finalisation if c.description in earlier]
    expect(alike == [], f"calls of finalisation that their description does not find alone: {alike}")
    lost = run.frames[1][0]
    mode = next(c for c in run.startup if c.method == "SetDisplayMode")
    restore, listing = recorded(fs.in_sessions(
        [lambda s, d: restore_calls(fs.record(s, RUN, {"QM_FAULT_CALL": str(lost.number)},
                                              seconds=0)),
         # The first driver and the first display mode failing: the saver
         # asks the system for the lists of both.
         lambda s, d: (fs.record(s, RUN, {"QM_FAULT_CALL": "1", "QM_FAULT_MATCH": mode.description,
                                          "QM_FAULT_TIMES": "1"}, seconds=0), d)], 2))
    platform = platform_of(*listing)
    expect("primary" in platform.drivers, f"the primary driver not listed: {platform.drivers}")
    expect(platform.modes, "no display modes listed")

    frame, every = frame_phases(run)
    plain, error = restore_phases(lost, restore)
    phases = [startup_phase(RUN, run, platform), tries_phase(run, platform), frame, every,
              plain, error, finalisation_phase(RUN, run), given_back_phase(run),
              startup_phase(PREVIEW, preview, platform), finalisation_phase(PREVIEW, preview)]
    scene = draws(run.frames[1])
    for phase in (frame, every, plain, error):
        for case in phase.cases:
            case.draws = scene
    named = {c.description for phase in phases for c in phase.calls.values()
             if isinstance(c, fs.Call)}
    missing = [c for p in (run, preview) for c in p.startup + sum(p.frames, []) + p.finalisation
               if c.description not in named]
    expect(missing == [], f"recorded calls that no phase names: {missing[:5]}")
    return run, platform, phases
