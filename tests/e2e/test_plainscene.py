"""The benchmark's yardstick, plainscene.exe, shows the saver's scene: the
person at the desk would see the same dark starry sky above the same lit,
grainy ground, in the same 16-bit mode, and a key ends it. A yardstick that
drew something else, or less, would make tools/fps_bench.py compare unlike
work."""

import unittest

import drawing_support as ds
from harness.scene import Scene, wait_for_scene
from harness.session import Session

# The scene turns while it is photographed, so two screenshots never match
# pixel for pixel. Taken a second or so apart, the horizon of one program's
# pictures stays within a few rows and the near ground's mean brightness
# within a few levels; a view, projection, light or texture of its own would
# move them far further.
HORIZON_ROWS = 12
GROUND_BRIGHTNESS = 10.0


class PlainScene(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.session = Session("plainscene").start()

    @classmethod
    def tearDownClass(cls):
        cls.session.close()

    def picture_of(self, program, when):
        """Waits until a screenshot shows the whole scene; returns it."""
        program.wait_until_drawing()
        return wait_for_scene(self.session.screenshot, f"the scene by {when}", interval=0.1)

    def end(self, program, when):
        self.session.key("Shift_L")
        self.assertEqual(program.wait(), 0, f"exit code of {when}")

    def test_shows_the_savers_scene_and_ends_on_a_key(self):
        session = self.session
        size = session.size
        session.move(size[0] // 2, size[1] // 2)
        with session.case():
            saver = session.saver("/s")
            theirs = Scene(self.picture_of(saver, "the saver"))
            self.end(saver, "the saver")

        with session.case():
            plain = session.launch(ds.plainscene_path(), "60")
            image = self.picture_of(plain, "the plain program")
            ours = Scene(image)
            self.assertEqual(ds.off_565_grid(image), [set(), set(), set()],
                             f"channel values that a 16-bit 565 picture cannot have, in {image.path}")
            self.assertEqual(plain.display_modes_set(), [(size[0], size[1], 16)],
                             "the display modes the plain program set")
            self.assertLessEqual(abs(ours.horizon() - theirs.horizon()), HORIZON_ROWS,
                                 f"the horizon's row, plain program {ours.horizon()}, "
                                 f"saver {theirs.horizon()}")
            self.assertLessEqual(abs(ours.ground()["mean"] - theirs.ground()["mean"]),
                                 GROUND_BRIGHTNESS,
                                 f"the near ground's mean brightness, plain program "
                                 f"{ours.ground()['mean']:.0f}, saver {theirs.ground()['mean']:.0f}")
            self.end(plain, "the plain program")


if __name__ == "__main__":
    unittest.main()
