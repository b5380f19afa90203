#!/usr/bin/env bash
# Builds pondus for Windows on Debian with mingw-w64 (64-bit, and 32-bit) and runs the
# Windows tests under Wine, against the Linux virtual board mapped in as a COM port.
# Usage: scripts/windows.sh [build|test]   (default test: build, then run the tests)
# Installs what it needs as root: the cross compilers, Wine, and 32-bit Wine where the
# archive has it (the 32-bit tests run only then).
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-test}

packages=(cmake ninja-build g++ g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
          binutils-mingw-w64-x86-64 binutils-mingw-w64-i686 googletest
          wine wine64 python3 curl zip unzip libboost-dev nlohmann-json3-dev libcli11-dev)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$package")
done
install() {
  if [[ $(id -u) -ne 0 ]]; then
    echo "windows: missing packages $*; run as root to install them" >&2
    return 1
  fi
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$@" >/dev/null
}
if ((${#missing[@]})); then
  echo "windows: installing ${missing[*]}"
  install "${missing[@]}"
fi
# 32-bit programs run under Wine's 32-bit half, which comes from the i386 archive; it is
# worth installing only where the kernel runs 32-bit programs (a container may not). The probe
# is the smallest 32-bit Linux program, one that exits with status 0.
runs_32bit_programs() {
  local probe
  probe=$(mktemp /tmp/pondus-elf32.XXXXXX)
  printf '\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00\x01\x00\x00\x00\x54\x80\x04\x08\x34\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x34\x00\x20\x00\x01\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x80\x04\x08\x00\x80\x04\x08\x5d\x00\x00\x00\x5d\x00\x00\x00\x05\x00\x00\x00\x00\x10\x00\x00\xb8\x01\x00\x00\x00\x31\xdb\xcd\x80' >"$probe"
  chmod +x "$probe"
  local status=0
  "$probe" 2>/dev/null || status=$?
  rm -f "$probe"
  return $status
}
if ! dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep -q 'install ok installed' &&
   [[ $(id -u) -eq 0 ]] && runs_32bit_programs; then
  echo "windows: installing wine32 (i386) for the 32-bit tests"
  dpkg --add-architecture i386
  install wine32:i386 || echo "windows: wine32 did not install; the 32-bit build is not tested" >&2
fi

# The Linux virtual board the tests talk to.
if [[ ! -f build/CMakeCache.txt ]]; then
  cmake -S . -B build -G Ninja >/dev/null
fi
ninja -C build pondus-board

declare -A toolchain=([win64]=cmake/mingw-w64-x86_64.cmake [win32]=cmake/mingw-w64-i686.cmake)
for flavour in win64 win32; do
  dir=build-$flavour
  cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="${toolchain[$flavour]}" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-Werror \
    -DPONDUS_LINUX_BOARD="$PWD/build/board/pondus-board" >/dev/null
  ninja -C "$dir"
  (cd "$dir" && cpack -G ZIP >/dev/null)
done
[[ $mode == build ]] && exit 0

# One Wine prefix per build, made once; the tests add their COM ports to it. 64-bit programs
# run on Wine's 64-bit loader itself (Debian's wine script takes the 32-bit one once wine32 is
# installed); 32-bit programs need a kernel that runs 32-bit programs, which not every
# machine (or container) has.
export WINEDEBUG=-all
wine64=/usr/lib/wine/wine64
status=0
for flavour in win64 win32; do
  dir=build-$flavour
  loader=$wine64
  if [[ $flavour == win32 ]]; then
    loader=/usr/lib/wine/wine
    if ! "$loader" --version >/dev/null 2>&1; then
      echo "windows: 32-bit Wine cannot run here (no wine32, or no 32-bit programs on this kernel);" \
           "the 32-bit build is built and its exports checked, not run" >&2
      ctest --test-dir "$dir" --output-on-failure -R windows_driver_exports || status=1
      continue
    fi
  fi
  if [[ ! -f $dir/wineprefix/system.reg ]]; then
    WINEPREFIX=$PWD/$dir/wineprefix "$loader" wineboot -i >/dev/null 2>&1
  fi
  echo "windows: the $flavour tests under Wine"
  WINEPREFIX=$PWD/$dir/wineprefix wineserver -p5 >/dev/null 2>&1 </dev/null || true
  ctest --test-dir "$dir" --output-on-failure -j 4 || status=1
  WINEPREFIX=$PWD/$dir/wineprefix wineserver -k >/dev/null 2>&1 || true
done
exit $status
