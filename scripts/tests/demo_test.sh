#!/usr/bin/env bash
# scripts/demo.sh as a newcomer meets it: wrong arguments are refused at once, the family is
# taken in any case, a timed run ends by itself with status 0, and Ctrl-C (SIGINT to the whole
# process group, as a terminal sends it) ends it with status 130; either way nothing is left
# behind, neither the temporary folder nor a process.
# Usage: scripts/tests/demo_test.sh BUILD_DIR     (a build with pondus-board and pondus-cli)
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1
export PONDUS_BUILD_DIR=${1:?usage: demo_test.sh BUILD_DIR}
out=$(mktemp -d /tmp/pondus-demo-test.XXXXXX)
trap 'rm -rf "$out"' EXIT
# shellcheck source=scripts/tests/script_runs.sh
source scripts/tests/script_runs.sh

# ---- Wrong arguments: one usage line on standard error, status 2, nothing done -------------
for args in "zantor 3s" "zantor -1" "zantor x" "zantor 0" "scaleco" "zantor 5 extra"; do
  # shellcheck disable=SC2086  # the words are the arguments
  timeout 60 scripts/demo.sh $args >"$out/stdout" 2>"$out/stderr"
  status=$?
  ((status == 2)) || fail "demo.sh $args: status $status, not 2"
  [[ ! -s $out/stdout ]] || fail "demo.sh $args printed: $(cat "$out/stdout")"
  [[ $(wc -l <"$out/stderr") -eq 1 && $(cat "$out/stderr") == "usage: scripts/demo.sh "* ]] ||
    fail "demo.sh $args: not one usage line: $(cat "$out/stderr")"
done

# ---- A run in a session of its own, ended by time or by Ctrl-C --------------------------------
# The processes of the session, and those that name the demo's folder (the board runs in a
# session of its own).
leftovers() {
  local session=$1 folder=$2
  { pgrep -a -s "$session"; pgrep -a -f -- "$folder"; } || true
}

# demo.sh FAMILY [SECONDS]; with no seconds it is ended by SIGINT to its process group once it
# shows readings, and ends with status 130.
run_demo() {
  local name=$1
  shift
  local log=$out/$name.log
  as_from_a_terminal scripts/demo.sh "$@" >"$log" 2>&1 &
  local pid=$!
  if ! await "$log" '^weight '; then
    fail "$name: no reading shown: $(cat "$log")"
    kill -KILL -- "-$pid" 2>/dev/null
    wait "$pid"
    return
  fi
  if (($# == 1)); then
    kill -INT -- "-$pid" || fail "$name: no process group $pid"
  fi
  local status
  if ! timeout 120 tail --pid="$pid" -f /dev/null; then
    fail "$name: still running 120 s later"
    kill -KILL -- "-$pid"
  fi
  wait "$pid"
  status=$?
  local expected=0
  (($# == 1)) && expected=130
  ((status == expected)) || fail "$name: status $status, not $expected: $(cat "$log")"
  grep -q "^Virtual ${1,,} board on " "$log" || fail "$name: not a ${1,,} board: $(head -n 1 "$log")"

  local folder
  folder=$(sed -n 's|.*(link \(/tmp/pondus-demo\.[^/]*\)/scale-tty).*|\1|p' "$log" | head -1)
  [[ -n $folder ]] || fail "$name: no demo folder named in: $(cat "$log")"
  if [[ -n $folder && -e $folder ]]; then
    fail "$name: $folder is left behind"
    rm -rf "$folder"
  fi
  local left
  left=$(leftovers "$pid" "${folder:-/tmp/pondus-demo.none}")
  if [[ -n $left ]]; then
    fail "$name: processes left behind: $left"
    # Ended here by their process ids, so that a failure leaves the machine as it was.
    local pids
    mapfile -t pids < <(cut -d' ' -f1 <<<"$left")
    kill -KILL "${pids[@]}" 2>/dev/null
  fi

  grep -q '^demo: ended; the virtual board is stopped and its folder removed$' "$log" ||
    fail "$name: no closing line: $(tail -n 3 "$log")"
  if (($# == 1)); then
    grep -q '^Ctrl-C ends the demo\.$' "$log" || fail "$name: Ctrl-C is not named"
  else
    ! grep -q 'Ctrl-C' "$log" || fail "$name: names Ctrl-C though it ends by itself"
    grep -q "^The demo ends after $2 s\.$" "$log" || fail "$name: its end is not named"
  fi
  # The build is one line, not the compiler's hundred.
  [[ $(grep -c '^demo: ' "$log") -le 3 ]] || fail "$name: more than the build's line and the \
closing one: $(grep '^demo: ' "$log")"
}

run_demo ctrl-c Zantor
run_demo timed TELVO 2

finish "demo.sh: wrong arguments refused, timed run and Ctrl-C leave nothing behind"
