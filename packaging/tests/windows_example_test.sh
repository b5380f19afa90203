#!/usr/bin/env bash
# The integrators' ZIP as an integrator gets it: made by cpack, unpacked into an empty folder,
# example.c built against that folder alone with the MinGW cross compiler (no warning allowed),
# once through lib/libpondus.dll.a and once through lib/pondus.lib, and both programs run under
# Wine on the Linux virtual board, where each must print the weight the board weighs.
#   windows_example_test.sh --runner RUN_ON_BOARD --board BOARD --com N --build BUILD_DIR --cc CC
# Environment: WINEPREFIX, WINE (the wine program; default wine).
set -euo pipefail

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

if [[ -z "${PONDUS_EXAMPLE_DIR:-}" ]]; then
  runner="" board="" com="" build="" cc=""
  while [[ $# -gt 0 ]]; do
    case "$1" in
      --runner) runner=$2; shift 2 ;;
      --board) board=$2; shift 2 ;;
      --com) com=$2; shift 2 ;;
      --build) build=$2; shift 2 ;;
      --cc) cc=$2; shift 2 ;;
      *) echo "windows_example_test.sh: unknown option $1" >&2; exit 2 ;;
    esac
  done
  [[ -n "$runner" && -n "$build" && -n "$cc" ]] || { echo "usage: see the script's head" >&2; exit 2; }

  work=$(mktemp -d /tmp/pondus-zip-XXXXXX)
  trap 'rm -rf "$work"' EXIT
  source "$(dirname "$0")/windows_zip.sh"
  unpack_windows_zip "$build" "$work"
  cd "$zip_top"
  for file in bin/pondus.dll bin/pondus.dll.debug bin/pondus-cli.exe bin/pondus-serve.exe \
              include/pondus.h lib/libpondus.dll.a lib/pondus.lib lib/pondus.def \
              lib/cmake/pondus/pondusConfig.cmake lib/cmake/pondus/pondusConfigVersion.cmake \
              lib/cmake/pondus/pondusTargets.cmake README.txt example.c; do
    [[ -s $file ]] || fail "the ZIP has no $file"
  done
  # Every function the header exports is in the .def the Microsoft import library was made from.
  declared=$(grep -oE '^PONDUS_API [^;(]*[ *]([A-Za-z_0-9]+)\(' include/pondus.h |
             sed -E 's/.*[ *]([A-Za-z_0-9]+)\($/\1/' | sort)
  listed=$(awk '/^[ \t]+[A-Za-z_0-9]+[ \t\r]*$/ { print $1 }' lib/pondus.def | sort)
  [[ -n "$declared" && "$declared" == "$listed" ]] ||
    fail "pondus.def does not list the functions of pondus.h: $(diff <(echo "$declared") <(echo "$listed") || true)"

  "$cc" -Wall -Wextra example.c -Iinclude -Llib -lpondus -o example.exe 2>warnings.txt ||
    { cat warnings.txt >&2; fail "example.c does not build with lib/libpondus.dll.a"; }
  [[ ! -s warnings.txt ]] || { cat warnings.txt >&2; fail "example.c builds with warnings"; }
  "$cc" -Wall -Wextra example.c -Iinclude lib/pondus.lib -o example-msvc-lib.exe 2>warnings.txt ||
    { cat warnings.txt >&2; fail "example.c does not link with lib/pondus.lib"; }
  cp bin/pondus.dll .

  export PONDUS_EXAMPLE_DIR=$PWD PONDUS_REAL_WINE=${WINE:-wine}
  status=0
  WINE=$(realpath "$0") "$runner" --board "$board" --family zantor --com "$com" -- example.exe ||
    status=$?
  exit $status
fi

# From here on: inside run_on_board.sh, in the folder with pondus.ini.
wine=$PONDUS_REAL_WINE
board_input=${PONDUS_BOARD_INPUT#Z:}
board_input=${board_input//\\//}
line=$WINEPREFIX/dosdevices/${PONDUS_TEST_PORT,,}
pristine=$(stty -g -F "$line")

grams=$((100 + RANDOM % 1980 * 5))  # the board weighs in steps of 5 g
weight=$(printf '%d.%03d' $((grams / 1000)) $((grams % 1000)))
printf 'load %s\n' "$weight" >>"$board_input"
for program in example.exe example-msvc-lib.exe; do
  # As the board made the line: see cli/tests/windows/cli_on_board_test.sh.
  stty -F "$line" "$pristine" 2>/dev/null || true
  status=0
  "$wine" "$PONDUS_EXAMPLE_DIR/$program" >out.txt 2>err.txt || status=$?
  out=$(tr -d '\r' <out.txt)
  [[ $status -eq 0 ]] || fail "$program ended with $status: $out $(cat err.txt)"
  grep -Eq "^weight +$weight  tare +0\.000  stable$" <<<"$out" ||
    fail "$program did not print the weight $weight: $out $(cat err.txt)"
  echo "$program: $(grep -c '^weight' <<<"$out") weights, $weight among them"
done
