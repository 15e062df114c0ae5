#!/usr/bin/python3
"""Benchmark of the web page in headless Chromium (WebGL on SwiftShader),
beside the native hack at the same frame rate. Asserts nothing.

It prints:
  - the page's size: every file the page loads (as the page's own resource
    timing reports their bodies, before compression);
  - the time from the start of the load to the first frame presented
    (performance.now() at the first frame), over fresh loads;
  - the page's frame rate at 1024x768 (its own count of frames presented,
    on requestAnimationFrame) and the CPU time per frame of the whole
    browser (every process of its group: browser, renderer, GPU process
    with SwiftShader);
  - the same for an empty WebGL page of the same size that only clears its
    canvas each frame: what the browser spends on a frame of any WebGL
    page before the scene draws anything;
  - the page's own work a frame: its CPU time a frame outside the GPU
    process less the empty page's (where SwiftShader keeps the page below
    the empty page's rate, this counts too what the browser spends on a
    frame more at a lower rate), and the page's script and wasm a frame on
    its main thread, as DevTools' sampling profiler sees them;
  - the one-file page, quellmoor.html: its size, and its time from the
    start of the load to the first frame, opened from disk (file://);
  - the native hack on a private 1024x768 Xvfb (Mesa llvmpipe) with -delay
    set so that it runs at about the page's rate (the hack sleeps the delay
    after each frame, so a first run finds its frame time and a second
    sleeps the rest of the page's frame): its frame rate (Mesa's
    frame counter, GALLIUM_HUD=fps) and CPU time per frame, of the hack
    alone and with the X server that shows its frames.

    tools/web_bench.py [--build BUILD] [--loads N] [--seconds S]

Debian's python3 runs it: the DevTools client needs Debian's
python3-websocket, which another python3 first on the PATH may not have.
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

from harness.build import one_file, site_dir  # noqa: E402
from harness.chromium import Browser, SIZE, Server, file_url  # noqa: E402
from harness.hack import Hack  # noqa: E402
from harness.process import START_TIMEOUT, wait_until  # noqa: E402
from harness.session import Session  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")
HUD_PERIOD = 1.0


def cpu_seconds(pids):
    """User and system time of these processes (with all their threads)."""
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        total += int(fields[11]) + int(fields[12])
    return total / TICKS


def group_pids(pgid):
    pids = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                if os.getpgid(int(entry)) == pgid:
                    pids.append(int(entry))
            except OSError:
                pass
    return pids


def page_size(browser, url):
    browser.open(url)
    browser.wait_for_frames(1)
    entries = browser.evaluate(
        "[performance.getEntriesByType('navigation')[0], ...performance.getEntriesByType("
        "'resource')].map(e => [e.name.split('/').pop() || 'index.html', e.decodedBodySize])")
    return entries


def first_frames(browser, url, loads):
    times = []
    for _ in range(loads):
        browser.open(url)
        times.append(wait_until(
            lambda: browser.evaluate("window.quellmoor && window.quellmoor.firstFrameMs"),
            START_TIMEOUT, "the first frame"))
    return times


def one_file_first_frames(browser, loads):
    return first_frames(browser, file_url(one_file()), loads)


def process_kind(pid):
    """Chromium's name for one of its processes: browser, renderer (the
    page's script and wasm), gpu-process (WebGL, on SwiftShader), ..."""
    try:
        with open(f"/proc/{pid}/cmdline") as f:
            # Chromium rewrites its processes' command lines into one string.
            args = f.read().replace("\0", " ").split()
    except OSError:
        return "gone"
    kinds = [a.split("=", 1)[1] for a in args if a.startswith("--type=")]
    return kinds[0] if kinds else "browser"


def page_rate(browser, url, seconds):
    """Frames a second, and CPU seconds a frame by kind of process."""
    browser.open(url)
    browser.wait_for_frames(30)
    pids = group_pids(browser.process.pid)
    frames0, t0 = browser.frames(), time.monotonic()
    cpu0 = {pid: cpu_seconds([pid]) for pid in pids}
    time.sleep(seconds)
    frames1, t1 = browser.frames(), time.monotonic()
    frames = max(frames1 - frames0, 1)
    per_kind = {}
    for pid in pids:
        kind = process_kind(pid)
        per_kind[kind] = per_kind.get(kind, 0) + (cpu_seconds([pid]) - cpu0[pid]) / frames
    return frames / (t1 - t0), per_kind


def outside_gpu(per_kind):
    return sum(cpu for kind, cpu in per_kind.items() if kind != "gpu-process")


# Samples of the profiler that are not the page's script or wasm.
NOT_SCRIPT = {"(idle)", "(program)", "(garbage collector)", "(root)"}


def script_time(browser, url, seconds):
    """The page's script and wasm a frame on its main thread (the self time
    of every function the sampling profiler saw), in seconds."""
    browser.open(url)
    browser.wait_for_frames(30)
    browser.call("Profiler.enable")
    browser.call("Profiler.setSamplingInterval", interval=100)
    frames0 = browser.frames()
    browser.call("Profiler.start")
    time.sleep(seconds)
    profile = browser.call("Profiler.stop")["profile"]
    frames = max(browser.frames() - frames0, 1)
    browser.call("Profiler.disable")
    names = {n["id"]: n["callFrame"]["functionName"] for n in profile["nodes"]}
    # timeDeltas[i] is the time before sample i: sample i ran until i + 1.
    deltas = profile["timeDeltas"][1:] + [0]
    micros = sum(d for node, d in zip(profile["samples"], deltas) if names[node] not in NOT_SCRIPT)
    return micros / 1e6 / frames


# A page of the scene's size that clears its canvas each frame and draws
# nothing else; it counts its frames as the scene's page does.
EMPTY_PAGE = """<!doctype html>
<html><body style="margin:0;overflow:hidden;background:#000">
<canvas id="canvas" width="%d" height="%d" style="display:block"></canvas>
<script>
let count = 0;
const state = window.quellmoor = { frames: () => count, firstFrameMs: null };
const gl = document.getElementById("canvas").getContext("webgl", { antialias: false });
function frame() {
  gl.clearColor(0, 0, 0, 1);
  gl.clear(gl.COLOR_BUFFER_BIT | gl.DEPTH_BUFFER_BIT);
  if (++count === 1) state.firstFrameMs = performance.now();
  requestAnimationFrame(frame);
}
requestAnimationFrame(frame);
</script></body></html>
"""


def empty_page_rate(browser, seconds):
    folder = tempfile.mkdtemp(prefix="quellmoor-empty-page-")
    with open(os.path.join(folder, "index.html"), "w") as f:
        f.write(EMPTY_PAGE % SIZE)
    server = Server(folder)
    try:
        return page_rate(browser, server.url, seconds)
    finally:
        server.close()
        shutil.rmtree(folder, ignore_errors=True)


def hack_rate(session, fps, seconds):
    """The hack at about `fps`: -delay is what is left of a frame at that
    rate once the hack's own frame time, found in a first run, is taken
    out."""
    frame = 0.0
    for _ in range(2):
        delay = max(int(1e6 / fps - frame * 1e6), 0)
        result = hack_run(session, delay, seconds)
        rate = result[1]
        if rate <= 0:
            break
        frame = max(1 / rate - delay / 1e6, 0.0)
    return result


def hack_run(session, delay, seconds):
    hud = tempfile.mkdtemp(prefix="hud-", dir=session.dir)
    hack = Hack(session.display, session.dir, ["-root", "-delay", str(delay)], env={
        "GALLIUM_HUD": "fps", "GALLIUM_HUD_DUMP_DIR": hud, "GALLIUM_HUD_PERIOD": str(HUD_PERIOD)})
    path = os.path.join(hud, "fps")

    def reports():
        if not os.path.exists(path):
            return []
        with open(path) as f:
            return [float(v) for v in f.read().split()]
    wait_until(lambda: len(reports()) >= 2, START_TIMEOUT, "the hack's frames")
    server = getattr(session, "_xserver", None)  # the session's Xvfb
    xvfb = server.pid if server else None
    before = len(reports())
    own0, x0, t0 = cpu_seconds([hack.process.pid]), cpu_seconds([xvfb] if xvfb else []), time.monotonic()
    time.sleep(seconds)
    own1, x1, t1 = cpu_seconds([hack.process.pid]), cpu_seconds([xvfb] if xvfb else []), time.monotonic()
    counted = reports()[before:]
    hack.signal(signal.SIGTERM)
    hack.wait()
    shutil.rmtree(hud, ignore_errors=True)
    rate = statistics.median(counted) if counted else 0.0
    frames = max(rate * (t1 - t0), 1)
    return delay, rate, (own1 - own0) / frames, (own1 - own0 + x1 - x0) / frames, xvfb is not None


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(SOURCE, "build"))
    parser.add_argument("--loads", type=int, default=10, help="fresh loads timed to the first frame")
    parser.add_argument("--seconds", type=float, default=10.0, help="seconds of frames counted")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    os.environ.setdefault("QUELLMOOR_SITE_DIR", os.path.join(build, "web", "site"))
    os.environ.setdefault("QUELLMOOR_E2E_WORK", os.path.join(build, "e2e-work"))
    os.environ.setdefault("QUELLMOOR_HACK", os.path.join(build, "xscreensaver", "quellmoor"))
    # A session looks at its screen through the Windows build's probe.
    win = os.path.join(build, "win")
    os.environ.setdefault("QUELLMOOR_SCR", os.path.join(win, "app", "Quellmoor.scr"))
    os.environ.setdefault("QUELLMOOR_PROBE_DIR", os.path.join(win, "tests", "e2e", "probe"))

    server = Server(site_dir())
    try:
        with Browser() as browser:
            files = page_size(browser, server.url)
            total = sum(size for _, size in files)
            print(f"page size {total / 1024:.1f} KB ({total} bytes): "
                  + ", ".join(f"{name} {size}" for name, size in files))
            times = first_frames(browser, server.url, args.loads)
            print(f"folder, load to first frame: median {statistics.median(times):.0f} ms, "
                  f"min {min(times):.0f}, max {max(times):.0f} ({args.loads} loads)")
            one = os.path.getsize(one_file())
            print(f"one file quellmoor.html: {one / 1024:.1f} KB ({one} bytes)")
            times = one_file_first_frames(browser, args.loads)
            print(f"one file from disk, load to first frame: median {statistics.median(times):.0f} "
                  f"ms, min {min(times):.0f}, max {max(times):.0f} ({args.loads} loads)")
            fps, per_kind = page_rate(browser, server.url, args.seconds)
            print(f"page: {fps:.1f} fps, {sum(per_kind.values()) * 1000:.2f} ms CPU a frame "
                  "(whole browser: " + ", ".join(f"{kind} {cpu * 1000:.2f}" for kind, cpu
                                                 in sorted(per_kind.items())) + ")")
            empty_fps, empty_kind = empty_page_rate(browser, args.seconds)
            print(f"empty WebGL page (clears its canvas, draws nothing): {empty_fps:.1f} fps, "
                  f"{sum(empty_kind.values()) * 1000:.2f} ms CPU a frame (whole browser: "
                  + ", ".join(f"{kind} {cpu * 1000:.2f}" for kind, cpu
                              in sorted(empty_kind.items())) + ")")
            script = script_time(browser, server.url, args.seconds)
            print(f"page's own work a frame: {(outside_gpu(per_kind) - outside_gpu(empty_kind)) * 1000:.2f}"
                  f" ms (outside the GPU process, {outside_gpu(per_kind) * 1000:.2f} ms, less the "
                  f"empty page's, {outside_gpu(empty_kind) * 1000:.2f} ms); its script and wasm "
                  f"{script * 1000:.2f} ms (DevTools' profiler)")
    finally:
        server.close()

    if not os.path.exists(os.environ["QUELLMOOR_HACK"]):
        print("the native hack has not been built: no comparison")
        return
    with Session("web_bench") as session:
        delay, rate, own, with_x, has_x = hack_rate(session, fps, args.seconds)
        print(f"hack, -delay {delay}: {rate:.1f} fps, {own * 1000:.2f} ms CPU a frame"
              + (f" ({with_x * 1000:.2f} ms with Xvfb)" if has_x else ""))


if __name__ == "__main__":
    main()
