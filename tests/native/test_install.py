"""What `cmake --install` puts in place for XScreenSaver, as a packager and
a user of the settings dialog and of `man` find it: the hack, its settings
file shaped like the shipped GL hacks' (gears.xml), true to the hack and to
the project's version, a manual page that reads as a hack's manual, and a
desktop entry for MATE's screen saver; the author of each is the one the
Debian copyright file names."""

import configparser
import os
import re
import subprocess
import unittest
import xml.etree.ElementTree as ET

from harness import daemon as dh

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SHIPPED = os.path.join(dh.SYSTEM_CONFIG, "gears.xml")


def project_version():
    with open(os.path.join(SOURCE, "CMakeLists.txt")) as f:
        return re.search(r"project\(\w+ VERSION ([0-9.]+)", f.read()).group(1)


# The project's name as its Debian copyright file gives it.
AUTHOR = "The Quellmoor Project"


def copyright_year():
    """The year of the copyright file's "Files: *" paragraph, read as the
    machine-readable format lays it out (paragraphs of fields)."""
    with open(os.path.join(SOURCE, "packaging", "debian", "copyright"), encoding="utf-8") as f:
        paragraphs = [dict(re.findall(r"(?m)^(\S[^:]*): (.*)$", p)) for p in f.read().split("\n\n")]
    files = next(p for p in paragraphs if p.get("Files") == "*")
    year, holder = files["Copyright"].split(" ", 1)
    assert holder.startswith(AUTHOR + " <"), holder
    return year


class Installed(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.installed = dh.install_hack()

    @classmethod
    def tearDownClass(cls):
        cls.installed.remove()

    def test_the_hack_its_settings_file_and_its_manual_page_where_xscreensaver_looks(self):
        self.assertTrue(os.access(self.installed.hack, os.X_OK))
        for path in (self.installed.config, self.installed.manual):
            with open(path, encoding="utf-8") as f:
                text = f.read()
            self.assertNotRegex(text, r"@\w+@", path)

    def test_the_settings_file_is_shaped_like_the_shipped_gl_hacks(self):
        ours = ET.parse(self.installed.config).getroot()
        gears = ET.parse(SHIPPED).getroot()
        self.assertEqual(ours.tag, "screensaver")
        self.assertEqual(ours.attrib, {"name": "quellmoor", "_label": "Quellmoor", "gl": "yes"})
        self.assertEqual([child.tag for child in ours],
                         ["command", "number", "boolean", "xscreensaver-updater", "_description"])
        self.assertEqual(ours.find("command").attrib, gears.find("command").attrib)
        delay, shipped_delay = ours.find("number"), gears.find("number[@id='delay']")
        self.assertEqual({k: v for k, v in delay.attrib.items() if k != "default"},
                         {k: v for k, v in shipped_delay.attrib.items() if k != "default"})
        self.assertEqual(ours.find("boolean").attrib, gears.find(".//boolean[@id='showfps']").attrib)

    def test_the_description_is_true_to_the_hack_and_the_project(self):
        ours = ET.parse(self.installed.config).getroot()
        description = ours.find("_description").text.strip()
        self.assertTrue(description.endswith(f"Written by {AUTHOR}; {copyright_year()}."), description)
        self.assertIn(f"Version {project_version()}.", description)
        self.assertNotIn("slowly", description)
        self.assertNotIn("Windows", description)
        # The slider's default is the hack's own, and the text says what it gives.
        default = ours.find("number").get("default")
        usage = subprocess.run([self.installed.hack, "-help"], capture_output=True, text=True)
        self.assertIn(f"(default {default})", usage.stdout)
        self.assertIn(f"{default} microseconds, which gives up to {1000000 // int(default)} frames",
                      " ".join(description.split()))

    def test_the_desktop_entry_runs_the_hack_where_it_was_installed(self):
        entry = configparser.ConfigParser(interpolation=None)
        entry.read(os.path.join(self.installed.prefix, "share", "applications", "screensavers",
                                "quellmoor.desktop"), encoding="utf-8")
        fields = entry["Desktop Entry"]
        self.assertEqual(fields["Exec"], f"{self.installed.hack} --root")
        self.assertEqual(fields["TryExec"], self.installed.hack)
        self.assertIn(f"Written by {AUTHOR}.", fields["Comment"])
        self.assertEqual((fields["Type"], fields["Categories"], fields["OnlyShowIn"]),
                         ("Application", "Screensaver;", "MATE;"))

    def test_the_manual_page_reads_as_a_hacks_manual(self):
        shown = subprocess.run(["man", "--warnings", "-l", self.installed.manual],
                               capture_output=True, text=True,
                               env=dict(os.environ, MANWIDTH="80", MAN_KEEP_FORMATTING="",
                                        MANPAGER="cat", PAGER="cat"))
        self.assertEqual(shown.returncode, 0, shown.stderr)
        self.assertEqual(shown.stderr, "")
        text = re.sub(r".\x08", "", shown.stdout)
        self.assertRegex(text.splitlines()[0], r"^quellmoor\(6x\)\s+XScreenSaver manual")
        self.assertIn(project_version(), text.splitlines()[-1])
        for section in ("NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "ENVIRONMENT", "SEE ALSO",
                        "AUTHOR"):
            self.assertRegex(text, rf"(?m)^{section}$")
        options = text.split("\nOPTIONS\n")[1].split("\nENVIRONMENT\n")[0]
        for option in ("--window", "--root", "--window-id", "--install", "--visual", "--delay",
                       "--fps", "--no-fps", "--display"):
            self.assertRegex(options, rf"(?m)^\s+{re.escape(option)}\b")
        self.assertIn("XSCREENSAVER_WINDOW", text.split("\nENVIRONMENT\n")[1])
        flat = " ".join(text.split())
        self.assertIn(f"COPYRIGHT Copyright © {copyright_year()} by {AUTHOR}.", flat)
        self.assertIn(f"AUTHOR {AUTHOR}, https://quellmoor.example.org/", flat)
        # What whatis and apropos read: the name line.
        name = subprocess.run(["lexgrog", self.installed.manual], capture_output=True, text=True)
        self.assertIn("quellmoor - ", name.stdout)


if __name__ == "__main__":
    unittest.main()
