"""Every line the hack writes on standard error is its own, with its name,
and escaped, also what its libraries would print by themselves: an X
server's refusal of the connection (whose reason xcb writes as the server
sent it) is a line of the hack's own for each of the reason's lines, before
the hack's own line on the display it could not open; a connection lost at
the start (Xlib's own handler prints its line and exits) is the hack's one
line and exit code 1."""

import unittest

from harness.build import remove_scratch, scratch_dir
from harness.hack import RAW_CONTROLS, Hack
from harness.silent import SilentXServer, x_acceptance, x_refusal


class LibraryLines(unittest.TestCase):

    def setUp(self):
        self.dir = scratch_dir("native", "lines")
        self.addCleanup(remove_scratch, self.dir)

    def assertOwnLines(self, hack, expected):
        self.assertEqual(hack.wait(), 1, hack.output())
        self.assertEqual(hack.output().splitlines(), expected)
        self.assertEqual(sorted(set(hack.output()) & RAW_CONTROLS), [])

    def test_a_refusal_shows_the_servers_reason_escaped_as_lines_of_its_own(self):
        reason = b"\x1b]0;PWNED\a\x1b[2J\x1b[1;31mgo\r\naway \x9b31m\xc2\x9b"
        with SilentXServer() as server, Hack(server.display, self.dir, ["-root"]) as hack:
            server.first_bytes(hack.alive)
            server.answer(x_refusal(reason))
            self.assertOwnLines(hack, ["quellmoor: \\x1b]0;PWNED\\a\\x1b[2J\\x1b[1;31mgo",
                                       "quellmoor: away \\x9b31m\\xc2\\x9b",
                                       "quellmoor: cannot open the X display $DISPLAY"])

    def test_a_connection_lost_at_the_start_is_one_line_of_its_own(self):
        with SilentXServer() as server, Hack(server.display, self.dir, ["-root"]) as hack:
            server.first_bytes(hack.alive)
            server.answer(x_acceptance())
            server.hang_up()
            self.assertOwnLines(hack, ["quellmoor: X error: lost the connection to the X server "
                                       f"{server.display}"])


if __name__ == "__main__":
    unittest.main()
