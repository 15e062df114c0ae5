#!/usr/bin/env python3
"""Cost benchmark: what the installed quellmoor hack costs the machine at its
defaults, beside four of Debian's own GL hacks (gears, moebiusgears,
dymaxionmap, squirtorus from xscreensaver-gl), on one private Xvfb at
1024x768 with Mesa's llvmpipe. The same installed hack runs a second time
as `quellmoor-plain`, with QUELLMOOR_PLAIN_FRAMES=1: each frame drawn as the
scene asks, without the GL device's cuts, so that the run shows what the
cuts save beside the peers in the same minutes.

Each hack runs as the daemon runs it, `--root` and nothing else, so each at
its own default delay. A round runs the five one after another, the order
turned by one place every round, so that a slow spell of the shared machine
does not always fall on the same hack. In each run the first seconds are
left out (start-up, shader compiles), then over the measured seconds:
  - frames per second: Mesa's own frame counter (GALLIUM_HUD=fps, written to
    a file once a second at each swap, not drawn: GALLIUM_HUD_VISIBLE=false);
  - CPU seconds per second: the process's user and system time, all its
    threads (llvmpipe's drawing threads included), from /proc/PID/stat;
  - CPU milliseconds per frame: the one divided by the other.
It prints each run, then each hack's median over the rounds, the median of
the four peers' CPU seconds per second, and quellmoor's against gears'. It
asserts nothing.

    tools/cost_bench.py [--build BUILD] [--rounds N] [--seconds S] [--floor]

quellmoor is installed from BUILD (default: build) with `cmake --install`
into a scratch prefix and run from there, as installed.

With --floor the rounds run one more program, `fill-floor`
(tools/fill_floor.c, compiled with the system's cc): a hack of the same
shape whose frame is the least the hack's picture needs, one textured and
lit quad depth-tested over the whole screen and nothing behind it. It
shows what one textured fragment a pixel costs on this GL, below which no
frame of the picture goes. It counts in no median of the peers.
"""

import os
import signal
import statistics
import subprocess
import sys

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(SOURCE, "tests"))

from harness.hack import XServer, wipe  # noqa: E402
from hud_bench import arguments, hud_run, medians, ms_per_frame, turned  # noqa: E402

PEERS_DIR = "/usr/libexec/xscreensaver"
PEERS = ("gears", "moebiusgears", "dymaxionmap", "squirtorus")
# The hack once more, drawing as the scene asks (no cuts).
PLAIN = "quellmoor-plain"
PLAIN_ENV = {"QUELLMOOR_PLAIN_FRAMES": "1"}
FLOOR = "fill-floor"


def measure(display, directory, program, seconds, extra_env=None):
    """Runs `program --root` for the warm-up and `seconds` more; gives
    (frames per second, CPU seconds per second)."""
    env = dict(os.environ, DISPLAY=display, **(extra_env or {}))
    env.pop("XSCREENSAVER_WINDOW", None)
    fps, load, _ = hud_run("cost_bench", [program, "--root"], env, directory, seconds)
    return fps, load


def compile_floor(directory):
    """Compiles tools/fill_floor.c into `directory`; gives the program."""
    program = os.path.join(directory, FLOOR)
    source = os.path.join(SOURCE, "tools", "fill_floor.c")
    result = subprocess.run(["cc", "-O2", "-Wall", "-Wextra", "-o", program, source,
                             "-lGL", "-lX11"], capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(f"cost_bench: tools/fill_floor.c does not compile:\n{result.stderr}")
    return program


def install(build, prefix):
    subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True,
                   stdout=subprocess.DEVNULL)
    return os.path.join(prefix, "libexec", "xscreensaver", "quellmoor")


def main():
    args = arguments(__doc__.split("\n\n")[0], lambda parser: parser.add_argument(
        "--floor", action="store_true", help=f"run {FLOOR} too (tools/fill_floor.c)"))
    # Ended by a signal, it still ends the hack and the X server it started.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("cost_bench: ended by SIGTERM"))

    build = os.path.abspath(args.build)
    os.environ.setdefault("QUELLMOOR_E2E_WORK", os.path.join(build, "e2e-work"))
    missing = [p for p in PEERS if not os.path.exists(os.path.join(PEERS_DIR, p))]
    if missing:
        sys.exit(f"cost_bench: {', '.join(missing)} not in {PEERS_DIR} (xscreensaver-gl)")

    with XServer("cost_bench") as x:
        hacks = {"quellmoor": install(build, os.path.join(x.dir, "prefix"))}
        hacks[PLAIN] = hacks["quellmoor"]
        hacks.update((p, os.path.join(PEERS_DIR, p)) for p in PEERS)
        if args.floor:
            hacks[FLOOR] = compile_floor(x.dir)
        names = list(hacks)
        print(f"1024x768 Xvfb, llvmpipe, {os.cpu_count()} cores; {args.rounds} rounds, "
              f"{args.seconds:.0f} s measured per run, each hack with --root only")
        results = {name: [] for name in names}
        for round_ in range(args.rounds):
            for name in turned(names, round_):
                fps, load = measure(x.display, x.dir, hacks[name], args.seconds,
                                    PLAIN_ENV if name == PLAIN else None)
                results[name].append((fps, load))
                print(f"round {round_ + 1}: {name:15} {fps:6.1f} fps {load:5.2f} CPU s/s "
                      f"{ms_per_frame(fps, load):6.1f} CPU ms/frame", flush=True)
                wipe(x.display)

    print()
    print("| hack | frames per s | CPU s per s | CPU ms per frame |")
    print("|---|---|---|---|")
    for name in names:
        fps, load, per_frame = medians(results[name])
        print(f"| {name} | {fps:.1f} | {load:.2f} | {per_frame:.1f} |")
    peers = statistics.median(statistics.median(r[1] for r in results[p]) for p in PEERS)
    ours = statistics.median(r[1] for r in results["quellmoor"])
    gears = statistics.median(r[1] for r in results["gears"])
    print(f"\nmedian of the four peers' CPU s per s: {peers:.2f}; "
          f"quellmoor: {ours:.2f} ({ours / gears:.2f} x gears' {gears:.2f}); "
          f"{PLAIN}: {statistics.median(r[1] for r in results[PLAIN]):.2f}; load average "
          f"{' '.join(f'{v:.1f}' for v in os.getloadavg())}")


if __name__ == "__main__":
    main()
