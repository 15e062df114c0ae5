"""Wayland compositors for the tests: a headless sway (or cage) started as an
unprivileged user with software rendering, and quellmoor-wayland and the
tools that watch and drive it there.

`Sway` starts sway with the headless backend and the pixman renderer, as
user nobody (sway refuses root) with a runtime folder of its own, and waits
for its socket; root's clients connect to it through `Sway.env()`. It
answers `swaymsg`, lists its globals (`globals`, through wayland-info),
takes screenshots with grim (`screenshot`, of the layout or one output),
types with wtype (`type`), holds a keyboard on the seat as a person's
machine has one (`keyboard`, a wtype that waits), moves and clicks the
virtual pointer client the test build makes (`pointer`), starts swaylock
(`lock`), and the test build's idle-inhibiting window (`inhibitor`). `Cage`
is the same for cage, a compositor without layer-shell, running one client.
Given a `LockUser`, a compositor runs as that user, and so does its
swaylock, which then takes the user's password (`LockUser.PASSWORD`).

`Sway.empty` is the colour of an output that shows nothing.

`Saver` is one run of quellmoor-wayland (QUELLMOOR_WAYLAND): its process,
output, exit and CPU time (`cpu_seconds`, `cpu_rate`).

`shows_scene(image)` judges a screenshot as a person would (harness.scene's
description of the Quellmoor scene).
"""

import contextlib
import os
import re
import shutil
import subprocess
import tempfile
import time
import uuid

from harness.build import _built, env_value, remove_scratch
from harness.daemon import DaemonUser, system_lock
from harness.images import Image
from harness.process import (COMMAND_TIMEOUT, START_TIMEOUT, Program, cpu_seconds, kill_group,
                             run_command, wait_until)
from harness.scene import scene_faults

# The unprivileged user the compositor runs as.
COMPOSITOR_UID = 65534
OUTPUT_SIZE = (1024, 768)
# swaylock's colour in the tests.
LOCK_COLOUR = (0x20, 0xa0, 0x40)
CLOCK_VARIABLE = "QUELLMOOR_CLOCK_MS"


def saver_path():
    return _built(env_value("QUELLMOOR_WAYLAND"))


def helper(name):
    """A helper client the test build made: "pointer" or "inhibitor"."""
    return _built(env_value(f"QUELLMOOR_WL_{name.upper()}"))


def shows_scene(image):
    """Whether a screenshot shows the Quellmoor scene: the faults a person
    would see in it (harness.scene), empty when it does."""
    return scene_faults(image)


class LockUser(DaemonUser):
    """A user of its own with a password, as a person's session has one:
    the compositor and its swaylock run as it, and swaylock's PAM
    (pam_unix, through its set-group-id unix_chkpwd) checks the password
    typed against it. Made on entry, removed on exit (harness.daemon)."""

    PASSWORD = "moorland"

    def __init__(self):
        super().__init__()
        self.name = f"qmlock{uuid.uuid4().hex[:10]}"

    def __enter__(self):
        super().__enter__()
        try:
            with system_lock():
                done = subprocess.run(["chpasswd"], input=f"{self.name}:{self.PASSWORD}\n".encode(),
                                      capture_output=True, timeout=COMMAND_TIMEOUT)
            if done.returncode != 0:
                raise AssertionError(f"chpasswd failed: {done.stderr.decode(errors='replace')}")
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self


class _Compositor:
    """What sway and cage share: the scratch folder, the runtime folder,
    the process, the clients' environment; the user it runs as (nobody, or
    a LockUser)."""

    def __init__(self, name, user=None):
        self.uid = user.uid if user else COMPOSITOR_UID
        # In /tmp, not the build's scratch space: the compositor's user must
        # reach it, and a clone may lie in a home only root may enter.
        self.dir = tempfile.mkdtemp(prefix=f"quellmoor-wayland-{name}-", dir="/tmp")
        os.chmod(self.dir, 0o755)
        self.runtime = os.path.join(self.dir, "rt")
        os.mkdir(self.runtime)
        self._own(self.runtime, 0o700)
        self.home = os.path.join(self.dir, "home")
        os.mkdir(self.home)
        self._own(self.home)
        self.process = None
        self.socket = None
        self._log = None
        self._children = []
        self._locks = 0

    def _own(self, path, mode=0o755):
        os.chmod(path, mode)
        os.chown(path, self.uid, self.uid)

    def as_user(self, args):
        """`args` run as the compositor's user."""
        return ["setpriv", f"--reuid={self.uid}", f"--regid={self.uid}", "--clear-groups", *args]

    def _start(self, args, env_extra=None):
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SWAYSOCK", "WAYLAND_SOCKET")}
        env.update(XDG_RUNTIME_DIR=self.runtime, HOME=self.home, WLR_BACKENDS="headless",
                   WLR_LIBINPUT_NO_DEVICES="1", WLR_RENDERER="pixman", XDG_SESSION_TYPE="wayland")
        env.update(env_extra or {})
        self.log_path = os.path.join(self.dir, "compositor.log")
        self._log = open(self.log_path, "w")
        self.process = subprocess.Popen(
            self.as_user(args), env=env, stdin=subprocess.DEVNULL, stdout=self._log,
            stderr=subprocess.STDOUT, start_new_session=True, cwd=self.home)

        def socket():
            if self.process.poll() is not None:
                raise AssertionError(f"{args[0]} ended ({self.process.returncode}): "
                                     f"{self.log()[-3000:]}")
            names = [n for n in os.listdir(self.runtime)
                     if n.startswith("wayland-") and not n.endswith(".lock")]
            return names[0] if names else None
        self.socket = wait_until(socket, START_TIMEOUT, f"{args[0]}'s Wayland socket")

    def log(self):
        with open(self.log_path, errors="replace") as log:
            return log.read()

    def env(self, **extra):
        """The environment of a client of this compositor."""
        # Nor the caller's session bus: the saver reads idle time from it
        # where the compositor gives none.
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SWAYSOCK", "WAYLAND_SOCKET",
                            CLOCK_VARIABLE, "DBUS_SESSION_BUS_ADDRESS")}
        env.update(XDG_RUNTIME_DIR=self.runtime, WAYLAND_DISPLAY=self.socket)
        env.update({k: str(v) for k, v in extra.items()})
        return env

    def globals(self):
        """The interfaces of the globals the compositor offers."""
        out = run_command(["wayland-info"], env=self.env()).stdout.decode(errors="replace")
        names = set()
        for line in out.splitlines():
            if "interface: '" in line:
                names.add(line.split("interface: '")[1].split("'")[0])
        return names

    def screenshot(self, name="shot", output=None):
        """A screenshot through grim, of the layout or of one output."""
        path = os.path.join(self.dir, f"{name}-{time.monotonic_ns()}.png")
        run_command(["grim", *(["-o", output] if output else []), path], env=self.env())
        return Image(path)

    def type(self, *keys, modifier=None, text=None):
        """Types through wtype's virtual keyboard, after the 300 ms it
        waits for a new keyboard to reach the clients: `text`, then each
        key a name for -k (Tab, Escape, Return, q), all with `modifier`
        (shift, ctrl) held."""
        args = ["wtype", "-s", "300"]
        if text:
            args.append(text)
        if modifier:
            args += ["-M", modifier]
        for key in keys:
            args += ["-k", key]
        if modifier:
            args += ["-m", modifier]
        run_command(args, env=self.env())

    @contextlib.contextmanager
    def keyboard(self):
        """A keyboard on the seat while the block runs, as a person's
        machine has one: a wtype that waits without typing (a headless
        compositor has none of its own). The clients see it as soon as the
        compositor has it."""
        process = subprocess.Popen(["wtype", "-s", "3600000", "-k", "Tab"], env=self.env(),
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, start_new_session=True)
        try:
            yield process
        finally:
            kill_group(process)

    def pointer(self, *steps):
        """Moves and clicks the virtual pointer: steps as qm-wl-pointer reads
        them ("motion", "40", "0", "button", "left"), after the 300 ms that
        wtype waits too: the clients bind the seat's new pointer when the
        compositor tells them of it, and miss what comes before."""
        run_command([helper("pointer"), "wait", "300", *map(str, steps)], env=self.env())

    def lock(self):
        """swaylock over everything, in LOCK_COLOUR, without its indicator,
        run as the compositor's user (whose password it then takes)."""
        colour = "%02x%02x%02x" % LOCK_COLOUR
        self._locks += 1
        return self.start_client(self.as_user(["swaylock", "-u", "-c", colour]),
                                 f"swaylock-{self._locks}", HOME=self.home)

    def unlock(self, locker, password):
        """Types `password` and Return into swaylock (started by `lock`);
        its exit code once it has ended, or None once it has said the
        password was wrong. The keyboard that typed stays on the seat until
        the compositor closes: swaylock 1.8 ends at its start ("Unknown
        keymap format 0") on a seat whose last keyboard to type has gone,
        which a person's seat never is."""
        def said():
            with open(locker.log_path, errors="replace") as log:
                return log.read()
        refusals = said().count("pam_authenticate failed")
        self.start_client(["wtype", "-s", "300", password, "-k", "Return", "-s", "3600000"],
                          f"unlock-{time.monotonic_ns()}")

        def answer():
            if locker.poll() is not None:
                return ("ended", locker.returncode)
            if said().count("pam_authenticate failed") > refusals:
                return ("refused", None)
            return None
        return wait_until(answer, START_TIMEOUT, "swaylock's answer to the password")[1]

    def start_client(self, args, name, **env):
        """A client of the compositor, in a process group of its own,
        ended with the compositor; its output in a log of the folder."""
        log = open(os.path.join(self.dir, f"{name}.log"), "w")
        process = subprocess.Popen(args, env=self.env(**env), stdin=subprocess.DEVNULL,
                                   stdout=log, stderr=log, start_new_session=True)
        process.log_path = log.name
        self._children.append((process, log))
        return process

    def saver(self, args=(), clock_ms=None, **env):
        if clock_ms is not None:
            env[CLOCK_VARIABLE] = clock_ms
        return Saver(self, args, env)

    def close(self):
        for process, log in self._children:
            kill_group(process)
            log.close()
        if self.process:
            kill_group(self.process)
        if self._log:
            self._log.close()
        remove_scratch(self.dir)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class Sway(_Compositor):
    """A headless sway with `outputs` outputs of OUTPUT_SIZE side by side
    (HEADLESS-1, HEADLESS-2, ...), nothing on them but sway's grey (or
    black), and the `config_lines` given."""

    def __init__(self, name, outputs=1, config_lines=(), user=None):
        super().__init__(name, user)
        config = os.path.join(self.dir, "sway.conf")
        with open(config, "w") as f:
            f.write("default_border none\n")
            for line in config_lines:
                f.write(line + "\n")
            for i in range(1, 5):
                f.write(f"output HEADLESS-{i} mode {OUTPUT_SIZE[0]}x{OUTPUT_SIZE[1]} "
                        f"position {(i - 1) * OUTPUT_SIZE[0]} 0\n")
        os.chmod(config, 0o644)
        try:
            self._start(["sway", "-c", config], {"WLR_HEADLESS_OUTPUTS": str(outputs)})
            ipc = wait_until(lambda: [n for n in os.listdir(self.runtime) if n.startswith("sway-ipc")],
                             START_TIMEOUT, "sway's IPC socket")
            self.swaysock = os.path.join(self.runtime, ipc[0])
            wait_until(lambda: len(self.outputs()) == outputs, START_TIMEOUT,
                       f"sway's {outputs} outputs")
            # What an output that shows nothing shows: sway 1.7's grey, sway
            # 1.10's black.
            blank = self.screenshot("blank", "HEADLESS-1")
            self.empty = blank.pixel(blank.width // 2, blank.height // 2)
        except BaseException:
            self.close()
            raise

    def version(self):
        """sway's version as a tuple (1, 7) or (1, 10)."""
        out = run_command(["sway", "--version"]).stdout.decode()
        numbers = out.split("version")[1].strip().split()[0].split("-")[0].split(".")
        return tuple(int(n) for n in numbers[:2])

    def swaymsg(self, *args, check=True):
        env = self.env(SWAYSOCK=self.swaysock)
        try:
            return run_command(["swaymsg", *args], env=env, check=check).stdout.decode()
        except AssertionError as e:
            # A compositor that has gone says how, for a failure to tell.
            if self.process.poll() is None:
                raise
            raise AssertionError(f"{e}; sway ended ({self.process.returncode}): "
                                 f"{self.log()[-3000:]}") from None

    def outputs(self):
        """The names of the active outputs."""
        import json
        out = json.loads(self.swaymsg("-r", "-t", "get_outputs"))
        return [o["name"] for o in out if o.get("active")]

    def remove_output(self, name):
        """Removes an output: `unplug` where sway has it (1.10), `disable`
        elsewhere. True once it is gone; False where this sway cannot (sway
        1.7 fails to commit a headless output's disable, and has no unplug):
        it is then given a few seconds to go."""
        for command in ("unplug", "disable"):
            if '"success": true' not in self.swaymsg(f"output {name} {command}", check=False):
                continue
            with contextlib.suppress(AssertionError):
                return wait_until(lambda: name not in self.outputs(), 5.0, f"{name} gone")
        return False

    def frames_requested(self, saver):
        """The frames a saver run with WAYLAND_DEBUG=1 has asked for (its
        wl_surface.frame requests)."""
        return sum(self.frames_by_surface(saver).values())

    def frames_by_surface(self, saver):
        """The frames each of a saver's surfaces has asked for, by the
        surface's object id (run with WAYLAND_DEBUG=1)."""
        # libwayland 1.21 writes objects as wl_surface@12, 1.23 as
        # wl_surface#12.
        counts = {}
        for surface in re.findall(r"-> wl_surface[@#](\d+)\.frame\(", saver.output()):
            counts[surface] = counts.get(surface, 0) + 1
        return counts

    def surfaces_destroyed(self, saver):
        """How many surfaces a saver run with WAYLAND_DEBUG=1 has destroyed."""
        return len(re.findall(r"-> wl_surface[@#]\d+\.destroy\(", saver.output()))

    def inhibitor(self):
        """The idle-inhibiting window, once it is shown."""
        log_path = os.path.join(self.dir, "inhibitor.log")
        process = self.start_client([helper("inhibitor")], "inhibitor")

        def shown():
            if process.poll() is not None:
                raise AssertionError(f"qm-wl-inhibitor ended: {open(log_path).read()}")
            with open(log_path) as log:
                return "inhibiting" in log.read()
        wait_until(shown, START_TIMEOUT, "the idle-inhibiting window")
        return process


class Cage(_Compositor):
    """cage, a compositor without layer-shell, running quellmoor-wayland
    `args` as its one client, nested in `sway` (cage's output is a window
    there, filling sway's output): sway's screenshots show what cage shows,
    and keys typed into sway reach cage's client. The saver's exit is
    cage's, and written to a file of the folder."""

    def __init__(self, name, sway, args=(), clock_ms=None, **env):
        super().__init__(name)
        wrapper = os.path.join(self.dir, "saver.sh")
        self.saver_log = os.path.join(self.dir, "saver.log")
        self.status_path = os.path.join(self.dir, "saver.status")
        if clock_ms is not None:
            env[CLOCK_VARIABLE] = clock_ms
        clock = "".join(f"export {name}='{value}'\n" for name, value in env.items())
        # A copy cage's user can run: the build may lie where it cannot.
        program = os.path.join(self.dir, "quellmoor-wayland")
        shutil.copy(saver_path(), program)
        os.chmod(program, 0o755)
        quoted = " ".join(f"'{a}'" for a in [program, *args])
        with open(wrapper, "w") as f:
            f.write(f"#!/bin/sh\n{clock}{quoted} >{self.saver_log} 2>&1\n"
                    f"echo $? >{self.status_path}\n")
        os.chmod(wrapper, 0o755)
        for path in (self.saver_log, self.status_path):
            open(path, "w").close()
            os.chown(path, self.uid, self.uid)
        try:
            self._start(["cage", "--", wrapper],
                        {"WLR_BACKENDS": "wayland",
                         "WAYLAND_DISPLAY": os.path.join(sway.runtime, sway.socket)})
        except BaseException:
            self.close()
            raise

    def saver_status(self):
        """The saver's exit status, once it has ended; none before."""
        with open(self.status_path) as f:
            text = f.read().strip()
        return int(text) if text else None

    def saver_output(self):
        with open(self.saver_log, errors="replace") as f:
            return f.read()


def requests(log, interface, request):
    """The `request`s of `interface` objects in a WAYLAND_DEBUG=1 log, each
    its text of arguments."""
    # libwayland 1.21 writes objects as wl_pointer@12, 1.23 as wl_pointer#12.
    return re.findall(rf"-> {interface}[@#]\d+\.{request}\(([^)]*)\)", log)


def said(log):
    """What a program wrote beside WAYLAND_DEBUG's lines."""
    return [line for line in log.splitlines() if line.strip() and not line.startswith("[")]


class Saver(Program):
    """One run of quellmoor-wayland under a compositor."""

    def __init__(self, compositor, args, env):
        super().__init__(saver_path(), args, compositor.env(**env), compositor.dir, "saver")

    def cpu_seconds(self):
        """CPU seconds used so far, its threads' included (user + system)."""
        return cpu_seconds(self.process.pid)

    def cpu_rate(self, seconds=2.0):
        """CPU seconds a second over the next `seconds`."""
        return cpu_rate(self.cpu_seconds, seconds)

    def waits(self):
        """Whether its main thread waits in poll with no time-out (from
        /proc/PID/syscall): with nothing shown and nothing due, as an
        --idle waiter between shows."""
        with open(f"/proc/{self.process.pid}/syscall") as f:
            fields = f.read().split()
        # poll(fds, n, -1) (an int: the kernel shows its 32 bits, or all 64
        # sign-extended), or ppoll(fds, n, NULL, ...) where libc uses it.
        return ((fields[0] == "7" and int(fields[3], 16) & 0xffffffff == 0xffffffff) or
                (fields[0] == "271" and int(fields[3], 16) == 0))


def cpu_rate(cpu_seconds, seconds=2.0):
    """CPU seconds a second that `cpu_seconds()` grows by over `seconds`."""
    start_cpu, start = cpu_seconds(), time.monotonic()
    time.sleep(seconds)
    return (cpu_seconds() - start_cpu) / (time.monotonic() - start)


def shown_saver(test, compositor, args=(), **env):
    """A saver run under `compositor` with `args`, once the scene shows;
    ended when the unittest case `test` ends."""
    saver = compositor.saver(args, **env)
    test.addCleanup(saver.kill)
    wait_for_scene(compositor, f"quellmoor-wayland {' '.join(args)} on the screen")
    return saver


def wait_for_scene(compositor, what, output=None, name="saver"):
    """The first screenshot (of the layout or one output) that shows the
    scene; fails after START_TIMEOUT with the last one's faults."""
    last = {}

    def shot():
        image = compositor.screenshot(name, output)
        last["faults"] = shows_scene(image)
        return image if not last["faults"] else None
    try:
        return wait_until(shot, START_TIMEOUT, what, interval=0.1)
    except AssertionError as e:
        raise AssertionError(f"{e}; the last screenshot: {last.get('faults')}")
