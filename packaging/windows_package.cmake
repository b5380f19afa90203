# The integrators' ZIP of the Windows build (included by the top CMakeLists.txt when
# cross-building): "cpack -G ZIP" in the build folder makes pondus-<version>-win64.zip
# (win32 for the 32-bit build) with
#   bin/      pondus.dll, its debug information pondus.dll.debug, pondus-cli.exe,
#             pondus-serve.exe
#   include/  pondus.h
#   lib/      libpondus.dll.a (MinGW), pondus.lib (Microsoft linker), pondus.def,
#             cmake/pondus/ for find_package(pondus)
#   README.txt and example.c
# Its test unpacks the ZIP, builds example.c against it alone and runs it under Wine on the
# Linux virtual board.
include(${CMAKE_CURRENT_LIST_DIR}/windows_binaries.cmake)

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(PONDUS_WINDOWS_BITS 64)
  set(PONDUS_WINDOWS_ARCH x64)
else()
  set(PONDUS_WINDOWS_BITS 32)
  set(PONDUS_WINDOWS_ARCH x86)
endif()

pondus_install_dll_with_debug_file()
include(${CMAKE_CURRENT_LIST_DIR}/cmake_package.cmake)
pondus_install_cmake_package(lib/cmake/pondus)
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

# What the integrator looks for in the ZIP beside the example: the version resources and the
# programs' manifests (read under Wine through the Win32 calls), the DLL's debug file, and the
# CMake package.
add_executable(version_resource_check ${CMAKE_CURRENT_LIST_DIR}/tests/version_resource_check.cpp)
target_link_libraries(version_resource_check PRIVATE version)
find_program(PONDUS_ADDR2LINE NAMES ${PONDUS_MINGW_TRIPLET}-addr2line REQUIRED)
set(pondus_zip_test ${CMAKE_CURRENT_LIST_DIR}/tests/windows_zip_test.sh
    --build ${CMAKE_BINARY_DIR} --version ${PROJECT_VERSION})
add_test(NAME windows_package_version_resources
  COMMAND ${pondus_zip_test} version_resources --check $<TARGET_FILE:version_resource_check>)
add_test(NAME windows_package_debug_file
  COMMAND ${pondus_zip_test} debug_file --addr2line ${PONDUS_ADDR2LINE})
add_test(NAME windows_package_cmake_package
  COMMAND ${pondus_zip_test} cmake_package
          --toolchain ${CMAKE_SOURCE_DIR}/cmake/mingw-w64-${CMAKE_SYSTEM_PROCESSOR}.cmake
          --project ${CMAKE_CURRENT_LIST_DIR}/tests/find_package_project)
set_tests_properties(windows_package_version_resources windows_package_debug_file
                     windows_package_cmake_package PROPERTIES TIMEOUT 300 LABELS "windows"
  ENVIRONMENT "WINEPREFIX=${PONDUS_WINEPREFIX};WINE=${PONDUS_WINE};WINEDEBUG=-all")
