#!/usr/bin/env bash
# Draws the real DemoJol main dialog, connected to a virtual Zantor board with 1.250 kg on
# its platter, into a PNG (default docs/demojol.png). Needs no display: the dialog is drawn
# on Qt's offscreen platform.
# Usage: scripts/screenshot.sh [output.png]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
output=$(realpath -m "${1:-docs/demojol.png}")

scripts/setup.sh build
if [[ ! -x $root/build/app/demojol-screenshot ]]; then
  echo "screenshot: DemoJol was not built: Qt 6 was not found (scripts/setup.sh installs it as root)" >&2
  exit 1
fi

work=$(mktemp -d /tmp/demojol-shot.XXXXXX)
mkfifo "$work/board-commands"
"$root/build/board/pondus-board" --family zantor --link "$work/scale-tty" --quiet \
  <"$work/board-commands" >"$work/board.log" 2>&1 &
board=$!
exec 3>"$work/board-commands"
cleanup() {
  trap '' PIPE  # Ctrl-C may have ended the board already: its pipe has no reader
  echo quit >&3 2>/dev/null || true
  exec 3>&-
  wait "$board" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
for _ in $(seq 100); do [[ -e $work/scale-tty ]] && break; sleep 0.05; done
printf '[config]\ncom_port=%s\n' "$work/scale-tty" >"$work/pondus.ini"

mkdir -p "$(dirname "$output")"
cd "$work"
QT_QPA_PLATFORM=offscreen "$root/build/app/demojol-screenshot" "$output" --start \
  --operator "$work/board-commands" --after-start "load 1.250;form short"
echo "screenshot: $output"
