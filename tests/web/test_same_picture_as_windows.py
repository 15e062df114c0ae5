"""The web page shows the same picture as the Windows build under Wine on
this machine, at the same tick counts, by the measures and the thresholds
of the native hack's comparison (picture_faults in
tests/native/test_same_picture.py): the share of all pixels and of the near
ground's within its tolerance, and the star pixels of each that are stars
in the other.

The Windows build runs freely on a private X screen and is stopped at two
moments about a second apart (see frozen_frames); at each, the page is
opened with its clock pinned at the tick counts of the Windows build's last
frames, at the same size (1024x768), and the closest is compared. The
report is printed."""

import os
import shutil
import time
import unittest

import drawing_support as ds
import harness
import devtools
import test_same_picture as native
from frozen_frames import FrozenSaver


class SamePictureAsWindows(unittest.TestCase):

    def test_the_page_draws_what_the_windows_build_shows(self):
        report = []
        server = devtools.Server(devtools.site_dir())
        self.addCleanup(server.close)
        with harness.Session("web-same-picture") as session, devtools.Browser() as browser:
            saver = FrozenSaver(session)
            saver.wait_until_drawing()
            moments = []
            for moment in range(2):
                moments.append(saver.freeze(f"windows{moment}"))
                saver.thaw()
                time.sleep(1.0)  # the second moment a good part of a turn later
            saver.end()

            shots = []
            for moment, (windows, ticks) in enumerate(moments):
                self.assertEqual(ds.scene_faults(windows), [], windows.path)
                best = None
                for tick in ticks:
                    browser.open(f"{server.url}?clock_ms={tick}")
                    browser.wait_for_frames(2)
                    page = browser.screenshot(f"page-{tick}")
                    if os.environ.get("QUELLMOOR_E2E_KEEP"):
                        shutil.copy(page.path, session.dir)
                    share = native.matching_share(windows, page)
                    if best is None or share > best[0]:
                        best = (share, tick, page)
                share, tick, page = best
                shots.append((windows, page))
                a, b = native.description(windows), native.description(page)
                faults, measures = native.picture_faults(windows, page)
                report.append(f"moment {moment}: tick {tick}, {measures['all']:.3%} of pixels "
                              f"and {measures['ground']:.3%} of the near ground's within "
                              f"{native.TOLERANCE} levels, {measures['stars']:.1%} of the star "
                              "pixels also stars")
                report.append(f"  pictures {windows.path} {page.path}")
                report.append(f"  Windows build {a}")
                report.append(f"  web page      {b}")
                self.assertEqual(ds.scene_faults(page), [], page.path)
                self.assertEqual(faults, [], "\n".join(report))
                if moment == 0:
                    # The shared checks see a ground below its share and
                    # stars out of place on the page's picture too.
                    top, bottom = ds.Scene(windows).sky_band()
                    for wrong, what in [
                            (native.ground_agreeing_just_under_its_share(windows, page),
                             "near ground"),
                            (native.sky_moved(page, top, bottom), "star pixels")]:
                        wrong_faults, _ = native.picture_faults(windows, wrong)
                        self.assertTrue(any(what in f for f in wrong_faults),
                                        f"the checks miss {wrong.path}: {wrong_faults}")
                self.assertLessEqual(abs(a["horizon"] - b["horizon"]), 2, "\n".join(report))
                for key in ("ground_blue", "ground_grey", "sky_dark", "ground_lit"):
                    self.assertAlmostEqual(a[key], b[key], delta=0.02,
                                           msg=f"{key}\n" + "\n".join(report))
                self.assertAlmostEqual(a["ground_mean"], b["ground_mean"], delta=3)

            turned_w = 1 - native.matching_share(shots[0][0], shots[1][0])
            turned_p = 1 - native.matching_share(shots[0][1], shots[1][1])
            report.append(f"between the moments {turned_w:.1%} (Windows build) and "
                          f"{turned_p:.1%} (page) of the pixels changed")
            self.assertGreater(turned_w, 0.2, "\n".join(report))
            self.assertAlmostEqual(turned_w, turned_p, delta=0.05, msg="\n".join(report))
        print("\n" + "\n".join(report))


if __name__ == "__main__":
    unittest.main()
