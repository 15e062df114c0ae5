#!/usr/bin/env python3
"""Frame-rate benchmark of the real saver under Wine on a private Xvfb.

Runs Quellmoor.scr and bareloop.exe (clear, empty scene, vertical-blank
wait, copy to the screen, on the same kind of device: DirectDraw 7 /
Direct3D 7, exclusive full screen at 16 bits, back surface, 3D device and
z-buffer) in turns on the same X server and Wine prefix, and counts the
frames of both from outside with WINEDEBUG=-all,trace+fps, which reports
"@ approx N fps" about every one and a half seconds where a frame reaches
the screen. It prints both frame rates and their ratio: what the saver's
own scene costs on this device.

    tools/fps_bench.py [--build BUILD] [--rounds N] [--samples K]

BUILD is the native build directory with the Windows sub-build in BUILD/win
(default: build). A benchmark, not a test: it asserts nothing.
"""

import argparse
import os
import statistics
import sys

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))

import harness  # noqa: E402

TRACE = "trace+fps"
# The first reports of a run cover the start-up (mode change, textures,
# first frames) and are not counted.
WARM_UP_REPORTS = 2


def steady(reports):
    return reports[WARM_UP_REPORTS:]


def run_saver(session, samples):
    saver = session.saver("/s", trace=TRACE)
    window = saver.wait_for_full_screen_window()

    def reported():
        if not saver.alive():
            raise AssertionError(f"the saver ended (exit {saver.process.returncode})")
        return len(saver.fps()) >= WARM_UP_REPORTS + samples
    harness.wait_until(reported, harness.START_TIMEOUT + 2 * samples, "the saver's frame reports")
    reports = steady(saver.fps())[:samples]
    session.point_at(window["rect"])
    session.key("Shift_L")
    saver.wait()
    return reports


def run_bare_loop(session, bareloop, samples):
    # Each report covers about 1.5 s; a little more time than the reports
    # need, for the start-up.
    seconds = 1.6 * (WARM_UP_REPORTS + samples) + 1
    loop = session.launch(bareloop, f"{seconds:.0f}", trace=TRACE)
    code = loop.wait(harness.START_TIMEOUT + seconds)
    if code != 0:
        raise AssertionError(f"bareloop.exe failed ({code}): {loop._out_lines}")
    own = [line for line in loop._out_lines if line.startswith(("frames ", "device "))]
    return steady(loop.fps())[:samples], own


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(SOURCE, "build"))
    parser.add_argument("--bareloop", help="bareloop.exe (default: in the Windows build)")
    parser.add_argument("--rounds", type=int, default=2, help="turns of saver and bare loop")
    parser.add_argument("--samples", type=int, default=5, help="frame reports counted per run")
    args = parser.parse_args()

    build = os.path.abspath(args.build)
    win = os.path.join(build, "win")
    os.environ.setdefault("QUELLMOOR_SCR", os.path.join(win, "app", "Quellmoor.scr"))
    os.environ.setdefault("QUELLMOOR_PROBE_DIR", os.path.join(win, "tests", "e2e", "probe"))
    os.environ.setdefault("QUELLMOOR_E2E_WORK", os.path.join(build, "e2e-work"))
    bareloop = args.bareloop or os.path.join(win, "tests", "e2e", "bareloop", "bareloop.exe")
    for path in (os.environ["QUELLMOOR_SCR"], bareloop):
        if not os.path.exists(path):
            sys.exit(f"fps_bench: {path} has not been built")

    rounds = []
    with harness.Session("fps_bench") as session:
        print(f"screen {session.size[0]}x{session.size[1]}, Wine trace+fps, "
              f"{args.rounds} rounds of {args.samples} reports each")
        for round_ in range(1, args.rounds + 1):
            saver = run_saver(session, args.samples)
            loop, own = run_bare_loop(session, bareloop, args.samples)
            rounds.append((saver, loop))
            ratio = statistics.median(saver) / statistics.median(loop)
            print(f"round {round_}: saver {statistics.median(saver):6.1f} fps {saver}")
            print(f"round {round_}: bare loop {statistics.median(loop):6.1f} fps {loop} "
                  f"({'; '.join(own)})")
            print(f"round {round_}: ratio {ratio:.2f}")

    # The machine's load may change between rounds; the ratio of each round
    # compares the two under the same load.
    saver = statistics.median([f for s, _ in rounds for f in s])
    loop = statistics.median([f for _, l in rounds for f in l])
    ratio = statistics.median([statistics.median(s) / statistics.median(l) for s, l in rounds])
    print(f"saver     {saver:7.1f} fps (median of all reports)")
    print(f"bare loop {loop:7.1f} fps (median of all reports)")
    print(f"ratio saver / bare loop {ratio:.2f} (median of the rounds' ratios)")


if __name__ == "__main__":
    main()
