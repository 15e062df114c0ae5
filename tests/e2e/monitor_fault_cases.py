"""The cases of the monitors' fault sweep (test_monitor_faults.py): the
calls of the second monitor's device on a desk of two, which call fails in
each run, and what the person must see then.

A recorded run of the saver on two monitors (fault_support.record) is split
by `MonitorPhases`: the calls made on the second monitor's objects (the
DirectDraw made after the primary's first frame, and everything made from
it), with the list of drivers asked for then, into the monitor's set-up
(up to its first frame), its frames (each ends where it is presented:
GetDC and ReleaseDC of its surface, or a Blt to its primary surface that
held) and its finalisation (after its last frame). The primary's calls
stay as test_fault_sweep records them.

The rules, beside the display component's own (fault_rules.py): a set-up
call of the monitor's device failing leaves that monitor black (COVERED),
except where the device has a fallback: the drivers' list (the primary
display driver instead), the primary surface and its clipper (frames go
through GDI instead), and the calls whose result nothing examines (the
scene's set-up, the device limits, the pictures going in) leave it drawing
(DRAWS). A call of a frame, or of restoring lost surfaces, failing once
leaves the monitor drawing the scene again (SCENE_BACK); a texture that
cannot take its picture again leaves it black. A call of finalisation
failing changes nothing that shows. Never a box, and the primary draws on,
but in one more case: the primary's surface lost in every frame, which
leaves no frame to the primary and none to the second monitor.
"""

import re

import fault_support as fs
from fault_cases import Case, exactly
from fault_rules import RUN

COVERED, DRAWS, SCENE_BACK, ENDS = "black", "drawing", "the scene back", "ending"
NOTHING_DRAWS = "no frames while the primary has none"

# What a set-up call's failure leaves (fault_support.Call.kind); a kind not
# listed has no rule, and the sweep fails on it.
SETUP = {
    "ddraw DirectDrawEnumerateExA": DRAWS,
    "ddraw DirectDrawCreateEx": COVERED,
    "DirectDraw QueryInterface iid=IDirect3D7": COVERED,
    "Direct3D EnumDevices": COVERED,
    "DirectDraw SetCooperativeLevel": COVERED,
    "DirectDraw CreateSurface back": COVERED,
    "Direct3D EnumZBufferFormats": COVERED,
    "DirectDraw CreateSurface zbuffer": COVERED,
    "Surface(back) AddAttachedSurface": COVERED,
    "Direct3D CreateDevice": COVERED,
    "DirectDraw CreateSurface primary": DRAWS,
    "DirectDraw CreateClipper": DRAWS,
    "Clipper SetHWnd": DRAWS,
    "Surface(primary) SetClipper": DRAWS,
    "Device SetViewport": DRAWS,
    "Device SetMaterial": DRAWS,
    "Device SetTransform": DRAWS,
    "Device SetRenderState": DRAWS,
    "Device SetLight": DRAWS,
    "Device LightEnable": DRAWS,
    "Device EnumTextureFormats": COVERED,
    "Device GetCaps": DRAWS,
    "DirectDraw CreateSurface texture": COVERED,
    "Surface(texture) Lock": DRAWS,
    "Surface(texture) Unlock": DRAWS,
}


def monitor_case(phase, what, fault, named, outcome, count=1):
    """A case of the sweep (fault_cases.Case, whose checks test_fault_sweep.Run
    makes) in `phase` of the second monitor's device, or "the primary's
    surface lost"; the second monitor must show `outcome`."""
    return Case(RUN, f"two monitors, {phase}", None, what, fault, named, count=count,
                outcome=outcome)


class MonitorPhases:
    """The second monitor's calls in a recorded run on two monitors."""

    def __init__(self, log):
        calls = log.calls
        first = next(i for i, c in enumerate(calls) if fs.is_present(c) and c.ok)
        self.primary_present = calls[first].object
        own = set()
        mine = []
        for c in calls[first + 1:]:
            if c.object == "ddraw" or c.object in own:
                mine.append(c)
                if c.made and c.made != "none":
                    own.add(c.made)
        self.objects = own
        # The primary's can-draw test that begins each of its frames: its
        # primary surface asked whether it is lost, then its back surface.
        self.primary_frame_starts = [
            c for c, then in zip(calls, calls[1:]) if c.object == self.primary_present
            and c.method == "IsLost" and then.method == "IsLost" and "(back)" in then.object
            and then.object not in own]
        start = next(i for i, c in enumerate(mine) if c.method == "IsLost")
        self.setup = mine[:start]
        self.frames = []
        frame = []
        for c in mine[start:]:
            frame.append(c)
            if self.is_present(c):
                self.frames.append(frame)
                frame = []
        self.finalisation = frame

    def is_present(self, call):
        """A frame of this monitor's shown: the release of its surface's
        device context, or a copy by Blt to its primary surface that held."""
        return call.object in self.objects and (
            call.method == "ReleaseDC" or (call.method == "Blt" and call.ok))

    def presents_after(self, log, call=None):
        calls = log.after(call) if call else log.calls
        return sum(1 for c in calls if self.is_present(c) and c.ok)

    def primary_presents_after(self, log, call=None):
        calls = log.after(call) if call else log.calls
        return sum(1 for c in calls if c.object == self.primary_present and c.method == "Blt"
                   and c.ok)


def setup_cases(phases):
    cases, without = [], []
    for call in phases.setup:
        outcome = SETUP.get(call.kind)
        if outcome is None:
            without.append(f"{call}: no rule says what its failure leads to")
            continue
        cases.append(monitor_case("set-up", f"call {call.number} {call.description}",
                                 {"QM_FAULT_CALL": str(call.number)}, [exactly(call)], outcome))
    return cases, without


def frame_cases(phases):
    """Each call of the monitor's frames, by its place among the calls of its
    frame described alike, failing once; taken from the second frame on
    where it is made there, so that the first frame has been shown."""
    cases, seen = [], set()
    for frame in phases.frames[1:] + phases.frames[:1]:
        places = {}
        for call in frame:
            k = places[call.description] = places.get(call.description, 0) + 1
            if (call.description, k) in seen:
                continue
            seen.add((call.description, k))
            cases.append(monitor_case("frame", f"call {call.number} {call.description}"
                                     + (f" (its {k}. time in the frame)" if k > 1 else ""),
                                     {"QM_FAULT_CALL": str(call.number)}, [exactly(call)],
                                     SCENE_BACK))
    return cases


def lost_call(phases):
    """The call that says the monitor's surface is lost, in its second frame."""
    return phases.frames[1][0]


def restore_cases(lost, restore):
    """The calls of restoring the monitor's surfaces after `lost` said one was
    lost, each failing on that occasion; and a texture's Lock failing there
    otherwise than by a loss."""
    cases = []
    for call in restore:
        cases.append(monitor_case("restore", f"call {call.number} {call.description}",
                                 {"QM_FAULT_CALL": f"{lost.number},{call.number}"},
                                 [exactly(lost), exactly(call)], SCENE_BACK, count=2))
        if call.kind == "Surface(texture) Lock":
            cases.append(monitor_case(
                "restore", f"call {call.number} {call.description} = DDERR_GENERIC",
                {"QM_FAULT_CALL": f"{lost.number},{call.number}=DDERR_GENERIC"},
                [exactly(lost), exactly(call)], COVERED, count=2))
    return cases


def finalisation_cases(phases):
    """Found by description: the number depends on how many frames ran."""
    return [monitor_case("finalisation", call.description, {"QM_FAULT_MATCH": call.description},
                        [(None, re.compile(re.escape(call.description)))], ENDS)
            for call in phases.finalisation]


def restore_calls(log, phases):
    """In the run where the monitor's surface was said to be lost: the
    monitor's calls that follow it up to the frame's drawing."""
    after = [c for c in log.after(log.injected()[0]) if c.object in phases.objects]
    drawing = next(i for i, c in enumerate(after) if c.method == "SetTransform")
    return after[:drawing]


def expect(condition, message):
    if not condition:
        raise AssertionError(message)


def expect_wines_path(phases, rect):
    """The device and the copy Wine gives the second monitor (see
    docs/windows.md): Wine lists one adapter's driver for each monitor, so
    the device is made on the primary display driver; its first frame's copy
    by Blt to the monitor's rectangle on the desktop is refused, and that
    frame and every later one go through GDI."""
    made = [c.description for c in phases.setup[:2]]
    expect(made == ["ddraw DirectDrawEnumerateExA flags=0x1",
                    "ddraw DirectDrawCreateEx driver=primary iid=IDirectDraw7"],
           f"the monitor's DirectDraw made after {made}")
    blts = [c for c in phases.frames[0] if c.method == "Blt"]
    desktop = "dst=" + ",".join(map(str, rect))
    expect(len(blts) == 1 and blts[0].argument("dst") == desktop[4:]
           and blts[0].result == "DDERR_INVALIDRECT",
           f"the first frame's copy by Blt to {desktop}, refused: {blts}")
    for k, frame in enumerate(phases.frames):
        methods = [c.method for c in frame[-2:]]
        expect(methods == ["GetDC", "ReleaseDC"] and (k == 0 or "Blt" not in
                                                      [c.method for c in frame]),
               f"frame {k} of the monitor presented otherwise than through GDI: {frame[-3:]}")


def recorded_cases():
    """Records the runs on two monitors; returns the phases of the plain
    run, its cases, and the recorded calls that no rule gives a case."""
    def record(session, desktop):
        phases = MonitorPhases(fs.record(session, RUN))
        expect(len(phases.frames) >= 3 * fs.FRAMES, f"{len(phases.frames)} frames of the monitor")
        expect_wines_path(phases, session.monitors[1])
        lost = lost_call(phases)
        expect(lost.method == "IsLost", f"the monitor's frame begins with {lost}")
        lost_run = fs.record(session, RUN, {"QM_FAULT_CALL": str(lost.number)}, seconds=0)
        return phases, lost, restore_calls(lost_run, phases)

    recorded, = fs.in_sessions([record], 1, monitors=2, name="monitor_faults")
    if isinstance(recorded, BaseException):
        raise recorded
    phases, lost, restore = recorded
    setup, without = setup_cases(phases)
    cases = (setup + frame_cases(phases) + restore_cases(lost, restore)
             + finalisation_cases(phases) + [primary_lost_case(phases)])
    return phases, cases, without


def primary_lost_case(phases):
    """The primary's surface said to be lost in every frame from the one after
    the second monitor's first, as while another program holds the display:
    the primary draws no more, and the second monitor neither
    (NOTHING_DRAWS)."""
    shown = phases.frames[0][-1].number
    lost = next(c for c in phases.primary_frame_starts if c.number > shown)
    return monitor_case("the primary's surface lost", f"call {lost.number}+ {lost.description}",
                       {"QM_FAULT_CALL": f"{lost.number}+"}, [exactly(lost)], NOTHING_DRAWS,
                       count=None)
