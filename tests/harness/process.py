"""Bounded waits, and the commands and processes a test starts.

Every wait of the tests is bounded by one of the limits here: a hung
program fails the test at one of them instead of hanging the run. They are
generous, since ctest runs several tests at once on a loaded machine.
Programs run in process groups of their own, so that ending one ends what
it started too. `Program` is one run of a built program the test watches,
its output in a log file of its own.
"""

import contextlib
import os
import signal
import subprocess
import tempfile
import threading
import time

START_TIMEOUT = 60.0      # a program comes up, a window or a dialog appears
END_TIMEOUT = 30.0        # a program ends once told to
COMMAND_TIMEOUT = 30.0    # one helper command (probe, xdotool, import)
PREPARE_TIMEOUT = 300.0   # making the prepared Wine prefix, waiting for its lock

# How long a program is watched after an input that must not end it. This
# is the one place where waiting stands for "nothing happened"; the saver
# draws hundreds of frames (and so reads its input many times) in it.
SETTLE_SECONDS = 1.5


def wait_until(predicate, timeout, what, interval=0.05):
    """Polls predicate until it returns something true; returns that value.
    Fails the test with `what` when the timeout passes first."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(interval)


def stays_alive(alive, seconds=SETTLE_SECONDS):
    """True if `alive()` still holds `seconds` from now; returns as soon as it
    does not."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if not alive():
            return False
        time.sleep(0.05)
    return alive()


def kill_group(process):
    """Ends `process`, started in a session of its own, with everything it
    started, and waits a moment for it to go."""
    with contextlib.suppress(ProcessLookupError):
        os.killpg(process.pid, signal.SIGKILL)
    with contextlib.suppress(subprocess.TimeoutExpired):
        process.wait(10)


def cpu_seconds(pid):
    """User and system time of every thread of a process so far, in
    seconds (from /proc/PID/stat)."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def run_command(args, env=None, timeout=COMMAND_TIMEOUT, check=True):
    """Runs a command to its end and returns its CompletedProcess. Output
    goes through files, not pipes: a wine command may start the prefix's
    background processes, which would hold a pipe open long after it."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        try:
            process = subprocess.Popen(args, env=env, stdin=subprocess.DEVNULL, stdout=out,
                                       stderr=err, start_new_session=True)
        except OSError as e:
            raise AssertionError(f"cannot run {args}: {e}")
        try:
            code = process.wait(timeout)
        except subprocess.TimeoutExpired:
            with contextlib.suppress(ProcessLookupError):
                os.killpg(process.pid, signal.SIGKILL)
            process.wait()
            raise AssertionError(f"{args[0]} did not finish within {timeout:.0f} s: {args}")
        out.seek(0)
        err.seek(0)
        done = subprocess.CompletedProcess(args, code, out.read(), err.read())
    if check and done.returncode != 0:
        raise AssertionError(f"{args} failed ({done.returncode}): "
                             f"standard error: {done.stderr.decode(errors='replace')[-2000:]!r}; "
                             f"standard output: {done.stdout.decode(errors='replace')[-500:]!r}")
    return done


class Program:
    """One run of a program in a session of its own, its standard output
    and error in a log `directory/name-<clock>.log`: its process, its
    output, its exit. Ended with what it started when the `with` ends."""

    def __init__(self, path, args, env, directory, name):
        self.args = list(args)
        self._command = os.path.basename(path)
        self.log_path = os.path.join(directory, f"{name}-{time.monotonic_ns()}.log")
        self._log = open(self.log_path, "w")
        self.process = subprocess.Popen([path, *self.args], env=env, stdin=subprocess.DEVNULL,
                                        stdout=self._log, stderr=self._log,
                                        start_new_session=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.kill()

    def alive(self):
        return self.process.poll() is None

    def output(self):
        with open(self.log_path, errors="replace") as log:
            return log.read()

    def wait(self, timeout=END_TIMEOUT):
        """Waits for the end; returns the exit code."""
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"{self._command} {' '.join(map(str, self.args))} did not end within "
                                 f"{timeout:.1f} s")

    def signal(self, number):
        self.process.send_signal(number)

    def timed_end(self, number):
        """Sends signal `number` and waits for the end; returns the exit
        code and the seconds from the signal to the end."""
        sent = time.monotonic()
        self.signal(number)
        code = self.wait()
        return code, time.monotonic() - sent

    def keeps_running(self, seconds=SETTLE_SECONDS):
        return stays_alive(self.alive, seconds)

    def kill(self):
        if self.alive():
            kill_group(self.process)
        with contextlib.suppress(Exception):
            self._log.close()


class Background:
    """A loop of a subclass's (`_run`) on a thread of its own for the life
    of a `with` block: it runs until `self._stop` is set, which the block's
    end does, and is given 5 s to return."""

    def __init__(self):
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)

    def __enter__(self):
        self._thread.start()
        return self

    def __exit__(self, *exc):
        self._stop.set()
        self._thread.join(5)

    def _run(self):
        raise NotImplementedError
