"""The release's web zip, made by the test release.make: it holds the page
in one file, quellmoor.html, and the folder site/ for a web server, and
nothing else; each is the file the web page's tests ran (when they ran a
Release build); every member carries the last commit's time and mode
0644. That it comes out the same when packed again, and from another clone,
the other release tests check of every file in dist/."""

import datetime
import hashlib
import os
import re
import unittest

import release_support as rs
from harness.build import env_value

SITE = ["index.html", "page.css", "page.js", "quellmoor.js", "quellmoor.wasm", "tex1.bmp", "tex2.bmp"]


class WebZip(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.members, cls.infos = rs.zip_members(rs.web_zip_path())

    def test_holds_the_one_file_and_the_folder_only(self):
        self.assertEqual([i.filename for i in self.infos],
                         ["quellmoor.html", *(f"site/{name}" for name in SITE)])
        self.assertLessEqual(len(self.members["quellmoor.html"]), 400 * 1024)
        html = self.members["quellmoor.html"].decode("utf-8")
        outside = re.findall(r"<[a-z]+\s[^>]*\b(?:src|href)=\"(?!data:)[^\"]*\"", html)
        self.assertEqual(outside, [], "the one file loads nothing beside it")

    @unittest.skipUnless(os.environ.get("QUELLMOOR_BUILD_TYPE") == "Release",
                         "the other tests ran no Release build")
    def test_members_are_the_files_the_web_tests_ran(self):
        web = os.path.join(env_value("QUELLMOOR_SUITE_BUILD"), "web")
        tested = {"quellmoor.html": os.path.join(web, "quellmoor.html"),
                  **{f"site/{name}": os.path.join(web, "site", name) for name in SITE}}
        for name, path in tested.items():
            with self.subTest(name):
                self.assertEqual(hashlib.sha256(self.members[name]).hexdigest(),
                                 hashlib.sha256(rs.read(path)).hexdigest())

    def test_every_member_has_the_commits_time_and_a_fixed_mode(self):
        epoch = rs.source_date_epoch()
        for info in self.infos:
            with self.subTest(info.filename):
                # A zip keeps local time in steps of two seconds; here it is UTC.
                stored = datetime.datetime(*info.date_time, tzinfo=datetime.timezone.utc)
                self.assertLessEqual(abs(stored.timestamp() - epoch), 1)
                self.assertEqual(info.external_attr >> 16, 0o100644)


if __name__ == "__main__":
    unittest.main()
