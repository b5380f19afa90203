#!/usr/bin/env bash
# Installs the build into a scratch prefix as an integrator would, checks that everything is
# where it is expected and that the programs and man pages work from there, and builds the C
# example of the README (as it stands there) against the installed files, warning-free under
# -Wall -Wextra, twice: through pkg-config with the run path the README gives, and through
# find_package(pondus). Each build runs without a port, and against the installed virtual
# board, where it reads a weight. Then builds the Debian package and looks into it.
# Usage: packaging/install_test.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:?usage: install_test.sh BUILD_DIR}")
readme=$PWD/README.md
scratch=$(mktemp -d /tmp/pondus-install-test.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" ||
  fail "cmake --install: $(cat "$scratch/install.log")"
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[[ -n $libdir && -n $version ]] || fail "no install folders in $build/CMakeCache.txt"

# ---- The files, in the usual places ------------------------------------------------------------
for file in "$libdir/libpondus.so.$version" include/pondus.h "$libdir/pkgconfig/pondus.pc" \
  "$libdir/cmake/pondus/pondusConfig.cmake" "$libdir/cmake/pondus/pondusConfigVersion.cmake" \
  bin/pondus-cli bin/pondus-board share/man/man1/pondus-cli.1 share/man/man1/pondus-board.1 \
  share/bash-completion/completions/pondus-cli share/doc/pondus/examples/99-pondus-ftdi.rules; do
  [[ -f $prefix/$file ]] || fail "$file is not installed"
done
major=${version%%.*}
[[ $(readlink "$prefix/$libdir/libpondus.so.$major") == "libpondus.so.$version" ]] ||
  fail "libpondus.so.$major does not link to libpondus.so.$version"
[[ $(readlink "$prefix/$libdir/libpondus.so") == "libpondus.so.$major" ]] ||
  fail "libpondus.so does not link to libpondus.so.$major"
readelf -d "$prefix/$libdir/libpondus.so.$version" | grep -q "SONAME.*\[libpondus.so.$major\]" ||
  fail "the library's SONAME is not libpondus.so.$major"
# A program finds the library by its own run path, ldconfig or LD_LIBRARY_PATH (the README):
# the library itself carries no search path.
! readelf -d "$prefix/$libdir/libpondus.so.$version" | grep -q 'RPATH\|RUNPATH' ||
  fail "the installed library carries a run path"
grep -qx "prefix=$prefix" "$prefix/$libdir/pkgconfig/pondus.pc" ||
  fail "pondus.pc does not name the prefix it was installed to: $(head -1 "$prefix/$libdir/pkgconfig/pondus.pc")"
"$prefix/bin/pondus-cli" --help >/dev/null || fail "the installed pondus-cli does not run"
bash -c 'source "$1" && complete -p pondus-cli' _ "$prefix/share/bash-completion/completions/pondus-cli" \
  >/dev/null 2>&1 || fail "the installed bash completion does not register pondus-cli"

# pondus-serve, where it is built (its libraries found): the program, its man page, the
# systemd unit pointing at the program under this prefix, and the example settings.
man_pages=(pondus-cli pondus-board)
serve_package_files=()
if grep -q "pondus-serve" "$build/serve/cmake_install.cmake" 2>/dev/null; then
  for file in bin/pondus-serve share/man/man1/pondus-serve.1 lib/systemd/system/pondus-serve.service \
    share/doc/pondus/examples/pondus-serve/pondus.ini.example; do
    [[ -f $prefix/$file ]] || fail "$file is not installed"
  done
  [[ $("$prefix/bin/pondus-serve" --version) == "pondus-serve $version" ]] ||
    fail "the installed pondus-serve does not tell its version"
  grep -qx "ExecStart=$prefix/bin/pondus-serve -C /etc/pondus-serve" \
    "$prefix/lib/systemd/system/pondus-serve.service" ||
    fail "the unit does not start $prefix/bin/pondus-serve: $(grep ExecStart "$prefix/lib/systemd/system/pondus-serve.service")"
  man_pages+=(pondus-serve)
  serve_package_files=(usr/bin/pondus-serve usr/share/man/man1/pondus-serve.1
    usr/lib/systemd/system/pondus-serve.service)
fi

# The man pages as man shows them, without a warning from the formatter.
for page in "${man_pages[@]}"; do
  file=$prefix/share/man/man1/$page.1
  if command -v groff >/dev/null; then
    warnings=$(groff -man -Tutf8 -ww -z "$file" 2>&1) || fail "groff cannot format $page.1"
    [[ -z $warnings ]] || fail "$page.1: $warnings"
    if command -v man >/dev/null; then
      MANWIDTH=80 man -l "$file" 2>/dev/null | grep -q "^NAME" || fail "man -l does not show $page.1"
    fi
  else
    echo "note: groff is not installed (groff-base): $page.1 is checked for its sections only"
  fi
  for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS"; do
    grep -q "^\.SH \"\?$section\"\?$" "$file" || fail "$page.1 has no section $section"
  done
done

# ---- The README's example, as it stands -----------------------------------------------------
example=$scratch/my_pos.c
awk '/^## Linking the library/ { section = 1 }
     section && /^```c$/ && !done { inside = 1; next }
     inside && /^```$/ { inside = 0; done = 1 }
     inside { print }' "$readme" >"$example"
grep -q 'int main' "$example" || fail "no C example under \"Linking the library\" in README.md"

# The installed virtual board, which the example reads a stable weight from.
run=$scratch/run
mkdir -p "$run"
"$prefix/bin/pondus-board" --family zantor --link "$run/scale-tty" --no-stdin >"$scratch/board.log" 2>&1 &
board=$!
trap 'kill "$board" 2>/dev/null; wait "$board" 2>/dev/null; rm -rf "$scratch"' EXIT
for _ in $(seq 200); do
  [[ -e $run/scale-tty ]] && break
  kill -0 "$board" 2>/dev/null || fail "the installed pondus-board ended: $(cat "$scratch/board.log")"
  sleep 0.05
done
[[ -e $run/scale-tty ]] || fail "the installed pondus-board made no link: $(cat "$scratch/board.log")"
# A board whose frames the example (which reads a Zantor board) never takes as a reading.
"$prefix/bin/pondus-board" --family orvel --link "$run/other-tty" --no-stdin >"$scratch/other.log" 2>&1 &
other=$!
trap 'kill "$board" "$other" 2>/dev/null; wait "$board" "$other" 2>/dev/null; rm -rf "$scratch"' EXIT
for _ in $(seq 200); do
  [[ -e $run/other-tty ]] && break
  sleep 0.05
done
[[ -e $run/other-tty ]] || fail "the second pondus-board made no link: $(cat "$scratch/other.log")"

# It runs and finds the library: without a port it says why the port does not open; on the
# board it prints the stable weight and ends with 0.
check_program() {
  local program=$1 status=0
  printf '[config]\ncom_port=/dev/pondus-install-test-no-port\n' >"$run/pondus.ini"
  (cd "$run" && "$program" >"$run/out" 2>&1) || status=$?
  ((status == 1)) || fail "$program without a port ended with $status: $(cat "$run/out")"
  grep -q '^scale: no such device' "$run/out" || fail "$program printed: $(cat "$run/out")"
  printf '[config]\ncom_port=%s\n' "$run/other-tty" >"$run/pondus.ini"
  status=0
  (cd "$run" && "$program" >"$run/out" 2>&1) || status=$?
  ((status == 1)) || fail "$program on a port without readings ended with $status: $(cat "$run/out")"
  grep -qF "no reading in 3 s from $run/other-tty: is the scale on this port? see pondus.ini" \
    "$run/out" || fail "$program on a port without readings printed: $(cat "$run/out")"
  printf '[config]\ncom_port=%s\n' "$run/scale-tty" >"$run/pondus.ini"
  status=0
  (cd "$run" && "$program" >"$run/out" 2>&1) || status=$?
  ((status == 0)) || fail "$program on the virtual board ended with $status: $(cat "$run/out")"
  grep -q "^waiting up to 3 s for a stable weight from $run/scale-tty\$" "$run/out" ||
    fail "$program did not say what it waits for: $(cat "$run/out")"
  grep -q '^weight  *-\?[0-9][0-9.]*$' "$run/out" || fail "$program on the virtual board printed: $(cat "$run/out")"
}

PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
export PKG_CONFIG_PATH
flags=$(pkg-config --cflags --libs pondus) || fail "pkg-config does not find pondus"
[[ $(pkg-config --modversion pondus) == "$version" ]] || fail "pkg-config: another version"
# The line the README gives for a prefix the dynamic linker does not search.
# shellcheck disable=SC2086  # the flags are words
cc -std=c11 -Wall -Wextra -Werror "$example" $flags -Wl,-rpath,"$(pkg-config --variable=libdir pondus)" \
  -o "$scratch/pos-pc" 2>"$scratch/cc.log" ||
  fail "the README's example does not build warning-free through pkg-config: $(cat "$scratch/cc.log")"
check_program "$scratch/pos-pc"

consumer=$scratch/consumer
mkdir -p "$consumer"
cp "$example" "$consumer/"
cat >"$consumer/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(my_pos C)
find_package(pondus $major REQUIRED)
add_executable(my_pos my_pos.c)
target_compile_options(my_pos PRIVATE -Wall -Wextra -Werror)
target_link_libraries(my_pos PRIVATE pondus::pondus)
CMAKE
cmake -S "$consumer" -B "$consumer/build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  >"$scratch/consumer.log" 2>&1 || fail "find_package(pondus): $(cat "$scratch/consumer.log")"
cmake --build "$consumer/build" >>"$scratch/consumer.log" 2>&1 ||
  fail "the README's example does not build through find_package: $(cat "$scratch/consumer.log")"
check_program "$consumer/build/my_pos"

# ---- The Debian package ----------------------------------------------------------------------------
cpack --config "$build/CPackConfig.cmake" -B "$scratch/package" >"$scratch/cpack.log" 2>&1 ||
  fail "cpack: $(tail -n 20 "$scratch/cpack.log")"
package=$(find "$scratch/package" -maxdepth 1 -name 'pondus_*.deb')
[[ -n $package ]] || fail "cpack made no pondus_*.deb: $(ls "$scratch/package")"
contents=$(dpkg-deb --contents "$package")
for file in "usr/$libdir/libpondus.so.$version" usr/include/pondus.h usr/bin/pondus-cli \
  usr/bin/pondus-board "usr/$libdir/pkgconfig/pondus.pc" usr/share/man/man1/pondus-cli.1 \
  usr/share/bash-completion/completions/pondus-cli "${serve_package_files[@]}"; do
  grep -q " \./$file\( \|$\)" <<<"$contents" || fail "the package lacks /$file"
done
dpkg-deb --ctrl-tarfile "$package" | tar -xO ./control 2>/dev/null | grep -q '^Depends:.*libc6' ||
  fail "the package names no dependencies"
mkdir -p "$scratch/unpacked"
dpkg-deb --extract "$package" "$scratch/unpacked"
grep -qx 'prefix=/usr' "$scratch/unpacked/usr/$libdir/pkgconfig/pondus.pc" ||
  fail "the package's pondus.pc does not name /usr"
if [[ ${#serve_package_files[@]} -gt 0 ]]; then
  grep -qx 'ExecStart=/usr/bin/pondus-serve -C /etc/pondus-serve' \
    "$scratch/unpacked/usr/lib/systemd/system/pondus-serve.service" ||
    fail "the package's unit does not start /usr/bin/pondus-serve"
fi

echo "installed into $prefix, built the README's example through pkg-config and find_package," \
  "packaged $(basename "$package")"
