# Manual pages and the Debian package.
#
#   cmake --install <build> --prefix X   puts the programs into X/bin and the
#                                        pages into X/share/man/man1
#   cd <build> && cpack -G DEB           makes ovrel_<version>_<arch>.deb
#
# The package carries the pages gzip-compressed, as Debian wants them; a plain
# install gets them as they are written.

include(GNUInstallDirs)

set(OVREL_MAN_PAGES "${PROJECT_SOURCE_DIR}/man/ovrel.1")
if(TARGET quovane)
  list(APPEND OVREL_MAN_PAGES "${PROJECT_SOURCE_DIR}/man/quovane.1")
endif()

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

# Debian package.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "ovrel")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "ovrel maintainers")
set(CPACK_PACKAGE_CONTACT "ovrel maintainers <maintainers@ovrel.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "extract, test and inspect ZIP archives of the early format generation")
set(CPACK_PACKAGE_DESCRIPTION
    "For keepers of old archives: two console programs that read ZIP archives of
the early generation of the format (compression methods 0 to 8, single disk).
.
ovrel extracts members into files, freshens or updates existing files, writes
members to standard output, tests them against their CRC-32, lists them and
shows the archive comment. It decompresses stored, shrunk, reduced and
imploded members.
.
quovane reports what an archive's directory says, entry by entry, without
decompressing anything.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES TRUE)

# Only the programs and the compressed pages go into the package.
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${PROJECT_BINARY_DIR};${PROJECT_NAME};Unspecified;/"
    "${PROJECT_BINARY_DIR};${PROJECT_NAME};${OVREL_MAN_COMPONENT};/")

set(CPACK_DEBIAN_PACKAGE_NAME "ovrel")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "ovrel maintainers <maintainers@ovrel.invalid>")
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
  target_compile_definitions(unit_tests PRIVATE
    BUILD_DIR="${PROJECT_BINARY_DIR}"
    CMAKE_PROGRAM="${CMAKE_COMMAND}"
    CPACK_PROGRAM="${CMAKE_CPACK_COMMAND}"
    GZIP_PROGRAM="$<$<BOOL:${OVREL_GZIP}>:${OVREL_GZIP}>"
    GROFF_PROGRAM="$<$<BOOL:${OVREL_GROFF}>:${OVREL_GROFF}>"
    MAN_PROGRAM="$<$<BOOL:${OVREL_MAN}>:${OVREL_MAN}>"
    DPKG_DEB_PROGRAM="$<$<BOOL:${OVREL_DPKG_DEB}>:${OVREL_DPKG_DEB}>"
    PACKAGE_VERSION="${PROJECT_VERSION}")
  # The package test packs what the build tree holds, compressed pages included.
  if(TARGET compressed_man_pages)
    add_dependencies(unit_tests compressed_man_pages)
  endif()
endif()
