#!/usr/bin/env bash
# For web developers: builds pondus-serve and the virtual board, starts a virtual board of the
# chosen family and pondus-serve on it, and prints the page's address, the token and curl
# examples. Lines typed in the terminal go to the virtual board (load 1.250, unstable on,
# drop, restore, ...); Ctrl-C, Ctrl-D or quit end both. Its settings and token stay in
# <build>/serve-run/ (pondus.ini, token) for the next run.
# Usage: scripts/serve.sh [zantor|telvo|orvel|sivra|quavin] [port]    (default: zantor 8180; the
# name in any case)
# PONDUS_BUILD_DIR: the build folder (default build/); PONDUS_JOBS: the build's parallelism.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

usage() {
  echo "usage: scripts/serve.sh [zantor|telvo|orvel|sivra|quavin] [port]${1:+ ($1)}" >&2
  exit 2
}
(($# <= 2)) || usage "one family and one port at most"
family=${1:-zantor}
family=${family,,}
port=${2:-8180}
case $family in
  zantor|telvo|orvel|sivra|quavin) ;;
  *) usage "no family '$family'" ;;
esac
[[ $port =~ ^[1-9][0-9]*$ ]] && ((port <= 65535)) || usage "'$port' is not a port"

build=${PONDUS_BUILD_DIR:-build}
[[ $build == /* ]] || build=$root/$build
mkdir -p "$build"
log=$build/serve-build.log
: >"$log"
jobs=()
[[ -n ${PONDUS_JOBS:-} ]] && jobs=(-j "$PONDUS_JOBS")
targets=(pondus-serve pondus-board)

# The first time (or when a package is missing) setup.sh installs the packages and builds the
# two programs; afterwards they are only brought up to date.
if ! dpkg-query -W -f='${Status}' libboost-dev libcpp-httplib-dev nlohmann-json3-dev 2>/dev/null |
    grep -qv 'not-installed' || [[ ! -f $build/build.ninja ]]; then
  echo "serve: installing what the build needs (log: $log)"
  scripts/setup.sh "$build" "${targets[@]}" >>"$log" 2>&1 || { tail -n 20 "$log" >&2; exit 1; }
fi
echo "serve: building ${targets[*]} (log: $log)"
if ! ninja -C "$build" "${jobs[@]}" "${targets[@]}" >>"$log" 2>&1; then
  echo "serve: the build failed; the end of $log:" >&2
  tail -n 20 "$log" >&2
  exit 1
fi

run=$build/serve-run
mkdir -p "$run"
if [[ ! -s $run/token ]]; then
  (umask 077 && head -c 32 /dev/urandom | base64 >"$run/token")
fi
chmod 600 "$run/token"
cat >"$run/pondus.ini" <<INI
; Written by scripts/serve.sh for the virtual board; see serve/pondus.ini.example.
[config]
com_port=$run/scale
[serve]
family=$family
address=127.0.0.1
port=$port
token_file=token
unit=kg
; A page served by a development server elsewhere may call the service:
allowed_origins=http://localhost:3000 http://localhost:5173 http://127.0.0.1:3000
INI

server=''
cleanup() {
  [[ -n $server ]] && kill -TERM "$server" 2>/dev/null && wait "$server" 2>/dev/null
  return 0
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# pondus-serve opens the link the board makes; the board then takes the terminal.
rm -f "$run/scale"
(
  for ((i = 0; i < 200; i++)); do [[ -e $run/scale ]] && break; sleep 0.05; done
  exec "$build/serve/pondus-serve" -C "$run"
) &
server=$!
token=$(cat "$run/token")
cat <<TEXT
serve: pondus-serve for a virtual $family board: open http://127.0.0.1:$port/
  curl http://127.0.0.1:$port/v1/weight
  curl 'http://127.0.0.1:$port/v1/weight/stable?timeout_ms=5000'
  curl -N http://127.0.0.1:$port/v1/stream
  curl -X POST -H 'Authorization: Bearer $token' http://127.0.0.1:$port/v1/tare
Type board commands here (load 1.250, unstable on, drop, restore, help); quit or Ctrl-C ends.
TEXT
"$build/board/pondus-board" --family "$family" --link "$run/scale" || true
