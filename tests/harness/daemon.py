"""The real XScreenSaver daemon (Debian's `xscreensaver`) with the hack in
its programs list, on a private X server.

    from harness import daemon as dh

    with dh.Desk("name", monitors=1) as desk:            # Xvfb; 2: Xorg dummy
        with dh.install_hack() as hack, \
                dh.DaemonUser() as user:                 # cmake --install; useradd
            daemon = desk.daemon(user, [f"GL: {hack.hack} --root", "GL: gears --root"])
            mark = daemon.mark()
            daemon.activate()
            pid = daemon.wait_for_fork("quellmoor", after=mark)
            image = desk.screenshot()
            daemon.deactivate()
            line = daemon.wait_for_end(pid)              # "... exited normally with SIGTERM"

`xscreensaver-gfx` will not launch hacks as root, so the daemon runs as a
user made for the test (`DaemonUser`, a name unique to the run) and removed
afterwards, both under the machine's system lock. Its ~/.xscreensaver names
only the given programs: every other hack of the daemon's defaults is
listed as disabled, since the daemon adds those it does not find.
`settings_config` puts a NAME.xml into /usr/share/xscreensaver/config for
xscreensaver-settings, holding the lock for as long as it is there, and
removes exactly that file.

The hack is installed from QUELLMOOR_BUILD; the desk's scratch folder lies
under the work folder (see harness.build).
"""

import contextlib
import fcntl
import os
import pwd
import re
import shutil
import signal
import subprocess
import tempfile
import uuid

from harness.build import env_value
from harness.process import END_TIMEOUT, START_TIMEOUT, kill_group, run_command, wait_until
from harness.xserver import Display

SYSTEM_LOCK = "/tmp/quellmoor-system.lock"
APP_DEFAULTS = "/etc/X11/app-defaults/XScreenSaver"
SYSTEM_CONFIG = "/usr/share/xscreensaver/config"
PATH = "/usr/libexec/xscreensaver:/usr/bin:/bin"


_lock_file = None
_lock_depth = 0


@contextlib.contextmanager
def system_lock():
    """Held while a test changes the machine (users, /usr, packages). It may
    be taken again inside itself: a test that holds it while a package is
    installed makes and removes its daemon's user under it too."""
    global _lock_file, _lock_depth
    if _lock_depth == 0:
        _lock_file = open(SYSTEM_LOCK, "a")
        fcntl.flock(_lock_file, fcntl.LOCK_EX)
    _lock_depth += 1
    try:
        yield
    finally:
        _lock_depth -= 1
        if _lock_depth == 0:
            fcntl.flock(_lock_file, fcntl.LOCK_UN)
            _lock_file.close()
            _lock_file = None


class InstalledHack:
    """The hack as `cmake --install` lays it out under a prefix of its own
    that every user may reach: the daemon's user runs it from there, and
    must not need to reach into the checkout or the build, which may lie in
    a home only its owner may enter (a clone in /root, say). Use as a
    context manager, or call `remove`."""

    def __init__(self, prefix):
        self.prefix = prefix
        self.hack = os.path.join(prefix, "libexec", "xscreensaver", "quellmoor")
        self.config = os.path.join(prefix, "share", "xscreensaver", "config", "quellmoor.xml")
        self.manual = os.path.join(prefix, "share", "man", "man6", "quellmoor.6x")

    def remove(self):
        shutil.rmtree(self.prefix, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.remove()


def install_hack():
    """Installs the build (QUELLMOOR_BUILD) into a new prefix in the
    system's temporary folder, outside the checkout, readable by all."""
    prefix = tempfile.mkdtemp(prefix="quellmoor-prefix-")
    try:
        run_command(["cmake", "--install", env_value("QUELLMOOR_BUILD"), "--prefix", prefix],
                    timeout=120)
        for path, dirs, files in os.walk(prefix):
            for name in dirs + files:
                os.chmod(os.path.join(path, name), 0o755)
        os.chmod(prefix, 0o755)
    except BaseException:
        shutil.rmtree(prefix, ignore_errors=True)
        raise
    return InstalledHack(prefix)


class DaemonUser:
    """A user of its own for the daemon, with a home in a scratch folder.
    Use as a context manager: made on entry, removed (with its processes)
    on exit."""

    def __init__(self):
        self.name = f"qmxss{uuid.uuid4().hex[:10]}"
        self.home = None

    def __enter__(self):
        self.home = tempfile.mkdtemp(prefix=self.name + "-", dir="/tmp")
        with system_lock():
            run_command(["useradd", "--no-create-home", "--home-dir", self.home,
                         "--shell", "/usr/sbin/nologin", self.name])
        shutil.chown(self.home, self.name)
        return self

    def __exit__(self, *exc):
        # Whatever the daemon left running: every process of this user was
        # started by the test.
        for pid in self.processes():
            with contextlib.suppress(ProcessLookupError, PermissionError):
                os.kill(pid, signal.SIGKILL)
        with contextlib.suppress(AssertionError):
            wait_until(lambda: not self.processes(), END_TIMEOUT, f"{self.name}'s processes to end")
        with system_lock():
            run_command(["userdel", self.name], check=False)
        shutil.rmtree(self.home, ignore_errors=True)

    def processes(self):
        """{pid: command line} of the user's processes that have not ended.
        Only those under this system's root: a suite in another root on the
        same machine (a CI root, say) numbers its users by its own
        /etc/passwd, and its user of the same number is not this one."""
        here = os.stat("/")
        found = {}
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                if os.stat(f"/proc/{entry}").st_uid != self.uid:
                    continue
                root = os.stat(f"/proc/{entry}/root")
                if (root.st_dev, root.st_ino) != (here.st_dev, here.st_ino):
                    continue
                with open(f"/proc/{entry}/stat") as f:
                    if f.read().rsplit(")", 1)[1].split()[0] == "Z":
                        continue
                with open(f"/proc/{entry}/cmdline", "rb") as f:
                    found[int(entry)] = f.read().replace(b"\0", b" ").decode(errors="replace")
            except (FileNotFoundError, ProcessLookupError, PermissionError, IndexError):
                continue
        return found

    @property
    def uid(self):
        return pwd.getpwnam(self.name).pw_uid

    def command(self, display, *args):
        """The command line that runs `args` as this user on `display`."""
        return ["runuser", "-u", self.name, "--", "env", "-i", f"DISPLAY={display}",
                f"HOME={self.home}", f"PATH={PATH}", *args]

    def write(self, name, text):
        path = os.path.join(self.home, name)
        with open(path, "w") as f:
            f.write(text)
        shutil.chown(path, self.name)
        return path


def default_hacks():
    """The programs of the daemon's own defaults (the app-defaults list),
    as lines of a programs list without their enabling dash."""
    with open(APP_DEFAULTS) as f:
        lines = f.read().splitlines()
    start = next(i for i, line in enumerate(lines) if line.startswith("*programs:"))
    block = []
    for line in lines[start + 1:]:
        block.append(line)
        if not line.rstrip().endswith("\\"):
            break
    entries = []
    for raw in "".join(line.rstrip().rstrip("\\") for line in block).split("\\n"):
        entry = " ".join(raw.split()).lstrip("-").strip()
        if entry:
            entries.append(entry)
    return entries


def init_file(programs, mode="one", selected=0, cycle_minutes=10):
    """~/.xscreensaver naming `programs` (lines such as "GL: path --root")
    enabled, and every default hack disabled; `selected` counts from 0.
    The screen fades out and in, as by default: while it fades in on
    deactivation, xscreensaver-gfx reaps the hacks it ended and logs how
    they ended, which it does not when it exits at once."""
    lines = list(programs) + ["- " + entry for entry in default_hacks()]
    listed = " \\n\\\n  ".join(lines)
    return (f"mode: {mode}\nselected: {selected}\ntimeout: 0:30:00\n"
            f"cycle: 0:{cycle_minutes:02d}:00\nfade: True\nunfade: True\nfadeSeconds: 0:00:03\n"
            "splash: False\n"
            f"lock: False\ndpmsEnabled: False\nprograms: {listed} \\n\n")


class Daemon:
    """One run of `xscreensaver` as `user` on `display`, its log in the
    user's home."""

    def __init__(self, display, user, programs, mode="one", selected=0):
        """`programs` None: the user's ~/.xscreensaver is kept as it is."""
        self.display = display
        self.user = user
        if programs is not None:
            user.write(".xscreensaver", init_file(programs, mode, selected))
        self.log_path = os.path.join(user.home, "xscreensaver.log")
        self._out = open(os.path.join(user.home, "daemon.out"), "w")
        self.process = subprocess.Popen(
            user.command(display, "xscreensaver", "--no-splash", "--verbose", "--log",
                         self.log_path),
            stdin=subprocess.DEVNULL, stdout=self._out, stderr=self._out, start_new_session=True)
        wait_until(lambda: self.command("-version", check=False).returncode == 0, START_TIMEOUT,
                   "the daemon to answer")

    def command(self, *args, check=True):
        try:
            return run_command(self.user.command(self.display, "xscreensaver-command", *args),
                               check=check)
        except AssertionError as e:
            raise AssertionError(f"{e}; {self.state()}") from None

    def state(self):
        """Whether the daemon still runs, and the ends of its log and output:
        what a failed command or wait is told."""
        said = ""
        with contextlib.suppress(FileNotFoundError), open(self._out.name, errors="replace") as f:
            said = f.read()[-800:]
        return (f"the daemon {'runs' if self.process.poll() is None else 'ended, ' + str(self.process.returncode)}; "
                f"its log ends: {self.log()[-1500:]!r}; its output ends: {said!r}")

    def activate(self):
        self.command("-activate")

    def deactivate(self):
        self.command("-deactivate")

    def select(self, number):
        """Runs the `number`th program of the list, counting from 1 as
        xscreensaver-command does."""
        self.command("-select", str(number))

    def next(self):
        self.command("-next")

    def log(self):
        with contextlib.suppress(FileNotFoundError), open(self.log_path, errors="replace") as f:
            return f.read()
        return ""

    def mark(self):
        """Where the log stands now: later waits look only past it."""
        return len(self.log())

    def forks(self, after=0):
        """(screen, command, pid) of each hack the daemon forked after `after`."""
        return [(int(m.group(1)), m.group(2), int(m.group(3))) for m in re.finditer(
            r"(\d+): forked \"([^\"]*)\" in pid (\d+)", self.log()[after:])]

    def wait_for_fork(self, name, after=0, count=1):
        """The pid (or, with count > 1, the pids) of the hack called `name`
        once the daemon has forked it `count` times after `after`."""
        def forked():
            pids = [pid for _, command, pid in self.forks(after)
                    if os.path.basename(command.split()[0]) == name]
            return pids if len(pids) >= count else None
        pids = wait_until(forked, START_TIMEOUT, f"the daemon to fork {name} {count} time(s); log: "
                          f"{self.log()[after:][-1500:]}")
        return pids[0] if count == 1 else pids[:count]

    def wait_for_gone(self, pid):
        """Waits until the child `pid` has ended (gone, or a zombie): what is
        certain where the daemon may not log the end, as when it is switched
        to the next hack, or deactivated, before it reaps the one it ended."""
        def gone():
            try:
                with open(f"/proc/{pid}/stat") as f:
                    return f.read().rsplit(")", 1)[1].split()[0] == "Z"
            except (FileNotFoundError, ProcessLookupError, IndexError):
                return True
        wait_until(gone, END_TIMEOUT, f"pid {pid} to end; {self.state()}")

    def wait_for_end(self, pid):
        """The log's line on how the child `pid` ended, where the daemon
        writes one (it reaps the child before anything else happens)."""
        pattern = re.compile(rf"child pid {pid} \(.*\) (exited|terminated|stopped).*")
        return wait_until(lambda: (m := pattern.search(self.log())) and m.group(0), END_TIMEOUT,
                          f"the log to say how pid {pid} ended; log: {self.log()[-1500:]}")

    def close(self):
        self.command("-exit", check=False)
        with contextlib.suppress(subprocess.TimeoutExpired):
            self.process.wait(10)
        if self.process.poll() is None:
            kill_group(self.process)
        self._out.close()


@contextlib.contextmanager
def settings_config(source, name):
    """Puts `source` into the system's config folder as NAME.xml for as long
    as the block runs, holding the system lock all that time (a test that
    installs the package must not find the file there); a file of that name
    already there is an error, since it is not ours to replace."""
    target = os.path.join(SYSTEM_CONFIG, f"{name}.xml")
    with system_lock():
        if os.path.exists(target):
            raise AssertionError(f"{target} is already there")
        shutil.copyfile(source, target)
        try:
            yield target
        finally:
            os.remove(target)


class Desk(Display):
    """A private X server (harness.xserver.Display): Xvfb for one monitor,
    Xorg's dummy driver for two side by side, its scratch folder under
    daemon/ in the work folder. Use as a context manager; daemons started
    with `daemon` are ended with it."""

    def __init__(self, name, monitors=1):
        super().__init__(name, "daemon", monitors=monitors)
        self._daemons = []

    def close_programs(self):
        for daemon in self._daemons:
            with contextlib.suppress(Exception):
                daemon.close()

    def daemon(self, user, programs, mode="one", selected=0):
        daemon = Daemon(self.display, user, programs, mode, selected)
        self._daemons.append(daemon)
        return daemon

    def window_rect(self, window):
        """(left, top, right, bottom) of a window on the screen."""
        info = self.window_info(window)
        return (info["x"], info["y"], info["x"] + info["width"], info["y"] + info["height"])
