#!/usr/bin/env bash
# Installs what the build needs (Debian 12, as root) and builds into build/: everything, or
# only the targets named, and then says how many steps the rest would take.
# Usage: scripts/setup.sh [build-dir] [extra cmake arguments (-D...)...] [targets...]
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev libgmock-dev
          libbenchmark-dev python3 python3-serial  # python3-serial: the peer of the serve bench
          libcli11-dev nlohmann-json3-dev  # pondus-cli's command line, the JSON of readings
          qt6-base-dev fonts-liberation2 fonts-dejavu-core  # DemoJol: Qt 6 Widgets, fonts with Arial's metrics, the fonts it names
          pkg-config dpkg-dev file groff-base  # the install test: pkg-config, the Debian package, man pages
          libboost-dev                    # pondus-serve's HTTP server (Boost.Asio, Beast)
          libcpp-httplib-dev              # the HTTP client of pondus-serve's tests and bench
          chromium)                       # pondus-serve's page test: a headless browser
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$package")
done
if ((${#missing[@]})); then
  if [[ $(id -u) -ne 0 ]]; then
    echo "setup: missing packages ${missing[*]}; run as root to install them" >&2
    exit 1
  fi
  echo "setup: installing ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi

build_dir=${1:-build}
shift || true
cmake_arguments=()
targets=()
for word in "$@"; do
  if [[ $word == -* ]]; then cmake_arguments+=("$word"); else targets+=("$word"); fi
done
cmake -S . -B "$build_dir" -G Ninja "${cmake_arguments[@]}" >/dev/null
# A target whose packages CMake did not find (DemoJol without Qt 6) is not there: left out, and
# the caller finds its program missing.
known=$(ninja -C "$build_dir" -t targets all | cut -d: -f1)
wanted=()
for target in "${targets[@]}"; do
  if grep -qxF -- "$target" <<<"$known"; then
    wanted+=("$target")
  else
    echo "setup: this build has no target $target" >&2
  fi
done
((${#targets[@]} == 0 || ${#wanted[@]} > 0)) || exit 1
ninja -C "$build_dir" "${wanted[@]}"
if ((${#targets[@]})); then
  # A dry run of the whole build counts what the targets left: its last line is [n/n]. It reads
  # a copy of the build file: given the file itself, ninja would first re-run CMake (the check
  # of the globbed source folders always looks due), and a dry run stops there.
  plan=$(mktemp /tmp/pondus-setup.XXXXXX)
  cp "$build_dir/build.ninja" "$plan"
  rest=$(ninja -C "$build_dir" -f "$plan" -n | sed -n 's|^\[[0-9]*/\([0-9]*\)\].*|\1|p' | tail -n 1)
  rm -f "$plan"
  echo "setup: built ${wanted[*]}; scripts/test.sh builds the remaining ${rest:-0} steps"
fi
