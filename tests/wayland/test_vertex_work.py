"""quellmoor-wayland on llvmpipe, whose rasteriser has 8 bits of sub-pixel
precision as the native GL has, draws textured triangles from their own
vertices with interpolated texture coordinates, not corner by corner with
their planes (which only a coarser grid, SwiftShader's under the page,
needs): its vertex shader runs about once a vertex, where the corners would
run it three times a triangle. Counted by Mesa's own pipeline statistics
(GALLIUM_HUD=vs-invocations, written to a file, not drawn), a count a frame
that does not depend on the machine's speed."""

import os
import shutil
import statistics
import tempfile
import time
import unittest

from harness.process import START_TIMEOUT, wait_until
from harness.sway import Sway, wait_for_scene

# The scene's triangles a frame: the terrain's list (2 x 63 x 63) and the
# sky's strips; the corners' path runs the vertex shader 3 times each.
TRIANGLES = 9236
SAMPLES = 4


def vertex_runs_a_frame(sway, hud):
    def path():
        # Mesa 22 names the file vs_invocations; either spelling is taken.
        names = [n for n in os.listdir(hud) if n.replace("-", "_") == "vs_invocations"]
        return os.path.join(hud, names[0]) if names else None

    with sway.saver([], GALLIUM_HUD="vs-invocations", GALLIUM_HUD_VISIBLE="false",
                    GALLIUM_HUD_DUMP_DIR=hud, GALLIUM_HUD_PERIOD="0.5"):
        wait_for_scene(sway, "the scene")

        def samples():
            if path() is None:
                return []
            with open(path()) as f:
                return [float(v) for v in f.read().split()]
        wait_until(lambda: len(samples()) >= SAMPLES + 1, START_TIMEOUT,
                   f"{SAMPLES + 1} counts of vertex shader runs")
        return samples()[1:]


class VertexWork(unittest.TestCase):

    def setUp(self):
        self.hud = tempfile.mkdtemp(prefix="qm-hud-")
        self.addCleanup(shutil.rmtree, self.hud, True)

    def test_on_llvmpipe_textured_triangles_are_drawn_from_their_vertices(self):
        with Sway("vertices") as sway:
            runs = vertex_runs_a_frame(sway, self.hud)
        self.assertGreater(statistics.median(runs), 0, f"no vertex shader runs counted: {runs}")
        self.assertLess(statistics.median(runs), 2 * TRIANGLES,
                        f"vertex shader runs a frame: {runs}, {3 * TRIANGLES} for corner by corner")


if __name__ == "__main__":
    unittest.main()
