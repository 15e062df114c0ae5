"""The Debian packages as a user installs them on this machine: `apt-get
install ./quellmoor_VERSION_ARCH.deb ./quellmoor-wayland_VERSION_ARCH.deb`
puts their files in place (their manual pages where `man` finds them), the
hack runs from there and draws the scene on a private X server the way the
XScreenSaver daemon starts it, the Wayland program starts from the PATH
and answers --help and --version, its systemd user unit is in place and
enabled for no one, the line its read-me gives for sway makes swayidle
start it on a headless sway and end it on input, and
removing the packages leaves nothing of them behind. With the hack installed, the step its read-me
gives a user (one line in ~/.xscreensaver) makes Debian's XScreenSaver
daemon run it.

The packages are installed system-wide, so the test holds the machine's
system lock while they are, and always removes them again. A package of
either name that is already installed is someone else's: the test then
skips instead of replacing it.
"""

import gzip
import os
import re
import shutil
import signal
import tempfile
import unittest

import release_support as rs
from harness import daemon as dh
from harness.build import work_dir
from harness.hack import XServer
from harness.process import START_TIMEOUT, wait_until
from harness.sway import Sway, shows_scene
from harness.sway import wait_for_scene as wait_for_wayland_scene
from harness.scene import wait_for_scene
from harness.xserver import SCREEN

HACK = "/usr/libexec/xscreensaver/quellmoor"
WAYLAND = "/usr/bin/quellmoor-wayland"
USER_UNIT = "/usr/lib/systemd/user/quellmoor-wayland.service"
# Every option of the Wayland program, which its --help must name.
WAYLAND_OPTIONS = ["--window", "--idle", "--delay", "--help", "--version"]
APT = ["apt-get", "-o", "DPkg::Lock::Timeout=600", "-y", "-q"]


def installed(package=rs.PACKAGE):
    status = rs.run("dpkg-query", "-W", "-f=${Status}", package, check=False)
    return "installed" in status.split()


class InstallAndRemove(unittest.TestCase):

    def setUp(self):
        lock = dh.system_lock()
        lock.__enter__()
        self.addCleanup(lock.__exit__, None, None, None)
        for package in rs.PACKAGES:
            if installed(package):
                self.skipTest(f"a {package} package is already installed on this machine; "
                              "the test leaves it alone (remove it to run the test)")
        self.dir = tempfile.mkdtemp(prefix="release-install-", dir=work_dir())
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.files = []
        for package in rs.PACKAGES:
            self.files += rs.deb_files(rs.deb_path(package), os.path.join(self.dir, "deb"))
        self.files.sort()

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
        rs.run(*APT, "install", "--no-install-recommends", *map(os.path.abspath, rs.deb_paths()))
        for package in rs.PACKAGES:
            self.assertTrue(installed(package), package)
        for name in self.files:
            with self.subTest(name):
                self.assertEqual(rs.read("/" + name), rs.read(os.path.join(self.dir, "deb", name)))
        self.assertTrue(os.access(HACK, os.X_OK))
        # Where man finds their pages.
        self.assertEqual(rs.run("man", "-w", "quellmoor").strip(), "/usr/share/man/man6/quellmoor.6x.gz")
        self.assertEqual(rs.run("man", "-w", "quellmoor-wayland").strip(),
                         "/usr/share/man/man1/quellmoor-wayland.1.gz")

        # The Wayland program by its name alone, as a session's autostart
        # or swayidle runs it.
        self.assertEqual(shutil.which("quellmoor-wayland", path="/usr/local/bin:/usr/bin:/bin"),
                         WAYLAND)
        usage = rs.run("quellmoor-wayland", "--help")
        for option in WAYLAND_OPTIONS:
            self.assertIn(option, usage)
        self.assertIn(rs.version(), rs.run("quellmoor-wayland", "--version"))
        self.user_unit_is_there_for_nobody()
        self.sway_line_starts_and_ends_it()

        # Started as the daemon starts it, on the root window of its display.
        os.environ["QUELLMOOR_HACK"] = HACK
        with XServer("installed") as x:
            hack = x.hack("--root")
            wait_for_scene(x.screenshot, "the scene of the installed hack")
            hack.signal(signal.SIGTERM)
            # It dies by the daemon's signal, as XScreenSaver's hacks do.
            self.assertEqual(hack.wait(), -signal.SIGTERM, hack.output())

        self.listing_step_makes_the_daemon_run_it()

        self.remove()
        for package in rs.PACKAGES:
            self.assertFalse(installed(package), package)
        self.assertEqual([p for p in self.paths() if os.path.lexists(p) and p not in there_before], [],
                         "left behind")
        self.assertEqual(self.folders(), folders_before)

    def listing_step_makes_the_daemon_run_it(self):
        """The read-me's step, as a user runs it: once on a user with no
        ~/.xscreensaver yet, once on one whose file already has a programs
        list (as xscreensaver-settings writes it), with a hack switched off
        there that must stay off."""
        steps = listing_steps(rs.read("/usr/share/doc/quellmoor/README.Debian").decode())
        self.assertEqual(sorted(steps), ["new file", "programs list"], steps)
        # As xscreensaver-settings writes it: "programs:" alone on its line,
        # the entries on the lines after it.
        settings_file = dh.init_file(["GL: gears --root"]).replace(
            "programs: ", "programs:\t\\\n  ", 1)
        for case, before in (("new file", None), ("programs list", settings_file)):
            with self.subTest(case), dh.Desk(f"listing-{case.split()[0]}") as desk, \
                    dh.DaemonUser() as user:
                if before is not None:
                    user.write(".xscreensaver", before)
                rs.run(*user.command(desk.display, "sh", "-c", steps[case]))
                daemon = desk.daemon(user, None)
                mark = daemon.mark()
                daemon.select(1)  # the first of the list: the line the step put there
                pid = daemon.wait_for_fork("quellmoor", after=mark)
                wait_for_scene(desk.screenshot, f"the scene of the daemon's quellmoor ({case})",
                               (0, 0) + SCREEN)
                with open(os.path.join(user.home, ".xscreensaver")) as f:
                    listed = f.read()
                if before is not None:
                    # The hacks switched off before are still off.
                    self.assertIn("- GL: dangerball", " ".join(listed.split()))
                    # The daemon still reads the rest of the list: the
                    # second entry is the one that was first before.
                    mark = daemon.mark()
                    daemon.select(2)
                    gears = daemon.wait_for_fork("gears", after=mark)
                    self.assertIn("exited normally with SIGTERM", daemon.wait_for_end(pid))
                    pid = gears
                daemon.deactivate()
                ended = daemon.wait_for_end(pid)
                if before is None:
                    self.assertIn("exited normally with SIGTERM", ended)

    def sway_line_starts_and_ends_it(self):
        """The Wayland read-me's sway line, as sway runs it from a user's
        config, with its times made short: after 2 s without input swayidle
        starts the installed program, which shows the scene; pointer motion
        (which does not end the program itself) makes swayidle's resume
        end it; after 2 s more it shows again."""
        line = sway_line(gzip.decompress(
            rs.read("/usr/share/doc/quellmoor-wayland/README.Debian.gz")).decode())
        self.assertIn("timeout 300 'quellmoor-wayland &'", line)
        self.assertIn("timeout 600 'swaylock -f'", line)
        # The lock's time beyond the test's; swayidle found on the PATH.
        command = line.removeprefix("exec ").replace("timeout 300 ", "timeout 2 ").replace(
            "timeout 600 ", "timeout 3600 ")
        with Sway("installed-swayidle") as sway, sway.keyboard():
            swayidle = sway.start_client(["sh", "-c", command], "swayidle")
            wait_for_wayland_scene(sway, "the scene, started by the read-me's swayidle line")
            self.assertEqual(len(running_savers()), 1, running_savers())
            sway.pointer("motion", "40", "0")
            wait_until(lambda: not running_savers(), START_TIMEOUT,
                       "swayidle's resume ending the saver on pointer motion")
            self.assertTrue(shows_scene(sway.screenshot("resumed")),
                            "the scene is still shown once the saver has ended")
            wait_for_wayland_scene(sway, "the scene again after 2 s more without input")
            self.assertIsNone(swayidle.poll(), "swayidle runs on")

    def user_unit_is_there_for_nobody(self):
        """The systemd user unit is installed, runs the installed program's
        idle wait, and is enabled for no one: no link to it in the
        configuration of every user's systemd (/etc/systemd/user)."""
        unit = rs.read(USER_UNIT).decode()
        self.assertIn("\nExecStart=quellmoor-wayland --idle 300\n", unit)
        for line in ("PartOf=graphical-session.target", "WantedBy=graphical-session.target"):
            self.assertIn(f"\n{line}\n", unit)
        links = [os.path.join(d, f) for d, _, files in os.walk("/etc/systemd/user")
                 for f in files if f == os.path.basename(USER_UNIT)]
        self.assertEqual(links, [], "the unit is enabled for every user")

    def remove(self):
        there = [p for p in rs.PACKAGES if installed(p) or rs.run("dpkg-query", "-W", p, check=False)]
        if there:
            rs.run(*APT, "purge", *there)


def sway_line(readme):
    """The swayidle line of the Wayland read-me's sway section."""
    section = readme.split("\nsway (", 1)[1].split("\n\n", 2)[1]
    lines = [line.strip() for line in section.splitlines() if line.strip().startswith("exec swayidle")]
    if len(lines) != 1:
        raise AssertionError(f"not one swayidle line in the read-me's sway section: {section}")
    return lines[0]


def running_savers():
    """The processes whose command line is the installed program's alone,
    as swayidle starts it (and as its resume line matches it)."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                if f.read() == b"quellmoor-wayland\0":
                    found.append(int(pid))
        except OSError:
            pass
    return found


def listing_steps(readme):
    """The commands of the read-me's listing step: {"programs list": the one
    for a ~/.xscreensaver with a programs list, "new file": the one for
    none}."""
    commands = [line.strip() for line in readme.splitlines()
                if re.match(r"\s+(sed -i|echo) .*~/\.xscreensaver$", line)]
    return {("programs list" if command.startswith("sed") else "new file"):
            command for command in commands}


if __name__ == "__main__":
    unittest.main()
