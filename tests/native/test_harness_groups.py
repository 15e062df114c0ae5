"""The harness's ending of a test's process groups (harness.process
kill_group), which every test group relies on to leave nothing behind and
to touch nothing of another test's: a reaped process's number may already
be another's session leader, on a machine where other suites run too."""
import os
import subprocess
import types
import unittest

from harness.process import END_TIMEOUT, kill_group, wait_until


def alive(pid):
    """Whether `pid` runs (not gone, not a zombie)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


class KillGroup(unittest.TestCase):

    def start(self, *args):
        process = subprocess.Popen(args, stdout=subprocess.PIPE, start_new_session=True)
        self.addCleanup(lambda: (process.poll() is None and process.kill(), process.wait()))
        return process

    def test_a_reaped_leaders_number_now_anothers_is_left_alone(self):
        # As after the number has gone round: the test's process, reaped,
        # had the number another test's session leader has now.
        other = self.start("sleep", "60")
        reaped = types.SimpleNamespace(pid=other.pid, returncode=0, wait=lambda timeout=None: 0)
        kill_group(reaped)
        self.assertTrue(alive(other.pid), "another's session leader was killed")

    def test_what_a_reaped_leader_left_in_its_group_is_ended(self):
        leader = self.start("sh", "-c", "sleep 60 & echo $!")
        left = int(leader.stdout.readline())
        self.assertEqual(leader.wait(), 0)
        self.assertTrue(alive(left))
        kill_group(leader)
        wait_until(lambda: not alive(left), END_TIMEOUT, "the process its leader left behind to end")

    def test_a_running_leader_ends_with_its_group(self):
        leader = self.start("sh", "-c", "sleep 60 & echo $!; sleep 60")
        child = int(leader.stdout.readline())
        kill_group(leader)
        self.assertIsNotNone(leader.poll())
        wait_until(lambda: not alive(child), END_TIMEOUT, "its child to end")


if __name__ == "__main__":
    unittest.main()
