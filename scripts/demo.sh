#!/usr/bin/env bash
# Starts a virtual A/D board of the chosen family on a pseudo-terminal and shows its live
# weight with `pondus-cli monitor`, for the given number of seconds or until Ctrl-C (status
# 130). Builds only the two programs it needs (when the build's packages are missing,
# scripts/setup.sh installs them first) and leaves nothing behind: no temporary folder, no
# board process.
# Usage: scripts/demo.sh [zantor|telvo|orvel|sivra|quavin] [seconds]     (the name in any case)
# PONDUS_BUILD_DIR: the build folder (default build/); PONDUS_JOBS: the build's parallelism.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

usage() {
  echo "usage: scripts/demo.sh [zantor|telvo|orvel|sivra|quavin] [seconds]${1:+ ($1)}" >&2
  exit 2
}
(($# <= 2)) || usage "one family and one number of seconds at most"
family=${1:-zantor}
family=${family,,}
seconds=${2:-}
case $family in
  zantor|telvo|orvel|sivra|quavin) ;;
  *) usage "no family '$family'" ;;
esac
# Checked here: "3s" or "-1" would otherwise reach timeout(1) only after the build, and fail
# there or run forever.
if [[ -n $seconds && ! $seconds =~ ^[1-9][0-9]*$ ]]; then
  usage "'$seconds' is not a whole number of seconds from 1"
fi

# Ctrl-C (or a signal to end) before the live view ends the demo at once, through the
# cleanup below, with the status of the signal.
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

build=${PONDUS_BUILD_DIR:-build}
[[ $build == /* ]] || build=$root/$build
mkdir -p "$build"
log=$build/demo-build.log
: >"$log"
jobs=()
[[ -n ${PONDUS_JOBS:-} ]] && jobs=(-j "$PONDUS_JOBS")

# One line for the whole build: rewritten in place on a terminal, a summary elsewhere. The
# compiler's own lines go to the log, which is shown when the build fails.
configured() {
  [[ -f $build/build.ninja ]] || cmake -S . -B "$build" -G Ninja >>"$log" 2>&1
}
# Ninja ends on Ctrl-C with a status of its own, not by the signal, and the shell then leaves
# the signal to it: the log tells that it was Ctrl-C and not a failure.
failed() {
  if tail -n 3 "$log" | grep -q 'interrupted by user'; then exit 130; fi
  echo "demo: $1 failed; the end of $log:" >&2
  tail -n 20 "$log" >&2
  exit 1
}
targets=(pondus-board pondus-cli)
if ! command -v cmake >/dev/null || ! command -v ninja >/dev/null || ! configured; then
  echo "demo: installing what the build needs (scripts/setup.sh; log: $log)"
  scripts/setup.sh "$build" "${targets[@]}" >>"$log" 2>&1 || failed "the setup"
fi
started=$SECONDS
if [[ -t 1 ]]; then
  progress() {
    local line width=0
    while IFS= read -r line; do
      [[ $line =~ ^\[([0-9]+)/([0-9]+)\] ]] || continue
      line="demo: building ${targets[*]}: step ${BASH_REMATCH[1]} of ${BASH_REMATCH[2]}"
      printf '\r%-*s' "$width" "$line"
      width=${#line}
    done
    printf '\r%-*s\r' "$width" ""
  }
  built=0
  ninja -C "$build" "${jobs[@]}" "${targets[@]}" 2>&1 | tee -a "$log" | progress || built=$?
else
  echo "demo: building ${targets[*]} (log: $log)"
  built=0
  ninja -C "$build" "${jobs[@]}" "${targets[@]}" >>"$log" 2>&1 || built=$?
fi
((built == 0)) || failed "the build"
if grep -q '^ninja: no work to do' "$log"; then
  echo "demo: ${targets[*]} are up to date"
else
  echo "demo: built ${targets[*]} in $((SECONDS - started)) s"
fi

demo=$(mktemp -d /tmp/pondus-demo.XXXXXX)
board=''
scenario=''
cleaned=''
cleanup() {
  [[ -z $cleaned ]] || return 0
  cleaned=1
  # The board goes by its process id, which ends its pseudo-terminal and removes its link;
  # nothing is written to it any more, so a board that has already ended costs no SIGPIPE.
  [[ -z $scenario ]] || kill "$scenario" 2>/dev/null || true
  [[ -z $board ]] || kill "$board" 2>/dev/null || true
  wait 2>/dev/null || true
  exec 3>&- || true
  rm -rf "$demo"
}
trap cleanup EXIT

mkfifo "$demo/operator" "$demo/pause"
# Opened for reading and writing, which never waits for the other side: the board may fail
# before it opens its end.
exec 3<>"$demo/operator"
# In a session of its own, so that the terminal's Ctrl-C reaches the demo and the monitor
# only; the cleanup ends the board after the monitor, which never sees the line drop.
setsid "$build/board/pondus-board" --family "$family" --link "$demo/scale-tty" \
  --span-switch on <"$demo/operator" >"$demo/board.log" 2>&1 &
board=$!
for ((i = 0; i < 200; i++)); do
  [[ -e $demo/scale-tty ]] || ! kill -0 "$board" 2>/dev/null && break
  sleep 0.05
done
if [[ ! -e $demo/scale-tty ]]; then
  echo "demo: the virtual board did not start:" >&2
  cat "$demo/board.log" >&2
  exit 1
fi
printf '[config]\ncom_port=%s\n' "$demo/scale-tty" >"$demo/pondus.ini"

cat <<INFO
Virtual $family board on $(readlink "$demo/scale-tty") (link $demo/scale-tty).
Operator commands while it runs, from another terminal:  echo 'load 2.5' > $demo/operator
(help, load, unload, unstable on|off, overload, underload, ...).
INFO
if [[ -n $seconds ]]; then
  echo "The demo ends after $seconds s."
else
  echo "Ctrl-C ends the demo."
fi
echo

# A customer puts goods on the platter, the reading settles, they are taken off again. The
# pauses wait in read on a pipe nobody writes to: a builtin, so that ending this subshell
# leaves no sleep process behind.
(
  exec 4<>"$demo/pause"
  pause() { read -r -t "$1" -u 4 || true; }
  while :; do
    pause 2; echo "load 1.250" >&3; pause 0.4; echo "unstable on" >&3; pause 0.6
    echo "unstable off" >&3; pause 3; echo "load 0.375" >&3; pause 3; echo "unload" >&3
  done
) &
scenario=$!

# From here Ctrl-C is the usual end: the monitor ends on it by itself, and the demo closes.
interrupted=''
trap 'interrupted=1' INT
monitor=("$build/cli/pondus-cli" --family "$family" monitor)
status=0
cd "$demo"
if [[ -n $seconds ]]; then
  # --foreground: in the demo's process group, where the terminal's Ctrl-C reaches it.
  timeout --foreground --signal=INT --preserve-status "$seconds" "${monitor[@]}" || status=$?
else
  "${monitor[@]}" || status=$?
fi
cd "$root"
cleanup
if [[ -n $interrupted || $status -eq 0 ]]; then
  echo "demo: ended; the virtual board is stopped and its folder removed"
  # Ctrl-C ends the demo as it ends any command: with the status of the signal.
  [[ -z $interrupted ]] || exit 130
  exit 0
fi
echo "demo: pondus-cli monitor ended with status $status; the virtual board is stopped" >&2
exit "$status"
