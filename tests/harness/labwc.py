"""A headless labwc for the tests (Debian 13 has it, Debian 12 does not: a
test using it calls harness.release.require("labwc", "labwc") first).

`Labwc` starts labwc as harness.sway's compositors start sway: the headless
backend and the pixman renderer, as an unprivileged user with a runtime
folder of its own, with `outputs` outputs of OUTPUT_SIZE placed side by
side through wlr-randr (HEADLESS-1, HEADLESS-2, ...). Everything
harness.sway's `_Compositor` does works here: screenshots with grim, keys
with wtype, a keyboard held on the seat, the saver. `Labwc.empty` is the
colour of an output that shows nothing.

labwc draws its cursor over every surface of a seat without a pointer
(no wl_pointer.enter comes to hide it), and a click where no client takes
it opens its root menu, which stays above the overlay layer: `mouse` holds
a pointer on the seat, as a person's seat has one, and clicks nothing.
"""

import contextlib
import json
import subprocess

from harness.process import START_TIMEOUT, kill_group, run_command, wait_until
from harness.sway import OUTPUT_SIZE, _Compositor, helper


class Labwc(_Compositor):

    def __init__(self, name, outputs=1):
        super().__init__(name)
        try:
            # An empty folder of its own: labwc's defaults, nothing started.
            self._start(["labwc", "-C", self.home], {"WLR_HEADLESS_OUTPUTS": str(outputs)})
            self.names = [f"HEADLESS-{i}" for i in range(1, outputs + 1)]
            for i, output in enumerate(self.names):
                run_command(["wlr-randr", "--output", output, "--custom-mode",
                             f"{OUTPUT_SIZE[0]}x{OUTPUT_SIZE[1]}",
                             "--pos", f"{i * OUTPUT_SIZE[0]},0"], env=self.env())
            wanted = {output: (i * OUTPUT_SIZE[0], OUTPUT_SIZE)
                      for i, output in enumerate(self.names)}
            wait_until(lambda: self.layout() == wanted, START_TIMEOUT,
                       f"labwc's {outputs} outputs placed")
            blank = self.screenshot("blank", self.names[0])
            self.empty = blank.pixel(blank.width // 2, blank.height // 2)
        except BaseException:
            self.close()
            raise

    def outputs(self):
        return list(self.names)

    @contextlib.contextmanager
    def mouse(self):
        """A pointer on the seat while the block runs, moved first into the
        top left corner of the layout (the virtual pointer helper, which
        then waits)."""
        process = subprocess.Popen(
            [helper("pointer"), "wait", "300", "motion", "-100000", "-100000", "wait", "3600000"],
            env=self.env(), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, start_new_session=True)
        try:
            yield process
        finally:
            kill_group(process)

    def layout(self):
        """{name: (x, (width, height))} of the enabled outputs, as wlr-randr
        reads them."""
        out = run_command(["wlr-randr", "--json"], env=self.env()).stdout.decode()
        layout = {}
        for output in json.loads(out):
            if not output.get("enabled"):
                continue
            mode = next((m for m in output.get("modes", []) if m.get("current")), None)
            size = (mode["width"], mode["height"]) if mode else None
            layout[output["name"]] = (output["position"]["x"], size)
        return layout
