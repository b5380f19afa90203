# What the two mingw-w64 toolchain files share.
set(CMAKE_C_COMPILER ${PONDUS_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PONDUS_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${PONDUS_MINGW_TRIPLET}-windres)
# The libraries, headers and packages are the target's only. A folder given in
# CMAKE_PREFIX_PATH holds Windows files too (a program built against the unpacked ZIP), so it
# is searched as a root of its own.
set(CMAKE_FIND_ROOT_PATH /usr/${PONDUS_MINGW_TRIPLET} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The programs are run under Wine: CTest uses it. 64-bit programs take Wine's 64-bit loader
# itself: Debian's wine script prefers the 32-bit one once wine32 is installed, even where
# the kernel cannot run 32-bit programs.
if(PONDUS_MINGW_TRIPLET MATCHES "^x86_64")
  find_program(PONDUS_WINE NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
endif()
find_program(PONDUS_WINE NAMES wine wine64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${PONDUS_WINE})
