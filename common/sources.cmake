# The source lists of common/, for the Linux build (CMakeLists.txt) and the Windows build
# (windows.cmake): the platform folder follows the system.
if(WIN32)
  set(pondus_common_platform win32)
else()
  set(pondus_common_platform posix)
endif()
set(PONDUS_NOTIFICATION_WINDOW_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/notification_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/platform/${pondus_common_platform}/notification_window.cpp)
set(PONDUS_READING_JSON_SOURCES ${CMAKE_CURRENT_LIST_DIR}/reading_json.cpp)
