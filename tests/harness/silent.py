"""Servers that take a client's connection and never answer: the X server
or compositor that leaves a client stuck in its first round trip, for ever.

`SilentSocket` is such a Unix socket; `first_bytes` waits until a client
has connected and sent what it now waits on an answer to, and says no when
the client ends first. `SilentXServer` is one at a free X display number
(its lock file taken as an X server takes it, so that no X server the other
tests start takes the number meanwhile); `SilentCompositor` one in a
runtime folder of its own (`env` gives XDG_RUNTIME_DIR and WAYLAND_DISPLAY).
"""

import contextlib
import os
import shutil
import socket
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

    def close(self):
        for client in self._clients:
            client.close()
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
