#!/usr/bin/env bash
# Draws the real DemoJol main dialog, connected to a virtual Zantor board with 1.250 kg on
# its platter, into PNGs, each with the list of the widgets it shows beside it
# (FILE.png.widgets). Needs no display: the dialog is drawn on Qt's offscreen platform.
#
# Usage: scripts/screenshot.sh [output.png]   the main page (default docs/demojol.png)
#        scripts/screenshot.sh --all [dir]    every picture of the READMEs (default docs/)
#        scripts/screenshot.sh --check        draws every picture into a scratch folder and
#                                             compares its widget list with the one in docs/
# The build folder is build/, or PONDUS_BUILD_DIR. --check builds nothing: it needs
# pondus-board and demojol-screenshot built there.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$(realpath -m "${PONDUS_BUILD_DIR:-build}")

# Every picture the READMEs show: file, tab (0 Main .. 5 Traffic) and the button pressed
# once the scale runs.
pictures=(
  "demojol.png|0|"
  "demojol-spec.png|1|specReadButton"
  "demojol-calibration.png|2|readSpanButton"
  "demojol-authority.png|3|"
  "demojol-traffic.png|5|oneTouchTareButton"
)

mode=one
case ${1:-} in
  --all) mode=all target=$(realpath -m "${2:-docs}") ;;
  --check) mode=check ;;
  -h | --help)
    sed -n '2,11s/^# \{0,1\}//p' "$0"
    exit 0
    ;;
  -*)
    echo "screenshot: unknown option $1 (--all, --check)" >&2
    exit 2
    ;;
  *) output=$(realpath -m "${1:-docs/demojol.png}") ;;
esac

if [[ $mode != check ]]; then
  if [[ -f $build/build.ninja ]]; then
    ninja -C "$build" pondus-board demojol-screenshot >/dev/null
  else
    scripts/setup.sh "$build"
  fi
fi
for program in board/pondus-board app/demojol-screenshot; do
  if [[ ! -x $build/$program ]]; then
    echo "screenshot: $build/$program was not built (DemoJol needs Qt 6: scripts/setup.sh" \
      "installs it as root)" >&2
    exit 1
  fi
done

scratch=$(mktemp -d /tmp/demojol-check.XXXXXX)
board=
work=
cleanup() {
  trap '' PIPE # Ctrl-C may have ended the board already: its pipe has no reader
  if [[ -n $board ]]; then
    echo quit >&3 2>/dev/null || true
    exec 3>&-
    wait "$board" 2>/dev/null || true
  fi
  rm -rf "$scratch" "$work"
}
trap cleanup EXIT

# draw OUTPUT TAB BUTTON: the dialog against a fresh board, so that every picture starts from
# the same board whatever the one before it pressed. The status line shows the board's link
# in the working folder.
draw() {
  local output=$1 page=$2 click=$3
  work=$(mktemp -d /tmp/demojol-shot.XXXXXX)
  mkfifo "$work/board-commands"
  "$build/board/pondus-board" --family zantor --link "$work/scale-tty" --quiet \
    <"$work/board-commands" >"$work/board.log" 2>&1 &
  board=$!
  exec 3>"$work/board-commands"
  for _ in $(seq 100); do [[ -e $work/scale-tty ]] && break; sleep 0.05; done
  printf '[config]\ncom_port=%s\n' "$work/scale-tty" >"$work/pondus.ini"
  mkdir -p "$(dirname "$output")"
  local arguments=(--start --page "$page" --operator "$work/board-commands"
    --after-start "load 1.250;form short")
  [[ -z $click ]] || arguments+=(--click "$click")
  (cd "$work" && QT_QPA_PLATFORM=offscreen "$build/app/demojol-screenshot" "$output" "${arguments[@]}")
  echo quit >&3
  exec 3>&-
  wait "$board" || true
  board=
  rm -rf "$work"
  work=
}

case $mode in
  one)
    draw "$output" 0 ""
    echo "screenshot: $output"
    ;;
  all)
    for picture in "${pictures[@]}"; do
      IFS='|' read -r file page click <<<"$picture"
      draw "$target/$file" "$page" "$click"
      echo "screenshot: $target/$file"
    done
    ;;
  check)
    failed=0
    # A picture a README shows that this script does not draw would never be checked.
    while read -r file; do
      if [[ " ${pictures[*]} " != *" ${file#docs/}|"* ]]; then
        echo "screenshot: $file is shown by a README but not drawn by scripts/screenshot.sh" >&2
        failed=1
      fi
    done < <(grep -oh 'docs/[A-Za-z0-9_-]*\.png' README.md app/README.md | sort -u)
    for picture in "${pictures[@]}"; do
      IFS='|' read -r file page click <<<"$picture"
      draw "$scratch/$file" "$page" "$click"
      if ! diff -u --label "docs/$file.widgets (committed)" --label "docs/$file.widgets (drawn now)" \
        "$root/docs/$file.widgets" "$scratch/$file.widgets"; then
        failed=1
      fi
    done
    if ((failed)); then
      echo "screenshot: the dialog drawn now differs from the pictures in docs/ (the diff above)." \
        "If your change moved or renamed something in the dialog, redraw them with" \
        "\"PONDUS_BUILD_DIR=$build scripts/screenshot.sh --all\", look at them and commit" \
        "docs/*.png and docs/*.png.widgets. If you changed nothing in DemoJol, this machine draws" \
        "the dialog otherwise than it should: please report the diff." >&2
      exit 1
    fi
    echo "screenshot: the ${#pictures[@]} pictures in docs/ show the dialog as it is"
    ;;
esac
