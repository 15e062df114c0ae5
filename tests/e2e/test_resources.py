"""The resources of the built Quellmoor.scr, read from the file itself the
way Windows reads them: the version information that Explorer shows, the
program icon with its nine images, the texts of the About dialog's links,
the stored layouts, the pictures and the manifest; and of the file as it
ships: only system DLLs, no symbols, its size, no link time, a valid
checksum.

Reads the PE file only; no Wine needed.
"""

import os
import re
import struct
import unittest

from harness.build import scr_path
from harness.images import icon_file_images
from harness.pe import (MAX_OWN_BYTES, RT_BITMAP, RT_GROUP_ICON, RT_ICON, RT_MANIFEST, RT_RCDATA,
                        RT_STRING, RT_VERSION, SYSTEM_DLLS, TERMINAL_SERVER_AWARE, computed_checksum,
                        dll_characteristics, fortified_calls, only, own_code_bytes, pe_layout,
                        read_resources, release_bytes_bound, runtime_gcc_major, stack_protector_checks,
                        stored_checksum, time_stamp, version_node, version_text)

SOURCE_ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
RESOURCES = os.path.join(SOURCE_ROOT, "resources")

HOME_PAGE = "https://quellmoor.example.org/"
# The saver's own code has more than a hundred functions with arrays or
# addresses of locals that -fstack-protector-strong guards; the C and C++
# runtime code linked in is built without it.
MIN_STACK_PROTECTOR_CHECKS = 50

# The link texts by their identifiers' names in resources/resource.h.
STRING_TABLE = {
    "IDS_SHELL_OPEN": "open",
    "IDS_MAIL_SCHEME": "mailto",
    "IDS_MAIL_USER": "quellmoor",
    "IDS_MAIL_DOMAIN": "example.org",
    "IDS_MAIL_FIELD": "subject",
    "IDS_MAIL_FORMAT": "%s:%s@%s?%s=%s",
    "IDS_HOME_PAGE": HOME_PAGE,
}

VERSION_STRINGS = {
    "CompanyName": "The Quellmoor Project",
    "FileDescription": "",
    "FileVersion": "1.1.0.5",
    "InternalName": "Quellmoor",
    "LegalCopyright": "",
    "LegalTrademarks": "",
    "OriginalFilename": "Quellmoor.scr",
    "ProductName": "Quellmoor ScreenSaver",
    "ProductVersion": "1.1.0.4",
    "Comments": HOME_PAGE,
}


def source_bytes(name):
    with open(os.path.join(RESOURCES, name), "rb") as f:
        return f.read()


def string_table_ids():
    with open(os.path.join(RESOURCES, "resource.h")) as f:
        return {m.group(1): int(m.group(2))
                for m in re.finditer(r"#define\s+(IDS_\w+)\s+(\d+)", f.read())}


def load_string(resources, ident):
    """A string-table entry as LoadString finds it: block ident / 16 + 1,
    entry ident % 16 of it."""
    block = only(resources[RT_STRING][ident // 16 + 1])
    p = 0
    for i in range(16):
        length = struct.unpack_from("<H", block, p)[0]
        if i == ident % 16:
            return block[p + 2:p + 2 + 2 * length].decode("utf-16-le")
        p += 2 + 2 * length
    raise AssertionError(f"string {ident} missing")


def layout_caption(layout, name):
    """The Caption of object `name` in a stored layout."""
    m = re.search(r"object " + name + r" \w+\n(.*?)\n\s*end\n", layout, re.S)
    if not m:
        raise AssertionError(f"no object {name} in the layout")
    c = re.search(r'^\s*Caption "((?:[^"\\]|\\.)*)"', m.group(1), re.M)
    return c.group(1) if c else None


class ExecutableResources(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        with open(scr_path(), "rb") as f:
            cls.image = f.read()
        cls.resources = read_resources(cls.image)

    def test_version_information(self):
        data = only(self.resources[RT_VERSION][1])
        key, _, fixed, children, _ = version_node(data, 0)
        self.assertEqual(key, "VS_VERSION_INFO")
        signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<6I", fixed)
        self.assertEqual(signature, 0xFEEF04BD)
        self.assertEqual((file_ms >> 16, file_ms & 0xFFFF, file_ls >> 16, file_ls & 0xFFFF), (1, 1, 0, 5))
        self.assertEqual((product_ms >> 16, product_ms & 0xFFFF, product_ls >> 16, product_ls & 0xFFFF),
                         (1, 1, 0, 5))
        blocks = {c[0]: c for c in children}
        self.assertEqual(set(blocks), {"StringFileInfo", "VarFileInfo"})
        tables = blocks["StringFileInfo"][3]
        self.assertEqual([t[0] for t in tables], ["040804E5"])
        strings = {s[0]: version_text(s[2]) for s in tables[0][3]}
        self.assertEqual(strings, VERSION_STRINGS)
        translation = blocks["VarFileInfo"][3]
        self.assertEqual([t[0] for t in translation], ["Translation"])
        self.assertEqual(struct.unpack("<HH", translation[0][2]), (0x0408, 1253))

    def check_icon_group(self, name, ico_file, expected):
        group = only(self.resources[RT_GROUP_ICON][name])
        reserved, kind, count = struct.unpack_from("<HHH", group, 0)
        self.assertEqual((reserved, kind), (0, 1))
        source = {(w, bits): dib for w, bits, dib in icon_file_images(source_bytes(ico_file))}
        seen = []
        for i in range(count):
            width, height, colours, _, planes, bits, size, ident = struct.unpack_from(
                "<BBBBHHIH", group, 6 + 14 * i)
            with self.subTest(icon=name, size=width, bits=bits):
                self.assertEqual((height, planes), (width, 1))
                self.assertEqual(colours, 16 if bits == 4 else 0)
                image = only(self.resources[RT_ICON][ident])
                self.assertEqual(len(image), size)
                header = struct.unpack_from("<IiiHH", image, 0)
                self.assertEqual(header, (40, width, 2 * width, 1, bits))
                self.assertEqual(image, source[(width, bits)])
            seen.append((width, bits))
        self.assertEqual(sorted(seen), sorted(expected))

    def test_program_icon_has_nine_images(self):
        self.check_icon_group("MAINICON", "Quellmoor.ico",
                              [(s, b) for s in (48, 32, 16) for b in (4, 8, 32)])
        # The shell shows the file's first icon group as its icon.
        self.assertEqual(list(self.resources[RT_GROUP_ICON])[0], "MAINICON")

    def test_window_icon_is_one_32_pixel_16_colour_image(self):
        self.check_icon_group("WINDOWICON", "FormIcon.ico", [(32, 4)])

    def test_string_table_texts(self):
        ids = string_table_ids()
        self.assertEqual(set(ids), set(STRING_TABLE))
        for name, expected in STRING_TABLE.items():
            with self.subTest(name):
                self.assertEqual(load_string(self.resources, ids[name]), expected)

    def test_home_page_is_one_text_everywhere(self):
        layout = only(self.resources[RT_RCDATA]["TQUICKINFOFORM"]).decode("utf-8")
        self.assertEqual(layout_caption(layout, "Label3"), HOME_PAGE)
        self.assertEqual(load_string(self.resources, string_table_ids()["IDS_HOME_PAGE"]), HOME_PAGE)
        self.assertEqual(VERSION_STRINGS["Comments"], HOME_PAGE)

    def test_layouts_and_pictures_are_the_source_files(self):
        rcdata = self.resources[RT_RCDATA]
        for name, source in [("TMAINFORM", "MainForm.layout"), ("TQUICKINFOFORM", "QuickInfoForm.layout"),
                             ("TEX1", "tex1.bmp"), ("TEX2", "tex2.bmp")]:
            with self.subTest(name):
                self.assertEqual(only(rcdata[name]), source_bytes(source))
        # A bitmap resource is the .bmp file without its 14-byte file header.
        self.assertEqual(only(self.resources[RT_BITMAP]["DIVIDER"]), source_bytes("divider.bmp")[14:])

    def test_needs_only_system_dlls(self):
        _, _, _, dlls = pe_layout(self.image)
        self.assertEqual(set(dlls) - SYSTEM_DLLS, set(), f"imports {dlls}")

    def test_compiler_protections(self):
        # Found in the stripped file's code: the calls of the stack
        # protector's and the fortified calls' failure handlers.
        checks = stack_protector_checks(self.image)
        self.assertGreaterEqual(checks, MIN_STACK_PROTECTOR_CHECKS,
                                "functions that call __stack_chk_fail")
        # GCC 12 leaves calls of __memcpy_chk where it cannot prove a copy
        # fits; GCC 14 proves every one of this program's copies at compile
        # time (the build is fortified all the same, -D_FORTIFY_SOURCE=2),
        # so its file has no such call to count.
        fortified = fortified_calls(self.image)
        print(f"calls of fortified C library functions: {fortified}")
        if runtime_gcc_major() <= 12:
            self.assertGreater(fortified, 0, "calls of fortified C library functions")
        self.assertTrue(dll_characteristics(self.image) & TERMINAL_SERVER_AWARE,
                        f"TERMINAL_SERVER_AWARE in {dll_characteristics(self.image):#x}")

    @unittest.skipUnless(os.environ.get("QUELLMOOR_BUILD_TYPE") == "Release",
                         "only a Release build is stripped")
    def test_release_file_is_lean(self):
        symbols_at, symbols, sections, _ = pe_layout(self.image)
        self.assertEqual((symbols_at, symbols), (0, 0), "no symbol table")
        self.assertEqual([s for s in sections if s.startswith(("/", ".debug"))], [],
                         f"no debugging sections in {sections}")
        own = own_code_bytes(os.path.dirname(os.path.dirname(scr_path())))
        print(f"file {len(self.image)} bytes, own objects {own} bytes")
        self.assertLessEqual(own, MAX_OWN_BYTES, "bytes of the product's own objects")
        bound = release_bytes_bound()
        if bound is not None:
            self.assertLessEqual(len(self.image), bound, "bytes")

    def test_header_has_no_link_time_and_a_valid_checksum(self):
        # The same sources give the same file, and Windows accepts it in
        # System32, which checks the checksum.
        self.assertEqual(time_stamp(self.image), 0, "link time stamp")
        self.assertEqual(stored_checksum(self.image), computed_checksum(self.image),
                         "image checksum")

    def test_manifest(self):
        manifest = only(self.resources[RT_MANIFEST][1]).decode("utf-8")
        self.assertIn("<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true/pm</dpiAware>",
                      manifest)
        self.assertIn(">PerMonitorV2, PerMonitor</dpiAwareness>", manifest)
        self.assertIn('name="Microsoft.Windows.Common-Controls" version="6.0.0.0"', manifest)
        self.assertIn("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}", manifest)


if __name__ == "__main__":
    unittest.main()
