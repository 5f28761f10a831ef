"""zipfile reads the members of methods 1 to 6 through ovrel's decoders.

zipfile has no public way to add a compression method, so install() replaces
zipfile._get_decompressor, ZipExtFile.__init__ and ZipExtFile._read1, and the
new _read1 uses more of ZipExtFile's private parts. missing_internals() checks
each of them first: where one is not there as expected (a Python whose zipfile
has changed), zipfile is left as it is, with one RuntimeWarning that names
what is missing.
"""

import io
import warnings
import zipfile

from ovrel._ovrel import Decompressor, Error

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


# ---- what is relied on in zipfile -------------------------------------------

def _original(function):
    """zipfile's own function, also once ours stands in its place."""
    return getattr(function, "_ovrel_original", function)


def _takes(function, *names):
    """True when function is a Python function whose leading parameters are
    these, by name. (Read from its code: inspect takes longer to import than
    all the rest of the package.)"""
    code = getattr(function, "__code__", None)
    return code is not None and code.co_argcount >= len(names) and code.co_varnames[:len(names)] == names


# The functions that are replaced or called: name, how it is found, and the
# leading parameters it must have.
_FUNCTIONS = (
    ("zipfile._get_decompressor", lambda: zipfile._get_decompressor, ("compress_type",)),
    ("zipfile.ZipExtFile.__init__", lambda: zipfile.ZipExtFile.__init__, ("self", "fileobj", "mode", "zipinfo")),
    ("zipfile.ZipExtFile._read1", lambda: zipfile.ZipExtFile._read1, ("self", "n")),
    ("zipfile.ZipExtFile._read2", lambda: zipfile.ZipExtFile._read2, ("self", "n")),
    ("zipfile.ZipExtFile._update_crc", lambda: zipfile.ZipExtFile._update_crc, ("self", "newdata")),
)

# What a ZipExtFile holds once made, and the new _read1 reads or sets.
_ATTRIBUTES = ("_decompressor", "_compress_left", "_left", "_eof", "name")


def _attributes_missing():
    """What a ZipExtFile lacks of _ATTRIBUTES: one of a stored member in
    memory, made by zipfile's public calls, is looked at."""
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as archive:
        archive.writestr("probe", b"probe")
    with zipfile.ZipFile(buffer) as archive, archive.open("probe") as member:
        return [name for name in _ATTRIBUTES if not hasattr(member, name)]


def missing_internals():
    """What install() needs of zipfile and does not find, as phrases."""
    missing = []
    for name, find, parameters in _FUNCTIONS:
        try:
            function = _original(find())
        except AttributeError:
            missing.append(name + " is missing")
            continue
        if not _takes(function, *parameters):
            missing.append("%s does not take (%s)" % (name, ", ".join(parameters)))
    if not isinstance(getattr(zipfile.ZipExtFile, "MIN_READ_SIZE", None), int):
        missing.append("zipfile.ZipExtFile.MIN_READ_SIZE is not an int")
    # Both make the member's decompressor through the module's function, so
    # that it is ours they call once it is replaced.
    for method in ("__init__", "seek"):
        function = getattr(zipfile.ZipExtFile, method, None)
        code = getattr(_original(function), "__code__", None)
        if code is None or "_get_decompressor" not in code.co_names:
            missing.append("zipfile.ZipExtFile.%s does not call _get_decompressor" % method)
    if not missing:
        try:
            missing += ["a ZipExtFile has no " + name for name in _attributes_missing()]
        except Exception as error:  # whatever a changed zipfile raises
            missing.append("a ZipExtFile cannot be made (%s: %s)" % (type(error).__name__, error))
    return missing


# ---- the replacements -------------------------------------------------------

def _get_decompressor(compress_type):
    if isinstance(compress_type, _MemberMethod):
        return compress_type.decompressor()
    return _get_decompressor._ovrel_original(compress_type)


def _init(self, fileobj, mode, zipinfo, *args, **kwargs):
    if zipinfo.compress_type in LEGACY_METHODS:
        zipinfo = _MemberView(zipinfo)
    _init._ovrel_original(self, fileobj, mode, zipinfo, *args, **kwargs)


# zipfile decompresses each piece it reads at once, without a bound on the
# output; ours gives out at most what was asked for (at least zipfile's read
# size) and keeps the rest of the piece for the next call.
def _read1(self, n):
    decoder = self._decompressor
    if not isinstance(decoder, Decompressor):
        return _read1._ovrel_original(self, n)
    if self._eof or n <= 0:
        return b""
    try:
        data = self._read2(n) if decoder.needs_input else b""
    except EOFError:
        # The archive ends before the member's compressed size.
        raise zipfile.BadZipFile("the archive ends inside the data of %r" % self.name) from None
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


_REPLACEMENTS = (
    (zipfile, "_get_decompressor", _get_decompressor),
    (zipfile.ZipExtFile, "__init__", _init),
    (zipfile.ZipExtFile, "_read1", _read1),
)

_warned = False


def installed():
    return getattr(getattr(zipfile, "_get_decompressor", None), "_ovrel_original", None) is not None


def install():
    """Teaches zipfile the methods 1 to 6, when its internals are as
    expected; else warns (once) and leaves it as it is. True when installed."""
    global _warned
    if installed():
        return True
    missing = missing_internals()
    if missing:
        if not _warned:
            import platform
            _warned = True
            warnings.warn("ovrel: zipfile of Python %s is not as expected (%s): zipfile is left as it is and "
                          "reads no members of methods 1 to 6; ovrel.decompress and ovrel.Decompressor work"
                          % (platform.python_version(), "; ".join(missing)), RuntimeWarning, stacklevel=2)
        return False
    for owner, name, replacement in _REPLACEMENTS:
        replacement._ovrel_original = getattr(owner, name)
    for owner, name, replacement in _REPLACEMENTS:
        setattr(owner, name, replacement)
    return True
