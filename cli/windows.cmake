# pondus-cli.exe (included by the top CMakeLists.txt when cross-building), from the sources
# of the Linux build; its tests run it under Wine against the Linux virtual board.
include(${CMAKE_CURRENT_LIST_DIR}/sources.cmake)
add_library(pondus_cli_parts STATIC ${PONDUS_CLI_PARTS_SOURCES})
target_include_directories(pondus_cli_parts PUBLIC ${CMAKE_CURRENT_LIST_DIR}/src)
target_link_libraries(pondus_cli_parts PUBLIC pondus pondus_reading_json pondus_host_headers)

add_executable(pondus-cli ${PONDUS_CLI_SOURCES})
target_link_libraries(pondus-cli PRIVATE pondus_cli_parts pondus pondus_notification_window
                                         pondus_windows_error Threads::Threads)
target_compile_definitions(pondus-cli PRIVATE PONDUS_CLI_VERSION="${PROJECT_VERSION}")

# Under Wine: the version without a board; on the board (mapped in as COM40 and up by
# run_on_board.sh) the board's version, the readings of monitor until Ctrl-C, tare and zero,
# the line statistics until Ctrl-C, and a checksum number from a pipe and typed at the
# console.
add_test(NAME windows_cli_version COMMAND pondus-cli --version)
set_tests_properties(windows_cli_version PROPERTIES TIMEOUT 120 LABELS "windows"
  ENVIRONMENT "WINEPREFIX=${PONDUS_WINEPREFIX};WINEDEBUG=-all"
  PASS_REGULAR_EXPRESSION "^pondus-cli ${PROJECT_VERSION}, driver [A-Za-z]+ DLL v[0-9]")

set(pondus_cli_com 40)
foreach(case board_version monitor tare_and_zero stats checksum checksum_typed)
  add_test(NAME windows_cli_${case}
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/tests/windows/cli_on_board_test.sh
            --runner ${CMAKE_SOURCE_DIR}/driver/tests/windows/run_on_board.sh
            --board ${PONDUS_LINUX_BOARD} --com ${pondus_cli_com}
            --cli $<TARGET_FILE:pondus-cli> ${case})
  set_tests_properties(windows_cli_${case} PROPERTIES TIMEOUT 300 LABELS "windows"
    ENVIRONMENT "WINEPREFIX=${PONDUS_WINEPREFIX};WINE=${PONDUS_WINE};WINEDEBUG=-all")
  math(EXPR pondus_cli_com "${pondus_cli_com} + 1")
endforeach()
