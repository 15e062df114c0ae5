#!/usr/bin/env python3
"""Cost benchmark of the Wayland program: what the installed
quellmoor-wayland costs the machine at its defaults, beside the installed
X11 hack at its own, in the same run, at the same size, both on Mesa's
llvmpipe: the program full screen on a private headless sway (one output
of 1024x768, its layer-shell surface covering it; harness.sway), the hack
as the daemon runs it (`--root`) on a private Xvfb of 1024x768.

Each program runs with no option but that one, so each at its default
frame budget (the same 30000 microseconds). A round runs the two one after
the other, the order turned every round, so that a slow spell of the
shared machine does not always fall on the same one. In each run the first
seconds are left out (start-up, shader compiles), then over the measured
seconds:
  - frames per second: Mesa's own frame counter (GALLIUM_HUD=fps, written
    to a file once a second, not drawn: GALLIUM_HUD_VISIBLE=false);
  - CPU seconds per second of the program: its user and system time, all
    its threads (llvmpipe's drawing threads included), from /proc/PID/stat;
  - CPU milliseconds per frame: the one divided by the other;
  - CPU seconds per second of its display server (sway, with its pixman
    renderer, or Xvfb), which shows each frame.
It prints each run, then the medians over the rounds and the ratio of the
two programs' CPU seconds per second. It asserts nothing.

    tools/wayland_cost_bench.py [--build BUILD] [--rounds N] [--seconds S]

Both programs are installed from BUILD (default: build) with `cmake
--install` (and `--component wayland`) into a scratch prefix and run from
there, as installed.
"""

import os
import signal
import subprocess
import sys

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(SOURCE, "tests"))

from harness.hack import XServer, wipe  # noqa: E402
from harness.sway import OUTPUT_SIZE, Sway  # noqa: E402
from harness.xserver import SCREEN  # noqa: E402
from hud_bench import arguments, hud_run, medians, ms_per_frame, turned  # noqa: E402


def measure(command, env, server_pid, directory, seconds):
    """Runs `command` (in the environment `env`) for the warm-up and
    `seconds` more; gives (frames per second, its CPU seconds per second,
    the display server's CPU seconds per second)."""
    fps, cpu, (server,) = hud_run("wayland_cost_bench", command, env, directory, seconds,
                                  [server_pid])
    return fps, cpu, server


def install(build, prefix):
    # The Wayland program is an install component of its own.
    for component in ([], ["--component", "wayland"]):
        subprocess.run(["cmake", "--install", build, "--prefix", prefix, *component], check=True,
                       stdout=subprocess.DEVNULL)
    programs = {"quellmoor-wayland": os.path.join(prefix, "bin", "quellmoor-wayland"),
                "quellmoor": os.path.join(prefix, "libexec", "xscreensaver", "quellmoor")}
    for name, path in programs.items():
        if not os.access(path, os.X_OK):
            sys.exit(f"wayland_cost_bench: {build} installs no {name} ({path})")
    return programs


def main():
    args = arguments(__doc__.split("\n\n")[0])
    # Ended by a signal, it still ends the programs and the servers it started.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("wayland_cost_bench: ended by SIGTERM"))

    build = os.path.abspath(args.build)
    os.environ.setdefault("QUELLMOOR_E2E_WORK", os.path.join(build, "e2e-work"))
    if tuple(OUTPUT_SIZE) != tuple(SCREEN):
        sys.exit(f"wayland_cost_bench: the output ({OUTPUT_SIZE}) and the X screen ({SCREEN}) differ")
    width, height = SCREEN
    with XServer("wayland_cost_bench") as x, Sway("wayland_cost_bench") as sway:
        programs = install(build, os.path.join(x.dir, "prefix"))
        runs = {
            "quellmoor-wayland": ([programs["quellmoor-wayland"]], sway.env(), sway.process.pid),
            "quellmoor": ([programs["quellmoor"], "--root"],
                          {k: v for k, v in os.environ.items() if k != "XSCREENSAVER_WINDOW"}
                          | {"DISPLAY": x.display}, x.server_pid),
        }
        names = list(runs)
        load = os.getloadavg()
        print(f"{width}x{height}, llvmpipe, {os.cpu_count()} cores, load average "
              f"{load[0]:.1f} {load[1]:.1f} {load[2]:.1f}; {args.rounds} rounds, "
              f"{args.seconds:.0f} s measured per run; quellmoor-wayland alone on headless sway "
              f"(pixman), quellmoor --root on Xvfb")
        results = {name: [] for name in names}
        for round_ in range(args.rounds):
            for name in turned(names, round_):
                command, env, server = runs[name]
                fps, cpu, server_cpu = measure(command, env, server, x.dir, args.seconds)
                results[name].append((fps, cpu, server_cpu))
                print(f"round {round_ + 1}: {name:17} {fps:6.1f} fps {cpu:5.2f} CPU s/s "
                      f"{ms_per_frame(fps, cpu):6.1f} CPU ms/frame, "
                      f"server {server_cpu:5.2f} CPU s/s", flush=True)
                if name == "quellmoor":
                    wipe(x.display)
        load = os.getloadavg()
        print(f"load average at the end {load[0]:.1f} {load[1]:.1f} {load[2]:.1f}")

    print()
    print("| program | frames per s | CPU s per s | CPU ms per frame | its server's CPU s per s |")
    print("|---|---|---|---|---|")
    cpus = {}
    for name in names:
        fps, cpu, per_frame, server = medians(results[name])
        cpus[name] = cpu
        print(f"| {name} | {fps:.1f} | {cpu:.2f} | {per_frame:.1f} | {server:.2f} |")
    print(f"\nquellmoor-wayland / quellmoor, CPU s per s: "
          f"{cpus['quellmoor-wayland'] / cpus['quellmoor']:.2f}")


if __name__ == "__main__":
    main()
