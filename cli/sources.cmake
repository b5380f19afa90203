# The source lists of pondus-cli, for the Linux build (CMakeLists.txt) and the Windows build
# (windows.cmake). What differs between the systems lives in src/platform/posix and
# src/platform/win32, behind the headers in src/platform; the folder follows the system.
if(WIN32)
  set(pondus_cli_platform ${CMAKE_CURRENT_LIST_DIR}/src/platform/win32)
else()
  set(pondus_cli_platform ${CMAKE_CURRENT_LIST_DIR}/src/platform/posix)
endif()

# The parts without I/O of their own are a library, so that the tests can use them too.
set(PONDUS_CLI_PARTS_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/arguments.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/bash_completion.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/board_values.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/command_line.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/command_options.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/help_format.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/live_line.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/nearest_name.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/output_format.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/settings_notes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/traffic_format.cpp
  ${pondus_cli_platform}/output_terminal.cpp)

set(PONDUS_CLI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/command_runs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/command_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/console.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/family_detection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/monitor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/notification_waiter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/scale_session.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/secret_input.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/unit_note.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/wrong_family.cpp
  ${pondus_cli_platform}/secret_io.cpp
  ${pondus_cli_platform}/output_watcher.cpp
  ${pondus_cli_platform}/signal_watcher.cpp)
