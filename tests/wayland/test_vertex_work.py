"""quellmoor-wayland on llvmpipe, whose rasteriser has 8 bits of sub-pixel
precision as the native GL has, draws textured triangles from their own
vertices with interpolated texture coordinates, not corner by corner with
their planes (which only a coarser grid, SwiftShader's under the page,
needs): its vertex shader runs about once a vertex, where the corners would
run it three times a triangle. Counted by Mesa's own pipeline statistics
(GALLIUM_HUD=vs-invocations, written to a file, not drawn), a count a frame
that does not depend on the machine's speed. The same statistics show the
frame cuts of the GLES 2 device at work: the terrain drawn nearest first,
so that about one fragment a pixel passes the depth test
(samples-passed), where drawn in the scene's own order far more do. And
its buffers are the 8 bits a channel of the hack's visuals, with no alpha,
not the 10-bit ones EGL sorts first (wl_shm's formats, from WAYLAND_DEBUG:
llvmpipe's buffers are shared memory); and each frame is swapped with its
damage, the whole buffer: a swap without damage is a partial update to
Mesa 25's Wayland EGL for llvmpipe, which then copies the whole last frame
into the new buffer first."""

import os
import shutil
import statistics
import subprocess
import tempfile
import time
import unittest

from harness.process import START_TIMEOUT, wait_until
from harness.sway import OUTPUT_SIZE, Sway, requests, wait_for_scene

# The scene's triangles a frame: the terrain's list (2 x 63 x 63) and the
# sky's strips; the corners' path runs the vertex shader 3 times each.
TRIANGLES = 9236
SAMPLES = 4
# wl_shm's format codes.
XRGB8888 = 1


COUNTERS = ("vs-invocations", "samples-passed")
# Fragments past the depth test a pixel, at the most, with the terrain
# nearest first: its near triangles hide the far ones before they shade.
FRAGMENTS_A_PIXEL = 1.01


def counts_a_frame(sway, hud):
    """Mesa's counts a frame of COUNTERS, SAMPLES of each after the first."""
    def samples(counter):
        # Mesa 22 names the files vs_invocations; either spelling is taken.
        names = [n for n in os.listdir(hud) if n.replace("_", "-") == counter]
        if not names:
            return []
        with open(os.path.join(hud, names[0])) as f:
            return [float(v) for v in f.read().split()]

    with sway.saver([], GALLIUM_HUD=",".join(COUNTERS), GALLIUM_HUD_VISIBLE="false",
                    GALLIUM_HUD_DUMP_DIR=hud, GALLIUM_HUD_PERIOD="0.5"):
        wait_for_scene(sway, "the scene")
        wait_until(lambda: all(len(samples(c)) >= SAMPLES + 1 for c in COUNTERS), START_TIMEOUT,
                   f"{SAMPLES + 1} counts of {' and '.join(COUNTERS)}")
        return {c: samples(c)[1:SAMPLES + 1] for c in COUNTERS}


def mesa_major():
    """The major version of Mesa's EGL, from its Debian package."""
    version = subprocess.run(["dpkg-query", "-W", "-f", "${Version}", "libegl-mesa0"],
                             capture_output=True, text=True, check=True).stdout
    return int(version.split(".")[0])


class VertexWork(unittest.TestCase):

    def setUp(self):
        self.hud = tempfile.mkdtemp(prefix="qm-hud-")
        self.addCleanup(shutil.rmtree, self.hud, True)

    def test_on_llvmpipe_textured_triangles_are_drawn_from_their_vertices(self):
        with Sway("vertices") as sway:
            counts = counts_a_frame(sway, self.hud)
        runs = counts["vs-invocations"]
        self.assertGreater(statistics.median(runs), 0, f"no vertex shader runs counted: {runs}")
        self.assertLess(statistics.median(runs), 2 * TRIANGLES,
                        f"vertex shader runs a frame: {runs}, {3 * TRIANGLES} for corner by corner")
        # The terrain nearest first: about one fragment a pixel shaded.
        pixels = OUTPUT_SIZE[0] * OUTPUT_SIZE[1]
        passed = counts["samples-passed"]
        self.assertGreaterEqual(statistics.median(passed), pixels,
                                f"fragments past the depth test a frame: {passed}, "
                                f"fewer than the output's {pixels} pixels")
        self.assertLessEqual(statistics.median(passed), FRAGMENTS_A_PIXEL * pixels,
                             f"fragments past the depth test a frame: {passed}, "
                             f"{statistics.median(passed) / pixels:.4f} a pixel")

    def test_its_buffers_are_eight_bits_a_channel_without_alpha_swapped_whole(self):
        with Sway("formats") as sway, sway.saver([], WAYLAND_DEBUG=1) as saver:
            wait_for_scene(sway, "the scene")
            log = saver.output()
        formats = [int(made.split(",")[-1]) for made in
                   requests(log, "wl_shm_pool", "create_buffer")]
        damage = requests(log, "wl_surface", "damage_buffer")
        whole = f"0, 0, {OUTPUT_SIZE[0]}, {OUTPUT_SIZE[1]}"
        if mesa_major() >= 25:
            self.assertGreater(len(damage), 1, f"frames swapped without their damage: "
                               f"{requests(log, 'wl_surface', 'damage')[:3]}")
        else:
            # Mesa 22 damages the whole surface at every swap, whatever the
            # swap says, and copies no last frame.
            print(f"Mesa {mesa_major()}: the damage its EGL sent: "
                  f"{requests(log, 'wl_surface', 'damage')[:1]}")
        self.assertLessEqual(set(damage), {whole}, "the damage of its frames")
        self.assertNotEqual(formats, [], "no shared-memory buffers made")
        self.assertEqual(set(formats), {XRGB8888},
                         f"wl_shm formats of its buffers: {sorted(set(formats))} "
                         f"(xrgb8888 is {XRGB8888}, xrgb2101010 0x{0x30335258:x})")


if __name__ == "__main__":
    unittest.main()
