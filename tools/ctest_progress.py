#!/usr/bin/env python3
"""Runs ctest with the given arguments, passes its output through, says
which tests are still running whenever it has been silent for a while, and
at the end how many tests of each group (unit, e2e, native, web, release,
docs: the tests' labels) passed, failed and were skipped.

ctest prints a line only when a test starts or ends, and the end-to-end
tests take up to a minute or two each, so without this a run can sit silent
for half a minute. The exit code is ctest's; under CI (CI=true) it is 1
also when a group ran no test or a test was skipped, since there every
group's tools are installed and nothing may hide behind a skip. The one
exception is a test labelled release-dependent, which needs a program not
every release has: it skips itself, with the reason, only where the
release lacks it (tests/harness/release.py), and fails under CI where the
release has it.
"""
import collections
import json
import os
import re
import subprocess
import sys
import threading
import time

QUIET_SECONDS = 5
GROUPS = ("unit", "e2e", "native", "web", "wayland", "release", "docs")

START = re.compile(r"^\s*Start\s+\d+: (\S+)")
END = re.compile(r"^\s*(\d+)/(\d+) Test\s+#\d+: (\S+) \.*\s*(?:\*\*\*)?(\w+)")


def labels():
    """{test name: its labels}, as the build registered them."""
    listing = subprocess.run(["ctest", "--show-only=json-v1"], capture_output=True, text=True)
    if listing.returncode:
        return {}
    found = {}
    for test in json.loads(listing.stdout).get("tests", []):
        names = [p["value"] for p in test.get("properties", []) if p["name"] == "LABELS"]
        found[test["name"]] = names[0] if names else []
    return found


def group_summary(results, labelled):
    """Lines saying, for each group, how many of its tests passed, failed and
    were skipped; and the problems CI counts as a failure."""
    counts = {group: collections.Counter() for group in GROUPS}
    for name, outcome in results.items():
        if outcome == "Skipped" and "release-dependent" in labelled.get(name, []):
            outcome = "Skipped, not in this release"
        for group in labelled.get(name, []):
            if group in counts:
                counts[group][outcome] += 1
    lines, problems = [], []
    for group, count in counts.items():
        ran = sum(count.values())
        said = ", ".join(f"{n} {what.lower()}" for what, n in sorted(count.items())) or "none ran"
        lines.append(f"  {group}: {said}")
        if ran == 0:
            problems.append(f"the {group} tests did not run")
        if count["Skipped"]:
            problems.append(f"{count['Skipped']} {group} tests were skipped")
    return lines, problems


def main():
    ctest = subprocess.Popen(["ctest", *sys.argv[1:]], stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, text=True, bufsize=1)
    labelled = labels()
    results = {}  # test name -> Passed, Failed, Skipped, ...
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
                results[m.group(3)] = m.group(4)
    finished.set()
    status = ctest.wait()
    lines, problems = group_summary(results, labelled)
    print("Tests by group:", *lines, sep="\n", flush=True)
    if os.environ.get("CI") == "true" and problems:
        print("Under CI every group must run, and no test may be skipped: "
              + "; ".join(problems), flush=True)
        return status or 1
    return status


if __name__ == "__main__":
    sys.exit(main())
