#!/usr/bin/env bash
# Installs what the build needs, builds only what it runs (the virtual board, the driver,
# DemoJol and pondus-cli), starts a virtual A/D board of the chosen family on a
# pseudo-terminal, writes a working folder with its pondus.ini and the manual (help/), and
# opens DemoJol there. Without a display it says so and shows the terminal monitor instead.
# Either way, lines typed here go to the board as operator commands (load 1.250, unload,
# unstable on, ...), and the board's answers appear here. Closing DemoJol (Exit) ends the
# session; without a display, Ctrl-C or Ctrl-D does.
# Usage: scripts/demojol.sh [zantor|telvo|orvel|sivra|quavin]     (the name in any case)
# PONDUS_BUILD_DIR: the build folder (default build/).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
family=${1:-zantor}
family=${family,,}
case $family in
  zantor|telvo|orvel|sivra|quavin) ;;
  *) echo "usage: scripts/demojol.sh [zantor|telvo|orvel|sivra|quavin]" >&2; exit 2 ;;
esac
build=${PONDUS_BUILD_DIR:-build}
[[ $build == /* ]] || build=$root/$build

# pondus-cli is the monitor of a terminal without a display.
scripts/setup.sh "$build" pondus-board pondus-cli DemoJol
if [[ ! -x $build/app/DemoJol ]]; then
  echo "demojol: DemoJol was not built: Qt 6 was not found (scripts/setup.sh installs qt6-base-dev as root)" >&2
  exit 1
fi

work=$(mktemp -d /tmp/demojol.XXXXXX)
operator=$work/board-commands
mkfifo "$operator"
"$build/board/pondus-board" --family "$family" --link "$work/scale-tty" --span-switch on \
  <"$operator" >"$work/board.log" 2>&1 &
board=$!
exec 3>"$operator"  # the board reads its operator commands from here
cleanup() {
  trap '' PIPE  # Ctrl-C may have ended the board already: its pipe has no reader
  echo quit >&3 2>/dev/null || true
  exec 3>&-
  if [[ -n ${follow:-} ]]; then
    # Waited for, or it would outlive the script for a moment as a zombie of no parent.
    kill "$follow" 2>/dev/null || true
    wait "$follow" 2>/dev/null || true
  fi
  if [[ -n ${monitor:-} ]]; then
    kill "$monitor" 2>/dev/null || true
    wait "$monitor" 2>/dev/null || true
  fi
  wait "$board" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

for _ in $(seq 100); do [[ -e $work/scale-tty ]] && break; sleep 0.05; done
if [[ ! -e $work/scale-tty ]]; then
  echo "demojol: the virtual board did not start:" >&2
  cat "$work/board.log" >&2
  exit 1
fi
printf '[config]\ncom_port=%s\n' "$work/scale-tty" >"$work/pondus.ini"
cp -r "$root/help" "$work/help"
cd "$work"

if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
  cat <<INFO
demojol: no display here (neither DISPLAY nor WAYLAND_DISPLAY is set), so DemoJol cannot open
its window. Run this script in a desktop session, or over ssh -X. Meanwhile, the terminal
monitor shows the same virtual $family board. Board commands typed here go to it (load 1.250,
unload, unstable on|off, help, ...) and its answers appear here; Ctrl-C or Ctrl-D ends.

INFO
  # The monitor draws in the background while this shell reads the typed lines.
  "$build/cli/pondus-cli" --family "$family" monitor </dev/null &
  monitor=$!
  # In the background of a script the monitor ignores Ctrl-C: the cleanup ends it.
  trap 'exit 130' INT
  trap 'exit 143' TERM
  # The board's answers to the typed commands are shown here as they come, each on a row of
  # its own above the monitor's reading (which the monitor draws again below them). The
  # board's log is read from where the last look ended; its first line is the board's banner.
  exec 5<"$work/board.log"
  IFS= read -r -u 5 _ || true
  partial=''
  show_answers() {
    local answer
    while IFS= read -r -u 5 answer; do
      answer=$partial$answer
      partial=''
      if [[ -t 1 ]]; then printf '\r\e[K%s\n' "$answer"; else printf '%s\n' "$answer"; fi
    done
    partial+=$answer  # a line the board has not ended yet
  }
  sent=''
  typed=''
  while :; do
    show_answers
    status=0
    IFS= read -r -t 0.2 line || status=$?
    if ((status > 128)); then  # nothing typed for a moment: look at the board's answers again
      typed+=$line
      continue
    fi
    ((status == 0)) || break  # Ctrl-D, or the end of the input
    line=$typed$line
    typed=''
    [[ -n $line ]] || continue
    # The terminal echoed the line after the monitor's reading, and Enter left that row: it is
    # cleared, so the next reading is drawn on it alone.
    if [[ -t 0 && -t 1 ]]; then printf '\e[1A\r\e[K'; fi
    echo "$line" >&3
    sent=1
    [[ $line != quit ]] || break  # the board ends: so does the session
  done
  # Ctrl-D ends the session; input that held no command at all (/dev/null) leaves the monitor
  # running until Ctrl-C.
  if [[ -z $sent && ! -t 0 ]]; then
    wait "$monitor" || true
  fi
  exit 0
fi

cat <<INFO
Virtual $family board on $(readlink "$work/scale-tty"), working folder $work.
In DemoJol: choose "$family" under AD-Type, press Start, and wait for the power-on zero.
Board commands typed here go to the virtual board, for example:
  load 1.250     unload     unstable on|off     overload on|off     span on|off
  form short|long     carno 12345678     silent on|off     status 5|auto     help
Close DemoJol with Exit to end.

INFO
# The board's answers appear here as they come.
tail -n +2 -f "$work/board.log" &
follow=$!

"$build/app/DemoJol" &
app=$!
# A program started in the background of a script ignores Ctrl-C: pass it on, and end with the
# status of the signal once DemoJol has closed.
interrupted=''
trap 'interrupted=130; kill "$app" 2>/dev/null || true' INT
trap 'interrupted=143; kill "$app" 2>/dev/null || true' TERM
if [[ -t 0 ]]; then
  while kill -0 "$app" 2>/dev/null; do
    if read -r -t 1 line; then
      [[ -n $line ]] && echo "$line" >&3
    fi
  done
fi
wait "$app" || true
# A signal's trap ends the wait above before DemoJol has gone: it is waited for again.
wait "$app" 2>/dev/null || true
[[ -z $interrupted ]] || exit "$interrupted"
