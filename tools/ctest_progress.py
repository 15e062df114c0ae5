#!/usr/bin/env python3
"""Runs ctest with the given arguments, passes its output through, and says
which tests are still running whenever it has been silent for a while.

ctest prints a line only when a test starts or ends, and the end-to-end
tests take up to a minute or two each, so without this a run can sit silent
for half a minute. The exit code is ctest's.
"""
import re
import subprocess
import sys
import threading
import time

QUIET_SECONDS = 5

START = re.compile(r"^\s*Start\s+\d+: (\S+)")
END = re.compile(r"^\s*(\d+)/(\d+) Test\s+#\d+: (\S+)")


def main():
    ctest = subprocess.Popen(["ctest", *sys.argv[1:]], stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, text=True, bufsize=1)
    running = {}  # test name -> time it started
    done = [0, 0]  # tests ended, tests in all
    last_line = [time.monotonic()]
    lock = threading.Lock()
    finished = threading.Event()

    def say_what_runs():
        while not finished.wait(1):
            with lock:
                now = time.monotonic()
                if now - last_line[0] < QUIET_SECONDS or not running:
                    continue
                oldest = sorted(running.items(), key=lambda item: item[1])
                shown = ", ".join(f"{name} {now - began:.0f} s" for name, began in oldest[:4])
                more = f" and {len(oldest) - 4} more" if len(oldest) > 4 else ""
                total = f" of {done[1]}" if done[1] else ""
                print(f"      ... {done[0]}{total} done; running: {shown}{more}", flush=True)
                last_line[0] = now

    watcher = threading.Thread(target=say_what_runs, daemon=True)
    watcher.start()
    for line in ctest.stdout:
        with lock:
            print(line, end="", flush=True)
            last_line[0] = time.monotonic()
            if m := START.match(line):
                running[m.group(1)] = last_line[0]
            elif m := END.match(line):
                done[0], done[1] = int(m.group(1)), int(m.group(2))
                running.pop(m.group(3), None)
    finished.set()
    return ctest.wait()


if __name__ == "__main__":
    sys.exit(main())
