"""python -m ovrel: zipfile's command line over every method zipfile and
ovrel read."""

import io
import os
import subprocess
import sys
import unittest
import zipfile
import zlib

import archives
from test_zipfile import damaged_copy, flip_middle


def run(*args, cwd=None):
    done = subprocess.run([sys.executable, "-m", "ovrel"] + list(args), cwd=cwd, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, universal_newlines=True, check=False)
    return done.returncode, done.stdout, done.stderr


def write_archive(data):
    path = os.path.join(archives.scratch_dir(), "archive.zip")
    with open(path, "wb") as f:
        f.write(data)
    return path


def damaged_demo(*names):
    """The demo archive with the named members' data damaged."""
    path = archives.demo()
    for name in names:
        path = write_archive(damaged_copy(path, name, flip_middle).getvalue())
    return path


def modern_archive():
    """Members of the methods zipfile writes itself."""
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as archive:
        for method in (zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED, zipfile.ZIP_BZIP2, zipfile.ZIP_LZMA):
            archive.writestr("method%d.txt" % method, b"text of a member %d\n" % method * 100, method)
    return write_archive(buffer.getvalue())


class TestOption(unittest.TestCase):
    def test_good_archives(self):
        for path, members in ((archives.demo(), 13), (modern_archive(), 4)):
            with self.subTest(archive=os.path.basename(path)):
                self.assertEqual(run("-t", path), (0, "Done testing: %d members, no errors\n" % members, ""))

    def test_each_bad_member_is_named(self):
        status, out, err = run("-t", damaged_demo("shrunk.txt", "imploded-4k3.txt"))
        self.assertEqual(status, 1)
        lines = out.splitlines()
        self.assertEqual(len(lines), 3, out)
        self.assertTrue(lines[0].startswith("shrunk.txt: "), out)
        self.assertTrue(lines[1].startswith("imploded-4k3.txt: "), out)
        self.assertEqual(lines[2], "Done testing: 13 members, 2 bad")
        self.assertEqual(err, "")

    def test_a_member_of_an_unknown_method_is_not_vouched_for(self):
        buffer = io.BytesIO()
        with zipfile.ZipFile(buffer, "w") as archive:
            archive.writestr("fine.txt", b"fine")
            archive.writestr("later.txt", b"later")
        data = bytearray(buffer.getvalue())
        with zipfile.ZipFile(buffer) as archive:
            info = archive.getinfo("later.txt")
        # Method 9 (Deflate64) in both headers.
        data[info.header_offset + 8] = 9
        central = data.rfind(b"PK\x01\x02")
        data[central + 10] = 9
        status, out, err = run("-t", write_archive(bytes(data)))
        self.assertEqual(status, 1)
        self.assertTrue(out.startswith("later.txt: NotImplementedError: "), out)
        self.assertTrue(out.endswith("Done testing: 2 members, 1 bad\n"), out)


class ExtractOption(unittest.TestCase):
    def test_every_member_into_the_folder(self):
        target = archives.scratch_dir()
        self.assertEqual(run("-e", archives.demo(), target), (0, "", ""))
        with zipfile.ZipFile(archives.demo()) as archive:
            for info in archive.infolist():
                with open(os.path.join(target, info.filename), "rb") as f:
                    self.assertEqual(zlib.crc32(f.read()), info.CRC, info.filename)

    def test_a_bad_member_is_named_and_the_rest_extracted(self):
        target = archives.scratch_dir()
        status, out, err = run("-e", damaged_demo("reduced3.txt"), target)
        self.assertEqual(status, 1)
        self.assertTrue(out.startswith("reduced3.txt: "), out)
        self.assertEqual(len(out.splitlines()), 1, out)
        with zipfile.ZipFile(archives.demo()) as archive:
            expected = archive.read("imploded-8k3.txt")
        with open(os.path.join(target, "imploded-8k3.txt"), "rb") as f:
            self.assertEqual(f.read(), expected)


class OtherOptions(unittest.TestCase):
    def test_list_is_zipfiles_listing(self):
        listing = io.StringIO()
        with zipfile.ZipFile(archives.demo()) as archive:
            archive.printdir(listing)
        self.assertEqual(run("-l", archives.demo()), (0, listing.getvalue(), ""))

    def test_create_is_zipfiles_own(self):
        folder = archives.scratch_dir()
        with open(os.path.join(folder, "note.txt"), "w") as f:
            f.write("a note\n")
        self.assertEqual(run("-c", "new.zip", "note.txt", cwd=folder)[0], 0)
        with zipfile.ZipFile(os.path.join(folder, "new.zip")) as archive:
            self.assertEqual(archive.read("note.txt"), b"a note\n")

    def test_unreadable_archives(self):
        for path in (os.path.join(archives.scratch_dir(), "absent.zip"), write_archive(b"not an archive")):
            with self.subTest(path=os.path.basename(path)):
                status, out, err = run("-t", path)
                self.assertEqual((status, out), (2, ""))
                self.assertTrue(err.startswith("python -m ovrel: " + path + ": "), err)

    def test_one_action_is_required(self):
        self.assertEqual(run()[0], 2)
        self.assertEqual(run("-l", archives.demo(), "-t", archives.demo())[0], 2)


if __name__ == "__main__":
    unittest.main()
