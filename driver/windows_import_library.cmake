# pondus.def lists the functions pondus.h declares with PONDUS_API; dlltool turns it into
# pondus.lib, an import library the Microsoft linker takes.
file(READ ${CMAKE_CURRENT_SOURCE_DIR}/include/pondus.h pondus_header)
string(REGEX MATCHALL "\nPONDUS_API[^;(]*[ *]([A-Za-z_0-9]+)\\(" pondus_declarations "${pondus_header}")
set(pondus_def "LIBRARY pondus.dll\nEXPORTS\n")
foreach(declaration IN LISTS pondus_declarations)
  string(REGEX REPLACE ".*[ *]([A-Za-z_0-9]+)\\($" "\\1" name "${declaration}")
  string(APPEND pondus_def "    ${name}\n")
endforeach()
set(PONDUS_DEF_FILE ${CMAKE_CURRENT_BINARY_DIR}/pondus.def)
file(CONFIGURE OUTPUT ${PONDUS_DEF_FILE} CONTENT "${pondus_def}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/include/pondus.h)

find_program(PONDUS_DLLTOOL NAMES ${PONDUS_MINGW_TRIPLET}-dlltool REQUIRED)
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
  set(dlltool_machine i386)
else()
  set(dlltool_machine i386:x86-64)
endif()
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/pondus.lib
  COMMAND ${PONDUS_DLLTOOL} -m ${dlltool_machine} -d ${PONDUS_DEF_FILE} -D pondus.dll
          -l ${CMAKE_CURRENT_BINARY_DIR}/pondus.lib
  DEPENDS ${PONDUS_DEF_FILE}
  COMMENT "Making pondus.lib for the Microsoft linker")
add_custom_target(pondus_msvc_import_library ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/pondus.lib)
set(PONDUS_MSVC_IMPORT_LIBRARY ${CMAKE_CURRENT_BINARY_DIR}/pondus.lib PARENT_SCOPE)
set(PONDUS_DEF_FILE ${PONDUS_DEF_FILE} PARENT_SCOPE)
