"""The package on every CPython of the machine (not part of ctest: it builds
the extension once per Python, which takes a while).

    python3 python/tests/all_pythons.py [--build BUILD] [PYTHON...]

For each Python (by default ~/.pyenv/versions/3.*/bin/python3 and
/usr/bin/python3, from 3.8 on): pip builds the wheel with --no-build-isolation
(a Python without setuptools borrows, for the build alone, the first
setuptools of the machine's Pythons that imports in it: an older one may
not, such as a setuptools before 66 in Python 3.12), and with the wheel unpacked on PYTHONPATH the
package's own tests run, then CPython's test_zipfile with ovrel imported,
where every test must pass but test_unsupported_compression, which expects a
member of method 1 to be refused. BUILD is the CMake build folder, for the
tests' archive tool (default: build). Exits with 1 when anything failed.
"""

import argparse
import glob
import os
import re
import subprocess
import sys
import tempfile
import zipfile

TESTS_DIR = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.path.dirname(os.path.dirname(TESTS_DIR))
EXPECTED_ZIPFILE_FAILURES = {"test_unsupported_compression"}


def run(command, **kwargs):
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, universal_newlines=True,
                          check=False, **kwargs)


def version_of(python):
    done = run([python, "-c", "import sys; print('%d.%d.%d' % sys.version_info[:3])"])
    return done.stdout.strip() if done.returncode == 0 else None


def has_module(python, name, env=None):
    return run([python, "-c", "import " + name], env=env).returncode == 0


def setuptools_site(python):
    """The folder that holds the setuptools of a Python, or None."""
    done = run([python, "-c", "import os, setuptools; print(os.path.dirname(os.path.dirname(setuptools.__file__)))"])
    return done.stdout.strip() if done.returncode == 0 else None


def borrowed_setuptools(python, donors, folder):
    """A folder holding only a setuptools of another Python that imports in
    this one, or None."""
    for number, donor in enumerate(donors):
        site = setuptools_site(donor)
        if site is None:
            continue
        links = os.path.join(folder, str(number))
        os.makedirs(links, exist_ok=True)
        for name in ("setuptools", "pkg_resources", "_distutils_hack"):
            if os.path.exists(os.path.join(site, name)):
                os.symlink(os.path.join(site, name), os.path.join(links, name))
        if has_module(python, "setuptools", dict(os.environ, PYTHONPATH=links)):
            return links
    return None


def build_wheel(python, donors, work):
    """The wheel's path and where setuptools came from; or None and why."""
    env = dict(os.environ)
    env.pop("PYTHONPATH", None)
    source = "own"
    if not has_module(python, "setuptools", env):
        links = borrowed_setuptools(python, donors, os.path.join(work, "setuptools"))
        if links is None:
            return None, "no setuptools of this machine's Pythons imports in it"
        env["PYTHONPATH"] = links
        source = "borrowed"
    folder = os.path.join(work, "wheel")
    done = run([python, "-m", "pip", "wheel", "--no-build-isolation", "--no-index", "--no-deps", "-w", folder,
                os.path.join(SOURCE_DIR, "python")], env=env)
    wheels = glob.glob(os.path.join(folder, "*.whl"))
    if done.returncode != 0 or len(wheels) != 1:
        return None, done.stdout[-3000:]
    return wheels[0], source


def zipfile_test_failures(python, env, work):
    """The names of the failed or erring tests of CPython's test_zipfile run
    with ovrel imported, and the summary; None when the Python has none."""
    if run([python, "-c", "import test.test_zipfile"], env=env).returncode != 0:
        return None, "test_zipfile is absent"
    folder = os.path.join(work, "cwd")
    os.makedirs(folder, exist_ok=True)
    done = run([python, "-c", "import ovrel, unittest; unittest.main(module=None, argv=['u', 'test.test_zipfile'])"],
               env=env, cwd=folder)
    failed = set(re.findall(r"^(?:FAIL|ERROR): (\w+)", done.stdout, re.M))
    summary = [line for line in done.stdout.splitlines() if line.startswith(("Ran ", "OK", "FAILED"))]
    return failed, " ".join(summary)


def check(python, donors, build, work):
    """A line of the report, and whether all passed."""
    version = version_of(python)
    if version is None or tuple(map(int, version.split(".")[:2])) < (3, 8):
        return "%s: skipped (%s)" % (python, version or "does not run"), True
    wheel, setuptools = build_wheel(python, donors, work)
    if wheel is None:
        return "%s %s: the wheel was not built:\n%s" % (python, version, setuptools), False
    site = os.path.join(work, "site")
    with zipfile.ZipFile(wheel) as w:
        w.extractall(site)
    env = dict(os.environ, PYTHONPATH=site, PYTHONDONTWRITEBYTECODE="1", OVREL_SOURCE_DIR=SOURCE_DIR,
               OVREL_MAKE_ARCHIVE=os.path.join(build, "tests", "make_method_archive"))
    for name in ("OVREL_BUILD_DIR", "OVREL_CMAKE"):
        env.pop(name, None)
    tests = run([python, "-m", "unittest", "discover", "-s", TESTS_DIR, "-p", "test_*.py"], env=env, cwd=TESTS_DIR)
    tests_summary = [line for line in tests.stdout.splitlines() if line.startswith(("Ran ", "OK", "FAILED"))]
    failed, zipfile_summary = zipfile_test_failures(python, env, work)
    ok = tests.returncode == 0 and (failed is None or failed == EXPECTED_ZIPFILE_FAILURES)
    line = "%s %s (setuptools: %s): package tests: %s; test_zipfile: %s" % (
        python, version, setuptools, " ".join(tests_summary), zipfile_summary)
    if failed is not None and failed != EXPECTED_ZIPFILE_FAILURES:
        line += "\n    unexpected in test_zipfile: %s" % ", ".join(sorted(failed ^ EXPECTED_ZIPFILE_FAILURES))
    if tests.returncode != 0:
        line += "\n" + tests.stdout[-3000:]
    return line, ok


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(SOURCE_DIR, "build"))
    parser.add_argument("pythons", nargs="*")
    options = parser.parse_args()
    by_version = lambda path: [int(n) for n in re.findall(r"\d+", path)]  # noqa: E731
    pythons = options.pythons or (sorted(glob.glob(os.path.expanduser("~/.pyenv/versions/3.*/bin/python3")),
                                         key=by_version) +
                                  [p for p in ["/usr/bin/python3"] if os.path.exists(p)])
    # Debian's Python first: its setuptools imports in the newest Pythons.
    donors = [p for p in ["/usr/bin/python3", sys.executable] + pythons if os.path.exists(p)]
    all_ok = True
    for python in pythons:
        with tempfile.TemporaryDirectory(prefix="ovrel-pythons-") as work:
            line, ok = check(python, donors, os.path.abspath(options.build), work)
        print(("ok    " if ok else "FAIL  ") + line, flush=True)
        all_ok = all_ok and ok
    return 0 if all_ok else 1


if __name__ == "__main__":
    sys.exit(main())
