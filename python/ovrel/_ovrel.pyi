from typing import Optional, Union

_Buffer = Union[bytes, bytearray, memoryview]

__version__: str

OK: int
END: int
ERR_METHOD: int
ERR_DATA: int
ERR_TRUNCATED: int
ERR_MEMORY: int
ERR_ARGUMENT: int

class Error(ValueError):
    status: int
    name: str

def decompress(data: _Buffer, method: int, flags: int, size: int) -> bytes: ...
def library_version() -> str: ...

class Decompressor:
    def __init__(self, method: int, flags: int, size: int, compress_size: Optional[int] = None) -> None: ...
    def decompress(self, data: _Buffer, max_length: int = -1) -> bytes: ...
    @property
    def eof(self) -> bool: ...
    @property
    def needs_input(self) -> bool: ...
    @property
    def unused_data(self) -> bytes: ...
