#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs each for the given number of
# seconds over its seed corpus (fuzz/corpus/<target>) and its past findings
# (fuzz/regressions/<target>). Fails when a target crashes; the crashing input is left in
# fuzz-out/<target>/. Inputs the fuzzer finds interesting are kept in fuzz-out/<target>/corpus and
# reused by the next run.
# Usage: scripts/fuzz.sh [seconds] [target...]      (default: 60 s, every target)
# PONDUS_JOBS sets the build's parallelism (default 1: the machine is shared).
set -euo pipefail
cd "$(dirname "$0")/.."

all=(fuzz_weight_parser fuzz_orvel fuzz_receive_dispatch fuzz_settings fuzz_roundtrip_weights
     fuzz_roundtrip_orvel fuzz_roundtrip_commands)
seconds=${1:-60}
if ! [[ $seconds =~ ^[0-9]+$ ]] || ((seconds < 1)); then
  echo "usage: scripts/fuzz.sh [seconds] [target...]   targets: ${all[*]}" >&2
  exit 2
fi
shift || true
targets=("$@")
((${#targets[@]})) || targets=("${all[@]}")
for target in "${targets[@]}"; do
  if [[ " ${all[*]} " != *" $target "* ]]; then
    echo "fuzz: unknown target $target (targets: ${all[*]})" >&2
    exit 2
  fi
done

if ! command -v clang++ >/dev/null; then
  echo "fuzz: clang++ is missing (scripts/setup.sh installs it)" >&2
  exit 1
fi
if [[ ! -f build-fuzz/build.ninja ]]; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPONDUS_FUZZ=ON -DPONDUS_BENCH=OFF >/dev/null
fi
nice ninja -C build-fuzz -j "${PONDUS_JOBS:-1}" "${targets[@]}"

declare -A dictionary=([fuzz_weight_parser]=frames [fuzz_orvel]=frames
                       [fuzz_receive_dispatch]=frames [fuzz_settings]=settings)
# Longest input: a frame is at most 128 bytes, so a kilobyte holds a stream of several frames
# with noise between them; longer inputs only slow the search (every piece of a split is a heap
# buffer of its own).
declare -A max_len=([fuzz_weight_parser]=512 [fuzz_orvel]=1024
                    [fuzz_receive_dispatch]=1024 [fuzz_settings]=4096
                    [fuzz_roundtrip_weights]=2048 [fuzz_roundtrip_orvel]=2048
                    [fuzz_roundtrip_commands]=512)
failed=()
for target in "${targets[@]}"; do
  out=fuzz-out/$target
  mkdir -p "$out/corpus"
  # The first directory receives new inputs; the checked-in ones are only read.
  dirs=("$out/corpus" "fuzz/corpus/$target")
  [[ -d fuzz/regressions/$target ]] && dirs+=("fuzz/regressions/$target")
  echo "fuzz: $target for ${seconds} s (log: $out/log)"
  status=0
  # The round-trip targets read choices, not bytes of a line: a dictionary of frame bytes would
  # not help them.
  dict=()
  [[ -n ${dictionary[$target]:-} ]] && dict=(-dict="fuzz/dict/${dictionary[$target]}.dict")
  # Lowest priority: the fuzzer takes a whole core for as long as it runs.
  nice -n 19 "build-fuzz/fuzz/$target" -max_total_time="$seconds" -timeout=10 \
    -max_len="${max_len[$target]}" "${dict[@]}" -artifact_prefix="$out/" -print_final_stats=1 \
    "${dirs[@]}" >"$out/log" 2>&1 || status=$?
  grep -E '^#[0-9]+.*(DONE|pulse)|^stat::(number_of_executed_units|average_exec_per_sec|new_units_added|peak_rss_mb)' \
    "$out/log" | tail -5 || true
  if ((status != 0)); then
    echo "fuzz: $target FAILED (exit $status); the input is in $out/:" >&2
    ls "$out"/crash-* "$out"/leak-* "$out"/timeout-* "$out"/oom-* 2>/dev/null >&2 || true
    grep -m1 -E 'ERROR|runtime error|deadly signal' "$out/log" >&2 || true
    failed+=("$target")
  fi
done

if ((${#failed[@]})); then
  echo "fuzz: failed: ${failed[*]}" >&2
  exit 1
fi
echo "fuzz: no crash in ${targets[*]}"
