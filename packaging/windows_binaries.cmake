# What the ZIP's binaries carry for a Windows integrator (included by windows_package.cmake):
# a version resource in pondus.dll and in each program, an application manifest in each
# program, and the DLL's debug information in a file of its own beside it.

# FILEVERSION takes four numbers; the fourth is the tweak, 0 when the version has none.
set(pondus_rc_numbers ${PROJECT_VERSION_MAJOR} ${PROJECT_VERSION_MINOR} ${PROJECT_VERSION_PATCH} 0)
if(NOT PROJECT_VERSION_TWEAK STREQUAL "")
  list(POP_BACK pondus_rc_numbers)
  list(APPEND pondus_rc_numbers ${PROJECT_VERSION_TWEAK})
endif()
list(JOIN pondus_rc_numbers "," PONDUS_RC_VERSION)
list(JOIN pondus_rc_numbers "." PONDUS_RC_DOTTED_VERSION)

function(pondus_windows_resources target description)
  set(PONDUS_RC_NAME ${target})
  set(PONDUS_RC_DESCRIPTION ${description})
  get_target_property(type ${target} TYPE)
  set(rc ${CMAKE_BINARY_DIR}/resources/${target}.rc)
  if(type STREQUAL "EXECUTABLE")
    set(PONDUS_RC_FILETYPE VFT_APP)
    set(PONDUS_RC_FILE ${target}${CMAKE_EXECUTABLE_SUFFIX})
    set(manifest ${CMAKE_BINARY_DIR}/resources/${target}.manifest)
    configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/windows/program.manifest.in ${manifest} @ONLY)
    set(PONDUS_RC_MANIFEST "CREATEPROCESS_MANIFEST_RESOURCE_ID RT_MANIFEST \"${manifest}\"")
    set_source_files_properties(${rc} TARGET_DIRECTORY ${target} PROPERTIES OBJECT_DEPENDS ${manifest})
  else()
    set(PONDUS_RC_FILETYPE VFT_DLL)
    set(PONDUS_RC_FILE ${target}${CMAKE_SHARED_LIBRARY_SUFFIX})  # the DLL has no prefix
    set(PONDUS_RC_MANIFEST "")
  endif()
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/windows/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()

pondus_windows_resources(pondus "Driver for the A/D board of a retail weighing scale")
if(TARGET pondus-cli)
  pondus_windows_resources(pondus-cli "The scale board's commands from a console")
endif()
if(TARGET pondus-serve)
  pondus_windows_resources(pondus-serve "The scale over HTTP, for browser software")
endif()

# GNU ld writes no PDB, so the DLL's debug information (DWARF, which gdb, lldb and addr2line
# read) goes into pondus.dll.debug beside it in the ZIP; the ZIP's DLL is stripped and keeps
# only that file's name and checksum (.gnu_debuglink), by which gdb finds it. Debug
# information does not change the code the compiler makes.
target_compile_options(pondus_objects PRIVATE -g)
target_compile_options(pondus_settings PRIVATE -g)
find_program(PONDUS_OBJCOPY NAMES ${PONDUS_MINGW_TRIPLET}-objcopy REQUIRED)
set(PONDUS_DEBUG_FILE ${CMAKE_BINARY_DIR}/package/pondus.dll.debug)
add_custom_command(OUTPUT ${PONDUS_DEBUG_FILE}
  COMMAND ${PONDUS_OBJCOPY} --only-keep-debug $<TARGET_FILE:pondus> ${PONDUS_DEBUG_FILE}
  DEPENDS pondus
  COMMENT "Copying the debug information of pondus.dll to pondus.dll.debug")
add_custom_target(pondus_debug_file ALL DEPENDS ${PONDUS_DEBUG_FILE})

# Installs the DLL with its debug file; the link is added to the installed copy, after the
# strip of an install that strips (CPack's), so that nothing strips it off again.
function(pondus_install_dll_with_debug_file)
  install(TARGETS pondus EXPORT pondusTargets RUNTIME DESTINATION bin ARCHIVE DESTINATION lib)
  install(FILES ${PONDUS_DEBUG_FILE} DESTINATION bin)
  install(CODE "
    set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
    execute_process(COMMAND \"${PONDUS_OBJCOPY}\" --strip-all
                            \"--add-gnu-debuglink=\${bin}/pondus.dll.debug\" \"\${bin}/pondus.dll\"
                    COMMAND_ERROR_IS_FATAL ANY)
  ")
endfunction()
