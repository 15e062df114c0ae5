#!/usr/bin/env python3
"""Frame-rate benchmark of the native hack against the Windows build under
Wine, on the same private Xvfb (1024x768) of the same machine.

Each round runs, in turn:
  - Quellmoor.scr /s under Wine, its frames counted from outside by Wine's
    WINEDEBUG=-all,trace+fps ("@ approx N fps" about every 1.5 s, where a
    frame reaches the screen);
  - quellmoor -root -delay 0 (as fast as it can draw, as the Windows build
    does on Xvfb, where there is no vertical blank to wait for), its frames
    counted from outside by Mesa's own frame counter (GALLIUM_HUD=fps,
    written to a file every GALLIUM_HUD_PERIOD seconds, at each swap);
  - quellmoor -root with its default delay (it sleeps 30 ms after each frame), the
    rate it runs at as a screen saver.
It prints the median of each and the ratio hack / Windows build.

    tools/native_fps_bench.py [--build BUILD] [--rounds N] [--samples K]

BUILD is the native build directory (default: build), with the Windows
sub-build in BUILD/win. A benchmark, not a test: it asserts nothing.
"""

import argparse
import os
import shutil
import signal
import statistics
import sys
import tempfile
import time

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(SOURCE, "tests"))

from harness.hack import Hack, wipe  # noqa: E402
from harness.process import START_TIMEOUT, wait_until  # noqa: E402
from harness.session import Session  # noqa: E402

WINE_TRACE = "trace+fps"
REPORT_SECONDS = 1.5
# The first reports of a run cover the start-up and are not counted.
WARM_UP_REPORTS = 2


def windows_build(session, samples):
    saver = session.saver("/s", trace=WINE_TRACE)
    window = saver.wait_for_full_screen_window()

    def reported():
        if not saver.alive():
            raise AssertionError(f"the saver ended (exit {saver.process.returncode})")
        return len(saver.fps()) >= WARM_UP_REPORTS + samples
    wait_until(reported, START_TIMEOUT + 2 * samples * REPORT_SECONDS,
               "the saver's frame reports")
    reports = saver.fps()[WARM_UP_REPORTS:WARM_UP_REPORTS + samples]
    session.point_at(window["rect"])
    session.key("Shift_L")
    saver.wait()
    return reports


def native_hack(session, samples, args):
    hud = tempfile.mkdtemp(prefix="hud-", dir=session.dir)
    hack = Hack(session.display, session.dir, ["-root", *args], env={
        "GALLIUM_HUD": "fps", "GALLIUM_HUD_DUMP_DIR": hud,
        "GALLIUM_HUD_PERIOD": str(REPORT_SECONDS)})
    path = os.path.join(hud, "fps")

    def reports():
        if not hack.alive():
            raise AssertionError(f"the hack ended: {hack.output()}")
        if not os.path.exists(path):
            return []
        with open(path) as f:
            return [float(line) for line in f.read().split()]
    wait_until(lambda: len(reports()) >= WARM_UP_REPORTS + samples,
               START_TIMEOUT + 2 * samples * REPORT_SECONDS,
               "the hack's frame reports")
    counted = reports()[WARM_UP_REPORTS:WARM_UP_REPORTS + samples]
    hack.signal(signal.SIGTERM)
    hack.wait()
    shutil.rmtree(hud, ignore_errors=True)
    return counted


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(SOURCE, "build"))
    parser.add_argument("--rounds", type=int, default=2)
    parser.add_argument("--samples", type=int, default=5, help="frame reports counted per run")
    args = parser.parse_args()

    build = os.path.abspath(args.build)
    win = os.path.join(build, "win")
    os.environ.setdefault("QUELLMOOR_SCR", os.path.join(win, "app", "Quellmoor.scr"))
    os.environ.setdefault("QUELLMOOR_PROBE_DIR", os.path.join(win, "tests", "e2e", "probe"))
    os.environ.setdefault("QUELLMOOR_E2E_WORK", os.path.join(build, "e2e-work"))
    os.environ.setdefault("QUELLMOOR_HACK", os.path.join(build, "xscreensaver", "quellmoor"))
    for name in ("QUELLMOOR_SCR", "QUELLMOOR_HACK"):
        if not os.path.exists(os.environ[name]):
            sys.exit(f"native_fps_bench: {os.environ[name]} has not been built")

    runs = {"windows": [], "fast": [], "steady": []}
    ratios = []
    with Session("native_fps_bench") as session:
        print(f"screen {session.size[0]}x{session.size[1]}, {args.rounds} rounds of "
              f"{args.samples} reports each")
        for round_ in range(1, args.rounds + 1):
            windows = windows_build(session, args.samples)
            wipe(session.display)
            fast = native_hack(session, args.samples, ["-delay", "0"])
            steady = native_hack(session, args.samples, [])
            for key, value in (("windows", windows), ("fast", fast), ("steady", steady)):
                runs[key] += value
            ratio = statistics.median(fast) / statistics.median(windows)
            ratios.append(ratio)
            print(f"round {round_}: Windows build under Wine {statistics.median(windows):6.1f} fps "
                  f"{windows}")
            print(f"round {round_}: hack, -delay 0          {statistics.median(fast):6.1f} fps "
                  f"{[round(f, 1) for f in fast]}")
            print(f"round {round_}: hack, default delay     {statistics.median(steady):6.1f} fps "
                  f"{[round(f, 1) for f in steady]}")
            time.sleep(0.5)
    print(f"Windows build under Wine {statistics.median(runs['windows']):7.1f} fps (median)")
    print(f"hack, -delay 0           {statistics.median(runs['fast']):7.1f} fps (median)")
    print(f"hack, default delay      {statistics.median(runs['steady']):7.1f} fps (median)")
    print(f"ratio hack (-delay 0) / Windows build {statistics.median(ratios):.2f} "
          "(median of the rounds' ratios)")


if __name__ == "__main__":
    main()
