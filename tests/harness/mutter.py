"""GNOME's compositor for the tests: a headless Mutter with virtual monitors,
started as an unprivileged user with a runtime folder of its own (as
harness.sway starts sway), inside a session bus of its own.

`Mutter` runs `dbus-run-session` with the tests' bus configuration (which
lets root's clients in beside the compositor's user), PipeWire and
WirePlumber on that bus, and `mutter --headless` with `monitors` virtual
monitors of OUTPUT_SIZE (Meta-0, Meta-1, ...). Its D-Bus interfaces are
reached through the test build's qm-wl-mutter, held open for Mutter's life
(a remote-desktop or screen-cast session ends with its connection):
`screenshot` is the last frame of a monitor's ScreenCast stream, which
GStreamer's pipewiresrc takes up for Mutter's life, `key` a key pressed and released through
RemoteDesktop (a keyboard on the seat from the start, as a person's
machine has one), `gnome_session` gnome-session with an empty session on a
private system bus, `inhibit` an idle inhibitor held through it
(gnome-session-inhibit), `session_stand_in` a stand-in for gnome-session
that says idle is inhibited (Mutter itself holds its idle watches back
while gnome-session's own inhibitors are held), `add_monitor` and `remove_monitor` a virtual
monitor more, made by a screen cast of its own. The bus would start a
stand-in for gnome-session by D-Bus activation, which `activated` tells
of: nothing may start it. Clients get the bus in `env()` beside the
compositor's socket; `saver()` runs quellmoor-wayland there.
"""

import contextlib
import os
import re
import select
import subprocess
import time

from harness.build import _built, env_value
from harness.images import Image
from harness.process import COMMAND_TIMEOUT, START_TIMEOUT, kill_group, run_command, wait_until
from harness.sway import COMPOSITOR_UID, OUTPUT_SIZE, _Compositor

# A bus of the tests' own: any user may connect (the compositor runs as
# COMPOSITOR_UID, the tests and their saver as root).
BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>{kind}</type>
  <listen>unix:path={path}</listen>
  <auth>EXTERNAL</auth>
  {services}
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""
# A stand-in for gnome-session that the session bus would start by D-Bus
# activation, were it asked to: it only leaves a mark that it was.
ACTIVATED_SERVICE = """[D-BUS Service]
Name=org.gnome.SessionManager
Exec=/bin/sh -c 'echo started >> {mark}'
"""
# gnome-session's empty session: nothing started but gnome-session itself.
SESSION_NAME = "quellmoor-tests"
# The interfaces of Mutter's that the tests and the saver use.
MUTTER_NAMES = ("org.gnome.Mutter.RemoteDesktop", "org.gnome.Mutter.ScreenCast",
                "org.gnome.Mutter.IdleMonitor")
# evdev's code of the A key.
KEY_A = 30
# How long a screen cast's first recorder is given before it is started
# again (doubled each time; the wait for the first frame is START_TIMEOUT).
RECORDER_PATIENCE = 5.0


def gnome_session_path():
    return env_value("QUELLMOOR_GNOME_SESSION")


class Mutter(_Compositor):
    """A headless Mutter with `monitors` virtual monitors and its session
    bus, PipeWire and D-Bus hands, as the module's description says."""

    def __init__(self, name, monitors=2):
        super().__init__(name)
        self.monitors = [f"Meta-{i}" for i in range(monitors)]
        self.bus = os.path.join(self.runtime, "bus")
        self._hands = None
        self._frames = {}
        try:
            services = os.path.join(self.dir, "services")
            os.mkdir(services)
            self.activation_mark = os.path.join(self.runtime, "activated")
            self._write(os.path.join(services, "org.gnome.SessionManager.service"),
                        ACTIVATED_SERVICE.format(mark=self.activation_mark))
            config = self._write("session.conf", BUS_CONFIG.format(
                kind="session", path=self.bus, services=f"<servicedir>{services}</servicedir>"))
            size = "x".join(map(str, OUTPUT_SIZE))
            script = self._write("mutter.sh", (
                "#!/bin/sh\n"
                "pipewire &\n"
                "wireplumber &\n"
                f"exec mutter --headless --wayland --no-x11 --wayland-display wayland-0 "
                + " ".join(f"--virtual-monitor {size}" for _ in self.monitors) + "\n"), 0o755)
            self._start(["dbus-run-session", f"--config-file={config}", "--", script])
            log = open(os.path.join(self.dir, "qm-wl-mutter.log"), "w")
            self._hands = subprocess.Popen(
                [_built(env_value("QUELLMOOR_WL_MUTTER"))], env=self.env(),
                stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=log, text=True,
                start_new_session=True)
            self._children.append((self._hands, log))
            # Its socket comes before its names on the bus.
            for name in MUTTER_NAMES:
                wait_until(lambda: self._ask(f"owned {name}") == "true", START_TIMEOUT,
                           f"Mutter's {name} on the bus")
            self._ask("keyboard")
            # Mutter puts the session's keyboard on the seat at its first
            # key; pressed here, before any client, it is there from now on.
            self.key()
            wait_until(lambda: os.path.exists(os.path.join(self.runtime, "pipewire-0")),
                       START_TIMEOUT, "PipeWire's socket")
            self._record(self.monitors)
        except BaseException:
            self.close()
            raise

    def _write(self, name, text, mode=0o644):
        path = os.path.join(self.dir, name)
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, mode)
        return path

    def _ask(self, command, timeout=COMMAND_TIMEOUT):
        """One command to qm-wl-mutter, and its one line of answer."""
        self._hands.stdin.write(command + "\n")
        self._hands.stdin.flush()
        # It writes its one line whole, so a line is there once anything is.
        if not select.select([self._hands.stdout], [], [], timeout)[0]:
            raise AssertionError(f"timed out after {timeout:.0f} s waiting for qm-wl-mutter's "
                                 f"answer to {command}")
        answer = self._hands.stdout.readline().strip()
        if not answer or answer.startswith("error:"):
            raise AssertionError(f"qm-wl-mutter {command}: {answer or 'no answer'}; "
                                 f"Mutter's log: {self.log()[-2000:]}")
        return answer

    def env(self, **extra):
        env = super().env(**extra)
        env["DBUS_SESSION_BUS_ADDRESS"] = f"unix:path={self.bus}"
        return env

    def _record(self, monitors):
        """A screen cast of `monitors`, each stream's frames written by a
        pipewiresrc that runs for Mutter's life, the last two kept: Mutter
        sends a frame only when the picture changes (and the first as the
        stream is taken up, which a consumer started for each screenshot
        missed now and then), so the last frame is what the monitor
        shows."""
        answer = self._ask("cast " + " ".join(monitors), timeout=START_TIMEOUT)
        recorders = {}

        def record(monitor, node):
            recorders[monitor] = (self.start_client(
                ["gst-launch-1.0", "-q", "pipewiresrc", f"path={node}", "!",
                 f"video/x-raw,format=BGRx,width={OUTPUT_SIZE[0]},height={OUTPUT_SIZE[1]}", "!",
                 "multifilesink", f"location={self._frames[monitor]}/%08d.bgrx", "max-files=2"],
                f"recorder-{monitor}-{len(os.listdir(self.dir))}"), time.monotonic())

        nodes = dict(pair.split("=") for pair in answer.split())
        for monitor, node in nodes.items():
            self._frames[monitor] = os.path.join(self.dir, f"frames-{monitor}")
            os.mkdir(self._frames[monitor])
            record(monitor, node)
        patience = {monitor: RECORDER_PATIENCE for monitor in nodes}

        def first_frame(monitor):
            # Mutter sends its first frame as a consumer takes the stream
            # up; a recorder that could not connect yet (PipeWire still
            # coming up: "Failed to connect to PipeWire") ends at once, and
            # one that took the stream up before its buffers were ready may
            # never see that frame, the monitor showing nothing that
            # changes. Either is started again, each time with twice the
            # patience, so that a slow machine's first frame is not cut off.
            if self._last_frame(monitor):
                return True
            recorder, started = recorders[monitor]
            ended = recorder.poll() is not None
            if ended or time.monotonic() - started > patience[monitor]:
                if not ended:
                    kill_group(recorder)
                    patience[monitor] *= 2
                record(monitor, nodes[monitor])
            return False
        def said(monitor):
            recorder, _ = recorders[monitor]
            with open(recorder.log_path, errors="replace") as f:
                return f"{recorder.log_path}: {f.read()[-500:]!r}"
        for monitor in monitors:
            try:
                wait_until(lambda: first_frame(monitor), START_TIMEOUT, f"{monitor}'s first frame")
            except AssertionError as e:
                raise AssertionError(f"{e}; its recorder's patience at last {patience[monitor]} s, "
                                     f"the last recorder's log {said(monitor)}") from None

    def _last_frame(self, monitor):
        """The last whole frame of a monitor's stream, as BGRx bytes; none
        before the first."""
        size = OUTPUT_SIZE[0] * OUTPUT_SIZE[1] * 4
        for name in sorted(os.listdir(self._frames[monitor]), reverse=True):
            # The newest may be half written, or gone once two more came.
            with contextlib.suppress(FileNotFoundError):
                with open(os.path.join(self._frames[monitor], name), "rb") as f:
                    data = f.read()
                if len(data) == size:
                    return data
        return None

    def screenshot(self, name="shot", output=None):
        """What a monitor (the first where none is named) shows: the last
        frame of its screen cast."""
        monitor = output or self.monitors[0]
        bgrx = wait_until(lambda: self._last_frame(monitor), START_TIMEOUT, f"a frame of {monitor}")
        rgb = bytearray(OUTPUT_SIZE[0] * OUTPUT_SIZE[1] * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = bgrx[2::4], bgrx[1::4], bgrx[0::4]
        return Image.from_pixels(f"{name} of {monitor} in {self.dir}", *OUTPUT_SIZE, bytes(rgb))

    def output_names(self):
        """The monitors' names as the compositor tells its clients
        (xdg-output, through wayland-info)."""
        out = run_command(["wayland-info"], env=self.env()).stdout.decode(errors="replace")
        return re.findall(r"\bname: '([^']+)'", out)

    def add_monitor(self):
        """A virtual monitor of OUTPUT_SIZE more, added as a screen cast of
        its own is taken up; its name once Mutter has it."""
        node = self._ask("virtual", timeout=START_TIMEOUT)
        self._virtual = self.start_client(
            ["gst-launch-1.0", "-q", "pipewiresrc", f"path={node}", "!",
             f"video/x-raw,width={OUTPUT_SIZE[0]},height={OUTPUT_SIZE[1]}", "!", "fakesink"],
            "virtual-monitor")
        name = f"Meta-{len(self.monitors)}"
        wait_until(lambda: name in self.output_names(), START_TIMEOUT, f"the added {name}")
        self._record([name])
        self.monitors.append(name)
        return name

    def remove_monitor(self, name):
        """Removes the monitor add_monitor added."""
        self._ask("unvirtual")
        kill_group(self._virtual)
        self.monitors.remove(name)
        wait_until(lambda: name not in self.output_names(), START_TIMEOUT, f"{name} gone")

    def key(self, code=KEY_A):
        """A key pressed and released on the seat's keyboard."""
        self._ask(f"key {code}")

    def activated(self):
        """Whether anything on the bus asked for gnome-session in a way
        that starts it by D-Bus activation (its stand-in left its mark)."""
        return os.path.exists(self.activation_mark)

    def inhibited(self):
        """gnome-session's IsInhibited(idle): "true", "false", or "none"
        where gnome-session is not on the bus."""
        return self._ask("inhibited")

    @contextlib.contextmanager
    def gnome_session(self):
        """gnome-session with an empty session while the block runs, on a
        system bus of its own (it needs one; the machine's is left alone)."""
        system_bus = os.path.join(self.runtime, "system_bus")
        config = self._write("system.conf", BUS_CONFIG.format(kind="system", path=system_bus,
                                                              services=""))
        sessions = os.path.join(self.home, ".config", "gnome-session", "sessions")
        os.makedirs(sessions, exist_ok=True)
        self._write(os.path.join(sessions, f"{SESSION_NAME}.session"),
                    "[GNOME Session]\nName=Quellmoor tests\nRequiredComponents=\n")
        for d in (os.path.join(self.home, ".config"), os.path.join(self.home, ".config", "gnome-session"),
                  sessions):
            os.chown(d, COMPOSITOR_UID, COMPOSITOR_UID)
        script = self._write("gnome-session.sh", (
            "#!/bin/sh\n"
            f"dbus-daemon --config-file={config} --nofork &\n"
            f"while [ ! -S {system_bus} ]; do sleep 0.05; done\n"
            f"exec {gnome_session_path()} --session={SESSION_NAME}\n"), 0o755)
        env = self.env(DBUS_SYSTEM_BUS_ADDRESS=f"unix:path={system_bus}",
                       XDG_CONFIG_HOME=os.path.join(self.home, ".config"), HOME=self.home)
        log = open(os.path.join(self.dir, "gnome-session.log"), "w")
        process = subprocess.Popen(
            ["setpriv", f"--reuid={COMPOSITOR_UID}", f"--regid={COMPOSITOR_UID}",
             "--clear-groups", script], env=env, stdin=subprocess.DEVNULL, stdout=log,
            stderr=subprocess.STDOUT, start_new_session=True, cwd=self.home)
        try:
            def up():
                if process.poll() is not None:
                    with open(log.name, errors="replace") as f:
                        raise AssertionError(f"gnome-session ended ({process.returncode}): "
                                             f"{f.read()[-2000:]}")
                return self.inhibited() != "none"
            wait_until(up, START_TIMEOUT, "gnome-session on the bus")
            yield process
        finally:
            kill_group(process)
            log.close()

    @contextlib.contextmanager
    def session_stand_in(self):
        """While the block runs, a stand-in for gnome-session that says idle
        is inhibited to whoever asks, without Mutter holding its idle
        watches back as it does for gnome-session's own inhibitors: what
        the saver does with the answer alone. The block is given the call
        that ends it sooner."""
        process = self.start_client([_built(env_value("QUELLMOOR_WL_MUTTER")), "stand-in"],
                                    "stand-in")

        def end():
            kill_group(process)
            wait_until(lambda: self.inhibited() == "none", START_TIMEOUT, "the stand-in gone")
        try:
            wait_until(lambda: self.inhibited() == "true", START_TIMEOUT, "the stand-in on the bus")
            yield end
        finally:
            end()

    @contextlib.contextmanager
    def inhibit(self):
        """An idle inhibitor of gnome-session's while the block runs, as a
        video player holds one; the block is given the call that lets it go
        sooner."""
        process = self.start_client(["gnome-session-inhibit", "--inhibit", "idle", "sleep", "3600"],
                                    "inhibit")

        def release():
            kill_group(process)
            wait_until(lambda: self.inhibited() != "true", START_TIMEOUT, "idle no longer inhibited")
        try:
            wait_until(lambda: self.inhibited() == "true", START_TIMEOUT, "idle inhibited")
            yield release
        finally:
            release()
