"""quellmoor-wayland under the tests' own compositor (harness.fake_compositor)
sending huge and overflowing sizes and scales: it does not crash, says so
in one line, and draws its frame at the size held back to GL's largest side
(16384 on llvmpipe, both releases) and to 8K UHD's pixels an output
(7680x4320, 33177600), scaled up by a viewport where the compositor offers
the viewporter. The compositor reads the size of each buffer attached as
wl_shm has it; real monitors' sizes are drawn in their own pixels, with no
line."""

import signal
import unittest

from harness.fake_compositor import FakeCompositor, frame_fault

MAX32 = 2147483647
LINE = ("quellmoor-wayland: the compositor asks for a surface of {asked}, beyond a real "
        "monitor's; it is drawn in {drawn} pixels (at most 33177600 an output, 16384 a side, "
        "scale 8), {shown}\n")
FILLS, SMALLER = "scaled up to fill it", "smaller than the surface"

# The compositor's options; the frame's buffer size, buffer scale and
# viewport; the surface and scale asked for and how it is shown, when the
# line is said.
CASES = [
    (["--mode", "1024x768"], (1024, 768), 1, (0, 0), None),
    (["--mode", "2048x1536", "--scale", "2"], (2048, 1536), 2, (0, 0), None),
    (["--mode", "7680x4320"], (7680, 4320), 1, (0, 0), None),
    (["--mode", "1024x768", "--fraction", "150"], (1024, 768), 1, (819, 614), None),
    (["--mode", "100000x100000", "--viewporter"], (5760, 5760), 1, (100000, 100000),
     ("100000x100000 at scale 1", FILLS)),
    (["--mode", "100000x100000"], (5760, 5760), 1, (0, 0),
     ("100000x100000 at scale 1", SMALLER)),
    (["--mode", "16384x16384"], (5760, 5760), 1, (0, 0), ("16384x16384 at scale 1", SMALLER)),
    (["--mode", "20000x20000", "--viewporter"], (5760, 5760), 1, (20000, 20000),
     ("20000x20000 at scale 1", FILLS)),
    (["--layer-size", "20000x100"], (16384, 81), 1, (0, 0), ("20000x100 at scale 1", SMALLER)),
    (["--layer-size", f"{MAX32}x1"], (16384, 1), 1, (0, 0), (f"{MAX32}x1 at scale 1", SMALLER)),
    # The line is said once, however many surfaces are held back.
    (["--outputs", "3", "--layer-size", f"{MAX32}x1"], (16384, 1), 1, (0, 0),
     (f"{MAX32}x1 at scale 1", SMALLER)),
    (["--layer-size", f"1x{MAX32}", "--viewporter"], (1, 16384), 1, (1, MAX32),
     (f"1x{MAX32} at scale 1", FILLS)),
    (["--no-layer-shell", "--toplevel-size", f"{MAX32}x1"], (16384, 1), 1, (0, 0),
     (f"{MAX32}x1 at scale 1", SMALLER)),
    (["--layer-size", "1024x768", "--scale", "1000"], (6144, 4608), 6, (0, 0),
     ("1024x768 at scale 1000", FILLS)),
    (["--layer-size", "1024x768", "--scale", "4194304"], (6144, 4608), 6, (0, 0),
     ("1024x768 at scale 4194304", FILLS)),
    (["--layer-size", "64x48", "--scale", "1000"], (512, 384), 8, (0, 0),
     ("64x48 at scale 1000", FILLS)),
    (["--layer-size", "1024x768", "--fraction", "120000"], (6651, 4988), 1, (1024, 768),
     ("1024x768 at scale 1000", FILLS)),
]


class OddSizes(unittest.TestCase):

    def test_each_size_and_scale_is_drawn_held_to_the_budget_with_one_line(self):
        for options, size, scale, viewport, said in CASES:
            with self.subTest(options=" ".join(options)), \
                    FakeCompositor("sizes", *options) as compositor:
                # One frame, then none for ten seconds, with one of
                # llvmpipe's rasteriser threads: its fifteen fault in the
                # first frame's memory of 8K's pixels at 13 CPU seconds,
                # one at 0.4.
                saver = compositor.saver(["--delay", "10000000"], LP_NUM_THREADS=1)
                outputs = int(options[options.index("--outputs") + 1]) if "--outputs" in options else 1
                frames = compositor.wait_for_frames(outputs, saver)
                for frame in frames:
                    self.assertEqual(frame_fault(frame, size, scale, viewport), "")
                self.assertEqual(len({frame.surface for frame in frames}), outputs)
                frame = frames[0]
                self.assertTrue(saver.alive(), saver.output())
                saver.signal(signal.SIGTERM)
                self.assertEqual(saver.wait(), 0, saver.output())
                expected = "" if said is None else LINE.format(
                    asked=said[0], drawn=f"{size[0]}x{size[1]}", shown=said[1])
                self.assertEqual(saver.output(), expected)
                if options == ["--mode", "2048x1536", "--scale", "2"]:
                    # The judge says no to a frame of another size.
                    self.assertIn("a buffer of 2048x1536, not 1024x768",
                                  frame_fault(frame, (1024, 768), 2))
                    self.assertIn("buffer scale 2, not 1", frame_fault(frame, size, 1))


if __name__ == "__main__":
    unittest.main()
