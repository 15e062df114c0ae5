"""The installed hack under Debian's own XScreenSaver daemon, as a user of
XScreenSaver meets it: activation shows the scene; deactivation ends the
hack, which the daemon logs as ended by its SIGTERM; cycling between it and
another hack leaves no process behind; the settings dialog reads its
settings file and previews it in its window; on two monitors the daemon
runs it on each, and both show the scene."""

import re
import subprocess
import unittest

from harness import daemon as dh
from harness.process import END_TIMEOUT, START_TIMEOUT, kill_group, wait_until
from harness.scene import wait_for_scene

OTHER = "GL: gears --root"


def hack_processes(user):
    return {pid: line for pid, line in user.processes().items()
            if re.search(r"(quellmoor|gears) ", line)}


class OneMonitor(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.desk = dh.Desk("daemon").__enter__()
        cls.installed = dh.install_hack()
        cls.programs = [f"GL: {cls.installed.hack} --root", OTHER]

    @classmethod
    def tearDownClass(cls):
        cls.desk.__exit__()
        cls.installed.remove()

    def test_activation_shows_the_scene_and_deactivation_ends_it_by_the_signal(self):
        with dh.DaemonUser() as user:
            daemon = self.desk.daemon(user, self.programs, selected=0)
            mark = daemon.mark()
            daemon.activate()
            pid = daemon.wait_for_fork("quellmoor", after=mark)
            wait_for_scene(self.desk.screenshot, "the scene on activation", self.desk.monitors[0])
            daemon.deactivate()
            self.assertIn("exited normally with SIGTERM", daemon.wait_for_end(pid))
            self.assertNotIn("crashed", daemon.log())
            daemon.close()

    def test_cycling_to_another_hack_and_back_leaves_no_process_behind(self):
        with dh.DaemonUser() as user:
            daemon = self.desk.daemon(user, self.programs, selected=0)
            daemon.activate()
            ours = [daemon.wait_for_fork("quellmoor")]
            for turn in range(2):
                mark = daemon.mark()
                daemon.select(2)
                other = daemon.wait_for_fork("gears", after=mark)
                self.assertIn("exited normally with SIGTERM", daemon.wait_for_end(ours[-1]))
                mark = daemon.mark()
                daemon.select(1)
                ours.append(daemon.wait_for_fork("quellmoor", after=mark))
                # The daemon may be on to the next hack, or deactivated, before
                # it logs how this one ended: its going is what is certain.
                daemon.wait_for_gone(other)
            wait_for_scene(self.desk.screenshot, "the scene after cycling", self.desk.monitors[0])
            daemon.deactivate()
            self.assertIn("exited normally with SIGTERM", daemon.wait_for_end(ours[-1]))
            wait_until(lambda: not hack_processes(user), END_TIMEOUT,
                       f"no hack left running: {hack_processes(user)}")
            daemon.close()


class SettingsDialog(unittest.TestCase):

    def test_the_dialog_reads_the_settings_file_and_previews_the_hack(self):
        with dh.Desk("settings") as desk, dh.DaemonUser() as user, \
                dh.install_hack() as installed:
            user.write(".xscreensaver", dh.init_file([f"GL: {installed.hack} --root", OTHER]))
            with dh.settings_config(installed.config, "quellmoor") as config:
                # No other test changes the system meanwhile: the lock is held.
                self.assertEqual(subprocess.run(["flock", "-n", dh.SYSTEM_LOCK, "true"]).returncode, 1)
                with open(user.write("settings.out", ""), "w") as out:
                    dialog = subprocess.Popen(user.command(desk.display, "xscreensaver-settings",
                                                           "--debug"),
                                              stdin=subprocess.DEVNULL, stdout=out, stderr=out,
                                              start_new_session=True)
                try:
                    def preview_window():
                        for line in user.processes().values():
                            m = re.search(r"quellmoor --root --window-id (0x[0-9a-fA-F]+)", line)
                            if m:
                                return int(m.group(1), 16)
                    window = wait_until(preview_window, START_TIMEOUT,
                                        "the dialog's preview of quellmoor")
                    rect = desk.window_rect(window)
                    self.assertLess(rect[2] - rect[0], desk.monitors[0][2] // 2, rect)
                    wait_for_scene(desk.screenshot, "the scene in the dialog's preview", rect)
                    with open(out.name) as f:
                        said = f.read()
                    self.assertIn(f"reading {config}", said)
                    complaints = [line for line in said.splitlines()
                                  if "quellmoor" in line and re.search(
                                      r"unknown|unrecognised|unrecognized|error|warning", line, re.I)]
                    self.assertEqual(complaints, [])
                finally:
                    kill_group(dialog)


def hack_state(pid):
    """A hack's pid, and whether it runs and what it waits in: what a
    monitor without the scene is told."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            state = f.read().rsplit(")", 1)[1].split()[0]
        with open(f"/proc/{pid}/wchan") as f:
            return f"{pid} state {state} in {f.read() or '-'}"
    except OSError:
        return f"{pid} gone"


class TwoMonitors(unittest.TestCase):

    def test_one_hack_per_monitor_and_both_show_the_scene(self):
        with dh.Desk("two-monitors", monitors=2) as desk, dh.DaemonUser() as user, \
                dh.install_hack() as installed:
            daemon = desk.daemon(user, [f"GL: {installed.hack} --root"])
            mark = daemon.mark()
            daemon.activate()
            pids = daemon.wait_for_fork("quellmoor", after=mark, count=2)
            screens = sorted(screen for screen, _, pid in daemon.forks(mark) if pid in pids)
            self.assertEqual(screens, [0, 1])
            for monitor in desk.monitors:
                try:
                    wait_for_scene(desk.screenshot, f"the scene on the monitor at {monitor}", monitor)
                except AssertionError as e:
                    raise AssertionError(f"{e}; the hacks: {[hack_state(pid) for pid in pids]}; "
                                         f"{daemon.state()}") from None
            daemon.deactivate()
            for pid in pids:
                self.assertIn("exited normally with SIGTERM", daemon.wait_for_end(pid))
            daemon.close()


if __name__ == "__main__":
    unittest.main()
