"""The archives that the tests read, and the raw members inside them.

generated()   the archive of larger members of every method, written by the
              project's encoders (tests/tools/make_method_archive.cpp)
demo()        examples/demo.zip: one short member of every method and variant
real()        the archives in ../shared/fixtures/ and ../shared/bench/, those
              that are there
"""

import functools
import glob
import os
import re
import struct
import subprocess
import tempfile
import zipfile

SOURCE_DIR = os.environ.get("OVREL_SOURCE_DIR",
                            os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
SHARED_DIR = os.path.join(os.path.dirname(SOURCE_DIR), "shared")
LEGACY_METHODS = range(1, 7)

_workspace = tempfile.TemporaryDirectory(prefix="ovrel-python-")


@functools.lru_cache(maxsize=None)
def generated():
    tool = os.environ.get("OVREL_MAKE_ARCHIVE")
    if not tool:
        raise RuntimeError("OVREL_MAKE_ARCHIVE names no archive-writing tool (run the tests through ctest)")
    path = os.path.join(_workspace.name, "methods.zip")
    subprocess.run([tool, path], check=True)
    return path


def demo():
    return os.path.join(SOURCE_DIR, "examples", "demo.zip")


def real():
    return sorted(glob.glob(os.path.join(SHARED_DIR, "fixtures", "*.zip")) +
                  glob.glob(os.path.join(SHARED_DIR, "fixtures", "*.ZIP")) +
                  glob.glob(os.path.join(SHARED_DIR, "bench", "*.zip")))


def project_version():
    """The project's one version, as CMakeLists.txt states it."""
    with open(os.path.join(SOURCE_DIR, "CMakeLists.txt"), encoding="utf-8") as f:
        return re.search(r"project\(\s*ovrel\s+VERSION\s+([0-9]+(?:\.[0-9]+)*)", f.read()).group(1)


def legacy_members(path):
    with zipfile.ZipFile(path) as archive:
        return [info for info in archive.infolist() if info.compress_type in LEGACY_METHODS]


def data_offset(archive_bytes, info):
    """Where a member's compressed data begin, from its local header."""
    name_length, extra_length = struct.unpack_from("<HH", archive_bytes, info.header_offset + 26)
    return info.header_offset + 30 + name_length + extra_length


@functools.lru_cache(maxsize=None)
def raw_members(path):
    """(ZipInfo, compressed bytes) for each member of methods 1 to 6."""
    with open(path, "rb") as f:
        whole = f.read()
    members = []
    for info in legacy_members(path):
        start = data_offset(whole, info)
        members.append((info, whole[start:start + info.compress_size]))
    return members


def scratch_dir():
    return tempfile.mkdtemp(dir=_workspace.name)
