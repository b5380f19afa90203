#!/usr/bin/env bash
# The bash completion of pondus-cli as bash runs it: commands, their options and the values
# of options, with the words typed so far as bash hands them over (it cuts "--family=te" at
# the "="). The commands it completes are those that pondus-cli --help lists.
# Usage: cli/tests/bash_completion_test.sh COMPLETION_SCRIPT PONDUS_CLI
set -uo pipefail
script=${1:?usage: bash_completion_test.sh COMPLETION_SCRIPT PONDUS_CLI}
program=${2:?usage: bash_completion_test.sh COMPLETION_SCRIPT PONDUS_CLI}
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# shellcheck source=/dev/null
source "$script" || fail "$script does not load"
[[ $(complete -p pondus-cli 2>/dev/null) == "complete -F _pondus_cli pondus-cli" ]] ||
  fail "the script registers no completion for pondus-cli"

# expect "WORDS OFFERED" WORD... : the words after the program, the last one being typed.
expect() {
  local wanted=$1
  shift
  COMP_WORDS=(pondus-cli "$@")
  COMP_CWORD=$#
  COMPREPLY=()
  _pondus_cli 2>/dev/null
  local offered="${COMPREPLY[*]}"
  [[ $offered == "$wanted" ]] || fail "pondus-cli $*<TAB>: offered '$offered', not '$wanted'"
}

# The commands, as the help lists them: the first word of each line under a heading
# other than "Options:".
commands=$("$program" --help | awk '/^[^ ].*:$/ { listed = $0 != "Options:"; next }
                                    /^$/ { listed = 0 }
                                    listed && /^  [^ ]/ { print $1 }' | tr '\n' ' ')
commands=${commands% }
[[ $(wc -w <<<"$commands") -ge 40 ]] || fail "pondus-cli --help lists only: $commands"

folder=$(mktemp -d /tmp/pondus-completion-test.XXXXXX)
trap 'rm -rf "$folder"' EXIT
touch "$folder/board.spec" "$folder/key.txt"
cd "$folder" || exit 1

expect "$commands" ""
expect "stable stats" sta
expect "--family" --fam
expect "telvo" --family te
expect "quavin" --family = qu
expect "stable stats" --family = sivra sta
expect "--json" --timeout 500 monitor --j
expect "--changes" monitor --json --c
expect "--help --version --family --timeout --json --from-file --stored" --family telvo checksum-verify --
# Every command that prints a result prints it as JSON too.
expect "--json" stable --j
expect "--json" --family orvel orvel-start --j
expect "0 1" switch ""
expect "spec-read spec-write" help spec-
expect "board.spec" spec-read --file b
expect "key.txt" checksum-write --from-file = k
expect "" tare ""
expect "" --timeout ""

((failures == 0)) || exit 1
echo "the completion offers what pondus-cli takes"
