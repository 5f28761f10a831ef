"""The package's build backend (PEP 517), for pip install and pip wheel.

setuptools compiles the extension: ovrel_module.cpp with the library's own
sources (libovrel/sources.list) linked in, so that the wheel needs no
libovrel.so. The wheel itself is written here, so that nothing but setuptools
is needed: Debian's python3-setuptools, or the setuptools of a fresh venv,
builds it offline with pip's --no-build-isolation, without the wheel package.

In the project's tree the version is the project's one version, read from
CMakeLists.txt, and the metadata is METADATA.in, which the CMake install uses
too. The sdist (python -m build) carries both in its PKG-INFO, with the
library's files inside it, so that a wheel builds from the unpacked sdist
alone: the same sources from the same list, under the same version.
"""

import base64
import gzip
import hashlib
import io
import os
import re
import shutil
import sys
import sysconfig
import tarfile
import tempfile
import zipfile

PYTHON_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# An unpacked sdist has PKG-INFO at its top and the project's files that the
# package needs (the library's folder, LICENSE) inside it; in the project's
# tree they lie beside this folder.
PKG_INFO = os.path.join(PYTHON_DIR, "PKG-INFO")
IN_SDIST = os.path.isfile(PKG_INFO)
SOURCE_DIR = PYTHON_DIR if IN_SDIST else os.path.dirname(PYTHON_DIR)
LIBRARY_DIR = os.path.join(SOURCE_DIR, "libovrel")
NAME = "ovrel"
# The sdist's members are dated as the wheel's, so that the same sources give
# the same sdist: 1980-01-01 00:00 UTC.
SDIST_TIME = 315532800

# The library's compile flags, after Python's own (the later flag wins):
# C++20 without exceptions or RTTI, hidden visibility so that the extension
# exports its init function alone, optimised as the library's release build
# (and without Python's -fwrapv, which the library is not built with).
COMPILE_FLAGS = ["-std=c++20", "-fno-exceptions", "-fno-rtti", "-fvisibility=hidden",
                 "-fvisibility-inlines-hidden", "-O3", "-fno-wrapv"]


def project_version():
    if IN_SDIST:
        found = re.search(r"^Version: (\S+)$", pkg_info(), re.M)
        if found is None:
            raise RuntimeError("%s names no version" % PKG_INFO)
        return found.group(1)
    path = os.path.join(SOURCE_DIR, "CMakeLists.txt")
    try:
        with open(path, encoding="utf-8") as f:
            text = f.read()
    except OSError:
        raise RuntimeError("%s is missing: the package is built from the project's source tree" % path)
    found = re.search(r"project\(\s*ovrel\s+VERSION\s+([0-9]+(?:\.[0-9]+)*)", text)
    if found is None:
        raise RuntimeError("%s names no project version" % path)
    return found.group(1)


def library_sources():
    with open(os.path.join(LIBRARY_DIR, "sources.list"), encoding="utf-8") as f:
        names = [line.strip() for line in f if line.strip() and not line.startswith("#")]
    return [os.path.join(LIBRARY_DIR, name) for name in names]


def pkg_info():
    with open(PKG_INFO, encoding="utf-8") as f:
        return f.read()


def extension_sources():
    return [os.path.join(PYTHON_DIR, "ovrel_module.cpp")] + library_sources()


def included_headers(sources):
    """The headers that the sources include with quotes, and those that
    these include: each found beside the file that includes it, else in the
    library's include folder, as the compiler finds them."""
    include_dir = os.path.join(LIBRARY_DIR, "include")
    found = set()
    pending = list(sources)
    while pending:
        path = pending.pop()
        with open(path, encoding="utf-8") as f:
            names = re.findall(r'^[ \t]*#[ \t]*include[ \t]*"([^"]+)"', f.read(), re.M)
        for name in names:
            candidates = [os.path.normpath(os.path.join(folder, name))
                          for folder in (os.path.dirname(path), include_dir)]
            header = next((c for c in candidates if os.path.isfile(c)), None)
            if header is None:
                raise RuntimeError("%s includes %s, which is not there" % (path, name))
            if header not in found:
                found.add(header)
                pending.append(header)
    return sorted(found)


def metadata(version):
    if IN_SDIST:
        return pkg_info()
    with open(os.path.join(PYTHON_DIR, "METADATA.in"), encoding="utf-8") as f:
        return f.read().replace("@PROJECT_VERSION@", version)


def wheel_tag():
    """cp311-cp311-linux_x86_64 and the like: the extension is for this
    interpreter, its ABI and its platform."""
    interpreter = {"cpython": "cp"}.get(sys.implementation.name, sys.implementation.name)
    interpreter += "%d%d" % sys.version_info[:2]
    soabi = sysconfig.get_config_var("SOABI") or ""
    parts = soabi.split("-")
    abi = "cp" + parts[1] if soabi.startswith("cpython-") and len(parts) > 1 else "none"
    platform = re.sub(r"[-.]", "_", sysconfig.get_platform())
    return "%s-%s-%s" % (interpreter, abi, platform)


def dist_info_files(version):
    """The dist-info folder's files but RECORD, as (name, bytes)."""
    wheel = ("Wheel-Version: 1.0\nGenerator: ovrel_backend\nRoot-Is-Purelib: false\nTag: %s\n" % wheel_tag())
    return [("METADATA", metadata(version).encode()), ("WHEEL", wheel.encode()),
            ("top_level.txt", (NAME + "\n").encode())]


def build_extension(build_dir, version):
    """Compiles ovrel._ovrel into build_dir; returns the file's path."""
    from setuptools import Distribution, Extension

    extension = Extension(
        NAME + "._ovrel",
        sources=extension_sources(),
        include_dirs=[os.path.join(LIBRARY_DIR, "include")],
        define_macros=[("OVREL_VERSION_TEXT", '"%s"' % version), ("NDEBUG", None)],
        extra_compile_args=COMPILE_FLAGS,
        # No C++ runtime where the code calls none of it.
        extra_link_args=["-Wl,--as-needed"])
    distribution = Distribution({"name": NAME, "ext_modules": [extension]})
    command = distribution.get_command_obj("build_ext")
    command.build_lib = os.path.join(build_dir, "lib")
    command.build_temp = os.path.join(build_dir, "temp")
    command.parallel = min(4, os.cpu_count() or 1)
    command.ensure_finalized()
    command.run()
    return command.get_ext_fullpath(extension.name)


def package_files():
    """The package's Python files, as (path in the wheel, path here)."""
    folder = os.path.join(PYTHON_DIR, NAME)
    return [(NAME + "/" + name, os.path.join(folder, name)) for name in sorted(os.listdir(folder))
            if name.endswith((".py", ".pyi")) or name == "py.typed"]


def record_line(name, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return "%s,sha256=%s,%d\n" % (name, digest, len(data))


def sdist_name(path):
    """Where a file of the tree lies in the sdist: the package's folder is
    its top, and the project's files lie there beside the package's."""
    for top in (PYTHON_DIR, SOURCE_DIR):
        relative = os.path.relpath(path, top)
        if not relative.startswith(os.pardir + os.sep):
            return relative.replace(os.sep, "/")
    raise RuntimeError("%s lies outside the project" % path)


def sdist_files():
    """The sdist's files but PKG-INFO, as (name in the sdist, path here):
    what building the wheel reads, and the licence. Named one by one, so that
    nothing of a build folder or a cache comes along."""
    sources = extension_sources()
    paths = ([os.path.join(PYTHON_DIR, "pyproject.toml"), os.path.abspath(__file__),
              os.path.join(SOURCE_DIR, "LICENSE"), os.path.join(LIBRARY_DIR, "sources.list")] +
             sources + included_headers(sources))
    return [(sdist_name(path), path) for path in paths] + package_files()


def write_sdist(path, top, members):
    """A gzipped tar of (name, bytes) under the folder top, the same bytes
    for the same members: in order of name, with a fixed time and owner."""
    with open(path, "wb") as raw, \
            gzip.GzipFile(filename="", mode="wb", fileobj=raw, mtime=SDIST_TIME) as packed, \
            tarfile.open(fileobj=packed, mode="w", format=tarfile.PAX_FORMAT) as tar:
        for name, data in sorted(members):
            info = tarfile.TarInfo(top + "/" + name)
            info.size = len(data)
            info.mtime = SDIST_TIME
            info.mode = 0o644
            info.uid = info.gid = 0
            info.uname = info.gname = "root"
            tar.addfile(info, io.BytesIO(data))


# ---- the PEP 517 hooks -------------------------------------------------------

def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_sdist(config_settings=None):
    return []


def build_sdist(sdist_directory, config_settings=None):
    version = project_version()
    top = "%s-%s" % (NAME, version)
    members = [("PKG-INFO", metadata(version).encode())]
    for name, path in sdist_files():
        with open(path, "rb") as f:
            members.append((name, f.read()))
    os.makedirs(sdist_directory, exist_ok=True)
    write_sdist(os.path.join(sdist_directory, top + ".tar.gz"), top, members)
    return top + ".tar.gz"


def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    version = project_version()
    name = "%s-%s.dist-info" % (NAME, version)
    os.makedirs(os.path.join(metadata_directory, name), exist_ok=True)
    for file_name, data in dist_info_files(version):
        with open(os.path.join(metadata_directory, name, file_name), "wb") as f:
            f.write(data)
    return name


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    version = project_version()
    build_dir = tempfile.mkdtemp(prefix="ovrel-build-")
    try:
        extension = build_extension(build_dir, version)
        files = package_files()
        files.append((NAME + "/" + os.path.basename(extension), extension))
        dist_info = "%s-%s.dist-info" % (NAME, version)
        wheel_name = "%s-%s-%s.whl" % (NAME, version, wheel_tag())
        os.makedirs(wheel_directory, exist_ok=True)
        record = []
        with zipfile.ZipFile(os.path.join(wheel_directory, wheel_name), "w", zipfile.ZIP_DEFLATED) as wheel:
            def add(path, data):
                # A fixed time, so that the same sources give the same wheel.
                info = zipfile.ZipInfo(path, date_time=(1980, 1, 1, 0, 0, 0))
                info.external_attr = (0o755 if path.endswith(".so") else 0o644) << 16
                info.compress_type = zipfile.ZIP_DEFLATED
                wheel.writestr(info, data)
                record.append(record_line(path, data))

            for path, source in files:
                with open(source, "rb") as f:
                    add(path, f.read())
            for file_name, data in dist_info_files(version):
                add(dist_info + "/" + file_name, data)
            record.append(dist_info + "/RECORD,,\n")
            add(dist_info + "/RECORD", "".join(record).encode())
        return wheel_name
    finally:
        shutil.rmtree(build_dir, ignore_errors=True)
