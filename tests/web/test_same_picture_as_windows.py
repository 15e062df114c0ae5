"""The web page shows the same picture as the Windows build under Wine on
this machine, at the same tick counts, by the measures and the thresholds
of the native hack's comparison (harness.same_picture, which
tests/native/test_same_picture.py runs too): the share of all pixels and
of the near ground's within its tolerance, and the star pixels of each that
are stars in the other, or beside one (the page's rasteriser is another).

The Windows build runs freely on a private X screen and is stopped at two
moments about a second apart (see harness.frozen_frames); at each, the page
is opened with its clock pinned at the tick counts of the Windows build's
last frames, at the same size (1024x768), and the closest is compared. The
report is printed."""

import shutil
import unittest

from harness.build import keeps_scratch, site_dir
from harness.chromium import Browser, Server
from harness.same_picture import compare_with_windows
from harness.session import Session


class SamePictureAsWindows(unittest.TestCase):

    def test_the_page_draws_what_the_windows_build_shows(self):
        server = Server(site_dir())
        self.addCleanup(server.close)
        with Session("web-same-picture") as session, Browser() as browser:
            def draw(tick):
                browser.open(f"{server.url}?clock_ms={tick}")
                browser.wait_for_frames(2)
                page = browser.screenshot(f"page-{tick}")
                if keeps_scratch():
                    shutil.copy(page.path, session.dir)
                return page
            # SwiftShader, not llvmpipe as under Wine, picks the texel on
            # either side of a star's edge where it falls next to a pixel's
            # centre: the star pixels that differ lie beside a star of the
            # other picture (four in 190 in one run), so they count there.
            report = compare_with_windows(self, session, draw, "web page", star_reach=1)
        print("\n" + "\n".join(report))


if __name__ == "__main__":
    unittest.main()
