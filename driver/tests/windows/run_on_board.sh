#!/usr/bin/env bash
# Runs a Windows program under Wine against the Linux virtual board: the board's line is
# mapped into the Wine prefix as COM<n> (a comN link in its dosdevices folder), a
# pondus.ini naming that port is written to a fresh folder, and the program runs there.
#
# usage: run_on_board.sh --board PATH --family NAME --com N [--stalled] -- PROGRAM [ARGS]
#   --stalled   a pseudo-terminal that nobody reads stands in for the board
# Environment: WINEPREFIX (the prefix to use), WINE (the wine program; default wine).
# The program sees PONDUS_TEST_PORT=COM<n>, PONDUS_TEST_FAMILY and PONDUS_BOARD_INPUT, the
# board's operator input as a Windows path.
set -euo pipefail

board="" family=zantor com="" stalled=0
while [[ $# -gt 0 ]]; do
  case "$1" in
    --board) board=$2; shift 2 ;;
    --family) family=$2; shift 2 ;;
    --com) com=$2; shift 2 ;;
    --stalled) stalled=1; shift ;;
    --) shift; break ;;
    *) echo "run_on_board.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
[[ -n "$com" && $# -ge 1 ]] || { echo "usage: run_on_board.sh --board PATH --family NAME --com N [--stalled] -- PROGRAM [ARGS]" >&2; exit 2; }
[[ -e "$1" ]] && set -- "$(realpath "$1")" "${@:2}"  # the program runs from another folder
prefix=${WINEPREFIX:?WINEPREFIX must name the test prefix}
wine=${WINE:-wine}
export WINEDEBUG=${WINEDEBUG:--all}

# A Wine server for the prefix that outlives this run a little, so that its end-of-run
# report stays out of the test's output and the next run starts faster.
"${WINESERVER:-wineserver}" -p5 >/dev/null 2>&1 </dev/null || true

work=$(mktemp -d /tmp/pondus-wine-XXXXXX)
peer=""
cleanup() {
  exec 3>&- 2>/dev/null || true
  [[ -n "$peer" ]] && kill "$peer" 2>/dev/null && wait "$peer" 2>/dev/null
  rm -f "$prefix/dosdevices/com$com"
  rm -rf "$work"
}
trap 'status=$?; cleanup || true; exit $status' EXIT

if [[ $stalled -eq 1 ]]; then
  /usr/bin/python3 -c '
import os, pty, sys, time
master, slave = pty.openpty()
os.symlink(os.ttyname(slave), sys.argv[1])
time.sleep(3600)' "$work/line" &
  peer=$!
else
  [[ -x "$board" ]] || { echo "run_on_board.sh: no virtual board at $board" >&2; exit 2; }
  mkfifo "$work/board-input"
  "$board" --family "$family" --link "$work/line" --rate 50 --quiet <"$work/board-input" >"$work/board.log" 2>&1 &
  peer=$!
  exec 3>"$work/board-input"  # held open: the board reads commands until the end
fi
for _ in $(seq 100); do [[ -e "$work/line" ]] && break; sleep 0.05; done
[[ -e "$work/line" ]] || { echo "run_on_board.sh: the peer made no line" >&2; cat "$work/board.log" >&2 2>/dev/null; exit 1; }

mkdir -p "$prefix/dosdevices"
ln -sfn "$work/line" "$prefix/dosdevices/com$com"
printf '[config]\r\ncom_port=COM%s\r\n' "$com" >"$work/pondus.ini"
cd "$work"
PONDUS_TEST_PORT="COM$com" PONDUS_TEST_FAMILY="$family" \
  PONDUS_BOARD_INPUT="Z:${work//\//\\}\\board-input" "$wine" "$@"
