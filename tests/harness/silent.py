"""Servers that take a client's connection and never answer, or answer
only what the test tells them to: the X server or compositor that leaves a
client stuck in its first round trip, for ever.

`SilentSocket` is such a Unix socket; `first_bytes` waits until a client
has connected and sent what it now waits on an answer to, and says no when
the client ends first; `answer` sends that client bytes, `hang_up` closes
every connection. `SilentXServer` is one at a free X display number (its
lock file taken as an X server takes it, so that no X server the other
tests start takes the number meanwhile), with the X server's two answers to
a connection's setup, `x_refusal` and `x_acceptance`; `SilentCompositor` one
in a runtime folder of its own (`env` gives XDG_RUNTIME_DIR and
WAYLAND_DISPLAY).
"""

import contextlib
import os
import shutil
import socket
import struct
import tempfile
import time

from harness.process import START_TIMEOUT

X_SOCKETS = "/tmp/.X11-unix"


class SilentSocket:
    """A listening Unix socket at `path` that answers nobody. Use as a
    context manager: the socket and its connections go with it."""

    def __init__(self, path):
        self.path = path
        self._listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self._listener.bind(path)
        self._listener.listen(16)
        self._listener.setblocking(False)
        self._clients = []

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def first_bytes(self, alive, timeout=START_TIMEOUT):
        """What the next client to connect sends first, once it has sent
        something; its connection stays open and unanswered. Fails when
        `alive()` turns false first, or at the timeout."""
        deadline = time.monotonic() + timeout
        client = None
        while time.monotonic() < deadline:
            if client is None:
                with contextlib.suppress(BlockingIOError):
                    client, _ = self._listener.accept()
                    client.setblocking(False)
                    self._clients.append(client)
            if client is not None:
                with contextlib.suppress(BlockingIOError):
                    data = client.recv(4096)
                    if data:
                        return data
                    raise AssertionError("the client closed its connection without a word")
            if not alive():
                raise AssertionError("the client ended before it sent anything"
                                     if client else "the client ended without connecting")
            time.sleep(0.01)
        raise AssertionError(f"no client sent anything within {timeout:.0f} s")

    def answer(self, data):
        """Sends `data` to the client that connected last."""
        client = self._clients[-1]
        client.setblocking(True)
        client.sendall(data)
        client.setblocking(False)

    def hang_up(self):
        for client in self._clients:
            client.close()
        self._clients = []

    def close(self):
        self.hang_up()
        self._listener.close()
        with contextlib.suppress(FileNotFoundError):
            os.unlink(self.path)


def _abstract_x_sockets():
    """The X sockets in Linux's abstract namespace, as /proc lists them."""
    with open("/proc/net/unix") as f:
        names = [line.split()[-1] for line in f if len(line.split()) > 7]
    return {name for name in names if name.startswith("@" + X_SOCKETS + "/X")}


class SilentXServer(SilentSocket):
    """A silent socket at /tmp/.X11-unix/XN for a display number N that no
    X server has; `display` is ":N"."""

    def __init__(self, first=300, last=999):
        os.makedirs(X_SOCKETS, mode=0o1777, exist_ok=True)
        taken = _abstract_x_sockets()
        for number in range(first, last + 1):
            if f"@{X_SOCKETS}/X{number}" in taken or os.path.exists(f"{X_SOCKETS}/X{number}"):
                continue
            lock = f"/tmp/.X{number}-lock"
            try:
                descriptor = os.open(lock, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o444)
            except FileExistsError:
                continue
            # As an X server writes it: its process, which runs as long as
            # the socket is there.
            os.write(descriptor, b"%10d\n" % os.getpid())
            os.close(descriptor)
            self._lock = lock
            self.display = f":{number}"
            try:
                super().__init__(f"{X_SOCKETS}/X{number}")
            except BaseException:
                os.unlink(lock)
                raise
            return
        raise AssertionError(f"no free X display number from {first} to {last}")

    def close(self):
        super().close()
        with contextlib.suppress(FileNotFoundError):
            os.unlink(self._lock)


def _padded(data):
    return data + b"\0" * (-len(data) % 4)


def x_refusal(reason):
    """The X server's answer to a connection's setup that refuses it
    (X11 protocol, "Connection Setup": Failed), giving `reason`."""
    reason = reason[:255]
    return struct.pack("<BBHHH", 0, len(reason), 11, 0, len(_padded(reason)) // 4) + _padded(reason)


def x_acceptance(width=640, height=480):
    """The X server's answer to a connection's setup that accepts it
    (Success): one screen of `width` x `height` at depth 24, with one
    TrueColor visual."""
    vendor = _padded(b"Quellmoor tests")
    formats = struct.pack("<BBB5x", 24, 32, 32)
    visual = struct.pack("<IBBHIII4x", 0x21, 4, 8, 256, 0xff0000, 0x00ff00, 0x0000ff)
    depth = struct.pack("<BxH4x", 24, 1) + visual
    screen = struct.pack("<IIIIIHHHHHHIBBBB", 0x1e0, 0x20, 0xffffff, 0, 0, width, height,
                         width // 4, height // 4, 1, 1, 0x21, 0, 0, 24, 1) + depth
    body = (struct.pack("<IIIIHHBBBBBBBB4x", 0, 0x200000, 0x1fffff, 256, len(b"Quellmoor tests"),
                        65535, 1, 1, 0, 0, 32, 32, 8, 255)
            + vendor + formats + screen)
    return struct.pack("<BxHHH", 1, 11, 0, len(body) // 4) + body


class SilentCompositor(SilentSocket):
    """A silent Wayland socket in a runtime folder of its own."""

    NAME = "wayland-silent"

    def __init__(self):
        # Under the system's temporary folder: a socket's path has at most
        # 107 bytes.
        self.runtime_dir = tempfile.mkdtemp(prefix="qm-silent-")
        os.chmod(self.runtime_dir, 0o700)
        super().__init__(os.path.join(self.runtime_dir, self.NAME))

    def env(self):
        return {"XDG_RUNTIME_DIR": self.runtime_dir, "WAYLAND_DISPLAY": self.NAME}

    def close(self):
        super().close()
        shutil.rmtree(self.runtime_dir, ignore_errors=True)
