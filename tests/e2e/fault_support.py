"""Support for the fault sweep: the saver started beside the fault-injecting
ddraw.dll (tests/e2e/faultddraw), the call log it writes, and the phases of
a recorded run.

`FaultySaver(session, args, fault)` puts ddraw.dll into the system folder
of the session's Wine prefix, where the saver loads DirectDraw from (the
system's own put aside under another name, which the stand-in forwards
to), tells Wine to prefer that DLL to its built-in one, and starts the saver
with the fault given: {"QM_FAULT_CALL": "17"}, {"QM_FAULT_CALL": "40+"} or
{"QM_FAULT_MATCH": "DirectDraw#1 RestoreDisplayMode"} (see faultddraw.cpp
for their meaning and for the log's format). Its `log` reads the calls as
the saver makes them.

`record(session, args)` is such a run to its end (in run mode ended with a
key after RECORD_SECONDS of frames); `Phases(log)` splits the calls of a
recorded run: start-up (everything before the first frame), the frames
(each begins with the can-draw test and ends with the copy to the primary
surface), and finalisation (everything after the last frame, or after the
start-up's restore step where no frame ran, to the release of DirectDraw).

`in_sessions(jobs, count)` runs jobs in `count` sessions at once (of one
monitor, or of as many as `monitors` asks, see harness.session).
"""

import contextlib
import dataclasses
import os
import queue
import re
import shutil
import threading
import time

from harness.build import helper_path, scr_path
from harness.process import START_TIMEOUT, wait_until
from harness.session import Session
from harness.wine import WINE_OVERRIDES, windows_path

# Frames that show the saver at work: drawn in a fraction of a second.
FRAMES = 10
# How long a recording lets the saver draw. The frame loop has no interval of
# its own (a frame is drawn whenever the loop is idle), so a call that a frame
# makes only now and then is caught by time: three seconds are some hundreds
# of frames here, and at least 3 * FRAMES on the slowest machine.
RECORD_SECONDS = 3
# The prefix's overrides, and the fault DLL before Wine's own ddraw.dll.
FAULT_OVERRIDES = WINE_OVERRIDES + ";ddraw=n,b"
# Only the display-settings trace: the call log says the rest, and Wine's
# DirectDraw trace would slow every frame down.
TRACE = "trace+system"


# Where the system's DirectDraw is put aside in the prefix's system folder.
SYSTEM_DDRAW = "ddraw-system.dll"


def faultddraw_path():
    return helper_path("faultddraw", "ddraw.dll")


def install_faultddraw(session):
    """The stand-in in the place of the system folder's ddraw.dll of the
    session's prefix, once per session; the Windows path of the system's
    own, put aside. Without the override, Wine still loads its built-in
    DirectDraw there, so the session's other programs are not disturbed."""
    system = os.path.join(session.prefix, "drive_c", "windows", "system32")
    aside = os.path.join(system, SYSTEM_DDRAW)
    if not os.path.exists(aside):
        os.replace(os.path.join(system, "ddraw.dll"), aside)
        shutil.copy(faultddraw_path(), os.path.join(system, "ddraw.dll"))
    return "C:\\windows\\system32\\" + SYSTEM_DDRAW


@dataclasses.dataclass(eq=False)
class Call:
    """One numbered line of the call log: `object` `method` `arguments` =
    `result`, and what it made (-> the new object's name), if anything."""

    number: int
    object: str
    method: str
    arguments: list
    result: str
    made: str | None
    injected: bool

    @property
    def description(self):
        return " ".join([self.object, self.method] + self.arguments)

    @property
    def kind(self):
        """What the call is, whichever object of its kind it was made on:
        "Surface(back) IsLost", "DirectDraw CreateSurface texture",
        "DirectDraw QueryInterface iid=IDirect3D7"."""
        words = [re.sub(r"#\d+", "", self.object), self.method]
        if self.method in ("CreateSurface", "QueryInterface"):
            words += self.arguments[:1]
        return " ".join(words)

    def argument(self, name):
        prefix = name + "="
        return next((a[len(prefix):] for a in self.arguments if a.startswith(prefix)), None)

    @property
    def ok(self):
        return self.result in ("DD_OK", "S_FALSE")

    def __repr__(self):
        return f"{self.number} {self.description} = {self.result}" + (" injected" if self.injected else "")


class CallLog:
    """The call log of one run, read as it grows."""

    def __init__(self, path):
        self.path = path
        self.calls = []          # the numbered calls, in order
        self.released = []       # (calls made before it, object) of each release to 0
        self.listed = {"driver": [], "mode": []}   # what the system listed to the saver
        self._offset = 0
        self._partial = b""

    def update(self):
        if not os.path.exists(self.path):
            return self
        with open(self.path, "rb") as f:
            f.seek(self._offset)
            data = f.read()
        self._offset += len(data)
        lines = (self._partial + data).split(b"\n")
        self._partial = lines.pop()
        for raw in lines:
            line = raw.decode(errors="replace").rstrip("\r")
            if line.startswith("# listed "):
                _, _, what, value = line.split()[:4]
                self.listed.setdefault(what, []).append(value)
                continue
            if line.startswith("- "):
                words = line.split()
                if words[2] == "Release" and words[-1] == "0":
                    self.released.append((len(self.calls), words[1]))
                continue
            head, _, tail = line.partition(" = ")
            words, ends = head.split(), tail.split()
            if len(words) < 3 or not words[0].isdigit() or not ends:
                continue
            made = ends[2] if len(ends) > 2 and ends[1] == "->" else None
            self.calls.append(Call(int(words[0]), words[1], words[2], words[3:], ends[0], made,
                                   ends[-1] == "injected"))
        return self

    def injected(self):
        return [c for c in self.update().calls if c.injected]

    def after(self, call):
        """The calls made after `call`."""
        return self.calls[self.calls.index(call) + 1:] if call in self.calls else []


def is_present(call):
    """The copy of a frame to the screen."""
    return call.method == "Blt" and "(primary)" in call.object


def is_restore_step(call):
    """A call of the restore step that ends the start-up: the surfaces asked
    whether they were lost, the textures given their pictures."""
    return call.method == "IsLost" or (call.method in ("Lock", "Unlock")
                                       and "(texture)" in call.object)


class Phases:
    """Start-up, frames and finalisation of a recorded run. A frame begins
    with the can-draw test (the primary surface asked whether it was lost,
    then the back surface) and ends with the present; the frames after the
    first begin where the one before ended."""

    def __init__(self, log):
        calls = log.calls
        presents = [i for i, c in enumerate(calls) if is_present(c)]
        self.frames = []
        if presents:
            first = next(i for i in range(presents[0] - 1, -1, -1)
                         if calls[i].method == "IsLost" and "(primary)" in calls[i].object
                         and calls[i + 1].method == "IsLost" and "(back)" in calls[i + 1].object)
            starts = [first] + [p + 1 for p in presents[:-1]]
            self.frames = [calls[s:p + 1] for s, p in zip(starts, presents)]
            self.startup = calls[:first]
            self.finalisation = calls[presents[-1] + 1:]
        else:
            end = max((i + 1 for i, c in enumerate(calls) if is_restore_step(c)), default=0)
            self.startup = calls[:end]
            self.finalisation = calls[end:]
        placed = self.startup + sum(self.frames, []) + self.finalisation
        self.unplaced = [c for c in calls if c not in placed] if len(placed) != len(calls) else []

    def frame_descriptions(self, k):
        return [c.description for c in self.frames[k]]


class FaultySaver:
    """The saver (or another `program` of its own, such as heapwatch.exe)
    started in `session` with the stand-in ddraw.dll in its prefix's system
    folder, with `fault` (a dict of QM_FAULT_* variables, or none for a plain
    recording)."""

    def __init__(self, session, args, fault=None, program=None):
        program = program or scr_path()
        folder = os.path.join(session.dir, "faultddraw")
        os.makedirs(folder, exist_ok=True)
        system_ddraw = install_faultddraw(session)
        self.log = CallLog(os.path.join(folder, f"calls-{session.next_run()}.log"))
        env = dict(fault or {}, WINEDLLOVERRIDES=FAULT_OVERRIDES,
                   QM_FAULT_SYSTEM_DDRAW=system_ddraw, QM_FAULT_LOG=windows_path(self.log.path))
        self.program = session.launch(program, args, trace=TRACE, env=env)

    def presents_after(self, call=None):
        """How many frames were copied to the screen after `call` (or at
        all), and succeeded."""
        calls = self.log.update().after(call) if call else self.log.update().calls
        return sum(1 for c in calls if is_present(c) and c.ok)

    def wait_for_fault(self):
        """The first failed-on-purpose call, once it was made."""
        def made():
            if not self.program.alive():
                raise AssertionError(f"the saver ended (exit {self.program.process.returncode}) "
                                     "before the call to fail was made")
            faults = self.log.injected()
            return faults[0] if faults else None
        return wait_until(made, START_TIMEOUT, "the call to fail", interval=0.05)

    def wait_for(self, seen, what):
        """Waits until `seen(log)` is true; fails if the saver ends first."""
        def done():
            if not self.program.alive():
                raise AssertionError(f"the saver ended (exit {self.program.process.returncode}) "
                                     f"while waiting for {what}")
            return seen(self.log.update())
        wait_until(done, START_TIMEOUT, what, interval=0.05)


def host_failures(log):
    """Calls the host failed by itself: Wine 10, on a loaded machine, now and
    then cannot size the primary surface right after the mode change (the
    display component tries it once more). Such a run made a call that an
    undisturbed one does not, so the calls after it have other numbers."""
    return [c for c in log.calls
            if c.kind == "DirectDraw CreateSurface primary" and not c.ok and not c.injected]


# A run the host disturbed is made again, at most this often.
DISTURBED_RUNS = 3


def record(session, args, fault=None, seconds=RECORD_SECONDS):
    """A run to its end, in run mode ended with a key once frames were drawn
    for `seconds`; its call log. A run the host disturbed is made again."""
    for attempt in range(DISTURBED_RUNS):
        log = _record_once(session, args, fault, seconds)
        if not host_failures(log) or attempt + 1 == DISTURBED_RUNS:
            return log


def _record_once(session, args, fault, seconds):
    saver = FaultySaver(session, args, fault)
    if args == "/s":
        saver.wait_for(lambda log: saver.presents_after() >= 1, "a frame")
        since = time.monotonic()
        saver.wait_for(lambda log: saver.presents_after() >= 3 * FRAMES
                       and time.monotonic() - since >= seconds, "frames")
        window = saver.program.wait_for_full_screen_window()
        session.point_at(window["rect"])
        session.key("Shift_L")
    code = saver.program.wait(START_TIMEOUT)
    if code != 0:
        raise AssertionError(f"the recorded run ended with exit code {code}")
    return saver.log.update()


def in_sessions(jobs, count, monitors=1, name="fault_sweep"):
    """Runs `job(session, desktop)` for every job, `count` sessions (named
    after `name`, with `monitors`) at once; returns what they returned in the
    order of `jobs`, an exception standing for a job that raised one."""
    never = AssertionError("never run: no session could start")
    results = [never] * len(jobs)
    todo = queue.Queue()
    for i, job in enumerate(jobs):
        todo.put((i, job))

    def work(n):
        session = Session(f"{name}{n}", monitors=monitors)
        try:
            session.start()
            desktop = session.desktop_mode()
        except Exception as e:  # the jobs left are reported with it
            never.args = (f"never run: {e}",)
            session.close()
            return
        with contextlib.closing(session):
            while True:
                try:
                    i, job = todo.get_nowait()
                except queue.Empty:
                    return
                with session.case():
                    try:
                        results[i] = job(session, desktop)
                    except Exception as e:  # reported with its job
                        results[i] = e

    threads = [threading.Thread(target=work, args=(n,)) for n in range(min(count, len(jobs)))]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    return results
