"""The release as a user downloads it, made by the test release.make from
the tree as it stands: the Windows zip holds the program and its read-me,
and the program is the very file the other tests ran, and shows its About
window under Wine; the two Debian packages of the one source, built by
dpkg-buildpackage with debhelper, the hack's and the Wayland program's,
hold between them what `cmake --install` puts under /usr, each its own
program's part, and the documents Debian asks for (a copyright that gives
the licence of each file with its own), with computed dependencies, the
relations Debian's hack packages have (the Wayland program's: swayidle
suggested), and the sums of their files, and lintian shows no tag at all
for either (pedantic, informational and experimental ones included); every member of
them all carries the last commit's time and fixed owners and modes, and
packing the same build again, later and elsewhere, gives the same bytes."""

import configparser
import datetime
import fnmatch
import glob
import gzip
import hashlib
import os
import re
import shutil
import subprocess
import tempfile
import unittest

import release_support as rs
from harness.build import env_value, scr_path, work_dir
from harness.pe import (RT_VERSION, SYSTEM_DLLS, computed_checksum, only, pe_layout, read_resources,
                        release_bytes_bound, stored_checksum, time_stamp, version_node, version_text)
from harness.saver import is_about
from harness.session import Session

README_LINES = ["Install", "Remove", "C:\\Windows\\System32", "/c", "https://quellmoor.example.org/"]
HACK = "usr/libexec/xscreensaver/quellmoor"
WAYLAND = "usr/bin/quellmoor-wayland"
# What the Wayland program's package takes of what `cmake --install` puts
# under /usr; the hack's takes the rest.
WAYLAND_FILES = {WAYLAND, "usr/share/man/man1/quellmoor-wayland.1.gz",
                 "usr/lib/systemd/user/quellmoor-wayland.service"}
PROGRAMS = {rs.PACKAGE: HACK, rs.WAYLAND_PACKAGE: WAYLAND}
# The source's files with a licence of their own, and the file beside each
# that gives it.
OWN_LICENCES = {"wayland/protocols/wlr-layer-shell-unstable-v1.xml":
                "wayland/protocols/wlr-layer-shell-unstable-v1.COPYING"}


def suite_is_release():
    return os.environ.get("QUELLMOOR_BUILD_TYPE") == "Release"


class WindowsZip(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.members, cls.infos = rs.zip_members(rs.zip_path())
        cls.scr = cls.members.get("Quellmoor.scr", b"")

    def test_holds_the_program_and_its_read_me_only(self):
        self.assertEqual([i.filename for i in self.infos], ["Quellmoor.scr", "README.txt"])
        readme = self.members["README.txt"].decode("ascii")
        self.assertTrue(readme.startswith(f"Quellmoor ScreenSaver {rs.version()} for Windows\r\n"),
                        readme[:80])
        self.assertNotIn("\n", readme.replace("\r\n", ""), "Windows line ends throughout")
        for text in README_LINES:
            self.assertIn(text, readme)

    @unittest.skipUnless(suite_is_release(), "the other tests ran no Release build")
    def test_program_is_the_file_the_other_tests_ran(self):
        # Built in another folder, at another time.
        self.assertEqual(hashlib.sha256(self.scr).hexdigest(),
                         hashlib.sha256(rs.read(scr_path())).hexdigest())

    def test_program_is_a_lean_file_with_the_projects_version(self):
        symbols_at, symbols, sections, dlls = pe_layout(self.scr)
        self.assertEqual((symbols_at, symbols), (0, 0), "no symbol table")
        self.assertEqual([s for s in sections if s.startswith(("/", ".debug"))], [], sections)
        self.assertEqual(set(dlls) - SYSTEM_DLLS, set(), dlls)
        bound = release_bytes_bound()
        if bound is not None:
            self.assertLessEqual(len(self.scr), bound)
        self.assertEqual(time_stamp(self.scr), 0)
        self.assertEqual(stored_checksum(self.scr), computed_checksum(self.scr))
        data = only(read_resources(self.scr)[RT_VERSION][1])
        strings = {s[0]: version_text(s[2]) for s in version_node(data, 0)[3][0][3][0][3]}
        self.assertEqual(strings["FileVersion"], rs.version())

    def test_program_from_the_zip_shows_its_about_window(self):
        with tempfile.TemporaryDirectory(dir=work_dir()) as unpacked:
            rs.run("unzip", "-q", rs.zip_path(), "-d", unpacked)
            with Session("release-about") as session:
                saver = session.launch(os.path.join(unpacked, "Quellmoor.scr"), "/c")
                saver.wait_for_window(
                    lambda w: is_about(w)
                    and any(c["text"] == "OK" for c in w.get("children", [])),
                    "the About window with its OK button")
                session.key("Return")
                self.assertEqual(saver.wait(), 0, "exit code")


class DebianPackage(unittest.TestCase):
    """Both packages of the one source: the hack's and the Wayland
    program's, each with what `cmake --install` puts under /usr of its
    program and its own documents."""

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="release-deb-", dir=work_dir())
        cls.files = {package: rs.deb_files(rs.deb_path(package), os.path.join(cls.dir, package))
                     for package in rs.PACKAGES}

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    def packaged(self, name, package=rs.PACKAGE):
        return rs.read(os.path.join(self.dir, package, name))

    def test_hold_what_cmake_installs_split_between_them_and_the_documents(self):
        # What the other tests' build installs, as the packages keep it.
        installed = os.path.join(self.dir, "installed")
        # The Wayland program is a component of its own, which a plain
        # install leaves out.
        for component in ([], ["--component", "wayland"]):
            rs.run("cmake", "--install", env_value("QUELLMOOR_SUITE_BUILD"), "--prefix", "/usr",
                   "--strip", *component, env=dict(os.environ, DESTDIR=installed))
        expected = {}
        for d, _, files in os.walk(installed):
            for f in files:
                name = os.path.relpath(os.path.join(d, f), installed)
                data = rs.read(os.path.join(d, f))
                if name.startswith("usr/share/man/"):
                    name += ".gz"
                expected[name] = data
        self.assertIn(HACK, expected)
        self.assertIn("usr/share/xscreensaver/config/quellmoor.xml", expected)
        for name in WAYLAND_FILES:
            self.assertIn(name, expected)
        shares = {rs.WAYLAND_PACKAGE: {n: d for n, d in expected.items() if n in WAYLAND_FILES},
                  rs.PACKAGE: {n: d for n, d in expected.items() if n not in WAYLAND_FILES}}
        for package, share in shares.items():
            doc = f"usr/share/doc/{package}"
            # debhelper compresses a read-me of more than 4 kB.
            readme = next((f"{doc}/{name}" for name in ("README.Debian", "README.Debian.gz")
                           if f"{doc}/{name}" in self.files[package]), f"{doc}/README.Debian")
            docs = [readme, f"{doc}/changelog.gz", f"{doc}/copyright"]
            with self.subTest(package):
                self.assertEqual(self.files[package], sorted([*share, *docs]))
            for name, data in share.items():
                if name in PROGRAMS.values():
                    continue  # built again by debhelper, with Debian's build flags
                with self.subTest(package=package, name=name):
                    packaged = self.packaged(name, package)
                    self.assertEqual(gzip.decompress(packaged) if name.endswith(".gz") else packaged,
                                     data)

    def test_hardening_check_passes_for_the_installed_and_the_packaged_hack(self):
        # The hack cmake --install installs from tools/build.sh's build has
        # Debian's hardening as the package's, built by debhelper, has.
        installed = os.path.join(self.dir, "hardened")
        rs.run("cmake", "--install", env_value("QUELLMOOR_SUITE_BUILD"), "--prefix", "/usr", "--strip",
               env=dict(os.environ, DESTDIR=installed))
        # What the package promises, and Debian's hack packages have: PIE,
        # the stack protector, fortified functions, RELRO and BIND_NOW.
        # Control-flow protection is not asked: Debian 12's hardening=+all
        # gives none on amd64, and on Debian 13 hardening-check finds none
        # in the package debhelper builds either, though dpkg-buildflags
        # gives -fcf-protection. Debian 13's hardening-check also asks for
        # arm64's branch protection, which an amd64 build cannot have.
        usage = subprocess.run(["hardening-check", "--help"], capture_output=True, text=True).stdout
        options = ["--nocfprotection"] + (["--nobranchprotection"] if "--nobranchprotection" in usage
                                          else [])
        for what, path in (("installed", os.path.join(installed, HACK)),
                           ("packaged", os.path.join(self.dir, rs.PACKAGE, HACK))):
            with self.subTest(what):
                done = subprocess.run(["hardening-check", *options, path], capture_output=True,
                                      text=True, timeout=300)
                self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
                for feature in ("Position Independent Executable", "Stack protected",
                                "Fortify Source functions", "Read-only relocations",
                                "Immediate binding"):
                    self.assertRegex(done.stdout, rf"{feature}: yes", done.stdout)

    def test_control_and_changelog_carry_the_version_and_the_commits_date(self):
        for package in rs.PACKAGES:
            with self.subTest(package):
                deb = rs.deb_path(package)
                self.assertEqual(rs.deb_field(deb, "Package"), package)
                self.assertEqual(rs.deb_field(deb, "Version"), rs.version())
                self.assertEqual(rs.deb_field(deb, "Source"), "" if package == rs.PACKAGE else rs.PACKAGE)
                changelog = gzip.decompress(
                    self.packaged(f"usr/share/doc/{package}/changelog.gz", package)).decode()
                self.assertTrue(changelog.startswith(f"quellmoor ({rs.version()}) "), changelog)
                when = datetime.datetime.fromtimestamp(rs.source_date_epoch(), datetime.timezone.utc)
                self.assertIn(when.strftime("%a, %d %b %Y %H:%M:%S +0000"), changelog)
        commit, epoch = rs.release_of()
        if not os.environ.get("SOURCE_DATE_EPOCH"):
            self.assertEqual(epoch, int(rs.run("git", "-C", rs.SOURCE_ROOT, "log", "-1",
                                               "--format=%ct", commit)), "the commit's time")

    def test_relations(self):
        # The hack as Debian's hack packages: the daemon suggested, the GL
        # hacks' package (whose xscreensaver-gl-visual the daemon's "GL:"
        # entries need) and the overlay's font recommended. The Wayland
        # program runs alone; swayidle is one way of starting it.
        relations = {rs.PACKAGE: ("xscreensaver-gl, fonts-dejavu-core", "xscreensaver"),
                     rs.WAYLAND_PACKAGE: ("", "swayidle")}
        for package, (recommends, suggests) in relations.items():
            with self.subTest(package):
                deb = rs.deb_path(package)
                self.assertEqual(rs.deb_field(deb, "Recommends"), recommends)
                self.assertEqual(rs.deb_field(deb, "Suggests"), suggests)

    def test_each_depends_on_the_package_of_every_library_its_program_links(self):
        linked = {rs.PACKAGE: "libX11.so.6", rs.WAYLAND_PACKAGE: "libwayland-client.so.0"}
        for package, program in PROGRAMS.items():
            depends = {d.split()[0] for d in rs.deb_field(rs.deb_path(package), "Depends").split(", ")
                       if d}
            needed = re.findall(r"\(NEEDED\)\s+Shared library: \[(.+?)\]",
                                rs.run("readelf", "-d", os.path.join(self.dir, package, program)))
            self.assertIn(linked[package], needed)
            for library in needed:
                owners = {line.split(":")[0]
                          for line in rs.run("dpkg", "-S", f"*/{library}").splitlines()}
                with self.subTest(package=package, library=library):
                    self.assertTrue(owners & depends, f"{library} is in {owners}; Depends: {depends}")

    def test_lintian_shows_no_tag_at_all(self):
        # Errors, warnings, information, pedantic and experimental tags, and
        # any overridden, masked or classification lines: none, for either
        # package. The hardening tags (hardening-no-bindnow,
        # hardening-no-fortify-functions) are among them.
        for deb in rs.deb_paths():
            with self.subTest(os.path.basename(deb)):
                done = subprocess.run(["lintian", "-I", "-E", "--pedantic", "--show-overrides",
                                       "--fail-on", "error,warning", deb],
                                      capture_output=True, text=True, timeout=600)
                print(done.stdout, done.stderr)
                self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
                tags = [line for line in done.stdout.splitlines() if re.match(r"[A-Z]: ", line)]
                self.assertEqual(tags, [], done.stdout)

    def test_md5sums_cover_every_file_with_its_sum(self):
        for package in rs.PACKAGES:
            listed = {}
            control = rs.deb_control_file(rs.deb_path(package), "md5sums").decode()
            for line in control.splitlines():
                digest, name = line.split(None, 1)
                listed[name] = digest
            self.assertEqual(sorted(listed), self.files[package])
            for name, digest in listed.items():
                with self.subTest(package=package, name=name):
                    self.assertEqual(hashlib.md5(self.packaged(name, package)).hexdigest(), digest)

    def test_copyright_gives_the_licence_of_each_file_that_has_its_own(self):
        # The same file in both packages. Each stanza but the project's own
        # names files that are there; each file that carries its own
        # licence beside it (the layer-shell protocol's XML) is in a stanza
        # with that licence's holder and text.
        copyright = self.packaged(f"usr/share/doc/{rs.PACKAGE}/copyright").decode()
        self.assertEqual(self.packaged(f"usr/share/doc/{rs.WAYLAND_PACKAGE}/copyright",
                                       rs.WAYLAND_PACKAGE).decode(), copyright)
        stanzas = [dict(re.findall(r"^(\S+): ?(.*(?:\n .*)*)", stanza, re.M))
                   for stanza in copyright.split("\n\n")]
        files = [s for s in stanzas if "Files" in s and s["Files"] != "*"]
        for stanza in files:
            for pattern in stanza["Files"].split():
                with self.subTest(pattern):
                    self.assertTrue(glob.glob(os.path.join(rs.SOURCE_ROOT, pattern)), pattern)
        for name, licence_file in OWN_LICENCES.items():
            with self.subTest(name):
                covering = [s for s in files
                            if any(fnmatch.fnmatch(name, p) for p in s["Files"].split())]
                self.assertEqual(len(covering), 1, f"no one stanza of debian/copyright has {name}")
                with open(os.path.join(rs.SOURCE_ROOT, licence_file), encoding="utf-8") as f:
                    holder, licence = f.read().split("\n\n", 1)
                self.assertIn(holder.removeprefix("Copyright © "), covering[0]["Copyright"])
                text = " ".join(line.strip() for line in covering[0]["License"].splitlines()[1:]
                                if line.strip() != ".")
                self.assertEqual(" ".join(text.split()), " ".join(licence.split()))

    def test_the_desktop_entry_runs_the_installed_hack_as_the_daemon_does(self):
        entry = configparser.ConfigParser(interpolation=None)
        entry.read_string(self.packaged("usr/share/applications/screensavers/quellmoor.desktop").decode())
        fields = entry["Desktop Entry"]
        self.assertEqual(fields["Exec"], f"/{HACK} --root")
        self.assertEqual(fields["TryExec"], f"/{HACK}")
        self.assertEqual((fields["Type"], fields["Categories"]), ("Application", "Screensaver;"))


class Reproducible(unittest.TestCase):

    def test_every_member_has_the_commits_time_root_and_a_fixed_mode(self):
        epoch = rs.source_date_epoch()
        when = datetime.datetime.fromtimestamp(epoch, datetime.timezone.utc)
        for deb in rs.deb_paths():
            for mode, owner, time, name in rs.deb_members(deb):
                with self.subTest(deb=os.path.basename(deb), name=name):
                    self.assertEqual(owner, "0/0")
                    self.assertIn(mode, ("drwxr-xr-x", "-rwxr-xr-x", "-rw-r--r--"))
                    self.assertEqual(time, when.strftime("%Y-%m-%d %H:%M:%S"))
        _, infos = rs.zip_members(rs.zip_path())
        for info in infos:
            with self.subTest(info.filename):
                # A zip keeps local time in steps of two seconds; here it is UTC.
                stored = datetime.datetime(*info.date_time, tzinfo=datetime.timezone.utc)
                self.assertLessEqual(abs(stored.timestamp() - epoch), 1)
                self.assertEqual(info.external_attr >> 16, 0o100644)

    def test_packing_again_later_elsewhere_gives_the_same_bytes(self):
        with tempfile.TemporaryDirectory(dir=work_dir()) as again:
            for step in ("package.sh", "web.sh"):
                rs.run(os.path.join(rs.SOURCE_ROOT, "tools", "release", step),
                       rs.release_build(), again,
                       env=dict(os.environ, SOURCE_DATE_EPOCH=str(rs.source_date_epoch())))
            for name in sorted(os.listdir(rs.dist())):
                with self.subTest(name):
                    self.assertEqual(rs.read(os.path.join(again, name)),
                                     rs.read(os.path.join(rs.dist(), name)))

    def test_sums_cover_every_file(self):
        sums = rs.read(os.path.join(rs.dist(), "SHA256SUMS")).decode()
        expected = "".join(f"{hashlib.sha256(rs.read(p)).hexdigest()}  {os.path.basename(p)}\n"
                           for p in (rs.zip_path(), *rs.deb_paths(), rs.web_zip_path()))
        self.assertEqual(sums, expected)


if __name__ == "__main__":
    unittest.main()
