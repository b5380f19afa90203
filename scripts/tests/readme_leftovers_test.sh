#!/usr/bin/env bash
# What the README's commands leave in the folder they run in (the top of the clone, for a
# newcomer) is ignored by git: the FIFOs they make, the files they write with ">", the C
# sources they compile and the program cc writes without -o. `git status` stays clean after a
# newcomer has tried them.
set -euo pipefail
cd "$(dirname "$0")/../.."

# The lines of the README's shell blocks, without their "$ " prompts.
commands=$(awk '/^```sh$/ { inside = 1; next } /^```/ { inside = 0 } inside { sub(/^\$ /, ""); print }' \
  README.md)
left=$( {
  grep -oE '(^|[;&|] *)mkfifo +[^ ;&|]+' <<<"$commands" | awk '{ print $NF }'
  # "> file", not ">&3" nor a path elsewhere
  grep -oE '(^|[^>&0-9])> *[A-Za-z0-9_.][A-Za-z0-9_./-]*' <<<"$commands" | sed 's/.*> *//'
  grep -E '(^|[;&|] *)(cc|gcc|c\+\+|g\+\+) ' <<<"$commands" | grep -oE '[A-Za-z0-9_./-]+\.c\b' || true
  if grep -E '(^|[;&|] *)(cc|gcc) ' <<<"$commands" | grep -qv -- ' -o '; then echo a.out; fi
} | grep -v '^/' | sort -u)
[[ -n $left ]] || { echo "found no file that the README's commands make" >&2; exit 1; }
failed=0
for file in $left; do
  if ! git check-ignore -q --no-index -- "$file"; then
    echo "README.md's commands leave $file in the clone, and .gitignore does not name it" >&2
    failed=1
  fi
done
((failed == 0)) && echo "git ignores what the README's commands leave:" $left
exit $failed
