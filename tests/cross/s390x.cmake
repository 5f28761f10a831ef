# Debian's cross compiler for s390x (64-bit, big-endian), with qemu-user to
# run what it builds.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(OVREL_CROSS_TRIPLET s390x-linux-gnu)
set(OVREL_CROSS_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian_cross.cmake)
