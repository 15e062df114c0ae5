"""The packages on a root where only their dependencies are: a minimal
Debian root of this machine's release, made by debootstrap --variant=minbase
from the machine's own apt sources, where `apt-get install` of both .debs
brings in their Depends alone (not what they recommend or suggest), where
the installed hack, started as the daemon starts it, draws the scene on an
X server that runs outside the root and that it reaches through the
server's abstract socket, photographed from outside, and where the
installed Wayland program starts, by its name, with every library it
links: it answers --help, and without a compositor says so in one line.

It needs root (debootstrap, chroot). Nothing is mounted in the root but
what debootstrap mounts and takes away itself; the root is removed
afterwards, once nothing is mounted below it. debootstrap's downloads are
kept between runs in /var/tmp/quellmoor-debootstrap/RELEASE."""

import fcntl
import os
import shutil
import signal
import subprocess
import tempfile
import unittest

import release_support as rs
from harness.build import work_dir
from harness.hack import XServer
from harness.process import END_TIMEOUT
from harness.scene import wait_for_scene

HACK = "/usr/libexec/xscreensaver/quellmoor"
WAYLAND_OPTIONS = ["--window", "--idle", "--delay", "--help", "--version"]
CACHE = "/var/tmp/quellmoor-debootstrap"
PATH = "PATH=/usr/sbin:/usr/bin:/sbin:/bin"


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


class MinimalRoot(unittest.TestCase):

    def setUp(self):
        if os.geteuid() != 0:
            raise unittest.SkipTest("needs root: debootstrap and chroot")

    def run_in_root(self, root, log, *command, timeout=600):
        with open(log, "a") as out:
            process = in_root(root, *command, stdin=subprocess.DEVNULL, stdout=out, stderr=out)
            try:
                code = process.wait(timeout)
            finally:
                if process.poll() is None:
                    process.kill()
        if code != 0:
            with open(log, errors="replace") as f:
                raise AssertionError(f"{' '.join(command)} ended with {code}:\n{f.read()[-3000:]}")

    def test_installs_with_its_dependencies_alone_and_draws_the_scene(self):
        suite = release()
        sources = apt_sources(suite)
        mirror = sources[0].split()[1]
        work = tempfile.mkdtemp(prefix="minimal-root-", dir=work_dir())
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
        debs = [os.path.basename(deb) for deb in rs.deb_paths()]
        for deb in rs.deb_paths():
            shutil.copyfile(deb, os.path.join(root, "tmp", os.path.basename(deb)))

        self.run_in_root(root, log, "DEBIAN_FRONTEND=noninteractive", "apt-get", "update", "-q")
        self.run_in_root(root, log, "DEBIAN_FRONTEND=noninteractive", "apt-get", "install", "-y",
                         "-q", "--no-install-recommends", *(f"/tmp/{deb}" for deb in debs))
        listed = subprocess.run(["chroot", root, "dpkg-query", "-W", "-f=${Package}\\n"],
                                capture_output=True, text=True, check=True).stdout.split()
        for package in rs.PACKAGES:
            self.assertIn(package, listed)
        for recommended in ("xscreensaver", "xscreensaver-gl", "swayidle"):
            self.assertNotIn(recommended, listed)

        self.wayland_program_starts(root, work)

        # The X server is outside; the hack inside reaches its abstract socket.
        with XServer("minimal-root") as x:
            hack_log = os.path.join(work, "hack.log")
            with open(hack_log, "w") as out:
                hack = in_root(root, f"DISPLAY={x.display}", HACK, "--root",
                               stdin=subprocess.DEVNULL, stdout=out, stderr=out)
            try:
                wait_for_scene(x.screenshot, "the scene of the hack in the minimal root")
                hack.send_signal(signal.SIGTERM)
                self.assertEqual(hack.wait(END_TIMEOUT), -signal.SIGTERM)
            finally:
                if hack.poll() is None:
                    hack.kill()
                    hack.wait()
            with open(hack_log) as f:
                self.assertEqual(f.read(), "")

    def wayland_program_starts(self, root, work):
        """`quellmoor-wayland --help` in the root, found on its PATH: it
        loads every library it links and names its options; started
        without a compositor it says so in one line and ends with 1."""
        for args, code in ((["--help"], 0), ([], 1)):
            with self.subTest(args=args):
                done = subprocess.run(["chroot", root, "/usr/bin/env", "-i", PATH,
                                       "XDG_RUNTIME_DIR=/tmp", "quellmoor-wayland", *args],
                                      stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                      timeout=END_TIMEOUT)
                self.assertEqual(done.returncode, code, done.stdout + done.stderr)
                if code == 0:
                    for option in WAYLAND_OPTIONS:
                        self.assertIn(option, done.stdout)
                else:
                    self.assertEqual(done.stdout, "")
                    self.assertEqual(len(done.stderr.splitlines()), 1, done.stderr)
                    self.assertIn("WAYLAND_DISPLAY", done.stderr)


if __name__ == "__main__":
    unittest.main()
