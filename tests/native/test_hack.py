"""The native hack as XScreenSaver and a person use it, on a private Xvfb
with GLX: on the root window it draws the scene and turns it; in its own
window a key or a mouse button ends it; SIGTERM, SIGINT and SIGHUP end it
by that signal; given a window (by -window-id or XSCREENSAVER_WINDOW) it
draws into that window only, and follows it when it changes size; the
standard options of XScreenSaver's GL hacks run it, and a bad value is one
line and exit code 1."""

import os
import signal
import unittest

import drawing_support as ds
import harness
import hack_harness

# The frame-rate overlay's text colour, and where its three lines (frame
# rate, CPU load, polygon count) are drawn, the first on top.
FPS_COLOUR = (255, 255, 0)
FPS_LINES = [(0, 708, 200, 726), (0, 726, 200, 744), (0, 744, 200, 762)]
FPS_CORNER = (0, 700, 200, 768)


def crop(image, rect, name):
    """The part [left, right) x [top, bottom) of a screenshot."""
    left, top, right, bottom = rect
    path = os.path.join(os.path.dirname(image.path), f"{name}-{left}-{top}.png")
    harness._run(["convert", image.path, "-crop", f"{right - left}x{bottom - top}+{left}+{top}",
                  "+repage", path])
    return harness.Image(path)


def count_colour(image, rect, colour):
    left, top, right, bottom = rect
    return sum(1 for y in range(top, bottom) for x in range(left, right)
               if image.pixel(x, y) == colour)


class RootWindow(unittest.TestCase):

    def test_draws_the_scene_and_turns_it(self):
        with hack_harness.XServer("root") as x:
            hack = x.hack("-root")
            first = hack_harness.wait_for_picture(x.screenshot, ds.scene_faults,
                                                  "the scene on the root window")
            scene = ds.Scene(first)
            top, bottom = scene.sky_band()
            second = hack_harness.wait_for_picture(
                x.screenshot, lambda image: [] if ds.changed_fraction(first, image, top, bottom)
                > 0.05 else ["the sky has not moved"], "the sky to turn")
            self.assertEqual(ds.scene_faults(second), [], second.path)
            # It never ends on input there: the daemon owns the input.
            x.move(512, 384)
            x.key("shift")
            x.click(1)
            self.assertTrue(hack.keeps_running(), hack.output())
            hack.signal(signal.SIGTERM)
            self.assertEqual(hack.wait(), -signal.SIGTERM, hack.output())

    def test_the_same_tick_count_draws_the_same_picture(self):
        # Each on a fresh server, so that no picture is left from before.
        shots = []
        for run in range(2):
            with hack_harness.XServer(f"pinned{run}") as x:
                hack = x.hack("-root", clock_ms=123456)
                shots.append(hack_harness.wait_for_picture(x.screenshot, ds.scene_faults,
                                                           "the pinned scene"))
                if run == 1:
                    later = x.hack("-root", clock_ms=123456 + 500)
                    turned = hack_harness.wait_for_picture(
                        x.screenshot, lambda i: [] if ds.changed_fraction(shots[0], i, 0, i.height)
                        > 0.2 else ["the same picture as half a second earlier"],
                        "the scene half a second later")
                    self.assertEqual(ds.scene_faults(turned), [], turned.path)
                    later.kill()
                hack.signal(signal.SIGTERM)
                self.assertEqual(hack.wait(), -signal.SIGTERM)
        self.assertEqual(shots[0].pixels, shots[1].pixels)

    def test_fps_shows_rate_load_and_polygons_in_the_corner(self):
        with hack_harness.XServer("fps") as x:
            for args, shown in ((["-root"], False), (["-root", "-fps"], True),
                                (["--root", "--fps", "--no-fps"], False)):
                with self.subTest(args=args):
                    hack = x.hack(*args)
                    image = hack_harness.wait_for_picture(x.screenshot, ds.scene_faults, "the scene")
                    # The first second shows "FPS: -"; wait for a figure.
                    if shown:
                        image = hack_harness.wait_for_picture(
                            x.screenshot,
                            lambda i: [] if count_colour(i, FPS_LINES[0], FPS_COLOUR) > 100
                            else ["no frame rate figure"], "the frame rate figure")
                        for line in FPS_LINES:
                            self.assertGreater(count_colour(image, line, FPS_COLOUR), 100,
                                               f"{line} in {image.path}")
                    else:
                        self.assertEqual(count_colour(image, FPS_CORNER, FPS_COLOUR), 0, image.path)
                    hack.signal(signal.SIGTERM)
                    self.assertEqual(hack.wait(), -signal.SIGTERM)
                    hack_harness.wipe(x.display)

    def test_the_standard_gl_hack_options_run_it(self):
        with hack_harness.XServer("options") as x:
            for args in (["-root", "-install"], ["--root", "--visual", "default"],
                         ["-root", "--no-fps"], ["--root", "--display", x.display],
                         ["-window", "-visual", "TrueColor", "-install"]):
                with self.subTest(args=args):
                    hack = x.hack(*args)
                    hack_harness.wait_for_picture(x.screenshot, ds.scene_faults, "the scene")
                    hack.signal(signal.SIGTERM)
                    self.assertEqual(hack.wait(), -signal.SIGTERM, hack.output())
                    self.assertEqual(hack.output(), "")
                    hack_harness.wipe(x.display)

    def test_a_bad_value_is_one_line_and_exit_code_1(self):
        with hack_harness.XServer("bad-values") as x:
            for args, named in ((["-visual", "purple"], "purple"), (["--visual"], "-visual"),
                                (["-display", ":4711"], ":4711"), (["--display"], "-display"),
                                (["-delay", "soon"], "soon"), (["-install", "1"], "1"),
                                (["--no-fps", "-x"], "-x")):
                with self.subTest(args=args):
                    hack = x.hack("-root", *args)
                    self.assertEqual(hack.wait(), 1, hack.output())
                    lines = hack.output().splitlines()
                    self.assertEqual(len(lines), 1, hack.output())
                    self.assertTrue(lines[0].startswith("quellmoor: "), lines)
                    self.assertIn(named, lines[0])


class OwnWindow(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.x = hack_harness.XServer("window").__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.x.__exit__()

    def start(self, *args, rect=(0, 0, 1024, 768)):
        hack = self.x.hack("-window", *args)
        hack_harness.wait_for_picture(self.x.screenshot,
                                      lambda i: ds.scene_faults(crop(i, rect, "window")),
                                      "the scene in its window")
        return hack

    def test_a_key_or_a_left_right_or_middle_button_ends_it(self):
        endings = [("key", "shift"), ("key", "a"), ("key", "Escape"), ("key", "shift+Tab"),
                   ("click", "1"), ("click", "2"), ("click", "3")]
        for how, what in endings:
            with self.subTest(how=how, what=what):
                hack = self.start()
                self.x.move(512, 384)
                if how == "key":
                    self.x.key(what)
                else:
                    self.x.click(what)
                self.assertEqual(hack.wait(), 0, hack.output())

    def test_the_wheel_a_move_or_a_plain_tab_do_not_end_it(self):
        hack = self.start()
        self.x.move(512, 384)
        self.x.click(4)
        self.x.click(5)
        self.x.move(100, 100)
        self.x.move(600, 500)
        self.x.key("Tab")
        self.assertTrue(hack.keeps_running(), hack.output())
        self.x.key("space")
        self.assertEqual(hack.wait(), 0)

    def test_geometry_places_and_sizes_the_window(self):
        with hack_harness.XServer("geometry") as x:
            before = x.screenshot("before")
            hack = x.hack("-window", "-geometry", "480x360+200+100")
            image = hack_harness.wait_for_picture(
                x.screenshot, lambda i: ds.scene_faults(crop(i, (200, 100, 680, 460), "inside")),
                "the scene in a 480x360 window at 200, 100")
            # Above and below the window the screen is as it was.
            self.assertEqual(ds.changed_fraction(before, image, 0, 100), 0.0)
            self.assertEqual(ds.changed_fraction(before, image, 460, 768), 0.0)
            hack.kill()

    def test_sigterm_sigint_and_sighup_end_it_by_that_signal(self):
        for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=number):
                hack = self.start()
                hack.signal(number)
                self.assertEqual(hack.wait(), -number, hack.output())
                self.assertEqual(hack.output(), "")


class GivenWindow(unittest.TestCase):
    """A window made by the test stands for the XScreenSaver daemon's."""

    RECT = (100, 120, 500, 420)  # left, top, right, bottom

    def check_inside_only(self, x, before, window):
        image = hack_harness.wait_for_picture(
            x.screenshot, lambda i: ds.scene_faults(crop(i, window.rect, "window")),
            "the scene in the given window")
        # Outside the window nothing changed.
        self.assertEqual(ds.changed_fraction(before, image, 0, window.rect[1]), 0.0)
        self.assertEqual(ds.changed_fraction(before, image, window.rect[3], image.height), 0.0)
        return image

    def test_window_id_draws_into_that_window(self):
        with hack_harness.XServer("window-id") as x:
            window = x.window(self.RECT[0], self.RECT[1], 400, 300)
            before = x.screenshot("before")
            for form in (str(window.id), hex(window.id)):
                with self.subTest(form=form):
                    hack = x.hack("-window-id", form)
                    self.check_inside_only(x, before, window)
                    hack.signal(signal.SIGTERM)
                    self.assertEqual(hack.wait(), -signal.SIGTERM, hack.output())

    def test_the_daemons_window_and_a_new_size(self):
        with hack_harness.XServer("daemon") as x:
            window = x.window(self.RECT[0], self.RECT[1], 400, 300)
            before = x.screenshot("before")
            hack = x.hack("--root", env={"XSCREENSAVER_WINDOW": hex(window.id)})
            self.check_inside_only(x, before, window)
            # The daemon owns the input: a click in the window does not end it.
            x.move(300, 270)
            x.click(1)
            self.assertTrue(hack.keeps_running(), hack.output())
            window.move_resize(50, 60, 700, 500)
            hack_harness.wait_for_picture(
                x.screenshot, lambda i: ds.scene_faults(crop(i, window.rect, "resized")),
                "the scene over the whole resized window")
            # The window goes away: the hack ends.
            window.close()
            self.assertEqual(hack.wait(), 0, hack.output())

    def test_a_window_that_does_not_exist_is_an_error(self):
        with hack_harness.XServer("no-window") as x:
            hack = x.hack("-window-id", "0x7ffffff")
            self.assertEqual(hack.wait(), 1)
            self.assertIn("no window", hack.output())


if __name__ == "__main__":
    unittest.main()
