"""The package on a root where only its dependencies are: a minimal Debian
root of this machine's release, made by debootstrap --variant=minbase from
the machine's own apt sources, where `apt-get install ./quellmoor_...deb`
brings in its Depends alone (not what it recommends), and where the
installed hack, started as the daemon starts it, draws the scene on an X
server that runs outside the root and that it reaches through the server's
abstract socket, photographed from outside.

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
from minimal_root import MinimalRootCase, in_root

HACK = "/usr/libexec/xscreensaver/quellmoor"


class MinimalRoot(MinimalRootCase):

    def test_installs_with_its_dependencies_alone_and_draws_the_scene(self):
        work, root, log = self.make_root("minimal-root")
        deb = os.path.basename(rs.deb_path())
        shutil.copyfile(rs.deb_path(), os.path.join(root, "tmp", deb))

        self.run_in_root(root, log, "DEBIAN_FRONTEND=noninteractive", "apt-get", "update", "-q")
        self.run_in_root(root, log, "DEBIAN_FRONTEND=noninteractive", "apt-get", "install", "-y",
                         "-q", "--no-install-recommends", f"/tmp/{deb}")
        listed = subprocess.run(["chroot", root, "dpkg-query", "-W", "-f=${Package}\\n"],
                                capture_output=True, text=True, check=True).stdout.split()
        self.assertIn("quellmoor", listed)
        for recommended in ("xscreensaver", "xscreensaver-gl"):
            self.assertNotIn(recommended, listed)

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


if __name__ == "__main__":
    unittest.main()
