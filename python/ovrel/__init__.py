"""Decoders of the legacy ZIP compression methods 1 to 6 (shrink, reduce with
factors 1 to 4, implode), and their use by the standard zipfile module.

Importing this package lets zipfile read members of those methods: ZipFile.read,
ZipFile.open (read in pieces of any size), testzip, extract and extractall.
A damaged member raises zipfile.BadZipFile, as a bad CRC does. Where a
Python's zipfile is not as this package expects, importing it warns
(RuntimeWarning) and leaves zipfile as it is; the decoders work all the same.

    ovrel.decompress(data, method, flags, size) -> bytes
    ovrel.Decompressor(method, flags, size, compress_size=None)
    ovrel.Error, a ValueError

python -m ovrel lists (-l), tests (-t) and extracts (-e) archives.
"""

from ovrel._ovrel import (END, ERR_ARGUMENT, ERR_DATA, ERR_MEMORY, ERR_METHOD, ERR_TRUNCATED, OK,
                          Decompressor, Error, __version__, decompress, library_version)
from ovrel import _zipfile

__all__ = ["Decompressor", "Error", "decompress", "library_version", "OK", "END", "ERR_METHOD",
           "ERR_DATA", "ERR_TRUNCATED", "ERR_MEMORY", "ERR_ARGUMENT"]

_zipfile.install()
