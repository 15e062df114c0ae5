"""The GL device's frames on a real GL (Mesa's llvmpipe on a private Xvfb),
drawn by quellmoor_frame_check (tests/native/framecheck) at clock values
that cover the whole turn (the world turns once in 2 pi seconds): sixteen
moments a sixteenth of the turn apart, and the turn's end. Each draw has a
texture of one texel: the terrain white, the sky pure green, so that a sky
pixel is one with green alone.

- No frame shows sky in the lower half of the screen, the near ground,
  which at every moment of the turn is the terrain's (the sky reaches down
  to row 238 of 768 at most).
- The frame drawn with the device's cuts (the terrain nearest first, the
  colour clear left to the sky) is the frame drawn as the scene asks: no
  pixel of sky where the terrain is, no pixel left alone (each frame starts on magenta, which the scene never
  draws), and no other pixel but a few of the far ground by a level or so
  (TIES): where two far triangles meet at the same depth in the depth
  buffer's steps, the one drawn later wins, and nearest first that is
  another one.
- The fragments that pass the depth test in a frame (an occlusion query
  around it) are at most 1% more than the screen's pixels: each pixel is
  shaded about once. Drawn as the scene asks, farthest parts of the terrain
  first, they are 12 to 15% more; the check is shown to say no to those.
"""

import math
import os
import unittest

from harness.hack import XServer
from harness.images import Image
from harness.process import run_command

FRAME_CHECK = os.environ.get("QUELLMOOR_FRAME_CHECK", "")
WIDTH, HEIGHT = 1024, 768
TURN_MS = 2000 * math.pi
CLOCKS = [round(k * TURN_MS / 16) for k in range(16)] + [round(TURN_MS)]
# At most this many fragments a frame past the depth test, per pixel.
SHADED_PER_PIXEL = 1.01
# Far ground pixels that may differ a frame, and by how many levels at most.
TIES, TIE_LEVELS = 16, 8
UNDRAWN = (255, 0, 255)


def frames(x, mode):
    """{clock: (picture, fragments that passed the depth test)}."""
    folder = os.path.join(x.dir, mode)
    os.makedirs(folder, exist_ok=True)
    out = run_command([FRAME_CHECK, folder, mode, *map(str, CLOCKS)],
                      env=dict(os.environ, DISPLAY=x.display)).stdout
    passed = dict(map(int, line.split()) for line in out.decode().splitlines() if line.strip())
    return {clock: (Image(os.path.join(folder, f"frame-{clock}.ppm")), passed[clock])
            for clock in CLOCKS}


def is_sky(pixel):
    return pixel[0] == 0 and pixel[2] == 0 and pixel[1] > 0


def sky_on_the_ground(picture):
    """The sky pixels in the lower half of the picture."""
    start = picture.width * (picture.height // 2) * 3
    return sum(is_sky(picture.pixels[i:i + 3]) for i in range(start, len(picture.pixels), 3))


def differences(cut, plain):
    """What a cut frame shows that the plain one does not: (pixels that
    differ by more than TIE_LEVELS or are sky or undrawn, sky pixels where
    the plain frame has terrain, pixels left alone, pixels that differ a
    little)."""
    differ = sky = undrawn = ties = 0
    for i in range(0, len(plain.pixels), 3):
        a, b = tuple(cut.pixels[i:i + 3]), tuple(plain.pixels[i:i + 3])
        if a != b:
            near = not is_sky(a) and not is_sky(b) and UNDRAWN not in (a, b) and all(
                abs(p - q) <= TIE_LEVELS for p, q in zip(a, b))
            ties += near
            differ += not near
            sky += is_sky(a) and not is_sky(b)
        undrawn += a == UNDRAWN
    return differ, sky, undrawn, ties


def too_many_fragments(passed):
    return passed > SHADED_PER_PIXEL * WIDTH * HEIGHT


@unittest.skipUnless(FRAME_CHECK, "QUELLMOOR_FRAME_CHECK names the frame-check program")
class CutFrames(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        with XServer("frames") as x:
            cls.cut = frames(x, "cuts")
            cls.plain = frames(x, "plain")

    def test_no_sky_on_the_near_ground_over_the_whole_turn(self):
        for clock in CLOCKS:
            with self.subTest(clock_ms=clock):
                for mode, frame in (("cut", self.cut[clock][0]), ("plain", self.plain[clock][0])):
                    self.assertEqual(sky_on_the_ground(frame), 0,
                                     f"sky pixels on the near ground of the {mode} frame "
                                     f"at {clock} ms")

    def test_the_cut_frames_are_the_plain_frames_over_the_whole_turn(self):
        for clock in CLOCKS:
            with self.subTest(clock_ms=clock):
                differ, sky, undrawn, ties = differences(self.cut[clock][0],
                                                         self.plain[clock][0])
                self.assertEqual((differ, sky, undrawn), (0, 0, 0),
                                 f"at {clock} ms: {differ} pixels differ, {sky} of them sky "
                                 f"where the terrain is, {undrawn} left undrawn")
                self.assertLessEqual(ties, TIES, f"at {clock} ms: far ground pixels")
                self.assertEqual(differences(self.plain[clock][0], self.plain[clock][0])[2], 0,
                                 f"the plain frame at {clock} ms leaves pixels undrawn")

    def test_each_pixel_is_shaded_about_once(self):
        for clock in CLOCKS:
            with self.subTest(clock_ms=clock):
                passed = self.cut[clock][1]
                self.assertFalse(too_many_fragments(passed),
                                 f"at {clock} ms {passed} fragments passed the depth test, "
                                 f"{passed / (WIDTH * HEIGHT):.4f} a pixel")
                self.assertGreaterEqual(passed, WIDTH * HEIGHT, f"at {clock} ms")

    def test_the_checks_say_no(self):
        # Drawn as the scene asks, the terrain overdraws itself.
        over = [clock for clock in CLOCKS if too_many_fragments(self.plain[clock][1])]
        self.assertGreater(len(over), len(CLOCKS) // 2, {c: self.plain[c][1] for c in CLOCKS})
        # A frame with sky on the last pixel (the near ground's), and a pixel undrawn.
        plain = self.plain[CLOCKS[0]][0]
        self.assertTrue(sky_on_the_ground(plain) == 0 and not is_sky(plain.pixels[-3:]))
        pixels = bytearray(plain.pixels)
        pixels[-3:] = bytes((0, 128, 0))
        pixels[0:3] = bytes(UNDRAWN)
        doctored = Image.from_pixels("doctored", plain.width, plain.height, bytes(pixels))
        self.assertEqual(differences(doctored, plain)[:3], (2, 1, 1))
        self.assertEqual(sky_on_the_ground(doctored), 1)


if __name__ == "__main__":
    unittest.main()
