"""Support for the About dialog's end-to-end tests: a stand-in e-mail
program and browser that record the links the shell hands them, and the
dialog's controls as Windows sees them (the window itself is told by
harness.saver.is_about).

`LinkRecorder(session)` registers recorder.exe (tests/e2e/linkrecorder) in
the session's own Wine prefix as the command of the mailto, http and https
links, the way an e-mail program or browser registers itself:

    HKCR\\<scheme>\\shell\\open\\command = "<recorder.exe>" "<links.txt>" "%1"

so every link the saver asks the shell to open arrives as one line of
links.txt, exactly as given.
"""

import contextlib
import os
import subprocess

from harness.build import helper_path
from harness.process import COMMAND_TIMEOUT, SETTLE_SECONDS, START_TIMEOUT, stays_alive, wait_until
from harness.wine import windows_path

SCHEMES = ("mailto", "http", "https")

# Static control styles (the low five bits of the style).
SS_TYPE_MASK = 0x1F
SS_ICON, SS_BITMAP, SS_ETCHEDHORZ = 0x03, 0x0E, 0x10


def recorder_exe():
    return helper_path("linkrecorder", "recorder.exe")


class LinkRecorder:
    """The links the shell was asked to open in one session, in order."""

    def __init__(self, session):
        self.session = session
        self.path = os.path.join(session.dir, "links.txt")
        command = f'"{windows_path(recorder_exe())}" "{windows_path(self.path)}" "%1"'
        for scheme in SCHEMES:
            key = f"HKCR\\{scheme}\\shell\\open\\command"
            session.wine("reg", "add", key, "/ve", "/d", command, "/f")
            # An e-mail program or browser of its own, with no DDE talk first.
            with contextlib.suppress(AssertionError):
                session.wine("reg", "delete", f"HKCR\\{scheme}\\shell\\open\\ddeexec", "/f")
            registered = session.wine("reg", "query", key, "/ve")
            if command not in registered:
                raise AssertionError(f"{key} reads {registered!r}, not {command!r}")
        self.clear()

    def clear(self):
        open(self.path, "w").close()

    def links(self):
        with open(self.path, encoding="utf-8") as f:
            return f.read().splitlines()

    def wait_for(self, count, timeout=START_TIMEOUT):
        """Waits until `count` links have arrived; returns them all."""
        wait_until(lambda: len(self.links()) >= count, timeout, f"{count} link(s) opened")
        return self.links()

    def nothing_arrives(self, seconds=SETTLE_SECONDS):
        """True if no link arrives within `seconds`."""
        return stays_alive(lambda: not self.links(), seconds)


# --- the dialog as Windows sees it ------------------------------------------------

def control(window, text=None, cls=None, static_type=None):
    """The one child of `window` with the given text, window class or static
    style type."""
    found = [c for c in window.get("children", [])
             if (text is None or c["text"] == text)
             and (cls is None or c["class"].lower() == cls.lower())
             and (static_type is None or (c["class"].lower() == "static"
                                          and c["style"] & SS_TYPE_MASK == static_type))]
    if len(found) != 1:
        raise AssertionError(f"expected one control {text!r} {cls!r} {static_type!r}, found {found}")
    return found[0]


def save_picture(image, rect, path):
    """Saves the part `rect` (left, top, right, bottom) of a screenshot as a
    PNG without time stamps, so the same picture gives the same file."""
    left, top, right, bottom = rect
    os.makedirs(os.path.dirname(path), exist_ok=True)
    subprocess.run(["convert", image.path, "-crop", f"{right - left}x{bottom - top}+{left}+{top}",
                    "+repage", "-strip", "-define", "png:exclude-chunks=date,time", path],
                   check=True, capture_output=True, timeout=COMMAND_TIMEOUT)
