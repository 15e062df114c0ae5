"""Wine as the tests run it: the wine command line, the Windows path of a
Unix file, the environment of a prefix, and the prefix prepared once per
build that every session copies."""

import fcntl
import os
import shutil
import subprocess
import time

from harness.build import work_dir
from harness.process import PREPARE_TIMEOUT, run_command

WINE_OVERRIDES = "mscoree=;mshtml="
WINE_FONTS = ("marlett.ttf", "ms_sans_serif.ttf")


def wine_command(*args):
    """The command line that runs `args` under Wine, without address space
    randomisation. With it, about one Wine process start in 3,600 fails here:
    Wine cannot map its shared user data where it must (c0000018, reported
    only on its error channel) and the process ends with exit code 1, or the
    CreateProcess that started it fails. The setting is inherited, so the
    programs that a Windows process starts run without it too."""
    return ["setarch", "-R", "wine", *args]


def windows_path(unix_path):
    """The path under Wine's Z: drive, which maps the Unix root."""
    return "Z:" + os.path.abspath(unix_path).replace("/", "\\")


def prefix_env(prefix, display=None, debug="-all"):
    """The environment of a wine command in `prefix`: this process's without
    its Wine variables, on `display` (none: nothing can be shown), with
    WINEDEBUG `debug`."""
    env = {k: v for k, v in os.environ.items()
           if not k.startswith("WINE") and k != "DISPLAY"}
    env.update(WINEPREFIX=prefix, WINEDLLOVERRIDES=WINE_OVERRIDES, WINEDEBUG=debug)
    if display:
        env["DISPLAY"] = display
    return env


def prepared_prefix():
    """A Wine prefix made with `wineboot -i` once per build. Parallel tests
    take a lock, so that only the first of them makes it."""
    root = work_dir()
    prefix = os.path.join(root, "prefix")
    # The marker names the recipe below, so that a prefix made by an older
    # one is made again.
    ready = os.path.join(prefix, ".quellmoor-ready-3")
    if os.path.exists(ready):
        return prefix
    with open(os.path.join(root, "prefix.lock"), "w") as lock:
        deadline = time.monotonic() + PREPARE_TIMEOUT
        while True:
            try:
                fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
                break
            except BlockingIOError:
                if time.monotonic() > deadline:
                    raise AssertionError("timed out waiting for another test to prepare the prefix")
                time.sleep(0.2)
        if os.path.exists(ready):
            return prefix
        making = prefix + ".making"
        shutil.rmtree(making, ignore_errors=True)
        shutil.rmtree(prefix, ignore_errors=True)
        env = prefix_env(making)  # no DISPLAY: nothing is shown while it boots
        try:
            run_command(wine_command("wineboot", "-i"), env=env, timeout=PREPARE_TIMEOUT)
            # There is no window manager on the test display: Wine places and
            # sizes every window itself (a full-screen window otherwise waits
            # for a manager that never answers when it goes away).
            run_command(wine_command("reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v",
                                     "Managed", "/d", "N", "/f"), env=env, timeout=PREPARE_TIMEOUT)
            # The registry is written when the server goes away.
            run_command(["wineserver", "-w"], env=env, timeout=PREPARE_TIMEOUT)
            # Wine's own symbol and dialog fonts (Debian's fonts-wine), where
            # this Wine does not find them by itself: the caption buttons are
            # drawn with Marlett.
            fonts = os.path.join(making, "drive_c", "windows", "Fonts")
            for name in WINE_FONTS:
                source = os.path.join("/usr/share/wine/fonts", name)
                if os.path.exists(source):
                    os.makedirs(fonts, exist_ok=True)
                    shutil.copy(source, fonts)
        finally:
            subprocess.run(["wineserver", "-k"], env=env, capture_output=True, timeout=60)
        os.rename(making, prefix)
        open(ready, "w").close()
        return prefix
