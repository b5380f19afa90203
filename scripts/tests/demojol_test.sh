#!/usr/bin/env bash
# DemoJol and scripts/demojol.sh as a newcomer without a display meets them: --help and
# --version answer on standard output like the other programs; without a display DemoJol says
# so in one line and ends with status 1; Qt's notice about XDG_RUNTIME_DIR is not shown; and
# demojol.sh, given the family in any case, shows the terminal monitor, passes a typed line to
# the virtual board, ends on Ctrl-C with status 130 and leaves nothing behind.
# Usage: scripts/tests/demojol_test.sh BUILD_DIR    (a build with DemoJol, pondus-board, pondus-cli)
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1
build=$(realpath "${1:?usage: demojol_test.sh BUILD_DIR}")
out=$(mktemp -d /tmp/pondus-demojol-test.XXXXXX)
trap 'rm -rf "$out"' EXIT
# shellcheck source=scripts/tests/script_runs.sh
source scripts/tests/script_runs.sh
no_display=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)

# ---- DemoJol's command line -------------------------------------------------------------------
# "pondus-cli 3.3.0, driver Zantor DLL v3.3": DemoJol gives the same words after its own name,
# pondus-board its name and the version.
cli_version=$("$build/cli/pondus-cli" --version)
version=$(cut -d' ' -f2 <<<"${cli_version%%,*}")
declare -A answers=(
  ["DemoJol --version"]="DemoJol ${cli_version#pondus-cli }"
  ["DemoJol --help"]="usage: DemoJol *"
  ["board/pondus-board --version"]="pondus-board $version"
)
declare -A programs=([DemoJol]=app/DemoJol [board/pondus-board]=board/pondus-board)
for call in "${!answers[@]}"; do
  program=${programs[${call% *}]}
  "${no_display[@]}" timeout 60 "$build/$program" "${call#* }" >"$out/stdout" 2>"$out/stderr"
  status=$?
  ((status == 0)) || fail "$call: status $status"
  # shellcheck disable=SC2053  # the answer may be a pattern
  [[ $(head -n 1 "$out/stdout") == ${answers[$call]} ]] ||
    fail "$call: '$(head -n 1 "$out/stdout")', not '${answers[$call]}'"
  [[ ! -s $out/stderr ]] || fail "$call wrote to standard error: $(cat "$out/stderr")"
done

# Without a display: one line, status 1, Qt's abort (134) avoided.
"${no_display[@]}" timeout 60 "$build/app/DemoJol" >"$out/stdout" 2>"$out/stderr"
status=$?
((status == 1)) || fail "DemoJol without a display: status $status, not 1"
[[ $(wc -l <"$out/stderr") -eq 1 && $(cat "$out/stderr") == "DemoJol: no display "* ]] ||
  fail "DemoJol without a display: not one line: $(cat "$out/stderr")"
[[ ! -s $out/stdout ]] || fail "DemoJol without a display printed: $(cat "$out/stdout")"

# Without XDG_RUNTIME_DIR the window still opens (here on the offscreen platform) without the
# notice. Qt gives it as the application starts, before it starts a thread of its own; the
# window is then closed by SIGTERM.
(cd "$out" && exec env -u XDG_RUNTIME_DIR QT_QPA_PLATFORM=offscreen \
  "$build/app/DemoJol" >"$out/stdout" 2>"$out/stderr") &
app=$!
for ((i = 0; i < 600; i++)); do
  tasks=("/proc/$app/task"/*)
  ((${#tasks[@]} > 1)) && break
  sleep 0.1
done
kill -TERM "$app" 2>/dev/null
wait "$app"
! grep -q 'XDG_RUNTIME_DIR' "$out/stderr" || fail "DemoJol: $(grep XDG_RUNTIME_DIR "$out/stderr")"

# ---- scripts/demojol.sh: the terminal monitor, and the window -------------------------------
# Ctrl-C (SIGINT to the script's process group) once the log holds the line; then the status
# must be 130, and neither the working folder nor a process of the session may be left.
interrupt_when() {
  local name=$1 pid=$2 log=$3 line=$4
  await "$log" "$line" || fail "$name: no line '$line': $(cat "$log")"
  kill -INT -- "-$pid" || fail "$name: no process group $pid"
  if ! timeout 120 tail --pid="$pid" -f /dev/null; then
    fail "$name: still running 120 s after Ctrl-C"
    kill -KILL -- "-$pid"
  fi
  wait "$pid"
  local status=$?
  ((status == 130)) || fail "$name: status $status after Ctrl-C, not 130: $(tail -n 5 "$log")"
  local folder
  folder=$(grep -o '/tmp/demojol\.[A-Za-z0-9]*' "$log" | head -n 1)
  [[ -n $folder ]] || fail "$name: no working folder named"
  if [[ -n $folder && -e $folder ]]; then
    fail "$name: $folder is left behind"
    rm -rf "$folder"
  fi
  local left
  if left=$(pgrep -a -s "$pid"); then
    fail "$name: processes left behind: $left"
    kill -KILL -- "-$pid" 2>/dev/null
  fi
}

# Without a display, the family in mixed case: a line typed reaches the board.
log=$out/monitor.log
mkfifo "$out/input"
as_from_a_terminal "${no_display[@]}" PONDUS_BUILD_DIR="$build" scripts/demojol.sh Zantor \
  <"$out/input" >"$log" 2>&1 &
pid=$!
exec 4>"$out/input"
if await "$log" '^weight '; then
  echo "load 1.250" >&4
  await "$log" '^weight  *1\.250 ' || fail "demojol.sh: the typed load did not reach the board: \
$(tail -n 5 "$log")"
  # The board's answers appear in the terminal: its help, and its word on a typo.
  echo "help" >&4
  await "$log" '^ *load ' || fail "demojol.sh: the board's help did not appear: $(tail -n 5 "$log")"
  echo "bogus" >&4
  await "$log" "^error: unknown command 'bogus'" ||
    fail "demojol.sh: the board's answer to a typo did not appear: $(tail -n 5 "$log")"
fi
interrupt_when "demojol.sh without a display" "$pid" "$log" '^weight '
exec 4>&-
grep -q '^monitor: Zantor board on ' "$log" || fail "demojol.sh: not the Zantor monitor: \
$(grep '^monitor' "$log")"
built='^setup: built pondus-board pondus-cli DemoJol; scripts/test.sh builds the remaining '
grep -q "${built}[0-9]* steps\$" "$log" || fail "demojol.sh: the build does not say what it built and \
what is left: $(grep '^setup' "$log")"

# The window, drawn on the offscreen platform, the family in capitals.
log=$out/window.log
as_from_a_terminal env DISPLAY=:none QT_QPA_PLATFORM=offscreen PONDUS_BUILD_DIR="$build" \
  scripts/demojol.sh ORVEL </dev/null >"$log" 2>&1 &
pid=$!
interrupt_when "demojol.sh with a window" "$pid" "$log" '^Close DemoJol with Exit to end'
grep -q '^Virtual orvel board on ' "$log" || fail "demojol.sh: not an Orvel board: $(head -n 3 "$log")"

finish "DemoJol: --help, --version, no display, no XDG notice; demojol.sh: typed line, Ctrl-C"
