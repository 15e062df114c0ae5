"""A lock wins over quellmoor-wayland, whether it comes after the saver or
before it, and for a saver started plainly or waiting under --idle: the
lock shows on every output; the saver takes none of its keys (the user's
password, typed after the saver started, unlocks, and swaylock ends with
0; a saver started under the lock is never even given the keyboard); and
the saver has ended with exit 0, or (an --idle waiter always, once it has
hidden) uses at most MAX_CPU_RATE CPU seconds a second. An --idle waiter
that gave way shows again after the idle time once unlocked.

On a seat without a keyboard, a saver started under a lock that the
compositor keeps it from showing under (ext-session-lock-v1, sway 1.10)
ends with 0 by itself, or goes back to waiting. (swaylock 1.7 on sway 1.7
is an overlay surface over the saver's, whose frames still come: nothing
tells the saver of it there, and the case checks only that the lock shows.)

On sway 1.7 swaylock is an overlay-layer surface with an input inhibitor;
on newer sway it uses ext-session-lock-v1: the test is the same, whichever
the compositor gives. Each case has a sway of two outputs of its own (a
lock left up would stop the next), run as the one user with a password
the file makes. The judges are shown to say no: the CPU judge to a saver
that draws on, the lock's colour judge to the scene, and the password
judge to a password without its first letter, which is what a saver
taking the first key leaves the lock."""

import contextlib
import re
import time
import unittest

from harness.process import SETTLE_SECONDS, START_TIMEOUT, wait_until
from harness.sway import LOCK_COLOUR, LockUser, Sway, said, wait_for_scene

MAX_CPU_RATE = 0.02
IDLE = ["--idle", "2"]


def lock_share(image):
    """The share of the screenshot's pixels in the lock's colour."""
    pixels = image.pixels
    colour = bytes(LOCK_COLOUR)
    count = sum(1 for i in range(0, len(pixels), 3 * 7) if pixels[i:i + 3] == colour)
    return count / len(range(0, len(pixels), 3 * 7))


class Lock(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.user = LockUser().__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.user.__exit__(None, None, None)

    @contextlib.contextmanager
    def desk(self, keyboard=True):
        """A sway of two outputs as the user, with a keyboard on its seat or
        none."""
        with Sway("lock", outputs=2, user=self.user) as sway, \
                (sway.keyboard() if keyboard else contextlib.nullcontext()):
            self.sway = sway
            yield sway

    def locked(self):
        """swaylock, once it shows on every output."""
        locker = self.sway.lock()
        for output in self.sway.outputs():
            def shown():
                if locker.poll() is not None:
                    raise AssertionError(f"swaylock ended ({locker.returncode})")
                shot = self.sway.screenshot("locked", output)
                return shot if lock_share(shot) > 0.99 else None
            wait_until(shown, START_TIMEOUT, f"the lock on {output}")
        return locker

    def assert_unlocks(self, locker):
        self.assertEqual(self.sway.unlock(locker, LockUser.PASSWORD), 0,
                         "the right password did not unlock: a key went elsewhere")

    def first_frames(self, saver):
        """Waits for a saver run with WAYLAND_DEBUG=1 to present its first
        frame on each output (the moment it would take the keyboard), or
        to end."""
        wait_until(lambda: not saver.alive() or
                   self.sway.frames_requested(saver) >= len(self.sway.outputs()),
                   START_TIMEOUT, "the saver's first frames, or its end")
        return time.monotonic()

    def gave_way(self, saver, idle, since):
        """Waits for a saver run with WAYLAND_DEBUG=1 to give way, from
        `since`: its end, or under --idle its surfaces gone; a plain saver
        may also stay, drawing nothing, and is given SETTLE_SECONDS."""
        def done():
            if not saver.alive():
                return True
            if idle:
                return self.sway.surfaces_destroyed(saver) >= len(self.sway.outputs())
            return time.monotonic() > since + SETTLE_SECONDS
        wait_until(done, START_TIMEOUT, "the saver to give way")

    def assert_gave_way(self, saver, idle):
        """Ended with 0, or (an --idle waiter must be) drawing nothing."""
        if saver.alive():
            # Read while it runs or before it is reaped.
            rate = saver.cpu_rate()
            if saver.alive():
                self.assertLessEqual(rate, MAX_CPU_RATE,
                                     f"the saver draws on under the lock: {rate:.3f} CPU s/s")
                return
        self.assertFalse(idle, f"the --idle waiter ended: {said(saver.output())}")
        self.assertEqual(saver.wait(), 0, said(saver.output()))

    def test_a_lock_after_the_saver_wins(self):
        for args in ([], IDLE):
            with self.subTest(args=args), self.desk(), \
                    self.sway.saver(args, WAYLAND_DEBUG=1) as saver:
                for output in self.sway.outputs():
                    scene = wait_for_scene(self.sway, f"the saver on {output}", output=output)
                    self.assertLess(lock_share(scene), 0.5, "the judge sees the lock in the scene")
                locker = self.locked()
                self.gave_way(saver, bool(args), time.monotonic())
                self.assert_gave_way(saver, bool(args))
                self.assert_unlocks(locker)

    def test_a_lock_before_the_saver_wins(self):
        for args in ([], IDLE):
            with self.subTest(args=args), self.desk():
                locker = self.locked()
                with self.sway.saver(args, WAYLAND_DEBUG=1) as saver:
                    self.gave_way(saver, bool(args), self.first_frames(saver))
                    self.assert_gave_way(saver, bool(args))
                    self.assertEqual(re.findall(r"wl_keyboard[@#]\d+\.enter\(.*", saver.output()),
                                     [], "the saver under the lock was given the keyboard")
                    for output in self.sway.outputs():
                        shot = self.sway.screenshot("still-locked", output)
                        self.assertGreater(lock_share(shot), 0.99, f"{output}: {shot.path}")
                    if not args:
                        # Once: the judge refuses what a stolen first key
                        # leaves.
                        self.assertIsNone(self.sway.unlock(locker, LockUser.PASSWORD[1:]),
                                          "swaylock took a wrong password")
                    self.assert_unlocks(locker)
                    if args:
                        # It went back to waiting.
                        wait_for_scene(self.sway, "the scene after the idle time, unlocked")

    def test_a_lock_before_the_saver_on_a_seat_without_a_keyboard(self):
        with self.desk(keyboard=False):
            self.locked()
            hidden = "ext_session_lock_manager_v1" in self.sway.globals()
            for args in ([], IDLE):
                with self.subTest(args=args), self.sway.saver(args, WAYLAND_DEBUG=1) as saver:
                    since = self.first_frames(saver)
                    if hidden:
                        self.gave_way(saver, bool(args), since)
                        if args:
                            self.assertTrue(saver.alive(), said(saver.output()))
                        else:
                            self.assertEqual(saver.wait(), 0, said(saver.output()))
                    for output in self.sway.outputs():
                        shot = self.sway.screenshot("still-locked", output)
                        self.assertGreater(lock_share(shot), 0.99, f"{output}: {shot.path}")

    def test_the_cpu_judge_says_no_to_a_saver_drawing_on(self):
        with self.desk(), self.sway.saver() as saver:
            wait_for_scene(self.sway, "the saver")
            rate = saver.cpu_rate()
            self.assertGreater(rate, MAX_CPU_RATE,
                               f"a saver drawing on measured {rate:.3f} CPU s/s")


if __name__ == "__main__":
    unittest.main()
