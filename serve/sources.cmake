# The source lists of pondus-serve, for the Linux build (CMakeLists.txt) and the Windows build
# (windows.cmake). What differs between the systems lives in src/platform/posix and
# src/platform/win32, behind the headers in src/platform; the folder follows the system.
if(WIN32)
  set(pondus_serve_platform ${CMAKE_CURRENT_LIST_DIR}/src/platform/win32)
else()
  set(pondus_serve_platform ${CMAKE_CURRENT_LIST_DIR}/src/platform/posix)
endif()

# The page, its script and style, compiled in from page/.
set(PONDUS_SERVE_PAGE_FILES
  ${CMAKE_CURRENT_LIST_DIR}/page/index.html
  ${CMAKE_CURRENT_LIST_DIR}/page/page.js
  ${CMAKE_CURRENT_LIST_DIR}/page/page.css)
set(PONDUS_SERVE_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/cmake/embed_page.cmake)

# Everything but main(): the tests and the benchmark run the service's parts in their process.
set(PONDUS_SERVE_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/access_policy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/ack_ledger.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/api_routes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/bearer_token.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/driver_session.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/http_connection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/http_service.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/log_throttle.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/request_framing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/request_target.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/scale_hub.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/service_config.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/service_log.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/sse_text.cpp
  ${pondus_serve_platform}/descriptor_limit.cpp
  ${pondus_serve_platform}/listening_socket.cpp
  ${pondus_serve_platform}/standard_error.cpp
  ${pondus_serve_platform}/stream_socket.cpp
  ${pondus_serve_platform}/token_file.cpp)

set(PONDUS_SERVE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/main.cpp
  ${pondus_serve_platform}/stop_requests.cpp)

# page_assets.cpp in the current binary folder, from the page's files.
function(pondus_embed_serve_page output)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DPAGE_DIR=${CMAKE_CURRENT_FUNCTION_LIST_DIR}/page
            -DOUTPUT=${output} -P ${PONDUS_SERVE_EMBED_SCRIPT}
    DEPENDS ${PONDUS_SERVE_PAGE_FILES} ${PONDUS_SERVE_EMBED_SCRIPT}
    COMMENT "Embedding the pondus-serve page")
endfunction()
