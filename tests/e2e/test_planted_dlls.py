"""DLLs planted beside the saver are not loaded. A screen saver installed by
right-click stays in the folder it was downloaded to, among other
downloads; Windows looks for a DLL that is not one of its known DLLs in the
program's own folder first. The saver loads DirectDraw and winmm from the
system folder only: with a ddraw.dll and a winmm.dll beside a copy of it,
under Wine told to prefer native DLLs to its own, neither leaves its mark,
and the saver draws the scene.

The planted DLLs (tests/e2e/planted) mark that they were loaded: a program
that does import ddraw.dll at load time (plainscene.exe), copied beside
them, loads the planted one and its mark shows."""

import os
import shutil
import unittest

import drawing_support as ds
from harness.build import helper_path, scr_path
from harness.scene import wait_for_scene
from harness.session import Session
from harness.wine import WINE_OVERRIDES

PLANTED = ("ddraw.dll", "winmm.dll")
# Wine's own DLLs by these names are built in; native ones come first.
NATIVE_FIRST = WINE_OVERRIDES + ";ddraw,winmm=n,b"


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

    def test_a_program_that_imports_ddraw_loads_the_planted_one(self):
        # The plant works: it marks a load by a program that looks beside itself.
        with Session("planted_check") as session:
            plain = downloads(session, ds.plainscene_path())
            program = session.launch(plain, "1", env={"WINEDLLOVERRIDES": NATIVE_FIRST})
            program.wait()
            self.assertEqual(marks(os.path.dirname(plain)), ["ddraw.dll.loaded"])


if __name__ == "__main__":
    unittest.main()
