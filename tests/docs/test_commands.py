"""Every command the README and docs/ give, as a reader copies it: each is
one the docs' own rules cover (a table below), so that a command that
drifts from the scripts, or a new one nobody checks, fails here.

- The quick ones run here as written, from the top of the checkout (the
  build folder `build/` standing for the build this suite made): the
  configure step of the Windows instructions, ctest's selections (listed
  with -N: each must select tests).
- The benchmarks are asked for their --help, which must take every option
  the docs pass (a benchmark runs for minutes; its figures are measured by
  hand).
- The run and test commands are CI's fresh root's own steps
  (tools/fresh-root.sh must name each; the page's URL parameters must be
  ones the page reads), and the release command is the suite's release.make.
- A Content-Security-Policy header is the one the page's strict-policy
  test serves the folder with.
- The listing step the README gives for XScreenSaver is the package's
  README.Debian's, to the letter (the release tests run that one).
- A systemctl --user command names the user unit the Wayland program's
  install puts in place, as the package's README.Debian gives it.
- The Wayland program's synopsis names only options, with their values,
  that the built program's --help names; the lines that start it on each
  desktop (swayidle's, its own --idle, its user unit's) are the Wayland
  package's README.Debian's, to the letter.
- A fuzz target's command names a target the build makes, with its seeds,
  and runs on them where the target is built.
"""

import ast
import glob
import os
import re
import shlex
import subprocess
import tempfile
import unittest

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILD = os.environ.get("QUELLMOOR_BUILD", os.path.join(SOURCE, "build"))
DOCUMENTS = ["README.md"] + sorted(
    os.path.relpath(p, SOURCE) for p in glob.glob(os.path.join(SOURCE, "docs", "*.md")))


def commands(path):
    """(line number, command) of each line of the document's code blocks:
    the lines indented by four spaces after a blank line."""
    found = []
    with open(os.path.join(SOURCE, path), encoding="utf-8") as f:
        lines = f.read().split("\n")
    in_block, previous = False, ""
    for number, line in enumerate(lines, 1):
        if line.startswith("    ") and line.strip() and (in_block or not previous.strip()):
            in_block = True
            found.append((number, line.strip()))
        elif line.strip():
            in_block = False
        previous = line
    return found


def in_checkout(command, timeout=120, env=None):
    """Runs `command` with bash at the top of the checkout, with the suite's
    build folder standing for `build` where the command names it; returns
    the finished process. (A command here never builds: the build is the
    one under test.)"""
    command = re.sub(r"(?<![\w/.-])build(?=/|\s|$)", BUILD, command)
    return subprocess.run(["bash", "-c", command], cwd=SOURCE, capture_output=True, text=True,
                          timeout=timeout, env={**os.environ, **(env or {})})


WAYLAND_PROGRAM = os.path.join(BUILD, "wayland", "quellmoor-wayland")
WAYLAND_README = os.path.join(SOURCE, "packaging", "debian", "quellmoor-wayland.README.Debian")
# The documents that give the Wayland program's start lines.
WAYLAND_DOCUMENTS = ["README.md", "docs/wayland.md"]


def wayland_start_lines(text):
    """The lines a document gives (in backquotes) to start the Wayland
    program on a desktop: through swayidle, with its own --idle, or its
    systemd user unit."""
    return [span for span in re.findall(r"`([^`\n]+)`", text)
            if "quellmoor-wayland" in span
            and ("swayidle " in span or re.search(r"--idle \d", span)
                 or "systemctl --user " in span)]


def page_parameters():
    """The URL parameters the page reads."""
    with open(os.path.join(SOURCE, "web", "page.js"), encoding="utf-8") as f:
        return set(re.findall(r"""\.(?:get|has)\(["'](\w+)["']\)""", f.read()))


def strict_policy():
    """The policy tests/web/test_strict_page.py serves the folder with."""
    with open(os.path.join(SOURCE, "tests", "web", "test_strict_page.py"), encoding="utf-8") as f:
        tree = ast.parse(f.read())
    return next(ast.literal_eval(node.value) for node in tree.body if isinstance(node, ast.Assign)
                and [t.id for t in node.targets if isinstance(t, ast.Name)] == ["STRICT"])


def fresh_root_steps():
    with open(os.path.join(SOURCE, "tools", "fresh-root.sh")) as f:
        return f.read()


class Commands(unittest.TestCase):

    def check(self, command):
        """What checks `command`, having checked it; None for a command no
        rule covers."""
        words = shlex.split(command)
        env = {}
        while words and re.fullmatch(r"[A-Z_]+=.*", words[0]):
            key, _, value = words.pop(0).partition("=")
            env[key] = value
        if command in ("tools/test.sh", "tools/run.sh", "tools/run-native.sh", "tools/run-web.sh"):
            steps = fresh_root_steps()
            script = command.split("/")[1].removesuffix(".sh")
            self.assertTrue(command in steps or f"{script}:" in steps,
                            f"CI's fresh root does not run {command}")
            return "CI's fresh root"
        if command == "tools/release.sh":
            with open(os.path.join(SOURCE, "tests", "release", "CMakeLists.txt")) as f:
                self.assertIn("tools/release.sh", f.read())
            return "the suite's release.make"
        if words[:1] == ["tools/run-web.sh"]:
            # Its arguments are the page's URL parameters; CI runs it.
            named = {w.partition("=")[0] for w in words[1:]}
            self.assertEqual(named - page_parameters(), set(), "parameters the page does not read")
            return "CI's fresh root, and the page's parameters"
        if len(words) >= 3 and words[:2] == ["tools/build.sh", "&&"] and words[2].startswith("tools/"):
            bench, options = words[2], [w for w in words[3:] if w.startswith("--")]
            done = in_checkout(f"{bench} --help")
            self.assertEqual(done.returncode, 0, done.stderr)
            for option in options:
                self.assertIn(option, done.stdout, f"{bench} takes no {option}")
            return "--help of the benchmark"
        if words[:1] == ["ctest"]:
            done = in_checkout(shlex.join(words) + " -N", env=env)
            self.assertEqual(done.returncode, 0, done.stderr)
            listed = re.search(r"Total Tests: (\d+)", done.stdout)
            self.assertTrue(listed and int(listed.group(1)) > 0, f"{command} selects no test")
            return "ctest -N"
        if words == ["cmake", "-S", ".", "-B", "build"]:
            with tempfile.TemporaryDirectory(prefix="docs-configure-") as build:
                done = in_checkout(f"cmake -S . -B {build}", timeout=300)
                self.assertEqual(done.returncode, 0, done.stdout[-2000:] + done.stderr)
            return "configured here"
        if words[:3] == ["cmake", "--build", "build"]:
            return "the build tools/build.sh makes"
        if command.startswith("Content-Security-Policy: "):
            self.assertEqual(command.partition(": ")[2], strict_policy(),
                             "not the policy the page's test serves it with")
            return "the policy of tests/web/test_strict_page.py"
        if words[:2] == ["systemctl", "--user"] and words[-1:] == ["quellmoor-wayland"]:
            # The unit the wayland component installs, by the name it has,
            # and the command as the package's read-me gives it.
            self.assertTrue(os.path.exists(os.path.join(SOURCE, "wayland",
                                                        "quellmoor-wayland.service")))
            with open(WAYLAND_README, encoding="utf-8") as f:
                self.assertIn(command, f.read(), "README.Debian gives the command")
            return "the user unit's name, and README.Debian"
        fuzz = re.fullmatch(r"build/fuzz/(\w+)_fuzz", words[0]) if words else None
        if fuzz:
            # A target the build makes, with its seeds; run on them once where
            # it is built (clang with libFuzzer: not on every release).
            name = fuzz.group(1)
            with open(os.path.join(SOURCE, "CMakeLists.txt")) as f:
                targets = re.search(r"quellmoor_fuzz_targets\(([^)]*)\)", f.read()).group(1).split()
            self.assertIn(name, targets, "not a fuzz target the build makes")
            self.assertTrue(os.path.isdir(os.path.join(SOURCE, "tests", "fuzz", "seeds", name)))
            built = os.path.join(BUILD, "fuzz", f"{name}_fuzz")
            if os.path.exists(built):
                done = subprocess.run([built, "-runs=0", os.path.join(SOURCE, "tests", "fuzz", "seeds", name)],
                                      capture_output=True, text=True, timeout=60)
                self.assertEqual(done.returncode, 0, done.stderr[-2000:])
            return "the fuzz targets the build makes"
        if words[:1] == ["quellmoor-wayland"] and all(w.startswith("[") or w.endswith("]")
                                                       for w in words[1:]):
            done = subprocess.run([WAYLAND_PROGRAM, "--help"], capture_output=True, text=True,
                                  timeout=30)
            self.assertEqual(done.returncode, 0, done.stderr)
            for option in re.findall(r"\[([^]]+)\]", command):
                self.assertIn(f"[{option}]", done.stdout, "an option --help does not give")
            return "the built program's --help"
        return None

    def test_every_command_the_docs_give_is_checked(self):
        seen = 0
        for path in DOCUMENTS:
            for number, command in commands(path):
                seen += 1
                with self.subTest(f"{path}:{number}: {command}"):
                    self.assertIsNotNone(self.check(command),
                                         "a command no check covers: add its rule here")
        self.assertGreater(seen, 0, "no commands found in the docs")

    def test_the_listing_step_is_the_packages_own(self):
        with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
            readme = f.read()
        with open(os.path.join(SOURCE, "packaging", "debian", "README.Debian"),
                  encoding="utf-8") as f:
            debian = f.read()
        steps = re.findall(r"`((?:sed -i|echo) [^`]*\.xscreensaver)`", readme)
        self.assertEqual(len(steps), 2, "the README's two listing commands")
        for step in steps:
            self.assertIn(step, debian, "README.Debian gives the README's listing step")

    def test_the_wayland_start_lines_are_the_packages_own(self):
        with open(WAYLAND_README, encoding="utf-8") as f:
            debian = f.read()
        given = 0
        for path in WAYLAND_DOCUMENTS:
            with open(os.path.join(SOURCE, path), encoding="utf-8") as f:
                lines = wayland_start_lines(f.read())
            given += len(lines)
            for line in lines:
                with self.subTest(f"{path}: {line}"):
                    self.assertIn(line, debian, "README.Debian gives the line")
        self.assertGreaterEqual(given, 8, "the start lines of sway, Hyprland, labwc, river, KDE")


if __name__ == "__main__":
    unittest.main()
