#!/usr/bin/env bash
# What a Windows integrator looks for in the ZIP, checked on the ZIP as cpack makes it:
#   windows_zip_test.sh --build BUILD_DIR --version VERSION CASE [options]
#   version_resources --check EXE   the version resource of pondus.dll and of each program, and
#                                   each program's manifest, read under Wine by EXE
#   debug_file --addr2line TOOL     every export of the stripped pondus.dll is found, by name,
#                                   file and line, through bin/pondus.dll.debug
#   cmake_package --toolchain FILE --project DIR
#                                   DIR built with the toolchain against the unpacked ZIP
#                                   (CMAKE_PREFIX_PATH) finds pondus, and its program runs
# Environment: WINEPREFIX, WINE (the wine program; default wine).
set -euo pipefail

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

build="" version="" case="" check="" addr2line="" toolchain="" project=""
while [[ $# -gt 0 ]]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --version) version=$2; shift 2 ;;
    --check) check=$2; shift 2 ;;
    --addr2line) addr2line=$2; shift 2 ;;
    --toolchain) toolchain=$2; shift 2 ;;
    --project) project=$2; shift 2 ;;
    -*) echo "windows_zip_test.sh: unknown option $1" >&2; exit 2 ;;
    *) case=$1; shift ;;
  esac
done
[[ -n "$build" && -n "$version" && -n "$case" ]] || { echo "usage: see the script's head" >&2; exit 2; }
wine=${WINE:-wine}

work=$(mktemp -d /tmp/pondus-zip-XXXXXX)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/windows_zip.sh"
unpack_windows_zip "$build" "$work"
cd "$zip_top"

case "$case" in
  version_resources)
    cp "$check" "$work/check.exe"
    "$wine" "$work/check.exe" "$version" bin/pondus.dll bin/pondus-cli.exe bin/pondus-serve.exe |
      tr -d '\r' || fail "the version resources (above)"
    ;;
  debug_file)
    objdump=${addr2line%addr2line}objdump
    sections=$("$objdump" -h bin/pondus.dll)
    ! grep -q ' \.debug_' <<<"$sections" || fail "bin/pondus.dll is not stripped"
    # Each export's address from the export table (the names and the addresses share their
    # index), then its source line through the debug file the DLL names.
    exports=$("$objdump" -p bin/pondus.dll)
    base=$(awk '$1 == "ImageBase" { print $2 }' <<<"$exports")
    addresses=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/q; s/^\t\[ *\([0-9]*\)\] +base\[ *[0-9]*\] \([0-9a-f]*\) Export RVA$/\1 \2/p' <<<"$exports")
    names=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/ s/^\t\[ *\([0-9]*\)\] \([A-Za-z_0-9]*\)$/\1 \2/p' <<<"$exports")
    [[ $(wc -l <<<"$names") -gt 40 ]] || fail "no export table in bin/pondus.dll: $exports"
    found=0
    while read -r index name; do
      rva=$(awk -v i="$index" '$1 == i { print $2 }' <<<"$addresses")
      [[ -n $rva ]] || fail "no address for the export $name"
      where=$("$addr2line" -f -e bin/pondus.dll "$(printf '0x%x' $((0x$base + 0x$rva)))" | tr '\n' ' ')
      [[ $where =~ ^$name\ [^\ ]*/driver/src/[^\ ]+\.cpp:[0-9]+ ]] ||
        fail "the export $name is not found through bin/pondus.dll.debug: $where"
      found=$((found + 1))
    done <<<"$names"
    echo "$found exports found by name and source line through bin/pondus.dll.debug"
    ;;
  cmake_package)
    cmake -S "$project" -B "$work/my_pos" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
      -DCMAKE_PREFIX_PATH="$zip_top" -DPONDUS_EXPECTED_VERSION="$version" \
      >"$work/configure.log" 2>&1 || { cat "$work/configure.log" >&2; fail "find_package(pondus)"; }
    grep -q "^pondus_DIR:PATH=$zip_top/lib/cmake/pondus$" "$work/my_pos/CMakeCache.txt" ||
      fail "pondus was not found in the ZIP: $(grep '^pondus_DIR' "$work/my_pos/CMakeCache.txt")"
    cmake --build "$work/my_pos" >"$work/build.log" 2>&1 ||
      { cat "$work/build.log" >&2; fail "building against pondus::pondus"; }
    [[ -f $work/my_pos/pondus.dll ]] || fail "the imported target names no DLL to copy"
    out=$(cd "$work/my_pos" && "$wine" my_pos.exe | tr -d '\r') ||
      fail "my_pos.exe ended with $?: $out"
    [[ $out =~ ^showVersion\ 0:\ [A-Za-z]+\ DLL\ v[0-9] ]] || fail "my_pos.exe printed: $out"
    echo "my_pos.exe, built through find_package(pondus $version): $out"
    ;;
  *) fail "no case $case" ;;
esac
