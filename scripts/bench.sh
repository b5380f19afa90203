#!/usr/bin/env bash
# Builds the benchmarks (build-bench/, RelWithDebInfo) and runs them all at lowered priority:
# the parsers' nanoseconds per frame (Google Benchmark), then the end-to-end figures of the
# receive paths over a pseudo-terminal, each next to a bare poll()/read() reader in the same run:
# latency, throughput and CPU per frame, idle wake-ups, and a pyserial-style reader and the
# original design's reader for comparison; then pondus-serve's three figures. Prints the machine
# it ran on, the load average before and after, and the median of several runs next to the
# targets. Fails only when a frame was lost or a reading was wrong; a missed target is reported.
# Usage: scripts/bench.sh [runs] [pondus_bench_line options...]      (default: 3 runs)
# PONDUS_JOBS sets the build's parallelism (default 1: the machine is shared).
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-3}
if ! [[ $runs =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: scripts/bench.sh [runs] [pondus_bench_line options...]" >&2
  exit 2
fi
shift || true

if [[ ! -f build-bench/build.ninja ]]; then
  cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPONDUS_BENCH=ON >/dev/null
fi
# The parsers' benchmark exists only where Google Benchmark is installed.
targets=(pondus_bench_line)
if ninja -C build-bench -t targets all 2>/dev/null | grep -q '^pondus_bench_parsers:'; then
  targets+=(pondus_bench_parsers)
fi
# pondus-serve's exist where Boost, nlohmann-json and cpp-httplib are installed.
if ninja -C build-bench -t targets all 2>/dev/null | grep -q '^pondus_bench_serve:'; then
  targets+=(pondus_bench_serve pondus_bench_serve_vs_peer)
fi
# DemoJol's display cost exists where Qt 6 is installed.
if ninja -C build-bench -t targets all 2>/dev/null | grep -q '^pondus_bench_demojol:'; then
  targets+=(pondus_bench_demojol)
fi
nice ninja -C build-bench -j "${PONDUS_JOBS:-1}" "${targets[@]}"

echo
echo "machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //'), $(nproc) cores," \
  "kernel $(uname -r), load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "build: $(grep -m1 CMAKE_CXX_COMPILER: build-bench/CMakeCache.txt | cut -d= -f2)" \
  "$(grep -m1 CMAKE_BUILD_TYPE: build-bench/CMakeCache.txt | cut -d= -f2)"
echo
if [[ " ${targets[*]} " == *" pondus_bench_parsers "* ]]; then
  echo "== parsers: time per frame (CPU time; median of $runs repetitions) =="
  nice build-bench/bench/pondus_bench_parsers --benchmark_repetitions="$runs" \
    --benchmark_display_aggregates_only=true 2>&1 |
    grep -E '^(Benchmark|-{10}|BM_.*_median)' || true
else
  echo "== parsers: skipped, Google Benchmark is not installed (libbenchmark-dev) =="
fi

echo
echo "== receive paths over a pseudo-terminal ($runs runs) =="
status=0
nice build-bench/bench/pondus_bench_line --repeat "$runs" "$@" || status=$?
if [[ " ${targets[*]} " == *" pondus_bench_serve "* ]]; then
  echo
  echo "== pondus-serve: stream latency, 200 stream clients, GET /v1/weight per second =="
  nice build-bench/bench/pondus_bench_serve 2>/dev/null || status=$?
  echo
  echo "== pondus-serve next to a small Python service (asyncio, pyserial) =="
  nice build-bench/bench/pondus_bench_serve_vs_peer || status=$?
fi
if [[ " ${targets[*]} " == *" pondus_bench_demojol "* ]]; then
  echo
  echo "== DemoJol: CPU of the real dialog per second of streaming, at 10, 100 and 1000 frames/s =="
  runtime=$(mktemp -d /tmp/pondus-bench-xdg.XXXXXX)
  XDG_RUNTIME_DIR=$runtime nice build-bench/bench/pondus_bench_demojol 2>/dev/null || status=$?
  rm -rf "$runtime"
fi
echo "load average after the runs: $(cut -d' ' -f1-3 /proc/loadavg)"
exit "$status"
