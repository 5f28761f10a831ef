# Debian's cross compiler for i686 (32-bit, little-endian), with qemu-user to
# run what it builds.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(OVREL_CROSS_TRIPLET i686-linux-gnu)
set(OVREL_CROSS_QEMU qemu-i386)
# Under qemu-i386's -L (Debian's qemu 7.2) a child after fork() and every new
# thread of these programs hang; started through the loader they run.
set(OVREL_CROSS_LOADER ld-linux.so.2)
include(${CMAKE_CURRENT_LIST_DIR}/debian_cross.cmake)
