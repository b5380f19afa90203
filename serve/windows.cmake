# pondus-serve.exe (included by the top CMakeLists.txt when cross-building), from the sources
# of the Linux build: Boost.Asio and Beast on Winsock. Its test runs it under Wine against the
# Linux virtual board and asks it over HTTP from Linux.
include(${CMAKE_CURRENT_LIST_DIR}/sources.cmake)
pondus_embed_serve_page(${CMAKE_CURRENT_BINARY_DIR}/serve_page_assets.cpp)
add_library(pondus_serve_core STATIC ${PONDUS_SERVE_CORE_SOURCES}
                                     ${CMAKE_CURRENT_BINARY_DIR}/serve_page_assets.cpp)
target_include_directories(pondus_serve_core PUBLIC ${CMAKE_CURRENT_LIST_DIR}/src)
# windows.h (which pondus.h includes) must leave out the old winsock.h, which Asio's
# winsock2.h replaces.
target_compile_definitions(pondus_serve_core PUBLIC PONDUS_SERVE_VERSION="${PROJECT_VERSION}"
                                                    WIN32_LEAN_AND_MEAN)
target_link_libraries(pondus_serve_core PUBLIC pondus pondus_reading_json
                                               pondus_notification_window pondus_windows_error
                                               pondus_host_headers Threads::Threads
                                               ws2_32 mswsock advapi32)

add_executable(pondus-serve ${PONDUS_SERVE_SOURCES})
target_link_libraries(pondus-serve PRIVATE pondus_serve_core)

find_program(PONDUS_CURL curl)
if(PONDUS_CURL)
  add_test(NAME windows_serve_on_board
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/tests/windows/serve_on_board_test.sh
            --runner ${CMAKE_SOURCE_DIR}/driver/tests/windows/run_on_board.sh
            --board ${PONDUS_LINUX_BOARD} --com 46 --serve $<TARGET_FILE:pondus-serve>)
  set_tests_properties(windows_serve_on_board PROPERTIES TIMEOUT 300 LABELS "windows"
    ENVIRONMENT "WINEPREFIX=${PONDUS_WINEPREFIX};WINE=${PONDUS_WINE};WINEDEBUG=-all")
else()
  message(STATUS "curl not found: the test of pondus-serve.exe under Wine is left out")
endif()
