"""The Debian release the tests run on, and the programs only some releases
have (labwc is in Debian 13's archive, not in Debian 12's, say).

`require(program, package)` returns quietly where the program is installed.
Where it is not, the test is skipped with the reason when the release's
archive has no such package; when the archive has it, the program should
have been installed (tools/setup.sh installs it), so under CI
(`CI=true`) the test fails, and elsewhere it is skipped saying what to
install. Tests that call it are registered RELEASE_DEPENDENT
(cmake/TestGroups.cmake), so that CI takes the first kind of skip.
"""

import os
import shutil
import subprocess
import unittest


def release():
    """The release's name and version as /etc/os-release gives them, as in
    "Debian 12 (bookworm)"."""
    fields = {}
    try:
        with open("/etc/os-release") as f:
            for line in f:
                key, _, value = line.strip().partition("=")
                fields[key] = value.strip('"')
    except OSError:
        return "this system"
    name = fields.get("NAME", "Linux").split()[0]
    version = fields.get("VERSION_ID", "")
    codename = fields.get("VERSION_CODENAME", "")
    return f"{name} {version} ({codename})" if codename else f"{name} {version}".strip()


def in_archive(package):
    """Whether the release's apt archive offers `package`; None where there
    is no apt to ask."""
    if shutil.which("apt-cache") is None:
        return None
    out = subprocess.run(["apt-cache", "policy", package], capture_output=True, text=True,
                         env={**os.environ, "LC_ALL": "C"}).stdout
    for line in out.splitlines():
        if line.strip().startswith("Candidate:"):
            return line.split(":", 1)[1].strip() != "(none)"
    return False


def require(program, package):
    """Skips (or under CI fails) the calling test where `program` is
    missing, as the module's description says."""
    if shutil.which(program):
        return
    offered = in_archive(package)
    if offered is False:
        raise unittest.SkipTest(f"{program} is not in {release()}'s archive ({package})")
    why = f"{program} is not installed: tools/setup.sh installs {package}"
    if os.environ.get("CI") == "true":
        raise AssertionError(f"under CI every program the release offers is installed; {why}")
    raise unittest.SkipTest(why)
