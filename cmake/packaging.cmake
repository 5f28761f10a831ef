# Manual pages and the Debian package.
#
#   cmake --install <build> --prefix X   puts the programs into X/bin and the
#                                        pages into X/share/man/man1
#   cd <build> && cpack -G DEB           makes ovrel_<version>_<arch>.deb
#
# The package carries the pages gzip-compressed, as Debian wants them; a plain
# install gets them as they are written.

include(GNUInstallDirs)

set(OVREL_MAN_PAGES "${PROJECT_SOURCE_DIR}/man/ovrel.1" "${PROJECT_SOURCE_DIR}/man/quovane.1")

install(FILES ${OVREL_MAN_PAGES} DESTINATION "${CMAKE_INSTALL_MANDIR}/man1" COMPONENT manual)

# Compressed copies for the package: gzip -n leaves out the name and the time,
# so that the same page always gives the same bytes.
find_program(OVREL_GZIP gzip)
set(OVREL_MAN_COMPONENT manual)
if(OVREL_GZIP)
  set(OVREL_COMPRESSED_PAGES "")
  foreach(page IN LISTS OVREL_MAN_PAGES)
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
  install(FILES ${OVREL_COMPRESSED_PAGES} DESTINATION "${CMAKE_INSTALL_MANDIR}/man1"
          COMPONENT manual_compressed EXCLUDE_FROM_ALL)
  set(OVREL_MAN_COMPONENT manual_compressed)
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
install(FILES "${PROJECT_BINARY_DIR}/doc/copyright" DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc/ovrel"
        COMPONENT package_docs EXCLUDE_FROM_ALL)
if(OVREL_GZIP)
  set(OVREL_CHANGELOG_GZ "${PROJECT_BINARY_DIR}/doc/changelog.Debian.gz")
  add_custom_command(
    OUTPUT "${OVREL_CHANGELOG_GZ}"
    COMMAND "${OVREL_GZIP}" -9 -n -k -f "${PROJECT_BINARY_DIR}/doc/changelog.Debian"
    DEPENDS "${PROJECT_BINARY_DIR}/doc/changelog.Debian"
    COMMENT "Compressing changelog.Debian"
    VERBATIM)
  add_custom_target(compressed_changelog ALL DEPENDS "${OVREL_CHANGELOG_GZ}")
  install(FILES "${OVREL_CHANGELOG_GZ}" DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc/ovrel"
          COMPONENT package_docs EXCLUDE_FROM_ALL)
endif()

# Debian package.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "ovrel")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "ovrel maintainers")
set(CPACK_PACKAGE_CONTACT "${OVREL_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "extract, test and inspect ZIP archives of the early format generation")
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

# Only the programs, the compressed pages, the copyright file and the
# changelog go into the package.
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${PROJECT_BINARY_DIR};${PROJECT_NAME};Unspecified;/"
    "${PROJECT_BINARY_DIR};${PROJECT_NAME};${OVREL_MAN_COMPONENT};/"
    "${PROJECT_BINARY_DIR};${PROJECT_NAME};package_docs;/")

set(CPACK_DEBIAN_PACKAGE_NAME "ovrel")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${OVREL_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
find_program(OVREL_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(OVREL_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()

include(CPack)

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
    PACKAGE_VERSION="${PROJECT_VERSION}")
  # The package test packs what the build tree holds, compressed pages and
  # changelog included.
  if(OVREL_GZIP)
    add_dependencies(unit_tests compressed_man_pages compressed_changelog)
  endif()
endif()
