"""The About window of configuration mode ("/c"): centred on the screen with
its texts, pictures and links, never drawing the scene; Enter, Esc, OK and
the close box each end it, and the program with exit code 0. The author line
asks the shell to start an e-mail to the author, the address to open the
home page; the window stays open, and each further click asks again. The
other texts and the pictures do nothing when clicked.

The links arrive at recorder.exe, registered in the session's own prefix as
the e-mail program and the browser (about_support.LinkRecorder).

With QUELLMOOR_DOCS_SHOTS set, the test also saves the window's picture as
docs/about.png for the README.
"""

import os
import time
import unittest

import about_support
from about_support import SS_BITMAP, SS_ETCHEDHORZ, SS_ICON, control
from harness.process import START_TIMEOUT, wait_until
from harness.saver import has_area, is_about
from harness.session import Session

SOURCE_ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))

TITLE = "Quellmoor ScreenSaver"
AUTHOR_LINE = "\u00a9 2026 Quellmoor"
HOME_PAGE = "https://quellmoor.example.org/"
MAIL_LINK = "mailto:quellmoor@example.org?subject=" + TITLE  # the space stays a space
DESCRIPTION = "A simple Screen Saver for Windows using Direct 3D."
UPDATES = "Check for updates at:"
PRODUCT = "Quellmoor Screen Saver"

CLIENT = (406, 219)

# Longer than the double-click time (500 ms by default).
DOUBLE_CLICK_SECONDS = 1.0

WS_CAPTION, WS_SYSMENU, WS_THICKFRAME = 0x00C00000, 0x00080000, 0x00040000
WS_MINIMIZEBOX, WS_MAXIMIZEBOX = 0x00020000, 0x00010000
WS_EX_DLGMODALFRAME = 0x00000001


def client_origin(window):
    """The client area's top-left on the screen: the dialog frame is as wide
    at the sides as at the bottom, the caption sits on top."""
    left, top, right, bottom = window["rect"]
    frame = (right - left - CLIENT[0]) // 2
    return left + frame, bottom - frame - CLIENT[1]


def in_client(window, rect):
    ox, oy = client_origin(window)
    return [rect[0] - ox, rect[1] - oy, rect[2] - ox, rect[3] - oy]


def close_box(window):
    """Where the close box of the caption is: at its right end, as Wine draws
    the frame of a window no window manager looks after."""
    left, top, right, bottom = window["rect"]
    return right - 13, top + 11


class AboutWindow(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.session = Session("about").start()
        try:
            cls.links = about_support.LinkRecorder(cls.session)
        except BaseException:
            cls.session.close()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.session.close()

    def open_about(self):
        self.links.clear()
        saver = self.session.saver("/c")
        about = saver.wait_for_window(
            lambda w: is_about(w) and any(c["text"] == "OK" for c in w.get("children", [])),
            "the About window with its OK button")
        return saver, about

    def click_on(self, rect):
        self.session.point_at(rect)
        self.session.click(1)

    def still_open(self, saver, about):
        self.assertTrue(saver.alive(), "the program still runs")
        self.assertIn(about["hwnd"], [w["hwnd"] for w in saver.windows() if is_about(w)],
                      "the About window is still shown")

    def check_ended_without_drawing(self, saver):
        self.assertEqual(saver.wait(), 0, "exit code")
        self.assertEqual([], saver.display_modes_set(), "display modes set")
        self.assertEqual([], saver.display_changes(), "display settings changed")
        self.assertEqual(0, saver.blits(), "DirectDraw Blt or Flip calls: no frame is drawn")

    def test_shows_centred_with_its_layout_and_texts(self):
        with self.session.case():
            saver, about = self.open_about()
            left, top, right, bottom = about["rect"]
            width, height = self.session.size
            self.assertLessEqual(abs((left + right) - width), 1, f"centred across: {about['rect']}")
            self.assertLessEqual(abs((top + bottom) - height), 1, f"centred down: {about['rect']}")

            style = about["style"]
            self.assertEqual(style & (WS_CAPTION | WS_SYSMENU), WS_CAPTION | WS_SYSMENU,
                             "a caption with a close box")
            self.assertEqual(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME), 0,
                             "no minimise or maximise box, a fixed size")
            self.assertTrue(about["exstyle"] & WS_EX_DLGMODALFRAME, "a dialog frame")

            statics = sorted(c["text"] for c in about["children"]
                             if c["class"].lower() == "static" and c["text"])
            self.assertEqual(statics, sorted([DESCRIPTION, UPDATES, HOME_PAGE, PRODUCT, AUTHOR_LINE]))
            self.assertEqual([c["text"] for c in about["children"] if c["class"].lower() == "button"],
                             ["OK"])

            # Where the controls lie in the client area of 406 by 219.
            placed = {
                "white header band": (control(about, text="", cls="QuellmoorWindow"), [0, 0, 406, 65]),
                "program icon": (control(about, static_type=SS_ICON), [10, 10, 42, 42]),
                "product name": (control(about, text=PRODUCT), [64, 10, 336, 23]),
                "author line": (control(about, text=AUTHOR_LINE), [64, 42, 225, 55]),
                "divider": (control(about, static_type=SS_BITMAP), [0, 65, 406, 71]),
                "line above the buttons": (control(about, static_type=SS_ETCHEDHORZ), [0, 176, 406, 178]),
                "OK button": (control(about, text="OK"), [322, 186, 397, 211]),
            }
            for what, (c, expected) in placed.items():
                self.assertEqual(in_client(about, c["rect"]), expected, what)
            for text, (x, y) in [(DESCRIPTION, (16, 80)), (UPDATES, (16, 112)), (HOME_PAGE, (16, 136))]:
                self.assertEqual(in_client(about, control(about, text=text)["rect"])[:2], [x, y], text)

            # What the person sees: the white band, the blue divider over its
            # lavender line, a blue link.
            ox, oy = client_origin(about)

            def drawn():
                shot = self.session.screenshot("about")
                return shot if shot.pixel(ox + 300, oy + 30) == (255, 255, 255) else None

            shot = wait_until(drawn, START_TIMEOUT, "the About window drawn")
            end, middle, line = shot.pixel(ox + 1, oy + 67), shot.pixel(ox + 205, oy + 67), shot.pixel(ox + 100, oy + 70)
            self.assertTrue(end[2] > 100 and end[0] + end[1] < 60, f"dark blue at the divider's end: {end}")
            self.assertTrue(middle[2] > 220 and middle[0] > 140, f"light blue in its middle: {middle}")
            self.assertTrue(line[2] >= 240 and line[0] >= 200 and line[2] > line[0], f"lavender line: {line}")
            # The icon's transparent corners show the white band behind it.
            icon = in_client(about, control(about, static_type=SS_ICON)["rect"])
            for x, y in [(icon[0], icon[1]), (icon[2] - 1, icon[1]), (icon[0], icon[3] - 1),
                         (icon[2] - 1, icon[3] - 1)]:
                self.assertEqual(shot.pixel(ox + x, oy + y), (255, 255, 255),
                                 f"the icon's corner at {x}, {y} on the white band")
            link = in_client(about, control(about, text=HOME_PAGE)["rect"])
            blue = [p for y in range(oy + link[1], oy + link[3]) for x in range(ox + link[0], ox + link[2])
                    for p in [shot.pixel(x, y)] if p[2] > 200 and p[0] < 80 and p[1] < 80]
            self.assertGreater(len(blue), 20, "the address is drawn in blue")
            if os.environ.get("QUELLMOOR_DOCS_SHOTS"):
                about_support.save_picture(shot, about["rect"], os.path.join(SOURCE_ROOT, "docs", "about.png"))

            self.assertEqual([], [w for w in saver.windows()
                                  if w["hwnd"] != about["hwnd"] and has_area(w)],
                             "windows shown beside the About window")
            self.session.point_at(about["rect"])
            self.session.key("Return")
            self.check_ended_without_drawing(saver)

    def test_enter_esc_ok_and_the_close_box_each_end_it(self):
        ways = [
            ("Enter", lambda about: (self.session.point_at(about["rect"]), self.session.key("Return"))),
            ("Esc", lambda about: (self.session.point_at(about["rect"]), self.session.key("Escape"))),
            ("OK", lambda about: self.click_on(control(about, text="OK")["rect"])),
            ("close box", lambda about: (self.session.move(*close_box(about)), self.session.click(1))),
        ]
        for name, end_it in ways:
            with self.subTest(name), self.session.case():
                saver, about = self.open_about()
                self.assertTrue(saver.keeps_running(), "the About window waits for the person")
                end_it(about)
                self.check_ended_without_drawing(saver)

    def test_links_open_each_time_and_the_window_stays(self):
        for what, text, link in [("author line", AUTHOR_LINE, MAIL_LINK), ("address", HOME_PAGE, HOME_PAGE)]:
            with self.subTest(what), self.session.case():
                saver, about = self.open_about()
                rect = control(about, text=text)["rect"]
                self.click_on(rect)
                self.assertEqual(self.links.wait_for(1), [link])
                self.still_open(saver, about)
                # A later click, not the second half of a double click.
                time.sleep(DOUBLE_CLICK_SECONDS)
                self.click_on(rect)
                self.assertEqual(self.links.wait_for(2), [link, link], "a second click asks again")
                self.still_open(saver, about)
                self.session.point_at(about["rect"])
                self.session.key("Escape")
                self.check_ended_without_drawing(saver)
                self.assertEqual(self.links.links(), [link, link])

    def test_other_texts_and_the_pictures_do_nothing(self):
        with self.session.case():
            saver, about = self.open_about()
            for c in [control(about, text=DESCRIPTION), control(about, text=UPDATES),
                      control(about, text=PRODUCT), control(about, static_type=SS_ICON),
                      control(about, static_type=SS_BITMAP)]:
                self.click_on(c["rect"])
            self.assertTrue(self.links.nothing_arrives(), f"links opened: {self.links.links()}")
            self.still_open(saver, about)
            self.session.point_at(about["rect"])
            self.session.key("Escape")
            self.check_ended_without_drawing(saver)


class AboutWindowOnADenserScreen(unittest.TestCase):
    """At 144 pixels per inch the dialog is laid out at one and a half times
    its 96-dpi size: the client area, the controls and the fonts."""

    def test_scales_to_the_screens_pixel_density(self):
        with Session("about-dpi").start() as session:
            session.wine("reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels",
                         "/t", "REG_DWORD", "/d", "144", "/f")
            saver = session.saver("/c")
            about = saver.wait_for_window(
                lambda w: is_about(w) and any(c["text"] == "OK" for c in w.get("children", [])),
                "the About window with its OK button")
            band = control(about, text=PRODUCT)
            ok = control(about, text="OK")
            left, top, right, bottom = about["rect"]
            frame = (right - left - 609) // 2
            self.assertEqual(bottom - frame - ok["rect"][3], round((219 - 178 - 8 - 25) * 1.5),
                             f"the OK button 1.5 times as far from the bottom: {ok['rect']} in {about['rect']}")
            self.assertEqual((ok["rect"][2] - ok["rect"][0], ok["rect"][3] - ok["rect"][1]), (113, 38),
                             "the OK button 1.5 times its 75 by 25")
            self.assertEqual(band["rect"][2] - band["rect"][0], 408, "the product name 1.5 times its 272")
            self.assertEqual(right - left - 2 * frame, 609, "the client area 1.5 times 406 wide")
            width, height = session.size
            self.assertLessEqual(abs((left + right) - width), 1, f"centred across: {about['rect']}")
            session.point_at(ok["rect"])
            session.key("Return")
            self.assertEqual(saver.wait(), 0, "exit code")


if __name__ == "__main__":
    unittest.main()
