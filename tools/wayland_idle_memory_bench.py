#!/usr/bin/env python3
"""Memory benchmark of the Wayland program's --idle: CYCLES show-and-hide
cycles of one `quellmoor-wayland --idle 1` on a private headless sway (one
output of 1024x768, a keyboard held on its seat; harness.sway). Each cycle:
the idle second passes, the saver shows (its layer surface made, and given
the keyboard once shown), a key typed through wtype ends it, its surfaces
go, and it waits again. Its resident memory (VmRSS in /proc/PID/status) is
read after each hide, once its surfaces are destroyed (its WAYLAND_DEBUG
log) and its main thread waits in poll with no time-out
(/proc/PID/syscall): the moment it holds least.

It prints the resident memory after the first cycle, the tenth and every
twentieth, and the growth from the tenth to the last beside the aim (at
most 2 MB: what the first cycles set up, EGL's and llvmpipe's, is left
out). It asserts nothing.

    tools/wayland_idle_memory_bench.py [--build BUILD] [--cycles N]

It runs BUILD's program (default: build); sway gives it idle time through
ext-idle-notify-v1 (Debian 13) or KDE's older protocol (Debian 12).
"""

import argparse
import os
import re
import signal
import sys
import time

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(SOURCE, "tests"))

from harness.process import START_TIMEOUT, run_command, wait_until  # noqa: E402
from harness.sway import Sway  # noqa: E402

AIM_KB = 2048


class Log:
    """The saver's log, read as it grows: counts of what it has said."""

    def __init__(self, path):
        self.path = path
        self.offset = 0
        self.counts = {}
        self.patterns = {"shown": re.compile(r"-> zwlr_layer_shell_v1[@#]\d+\.get_layer_surface\("),
                         "keyboard": re.compile(r"wl_keyboard[@#]\d+\.enter\("),
                         "hidden": re.compile(r"-> wl_surface[@#]\d+\.destroy\(")}

    def count(self, what):
        with open(self.path, errors="replace") as f:
            f.seek(self.offset)
            text = f.read()
        # Only whole lines: the rest is read again next time.
        text = text[:text.rfind("\n") + 1]
        self.offset += len(text.encode(errors="replace"))
        for name, pattern in self.patterns.items():
            self.counts[name] = self.counts.get(name, 0) + len(pattern.findall(text))
        return self.counts.get(what, 0)


def resident_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        return int(re.search(r"^VmRSS:\s+(\d+) kB", f.read(), re.M).group(1))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(SOURCE, "build"))
    parser.add_argument("--cycles", type=int, default=200)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    os.environ.setdefault("QUELLMOOR_E2E_WORK", os.path.join(build, "e2e-work"))
    os.environ["QUELLMOOR_WAYLAND"] = os.path.join(build, "wayland", "quellmoor-wayland")
    # Ended by a signal, it still ends the programs and the server it started.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("wayland_idle_memory_bench: ended by SIGTERM"))

    with Sway("wayland_idle_memory_bench") as sway, sway.keyboard():
        with sway.saver(["--idle", "1"], WAYLAND_DEBUG=1) as saver:
            log = Log(saver.log_path)
            pid = saver.process.pid
            figures = []
            start = time.monotonic()
            for cycle in range(1, args.cycles + 1):
                def alive_and(what, count):
                    if not saver.alive():
                        sys.exit("wayland_idle_memory_bench: the program ended: "
                                 f"{saver.output()[-800:]}")
                    return log.count(what) >= count
                wait_until(lambda: alive_and("shown", cycle), START_TIMEOUT, f"show {cycle}")
                wait_until(lambda: alive_and("keyboard", cycle), START_TIMEOUT,
                           f"the keyboard at show {cycle}")
                # The seat's keyboard is there already: no wait before the key.
                run_command(["wtype", "-k", "x"], env=sway.env())
                wait_until(lambda: alive_and("hidden", cycle) and saver.waits(), START_TIMEOUT,
                           f"hide {cycle}, and the wait after it")
                figures.append(resident_kb(pid))
                if cycle in (1, 10) or cycle % 20 == 0:
                    print(f"cycle {cycle:4d}: {figures[-1]:7d} kB resident "
                          f"({time.monotonic() - start:.0f} s)", flush=True)
    if len(figures) < 10:
        return
    growth = figures[-1] - figures[9]
    print(f"from cycle 10 to cycle {len(figures)}: {growth:+d} kB "
          f"(most {max(figures[9:])} kB, least {min(figures[9:])} kB); aim at most +{AIM_KB} kB: "
          f"{'met' if growth <= AIM_KB else 'missed'}")


if __name__ == "__main__":
    main()
