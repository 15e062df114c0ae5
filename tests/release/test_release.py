"""The release as a user downloads it, made by the test release.make from
the tree as it stands: the Windows zip holds the program and its read-me,
and the program is the very file the other tests ran, and shows its About
window under Wine; the Debian package, built by dpkg-buildpackage with
debhelper, holds what `cmake --install` puts under /usr and the documents
Debian asks for, with computed dependencies, the relations Debian's hack
packages have, and the sums of its files, and lintian shows no tag at all
for it (pedantic, informational and experimental ones included); every member of both
carries the last commit's time and fixed owners and modes, and packing the
same build again, later and elsewhere, gives the same bytes."""

import configparser
import datetime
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
DOC = "usr/share/doc/quellmoor"
HACK = "usr/libexec/xscreensaver/quellmoor"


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

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="release-deb-", dir=work_dir())
        cls.files = rs.deb_files(rs.deb_path(), os.path.join(cls.dir, "deb"))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    def packaged(self, name):
        return rs.read(os.path.join(self.dir, "deb", name))

    def test_holds_what_cmake_installs_and_the_documents(self):
        # What the other tests' build installs, as the package keeps it.
        installed = os.path.join(self.dir, "installed")
        rs.run("cmake", "--install", env_value("QUELLMOOR_SUITE_BUILD"), "--prefix", "/usr", "--strip",
               env=dict(os.environ, DESTDIR=installed))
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
        docs = [f"{DOC}/README.Debian", f"{DOC}/changelog.gz", f"{DOC}/copyright"]
        self.assertEqual(self.files, sorted([*expected, *docs]))
        for name, data in expected.items():
            if name == HACK:
                continue  # built again by debhelper, with Debian's build flags
            with self.subTest(name):
                packaged = self.packaged(name)
                self.assertEqual(gzip.decompress(packaged) if name.endswith(".gz") else packaged, data)

    def test_hardening_check_passes_for_the_installed_and_the_packaged_hack(self):
        # The hack cmake --install installs from tools/build.sh's build has
        # Debian's hardening as the package's, built by debhelper, has.
        installed = os.path.join(self.dir, "hardened")
        rs.run("cmake", "--install", env_value("QUELLMOOR_SUITE_BUILD"), "--prefix", "/usr", "--strip",
               env=dict(os.environ, DESTDIR=installed))
        # Control flow protection is asked of where the release's
        # hardening=+all gives it (Debian 13's dpkg on amd64; not Debian 12's).
        flags = subprocess.run(["dpkg-buildflags", "--get", "CXXFLAGS"], capture_output=True,
                               text=True, env=dict(os.environ, DEB_BUILD_MAINT_OPTIONS="hardening=+all"),
                               check=True).stdout
        options = [] if "-fcf-protection" in flags else ["--nocfprotection"]
        for what, path in (("installed", os.path.join(installed, HACK)),
                           ("packaged", os.path.join(self.dir, "deb", HACK))):
            with self.subTest(what):
                done = subprocess.run(["hardening-check", *options, path], capture_output=True,
                                      text=True, timeout=300)
                self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
                for feature in ("Position Independent Executable", "Stack protected",
                                "Fortify Source functions", "Read-only relocations",
                                "Immediate binding"):
                    self.assertRegex(done.stdout, rf"{feature}: yes", done.stdout)

    def test_control_and_changelog_carry_the_version_and_the_commits_date(self):
        deb = rs.deb_path()
        self.assertEqual(rs.deb_field(deb, "Package"), "quellmoor")
        self.assertEqual(rs.deb_field(deb, "Version"), rs.version())
        # As Debian's hack packages: the daemon suggested, the GL hacks'
        # package (whose xscreensaver-gl-visual the daemon's "GL:" entries
        # need) and the overlay's font recommended.
        self.assertEqual(rs.deb_field(deb, "Recommends"), "xscreensaver-gl, fonts-dejavu-core")
        self.assertEqual(rs.deb_field(deb, "Suggests"), "xscreensaver")
        commit, epoch = rs.release_of()
        if not os.environ.get("SOURCE_DATE_EPOCH"):
            self.assertEqual(epoch, int(rs.run("git", "-C", rs.SOURCE_ROOT, "log", "-1",
                                               "--format=%ct", commit)), "the commit's time")
        changelog = gzip.decompress(self.packaged(f"{DOC}/changelog.gz")).decode()
        self.assertTrue(changelog.startswith(f"quellmoor ({rs.version()}) "), changelog)
        when = datetime.datetime.fromtimestamp(rs.source_date_epoch(), datetime.timezone.utc)
        self.assertIn(when.strftime("%a, %d %b %Y %H:%M:%S +0000"), changelog)

    def test_depends_on_the_package_of_every_library_the_hack_links(self):
        depends = {d.split()[0] for d in rs.deb_field(rs.deb_path(), "Depends").split(", ")}
        needed = re.findall(r"\(NEEDED\)\s+Shared library: \[(.+?)\]",
                            rs.run("readelf", "-d", os.path.join(self.dir, "deb", HACK)))
        self.assertIn("libX11.so.6", needed)
        for library in needed:
            owners = {line.split(":")[0] for line in rs.run("dpkg", "-S", f"*/{library}").splitlines()}
            with self.subTest(library):
                self.assertTrue(owners & depends, f"{library} is in {owners}; Depends: {depends}")

    def test_lintian_shows_no_tag_at_all(self):
        # Errors, warnings, information, pedantic and experimental tags, and
        # any overridden, masked or classification lines: none. The hardening
        # tags (hardening-no-bindnow, hardening-no-fortify-functions) are
        # among them.
        done = subprocess.run(["lintian", "-I", "-E", "--pedantic", "--show-overrides",
                               "--fail-on", "error,warning", rs.deb_path()],
                              capture_output=True, text=True, timeout=600)
        print(done.stdout, done.stderr)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        tags = [line for line in done.stdout.splitlines() if re.match(r"[A-Z]: ", line)]
        self.assertEqual(tags, [], done.stdout)

    def test_md5sums_cover_every_file_with_its_sum(self):
        listed = {}
        for line in rs.deb_control_file(rs.deb_path(), "md5sums").decode().splitlines():
            digest, name = line.split(None, 1)
            listed[name] = digest
        self.assertEqual(sorted(listed), self.files)
        for name, digest in listed.items():
            with self.subTest(name):
                self.assertEqual(hashlib.md5(self.packaged(name)).hexdigest(), digest)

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
        for mode, owner, time, name in rs.deb_members(rs.deb_path()):
            with self.subTest(name):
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
                           for p in (rs.zip_path(), rs.deb_path(), rs.web_zip_path()))
        self.assertEqual(sums, expected)


if __name__ == "__main__":
    unittest.main()
