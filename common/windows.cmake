# common/ for Windows (included by the top CMakeLists.txt when cross-building).
#
# The header-only libraries the programs use, CLI11, nlohmann-json and Boost, are Debian's
# in /usr/include. The cross toolchain searches /usr/${PONDUS_MINGW_TRIPLET} only, and
# /usr/include as a whole must stay out of its include path (its C library headers are
# glibc's), so a folder in the build holds links to those three alone.
set(PONDUS_HOST_HEADERS ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${PONDUS_HOST_HEADERS})
foreach(library CLI nlohmann boost)
  if(NOT EXISTS /usr/include/${library})
    message(FATAL_ERROR "/usr/include/${library} is missing (Debian: libcli11-dev, "
                        "nlohmann-json3-dev, libboost-dev)")
  endif()
  file(CREATE_LINK /usr/include/${library} ${PONDUS_HOST_HEADERS}/${library} SYMBOLIC)
endforeach()
add_library(pondus_host_headers INTERFACE)
target_include_directories(pondus_host_headers SYSTEM INTERFACE ${PONDUS_HOST_HEADERS})

include(${CMAKE_CURRENT_LIST_DIR}/sources.cmake)
add_library(pondus_notification_window STATIC ${PONDUS_NOTIFICATION_WINDOW_SOURCES})
target_include_directories(pondus_notification_window PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(pondus_notification_window PUBLIC pondus Threads::Threads)

add_library(pondus_reading_json STATIC ${PONDUS_READING_JSON_SOURCES})
target_include_directories(pondus_reading_json PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(pondus_reading_json PUBLIC pondus pondus_host_headers)

# The system's texts for Windows error numbers, for the programs' messages.
add_library(pondus_windows_error STATIC ${CMAKE_CURRENT_LIST_DIR}/platform/win32/windows_error.cpp)
target_include_directories(pondus_windows_error PUBLIC ${CMAKE_CURRENT_LIST_DIR}/platform/win32)
