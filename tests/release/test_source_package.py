"""The Debian source package builds where only what it declares is: on a
minimal root of this machine's release (see minimal_root.py) with nothing
installed but what `apt-get build-dep` brings for the source tree's own
debian/control (its Build-Depends, and build-essential, which every source
package may take as given), `dpkg-buildpackage -b` builds the package, as a
buildd, sbuild or a person on a fresh machine would. The source tree is the
one tools/release.sh built the release's package from."""

import os
import re
import shutil
import unittest

import release_support as rs
from minimal_root import MinimalRootCase

BUILD = "/build"


def build_depends(control):
    """The packages that the source stanza of a control file names in its
    Build-Depends (alternatives, versions and architectures left out)."""
    with open(control) as f:
        source = f.read().split("\n\n")[0]
    field = re.search(r"^Build-Depends:(.*(?:\n[ \t].*)*)", source, re.M)
    if not field:
        raise AssertionError(f"{control} has no Build-Depends")
    return [re.match(r"\s*([^\s(\[|]+)", part).group(1)
            for part in field.group(1).split(",") if part.strip()]


def built_files(tree, folder, names):
    """What a package's build left in its source tree (shutil.copytree's
    ignore): the build folder, and debhelper's files and package folders."""
    if folder == tree:
        return [n for n in names if n.startswith("obj-")]
    if folder == os.path.join(tree, "debian"):
        return [n for n in names if n in ("files", "debhelper-build-stamp", ".debhelper")
                or n.endswith((".substvars", ".debhelper.log"))
                or (n != "source" and os.path.isdir(os.path.join(folder, n)))]
    return []


class SourcePackage(MinimalRootCase):

    def test_builds_on_a_minimal_root_from_its_own_build_depends(self):
        tree = os.path.join(rs.release_build(), "debian-source", f"{rs.PACKAGE}-{rs.version()}")
        declared = build_depends(os.path.join(tree, "debian", "control"))
        print(f"Build-Depends: {', '.join(declared)}")
        work, root, log = self.make_root("source-package")
        name = os.path.basename(tree)
        # The tree as the release left it, without what its build made.
        shutil.copytree(tree, os.path.join(root, BUILD.lstrip("/"), name), symlinks=True,
                        ignore=lambda folder, names: built_files(tree, folder, names))
        source = f"{BUILD}/{name}"

        self.run_in_root(root, log, "DEBIAN_FRONTEND=noninteractive", "apt-get", "update", "-q")
        self.run_in_root(root, log, "DEBIAN_FRONTEND=noninteractive", "apt-get", "build-dep", "-y",
                         "-q", "--no-install-recommends", source, timeout=1200)
        self.run_in_root(root, log, "sh", "-c",
                         f"cd {source} && DEB_BUILD_OPTIONS=parallel={os.cpu_count()} "
                         "dpkg-buildpackage -b -us -uc", timeout=1200)
        arch = rs.run("chroot", root, "dpkg", "--print-architecture").strip()
        built = os.path.join(root, BUILD.lstrip("/"), f"{rs.PACKAGE}_{rs.version()}_{arch}.deb")
        self.assertTrue(os.path.exists(built), f"no {built}; {os.listdir(os.path.dirname(built))}")
        self.assertEqual(rs.run("dpkg-deb", "-f", built, "Package").strip(), rs.PACKAGE)


if __name__ == "__main__":
    unittest.main()
