#!/usr/bin/env bash
# pondus-serve.exe under Wine against the Linux virtual board, asked over HTTP by curl from
# Linux:
#   serve_on_board_test.sh --runner RUN_ON_BOARD --board BOARD --com N --serve PONDUS-SERVE.EXE
# It refuses a token file that everyone may read; with one for its user alone it serves the
# weight the board weighs, runs a tare for the token's holder only, and stops cleanly on Ctrl-C.
#
# run_on_board.sh maps the board into the Wine prefix as COM<N>, writes pondus.ini for it in a
# fresh folder and runs "$WINE program" there; this script stands in for $WINE, so that it can
# talk to the service while it runs and stop it by its process id.
# Environment: WINEPREFIX, WINE (the wine program; default wine).
set -euo pipefail

fail() {
  echo "FAILED: $*" >&2
  [[ -f serve.log ]] && sed 's/^/  serve: /' serve.log >&2
  exit 1
}

if [[ -z "${PONDUS_SERVE_INSIDE:-}" ]]; then
  runner="" board="" com="" serve=""
  while [[ $# -gt 0 ]]; do
    case "$1" in
      --runner) runner=$2; shift 2 ;;
      --board) board=$2; shift 2 ;;
      --com) com=$2; shift 2 ;;
      --serve) serve=$2; shift 2 ;;
      *) echo "serve_on_board_test.sh: unknown option $1" >&2; exit 2 ;;
    esac
  done
  [[ -n "$runner" && -n "$serve" ]] || { echo "usage: see the script's head" >&2; exit 2; }
  export PONDUS_SERVE_INSIDE=1 PONDUS_REAL_WINE=${WINE:-wine}
  WINE=$(realpath "$0") exec "$runner" --board "$board" --family zantor --com "$com" -- "$serve"
fi

# From here on: inside run_on_board.sh, in the folder with pondus.ini; $1 is pondus-serve.exe.
program=$1
wine=$PONDUS_REAL_WINE
board_input=${PONDUS_BOARD_INPUT#Z:}
board_input=${board_input//\\//}
board() { printf '%s\n' "$1" >>"$board_input"; }

# Any free port: the service names it in its log.
printf '[serve]\r\ntoken_file=token\r\nport=0\r\n' >>pondus.ini
head -c 32 /dev/urandom | base64 >token

pid=""
stop_service() {
  [[ -n "$pid" ]] && kill -INT "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  pid=""
}
trap stop_service EXIT

# Readable by everyone: Wine shows the mode's bits for others as an entry for Everyone.
chmod 644 token
status=0
timeout -s KILL 60 "$wine" "$program" 2>serve.log || status=$?
[[ $status -eq 1 ]] || fail "started with a token file that everyone may read (status $status)"
grep -q "token file token may be read or changed by .*Everyone" serve.log ||
  fail "the refusal does not say who else may read the token file"

chmod 600 token
"$wine" "$program" 2>serve.log &
pid=$!
port=""
for _ in $(seq 300); do
  port=$(sed -n 's|.*listening on http://127\.0\.0\.1:\([0-9]*\)/.*|\1|p' serve.log | tr -d '\r')
  [[ -n "$port" ]] && break
  kill -0 "$pid" 2>/dev/null || fail "pondus-serve.exe ended before it listened"
  sleep 0.1
done
[[ -n "$port" ]] || fail "pondus-serve.exe did not listen within 30 s"
url=http://127.0.0.1:$port

# A weight in steps of 5 g, the board's: it reads as it is.
grams=$((100 + RANDOM % 1980 * 5))
weight=$(printf '%d.%03d' $((grams / 1000)) $((grams % 1000)))
board "load $weight"
reading=""
for _ in $(seq 200); do
  reading=$(curl -s --max-time 5 "$url/v1/weight" || true)
  [[ $reading == *"\"weightText\":\"$weight\""* && $reading == *'"stable":true'* ]] && break
  sleep 0.1
done
[[ $reading == *"\"weightText\":\"$weight\""* ]] || fail "GET /v1/weight: $reading, not $weight"
[[ $reading == *'"link":"online"'* && $reading == *'"family":"Zantor"'* ]] ||
  fail "GET /v1/weight: $reading"

# The tare: refused without the token (nothing is sent), done with it.
code=$(curl -s -o answer.json -w '%{http_code}' --max-time 10 -X POST "$url/v1/tare")
[[ $code == 401 ]] || fail "POST /v1/tare without the token: $code $(cat answer.json)"
code=$(curl -s -o answer.json -w '%{http_code}' --max-time 15 -X POST \
  -H "Authorization: Bearer $(cat token)" "$url/v1/tare")
if [[ $code != 200 ]] || ! grep -q '"accepted":true' answer.json; then
  fail "POST /v1/tare with the token: $code $(cat answer.json)"
fi
reading=$(curl -s --max-time 10 "$url/v1/weight/stable?timeout_ms=5000" || true)
[[ $reading == *"\"tareText\":\"$weight\""* && $reading == *'"weightText":"0.000"'* ]] ||
  fail "after the tare: $reading"

# Ctrl-C: a clean stop with status 0.
kill -INT "$pid"
status=0
wait "$pid" || status=$?
pid=""
[[ $status -eq 0 ]] || fail "pondus-serve.exe ended with $status after Ctrl-C"
grep -q "stopping (Ctrl-C)" serve.log || fail "no stop for Ctrl-C in the log"
grep -q "stopped" serve.log || fail "the log does not end with the stop"
echo "passed: pondus-serve.exe on COM port $PONDUS_TEST_PORT, weight $weight"
