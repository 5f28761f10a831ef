"""Decoders of the legacy ZIP compression methods 1 to 6 (shrink, reduce with
factors 1 to 4, implode), and their use by the standard zipfile module.

Importing this package lets zipfile read members of those methods: ZipFile.read,
ZipFile.open (read in pieces of any size), testzip, extract and extractall.
A damaged member raises zipfile.BadZipFile, as a bad CRC does.

    ovrel.decompress(data, method, flags, size) -> bytes
    ovrel.Decompressor(method, flags, size, compress_size=None)
    ovrel.Error
"""

import zipfile

from ovrel._ovrel import (END, ERR_ARGUMENT, ERR_DATA, ERR_MEMORY, ERR_METHOD, ERR_TRUNCATED, OK,
                          Decompressor, Error, decompress, library_version)

__all__ = ["Decompressor", "Error", "decompress", "library_version", "OK", "END", "ERR_METHOD",
           "ERR_DATA", "ERR_TRUNCATED", "ERR_MEMORY", "ERR_ARGUMENT"]

LEGACY_METHODS = frozenset(range(1, 7))


# zipfile hands its decompressor factory only the method number, and makes a
# new decompressor again from it when a member is read back from its start
# (seek). The number is given to it as a method that also carries what our
# decoders need of the member's record.
class _MemberMethod(int):
    def __new__(cls, info):
        method = super().__new__(cls, info.compress_type)
        # zipfile decrypts an encrypted member before the decoder sees it:
        # to the decoder it is plain, and 12 bytes of header shorter.
        encrypted = info.flag_bits & 0x1
        method.flags = info.flag_bits & ~0x1
        method.size = info.file_size
        method.compress_size = info.compress_size - (12 if encrypted else 0)
        return method

    def decompressor(self):
        return Decompressor(int(self), self.flags, self.size, max(self.compress_size, 0))


# What ZipExtFile reads of the member's record, with the carrying method in
# place of the plain number; the record itself is left as it is.
class _MemberView:
    def __init__(self, info):
        self._info = info
        self.compress_type = _MemberMethod(info)

    def __getattr__(self, name):
        return getattr(self._info, name)


# zipfile's own functions, kept on zipfile itself so that importing this
# package again (importlib.reload) wraps them and not our wrappers.
if not hasattr(zipfile, "_ovrel_originals"):
    zipfile._ovrel_originals = (zipfile._get_decompressor, zipfile.ZipExtFile.__init__,
                                zipfile.ZipExtFile._read1)
_get_decompressor_of_zipfile, _init_of_zipfile, _read1_of_zipfile = zipfile._ovrel_originals


def _get_decompressor(compress_type):
    if isinstance(compress_type, _MemberMethod):
        return compress_type.decompressor()
    return _get_decompressor_of_zipfile(compress_type)


def _init(self, fileobj, mode, zipinfo, *args, **kwargs):
    if zipinfo.compress_type in LEGACY_METHODS:
        zipinfo = _MemberView(zipinfo)
    _init_of_zipfile(self, fileobj, mode, zipinfo, *args, **kwargs)


# zipfile decompresses each piece it reads at once, without a bound on the
# output; ours gives out at most what was asked for (at least zipfile's read
# size) and keeps the rest of the piece for the next call.
def _read1(self, n):
    decoder = self._decompressor
    if not isinstance(decoder, Decompressor):
        return _read1_of_zipfile(self, n)
    if self._eof or n <= 0:
        return b""
    data = self._read2(n) if decoder.needs_input else b""
    try:
        data = decoder.decompress(data, max(n, self.MIN_READ_SIZE))
    except Error as error:
        raise zipfile.BadZipFile("%s in file %r" % (error, self.name)) from error
    # The member's data used up without its end: what came out is checked
    # against the CRC, which fails.
    self._eof = decoder.eof or (decoder.needs_input and self._compress_left <= 0)
    data = data[:self._left]
    self._left -= len(data)
    if self._left <= 0:
        self._eof = True
    self._update_crc(data)
    return data


zipfile._get_decompressor = _get_decompressor
zipfile.ZipExtFile.__init__ = _init
zipfile.ZipExtFile._read1 = _read1
