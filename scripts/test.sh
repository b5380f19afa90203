#!/usr/bin/env bash
# Sets up, builds and runs every test. With "asan" or "tsan" as the first argument the
# same tests run in a sanitizer build (build-asan/, build-tsan/).
set -euo pipefail
cd "$(dirname "$0")/.."

case "${1:-plain}" in
  plain) dir=build; args=() ;;
  asan)  dir=build-asan; args=(-DPONDUS_SANITIZER=address -DPONDUS_BENCH=OFF) ;;
  tsan)  dir=build-tsan; args=(-DPONDUS_SANITIZER=thread -DPONDUS_BENCH=OFF) ;;
  *) echo "usage: scripts/test.sh [plain|asan|tsan]" >&2; exit 2 ;;
esac

scripts/setup.sh "$dir" "${args[@]}"
# The end-to-end tests mostly wait on the protocol's pauses, so many run at once. On a
# terminal the progress is one line; a failing test's output and the summary are printed.
ctest --test-dir "$dir" --output-on-failure --progress -j 6
