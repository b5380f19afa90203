#!/usr/bin/env bash
# Sets up and builds everything, starts a virtual A/D board of the chosen family on a
# pseudo-terminal and shows its live weight with `pondus-cli monitor` until Ctrl-C.
# Usage: scripts/demo.sh [zantor|telvo|orvel|sivra|quavin] [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
family=${1:-zantor}
seconds=${2:-0}
case $family in
  zantor|telvo|orvel|sivra|quavin) ;;
  *) echo "usage: scripts/demo.sh [zantor|telvo|orvel|sivra|quavin] [seconds]" >&2; exit 2 ;;
esac

scripts/setup.sh build

demo=$(mktemp -d /tmp/pondus-demo.XXXXXX)
operator=$demo/operator
mkfifo "$operator"
"$root/build/board/pondus-board" --family "$family" --link "$demo/scale-tty" \
  --span-switch on <"$operator" >"$demo/board.log" 2>&1 &
board=$!
exec 3>"$operator"  # the board reads its operator commands from here
cleanup() {
  echo quit >&3 2>/dev/null || true
  exec 3>&-
  kill "$board" "${scenario:-}" 2>/dev/null || true
  wait "$board" 2>/dev/null || true
  rm -rf "$demo"
}
trap cleanup EXIT

for _ in $(seq 100); do [[ -e $demo/scale-tty ]] && break; sleep 0.05; done
if [[ ! -e $demo/scale-tty ]]; then
  echo "demo: the virtual board did not start:" >&2
  cat "$demo/board.log" >&2
  exit 1
fi
printf '[config]\ncom_port=%s\n' "$demo/scale-tty" >"$demo/pondus.ini"

cat <<INFO
Virtual $family board on $(readlink "$demo/scale-tty") (link $demo/scale-tty).
Operator commands while it runs, from another terminal:  echo 'load 2.5' > $operator
(help, load, unload, unstable on|off, overload, underload, ...). Ctrl-C ends the demo.

INFO

# A customer puts goods on the platter, the reading settles, they are taken off again.
(
  while sleep 2; do
    echo "load 1.250" >&3; sleep 0.4; echo "unstable on" >&3; sleep 0.6
    echo "unstable off" >&3; sleep 3; echo "load 0.375" >&3; sleep 3; echo "unload" >&3
  done
) &
scenario=$!

cd "$demo"
if ((seconds > 0)); then
  timeout --signal=INT --preserve-status "$seconds" "$root/build/cli/pondus-cli" --family "$family" monitor || true
else
  "$root/build/cli/pondus-cli" --family "$family" monitor || true
fi
