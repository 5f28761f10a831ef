# libovrel's CMake package. find_package(ovrel 1.0 CONFIG REQUIRED) gives
#   ovrel::ovrel         the shared library libovrel.so.1
#   ovrel::ovrel_static  the static library libovrel.a
# each with the folder of ovrel.h as its include directory. The paths are
# found from where this folder lies, so the package works wherever the tree
# was installed or unpacked.
include("${CMAKE_CURRENT_LIST_DIR}/ovrelTargets.cmake")
