# The integrators' ZIP of the Windows build (included by the top CMakeLists.txt when
# cross-building): "cpack -G ZIP" in the build folder makes pondus-<version>-win64.zip
# (win32 for the 32-bit build) with
#   bin/      pondus.dll, pondus-cli.exe, pondus-serve.exe
#   include/  pondus.h
#   lib/      libpondus.dll.a (MinGW), pondus.lib (Microsoft linker), pondus.def
#   README.txt and example.c
# Its test unpacks the ZIP, builds example.c against it alone and runs it under Wine on the
# Linux virtual board.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(PONDUS_WINDOWS_BITS 64)
  set(PONDUS_WINDOWS_ARCH x64)
else()
  set(PONDUS_WINDOWS_BITS 32)
  set(PONDUS_WINDOWS_ARCH x86)
endif()

install(TARGETS pondus RUNTIME DESTINATION bin ARCHIVE DESTINATION lib)
install(FILES ${CMAKE_SOURCE_DIR}/driver/include/pondus.h DESTINATION include)
install(FILES ${PONDUS_MSVC_IMPORT_LIBRARY} ${PONDUS_DEF_FILE} DESTINATION lib)
foreach(program pondus-cli pondus-serve)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION bin)
  endif()
endforeach()
# The README with Windows line ends, for Notepad and the like.
configure_file(${CMAKE_CURRENT_LIST_DIR}/windows/README.txt ${CMAKE_BINARY_DIR}/package/README.txt
               @ONLY NEWLINE_STYLE WIN32)
install(FILES ${CMAKE_BINARY_DIR}/package/README.txt ${CMAKE_CURRENT_LIST_DIR}/windows/example.c
        DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME pondus)
set(CPACK_PACKAGE_VENDOR pondus)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Driver for the A/D board of a retail weighing scale")
set(CPACK_PACKAGE_FILE_NAME pondus-${PROJECT_VERSION}-win${PONDUS_WINDOWS_BITS})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)

# The integrator's compiler, as the README names it; the project's own if it is not there.
find_program(PONDUS_INTEGRATOR_CC ${PONDUS_MINGW_TRIPLET}-gcc)
if(NOT PONDUS_INTEGRATOR_CC)
  set(PONDUS_INTEGRATOR_CC ${CMAKE_C_COMPILER})
endif()
add_test(NAME windows_package_example
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/tests/windows_example_test.sh
          --runner ${CMAKE_SOURCE_DIR}/driver/tests/windows/run_on_board.sh
          --board ${PONDUS_LINUX_BOARD} --com 47 --build ${CMAKE_BINARY_DIR}
          --cc ${PONDUS_INTEGRATOR_CC})
set_tests_properties(windows_package_example PROPERTIES TIMEOUT 600 LABELS "windows"
  ENVIRONMENT "WINEPREFIX=${PONDUS_WINEPREFIX};WINE=${PONDUS_WINE};WINEDEBUG=-all")
