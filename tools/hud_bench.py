"""What the cost benchmarks (tools/cost_bench.py, tools/wayland_cost_bench.py)
share: their options, the turned order of a round, one measured run of a
program with Mesa's frame counter and its CPU time, and the medians over
the rounds. A module, not a program.

One run (`hud_run`) leaves out the first seconds (start-up, shader
compiles), then over the measured seconds takes:
  - frames per second: Mesa's own frame counter (GALLIUM_HUD=fps, written to
    a file once a second at each swap, not drawn: GALLIUM_HUD_VISIBLE=false);
  - CPU seconds per second of the program: its user and system time, all its
    threads (llvmpipe's drawing threads included), from /proc/PID/stat;
  - the same of other processes given (the display server showing its
    frames).
"""

import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(SOURCE, "tests"))

from harness.process import START_TIMEOUT, cpu_seconds, kill_group, wait_until  # noqa: E402

WARM_UP_SECONDS = 3.0


def arguments(description, more=None):
    """The options both benchmarks take: --build, --rounds, --seconds, and
    any a benchmark adds of its own (`more`, given the parser)."""
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--build", default=os.path.join(SOURCE, "build"))
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=20.0, help="measured seconds per run")
    if more:
        more(parser)
    return parser.parse_args()


def turned(names, round_):
    """The order of a round: `names` turned by one place each round, so that a
    slow spell of the shared machine does not always fall on the same one."""
    shift = round_ % len(names)
    return names[shift:] + names[:shift]


def hud_run(who, command, env, directory, seconds, others=()):
    """Runs `command` in the environment `env` (its output in
    DIRECTORY/<program>.log) for the warm-up and `seconds` more, then ends it;
    gives (frames per second, its CPU seconds per second, [the CPU seconds
    per second of each pid in `others`]). `who` names the benchmark in its
    errors."""
    hud = tempfile.mkdtemp(prefix="hud-", dir=directory)
    env = dict(env, GALLIUM_HUD="fps", GALLIUM_HUD_VISIBLE="false",
               GALLIUM_HUD_DUMP_DIR=hud, GALLIUM_HUD_PERIOD="1")
    name = os.path.basename(command[0])
    with open(os.path.join(directory, name + ".log"), "a") as log:
        process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL,
                                   stdout=log, stderr=log, start_new_session=True)
    try:
        path = os.path.join(hud, "fps")
        wait_until(lambda: os.path.exists(path) or process.poll() is not None, START_TIMEOUT,
                   f"{name}'s first frames")
        if process.poll() is not None:
            raise SystemExit(f"{who}: {name} ended at once (exit {process.returncode}, "
                             f"see {log.name})")
        time.sleep(WARM_UP_SECONDS)
        with open(path) as f:
            skipped = len(f.read().split())
        pids = [process.pid, *others]
        start, cpu_start = time.monotonic(), [cpu_seconds(pid) for pid in pids]
        time.sleep(seconds)
        elapsed = time.monotonic() - start
        loads = [(cpu_seconds(pid) - before) / elapsed for pid, before in zip(pids, cpu_start)]
        with open(path) as f:
            reports = [float(v) for v in f.read().split()[skipped:]]
        if process.poll() is not None:
            raise SystemExit(f"{who}: {name} ended early (exit {process.returncode})")
    finally:
        if process.poll() is None:
            process.send_signal(signal.SIGTERM)
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                kill_group(process)
        shutil.rmtree(hud, ignore_errors=True)
    return statistics.mean(reports) if reports else 0.0, loads[0], loads[1:]


def ms_per_frame(fps, cpu):
    """CPU milliseconds a frame, from frames and CPU seconds a second."""
    return 1000 * cpu / fps if fps else float("nan")


def medians(rows):
    """The medians over the rounds of runs (frames per second, CPU seconds
    per second, ...): frames per second, CPU seconds per second, CPU
    milliseconds per frame (of the runs that counted frames), then the
    medians of the further columns."""
    fps = statistics.median(r[0] for r in rows)
    cpu = statistics.median(r[1] for r in rows)
    counted = [ms_per_frame(r[0], r[1]) for r in rows if r[0]]
    per_frame = statistics.median(counted) if counted else float("nan")
    rest = [statistics.median(r[k] for r in rows) for k in range(2, len(rows[0]))]
    return fps, cpu, per_frame, *rest
