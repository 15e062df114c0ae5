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

import os
import shutil
import signal
import subprocess
import unittest

import release_support as rs
from harness.hack import XServer
from harness.process import END_TIMEOUT
from harness.scene import wait_for_scene
import minimal_root
from minimal_root import MinimalRootCase, in_root

HACK = "/usr/libexec/xscreensaver/quellmoor"
WAYLAND_OPTIONS = ["--window", "--idle", "--delay", "--help", "--version"]


class MinimalRoot(MinimalRootCase):

    def test_installs_with_its_dependencies_alone_and_draws_the_scene(self):
        work, root, log = self.make_root("minimal-root")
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
                done = subprocess.run(["chroot", root, "/usr/bin/env", "-i", minimal_root.PATH,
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
