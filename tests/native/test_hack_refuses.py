"""The hack refuses what it cannot draw on, and reads numbers by one strict
rule, on a private Xvfb with GLX. Each row of the table is a command line
(and XSCREENSAVER_WINDOW) that must give one line on standard error and
exit code 1, or keep the hack running with the warning it names: a screen
number outside the display's screens, an InputOnly window (by -window-id
or XSCREENSAVER_WINDOW), a window id above 32 bits, numbers with blanks,
signs or prefixes where the option takes none. Text from the command line
or the environment shows its control bytes escaped: no line holds a raw
escape or BEL. A window it was given that grows to 32767x32767, past what
GL can draw, or is that large from the start, leaves it drawing on."""

import ctypes
import signal
import unittest

from harness.hack import RAW_CONTROLS, Grab, XServer, waits_on_the_server
from harness.process import SETTLE_SECONDS, START_TIMEOUT, stays_alive, wait_until
from harness.scene import scene_faults, wait_for_picture, wait_for_scene
from harness.xserver import xlib

# harness.hack.TestWindow's background.
WINDOW_BACKGROUND = (0x30, 0x40, 0x50)
# The held-server case: hacks at once, and turns of it with new hacks (each
# hack meets the resize in the middle of a frame only in some turns). Each
# hack then draws 16384x16384, about 2 GB of buffers: two at a time.
RACE_HACKS, RACE_TURNS = 2, 6


class InputOnlyWindow:
    """An InputOnly window made by the test, on its own connection."""

    def __init__(self, display):
        self._x11 = xlib()
        self._x11.XCreateWindow.restype = ctypes.c_ulong
        self._x11.XCreateWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                            ctypes.c_uint, ctypes.c_uint, ctypes.c_uint, ctypes.c_int,
                                            ctypes.c_uint, ctypes.c_void_p, ctypes.c_ulong,
                                            ctypes.c_void_p]
        self._dpy = self._x11.XOpenDisplay(display.encode())
        root = self._x11.XDefaultRootWindow(self._dpy)
        # Depth and visual CopyFromParent (0), class InputOnly (2).
        self.id = self._x11.XCreateWindow(self._dpy, root, 0, 0, 400, 300, 0, 0, 2, None, 0, None)
        self._x11.XMapWindow(self._dpy, self.id)
        self._x11.XSync(self._dpy, 0)

    def close(self):
        self._x11.XDestroyWindow(self._dpy, self.id)
        self._x11.XCloseDisplay(self._dpy)


def screen_of(display, screen):
    """`display` (":N" or ":N.S") with screen number `screen`."""
    return display.split(".")[0] + "." + screen


class Refuses(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.x = XServer("refuses").__enter__()
        cls.input_only = InputOnlyWindow(cls.x.display)

    @classmethod
    def tearDownClass(cls):
        cls.input_only.close()
        cls.x.__exit__()

    def assertPrintable(self, output):
        self.assertEqual(sorted(set(output) & RAW_CONTROLS), [], f"raw control bytes in {output!r}")

    def test_each_refusal_is_one_line_and_exit_code_1(self):
        x = self.x
        input_only = str(self.input_only.id)
        window = x.window(0, 0, 200, 100)
        self.addCleanup(window.close)
        wrapped = ":" + str(int(x.display.lstrip(":").split(".")[0]) + 2 ** 32)
        # (what, args, environment or None, text the line must hold)
        cases = (
            ("screen far below 0", ["-root", "-display", screen_of(x.display, "-100000")], None,
             "has no screen -100000"),
            ("screen below 0", ["-root", "-display", screen_of(x.display, "-1000")], None,
             "has no screen -1000"),
            ("screen above the last", ["-root", "-display", screen_of(x.display, "7")], None, "7"),
            ("InputOnly by -window-id", ["-window-id", input_only], None, "InputOnly"),
            ("InputOnly by XSCREENSAVER_WINDOW", ["-root"], {"XSCREENSAVER_WINDOW": input_only},
             "InputOnly"),
            # Cut to 32 bits, each would name the test's window.
            ("window id above 32 bits", ["-window-id", str(window.id + 2 ** 32)], None,
             f"up to 32 bits): {window.id + 2 ** 32}"),
            ("hexadecimal id above 32 bits", ["-window-id", hex(window.id + 2 ** 32)], None,
             f"up to 32 bits): {hex(window.id + 2 ** 32)}"),
            ("window id with a blank and a sign", ["-window-id", " -1"], None, " -1"),
            ("window id with a plus", ["-window-id", "+42"], None, "+42"),
            ("window id with two prefixes", ["-window-id", "0x0x2a"], None, "0x0x2a"),
            ("window id with a blank after the prefix", ["-window-id", "0x 2a"], None, "0x 2a"),
            ("window id with a trailing blank", ["-window-id", "42 "], None, "42 "),
            ("delay with a leading blank", ["-root", "-delay", " 5"], None, " 5"),
            ("delay with a sign", ["-root", "-delay", "+5"], None, "+5"),
            ("delay in hexadecimal", ["-root", "-delay", "0x10"], None, "0x10"),
            ("delay past its maximum", ["-root", "-delay", "10000001"], None, "10000001"),
            ("delay that wraps", ["-root", "-delay", "18446744073709551621"], None,
             "18446744073709551621"),
            ("unknown option with escapes", ["-root", "-\x1b[2J\x1b]0;owned\a"], None,
             "-\\x1b[2J\\x1b]0;owned\\a"),
            # An 8-bit terminal's CSI, as a byte and in UTF-8.
            ("unknown option with C1 escapes", ["-root", b"-\x9b2J\xc2\x9b31m"], None,
             "-\\x9b2J\\xc2\\x9b31m"),
            ("window id with escapes", ["-window-id", "\x1b[31m7"], None, "\\x1b[31m7"),
            ("display name with escapes", ["-root", "-display", "\x1b[31m:9"], None, "\\x1b[31m:9"),
            # Read as Xlib reads them, each would name the test's own display
            # or its screen 0.
            ("display number that wraps", ["-root", "-display", wrapped], None, f"up to 2147483647: {wrapped}"),
            ("screen number that wraps", ["-root", "-display", screen_of(x.display, "4294967296")], None,
             "4294967296"),
            ("$DISPLAY whose display number wraps", ["-root"], {"DISPLAY": wrapped},
             f"$DISPLAY: not an X display name whose display and screen numbers are up to "
             f"2147483647: {wrapped}"),
        )
        for what, args, env, named in cases:
            with self.subTest(what):
                hack = x.hack(*args, env=env)
                self.assertEqual(hack.wait(), 1, hack.output())
                lines = hack.output().splitlines()
                self.assertEqual(len(lines), 1, hack.output())
                self.assertTrue(lines[0].startswith("quellmoor: "), lines)
                self.assertIn(named, lines[0])
                self.assertPrintable(hack.output())

    def test_a_malformed_daemon_window_is_a_warning_and_it_draws_on_the_root(self):
        x = self.x
        for value, shown in (("\x1b]0;owned\a", "\\x1b]0;owned\\a"), (" 0x2a", " 0x2a"),
                             ("0x0x2a", "0x0x2a"), ("-1", "-1"), (str(2 ** 32 + 1), str(2 ** 32 + 1))):
            with self.subTest(value=value), x.hack("-root", env={"XSCREENSAVER_WINDOW": value}) as hack:
                wait_for_scene(x.screenshot, "the scene on the root window", (0, 0, 1024, 720))
                hack.signal(signal.SIGTERM)
                self.assertEqual(hack.wait(), -signal.SIGTERM, hack.output())
                self.assertEqual(hack.output().splitlines(),
                                 [f'quellmoor: XSCREENSAVER_WINDOW: not a window id: "{shown}"; '
                                  "drawing on the root window"])
                self.assertPrintable(hack.output())

    def test_told_to_stop_while_it_starts_it_ends_by_the_signal_whatever_the_start_found(self):
        # As the daemon does when the user picks another hack at once: it
        # ends the hack it has just started and takes its window away. The
        # hack, held at its start by the held server, is told to stop and
        # then finds no window.
        x = self.x
        gone = x.window(0, 0, 200, 100)
        gone.close()
        with Grab(x.display):
            hack = x.hack("-root", env={"XSCREENSAVER_WINDOW": str(gone.id)})
            wait_until(lambda: waits_on_the_server(hack), START_TIMEOUT,
                       "the hack waiting on the held server at its start")
            hack.signal(signal.SIGTERM)
        self.assertEqual(hack.wait(), -signal.SIGTERM, hack.output())
        # Its line, unless the start took longer than the grace after the
        # signal (a loaded machine) and its thread ended it first.
        self.assertIn(hack.output(), ("", f"quellmoor: there is no window {gone.id}\n"))

    def test_a_given_window_past_what_gl_can_draw_keeps_it_drawing(self):
        # At 32767x32767 it draws as much as GL can from the top left corner
        # (the sky's top, over all of the screen); back at a size GL can
        # draw, the whole scene.
        x = self.x
        small, huge = (500, 400), (32767, 32767)
        for sizes in ((small, huge, small), (huge, small)):
            with self.subTest(sizes=sizes):
                window = x.window(0, 0, *sizes[0])
                try:
                    with x.hack("-root", env={"XSCREENSAVER_WINDOW": str(window.id)}) as hack:
                        for size in sizes:
                            window.move_resize(0, 0, *size)
                            if size == huge:
                                self.assertTrue(hack.keeps_running(SETTLE_SECONDS),
                                                f"the hack ended at {size} (exit "
                                                f"{hack.process.returncode}): {hack.output()}")
                                wait_for_picture(x.screenshot, lambda image: drawn_over(image),
                                                 "the window drawn over")
                            else:
                                wait_for_scene(x.screenshot, "the scene in the window",
                                               (0, 0) + size)
                        self.assertTrue(hack.alive(), hack.output())
                        hack.signal(signal.SIGTERM)
                        self.assertEqual(hack.wait(), -signal.SIGTERM, hack.output())
                        self.assertEqual(hack.output(), "")
                finally:
                    window.close()


    def test_a_given_window_that_grows_to_32767_between_its_frames_leaves_it_drawing(self):
        # The owner's resize may land after the hack has looked at its events
        # and before its next GL call reaches the driver. The test holds the
        # X server while the hacks (drawing without a pause) wait on it in
        # the middle of their frames, resizes every window to 32767x32767,
        # and lets go: whichever request each hack waited on is answered with
        # the new size already made, before the hack sees its event.
        x = self.x
        for turn in range(RACE_TURNS):
            with self.subTest(turn=turn):
                # Side by side, each seen drawing the scene first.
                windows = [x.window(344 * (i % 3), 388 * (i // 3), 330, 370) for i in range(RACE_HACKS)]
                try:
                    hacks = [x.hack("-root", "-delay", "0", env={"XSCREENSAVER_WINDOW": str(w.id)})
                             for w in windows]
                    wait_for_picture(x.screenshot, lambda image: [
                        fault for w in windows for fault in scene_faults(image.crop(w.rect))],
                        "the scene in every window")
                    with Grab(x.display) as grab:
                        for hack in hacks:
                            wait_until(lambda: waits_on_the_server(hack), START_TIMEOUT,
                                       f"quellmoor {hack.process.pid} waiting on the held server")
                        for window in windows:
                            grab.resize(window.id, 32767, 32767)
                    stays_alive(lambda: all(hack.alive() for hack in hacks))
                    ended = [f"exit {hack.process.returncode}: {hack.output()!r}"
                             for hack in hacks if not hack.alive()]
                    self.assertEqual(ended, [], "hacks that ended at 32767x32767")
                    for hack in hacks:
                        hack.signal(signal.SIGTERM)
                        self.assertEqual(hack.wait(), -signal.SIGTERM, hack.output())
                        self.assertEqual(hack.output(), "")
                finally:
                    for window in windows:
                        window.close()


def drawn_over(image):
    """What keeps `image` from showing a window drawn over from edge to
    edge: pixels of the test window's own background."""
    plain = sum(1 for y in range(0, image.height, 8) for x in range(0, image.width, 8)
                if image.pixel(x, y) == WINDOW_BACKGROUND)
    return [f"{plain} sampled pixels of the window's background"] if plain else []

if __name__ == "__main__":
    unittest.main()
