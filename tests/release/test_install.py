"""The Debian package as a user installs it on this machine: `apt-get
install ./quellmoor_VERSION_ARCH.deb` puts its files in place, the hack
runs from there and draws the scene on a private X server the way the
XScreenSaver daemon starts it, and removing the package leaves nothing of
it behind.

The package is installed system-wide, so the test holds the machine's
system lock while it is, and always removes it again. A quellmoor package
that is already installed is someone else's: the test then skips instead
of replacing it.
"""

import contextlib
import fcntl
import os
import shutil
import signal
import tempfile
import unittest

import drawing_support as ds
import hack_harness
import harness
import release_support as rs

SYSTEM_LOCK = "/tmp/quellmoor-system.lock"
HACK = "/usr/libexec/xscreensaver/quellmoor"
APT = ["apt-get", "-o", "DPkg::Lock::Timeout=600", "-y", "-q"]


def installed():
    status = rs.run("dpkg-query", "-W", "-f=${Status}", rs.PACKAGE, check=False)
    return "installed" in status.split()


class InstallAndRemove(unittest.TestCase):

    def setUp(self):
        self.lock = open(SYSTEM_LOCK, "a")
        self.addCleanup(self.lock.close)
        fcntl.flock(self.lock, fcntl.LOCK_EX)
        self.addCleanup(fcntl.flock, self.lock, fcntl.LOCK_UN)
        if installed():
            self.skipTest("a quellmoor package is already installed on this machine; "
                          "the test leaves it alone (remove it to run the test)")
        self.dir = tempfile.mkdtemp(prefix="release-install-", dir=harness.work_dir())
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.files = rs.deb_files(rs.deb_path(), os.path.join(self.dir, "deb"))

    def paths(self):
        """Every file and folder of the package, as it would be on the system."""
        names = set()
        for name in self.files:
            while name not in ("", "."):
                names.add("/" + name)
                name = os.path.dirname(name)
        return sorted(names)

    def folders(self):
        """What the folders that hold the package's files hold, or None for
        one that is not there."""
        return {folder: sorted(os.listdir(folder)) if os.path.isdir(folder) else None
                for folder in {os.path.dirname("/" + name) for name in self.files}}

    def test_installs_runs_and_goes_without_a_trace(self):
        there_before = {p for p in self.paths() if os.path.lexists(p)}
        folders_before = self.folders()
        theirs = sorted(p for p in there_before if not os.path.isdir(p))
        if theirs:
            # Installing would overwrite them, removing would delete them.
            self.skipTest(f"files of the package are on this machine already, put there by "
                          f"someone else: {theirs}")

        self.addCleanup(self.remove)
        rs.run(*APT, "install", "--no-install-recommends", os.path.abspath(rs.deb_path()))
        self.assertTrue(installed())
        for name in self.files:
            with self.subTest(name):
                self.assertEqual(rs.read("/" + name), rs.read(os.path.join(self.dir, "deb", name)))
        self.assertTrue(os.access(HACK, os.X_OK))

        # Started as the daemon starts it, on the root window of its display.
        os.environ["QUELLMOOR_HACK"] = HACK
        with hack_harness.XServer("installed") as x:
            hack = x.hack("--root")
            hack_harness.wait_for_picture(x.screenshot, ds.scene_faults, "the scene of the installed hack")
            hack.signal(signal.SIGTERM)
            self.assertEqual(hack.wait(), 0, hack.output())

        self.remove()
        self.assertFalse(installed())
        self.assertEqual([p for p in self.paths() if os.path.lexists(p) and p not in there_before], [],
                         "left behind")
        self.assertEqual(self.folders(), folders_before)

    def remove(self):
        if installed() or rs.run("dpkg-query", "-W", rs.PACKAGE, check=False):
            rs.run(*APT, "purge", rs.PACKAGE)


if __name__ == "__main__":
    unittest.main()
