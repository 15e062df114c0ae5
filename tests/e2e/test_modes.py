"""What each command line makes the saver do, as Windows would start it.

Windows starts a saver as `"...\\Quellmoor.scr" <argument>`: "/s" (the
screen-saver settings, the idle start), "/S" (the shell's verb for .scr
files: a double-click, "Test") or no argument runs it full screen, "/c..."
asks for its configuration (the About window), and everything else must end
the program without drawing and without touching the display. Every start
ends with exit code 0.
"""

import os
import unittest

from harness.images import icon_file_argb
from harness.process import END_TIMEOUT
from harness.saver import has_area, taskbar_entries
from harness.session import Session

PROGRAM_ICON = os.path.join(os.path.dirname(__file__), "..", "..", "resources", "Quellmoor.ico")

RUN, CONFIGURE, END = "run", "configure", "end"

TITLE = "Quellmoor ScreenSaver"

# (arguments after the program name, or None for none; the mode they give)
COMMAND_LINES = [
    (None, RUN),
    ("/s", RUN),
    ("/s 1234", RUN),              # only the first argument counts
    ('/s "two words" /c', RUN),
    ('"/s"', RUN),                 # quotes group and are removed
    ("/c", CONFIGURE),
    ("/c:1234", CONFIGURE),        # how the display control panel asks
    ("/cx", CONFIGURE),
    ("/S", RUN),                   # how the shell's own verb (double-click, Test) asks
    ("/Sx", END),
    ("/C", END),                   # no other upper case
    ("/s2", END),
    ('"/s x"', END),               # one argument, not "/s"
    ("c", END),
    ("-c", END),
    ("/", END),
    ("/p 1234", END),              # the preview request
    ("/a", END),
]

# Where the main window lies in the modes that do not run: left of the
# primary display, at its stored top and size.
OFF_SCREEN_RECT = [-1000, 183, -1000 + 648, 183 + 507]


def on_screen(window, size):
    left, top, right, bottom = window["rect"]
    return (has_area(window)
            and left < size[0] and right > 0 and top < size[1] and bottom > 0)


def buttons(window):
    return [c["text"].replace("&", "") for c in window.get("children", [])
            if c["class"].lower() == "button"]


class CommandLineModes(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.session = Session("modes").start()

    @classmethod
    def tearDownClass(cls):
        cls.session.close()

    def test_each_command_line_gives_its_mode_and_ends_with_0(self):
        check = {RUN: self.check_runs, CONFIGURE: self.check_configures,
                 END: self.check_ends_at_once}
        for args, mode in COMMAND_LINES:
            with self.subTest(args=args, mode=mode), self.session.case():
                saver = self.session.saver(args)
                check[mode](saver)
                self.assertEqual(saver.wait(), 0, "exit code")
                self.check_one_named_taskbar_entry_throughout(saver, shows=mode != END)
                if mode != RUN:
                    self.check_never_showed_itself(saver)

    def check_taskbar_entry_now(self, saver):
        """The one taskbar entry of the running program carries its title and
        the program's own icon, big and small."""
        entries = taskbar_entries(saver.windows())
        self.assertEqual([w["title"] for w in entries], [TITLE], "taskbar entries")
        icons = self.session.x_window_icons(TITLE)
        for size in (32, 16):
            self.assertEqual(icons.get(size), icon_file_argb(PROGRAM_ICON, size),
                             f"the entry's {size}-pixel icon is the program's")

    def check_one_named_taskbar_entry_throughout(self, saver, shows):
        """Whenever a window of the saver was visible, the taskbar showed
        exactly one entry for it, named with the title: no nameless entry,
        not even for a moment. A mode that `shows` a window was seen with
        one."""
        looks = 0
        for ms, windows in saver.window_timeline():
            shown = [w for w in windows.values() if w["visible"]]
            if shown:
                looks += 1
                entries = taskbar_entries(shown)
                self.assertEqual([w["title"] for w in entries], [TITLE],
                                 f"taskbar entries at {ms} ms, with {shown} shown")
        if shows:
            self.assertGreater(looks, 0, "looks at the windows while one was shown")

    def check_runs(self, saver):
        window = saver.wait_for_full_screen_window()
        saver.wait_until_drawing()
        width, height = self.session.size
        self.assertEqual(saver.display_modes_set()[:1], [(width, height, 16)])
        self.check_taskbar_entry_now(saver)
        self.session.point_at(window["rect"])
        self.session.key("space")

    def check_configures(self, saver):
        about = saver.wait_for_window(lambda w: w["title"] == "About" and "OK" in buttons(w),
                                      "the About window with its OK button")
        # Centred on the screen, with the main window not yet shown.
        left, top, right, bottom = about["rect"]
        width, height = self.session.size
        self.assertLessEqual(abs((left + right) - width), 2, f"About window at {about['rect']}")
        self.assertLessEqual(abs((top + bottom) - height), 2, f"About window at {about['rect']}")
        self.assertEqual([], [w for w in saver.windows()
                              if w["hwnd"] != about["hwnd"] and has_area(w)],
                         "windows shown beside the About window")
        self.check_taskbar_entry_now(saver)
        self.assertTrue(saver.keeps_running(), "the About window waits for the person")
        self.session.point_at(about["rect"])
        self.session.key("Return")

    def check_ends_at_once(self, saver):
        saver.wait(END_TIMEOUT)

    def check_never_showed_itself(self, saver):
        """The main window came up left of the primary display, never on it,
        nothing was drawn and the display mode was left alone."""
        seen = saver.windows_seen()
        self.assertIn(OFF_SCREEN_RECT, [w["rect"] for w in seen],
                      "the main window at its off-screen place")
        shown = [w for w in seen if w["visible"] and w["title"] != "About"
                 and on_screen(w, self.session.size)]
        self.assertEqual([], shown, "windows shown on the primary display")
        self.assertEqual([], saver.display_modes_set(), "display modes set")
        self.assertEqual([], saver.display_changes(), "display settings changed")
        self.assertEqual(0, saver.blits(), "DirectDraw Blt or Flip calls: no frame is drawn")


if __name__ == "__main__":
    unittest.main()
