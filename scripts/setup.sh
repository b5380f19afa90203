#!/usr/bin/env bash
# Installs what the build needs (Debian 12, as root) and builds everything into build/.
# Usage: scripts/setup.sh [build-dir] [extra cmake arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev libgmock-dev
          libbenchmark-dev python3 python3-serial  # python3-serial: the peer of the serve bench
          libcli11-dev nlohmann-json3-dev  # pondus-cli's command line, the JSON of readings
          qt6-base-dev fonts-liberation2  # DemoJol: Qt 6 Widgets, fonts with Arial's metrics
          pkg-config dpkg-dev file        # the install test: pkg-config, the Debian package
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
cmake -S . -B "$build_dir" -G Ninja "$@" >/dev/null
ninja -C "$build_dir"
