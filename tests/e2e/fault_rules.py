"""The display component's failure rules, as the fault sweep expects them
(fault_cases.py builds its cases from these).

A start-up step that fails shows the component's text once, unless the
component has a fallback left for it:
- the display driver: in run mode the primary driver is tried for a hardware
  3D device first, then each other driver the system lists (asked for only
  when the primary has none), then the primary again with whatever device it
  has; in a window only the primary, with whatever device it has. A try
  fails when DirectDraw cannot be made on the driver, when it has no
  Direct3D, or when its devices cannot be listed.
- the primary surface (full screen only): a failure right after the mode
  was set is tried once more, once the display mode can be read again (the
  cases fail it as Wine 10 does, with the display configuration left
  unread until the process reads it anew).
- the display mode (full screen only): the desktop's size at 16 bits first,
  then every other mode the system lists that is at least as large and has
  at least 8 bits per pixel (the list is asked for only when the first
  cannot be set): those of the desktop's shape first, smaller before
  larger, and at one size deeper ones before shallower. A mode at a depth the 3D device does
  not render at is set all the same, and then the back surface cannot be
  made.
- optional parts: no clipper, no depth buffer, no device limits (textures
  made as for a software device); the scene's set-up and the restore step
  examine no result.
Every other step has no fallback.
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

# The steps that try again: their calls (fault_support.Call.kind), the
# pattern that finds each try's call in the log, and the text when no try is
# left.
DRIVER, MODE, PRIMARY = "display driver", "display mode", "primary surface"
TRYING = {
    "ddraw DirectDrawCreateEx": (DRIVER, "ddraw DirectDrawCreateEx *", DIRECTDRAW),
    "DirectDraw QueryInterface iid=IDirect3D7": (DRIVER, "DirectDraw#* QueryInterface iid=IDirect3D7",
                                                 NO_3D_DEVICE),
    "Direct3D EnumDevices": (DRIVER, "Direct3D#* EnumDevices", NO_3D_DEVICE),
    "DirectDraw SetDisplayMode": (MODE, "DirectDraw#* SetDisplayMode *", NO_MODE),
    "DirectDraw CreateSurface primary": (PRIMARY, "DirectDraw#* CreateSurface primary*",
                                         NO_PRIMARY),
}
# How a call of these kinds fails in its cases, beyond its own result (the
# fault DLL's QM_FAULT_* variables): the primary surface as Wine 10 fails it
# after a failed read of the display configuration, which the process must
# then read anew before a second try can hold.
AS_THE_HOST_FAILS = {"DirectDraw CreateSurface primary": {"QM_FAULT_UNREAD": "1"}}

# The lists a failed first try asks for: without one, the tries left are
# those that need no list (the primary driver once more; no other mode).
LISTS = {"ddraw DirectDrawEnumerateExA": DRIVER, "DirectDraw EnumDisplayModes": MODE}

# The steps without a try of their own: what their failure leads to.
ONCE = {
    "DirectDraw SetCooperativeLevel": DIRECTDRAW,
    "DirectDraw CreateClipper": RUNS,
    "Clipper SetHWnd": RUNS,
    "Surface(primary) SetClipper": RUNS,
    "DirectDraw CreateSurface back": NO_SURFACE,
    "Direct3D EnumZBufferFormats": WITHOUT_ZBUFFER,
    "DirectDraw CreateSurface zbuffer": WITHOUT_ZBUFFER,
    "Surface(back) AddAttachedSurface": WITHOUT_ZBUFFER,
    "Direct3D CreateDevice": NO_3D_DEVICE,
    "Device EnumTextureFormats": NO_TEXTURE,
    "Device GetCaps": RUNS,
    "DirectDraw CreateSurface texture": NO_TEXTURE,
    "DirectDraw CreatePalette": NO_TEXTURE,
    "Surface(texture) SetPalette": NO_TEXTURE,
    "Device SetViewport": RUNS,
    "Device SetMaterial": RUNS,
    "Device SetTransform": RUNS,
    "Device SetRenderState": RUNS,
    "Device SetLight": RUNS,
    "Device LightEnable": RUNS,
    # The restore step at the end: a surface reported lost is restored; a
    # texture whose surface is lost while its picture goes in gets the
    # picture on its next use.
    "Surface(primary) IsLost": RUNS,
    "Surface(back) IsLost": RUNS,
    "Surface(zbuffer) IsLost": RUNS,
    "Surface(texture) Lock": RUNS,
    "Surface(texture) Unlock": RUNS,
}


class Platform:
    """What the system lists: `drivers` ("primary" or a GUID each) and
    `modes` ((width, height, bpp) each), as the fault DLL noted them in a
    run that asked for both; `desktop` (width, height, bpp)."""

    # The depths Wine's 3D devices render at (their dwDeviceRenderBitDepth).
    RENDER_DEPTHS = (16, 24, 32)

    def __init__(self, drivers, modes, desktop):
        self.drivers = drivers
        self.modes = modes
        self.desktop = desktop


def tries(step, mode, platform):
    """The tries of a step in `mode`, in order: the driver each opens, or
    the display mode each sets."""
    if step == DRIVER:
        if mode != RUN:
            return ["primary"]
        return ["primary"] + [d for d in platform.drivers if d != "primary"] + ["primary"]
    if step == PRIMARY:
        return ["first", "once more"] if mode == RUN else ["first"]
    if mode != RUN:
        return []
    width, height, _ = platform.desktop
    exact = (width, height, 16)
    others = []
    for m in platform.modes:
        if m != exact and m not in others and m[0] >= width and m[1] >= height and m[2] >= 8:
            others.append(m)
    # The desktop's shape first, then the smallest; at one size 16 bits,
    # then deeper ones, nearest first, then shallower.
    others.sort(key=lambda m: (m[0] * height != m[1] * width, m[0] * m[1], m[2] < 16,
                               abs(m[2] - 16)))
    return [exact] + others


def failing_tries(kind, failed, mode, platform):
    """What the saver must show when the first `failed` tries of the step of
    `kind` fail (each failing in its call of `kind`)."""
    step, _, none_left = TRYING[kind]
    steps = tries(step, mode, platform)
    if failed >= len(steps):
        return none_left
    if step == MODE and steps[failed][2] not in platform.RENDER_DEPTHS:
        return NO_SURFACE
    return RUNS


def failing_list(kind):
    """What the saver must show when the first try of a step fails and so
    does the list of further tries that it asks for: the primary driver is
    still tried once more; no display mode is left but the first."""
    return RUNS if LISTS[kind] == DRIVER else NO_MODE


def failing_once(kind, mode, platform):
    """What the saver must show when the start-up call of `kind` fails once;
    None for a call these rules do not know."""
    if kind in TRYING:
        return failing_tries(kind, 1, mode, platform)
    if kind in LISTS:
        return failing_list(kind)
    return ONCE.get(kind)
