# What the toolchain files share: Debian's cross compilers for
# OVREL_CROSS_TRIPLET, its libraries in /usr/<triplet>, and the emulator
# through which CTest runs the tests (and the tests run the programs).
set(CMAKE_C_COMPILER ${OVREL_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${OVREL_CROSS_TRIPLET}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${OVREL_CROSS_TRIPLET})
# Programs (cmake, gzip, groff...) are the host's; libraries, headers and
# packages the target's.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
find_program(OVREL_CROSS_QEMU_PROGRAM ${OVREL_CROSS_QEMU} REQUIRED)
if(NOT DEFINED OVREL_CROSS_LOADER)
  # -L: the target's dynamic loader and libraries.
  set(CMAKE_CROSSCOMPILING_EMULATOR ${OVREL_CROSS_QEMU_PROGRAM} -L /usr/${OVREL_CROSS_TRIPLET})
else()
  # The target's dynamic loader run as the program, which then loads the
  # test or the program with the target's libraries.
  set(CMAKE_CROSSCOMPILING_EMULATOR ${OVREL_CROSS_QEMU_PROGRAM} /usr/${OVREL_CROSS_TRIPLET}/lib/${OVREL_CROSS_LOADER}
      --library-path /usr/${OVREL_CROSS_TRIPLET}/lib)
endif()
