"""DLLs planted beside the saver are not loaded, in any mode. A screen saver
installed by right-click stays in the folder it was downloaded to, among
other downloads; Windows looks for a DLL that is not one of its known DLLs
in the program's own folder first. The saver seeds its stack protector
without a DLL, and before anything else loads it holds every later load by
name to the system folder, loading from there the DLLs Wine's own DLLs
delay-load (which Wine looks for in the program's folder first); it loads
DirectDraw and winmm from the system folder only. Beside a copy of it, under
Wine told to prefer native DLLs to its own: a ddraw.dll, a winmm.dll and an
opengl32.dll (which Wine's Direct3D loads by name once the display opens),
a setupapi.dll (which Wine's Direct3D delay-loads), a bcrypt.dll and a
crypt32.dll (which Wine's cryptographic provider imports, which the stack
protector's start-up of GCC's libssp loaded before the program's first
line), a msimg32.dll (which Wine's common controls delay-load for the About
dialog) and a shell32.dll (which the About dialog loads by name when a link
is opened). None is loaded while the saver draws (/s), while the About
dialog shows and opens a link (/c), or in the preview request (/p), which
ends at once; the saver draws the scene, and the link opens through the
system's shell.

A planted DLL counts as loaded when Wine's loader says it loaded it
(trace+loaddll: mapped with its imports, which a DLL standing in for one
that other system DLLs import is not always, so that its code never runs)
or when its code ran and left its mark (tests/e2e/planted). The judge
works: a program that does import ddraw.dll at load time (plainscene.exe),
copied beside them, loads the planted one, and both show it."""

import os
import shutil
import unittest

import about_support
import drawing_support as ds
from about_support import control
from harness.build import helper_path, scr_path
from harness.saver import SAVER_TRACE, is_about
from harness.scene import wait_for_scene
from harness.session import Session
from harness.wine import WINE_OVERRIDES

PLANTED = ("ddraw.dll", "winmm.dll", "opengl32.dll", "shell32.dll", "bcrypt.dll", "crypt32.dll",
           "setupapi.dll", "msimg32.dll")
# Wine's own DLLs by these names are built in; native ones come first.
NATIVE_FIRST = WINE_OVERRIDES + ";" + ",".join(name[:-4] for name in PLANTED) + "=n,b"
PLANTED_ENV = {"WINEDLLOVERRIDES": NATIVE_FIRST}
# What the saver is traced for, and the loader's own lines.
TRACE = SAVER_TRACE + ",trace+loaddll"
HOME_PAGE = "https://quellmoor.example.org/"


def downloads(session, program, planted=PLANTED):
    """A folder of the session with a copy of `program` and the `planted`
    DLLs; the copy's path."""
    folder = os.path.join(session.dir, "downloads")
    os.makedirs(folder, exist_ok=True)
    for name in planted:
        shutil.copy(helper_path(os.path.join("planted", name[:-4]), name), folder)
    shutil.copy(program, folder)
    return os.path.join(folder, os.path.basename(program))


def loaded_plants(program, path):
    """The planted DLLs beside `path` that `program` (its Saver) loaded: by
    the loader's trace, and by the marks they left."""
    folder = os.path.dirname(path)
    marked = {name.lower()[:-len(".loaded")] for name in os.listdir(folder) if name.endswith(".loaded")}
    return sorted(marked | set(program.dlls_loaded_from(folder)) - {os.path.basename(path).lower()})


class PlantedDlls(unittest.TestCase):

    def test_the_saver_loads_none_planted_beside_it_and_draws(self):
        with Session("planted") as session:
            scr = downloads(session, scr_path())
            saver = session.launch(scr, "/s", trace=TRACE, env=PLANTED_ENV)
            saver.wait_until_drawing()
            wait_for_scene(session.screenshot, "the scene")
            self.assertEqual(loaded_plants(saver, scr), [], "planted DLLs the saver loaded")
            session.point_at(saver.wait_for_full_screen_window()["rect"])
            session.key("Shift_L")
            self.assertEqual(saver.wait(), 0, "exit code")
            self.assertEqual(loaded_plants(saver, scr), [], "planted DLLs the saver loaded")

    def test_the_about_dialogs_link_loads_no_planted_shell(self):
        with Session("planted_about") as session:
            links = about_support.LinkRecorder(session)
            scr = downloads(session, scr_path())
            saver = session.launch(scr, "/c", trace=TRACE, env=PLANTED_ENV)
            about = saver.wait_for_window(
                lambda w: is_about(w) and any(c["text"] == "OK" for c in w.get("children", [])),
                "the About window with its OK button")
            session.point_at(control(about, text=HOME_PAGE)["rect"])
            session.click(1)
            self.assertEqual(links.wait_for(1), [HOME_PAGE])
            self.assertEqual(loaded_plants(saver, scr), [], "planted DLLs the saver loaded")
            session.point_at(about["rect"])
            session.key("Escape")
            self.assertEqual(saver.wait(), 0, "exit code")
            self.assertEqual(loaded_plants(saver, scr), [], "planted DLLs the saver loaded")

    def test_the_preview_request_loads_none_planted_beside_it(self):
        with Session("planted_preview") as session:
            scr = downloads(session, scr_path())
            saver = session.launch(scr, "/p 1234", trace=TRACE, env=PLANTED_ENV)
            self.assertEqual(saver.wait(), 0, "exit code")
            self.assertEqual(loaded_plants(saver, scr), [], "planted DLLs the saver loaded")

    def test_a_program_that_imports_ddraw_loads_the_planted_one(self):
        # The plant works: it marks a load by a program that looks beside itself.
        with Session("planted_check") as session:
            plain = downloads(session, ds.plainscene_path(), planted=("ddraw.dll",))
            program = session.launch(plain, "1", trace="trace+loaddll", env=PLANTED_ENV)
            program.wait()
            folder = os.path.dirname(plain)
            self.assertEqual(program.dlls_loaded_from(folder), ["ddraw.dll", "plainscene.exe"])
            self.assertEqual(loaded_plants(program, plain), ["ddraw.dll"])


if __name__ == "__main__":
    unittest.main()
