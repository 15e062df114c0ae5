"""The cases of the fault sweep (test_fault_sweep.py): which call fails, in
which run, and what the display component's failure handling makes of it.

Start-up calls fail one by one, and the start-up steps that try several
times (the display drivers, the display modes) also on every try, and the
lists of drivers and modes that only a failed first choice asks for; each call
of a frame fails once, and each distinct one on every frame from then on;
each call of restoring lost surfaces fails on one restore; each call of
finalisation fails at the end. The calls come from recorded runs
(fault_support.Phases); what a start-up failure leads to comes from the
table START_UP, by the kind of call.
"""

import re

RUN, PREVIEW = "/s", "/p 1234"


class Box:
    """The display component's failure, shown in an error box. `undone`: the
    component undid what it had made, so the display is already back in the
    desktop's mode while the box is up."""

    def __init__(self, text, undone=True):
        self.text = re.compile(text)
        self.undone = undone

    def __repr__(self):
        return f"the box {self.text.pattern!r}"


class Runs:
    """The saver comes up and runs; `zbuffer` False: without a depth buffer."""

    def __init__(self, zbuffer=None):
        self.zbuffer = zbuffer

    def __repr__(self):
        return "running" + (" without a depth buffer" if self.zbuffer is False else "")


DIRECTDRAW = Box(r"DirectDraw cannot be initialized\.")
NO_3D_DEVICE = Box(r"3D device not found\.")
NO_MODE = Box(r"Display mode cannot be changed \(\d+x\d+ \d+bit\)")
NO_PRIMARY = Box(r"Primary Surface cannot be made\.")
NO_SURFACE = Box(r"Surface cannot be made\.")
# The textures are made once the component is up: it keeps its display mode
# until it finalises.
NO_TEXTURE = Box(r"Texture cannot be initialized\.", undone=False)
RUNS = Runs()
WITHOUT_ZBUFFER = Runs(zbuffer=False)

# What a start-up call failing leads to, by the kind of call (fault_support.
# Call.kind). Where several outcomes are listed, which one comes depends on
# whether the step has another try left (another display driver, another
# display mode).
START_UP = {
    # The list of drivers is asked for only when the primary driver cannot
    # be opened; without it the primary is tried again (fallback_cases).
    "ddraw DirectDrawEnumerateExA": (RUNS,),
    "ddraw DirectDrawCreateEx": (RUNS, DIRECTDRAW),
    "DirectDraw QueryInterface iid=IDirect3D7": (RUNS, NO_3D_DEVICE),
    "Direct3D EnumDevices": (RUNS, NO_3D_DEVICE),
    "DirectDraw SetCooperativeLevel": (DIRECTDRAW,),
    # The list of modes is asked for only when the exact mode cannot be
    # set; without it there is no other mode to try (fallback_cases).
    "DirectDraw EnumDisplayModes": (NO_MODE,),
    "DirectDraw SetDisplayMode": (RUNS, NO_MODE),
    "DirectDraw CreateSurface primary": (NO_PRIMARY,),
    # In a window, without a clipper the copy to the screen is not clipped.
    "DirectDraw CreateClipper": (RUNS,),
    "Clipper SetHWnd": (RUNS,),
    "Surface(primary) SetClipper": (RUNS,),
    "DirectDraw CreateSurface back": (NO_SURFACE,),
    "Direct3D EnumZBufferFormats": (WITHOUT_ZBUFFER,),
    "DirectDraw CreateSurface zbuffer": (WITHOUT_ZBUFFER,),
    "Surface(back) AddAttachedSurface": (WITHOUT_ZBUFFER,),
    "Direct3D CreateDevice": (NO_3D_DEVICE,),
    "Device EnumTextureFormats": (NO_TEXTURE,),
    # Without the device's limits a texture is made as for a software device.
    "Device GetCaps": (RUNS,),
    "DirectDraw CreateSurface texture": (NO_TEXTURE,),
    "DirectDraw CreatePalette": (NO_TEXTURE,),
    "Surface(texture) SetPalette": (NO_TEXTURE,),
    # The scene's set-up examines no result.
    "Device SetViewport": (RUNS,),
    "Device SetMaterial": (RUNS,),
    "Device SetTransform": (RUNS,),
    "Device SetRenderState": (RUNS,),
    "Device SetLight": (RUNS,),
    "Device LightEnable": (RUNS,),
    # The restore step at the end: a surface reported lost is restored.
    "Surface(primary) IsLost": (RUNS,),
    "Surface(back) IsLost": (RUNS,),
    "Surface(zbuffer) IsLost": (RUNS,),
    # A texture whose surface is lost while its picture goes in gets the
    # picture on its next use.
    "Surface(texture) Lock": (RUNS,),
    "Surface(texture) Unlock": (RUNS,),
}

# Start-up steps that try more than once, failing on every try (the calls
# whose descriptions match; `*` stands for any text).
EVERY_TRY = [
    ("ddraw DirectDrawCreateEx *", DIRECTDRAW),
    ("DirectDraw#* QueryInterface iid=IDirect3D7", NO_3D_DEVICE),
    ("Direct3D#* EnumDevices", NO_3D_DEVICE),
    ("DirectDraw#* SetDisplayMode *", NO_MODE),
]


class Case:
    """One run of the sweep: in `mode`, in `phase`, the call(s) `what` fail
    as `fault` (QM_FAULT_* variables) says."""

    def __init__(self, mode, phase, what, fault, call=None, outcomes=None):
        self.mode = mode
        self.phase = phase
        self.what = what
        self.fault = fault
        self.call = call
        self.outcomes = outcomes

    def __repr__(self):
        mode = "run mode" if self.mode == RUN else "preview"
        return f"{mode}, {self.phase}: {self.what}"


def startup_cases(mode, phases):
    cases = []
    for call in phases.startup:
        outcomes = START_UP.get(call.kind)
        cases.append(Case(mode, "start-up", f"call {call.number} {call.description}",
                          {"QM_FAULT_CALL": str(call.number)}, call, outcomes))
    return cases


def restore_cases(lost, restore):
    """The calls of restoring the surfaces after `lost` said that one was
    lost, each failing on that occasion; and a texture's Lock failing there
    otherwise than by a loss, which the texture reports as its failure."""
    cases = [Case(RUN, "restore", f"call {call.number} {call.description}",
                  {"QM_FAULT_CALL": f"{lost.number},{call.number}"}, call) for call in restore]
    cases += [Case(RUN, "restore, with an error", f"call {call.number} {call.description} "
                   "= DDERR_GENERIC", {"QM_FAULT_CALL": f"{lost.number},{call.number}=DDERR_GENERIC"},
                   call, (NO_TEXTURE,))
              for call in restore if call.kind == "Surface(texture) Lock"]
    return cases


def finalisation_cases(mode, phases):
    # A call of finalisation keeps its number only where no frames ran
    # before it; after frames it is found by its description.
    return [Case(mode, "finalisation", call.description,
                 {"QM_FAULT_MATCH": call.description} if phases.frames
                 else {"QM_FAULT_CALL": str(call.number)}, call)
            for call in phases.finalisation]


def frame_cases(phases):
    """Each call of the second frame failing once, and each distinct one
    failing from then on in every frame."""
    frame = phases.frames[1]
    cases = [Case(RUN, "frame", f"call {i + 1} of {len(frame)}: {call.description}",
                  {"QM_FAULT_CALL": str(call.number)}, call) for i, call in enumerate(frame)]
    seen = set()
    for call in frame:
        if call.description not in seen:
            seen.add(call.description)
            cases.append(Case(RUN, "every frame", call.description,
                              {"QM_FAULT_CALL": f"{call.number}+"}, call))
    return cases


def fallback_cases(phases):
    """Lists that the component asks for only when its first choice fails,
    failing too: the call that follows the failed one. The drivers, when
    the primary driver cannot be opened (it is opened again as the last
    resort); the display modes, when the exact mode cannot be set."""
    def first(kind):
        return next(call for call in phases.startup if call.kind == kind)
    return [Case(RUN, "start-up, on the fallback",
                 f"call {call.number} {call.description}, then {listing}",
                 {"QM_FAULT_CALL": f"{call.number},{call.number + 1}"}, outcomes=(outcome,))
            for call, listing, outcome in (
                (first("ddraw DirectDrawCreateEx"), "DirectDrawEnumerateExA", RUNS),
                (first("DirectDraw SetDisplayMode"), "EnumDisplayModes", NO_MODE))]


def every_try_cases():
    return [Case(RUN, "start-up, every try", pattern, {"QM_FAULT_MATCH": pattern},
                 outcomes=(outcome,)) for pattern, outcome in EVERY_TRY]


def restore_calls(log):
    """In the run where a frame's first call said that a surface is lost:
    the calls that follow it up to the frame's drawing."""
    after = log.after(log.injected()[0])
    drawing = next(i for i, c in enumerate(after) if c.method == "SetTransform")
    return after[:drawing]
