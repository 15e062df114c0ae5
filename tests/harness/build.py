"""What the build made and where, as the environment of a test names it,
and the scratch space the tests work in.

ctest sets the variables (the groups' CMakeLists.txt and
cmake/TestGroups.cmake):
  QUELLMOOR_SCR        the Windows build's Quellmoor.scr
  QUELLMOOR_PROBE_DIR  where the Windows helpers launch.exe, probe.exe and
                       subject.exe were built; the other helpers (the display
                       thief, the fault DLL, ...) lie in folders beside it
  QUELLMOOR_HACK       the native hack, quellmoor
  QUELLMOOR_BUILD      the native build, which `cmake --install` installs
  QUELLMOOR_SITE_DIR   the web page's folder (site/)
  QUELLMOOR_E2E_WORK   scratch space; the prepared Wine prefix lives here
  QUELLMOOR_E2E_KEEP   if set, the scratch folder of a session or a server
                       (logs, screenshots) is kept instead of removed

A missing variable or program fails the test rather than skipping it: a
skipped test would let a broken build pass unseen.
"""

import os
import shutil
import tempfile


def env_value(name):
    """The value of an environment variable ctest sets; fails without it."""
    value = os.environ.get(name)
    if not value:
        raise AssertionError(f"{name} is not set (run the tests through ctest)")
    return value


def _built(path):
    if not os.path.exists(path):
        raise AssertionError(f"{path} has not been built")
    return path


def scr_path():
    return _built(env_value("QUELLMOOR_SCR"))


def probe_dir():
    path = env_value("QUELLMOOR_PROBE_DIR")
    for helper in ("launch.exe", "probe.exe"):
        if not os.path.exists(os.path.join(path, helper)):
            raise AssertionError(f"{helper} has not been built in {path}")
    return path


def helper_path(folder, name):
    """A Windows helper of the tests, built in a folder of its own beside the
    probe's (QUELLMOOR_PROBE_DIR) in the Windows build."""
    return _built(os.path.normpath(os.path.join(probe_dir(), "..", folder, name)))


def hack_path():
    return _built(env_value("QUELLMOOR_HACK"))


def site_dir():
    path = os.environ.get("QUELLMOOR_SITE_DIR")
    if not path or not os.path.isfile(os.path.join(path, "quellmoor.wasm")):
        raise AssertionError("QUELLMOOR_SITE_DIR does not name the built page (site/)")
    return path


def one_file():
    """quellmoor.html, the page as one file, which the build writes beside site/."""
    path = os.path.join(os.path.dirname(os.path.abspath(site_dir())), "quellmoor.html")
    if not os.path.isfile(path):
        raise AssertionError(f"the build wrote no {path}")
    return path


def work_dir():
    path = env_value("QUELLMOOR_E2E_WORK")
    os.makedirs(path, exist_ok=True)
    return path


def keeps_scratch():
    """Whether scratch folders are kept (QUELLMOOR_E2E_KEEP)."""
    return bool(os.environ.get("QUELLMOOR_E2E_KEEP"))


def scratch_dir(kind, name):
    """A new folder, named after `name`, under `kind` in the work folder."""
    runs = os.path.join(work_dir(), kind)
    os.makedirs(runs, exist_ok=True)
    return tempfile.mkdtemp(prefix=name + "-", dir=runs)


def remove_scratch(path):
    """Removes a scratch folder, unless they are kept."""
    if path and not keeps_scratch():
        shutil.rmtree(path, ignore_errors=True)
