# Cross-building the Windows programs on Debian with mingw-w64, 64-bit.
# The posix thread model: GCC 12's win32 model has no std::thread, std::mutex or
# std::condition_variable, which the driver's threads use. winpthread is linked statically
# (see the top CMakeLists), so the DLL needs nothing beyond Windows' own DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(PONDUS_MINGW_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
