"""The package installed as a Python user installs it: a wheel that pip
builds with the library inside, pip install into a fresh venv, and the CMake
install into a prefix, each then imported with nothing else set."""

import base64
import glob
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import unittest
import zipfile

import archives

PYTHON_SOURCES = os.path.join(archives.SOURCE_DIR, "python")

# Run in a clean interpreter: every legacy member of the demo archive and of
# the real archives reads back to its CRC through zipfile, and the package
# says where it lies and what it is.
READ_EVERYTHING = """
import importlib.metadata, json, sys, zipfile, zlib
import ovrel
read = 0
for path in sys.argv[1:]:
    with zipfile.ZipFile(path) as archive:
        for info in archive.infolist():
            if info.compress_type in range(1, 7):
                assert zlib.crc32(archive.read(info)) == info.CRC, (path, info.filename)
                read += 1
libraries = sorted({line.split()[-1] for line in open("/proc/self/maps") if "libovrel.so" in line})
print(json.dumps({"file": ovrel.__file__, "version": ovrel.__version__,
                  "metadata": importlib.metadata.version("ovrel"), "read": read, "libraries": libraries}))
"""


def clean_environment():
    env = dict(os.environ)
    for name in ("PYTHONPATH", "LD_LIBRARY_PATH", "PYTHONHOME"):
        env.pop(name, None)
    return env


def run(command, env=None, cwd=None):
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, universal_newlines=True,
                          env=env, cwd=cwd, check=False)
    return done


def read_everything(python, env):
    paths = [archives.demo()] + [p for p in archives.real() if "fixtures" in p]
    done = run([python, "-c", READ_EVERYTHING] + paths, env=env, cwd=archives.scratch_dir())
    if done.returncode != 0:
        raise AssertionError(done.stderr)
    return json.loads(done.stdout)



def has_module(python, name):
    return run([python, "-c", "import " + name]).returncode == 0


def needed_libraries(path):
    """The extension's DT_NEEDED entries, where readelf is there."""
    readelf = shutil.which("readelf")
    if readelf is None:
        return None
    out = run([readelf, "-d", path]).stdout
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", out), "RUNPATH" in out or "RPATH" in out


class WheelTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not has_module(sys.executable, "setuptools") or not has_module(sys.executable, "pip"):
            raise unittest.SkipTest("this Python has no pip or no setuptools")
        cls.folder = archives.scratch_dir()
        done = run([sys.executable, "-m", "pip", "wheel", "--no-build-isolation", "--no-index", "--no-deps",
                    "-w", cls.folder, PYTHON_SOURCES], env=clean_environment())
        if done.returncode != 0:
            raise AssertionError(done.stdout + done.stderr)
        wheels = glob.glob(os.path.join(cls.folder, "*.whl"))
        assert len(wheels) == 1, wheels
        cls.wheel = wheels[0]

    def test_wheel_holds_the_package_and_its_metadata(self):
        version = archives.project_version()
        dist_info = "ovrel-%s.dist-info/" % version
        with zipfile.ZipFile(self.wheel) as wheel:
            names = set(wheel.namelist())
            sources = {"ovrel/" + n for n in os.listdir(os.path.join(PYTHON_SOURCES, "ovrel"))
                       if n.endswith((".py", ".pyi")) or n == "py.typed"}
            extensions = [n for n in names if re.fullmatch(r"ovrel/_ovrel\..*\.so", n)]
            self.assertEqual(len(extensions), 1, names)
            expected = sources | set(extensions) | {dist_info + n for n in ("METADATA", "WHEEL", "RECORD",
                                                                            "top_level.txt")}
            self.assertEqual(names, expected)
            for name in sources:
                with open(os.path.join(PYTHON_SOURCES, name), "rb") as f:
                    self.assertEqual(wheel.read(name), f.read(), name)
            metadata = wheel.read(dist_info + "METADATA").decode()
            self.assertIn("\nName: ovrel\n", metadata)
            self.assertIn("\nVersion: %s\n" % version, metadata)
            # Every file is in RECORD with its hash and size.
            for line in wheel.read(dist_info + "RECORD").decode().splitlines():
                name, digest, size = line.rsplit(",", 2)
                if name == dist_info + "RECORD":
                    continue
                data = wheel.read(name)
                self.assertEqual(digest, "sha256=" + base64.urlsafe_b64encode(
                    hashlib.sha256(data).digest()).rstrip(b"=").decode(), name)
                self.assertEqual(int(size), len(data), name)
            tag = re.search(r"\nTag: (\S+)\n", wheel.read(dist_info + "WHEEL").decode()).group(1)
            self.assertTrue(os.path.basename(self.wheel).endswith("-%s.whl" % tag))
            self.assertTrue(tag.startswith("cp%d%d-" % sys.version_info[:2]), tag)

    def test_extension_holds_the_library(self):
        with zipfile.ZipFile(self.wheel) as wheel:
            name = [n for n in wheel.namelist() if n.endswith(".so")][0]
            data = wheel.read(name)
            path = os.path.join(archives.scratch_dir(), os.path.basename(name))
            with open(path, "wb") as f:
                f.write(data)
        self.assertNotIn(b"libovrel.so", data)
        self.assertIn(archives.project_version().encode(), data)
        found = needed_libraries(path)
        if found is not None:
            self.assertFalse([n for n in found[0] if "ovrel" in n], found)

    def test_pip_install_into_a_fresh_venv(self):
        venv = os.path.join(archives.scratch_dir(), "venv")
        done = run([sys.executable, "-m", "venv", venv])
        if done.returncode != 0:
            self.skipTest("no venv with pip here: " + done.stderr)
        python = os.path.join(venv, "bin", "python")
        # From the sources where the venv has setuptools (up to Python 3.11),
        # else the wheel.
        source = PYTHON_SOURCES if has_module(python, "setuptools") else self.wheel
        done = run([python, "-m", "pip", "install", "--no-build-isolation", "--no-index", source],
                   env=clean_environment())
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        report = read_everything(python, clean_environment())
        self.assertTrue(report["file"].startswith(venv + os.sep), report)
        self.assertEqual(report["version"], archives.project_version())
        self.assertEqual(report["metadata"], archives.project_version())
        self.assertEqual(report["libraries"], [])  # the library is inside the extension
        self.assertGreaterEqual(report["read"], 9)
        done = run([python, "-m", "ovrel", "-t", archives.demo()], env=clean_environment())
        self.assertEqual((done.returncode, done.stdout), (0, "Done testing: 13 members, no errors\n"))


class CMakeInstallTest(unittest.TestCase):
    def setUp(self):
        self.cmake = os.environ.get("OVREL_CMAKE")
        self.build = os.environ.get("OVREL_BUILD_DIR")
        if not self.cmake or not self.build:
            self.skipTest("run through ctest, which names the build")

    def install(self, *components):
        prefix = archives.scratch_dir()
        for component in components:
            done = run([self.cmake, "--install", self.build, "--prefix", prefix, "--component", component])
            self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        return prefix

    def test_install_into_a_prefix_imports_with_pythonpath_alone(self):
        prefix = self.install("library", "python")
        site = os.path.join(prefix, os.environ["OVREL_PYTHON_INSTALL_DIR"])
        env = clean_environment()
        env["PYTHONPATH"] = site
        report = read_everything(sys.executable, env)
        self.assertEqual(report["file"], os.path.join(site, "ovrel", "__init__.py"))
        self.assertEqual(report["metadata"], archives.project_version())
        # The library found beside the prefix's own, through the RUNPATH.
        self.assertEqual(len(report["libraries"]), 1, report)
        self.assertTrue(report["libraries"][0].startswith(prefix + os.sep), report)

    def test_install_for_the_debian_package_has_no_runpath(self):
        prefix = self.install("python_debian")
        extensions = glob.glob(os.path.join(prefix, "lib", "python3", "dist-packages", "ovrel", "_ovrel.*.so"))
        self.assertEqual(len(extensions), 1)
        found = needed_libraries(extensions[0])
        if found is None:
            self.skipTest("readelf is absent")
        self.assertIn("libovrel.so.1", found[0])
        self.assertFalse(found[1], "a RUNPATH in the package's extension")


if __name__ == "__main__":
    unittest.main()
