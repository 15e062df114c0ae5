"""Minimal Debian roots of this machine's release, for the tests that need a
machine with nothing on it: made by debootstrap --variant=minbase from the
machine's own apt sources (its release, updates and security updates).

It needs root (debootstrap, chroot). Nothing is mounted in a root but what
debootstrap mounts and takes away itself; a root is removed afterwards, once
nothing is mounted below it. debootstrap's downloads are kept between runs
in /var/tmp/quellmoor-debootstrap/RELEASE."""

import fcntl
import os
import re
import shutil
import subprocess
import tempfile
import unittest

import release_support as rs
from harness.build import work_dir

CACHE = "/var/tmp/quellmoor-debootstrap"
PATH = "PATH=/usr/sbin:/usr/bin:/sbin:/bin"
# The lines of a command's output that say what failed.
ERROR = re.compile(r"^(CMake Error|E: )|error:|: error\b")


def release():
    with open("/etc/os-release") as f:
        fields = dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)
    return fields["VERSION_CODENAME"].strip('"')


def apt_sources(suite):
    """The machine's own sources of its release, its updates and its
    security updates, as sources.list lines; the first is the release's."""
    listed = rs.run("apt-get", "indextargets", "--format", "$(SITE) $(RELEASE) $(COMPONENT)",
                    "Created-By: Packages")
    components = {}
    for line in sorted(set(listed.splitlines())):
        site, name, component = line.split()
        if name in (suite, f"{suite}-updates", f"{suite}-security"):
            components.setdefault((site, name), []).append(component)
    lines = sorted((name != suite, f"deb {site} {name} {' '.join(parts)}")
                   for (site, name), parts in components.items())
    if not lines or lines[0][0]:
        raise AssertionError(f"no {suite} source in this machine's apt lists (apt-get update)")
    return [line for _, line in lines]


def in_root(root, *command, **kwargs):
    """Runs `command` in the root, with nothing of this machine's
    environment; a Popen."""
    return subprocess.Popen(["chroot", root, "/usr/bin/env", "-i", PATH, *command], **kwargs)


def remove_root(work, root):
    """Removes the root, after taking away whatever a debootstrap that was
    stopped left mounted below it: never through a mount."""
    def mounted():
        return [m for m in rs.run("findmnt", "-rn", "-o", "TARGET").split() if m.startswith(root + "/")]
    for target in sorted(mounted(), key=len, reverse=True):
        subprocess.run(["umount", "-l", target], check=False)
    if mounted():
        raise AssertionError(f"mounts left below {root}: {mounted()}; not removing it")
    shutil.rmtree(work, ignore_errors=True)


class MinimalRootCase(unittest.TestCase):
    """A test that makes a minimal root of this machine's release
    (`make_root`) and runs commands in it (`run_in_root`)."""

    def setUp(self):
        if os.geteuid() != 0:
            raise unittest.SkipTest("needs root: debootstrap and chroot")

    def make_root(self, name):
        """A new minimal root with the machine's apt sources and name
        resolution, removed at the end of the test: (work folder, root, log)."""
        suite = release()
        sources = apt_sources(suite)
        mirror = sources[0].split()[1]
        work = tempfile.mkdtemp(prefix=f"{name}-", dir=work_dir())
        root, log = os.path.join(work, "root"), os.path.join(work, "root.log")
        self.addCleanup(remove_root, work, root)
        cache = os.path.join(CACHE, suite)
        os.makedirs(cache, exist_ok=True)
        # One debootstrap at a time uses the downloads kept.
        with open(os.path.join(CACHE, f"{suite}.lock"), "a") as lock, open(log, "w") as out:
            fcntl.flock(lock, fcntl.LOCK_EX)
            done = subprocess.run(["debootstrap", "--variant=minbase", f"--cache-dir={cache}", suite,
                                   root, mirror],
                                  stdin=subprocess.DEVNULL, stdout=out, stderr=out, timeout=900)
        with open(log, errors="replace") as f:
            self.assertEqual(done.returncode, 0, f.read()[-3000:])
        with open(os.path.join(root, "etc", "apt", "sources.list"), "w") as f:
            f.write("".join(line + "\n" for line in sources))
        shutil.copyfile("/etc/resolv.conf", os.path.join(root, "etc", "resolv.conf"))
        return work, root, log

    def run_in_root(self, root, log, *command, timeout=600):
        """Runs `command` in the root, its output added to `log`; a failure
        shows the errors it printed (CMake's, the compiler's, apt's, a
        debhelper step's) and how its output ends."""
        start = os.path.getsize(log) if os.path.exists(log) else 0
        with open(log, "a") as out:
            process = in_root(root, *command, stdin=subprocess.DEVNULL, stdout=out, stderr=out)
            try:
                code = process.wait(timeout)
            finally:
                if process.poll() is None:
                    process.kill()
        if code != 0:
            with open(log, errors="replace") as f:
                f.seek(start)
                lines = f.read().splitlines()
            errors = [i for i, line in enumerate(lines) if ERROR.search(line)]
            shown = [line for i in errors[:5] for line in lines[i:i + 4]]
            raise AssertionError(f"{' '.join(command)} ended with {code}; its errors:\n"
                                 + "\n".join(shown) + "\n... it ended:\n" + "\n".join(lines[-15:]))
