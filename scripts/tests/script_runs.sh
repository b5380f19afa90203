# shellcheck shell=bash
# What the script tests share: the count of failures, starting a script as a terminal starts
# it, and waiting for a line of its output. Sourced.

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Ends the test: status 1 after any failure, else the summary given.
finish() {
  if ((failures > 0)); then
    echo "$failures failure(s)" >&2
    exit 1
  fi
  echo "$1"
}

# Runs the command as a shell on a terminal runs it in the foreground: in a session (and so a
# process group) of its own, with Ctrl-C's default action. A job started with & from a script
# ignores SIGINT, and so does every program it starts, which would hide what Ctrl-C does.
# Start it with &, whose subshell it replaces: $! is then the session's and the process
# group's id.
as_from_a_terminal() {
  exec python3 -c 'import os, signal, sys
signal.signal(signal.SIGINT, signal.SIG_DFL)
os.setsid()
os.execvp(sys.argv[1], sys.argv[1:])' "$@"
}

# Waits until the file holds a line matching the pattern; false after two minutes.
await() {
  local file=$1 pattern=$2
  for ((i = 0; i < 1200; i++)); do
    grep -q -- "$pattern" "$file" && return 0
    sleep 0.1
  done
  return 1
}
