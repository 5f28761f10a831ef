"""zipfile reads members of the methods 1 to 6 once ovrel is imported."""

import io
import json
import os
import platform
import struct
import subprocess
import sys
import tracemalloc
import types
import unittest
import zipfile
import zlib

import ovrel
import archives


def text_of(archive):
    return archive.read("text.stored")


class ReadTest(unittest.TestCase):
    def test_every_generated_member_reads_back_its_text(self):
        with zipfile.ZipFile(archives.generated()) as archive:
            text = text_of(archive)
            for info in archive.infolist():
                with self.subTest(member=info.filename):
                    expected = text if info.filename.startswith("text.") else b"z" * (1 << 20)
                    self.assertEqual(archive.read(info), expected)

    def test_demo_members_match_their_crc(self):
        with zipfile.ZipFile(archives.demo()) as archive:
            methods = set()
            for info in archive.infolist():
                with self.subTest(member=info.filename):
                    data = archive.read(info)
                    self.assertEqual(len(data), info.file_size)
                    self.assertEqual(zlib.crc32(data), info.CRC)
                    methods.add((info.compress_type, info.flag_bits & 6))
            self.assertTrue({(1, 0), (2, 0), (3, 0), (4, 0), (5, 0), (6, 0), (6, 2), (6, 4), (6, 6)} <= methods)

    def test_real_archives(self):
        paths = archives.real()
        if not paths:
            self.skipTest("no real archives in ../shared")
        for path in paths:
            with zipfile.ZipFile(path) as archive:
                for info in archive.infolist():
                    with self.subTest(archive=os.path.basename(path), member=info.filename):
                        data = archive.read(info)
                        self.assertEqual(len(data), info.file_size)
                        self.assertEqual(zlib.crc32(data), info.CRC)
                        piece = 777 if info.file_size < 100000 else 65536
                        with archive.open(info) as member:
                            self.assertEqual(b"".join(iter(lambda: member.read(piece), b"")), data)
                self.assertIsNone(archive.testzip())

    def test_other_methods_are_read_as_before(self):
        buffer = io.BytesIO()
        with zipfile.ZipFile(buffer, "w") as archive:
            archive.writestr("deflated", b"deflate " * 1000, zipfile.ZIP_DEFLATED)
            archive.writestr("stored", b"stored", zipfile.ZIP_STORED)
        with zipfile.ZipFile(buffer) as archive:
            self.assertEqual(archive.read("deflated"), b"deflate " * 1000)
            self.assertEqual(archive.read("stored"), b"stored")

    def test_methods_without_a_decoder_are_still_refused(self):
        self.assertRaises(NotImplementedError, zipfile._get_decompressor, 7)
        self.assertRaises(NotImplementedError, zipfile._get_decompressor, 1)

    def test_the_member_record_is_left_as_it_is(self):
        with zipfile.ZipFile(archives.demo()) as archive:
            info = archive.getinfo("shrunk.txt")
            archive.read(info)
            self.assertIs(type(info.compress_type), int)

    def test_importing_again_installs_nothing_twice(self):
        import importlib
        importlib.reload(ovrel)
        with zipfile.ZipFile(archives.demo()) as archive:
            self.assertIsNone(archive.testzip())


class StreamTest(unittest.TestCase):
    def test_reads_of_any_size_give_the_whole_member(self):
        with zipfile.ZipFile(archives.generated()) as archive:
            text = text_of(archive)
            for info in archive.infolist()[:9]:
                for size in (1, 7, 4096, 65536, 1 << 20):
                    with self.subTest(member=info.filename, size=size):
                        pieces = []
                        with archive.open(info) as member:
                            while True:
                                piece = member.read(size)
                                if not piece:
                                    break
                                self.assertLessEqual(len(piece), size)
                                pieces.append(piece)
                        self.assertEqual(b"".join(pieces), text)
                    if size == 1 and info.filename != "text.shrunk":
                        break  # one byte at a time once is enough

    def test_memory_is_bounded_by_the_read_size_not_the_member(self):
        # 1 MiB of output from a few KiB of input: a read of 4 KiB must not
        # decode a whole compressed piece into memory at once.
        with zipfile.ZipFile(archives.generated()) as archive:
            for name in ("zeros.shrunk", "zeros.reduced1", "zeros.imploded-8k3"):
                with self.subTest(member=name):
                    total = 0
                    tracemalloc.start()
                    try:
                        with archive.open(name) as member:
                            while True:
                                piece = member.read(4096)
                                if not piece:
                                    break
                                total += len(piece)
                        peak = tracemalloc.get_traced_memory()[1]
                    finally:
                        tracemalloc.stop()
                    self.assertEqual(total, 1 << 20)
                    self.assertLess(peak, 256 * 1024)

    def test_readline_and_seek_back_to_the_start(self):
        with zipfile.ZipFile(archives.demo()) as archive:
            expected = archive.read("imploded-8k3.txt")
            with archive.open("imploded-8k3.txt") as member:
                first = member.readline()
                self.assertTrue(expected.startswith(first))
                member.seek(1000)
                self.assertEqual(member.read(10), expected[1000:1010])
                member.seek(0)  # a new decoder for the same member
                self.assertEqual(member.read(), expected)

    def test_extract_and_extractall(self):
        with zipfile.ZipFile(archives.demo()) as archive:
            target = archives.scratch_dir()
            archive.extractall(target)
            for info in archive.infolist():
                with self.subTest(member=info.filename):
                    with open(os.path.join(target, info.filename), "rb") as f:
                        self.assertEqual(zlib.crc32(f.read()), info.CRC)
            one = archives.scratch_dir()
            path = archive.extract("reduced4.txt", one)
            with open(path, "rb") as f:
                self.assertEqual(f.read(), archive.read("reduced4.txt"))


def zip_crypto(data, password, check_byte):
    """Traditional encryption of a member's data, behind its 12-byte header."""
    def update(crc, byte):
        return zlib.crc32(bytes([byte]), crc ^ 0xFFFFFFFF) ^ 0xFFFFFFFF

    keys = [0x12345678, 0x23456789, 0x34567890]

    def take(byte):
        keys[0] = update(keys[0], byte)
        keys[1] = ((keys[1] + (keys[0] & 0xFF)) * 134775813 + 1) & 0xFFFFFFFF
        keys[2] = update(keys[2], keys[1] >> 24)

    for byte in password:
        take(byte)
    out = bytearray()
    for byte in bytes(range(11)) + bytes([check_byte]) + data:
        t = (keys[2] | 2) & 0xFFFF
        out.append(byte ^ (((t * (t ^ 1)) >> 8) & 0xFF))
        take(byte)
    return bytes(out)


def one_member_archive(info, data):
    """An archive of one member with the given record and data."""
    name = info.filename.encode()
    fields = struct.pack("<HHHHHIIIHH", 20, info.flag_bits, info.compress_type, 0, 0x21, info.CRC,
                         len(data), info.file_size, len(name), 0)
    local = b"PK\x03\x04" + fields + name + data
    central = b"PK\x01\x02" + struct.pack("<H", 20) + fields + struct.pack("<HHHII", 0, 0, 0, 0, 0) + name
    end = b"PK\x05\x06" + struct.pack("<HHHHIIH", 0, 0, 1, 1, len(central), len(local), 0)
    return io.BytesIO(local + central + end)


class EncryptedTest(unittest.TestCase):
    def test_encrypted_members_read_with_their_password(self):
        for info, data in archives.raw_members(archives.demo()):
            with self.subTest(member=info.filename):
                info = types.SimpleNamespace(filename=info.filename, flag_bits=info.flag_bits | 0x1,
                                             compress_type=info.compress_type, CRC=info.CRC,
                                             file_size=info.file_size)
                encrypted = zip_crypto(data, b"secret", info.CRC >> 24)
                with zipfile.ZipFile(one_member_archive(info, encrypted)) as archive:
                    out = archive.read(info.filename, pwd=b"secret")
                self.assertEqual(zlib.crc32(out), info.CRC)


def damaged_copy(path, name, change):
    """The archive's bytes with the named member's compressed data changed."""
    with open(path, "rb") as f:
        whole = bytearray(f.read())
    with zipfile.ZipFile(path) as archive:
        info = archive.getinfo(name)
    start = archives.data_offset(whole, info)
    change(whole, start, info.compress_size)
    return io.BytesIO(bytes(whole))


def flip_middle(whole, start, size):
    whole[start + size // 2] ^= 0xFF


def zero_the_rest(whole, start, size):
    whole[start + size // 3:start + size] = bytes(size - size // 3)


class DamageTest(unittest.TestCase):
    def members(self):
        return [info.filename for info in archives.legacy_members(archives.demo())]

    def test_damaged_members_raise_bad_zip_file(self):
        for change in (flip_middle, zero_the_rest):
            for name in self.members():
                with self.subTest(change=change.__name__, member=name):
                    with zipfile.ZipFile(damaged_copy(archives.demo(), name, change)) as archive:
                        with self.assertRaises(zipfile.BadZipFile):
                            archive.read(name)
                        self.assertEqual(archive.testzip(), name)
                        with self.assertRaises(zipfile.BadZipFile):
                            with archive.open(name) as member:
                                while member.read(100):
                                    pass

    def test_cut_members_raise_bad_zip_file(self):
        with zipfile.ZipFile(archives.demo()) as archive:
            for info in archive.infolist():
                if info.compress_type not in archives.LEGACY_METHODS:
                    continue
                for keep in (0, 1, info.compress_size // 2, info.compress_size - 1):
                    with self.subTest(member=info.filename, keep=keep):
                        cut = zipfile.ZipInfo(info.filename, info.date_time)
                        for field in ("compress_type", "flag_bits", "file_size", "CRC", "header_offset"):
                            setattr(cut, field, getattr(info, field))
                        cut.compress_size = keep
                        with self.assertRaises(zipfile.BadZipFile):
                            archive.read(cut)

    def test_archives_that_end_inside_a_member_raise_bad_zip_file(self):
        # The member's compressed size runs past the end of the archive:
        # zipfile's own reading then ends with EOFError.
        for info, data in archives.raw_members(archives.demo()):
            for keep in (0, len(data) // 2, len(data) - 1):
                with self.subTest(member=info.filename, keep=keep):
                    buffer = one_member_archive(info, data)
                    with zipfile.ZipFile(buffer) as archive:
                        buffer.truncate(30 + len(info.filename) + keep)
                        with self.assertRaises(zipfile.BadZipFile) as caught:
                            archive.read(info.filename)
                        self.assertIn(info.filename, str(caught.exception))
                        self.assertEqual(archive.testzip(), info.filename)

    def test_the_decoder_error_is_named_with_the_member(self):
        with zipfile.ZipFile(damaged_copy(archives.demo(), "imploded-4k3.txt", zero_the_rest)) as archive:
            with self.assertRaises(zipfile.BadZipFile) as caught:
                archive.read("imploded-4k3.txt")
            self.assertIn("imploded-4k3.txt", str(caught.exception))

    def test_damaged_real_members_raise_bad_zip_file(self):
        paths = [p for p in archives.real() if "fixtures" in p]
        if not paths:
            self.skipTest("no real archives in ../shared/fixtures")
        for path in paths:
            for info in archives.legacy_members(path):
                with self.subTest(archive=os.path.basename(path), member=info.filename):
                    with zipfile.ZipFile(damaged_copy(path, info.filename, flip_middle)) as archive:
                        self.assertRaises(zipfile.BadZipFile, archive.read, info.filename)


# Changes of zipfile that the package must notice at import: each is made
# in a new interpreter before ovrel is imported there.
ZIPFILE_CHANGES = (
    ("zipfile._get_decompressor is missing", "del zipfile._get_decompressor"),
    ("zipfile.ZipExtFile._read2 is missing", "del zipfile.ZipExtFile._read2"),
    ("zipfile.ZipExtFile._update_crc is missing", "del zipfile.ZipExtFile._update_crc"),
    ("zipfile.ZipExtFile.MIN_READ_SIZE is not an int", "del zipfile.ZipExtFile.MIN_READ_SIZE"),
    ("zipfile.ZipExtFile._read1 does not take (self, n)",
     "zipfile.ZipExtFile._read1 = lambda self, size, limit: b''"),
    ("zipfile._get_decompressor does not take (compress_type)",
     "zipfile._get_decompressor = lambda method, level=None: None"),
    # The decompressor made some other way than by the module's function.
    ("zipfile.ZipExtFile.seek does not call _get_decompressor",
     "seek = zipfile.ZipExtFile.seek\n"
     "zipfile.ZipExtFile.seek = lambda self, offset, whence=0: seek(self, offset, whence)"),
    ("a ZipExtFile has no _compress_left",
     "init = zipfile.ZipExtFile.__init__\n"
     "def changed(self, fileobj, mode, zipinfo, *args, **kwargs):\n"
     "    init(self, fileobj, mode, zipinfo, *args, **kwargs)\n"
     "    self.rest = self.__dict__.pop('_compress_left')\n"
     "    if zipinfo is None: _get_decompressor()\n"
     "zipfile.ZipExtFile.__init__ = changed"),
)

IMPORT_AND_REPORT = """
import json, sys, warnings
def replaced():
    return (getattr(zipfile, "_get_decompressor", None), zipfile.ZipExtFile.__init__, zipfile.ZipExtFile._read1)
before = replaced()
with warnings.catch_warnings(record=True) as caught:
    warnings.simplefilter("always")
    import ovrel
    import importlib; importlib.reload(ovrel)
after = replaced()
data = open(sys.argv[1], "rb").read()
print(json.dumps({
    "warnings": [str(w.message) for w in caught if w.category is RuntimeWarning],
    "untouched": all(a is b for a, b in zip(before, after)),
    "decompressed": len(ovrel.decompress(data, 1, 0, int(sys.argv[2]))),
}))
"""


class ZipfileChangeTest(unittest.TestCase):
    def import_after(self, change):
        info, data = archives.raw_members(archives.demo())[0]
        path = os.path.join(archives.scratch_dir(), "member")
        with open(path, "wb") as f:
            f.write(data)
        self.assertEqual(info.compress_type, 1)
        script = "import zipfile\n" + change + "\n" + IMPORT_AND_REPORT
        done = subprocess.run([sys.executable, "-c", script, path, str(info.file_size)],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
        self.assertEqual(done.returncode, 0, done.stderr.decode())
        report = json.loads(done.stdout)
        self.assertEqual(report["decompressed"], info.file_size)
        return report

    def test_a_changed_zipfile_is_left_alone_with_one_warning(self):
        for missing, change in ZIPFILE_CHANGES:
            with self.subTest(missing=missing):
                report = self.import_after(change)
                self.assertTrue(report["untouched"])
                self.assertEqual(len(report["warnings"]), 1, report["warnings"])
                self.assertIn(missing, report["warnings"][0])
                self.assertIn("Python " + platform.python_version(), report["warnings"][0])

    def test_zipfile_as_expected_is_taught_without_a_warning(self):
        report = self.import_after("")
        self.assertFalse(report["untouched"])
        self.assertEqual(report["warnings"], [])


if __name__ == "__main__":
    unittest.main()
