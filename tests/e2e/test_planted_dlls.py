"""DLLs planted beside the saver are not loaded. A screen saver installed by
right-click stays in the folder it was downloaded to, among other
downloads; Windows looks for a DLL that is not one of its known DLLs in the
program's own folder first. The saver loads DirectDraw and winmm from the
system folder only, and before anything else loads it holds every later
load by name to the system folder: with a ddraw.dll, a winmm.dll and an
opengl32.dll (which Wine's Direct3D loads by name once the display opens)
beside a copy of it, under Wine told to prefer native DLLs to its own, none
leaves its mark, and the saver draws the scene. With a shell32.dll beside
it, which the About dialog loads by name when a link is opened (a load
that only the saver's own default search order holds to the system
folder), the link opens through the system's shell and no mark shows.

The planted DLLs (tests/e2e/planted) mark that they were loaded: a program
that does import ddraw.dll at load time (plainscene.exe), copied beside
them, loads the planted one and its mark shows."""

import os
import shutil
import unittest

import about_support
import drawing_support as ds
from about_support import control
from harness.build import helper_path, scr_path
from harness.saver import is_about
from harness.scene import wait_for_scene
from harness.session import Session
from harness.wine import WINE_OVERRIDES

PLANTED = ("ddraw.dll", "winmm.dll", "opengl32.dll", "shell32.dll")
# Wine's own DLLs by these names are built in; native ones come first.
NATIVE_FIRST = WINE_OVERRIDES + ";ddraw,winmm,opengl32,shell32=n,b"
HOME_PAGE = "https://quellmoor.example.org/"


def downloads(session, program):
    """A folder of the session with a copy of `program` and the planted
    DLLs; the copy's path."""
    folder = os.path.join(session.dir, "downloads")
    os.makedirs(folder, exist_ok=True)
    for name in PLANTED:
        shutil.copy(helper_path(os.path.join("planted", name[:-4]), name), folder)
    shutil.copy(program, folder)
    return os.path.join(folder, os.path.basename(program))


def marks(folder):
    return sorted(name.lower() for name in os.listdir(folder) if name.endswith(".loaded"))


class PlantedDlls(unittest.TestCase):

    def test_the_saver_loads_none_planted_beside_it_and_draws(self):
        with Session("planted") as session:
            scr = downloads(session, scr_path())
            saver = session.launch(scr, "/s", env={"WINEDLLOVERRIDES": NATIVE_FIRST})
            saver.wait_until_drawing()
            wait_for_scene(session.screenshot, "the scene")
            self.assertEqual(marks(os.path.dirname(scr)), [], "planted DLLs the saver loaded")
            session.point_at(saver.wait_for_full_screen_window()["rect"])
            session.key("Shift_L")
            self.assertEqual(saver.wait(), 0, "exit code")
            self.assertEqual(marks(os.path.dirname(scr)), [], "planted DLLs the saver loaded")

    def test_the_about_dialogs_link_loads_no_planted_shell(self):
        with Session("planted_about") as session:
            links = about_support.LinkRecorder(session)
            scr = downloads(session, scr_path())
            saver = session.launch(scr, "/c", env={"WINEDLLOVERRIDES": NATIVE_FIRST})
            about = saver.wait_for_window(
                lambda w: is_about(w) and any(c["text"] == "OK" for c in w.get("children", [])),
                "the About window with its OK button")
            session.point_at(control(about, text=HOME_PAGE)["rect"])
            session.click(1)
            self.assertEqual(links.wait_for(1), [HOME_PAGE])
            self.assertEqual(marks(os.path.dirname(scr)), [], "planted DLLs the saver loaded")
            session.point_at(about["rect"])
            session.key("Escape")
            self.assertEqual(saver.wait(), 0, "exit code")

    def test_a_program_that_imports_ddraw_loads_the_planted_one(self):
        # The plant works: it marks a load by a program that looks beside itself.
        with Session("planted_check") as session:
            plain = downloads(session, ds.plainscene_path())
            program = session.launch(plain, "1", env={"WINEDLLOVERRIDES": NATIVE_FIRST})
            program.wait()
            self.assertEqual(marks(os.path.dirname(plain)), ["ddraw.dll.loaded"])


if __name__ == "__main__":
    unittest.main()
