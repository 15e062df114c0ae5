"""What the release tests share: where the release made by the test
`release.make` lies, its version and time, and the two archives opened up.

Environment (set by tests/release/CMakeLists.txt):
  QUELLMOOR_RELEASE_DIR   the release's folder: dist/ (the files) and build/
  QUELLMOOR_VERSION       the CMake project's version
  QUELLMOOR_SUITE_BUILD   the build folder of the other tests
"""

import os
import subprocess
import zipfile

from harness.build import env_value

SOURCE_ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
PACKAGE = "quellmoor"
WAYLAND_PACKAGE = "quellmoor-wayland"
PACKAGES = (PACKAGE, WAYLAND_PACKAGE)


def version():
    return env_value("QUELLMOOR_VERSION")


def dist():
    return os.path.join(env_value("QUELLMOOR_RELEASE_DIR"), "dist")


def release_build():
    return os.path.join(env_value("QUELLMOOR_RELEASE_DIR"), "build")


def zip_path():
    return os.path.join(dist(), f"Quellmoor-{version()}-win64.zip")


def web_zip_path():
    return os.path.join(dist(), f"Quellmoor-{version()}-web.zip")


def deb_path(package=PACKAGE):
    """The release's Debian package of that name: the hack's, or the
    Wayland program's (WAYLAND_PACKAGE)."""
    arch = run("dpkg", "--print-architecture").strip()
    return os.path.join(dist(), f"{package}_{version()}_{arch}.deb")


def deb_paths():
    """Both of the release's Debian packages, the hack's first."""
    return [deb_path(package) for package in PACKAGES]


def release_of():
    """(commit, time) that tools/release.sh made the release of; the time
    is the one every member of the release carries."""
    with open(os.path.join(release_build(), "release-of")) as f:
        commit, epoch = f.read().split()
    return commit, int(epoch)


def source_date_epoch():
    return release_of()[1]


def run(*args, env=None, timeout=300, check=True):
    """Runs a command to its end; its standard output as text. A failure
    shows all it printed."""
    done = subprocess.run(args, env=env, capture_output=True, timeout=timeout)
    if check and done.returncode != 0:
        raise AssertionError(f"{' '.join(args)} ended with {done.returncode}:\n"
                             f"{done.stdout.decode(errors='replace')}"
                             f"{done.stderr.decode(errors='replace')}")
    return done.stdout.decode(errors="replace")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def zip_members(path):
    """{name: bytes} of a zip, and its entries in their order."""
    with zipfile.ZipFile(path) as z:
        infos = z.infolist()
        return {i.filename: z.read(i) for i in infos}, infos


def deb_members(path):
    """The data archive's entries of a package, as `tar tv` lists them:
    (mode, owner, time, name), in their order."""
    listing = run("sh", "-c", f'dpkg-deb --fsys-tarfile "{path}" | tar -tv --numeric-owner '
                  "--full-time", env=dict(os.environ, TZ="UTC"))
    entries = []
    for line in listing.splitlines():
        mode, owner, _size, day, clock, name = line.split(None, 5)
        entries.append((mode, owner, f"{day} {clock}", name.removeprefix("./")))
    return entries


def deb_files(path, into):
    """Unpacks a package's files into `into`; the paths of its files."""
    run("dpkg-deb", "-x", path, into)
    return sorted(os.path.relpath(os.path.join(d, f), into)
                  for d, _, files in os.walk(into) for f in files)


def deb_control_file(path, name):
    """A file of the package's control archive (control, md5sums, ...)."""
    done = subprocess.run(["sh", "-c", f'dpkg-deb --ctrl-tarfile "{path}" | tar -xOf - "./{name}"'],
                          capture_output=True, timeout=60)
    if done.returncode != 0:
        raise AssertionError(f"{path} has no {name}: {done.stderr.decode(errors='replace')}")
    return done.stdout


def deb_field(path, field):
    return run("dpkg-deb", "-f", path, field).strip()
