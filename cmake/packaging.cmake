# Manual pages and the Debian packages.
#
#   cmake --install <build> --prefix X   puts the programs into X/bin, the
#                                        library's files where
#                                        libovrel/CMakeLists.txt says, the Python
#                                        package where python/CMakeLists.txt
#                                        says and the pages into
#                                        X/share/man/man1 and man3
#   cd <build> && cpack -G DEB           makes one package of each component
#                                        group below:
#     ovrel_<version>_<arch>.deb          the programs and their pages
#     libovrel1_<version>_<arch>.deb      the shared library
#     libovrel-dev_<version>_<arch>.deb   header, static library, .pc, the CMake
#                                         package, ovrel(3)
#     python3-ovrel_<version>_<arch>.deb  the Python package
# (the last three where the library, and Python's development files, are part
# of the build). The libraries go to /usr/lib/<multiarch> in the packages
# (libovrel/CMakeLists.txt gives them components of their own for it).
#
# The packages carry the pages gzip-compressed, as Debian wants them; a plain
# install gets them as they are written.

include(GNUInstallDirs)

set(OVREL_MAN_PAGES "${PROJECT_SOURCE_DIR}/man/ovrel.1" "${PROJECT_SOURCE_DIR}/man/quovane.1")
set(OVREL_LIBRARY_PAGES "${PROJECT_SOURCE_DIR}/man/ovrel.3")

install(FILES ${OVREL_MAN_PAGES} DESTINATION "${CMAKE_INSTALL_MANDIR}/man1" COMPONENT manual)
if(TARGET ovrel_shared)
  install(FILES ${OVREL_LIBRARY_PAGES} DESTINATION "${CMAKE_INSTALL_MANDIR}/man3" COMPONENT library_manual)
endif()

# Compressed copies for the package: gzip -n leaves out the name and the time,
# so that the same page always gives the same bytes.
find_program(OVREL_GZIP gzip)
set(OVREL_MAN_COMPONENT manual)
set(OVREL_LIBRARY_MAN_COMPONENT library_manual)
if(OVREL_GZIP)
  set(OVREL_COMPRESSED_PAGES "")
  foreach(page IN LISTS OVREL_MAN_PAGES OVREL_LIBRARY_PAGES)
    get_filename_component(page_name "${page}" NAME)
    set(compressed "${PROJECT_BINARY_DIR}/man/${page_name}.gz")
    add_custom_command(
      OUTPUT "${compressed}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${PROJECT_BINARY_DIR}/man"
      COMMAND ${CMAKE_COMMAND} -E copy "${page}" "${PROJECT_BINARY_DIR}/man/${page_name}"
      COMMAND "${OVREL_GZIP}" -9 -n -f "${PROJECT_BINARY_DIR}/man/${page_name}"
      DEPENDS "${page}"
      COMMENT "Compressing ${page_name}"
      VERBATIM)
    list(APPEND OVREL_COMPRESSED_PAGES "${compressed}")
  endforeach()
  add_custom_target(compressed_man_pages ALL DEPENDS ${OVREL_COMPRESSED_PAGES})
  list(FILTER OVREL_COMPRESSED_PAGES EXCLUDE REGEX "\\.3\\.gz$")
  install(FILES ${OVREL_COMPRESSED_PAGES} DESTINATION "${CMAKE_INSTALL_MANDIR}/man1"
          COMPONENT manual_compressed EXCLUDE_FROM_ALL)
  set(OVREL_MAN_COMPONENT manual_compressed)
  install(FILES "${PROJECT_BINARY_DIR}/man/ovrel.3.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man3"
          COMPONENT library_manual_compressed EXCLUDE_FROM_ALL)
  set(OVREL_LIBRARY_MAN_COMPONENT library_manual_compressed)
endif()

# The package's copyright file, in Debian's machine-readable layout, made from
# LICENSE so that the two cannot differ.
file(READ "${PROJECT_SOURCE_DIR}/LICENSE" OVREL_LICENSE)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" OVREL_COPYRIGHT_LINE "${OVREL_LICENSE}")
set(OVREL_COPYRIGHT_HOLDER "${CMAKE_MATCH_1}")
string(FIND "${OVREL_LICENSE}" "Permission is hereby granted" OVREL_LICENSE_START)
string(SUBSTRING "${OVREL_LICENSE}" ${OVREL_LICENSE_START} -1 OVREL_LICENSE_TEXT)
string(STRIP "${OVREL_LICENSE_TEXT}" OVREL_LICENSE_TEXT)
string(REPLACE "\n\n" "\n.\n" OVREL_LICENSE_TEXT "${OVREL_LICENSE_TEXT}")
string(REPLACE "\n" "\n " OVREL_LICENSE_TEXT "${OVREL_LICENSE_TEXT}")
file(CONFIGURE OUTPUT "${PROJECT_BINARY_DIR}/doc/copyright" CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ovrel

Files: *
Copyright: ${OVREL_COPYRIGHT_HOLDER}
License: MIT
 ${OVREL_LICENSE_TEXT}
")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/LICENSE")

# The package's changelog: one entry for the project's version, dated on the
# day of the release (the date the manual pages carry).
set(OVREL_RELEASE_DATE "Tue, 22 Dec 2026 00:00:00 +0000")
set(OVREL_MAINTAINER "ovrel maintainers <maintainers@ovrel.invalid>")
file(CONFIGURE OUTPUT "${PROJECT_BINARY_DIR}/doc/changelog.Debian" CONTENT
"ovrel (${PROJECT_VERSION}) unstable; urgency=medium

  * Release ${PROJECT_VERSION}.

 -- ${OVREL_MAINTAINER}  ${OVREL_RELEASE_DATE}
")
if(OVREL_GZIP)
  set(OVREL_CHANGELOG_GZ "${PROJECT_BINARY_DIR}/doc/changelog.Debian.gz")
  add_custom_command(
    OUTPUT "${OVREL_CHANGELOG_GZ}"
    COMMAND "${OVREL_GZIP}" -9 -n -k -f "${PROJECT_BINARY_DIR}/doc/changelog.Debian"
    DEPENDS "${PROJECT_BINARY_DIR}/doc/changelog.Debian"
    COMMENT "Compressing changelog.Debian"
    VERBATIM)
  add_custom_target(compressed_changelog ALL DEPENDS "${OVREL_CHANGELOG_GZ}")
endif()

# The packages: each is a group of install components, and each carries the
# copyright file and the changelog in its own /usr/share/doc/<package>.
set(OVREL_PACKAGES ovrel)
set(OVREL_PACKAGE_COMPONENTS_ovrel Unspecified ${OVREL_MAN_COMPONENT})
if(TARGET ovrel_shared)
  list(APPEND OVREL_PACKAGES libovrel1 libovrel-dev)
  set(OVREL_PACKAGE_COMPONENTS_libovrel1 ${OVREL_PACKAGE_LIBRARY_COMPONENT})
  set(OVREL_PACKAGE_COMPONENTS_libovrel-dev ${OVREL_PACKAGE_DEVELOPMENT_COMPONENT} ${OVREL_LIBRARY_MAN_COMPONENT})
endif()
if(TARGET ovrel_python)
  list(APPEND OVREL_PACKAGES python3-ovrel)
  # Debian's folder for every Python 3, not the one cmake --install uses.
  set(OVREL_PACKAGE_COMPONENTS_python3-ovrel python_debian)
endif()
foreach(package IN LISTS OVREL_PACKAGES)
  install(FILES "${PROJECT_BINARY_DIR}/doc/copyright" DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc/${package}"
          COMPONENT docs_${package} EXCLUDE_FROM_ALL)
  if(OVREL_GZIP)
    install(FILES "${OVREL_CHANGELOG_GZ}" DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc/${package}"
            COMPONENT docs_${package} EXCLUDE_FROM_ALL)
  endif()
  list(APPEND OVREL_PACKAGE_COMPONENTS_${package} docs_${package})
endforeach()

# Debian package.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "ovrel")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "ovrel maintainers")
set(CPACK_PACKAGE_CONTACT "${OVREL_MAINTAINER}")
# Each package's description starts with its own summary line; no summary
# for all of them is set, as CPack would put it before each.
set(OVREL_SUMMARY "extract, test and inspect ZIP archives of the early format generation")
set(CPACK_PACKAGE_DESCRIPTION
    "For keepers of old archives: two console programs that read ZIP archives of
the early generation of the format (compression methods 0 to 8, single disk).
.
ovrel extracts members into files, freshens or updates existing files, writes
members to standard output, tests them against their CRC-32, lists them and
shows the archive comment. It decompresses stored, shrunk, reduced (factors
1 to 4) and imploded members. Tokenized and deflated members, members of
unknown methods, encrypted members and members that need a later version of
the format are skipped with a message.
.
quovane reports what an archive's directory says, entry by entry, without
decompressing anything.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES TRUE)

# One package of each group of components; components outside the lists
# (the uncompressed pages) go into none.
set(CPACK_DEB_COMPONENT_INSTALL ON)
# A shlibs file for each package with a shared library, so that programs
# built against libovrel depend on libovrel1.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
set(CPACK_COMPONENTS_ALL "")
foreach(package IN LISTS OVREL_PACKAGES)
  list(APPEND CPACK_COMPONENTS_ALL ${OVREL_PACKAGE_COMPONENTS_${package}})
endforeach()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${OVREL_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
find_program(OVREL_DPKG_SHLIBDEPS dpkg-shlibdeps)
# Without dpkg-shlibdeps, what the packages' binaries need is stated: libc
# alone, as the library links nothing else and the programs carry the parts
# of the C++ runtime they use.
set(OVREL_RUNTIME_DEPENDS "libc6")

# ovrel: the programs. They hold the decoders themselves, so they need no
# libovrel1.
set(CPACK_DEBIAN_OVREL_PACKAGE_NAME "ovrel")
set(CPACK_DEBIAN_OVREL_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_OVREL_DESCRIPTION "${OVREL_SUMMARY}\n${CPACK_PACKAGE_DESCRIPTION}")

# libovrel1: the shared library, with a shlibs file so that the programs
# built against it depend on it.
set(OVREL_LIBRARY_ABOUT
    "The decoders of the legacy ZIP compression methods 1 to 6 (shrink, reduce
with factors 1 to 4, implode with either dictionary and two or three trees)
behind a small streaming C interface: the caller owns every buffer, each
decoder holds all its state in its own handle, allocated once, and any number
of decoders run at once in any threads. Damaged or hostile data is answered
with a status, never a crash.")
set(CPACK_DEBIAN_LIBOVREL1_PACKAGE_NAME "libovrel1")
set(CPACK_DEBIAN_LIBOVREL1_PACKAGE_SECTION "libs")
set(CPACK_DEBIAN_LIBOVREL1_DESCRIPTION
    "decoders of the legacy ZIP compression methods (shared library)\n${OVREL_LIBRARY_ABOUT}\n.\nThis package holds the shared library libovrel.so.1.")

# libovrel-dev: what a program is built with; its static library and the
# link to the shared one are of exactly this version.
set(CPACK_DEBIAN_LIBOVREL-DEV_PACKAGE_NAME "libovrel-dev")
set(CPACK_DEBIAN_LIBOVREL-DEV_PACKAGE_SECTION "libdevel")
set(CPACK_DEBIAN_LIBOVREL-DEV_PACKAGE_DEPENDS "libovrel1 (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_LIBOVREL-DEV_DESCRIPTION
    "decoders of the legacy ZIP compression methods (development files)\n${OVREL_LIBRARY_ABOUT}\n.\nThis package holds the header ovrel.h, the static library, ovrel.pc for\npkg-config, the CMake package for find_package(ovrel) and the manual page\novrel(3).")

# python3-ovrel: the module is built for one Python version's interface.
if(OVREL_PYTHON_VERSION)
  string(REPLACE "." ";" OVREL_PYTHON_PARTS "${OVREL_PYTHON_VERSION}")
  list(GET OVREL_PYTHON_PARTS 1 OVREL_PYTHON_MINOR)
  math(EXPR OVREL_PYTHON_NEXT "${OVREL_PYTHON_MINOR} + 1")
  set(CPACK_DEBIAN_PYTHON3-OVREL_PACKAGE_NAME "python3-ovrel")
  set(CPACK_DEBIAN_PYTHON3-OVREL_PACKAGE_SECTION "python")
  set(CPACK_DEBIAN_PYTHON3-OVREL_PACKAGE_DEPENDS
      "libovrel1 (>= ${PROJECT_VERSION}), python3 (>= ${OVREL_PYTHON_VERSION}~), python3 (<< 3.${OVREL_PYTHON_NEXT}), libc6")
  set(CPACK_DEBIAN_PYTHON3-OVREL_DESCRIPTION
      "legacy ZIP compression methods for Python's zipfile module\nImporting the module ovrel lets the standard zipfile module read members\nthat were shrunk, reduced or imploded (methods 1 to 6): ZipFile.read,\nZipFile.open, testzip, extract and extractall; a damaged member raises\nzipfile.BadZipFile. It also offers ovrel.decompress and ovrel.Decompressor,\nshaped like the decompressor objects of bz2 and lzma. It calls libovrel1.")
endif()

foreach(package IN LISTS OVREL_PACKAGES)
  string(TOUPPER "${package}" group)
  if(OVREL_DPKG_SHLIBDEPS AND NOT package STREQUAL "python3-ovrel")
    set(CPACK_DEBIAN_${group}_PACKAGE_SHLIBDEPS ON)
  elseif(NOT package STREQUAL "python3-ovrel" AND NOT package STREQUAL "libovrel-dev")
    set(CPACK_DEBIAN_${group}_PACKAGE_DEPENDS "${OVREL_RUNTIME_DEPENDS}")
  endif()
endforeach()

include(CPack)
foreach(package IN LISTS OVREL_PACKAGES)
  cpack_add_component_group(${package})
  foreach(component IN LISTS OVREL_PACKAGE_COMPONENTS_${package})
    cpack_add_component(${component} GROUP ${package})
  endforeach()
endforeach()

# What the packaging and manual-page tests need to find.
if(TARGET unit_tests)
  find_program(OVREL_GROFF groff)
  find_program(OVREL_MAN man)
  find_program(OVREL_DPKG_DEB dpkg-deb)
  find_program(OVREL_READELF readelf)
  target_compile_definitions(unit_tests PRIVATE
    BUILD_DIR="${PROJECT_BINARY_DIR}"
    CMAKE_PROGRAM="${CMAKE_COMMAND}"
    CPACK_PROGRAM="${CMAKE_CPACK_COMMAND}"
    GZIP_PROGRAM="$<$<BOOL:${OVREL_GZIP}>:${OVREL_GZIP}>"
    GROFF_PROGRAM="$<$<BOOL:${OVREL_GROFF}>:${OVREL_GROFF}>"
    MAN_PROGRAM="$<$<BOOL:${OVREL_MAN}>:${OVREL_MAN}>"
    DPKG_DEB_PROGRAM="$<$<BOOL:${OVREL_DPKG_DEB}>:${OVREL_DPKG_DEB}>"
    READELF_PROGRAM="$<$<BOOL:${OVREL_READELF}>:${OVREL_READELF}>"
    PACKAGE_VERSION="${PROJECT_VERSION}"
    PACKAGE_LIBDIR="${OVREL_PACKAGE_LIBDIR}"
    BUILD_GENERATOR="${CMAKE_GENERATOR}"
    MAKE_PROGRAM="${CMAKE_MAKE_PROGRAM}"
    LIBRARY_BUILT=$<TARGET_EXISTS:ovrel_shared>
    PYTHON_PROGRAM="$<$<TARGET_EXISTS:ovrel_python>:${OVREL_PYTHON_EXECUTABLE}>")
  find_program(OVREL_CC NAMES cc gcc clang)
  if(TARGET ovrel_shared)
    find_program(OVREL_ABIDIFF abidiff)
    target_compile_definitions(unit_tests PRIVATE
      LIBRARY_DIR="$<TARGET_FILE_DIR:ovrel_shared>"
      LIBRARY_FILE="$<TARGET_FILE:ovrel_shared>"
      NM_PROGRAM="$<$<BOOL:${CMAKE_NM}>:${CMAKE_NM}>"
      ABIDIFF_PROGRAM="$<$<BOOL:${OVREL_ABIDIFF}>:${OVREL_ABIDIFF}>")
  endif()
  target_compile_definitions(unit_tests PRIVATE CC_PROGRAM="$<$<BOOL:${OVREL_CC}>:${OVREL_CC}>")
  # The package test packs what the build tree holds, compressed pages and
  # changelog included.
  if(OVREL_GZIP)
    add_dependencies(unit_tests compressed_man_pages compressed_changelog)
  endif()
endif()
