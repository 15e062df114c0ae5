"""A second release of the same tree, made by tools/release.sh from a fresh
clone in another folder, deeper than the first and some time after it,
gives the same bytes as the release the test release.make made: the zip,
the package and their sums.

The clone is of the commit the tree is on, with the tree's changes that are
not committed laid over it, so that a developer's uncommitted work is
released the same way in both places."""

import os
import shutil
import subprocess
import tempfile
import unittest

import release_support as rs
from harness.build import work_dir


def git(*args):
    return rs.run("git", "-C", rs.SOURCE_ROOT, *args)


def clone_of_the_tree(folder):
    """A clone of the tree's commit in `folder`, with the tree's files as
    they stand: changed, added and removed ones."""
    rs.run("git", "clone", "--quiet", "--no-hardlinks", rs.SOURCE_ROOT, folder)
    rs.run("git", "-C", folder, "checkout", "--quiet", "--detach", git("rev-parse", "HEAD").strip())
    listed = git("ls-files", "-z", "--cached", "--others", "--exclude-standard")
    for name in filter(None, listed.split("\0")):
        source = os.path.join(rs.SOURCE_ROOT, name)
        target = os.path.join(folder, name)
        if os.path.lexists(source):
            os.makedirs(os.path.dirname(target), exist_ok=True)
            shutil.copy2(source, target, follow_symlinks=False)
        elif os.path.lexists(target):
            os.remove(target)


class ReleaseElsewhere(unittest.TestCase):

    def test_gives_the_same_bytes(self):
        with tempfile.TemporaryDirectory(dir=work_dir()) as scratch:
            source = os.path.join(scratch, "another", "deeper", "folder", "qm")
            clone_of_the_tree(source)
            dist = os.path.join(scratch, "dist")
            env = dict(os.environ, QUELLMOOR_RELEASE_UNCOMMITTED="1",
                       QUELLMOOR_RELEASE_BUILD=os.path.join(scratch, "build"),
                       QUELLMOOR_DIST=dist)
            env.pop("SOURCE_DATE_EPOCH", None)
            done = subprocess.run([os.path.join(source, "tools", "release.sh")], env=env,
                                  capture_output=True, timeout=1500)
            self.assertEqual(done.returncode, 0, done.stdout.decode(errors="replace")[-3000:]
                             + done.stderr.decode(errors="replace")[-3000:])
            print(f"first release:\n{rs.read(os.path.join(rs.dist(), 'SHA256SUMS')).decode()}"
                  f"second release, from {source}:\n"
                  f"{rs.read(os.path.join(dist, 'SHA256SUMS')).decode()}")
            self.assertEqual(sorted(os.listdir(dist)), sorted(os.listdir(rs.dist())))
            for name in sorted(os.listdir(rs.dist())):
                with self.subTest(name):
                    self.assertEqual(rs.read(os.path.join(dist, name)),
                                     rs.read(os.path.join(rs.dist(), name)),
                                     f"{name} differs between the two releases")


if __name__ == "__main__":
    unittest.main()
