#!/usr/bin/env bash
# The README's list of test labels names every label that the build's tests carry, so that
# `ctest -L` with a label from the README finds tests and no label goes unexplained.
# Usage: scripts/tests/readme_labels_test.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:?usage: scripts/tests/readme_labels_test.sh BUILD_DIR}

# The list is the run of "  - `label`: ..." lines after "The labels (`ctest --print-labels`):".
listed=$(awk '/The labels \(`ctest --print-labels`\):/ { inside = 1; next }
              inside && /^  - `[a-z0-9]+`:/ { sub(/^  - `/, ""); sub(/`:.*/, ""); print; next }
              inside { exit }' README.md | sort)
if [[ -z $listed ]]; then
  echo "README.md has no list of test labels after 'The labels (\`ctest --print-labels\`):'" >&2
  exit 1
fi
labels=$(ctest --test-dir "$build" --print-labels | sed -n '/^All Labels:/,$p' | tail -n +2 |
         tr -d ' ' | sed '/^$/d' | sort)
if [[ -z $labels ]]; then
  echo "ctest --print-labels printed no label for $build" >&2
  exit 1
fi
missing=$(comm -13 <(echo "$listed") <(echo "$labels"))
if [[ -n $missing ]]; then
  echo "labels that the tests carry but README.md does not list:" $missing >&2
  exit 1
fi
echo "README.md lists every label of $build:" $labels
