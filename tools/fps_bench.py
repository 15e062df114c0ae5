#!/usr/bin/env python3
"""Start-up and frame-rate benchmark: the saver against a plain program that
draws the same scene, under Wine on a private Xvfb.

The plain program is plainscene.exe (tests/e2e/plainscene): a hand-written
Direct3D 7 program that opens the primary display driver, takes the display
exclusively at the screen's size and 16 bits, makes the same surfaces,
device and textures as the saver, and draws the saver's scene with the
saver's device calls per frame in a plain PeekMessage loop. Whatever the
saver needs beyond it, to its first frame or per frame, is the saver's own
machinery.

Quellmoor.scr /s and plainscene.exe run in turns, one at a time, on one X
server and Wine prefix (a Session of tests/harness/session.py): first one
warm-up round whose figures are shown but not counted (the first programs in
a fresh prefix and display start and draw slower than every later one), then
ROUNDS counted rounds, each the saver and then the plain program. Each run
measures two things:

  first frame  the time from the process start to the first frame on the
               screen. launch.exe (tests/e2e/probe) prints the tick count
               right before it calls CreateProcess ("start TICKS"); the
               program runs with WINEDEBUG=-all,+timestamp,+pid,trace+fps,
               and Wine's DirectDraw writes its first fps line ("@ approx
               0.00fps": nothing counted yet) when the first frame reaches
               the front buffer. +timestamp stamps that line with the same
               tick count as GetTickCount, so the difference is the time to
               the first presented frame, in milliseconds, measured the same
               way for both programs.
  frame rate   Wine's own frame counter: the same trace+fps channel writes
               "@ approx N fps" about every 1.5 s, counted where frames reach
               the screen. The first two lines of a run (the first-frame
               mark and the period with the first frames in it) are skipped;
               the run's figure is the median of the next SAMPLES lines.

Nothing else is traced, and launch.exe is told not to watch the program's
windows (QM_LAUNCH_WATCH=0), so that between the start and the end of a
run only the program itself works the Wine server; the only output is
about one trace line per 1.5 s. Each run ends with a Shift key press, as a
person would end the saver; the pointer is parked over the screen's centre
before the first run, so that it does not move while anything is measured.

Then, in the same run, once those rounds are done, the desks of several
monitors: Xorg's dummy driver (tests/harness/xserver.py) with one, two and
three monitors of the same size side by side (--desks), one session each,
kept for all their rounds (the warm-up's and as many counted ones). In each
round the plain program runs on the desk of one monitor and the saver on
every desk in turn. Each run's frame rate is taken for every monitor as
the X server counts what reaches it (harness.damage: the area drawn there
over the monitor's area, a second, over the same reports as above), with
Wine's own counter beside it for the primary. The saver draws every
monitor in each pass of its frame loop, so on two monitors each shows as
many frames as the primary.

Printed: each run's figures, then the medians over the counted rounds and
their ratios, saver / plain, for both the first-frame time (lower is better,
1.00 is par) and the frame rate (higher is better, 1.00 is par), and the
median of the rounds' own ratios (each compares the two under the same
load); for the desks, the median frame rate of each monitor, its ratio to
the saver's on one monitor of the same kind of server, and the median of
the rounds' own ratios. The machine's
load average is printed before and after: other programs running meanwhile
make the figures noisy.

    tools/fps_bench.py [--build BUILD] [--rounds N] [--samples K] [--warm-up W] [--desks LIST]

BUILD is the native build directory with the Windows sub-build in BUILD/win
(default: build; tools/build.sh makes it). A benchmark, not a test: it
asserts nothing about the figures, and fails only when a program does not
start, draw or end.
"""

import argparse
import contextlib
import os
import re
import statistics
import subprocess
import sys
import time

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(SOURCE, "tests"))

from harness.build import probe_dir  # noqa: E402
from harness.damage import FramesReached  # noqa: E402
from harness.process import END_TIMEOUT, START_TIMEOUT, kill_group, wait_until  # noqa: E402
from harness.session import Session  # noqa: E402
from harness.xserver import SCREEN  # noqa: E402
from harness.wine import windows_path, wine_command  # noqa: E402

TRACE = "-all,+timestamp,+pid,trace+fps"
# The first-frame mark and the first period, which holds the first frames.
SKIPPED_REPORTS = 2
# Wine writes a frame report about every 1.5 s.
REPORT_SECONDS = 1.5
# The plain program's own time limit; the benchmark ends it with a key press
# long before.
PLAIN_SECONDS_LIMIT = 600

_FPS_LINE = re.compile(r"^(\d+)\.(\d+):([0-9a-f]+):[0-9a-f]+:trace:fps:.*@ approx ([\d.]+)fps")


class Run:
    """One start of a program through launch.exe, its output in files of the
    session's directory."""

    def __init__(self, session, name, app, args):
        self.session = session
        self.name = name
        base = os.path.join(session.dir, f"{name}-{session.next_run()}")
        self.out_path, self.trace_path = base + ".out", base + ".trace"
        env = session.wine_env(debug=TRACE)
        env.update(QM_LAUNCH_APP=windows_path(app),
                   QM_LAUNCH_CMDLINE=f'"{windows_path(app)}" {args}',
                   QM_LAUNCH_WATCH="0")
        with open(self.out_path, "wb") as out, open(self.trace_path, "wb") as trace:
            self.process = subprocess.Popen(
                wine_command(os.path.join(probe_dir(), "launch.exe")), env=env,
                stdin=subprocess.DEVNULL, stdout=out, stderr=trace, start_new_session=True)
        session.watchdog_add(self.process.pid)

    def _out(self):
        with open(self.out_path, errors="replace") as f:
            return f.read().splitlines()

    def _told(self, word):
        for line in self._out():
            if line.startswith(word + " "):
                return int(line.split()[1])
        return None

    def reports(self):
        """(tick count, fps) of each of the program's frame reports so far."""
        pid = self._told("pid")
        if pid is None:
            return []
        found = []
        with open(self.trace_path, errors="replace") as f:
            for line in f:
                m = _FPS_LINE.match(line)
                if m and int(m.group(3), 16) == pid:
                    found.append((int(m.group(1)) * 1000 + int(m.group(2)), float(m.group(4))))
        return found

    def measure(self, samples, reached=None):
        """Waits for the first frame and `samples` counted reports, ends the
        program with a key press and returns (first-frame ms, median fps);
        with `reached` (a FramesReached), also the frames a second that
        reached each monitor while those reports were counted."""
        wanted = SKIPPED_REPORTS + samples
        marks = []

        def reported():
            if self.process.poll() is not None:
                raise AssertionError(f"{self.name} ended (exit {self.process.returncode}) "
                                     f"before it drew enough frames: see {self.trace_path}")
            count = len(self.reports())
            if reached and len(marks) < 2 and count >= (SKIPPED_REPORTS, wanted)[len(marks)]:
                marks.append((time.monotonic(), reached.frames()))
            return count >= wanted
        try:
            wait_until(reported, START_TIMEOUT + REPORT_SECONDS * wanted,
                       f"{self.name}'s frame reports", interval=0.1)
            self.session.key("Shift_L")
            code = self.process.wait(END_TIMEOUT)
            if code != 0:
                raise AssertionError(f"{self.name} ended with exit code {code}")
        finally:
            if self.process.poll() is None:
                kill_group(self.process)
        reports = self.reports()
        first_frame = reports[0][0] - self._told("start")
        fps = statistics.median(f for _, f in reports[SKIPPED_REPORTS:wanted])
        if not reached:
            return first_frame, fps
        (start, before), (end, after) = marks
        return first_frame, fps, [(b - a) / (end - start) for a, b in zip(before, after)]


def load():
    return " ".join(f"{v:.2f}" for v in os.getloadavg())


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(SOURCE, "build"))
    parser.add_argument("--saver", help="Quellmoor.scr (default: in the Windows build)")
    parser.add_argument("--plain", help="plainscene.exe (default: in the Windows build)")
    parser.add_argument("--rounds", type=int, default=4, help="counted rounds of saver and plain program")
    parser.add_argument("--samples", type=int, default=5, help="frame reports counted per run")
    parser.add_argument("--warm-up", type=int, default=1, help="rounds run first and not counted")
    parser.add_argument("--desks", default="1,2,3",
                        help="the desks of that many monitors measured (none: only the first part)")
    args = parser.parse_args()
    desks = [int(n) for n in args.desks.split(",") if n]

    build = os.path.abspath(args.build)
    win = os.path.join(build, "win")
    saver = os.path.abspath(args.saver or os.path.join(win, "app", "Quellmoor.scr"))
    plain = os.path.abspath(args.plain or os.path.join(win, "tests", "e2e", "plainscene",
                                                       "plainscene.exe"))
    os.environ["QUELLMOOR_SCR"] = saver
    os.environ.setdefault("QUELLMOOR_PROBE_DIR", os.path.join(win, "tests", "e2e", "probe"))
    os.environ.setdefault("QUELLMOOR_E2E_WORK", os.path.join(build, "e2e-work"))
    for path in (saver, plain):
        if not os.path.exists(path):
            sys.exit(f"fps_bench: {path} has not been built")

    programs = (("saver", saver, "/s"), ("plain", plain, str(PLAIN_SECONDS_LIMIT)))
    counted = {name: [] for name, _, _ in programs}
    desk_runs = {}
    with Session("fps_bench") as session:
        print(f"screen {session.size[0]}x{session.size[1]}, {args.warm_up} warm-up and "
              f"{args.rounds} counted rounds, {args.samples} frame reports per run; "
              f"load average {load()}")
        print(f"{'round':>8}  {'program':<6} {'first frame':>12} {'frame rate':>11}")
        session.move(session.size[0] // 2, session.size[1] // 2)
        for round_ in range(-args.warm_up + 1, args.rounds + 1):
            label = "warm-up" if round_ <= 0 else str(round_)
            for name, app, app_args in programs:
                first_frame, fps = Run(session, name, app, app_args).measure(args.samples)
                print(f"{label:>8}  {name:<6} {first_frame:9d} ms {fps:7.1f} fps", flush=True)
                if round_ > 0:
                    counted[name].append((first_frame, fps))
    # The desks after, in sessions of their own: a run that follows another
    # program's end on another server starts slower.
    with contextlib.ExitStack() as sessions:
        desk_sessions = {n: sessions.enter_context(Session(f"fps_desk{n}", monitors=[SCREEN] * n))
                         for n in desks}
        for desk in desk_sessions.values():
            desk.move(SCREEN[0] // 2, SCREEN[1] // 2)
        for round_ in range(-args.warm_up + 1, args.rounds + 1) if desks else ():
            label = "warm-up" if round_ <= 0 else str(round_)
            for n, desk in desk_sessions.items():
                for name, app, app_args in programs:
                    if name == "plain" and n != 1:
                        continue
                    with FramesReached(desk.display, desk.monitors) as reached:
                        _, fps, monitors = Run(desk, name, app, app_args).measure(args.samples,
                                                                                  reached)
                    print(f"{label:>8}  {name:<6} on {n} monitor{'s' if n > 1 else ''}: "
                          + " ".join(f"{f:7.1f}" for f in monitors)
                          + f" fps (Wine's count {fps:.1f})", flush=True)
                    if round_ > 0:
                        desk_runs.setdefault((name, n), []).append(monitors)

    def median(name, i):
        return statistics.median(run[i] for run in counted[name])

    def round_ratios(i):
        return statistics.median(s[i] / p[i] for s, p in zip(counted["saver"], counted["plain"]))

    print(f"medians of {args.rounds} rounds:")
    print(f"  first frame  saver {median('saver', 0):7.0f} ms   plain {median('plain', 0):7.0f} ms"
          f"   saver/plain {median('saver', 0) / median('plain', 0):.3f}"
          f"   (median of the rounds' ratios {round_ratios(0):.3f})")
    print(f"  frame rate   saver {median('saver', 1):7.1f} fps  plain {median('plain', 1):7.1f} fps"
          f"  saver/plain {median('saver', 1) / median('plain', 1):.3f}"
          f"   (median of the rounds' ratios {round_ratios(1):.3f})")
    if desk_runs:
        print(f"desks of {SCREEN[0]}x{SCREEN[1]} monitors (Xorg's dummy driver), medians of "
              f"{args.rounds} rounds, frames a second reaching each monitor:")
        ones = [r[0] for r in desk_runs.get(("saver", 1), [])]
        alone = statistics.median(ones) if ones else 0
        for (name, n), runs in desk_runs.items():
            each = [statistics.median(r[i] for r in runs) for i in range(n)]
            share = ""
            if alone:
                # Each round's monitors against the saver on one in that round.
                rounds = [statistics.median(r[i] / one for r, one in zip(runs, ones))
                          for i in range(n)]
                share = ("   of the saver on one: " + " ".join(f"{f / alone:.2f}" for f in each)
                         + " (median of the rounds' ratios " + " ".join(f"{f:.2f}" for f in rounds)
                         + ")")
            print(f"  {name:<6} on {n} monitor{'s' if n > 1 else ' '}: "
                  + " ".join(f"{f:7.1f}" for f in each) + share)
    print(f"load average {load()}")


if __name__ == "__main__":
    main()
