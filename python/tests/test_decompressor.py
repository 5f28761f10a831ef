"""ovrel.decompress and ovrel.Decompressor over the C interface."""

import importlib.metadata
import inspect
import os
import random
import threading
import tracemalloc
import unittest
import zlib

import ovrel
import archives


def members():
    """(name, info, compressed) of every legacy member of the demo archive,
    and of the generated one."""
    found = []
    for path in (archives.demo(), archives.generated()):
        for info, data in archives.raw_members(path):
            found.append((info.filename, info, data))
    return found


def pack_codes(codes):
    """Codes of given widths, least significant bit first."""
    value = bits = 0
    for code, width in codes:
        value |= code << bits
        bits += width
    return value.to_bytes((bits + 7) // 8, "little")


# A shrunk literal, then control code 256 with 1 (one bit wider) five times:
# the width passes 13 bits.
TOO_WIDE = pack_codes([(65, 9)] + [(c, w) for w in range(9, 14) for c in (256, 1)])


class DecompressTest(unittest.TestCase):
    def test_whole_members(self):
        for name, info, data in members():
            with self.subTest(member=name):
                out = ovrel.decompress(data, info.compress_type, info.flag_bits, info.file_size)
                self.assertEqual(len(out), info.file_size)
                self.assertEqual(zlib.crc32(out), info.CRC)

    def test_any_bytes_like_input(self):
        name, info, data = members()[0]
        expected = ovrel.decompress(data, info.compress_type, info.flag_bits, info.file_size)
        for form in (bytearray(data), memoryview(data)):
            self.assertEqual(ovrel.decompress(form, info.compress_type, info.flag_bits, info.file_size), expected)

    def test_keywords(self):
        name, info, data = members()[0]
        out = ovrel.decompress(data=data, method=info.compress_type, flags=info.flag_bits, size=info.file_size)
        self.assertEqual(zlib.crc32(out), info.CRC)

    def test_empty_member(self):
        for method in range(1, 7):
            self.assertEqual(ovrel.decompress(b"", method, 0, 0), b"")


class ErrorTest(unittest.TestCase):
    def assert_status(self, caught, *statuses):
        error = caught.exception
        self.assertIn(error.status, statuses)
        names = {ovrel.ERR_METHOD: "OVREL_ERR_METHOD", ovrel.ERR_DATA: "OVREL_ERR_DATA",
                 ovrel.ERR_TRUNCATED: "OVREL_ERR_TRUNCATED", ovrel.ERR_ARGUMENT: "OVREL_ERR_ARGUMENT"}
        self.assertEqual(error.name, names[error.status])
        self.assertTrue(str(error).startswith(error.name + ": "), str(error))

    def test_methods_without_a_decoder(self):
        for method in (0, 7, 8, 12, 1 << 20):
            with self.subTest(method=method):
                with self.assertRaises(ovrel.Error) as caught:
                    ovrel.decompress(b"\0" * 10, method, 0, 10)
                self.assert_status(caught, ovrel.ERR_METHOD)
                with self.assertRaises(ovrel.Error) as caught:
                    ovrel.Decompressor(method, 0, 10)
                self.assert_status(caught, ovrel.ERR_METHOD)

    def test_damaged_data(self):
        with self.assertRaises(ovrel.Error) as caught:
            ovrel.decompress(TOO_WIDE, 1, 0, 100)
        self.assert_status(caught, ovrel.ERR_DATA)
        d = ovrel.Decompressor(1, 0, 100, len(TOO_WIDE))
        with self.assertRaises(ovrel.Error) as caught:
            d.decompress(TOO_WIDE)
        self.assert_status(caught, ovrel.ERR_DATA)
        # The decoder stays stopped.
        with self.assertRaises(ovrel.Error):
            d.decompress(b"")

    def test_cut_data(self):
        # (Cut by a byte, a member may still come out whole in length: the
        # missing bits read as zeros. zipfile's CRC check catches those.)
        for name, info, data in members()[:13]:
            for keep in (0, 1, len(data) // 2):
                with self.subTest(member=name, keep=keep):
                    with self.assertRaises(ovrel.Error) as caught:
                        ovrel.decompress(data[:keep], info.compress_type, info.flag_bits, info.file_size)
                    self.assert_status(caught, ovrel.ERR_TRUNCATED, ovrel.ERR_DATA)
                    d = ovrel.Decompressor(info.compress_type, info.flag_bits, info.file_size, keep)
                    with self.assertRaises(ovrel.Error) as caught:
                        d.decompress(data)  # only `keep` bytes belong to the member
                    self.assert_status(caught, ovrel.ERR_TRUNCATED, ovrel.ERR_DATA)

    def test_bad_arguments(self):
        # Negative counts are ValueErrors, as in Python's own modules; too
        # large ones OverflowErrors.
        for args, error in (((b"", 1, 0, -1), ValueError), ((b"", -1, 0, 1), ValueError),
                            ((b"", 1, -2, 1), ValueError), ((b"", 1, 1 << 40, 1), OverflowError),
                            ((b"", 1, 0, 1 << 64), OverflowError), (("text", 1, 0, 1), TypeError),
                            ((b"", "1", 0, 1), TypeError), ((b"", 1.0, 0, 1), TypeError), ((b"", 1, 0), TypeError)):
            with self.subTest(args=args):
                self.assertRaises(error, ovrel.decompress, *args)
        for args, error in (((1, 0, 10, -1), ValueError), ((1, 0, -10), ValueError), ((-1, 0, 10), ValueError),
                            ((1, 0, 1 << 64), OverflowError)):
            with self.subTest(args=args):
                self.assertRaises(error, ovrel.Decompressor, *args)
        self.assertRaises(TypeError, ovrel.Decompressor(1, 0, 10).decompress, "text")

    def test_errors_are_value_errors(self):
        # Like the errors of Python's own decompressors on bad input.
        self.assertTrue(issubclass(ovrel.Error, ValueError))
        self.assertRaises(ValueError, ovrel.decompress, TOO_WIDE, 1, 0, 100)

    def test_a_claimed_size_costs_no_memory(self):
        # The output grows with what is decoded, never to the claimed size
        # at once: a few bytes that claim a huge member end in an error.
        for method in range(1, 7):
            for size in (1 << 40, (1 << 64) - 1):
                with self.subTest(method=method, size=size):
                    tracemalloc.start()
                    try:
                        with self.assertRaises(ovrel.Error):
                            ovrel.decompress(b"\x5a" * 100, method, 0, size)
                        peak = tracemalloc.get_traced_memory()[1]
                    finally:
                        tracemalloc.stop()
                    self.assertLess(peak, 1 << 20)

    def test_large_output_grows_to_its_size(self):
        for name, info, data in members():
            if info.file_size == 1 << 20:
                with self.subTest(member=name):
                    out = ovrel.decompress(data, info.compress_type, info.flag_bits, info.file_size)
                    self.assertEqual(out, b"z" * (1 << 20))


class DecompressorTest(unittest.TestCase):
    def test_attributes_through_a_member(self):
        name, info, data = members()[0]
        d = ovrel.Decompressor(info.compress_type, info.flag_bits, info.file_size, len(data))
        self.assertEqual((d.eof, d.needs_input, d.unused_data), (False, True, b""))
        out = d.decompress(data + b"after")
        self.assertEqual(zlib.crc32(out), info.CRC)
        self.assertEqual((d.eof, d.needs_input, d.unused_data), (True, False, b"after"))
        self.assertRaises(EOFError, d.decompress, b"more")

    def test_end_found_without_the_compressed_size(self):
        for name, info, data in members():
            with self.subTest(member=name):
                d = ovrel.Decompressor(info.compress_type, info.flag_bits, info.file_size)
                out = d.decompress(data + b"tail")
                self.assertEqual(zlib.crc32(out), info.CRC)
                self.assertTrue(d.eof)
                self.assertTrue(d.unused_data.endswith(b"tail"))

    def test_max_length(self):
        for name, info, data in members():
            with self.subTest(member=name):
                d = ovrel.Decompressor(info.compress_type, info.flag_bits, info.file_size, len(data))
                self.assertEqual(d.decompress(data, 0), b"")
                self.assertFalse(d.needs_input)
                pieces = []
                while not d.eof:
                    piece = d.decompress(b"", 1000)
                    self.assertLessEqual(len(piece), 1000)
                    self.assertTrue(piece or d.eof)
                    pieces.append(piece)
                out = b"".join(pieces)
                self.assertEqual(len(out), info.file_size)
                self.assertEqual(zlib.crc32(out), info.CRC)
                self.assertTrue(all(len(p) == 1000 for p in pieces[:-2]))

    def test_input_in_pieces_into_room_of_any_size(self):
        chance = random.Random(2024)
        for name, info, data in members():
            for largest_piece in (1, 300, 70000):
                with self.subTest(member=name, largest_piece=largest_piece):
                    d = ovrel.Decompressor(info.compress_type, info.flag_bits, info.file_size, len(data))
                    out, at = [], 0
                    while not d.eof:
                        if d.needs_input:
                            self.assertLess(at, len(data), "more input asked for than the member has")
                            n = chance.randint(1, largest_piece)
                            piece, at = data[at:at + n], at + n
                        else:
                            piece = b""
                        out.append(d.decompress(piece, chance.choice((-1, 1, 17, 4096, 1 << 20))))
                    self.assertEqual(zlib.crc32(b"".join(out)), info.CRC)
                if largest_piece == 1 and len(data) > 20000:
                    break

    def test_real_members_in_pieces(self):
        paths = [p for p in archives.real() if "fixtures" in p]
        if not paths:
            self.skipTest("no real archives in ../shared/fixtures")
        chance = random.Random(7)
        for path in paths:
            for info, data in archives.raw_members(path):
                with self.subTest(archive=os.path.basename(path), member=info.filename):
                    d = ovrel.Decompressor(info.compress_type, info.flag_bits, info.file_size)
                    out, at = [], 0
                    while not d.eof:
                        piece = b""
                        if d.needs_input:
                            self.assertLess(at, len(data), "more input asked for than the member has")
                            n = chance.randint(1, 2000)
                            piece, at = data[at:at + n], at + n
                        out.append(d.decompress(piece, chance.choice((-1, 1, 100, 5000))))
                    self.assertEqual(zlib.crc32(b"".join(out)), info.CRC)

    def test_decoders_in_several_threads_at_once(self):
        work = members()
        failures = []

        def decode_all():
            for name, info, data in work:
                d = ovrel.Decompressor(info.compress_type, info.flag_bits, info.file_size, len(data))
                out = b"".join(d.decompress(data[i:i + 5000]) for i in range(0, len(data), 5000))
                if zlib.crc32(out) != info.CRC:
                    failures.append(name)

        threads = [threading.Thread(target=decode_all) for _ in range(4)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(failures, [])

    def test_one_decoder_shared_by_threads(self):
        # Calls on one object take turns; the output comes out whole, in order.
        info, data = [(i, d) for i, d in archives.raw_members(archives.generated())
                      if i.filename == "text.imploded-8k3"][0]
        d = ovrel.Decompressor(info.compress_type, info.flag_bits, info.file_size, len(data))
        d.decompress(data, 0)
        lock = threading.Lock()
        out = []

        def drain():
            while True:
                with lock:
                    if d.eof:
                        return
                    out.append(d.decompress(b"", 777))

        threads = [threading.Thread(target=drain) for _ in range(3)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(zlib.crc32(b"".join(out)), info.CRC)



class ModuleTest(unittest.TestCase):
    def test_signatures(self):
        for function, signature in ((ovrel.decompress, "(data, method, flags, size)"),
                                    (ovrel.Decompressor, "(method, flags, size, compress_size=None)"),
                                    (ovrel.Decompressor.decompress, "(self, /, data, max_length=-1)"),
                                    (ovrel.Decompressor(1, 0, 0).decompress, "(data, max_length=-1)"),
                                    (ovrel.library_version, "()")):
            with self.subTest(function=function.__qualname__):
                self.assertEqual(str(inspect.signature(function)), signature)
                self.assertFalse(function.__doc__.startswith(function.__name__ + "("), function.__doc__)

    def test_version_is_the_projects(self):
        self.assertEqual(ovrel.__version__, archives.project_version())
        self.assertEqual(ovrel.library_version(), archives.project_version())
        self.assertEqual(importlib.metadata.version("ovrel"), archives.project_version())

    def test_loads_in_a_subinterpreter(self):
        # Isolated ones (each with its own GIL) from 3.12 on.
        try:
            import _interpreters as interpreters
        except ImportError:
            try:
                import _xxsubinterpreters as interpreters
            except ImportError:
                self.skipTest("no subinterpreters in this Python")
        name, info, data = members()[0]
        done = os.path.join(archives.scratch_dir(), "done")
        script = ("import ovrel, zipfile, zlib\n"
                  "out = ovrel.decompress(%r, %d, %d, %d)\n"
                  "assert zlib.crc32(out) == %d\n"
                  "assert zipfile.ZipFile(%r).testzip() is None\n"
                  "open(%r, 'w').write(ovrel.__version__)\n"
                  % (data, info.compress_type, info.flag_bits, info.file_size, info.CRC, archives.demo(), done))
        interpreter = interpreters.create()
        try:
            failure = interpreters.run_string(interpreter, script)
        finally:
            interpreters.destroy(interpreter)
        self.assertIsNone(failure)
        with open(done) as f:
            self.assertEqual(f.read(), ovrel.__version__)


if __name__ == "__main__":
    unittest.main()
