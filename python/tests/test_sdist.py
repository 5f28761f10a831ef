"""The sdist: what it holds, a wheel built from it alone away from the
project's tree, under the version that the tree states, and python -m build,
which makes both."""

import json
import os
import re
import shutil
import sys
import tarfile
import unittest
import zipfile

import archives
from test_install import PYTHON_SOURCES, clean_environment, has_module, run

# A version other than the project's, so that what carries it is seen to.
OTHER_VERSION = "7.8.9"

# What a build, an editor and the tests leave in a tree: none of it belongs
# in the sdist.
LEFT_IN_THE_TREE = ["python/build/lib/ovrel/_ovrel.so", "python/build/temp/unshrink.o",
                    "python/dist/ovrel-0.9.tar.gz", "python/ovrel.egg-info/PKG-INFO",
                    "python/ovrel/__pycache__/__init__.cpython-311.pyc",
                    "python/ovrel/_ovrel.cpython-311-x86_64-linux-gnu.so", "python/ovrel/_zipfile.py~",
                    "python/tests/__pycache__/archives.cpython-311.pyc", "libovrel/unshrink.o"]

# Run in a clean interpreter: a shrunk, a reduced and an imploded member of
# the generated archive through zipfile (which checks each one's CRC), and
# the package's versions and place.
READ_LEGACY = """
import importlib.metadata, json, sys, zipfile
import ovrel
methods = set()
with zipfile.ZipFile(sys.argv[1]) as archive:
    for info in archive.infolist():
        archive.read(info)
        methods.add(info.compress_type)
print(json.dumps({"file": ovrel.__file__, "version": ovrel.__version__,
                  "metadata": importlib.metadata.version("ovrel"), "methods": sorted(methods)}))
"""


def read_legacy(python, env):
    done = run([python, "-c", READ_LEGACY, archives.generated()], env=env, cwd=archives.scratch_dir())
    if done.returncode != 0:
        raise AssertionError(done.stderr)
    return json.loads(done.stdout)


def copy_of_the_tree(version):
    """The project's files that the package is built from, the project's
    version changed, and what builds leave about."""
    tree = archives.scratch_dir()
    with open(os.path.join(archives.SOURCE_DIR, "CMakeLists.txt"), encoding="utf-8") as f:
        cmake = f.read()
    cmake, found = re.subn(r"(project\(\s*ovrel\s+VERSION\s+)[0-9.]+", r"\g<1>" + version, cmake)
    assert found == 1
    with open(os.path.join(tree, "CMakeLists.txt"), "w", encoding="utf-8") as f:
        f.write(cmake)
    shutil.copy(os.path.join(archives.SOURCE_DIR, "LICENSE"), tree)
    for folder in ("libovrel", "python"):
        shutil.copytree(os.path.join(archives.SOURCE_DIR, folder), os.path.join(tree, folder))
    for name in LEFT_IN_THE_TREE:
        os.makedirs(os.path.dirname(os.path.join(tree, name)), exist_ok=True)
        with open(os.path.join(tree, name), "wb") as f:
            f.write(b"left by a build")
    return tree


def build_sdist(python_dir):
    """The sdist that the backend's hook writes, as a frontend calls it."""
    out = archives.scratch_dir()
    done = run([sys.executable, "-c", "import sys; sys.path.insert(0, 'backend'); import ovrel_backend; "
                "print(ovrel_backend.build_sdist(sys.argv[1]))", out], env=clean_environment(), cwd=python_dir)
    if done.returncode != 0:
        raise AssertionError(done.stderr)
    return os.path.join(out, done.stdout.strip())


def unpack(sdist):
    folder = archives.scratch_dir()
    with tarfile.open(sdist) as tar:
        # (The filter where Python has one, so that 3.12 and later do not warn.)
        tar.extractall(folder, **({"filter": "data"} if hasattr(tarfile, "data_filter") else {}))
    return folder


def listed_sources():
    with open(os.path.join(archives.SOURCE_DIR, "libovrel", "sources.list"), encoding="utf-8") as f:
        return [line.strip() for line in f if line.strip() and not line.startswith("#")]


class SdistTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tree = copy_of_the_tree(OTHER_VERSION)
        cls.sdist = build_sdist(os.path.join(cls.tree, "python"))

    def test_sdist_holds_what_the_wheel_is_built_from_and_nothing_else(self):
        top = "ovrel-%s/" % OTHER_VERSION
        self.assertEqual(os.path.basename(self.sdist), "ovrel-%s.tar.gz" % OTHER_VERSION)
        with tarfile.open(self.sdist) as tar:
            members = tar.getmembers()
            for member in members:
                self.assertTrue(member.isfile() and member.name.startswith(top), member.name)
                self.assertEqual((member.mtime, member.uid, member.gid, member.mode),
                                 (members[0].mtime, 0, 0, 0o644), member.name)
            names = [m.name[len(top):] for m in members]
            self.assertEqual(names, sorted(names))
            package = ["ovrel/" + n for n in os.listdir(os.path.join(PYTHON_SOURCES, "ovrel"))
                       if n.endswith((".py", ".pyi")) or n == "py.typed"]
            required = (["PKG-INFO", "LICENSE", "pyproject.toml", "backend/ovrel_backend.py", "ovrel_module.cpp",
                         "libovrel/sources.list", "libovrel/include/ovrel.h"] + package +
                        ["libovrel/" + n for n in listed_sources()])
            self.assertEqual(sorted(set(required) - set(names)), [])
            # Besides, the library's headers alone.
            others = [n for n in names if n not in required]
            self.assertEqual([n for n in others if not re.fullmatch(r"libovrel/(include/)?\w+\.h", n)], [])
            # Each file as it is in the tree.
            for name in names:
                if name == "PKG-INFO":
                    continue
                place = name if name.startswith("libovrel/") or name == "LICENSE" else "python/" + name
                with open(os.path.join(self.tree, place), "rb") as f:
                    self.assertEqual(tar.extractfile(top + name).read(), f.read(), name)
            pkg_info = tar.extractfile(top + "PKG-INFO").read().decode()
        self.assertIn("\nName: ovrel\n", pkg_info)
        self.assertIn("\nVersion: %s\n" % OTHER_VERSION, pkg_info)

    def test_same_tree_gives_the_same_sdist(self):
        with open(self.sdist, "rb") as first, open(build_sdist(os.path.join(self.tree, "python")), "rb") as second:
            self.assertEqual(first.read(), second.read())

    def test_wheel_from_the_unpacked_sdist_alone(self):
        if not has_module(sys.executable, "setuptools") or not has_module(sys.executable, "pip"):
            self.skipTest("this Python has no pip or no setuptools")
        # The sdist's folder is all there is: no CMakeLists.txt, no libovrel
        # beside it.
        source = os.path.join(unpack(self.sdist), "ovrel-" + OTHER_VERSION)
        out = archives.scratch_dir()
        done = run([sys.executable, "-m", "pip", "wheel", "--no-build-isolation", "--no-index", "--no-deps",
                    "-w", out, source], env=clean_environment())
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        wheels = os.listdir(out)
        self.assertEqual(len(wheels), 1, wheels)
        self.assertTrue(wheels[0].startswith("ovrel-%s-cp" % OTHER_VERSION), wheels)
        site = archives.scratch_dir()
        with zipfile.ZipFile(os.path.join(out, wheels[0])) as wheel:
            wheel.extractall(site)
            metadata = wheel.read("ovrel-%s.dist-info/METADATA" % OTHER_VERSION)
        with open(os.path.join(source, "PKG-INFO"), "rb") as f:
            self.assertEqual(metadata, f.read())
        env = clean_environment()
        env["PYTHONPATH"] = site
        report = read_legacy(sys.executable, env)
        self.assertEqual(report["file"], os.path.join(site, "ovrel", "__init__.py"))
        self.assertEqual((report["version"], report["metadata"]), (OTHER_VERSION, OTHER_VERSION))
        self.assertTrue(set(archives.LEGACY_METHODS) <= set(report["methods"]), report)


class BuildFrontendTest(unittest.TestCase):
    def test_python_m_build_then_pip_install_of_the_sdist(self):
        if not has_module(sys.executable, "build") or not has_module(sys.executable, "pip"):
            self.skipTest("this Python has no build (Debian: python3-build) or no pip")
        version = archives.project_version()
        out = archives.scratch_dir()
        done = run([sys.executable, "-m", "build", "--no-isolation", "--outdir", out, PYTHON_SOURCES],
                   env=clean_environment(), cwd=archives.scratch_dir())
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        built = sorted(os.listdir(out))
        self.assertEqual(len(built), 2, built)
        self.assertTrue(re.fullmatch(r"ovrel-%s-cp\d+-[^-]+-[^-]+\.whl" % re.escape(version), built[0]), built)
        self.assertEqual(built[1], "ovrel-%s.tar.gz" % version)
        # The venv sees the system's packages for setuptools alone, which
        # the build takes offline (a venv of 3.12 or later has none).
        venv = os.path.join(archives.scratch_dir(), "venv")
        done = run([sys.executable, "-m", "venv", "--system-site-packages", venv])
        if done.returncode != 0:
            self.skipTest("no venv with pip here: " + done.stderr)
        python = os.path.join(venv, "bin", "python")
        done = run([python, "-m", "pip", "install", "--no-build-isolation", "--no-index",
                    os.path.join(out, built[1])], env=clean_environment())
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        report = read_legacy(python, clean_environment())
        self.assertTrue(report["file"].startswith(venv + os.sep), report)
        self.assertEqual((report["version"], report["metadata"]), (version, version))
        self.assertTrue(set(archives.LEGACY_METHODS) <= set(report["methods"]), report)


if __name__ == "__main__":
    unittest.main()
