"""The native hack as XScreenSaver and a person use it, on a private Xvfb
with GLX: on the root window it draws the scene and turns it; the delay
sets its frame rate, and -fps shows that rate, its load and the scene's
polygons, in white outlined in black in the lower left corner; in its own
window q, Q, Ctrl-C, Escape and the close box end it and nothing else
does, even during a long delay; SIGTERM, SIGINT and SIGHUP end it by that
signal; given a window (by -window-id, or XSCREENSAVER_WINDOW with -root)
it draws into that window only, and follows it when it changes size; the
standard options of XScreenSaver's GL hacks run it, what cannot apply is
one warning line each, a bad value is one line and exit code 1, and an X
error one line on standard error, also when it comes in every frame."""

import os
import re
import signal
import statistics
import time
import unittest

from harness.hack import Hud, XServer, gl_visuals, wipe
from harness.process import START_TIMEOUT, run_command, wait_until
from harness.scene import (Scene, changed_fraction, scene_faults, wait_for_picture,
                           wait_for_scene)
from harness.xserver import SCREEN

# The polygons of a frame: the terrain's triangle list (23814 indices, 3 a
# triangle) and the sky's strip of 1300 vertices (a triangle for each after
# the first two).
SCENE_POLYGONS = 23814 // 3 + 1300 - 2
DEFAULT_DELAY_SECONDS = 0.030
# What the hack prints under QUELLMOOR_FPS_LOG=1 each time its figures change.
FIGURES = re.compile(r"^quellmoor: fps: FPS: ([\d.]+) \| Load: ([\d.]+)% \| Polys: ([\d,]+)$", re.M)
# A fontconfig with no fonts: the overlay's font cannot open.
NO_FONTS = """<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig><cachedir>{dir}/fontconfig-cache</cachedir></fontconfig>
"""


def figures(hack):
    """(frames per second, load %, polygons) of each line the hack printed."""
    return [(float(f), float(load), int(polys.replace(",", "")))
            for f, load, polys in FIGURES.findall(hack.output())]


def font_ink_box(text, pixels=18):
    """The family and style of the font fontconfig gives for monospace bold
    (DejaVu Sans Mono Bold), and the (width, height) of the fully inked part
    of `text` as FreeType draws it in that font at `pixels` pixels."""
    found = run_command(["fc-match", "-f", "%{file}\n%{family[0]}:%{style[0]}",
                         "monospace:bold"]).stdout.decode()
    path, name = found.split("\n")
    box = run_command(["convert", "-background", "black", "-fill", "white", "-font", path,
                       "-pointsize", str(pixels), "-density", "72", f"label:{text}",
                       "-threshold", "98%", "-format", "%@", "info:"]).stdout.decode()
    width, height = re.match(r"(\d+)x(\d+)", box).groups()
    return name, (int(width), int(height))


def glyph_faults(image, changed, label, rows, font):
    """Whether the label "Polys:" (its white columns `label`, rows `rows`)
    is drawn in `font`: "xft", the Xft font (smooth edges, the size of
    DejaVu Sans Mono Bold's "Polys:" at 18 pixels), or "built-in", the
    built-in one (only black and white, its white in two-pixel dots, 14
    pixels high)."""
    box = [(x, y) for x, y in changed if label[0] <= x <= label[1] and rows[0] <= y <= rows[-1]]
    levels = [image.pixel(x, y)[0] for x, y in box]
    smooth = sum(1 for v in levels if 30 < v < 225)
    size = (label[1] + 1 - label[0], rows[-1] + 1 - rows[0])
    if font == "built-in":
        faults = []
        between = sum(1 for p in changed if min(image.pixel(*p)) not in (0, 255))
        if between:
            faults.append(f"not the built-in font: {between} pixels between black and white")
        white = {(x, y) for x, y in changed if min(image.pixel(x, y)) == 255}
        lone = [(x, y) for x, y in white if not any(
            all((x + dx + ex, y + dy + ey) in white for ex in (0, 1) for ey in (0, 1))
            for dx in (-1, 0) for dy in (-1, 0))]
        if lone:
            faults.append(f"not the built-in font: {len(lone)} white pixels in no two-pixel dot, "
                          f"e.g. {lone[:3]}")
        if size[1] != 14:
            faults.append(f"not the built-in font: the label \"Polys:\" {size[0]}x{size[1]}")
        return faults
    name, wanted = font_ink_box("Polys:")
    if name != "DejaVu Sans Mono:Bold":
        return [f"fontconfig gives {name} for monospace bold"]
    faults = []
    if smooth < 0.1 * len(levels):
        faults.append(f"not the Xft font: {smooth} of the label's {len(levels)} pixels between "
                      "black and white, where its glyphs have smooth edges")
    if abs(size[0] - wanted[0]) > 2 or abs(size[1] - wanted[1]) > 2:
        faults.append(f"not {name} at 18 pixels: the label \"Polys:\" {size[0]}x{size[1]}, "
                      f"where FreeType draws it {wanted[0]}x{wanted[1]}")
    return faults


def overlay_faults(scene, image, font):
    """What is wrong with the -fps overlay in `image`, against `scene`, the
    same moment drawn without it: where it is, how it looks, whether its
    three lines hold their figures in one column, and whether its glyphs
    are those of `font` (see glyph_faults)."""
    changed = {(x, y) for y in range(image.height) for x in range(image.width)
               if image.pixel(x, y) != scene.pixel(x, y)}
    if not changed:
        return ["no overlay"]
    left, right = min(x for x, _ in changed), max(x for x, _ in changed) + 1
    top, bottom = min(y for _, y in changed), max(y for _, y in changed) + 1
    faults = []
    if left > 20 or image.height - bottom > 20 or right > 400 or image.height - top > 150:
        faults.append(f"not in the lower left corner: {(left, top, right, bottom)}")
    white = {(x, y) for x, y in changed if min(image.pixel(x, y)) >= 250}
    if len(white) < 100:
        faults.append(f"only {len(white)} white pixels")

    def grey(x, y):
        r, g, b = image.pixel(x, y)
        return r == g == b
    # The ink's outline: around every white pixel, only white, grey or black.
    bare = [(x, y) for x, y in white
            if not all(grey(x + dx, y + dy) for dx in (-1, 0, 1) for dy in (-1, 0, 1))]
    if bare:
        faults.append(f"{len(bare)} white pixels without the black outline, e.g. {bare[:3]}")
    coloured = [p for p in changed if not grey(*p) and max(image.pixel(*p)) > 200]
    if coloured:
        faults.append(f"{len(coloured)} bright pixels that are not white, e.g. {image.pixel(*coloured[0])}")
    area = (right - left) * (bottom - top)
    if len(changed) > 0.7 * area:
        faults.append(f"a box: {len(changed)} of the {area} pixels around the text changed")
    # The lines: bands of rows with white; in each, the label and the value,
    # apart by more than the gaps between the letters of a word.
    rows = sorted({y for _, y in white})
    bands = [[rows[0]]]
    for y in rows[1:]:
        (bands[-1].append(y) if y - bands[-1][-1] <= 2 else bands.append([y]))
    segments = []
    for band in bands:
        columns = sorted({x for x, y in white if band[0] <= y <= band[-1]})
        runs = [[columns[0], columns[0]]]
        for x in columns[1:]:
            if x - runs[-1][1] > 8:
                runs.append([x, x])
            else:
                runs[-1][1] = x
        segments.append(runs)
    if [len(s) for s in segments] != [2, 2, 2]:
        return faults + [f"not three lines of a label and a value: {segments}"]
    starts = [s[1][0] for s in segments]
    if max(starts) - min(starts) > 3:
        faults.append(f"the values do not start in one column: {starts}")
    fps_width, polys_width = (s[1][1] - s[1][0] for s in (segments[0], segments[2]))
    if fps_width < 0.4 * polys_width:
        faults.append(f"the frame rate is no figure (its value {fps_width} pixels wide, "
                      f"the polygons' {polys_width})")
    return faults + glyph_faults(image, changed, segments[2][0], bands[2], font)


class RootWindow(unittest.TestCase):

    def test_draws_the_scene_and_turns_it(self):
        with XServer("root") as x:
            hack = x.hack("-root")
            first = wait_for_scene(x.screenshot, "the scene on the root window")
            scene = Scene(first)
            top, bottom = scene.sky_band()
            second = wait_for_picture(
                x.screenshot, lambda image: [] if changed_fraction(first, image, top, bottom)
                > 0.05 else ["the sky has not moved"], "the sky to turn")
            self.assertEqual(scene_faults(second), [], second.path)
            # It never ends on input there: the daemon owns the input.
            x.move(512, 384)
            x.key("q")
            x.key("Escape")
            x.click(1)
            self.assertTrue(hack.keeps_running(), hack.output())
            hack.signal(signal.SIGTERM)
            self.assertEqual(hack.wait(), -signal.SIGTERM, hack.output())

    def test_the_same_tick_count_draws_the_same_picture(self):
        # Each on a fresh server, so that no picture is left from before.
        shots = []
        for run in range(2):
            with XServer(f"pinned{run}") as x:
                hack = x.hack("-root", clock_ms=123456)
                shots.append(wait_for_scene(x.screenshot, "the pinned scene"))
                if run == 1:
                    later = x.hack("-root", clock_ms=123456 + 500)
                    turned = wait_for_picture(
                        x.screenshot, lambda i: [] if changed_fraction(shots[0], i, 0, i.height)
                        > 0.2 else ["the same picture as half a second earlier"],
                        "the scene half a second later")
                    self.assertEqual(scene_faults(turned), [], turned.path)
                    later.kill()
                hack.signal(signal.SIGTERM)
                self.assertEqual(hack.wait(), -signal.SIGTERM)
        self.assertEqual(shots[0].pixels, shots[1].pixels)

    def test_the_delay_sets_the_frame_rate_and_fps_counts_it(self):
        """Frames counted from outside (Mesa's counter) against what the
        delay allows: a frame's own time (measured with no delay) and the
        whole delay slept after it; with no delay, faster than with the
        default one, which it does not sleep. The overlay's figures against
        the same count, the delay and the scene."""
        reports = 5
        rates = {}
        with XServer("frame-rate") as x:
            frame_time = None
            for delay, args in ((0.0, ["-delay", "0"]), (DEFAULT_DELAY_SECONDS, []),
                                (0.2, ["-delay", "200000"])):
                hud = Hud(x.dir)
                with self.subTest(delay=delay), x.hack("-root", "-fps", *args, env={
                        **hud.env, "QUELLMOOR_FPS_LOG": "1"}) as hack:
                    wait_until(lambda: len(hud.reports("fps")) > reports
                               and len(figures(hack)) > reports,
                               START_TIMEOUT + 2 * reports, "the counts")
                    hack.signal(signal.SIGTERM)
                    self.assertEqual(hack.wait(), -signal.SIGTERM, hack.output())
                    # The first second of each is the start's.
                    rate = statistics.median(hud.reports("fps")[1:])
                    primitives = statistics.median(hud.reports("primitives_generated")[1:])
                    shown = figures(hack)[1:]
                    print(f"delay {delay}s: Mesa {rate:.1f} fps, {primitives:.0f} primitives; "
                          f"the hack's figures {shown}")
                    rates[delay] = rate
                    if frame_time is None:
                        frame_time = 1 / rate
                    # Sleeping the whole delay after each frame caps the rate
                    # at 1 / delay, whatever a frame costs on a loaded machine;
                    # the frame's own time (from the run without a delay) only
                    # bounds it from below, loosely, as load changes it. The
                    # run without a delay is bounded by the next one's (below).
                    if delay:
                        self.assertLessEqual(rate, 1.03 / delay, "sleeps less than the delay")
                        self.assertGreaterEqual(rate, 0.5 / (delay + frame_time),
                                                "sleeps more than the delay")
                    fps = statistics.median(f for f, _, _ in shown)
                    self.assertAlmostEqual(fps / rate, 1.0, delta=0.1, msg="the overlay's rate")
                    # The share of the time not slept, as the outside count gives it.
                    load = statistics.median(load for _, load, _ in shown)
                    self.assertAlmostEqual(load, 100 * (1 - delay * rate), delta=12, msg="the load")
                    self.assertEqual({polys for _, _, polys in shown}, {SCENE_POLYGONS})
                    # Mesa counts the overlay's own picture too: one quad.
                    self.assertIn(primitives - SCENE_POLYGONS, (0, 1, 2))
        # The default delay's run draws the same frames and sleeps 30 ms after
        # each: without a delay the hack sleeps none of that, and draws faster
        # by more than the load between the runs moves the frames' cost.
        self.assertGreater(rates[0.0], 1.2 * rates[DEFAULT_DELAY_SECONDS],
                           f"-delay 0 draws no faster than the default delay: {rates}")

    def test_fps_draws_white_outlined_figures_in_the_lower_left_corner(self):
        with XServer("fps") as x:
            plain = x.hack("-root", clock_ms=123456)
            scene = wait_for_scene(x.screenshot, "the scene")
            plain.signal(signal.SIGTERM)
            self.assertEqual(plain.wait(), -signal.SIGTERM)
            no_fonts = os.path.join(x.dir, "no-fonts.conf")
            with open(no_fonts, "w") as f:
                f.write(NO_FONTS.format(dir=x.dir))
            for case, args, env, font in (
                    ("the font", ["-fps"], {}, "xft"),
                    ("no font to open", ["-fps"], {"FONTCONFIG_FILE": no_fonts}, "built-in"),
                    ("-no-fps after -fps", ["--fps", "--no-fps"], {}, None)):
                with self.subTest(case), x.hack("-root", *args, clock_ms=123456,
                                                env={**env, "QUELLMOOR_FPS_LOG": "1"}) as hack:
                    if "--no-fps" in args:
                        image = wait_for_scene(x.screenshot, "the scene")
                        self.assertTrue(hack.keeps_running())
                        self.assertEqual(x.screenshot().pixels, scene.pixels)
                        self.assertEqual(figures(hack), [])
                    else:
                        # Once the first figures are out, the next frame shows them.
                        wait_until(lambda: figures(hack), START_TIMEOUT,
                                   "the first figures")
                        image = wait_for_picture(
                            x.screenshot, lambda i: overlay_faults(scene, i, font),
                            f"the overlay in the {font} font")
                        print(f"{case}: {image.path}")
                    hack.signal(signal.SIGTERM)
                    self.assertEqual(hack.wait(), -signal.SIGTERM, hack.output())
                    wipe(x.display)

    def test_the_standard_gl_hack_options_run_it_and_what_cannot_apply_is_a_warning(self):
        with XServer("options") as x:
            cases = (
                (["-root", "-noinstall", "-mono", "-sync"], {}, []),
                (["-root", "--synchronous", "--no-fps"], {}, []),
                (["--root", "--display", x.display], {}, []),
                (["-window", "-visual", "TrueColor", "-install"], {}, []),
                (["-window", "-visual", "gl", "-mono"], {}, []),
                (["-window", "-visual", "purple"], {},
                 ['quellmoor: -visual: unknown visual "purple"; using the best GL visual']),
                (["--root", "--visual", "default"], {},
                 ["quellmoor: -visual does not apply to the root window"]),
                (["-root", "-install"], {}, ["quellmoor: -install does not apply to the root window"]),
                (["-root"], {"XSCREENSAVER_WINDOW": "junk"},
                 ['quellmoor: XSCREENSAVER_WINDOW: not a window id: "junk"; drawing on the root window']),
            )
            for args, env, said in cases:
                with self.subTest(args=args, env=env), x.hack(*args, env=env) as hack:
                    wait_for_scene(x.screenshot, "the scene", (0, 0, 1024, 720))
                    hack.signal(signal.SIGTERM)
                    self.assertEqual(hack.wait(), -signal.SIGTERM, hack.output())
                    self.assertEqual(hack.output().splitlines(), said)
                    wipe(x.display)

    def test_a_bad_value_is_one_line_and_exit_code_1(self):
        with XServer("bad-values") as x:
            for args, named in ((["--visual"], "-visual"), (["-geometry", "640"], "640"),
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
        cls.x = XServer("window").__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.x.__exit__()

    def start(self, *args):
        # By default 1280x720, at the screen's top left.
        hack = self.x.hack("-window", *args)
        try:
            wait_for_scene(self.x.screenshot, "the scene in its window", (0, 0, 1024, 720))
        except BaseException:
            hack.kill()
            raise
        return hack

    def test_q_escape_ctrl_c_and_the_close_box_end_it(self):
        for how in ("q", "shift+q", "ctrl+c", "Escape", "close box"):
            with self.subTest(how), self.start() as hack:
                self.x.move(512, 384)
                if how == "close box":
                    self.x.close_box(self.x.hack_window())
                else:
                    self.x.key(how)
                self.assertEqual(hack.wait(), 0, hack.output())
                self.assertEqual(hack.output(), "")

    def test_other_keys_the_buttons_and_the_wheel_do_not_end_it(self):
        hack = self.start()
        self.addCleanup(hack.kill)
        self.x.move(512, 384)
        for button in (1, 2, 3, 4, 5):
            self.x.click(button)
        self.x.move(100, 100)
        self.x.move(600, 500)
        for key in ("a", "space", "Return", "Tab", "shift", "ctrl+q", "w", "ctrl+d"):
            self.x.key(key)
        self.assertTrue(hack.keeps_running(), hack.output())
        self.x.key("q")
        self.assertEqual(hack.wait(), 0)

    def test_a_key_or_a_stop_signal_ends_a_long_delay_at_once(self):
        for how in ("q", "close box", "SIGTERM"):
            with self.subTest(how), self.start("-delay", "5000000") as hack:
                window = self.x.hack_window()
                self.x.move(512, 384)
                time.sleep(0.5)  # well into the sleep after the first frame
                started = time.monotonic()
                if how == "q":
                    self.x.key("q")
                elif how == "close box":
                    self.x.close_box(window)
                else:
                    hack.signal(signal.SIGTERM)
                code = hack.wait()
                ended = time.monotonic() - started
                self.assertEqual(code, -signal.SIGTERM if how == "SIGTERM" else 0, hack.output())
                self.assertLess(ended, 0.8, f"ended {ended:.2f} s after {how}")

    def test_geometry_places_and_sizes_the_window_by_xs_rules(self):
        width, height = SCREEN
        for geometry, rect in ((None, (0, 0, 1280, 720)),
                               ("480x360+200+100", (200, 100, 680, 460)),
                               ("480x360-10+100", (width - 10 - 480, 100, width - 10, 460)),
                               ("400x300-0-20", (width - 400, height - 20 - 300, width, height - 20))):
            with self.subTest(geometry=geometry), self.x.hack(
                    "-window", *(["-geometry", geometry] if geometry else [])) as hack:
                inside = (rect[0], rect[1], min(rect[2], width), min(rect[3], height))
                wait_for_scene(self.x.screenshot, f"the scene at {rect}", inside)
                info = self.x.window_info(self.x.hack_window())
                self.assertEqual((info["x"], info["y"], info["x"] + info["width"],
                                  info["y"] + info["height"]), rect)
                self.x.move((inside[0] + inside[2]) // 2, (inside[1] + inside[3]) // 2)
                self.x.key("q")
                self.assertEqual(hack.wait(), 0)
                wipe(self.x.display)

    def test_visual_makes_a_window_of_that_visual_and_one_gl_cannot_use_is_one_warning(self):
        visuals = gl_visuals(self.x.display)
        # A double-buffered TrueColor one with depth that is not X's default,
        # nor the one the hack picks by itself.
        with self.start() as hack:
            best = self.x.window_info(self.x.hack_window())["visual"]
        depth = next(v["depth"] for v in visuals if v["default"])
        chosen = [v for v in visuals if v["double"] and v["depth_bits"] and not v["default"]
                  and v["id"] != best and v["class"] == 4 and v["depth"] == depth]
        self.assertTrue(chosen, visuals)
        for value, visual, said in ((hex(chosen[0]["id"]), chosen[0]["id"], ""),
                                    (str(chosen[-1]["id"]), chosen[-1]["id"], ""),
                                    ("0x7777", best, "quellmoor: -visual: GL cannot draw on that "
                                                     "visual; using the best GL visual\n"),
                                    ("StaticGray", best, "quellmoor: -visual: GL cannot draw on "
                                                         "that visual; using the best GL visual\n")):
            with self.subTest(visual=value), self.start("-visual", value) as hack:
                self.assertEqual(self.x.window_info(self.x.hack_window())["visual"], visual)
                self.x.key("q")
                self.assertEqual(hack.wait(), 0)
                self.assertEqual(hack.output(), said)

    def test_sigterm_sigint_and_sighup_end_it_by_that_signal(self):
        for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=number), self.start() as hack:
                hack.signal(number)
                self.assertEqual(hack.wait(), -number, hack.output())
                self.assertEqual(hack.output(), "")

    def test_an_x_error_that_comes_in_every_frame_is_one_line_and_the_hack_draws_on(self):
        # Another client frees the hack's graphics contexts, with which GL
        # copies each frame to the window: every frame's copy is then the
        # same X error.
        hud = Hud(self.x.dir)
        hack = self.x.hack("-window", env=hud.env)
        self.addCleanup(hack.kill)
        wait_for_scene(self.x.screenshot, "the scene in its window", (0, 0, 1024, 720))
        self.x.free_gcs_of(self.x.hack_window())
        seconds = len(hud.reports("fps"))
        wait_until(lambda: len(hud.reports("fps")) > seconds + 3, START_TIMEOUT + 4,
                   "three more seconds of frames")
        self.assertTrue(hack.alive(), hack.output())
        hack.signal(signal.SIGTERM)
        self.assertEqual(hack.wait(), -signal.SIGTERM, hack.output())
        frames = sum(hud.reports("fps")[seconds + 1:])
        lines = hack.output().splitlines()
        self.assertGreater(frames, 20, "frames after the error")
        self.assertEqual(len(lines), 1, f"{len(lines)} lines in {frames:.0f} frames after the "
                         f"error: {lines[:3]}")
        self.assertRegex(lines[0], r"^quellmoor: X error: BadGC \(.+\); request \d+\.\d+.*, "
                         r"resource 0x[0-9a-f]+$")

    def test_an_x_error_is_one_line_and_a_fatal_one_ends_it_with_1(self):
        # The X server drops the hack's connection, as xkill makes it.
        hack = self.start()
        self.addCleanup(hack.kill)
        self.x.xdotool("windowkill", str(self.x.hack_window()))
        self.assertEqual(hack.wait(), 1, hack.output())
        self.assertEqual(hack.output(),
                         f"quellmoor: X error: lost the connection to the X server {self.x.display}\n")


class GivenWindow(unittest.TestCase):
    """A window made by the test stands for the XScreenSaver daemon's."""

    RECT = (100, 120, 500, 420)  # left, top, right, bottom

    def check_inside_only(self, x, before, window):
        image = wait_for_scene(x.screenshot, "the scene in the given window", window.rect)
        # Outside the window nothing changed.
        self.assertEqual(changed_fraction(before, image, 0, window.rect[1]), 0.0)
        self.assertEqual(changed_fraction(before, image, window.rect[3], image.height), 0.0)
        return image

    def test_window_id_draws_into_that_window(self):
        with XServer("window-id") as x:
            window = x.window(self.RECT[0], self.RECT[1], 400, 300)
            before = x.screenshot("before")
            for form in (str(window.id), hex(window.id)):
                with self.subTest(form=form):
                    hack = x.hack("-window-id", form)
                    self.check_inside_only(x, before, window)
                    hack.signal(signal.SIGTERM)
                    self.assertEqual(hack.wait(), -signal.SIGTERM, hack.output())

    def test_the_daemons_window_and_a_new_size_during_a_long_delay(self):
        with XServer("daemon") as x:
            window = x.window(self.RECT[0], self.RECT[1], 400, 300)
            before = x.screenshot("before")
            # Without -root the variable is not the daemon's: its own window.
            alone = x.hack(env={"XSCREENSAVER_WINDOW": hex(window.id)})
            x.hack_window()
            alone.kill()
            hack = x.hack("--root", "-delay", "5000000", env={"XSCREENSAVER_WINDOW": hex(window.id)})
            self.check_inside_only(x, before, window)
            # The daemon owns the input: a click or a key in the window does not end it.
            x.move(300, 270)
            x.click(1)
            x.key("q")
            self.assertTrue(hack.keeps_running(), hack.output())
            # A new size is drawn at once, not after the delay.
            window.move_resize(50, 60, 700, 500)
            wait_for_scene(x.screenshot, "the scene over the whole resized window", window.rect,
                           timeout=2.5)
            # The window goes away: the hack ends, without a word.
            window.close()
            self.assertEqual(hack.wait(), 0, hack.output())
            self.assertEqual(hack.output(), "")

    def test_a_window_that_does_not_exist_is_an_error(self):
        with XServer("no-window") as x:
            hack = x.hack("-window-id", "0x7ffffff")
            self.assertEqual(hack.wait(), 1)
            self.assertIn("no window", hack.output())


if __name__ == "__main__":
    unittest.main()
