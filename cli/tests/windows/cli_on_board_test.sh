#!/usr/bin/env bash
# pondus-cli.exe under Wine against the Linux virtual board, one case per run:
#   cli_on_board_test.sh --runner RUN_ON_BOARD --board BOARD --com N --cli PONDUS-CLI.EXE CASE
# CASE: board_version, monitor, tare_and_zero, stats, checksum, checksum_typed.
#
# run_on_board.sh maps the board into the Wine prefix as COM<N>, writes pondus.ini for it in a
# fresh folder and runs "$WINE program" there. This script stands in for $WINE, so that a
# case can run the program several times on the same board, type at the board, and stop the
# program with Ctrl-C (SIGINT, which Wine passes on to the console control handlers).
# Environment: WINEPREFIX, WINE (the wine program; default wine).
set -euo pipefail

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

if [[ -z "${PONDUS_CLI_CASE:-}" ]]; then
  runner="" board="" com="" cli=""
  while [[ $# -gt 1 ]]; do
    case "$1" in
      --runner) runner=$2; shift 2 ;;
      --board) board=$2; shift 2 ;;
      --com) com=$2; shift 2 ;;
      --cli) cli=$2; shift 2 ;;
      *) echo "cli_on_board_test.sh: unknown option $1" >&2; exit 2 ;;
    esac
  done
  [[ $# -eq 1 && -n "$runner" && -n "$cli" ]] || { echo "usage: see the script's head" >&2; exit 2; }
  family=zantor
  [[ $1 == checksum* ]] && family=telvo
  export PONDUS_CLI_CASE=$1 PONDUS_REAL_WINE=${WINE:-wine}
  WINE=$(realpath "$0") exec "$runner" --board "$board" --family "$family" --com "$com" -- "$cli"
fi

# From here on: inside run_on_board.sh, in the folder with pondus.ini; $1 is pondus-cli.exe.
program=$1
wine=$PONDUS_REAL_WINE
# The board's operator input, as a path of this system.
board_input=${PONDUS_BOARD_INPUT#Z:}
board_input=${board_input//\\//}

board() { printf '%s\n' "$1" >>"$board_input"; }

# The line's terminal settings as the board made them. Each run finds them so, as a program
# finds a COM port: a pseudo-terminal keeps what the last program set, and when parity (which
# a pseudo-terminal drops) is the only change asked for, tcsetattr fails with EINVAL, which
# Wine's SetCommState reports as an invalid parameter: the second program on the line could
# not open it.
line=$WINEPREFIX/dosdevices/${PONDUS_TEST_PORT,,}
pristine=$(stty -g -F "$line")
fresh_line() { stty -F "$line" "$pristine" 2>/dev/null || true; }

# Runs pondus-cli.exe; its output (line ends made Unix ones) in $out and $err, its status in
# $status.
cli() {
  fresh_line
  status=0
  "$wine" "$program" "$@" >out.txt 2>err.txt || status=$?
  out=$(tr -d '\r' <out.txt)
  err=$(tr -d '\r' <err.txt)
}

expect_status() {
  [[ $status -eq $1 ]] || fail "pondus-cli $2: status $status, not $1; stdout: $out; stderr: $err"
}

expect_line() {
  grep -Eq "$1" <<<"$2" || fail "no line matches '$1' in: $2"
}

# Weights in kg: the board weighs in steps of 5 g, so a multiple of 5 g reads as it is.
weight_text() { printf '%d.%03d' $(($1 / 1000)) $(($1 % 1000)); }
random_grams() { echo $(($1 + RANDOM % (($2 - $1) / 5 + 1) * 5)); }

case "$PONDUS_CLI_CASE" in
  board_version)
    # The version arrives from the board as a notification in the message-only window.
    cli version
    expect_status 0 version
    expect_line '^version: A/D board 0x[0-9A-F]{2} 0x[0-9A-F]{2} 0x[0-9A-F]{2}, family Zantor; driver version [A-Za-z]+ DLL v[0-9.]+ \(the same text for every family\)$' "$out"
    ;;

  monitor)
    grams=$(random_grams 100 9995)
    weight=$(weight_text "$grams")
    board "load $weight"
    fresh_line
    "$wine" "$program" monitor >out.txt 2>err.txt &
    pid=$!
    for _ in $(seq 300); do
      grep -Eq "^weight +$weight( kg)?  tare" out.txt && break
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -INT "$pid" 2>/dev/null || true
    status=0
    wait "$pid" || status=$?
    out=$(tr -d '\r' <out.txt)
    err=$(tr -d '\r' <err.txt)
    expect_line "^monitor: Zantor board on $PONDUS_TEST_PORT " "$out"
    expect_line "^weight +$weight( kg)?  tare +0\.000( kg)?  STABLE" "$out"
    # Ctrl-C ends it with status 0, as on Linux.
    expect_status 0 monitor
    ;;

  tare_and_zero)
    # A small load within the zero range is zeroed; a weight put on top then reads as itself
    # and becomes the tare.
    zero_grams=$(random_grams 5 40)
    grams=$(random_grams 100 5000)
    weight=$(weight_text "$grams")
    board "load $(weight_text "$zero_grams")"
    cli stable
    expect_status 0 stable
    expect_line "^stable: weight +$(weight_text "$zero_grams")  tare +0\.000  STABLE" "$out"
    cli zero
    expect_status 0 zero
    [[ $out == "zero: accepted" ]] || fail "zero: $out $err"
    cli stable
    expect_line "^stable: weight +0\.000  tare +0\.000  STABLE ZERO " "$out"
    board "load $(weight_text $((zero_grams + grams)))"
    cli stable
    expect_line "^stable: weight +$weight  tare +0\.000  STABLE " "$out"
    cli tare
    expect_status 0 tare
    [[ $out == "tare: accepted" ]] || fail "tare: $out $err"
    cli stable
    expect_line "^stable: weight +0\.000  tare +$weight  STABLE NET " "$out"
    ;;

  stats)
    # Ctrl-C ends the listening early, and the statistics of what came so far are printed:
    # the console control handler took it (Wine's default one ends the program silently).
    fresh_line
    "$wine" "$program" stats --json --timeout 60000 >out.txt 2>err.txt &
    pid=$!
    pty=$(readlink -f "$line")
    has_line() {
      local fd
      for fd in "/proc/$pid/fd"/*; do
        [[ $(readlink "$fd" 2>/dev/null) == "$pty" ]] && return 0
      done
      return 1
    }
    for _ in $(seq 300); do  # until it has the line open: it listens then
      has_line && break
      sleep 0.1
    done
    sleep 1
    kill -INT "$pid" 2>/dev/null || true
    status=0
    wait "$pid" || status=$?
    out=$(tr -d '\r' <out.txt)
    err=$(tr -d '\r' <err.txt)
    expect_status 0 stats
    expect_line '"weightFrames":[1-9][0-9]*[,}]' "$out"
    expect_line '"droppedMalformed":0[,}]' "$out"
    ms=$(sed -n 's/.*"ms":\([0-9]*\).*/\1/p' <<<"$out")
    [[ -n "$ms" && $ms -lt 60000 ]] || fail "stats did not end on Ctrl-C: $out"
    ;;

  checksum)
    # A random number written from a pipe; the board then verifies that number (given in a
    # file) and refuses another, so the number it got is the number typed.
    number=$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n' | tr a-f A-F)
    other=$(printf '%s' "$number" | tr 0-9A-F 1-9A-F0)
    fresh_line
    status=0
    printf '%s\n' "$number" | "$wine" "$program" --family telvo checksum-write >out.txt 2>err.txt || status=$?
    out=$(tr -d '\r' <out.txt)
    err=$(tr -d '\r' <err.txt)
    expect_status 0 checksum-write
    [[ $out == "checksum-write: accepted" ]] || fail "checksum-write: $out $err"
    [[ $out$err != *"$number"* ]] || fail "the number was shown: $out $err"
    printf '%s\r\n' "$number" >key.txt
    cli --family telvo checksum-verify --from-file key.txt
    expect_status 0 "checksum-verify (the number written)"
    [[ $out == "checksum-verify: accepted" ]] || fail "checksum-verify: $out $err"
    printf '%s\n' "$other" >key.txt
    cli --family telvo checksum-verify --from-file key.txt
    expect_status 1 "checksum-verify (another number)"
    expect_line "refused: 1 Checksum Error" "$err"
    ;;

  checksum_typed)
    # Typed at the console (a pseudo-terminal gives the program one under Wine): the prompt
    # comes, what is typed is not shown, and the board gets it.
    number=$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n' | tr a-f A-F)
    fresh_line
    status=0
    out=$(python3 "$(dirname "$(realpath "$0")")/type_at_console.py" \
            "checksum number (typing is not shown):" "$number" \
            "$wine" "$program" --family telvo checksum-write) || status=$?
    expect_status 0 "checksum-write at the console"
    [[ $out == *"checksum-write:accepted"* ]] || fail "checksum-write at the console: $out"
    [[ $out != *"$number"* ]] || fail "the number typed was shown: $out"
    printf '%s\n' "$number" >key.txt
    cli --family telvo checksum-verify --from-file key.txt
    expect_status 0 "checksum-verify (the number typed)"
    ;;

  *)
    fail "unknown case $PONDUS_CLI_CASE"
    ;;
esac
echo "passed: $PONDUS_CLI_CASE"
