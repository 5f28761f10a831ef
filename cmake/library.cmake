# libovrel: the decoders of methods 1 to 6 behind the C interface of
# include/ovrel.h, as a shared library (libovrel.so.1) and a static one
# (libovrel.a), with ovrel.pc for pkg-config.
#
# The decoders are compiled once, position-independent, into ovrel_decoders;
# the program (through ovrel_core) and both libraries link those same
# objects. Only the interface's functions leave the shared library: the
# objects are compiled with hidden visibility and ovrel.h marks its
# functions, and a version script hides anything else.
#
# Install components, for the packages:
#   library      the shared library with its SONAME link
#   development  ovrel.h, libovrel.a, the libovrel.so link and ovrel.pc

add_library(ovrel_decoders OBJECT ${OVREL_DECODER_SOURCES})
set_target_properties(ovrel_decoders PROPERTIES
  POSITION_INDEPENDENT_CODE ON
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)
target_include_directories(ovrel_decoders PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/include)
target_compile_definitions(ovrel_decoders PRIVATE OVREL_BUILDING_LIBRARY OVREL_VERSION_TEXT="${PROJECT_VERSION}")
target_link_libraries(ovrel_core PUBLIC ovrel_decoders)

add_library(ovrel_shared SHARED $<TARGET_OBJECTS:ovrel_decoders>)
set_target_properties(ovrel_shared PROPERTIES
  OUTPUT_NAME ovrel
  VERSION ${PROJECT_VERSION}
  SOVERSION 1
  LINKER_LANGUAGE CXX)
set(OVREL_EXPORTS "${PROJECT_SOURCE_DIR}/cmake/libovrel.map")
target_link_options(ovrel_shared PRIVATE "LINKER:--version-script=${OVREL_EXPORTS}")
# -z defs: a decoder that reached for the program's state would not link.
# (The sanitizers' runtime is the program's to bring, so not there.)
if(NOT OVREL_SANITIZE)
  target_link_options(ovrel_shared PRIVATE "LINKER:-z,defs")
endif()
set_property(TARGET ovrel_shared APPEND PROPERTY LINK_DEPENDS "${OVREL_EXPORTS}")
target_include_directories(ovrel_shared INTERFACE ${PROJECT_SOURCE_DIR}/include)

add_library(ovrel_static STATIC $<TARGET_OBJECTS:ovrel_decoders>)
set_target_properties(ovrel_static PROPERTIES OUTPUT_NAME ovrel LINKER_LANGUAGE CXX)
target_include_directories(ovrel_static INTERFACE ${PROJECT_SOURCE_DIR}/include)

# ovrel.pc finds its prefix from where it lies, so that the tree installed
# under any --prefix (or unpacked from a package) is described rightly.
set(OVREL_PC_DIR "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
file(RELATIVE_PATH OVREL_PC_TO_PREFIX "/root/${OVREL_PC_DIR}" "/root")
string(REGEX REPLACE "/$" "" OVREL_PC_TO_PREFIX "${OVREL_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/ovrel.pc.in ${PROJECT_BINARY_DIR}/ovrel.pc @ONLY)

install(TARGETS ovrel_shared
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library NAMELINK_COMPONENT development)
install(TARGETS ovrel_static ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(FILES ${PROJECT_SOURCE_DIR}/include/ovrel.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
install(FILES ${PROJECT_BINARY_DIR}/ovrel.pc DESTINATION ${OVREL_PC_DIR} COMPONENT development)
