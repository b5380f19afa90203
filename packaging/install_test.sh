#!/usr/bin/env bash
# Installs the build into a scratch prefix as an integrator would, checks that everything is
# where it is expected, and builds the C example of the README (as it stands there) against
# the installed files twice: through pkg-config and through find_package(pondus). Then builds
# the Debian package and looks into it.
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
grep -qx "prefix=$prefix" "$prefix/$libdir/pkgconfig/pondus.pc" ||
  fail "pondus.pc does not name the prefix it was installed to: $(head -1 "$prefix/$libdir/pkgconfig/pondus.pc")"
"$prefix/bin/pondus-cli" --help >/dev/null || fail "the installed pondus-cli does not run"
bash -c 'source "$1" && complete -p pondus-cli' _ "$prefix/share/bash-completion/completions/pondus-cli" \
  >/dev/null 2>&1 || fail "the installed bash completion does not register pondus-cli"

# ---- The README's example, as it stands -----------------------------------------------------
example=$scratch/my_pos.c
awk '/^## Linking the library/ { section = 1 }
     section && /^```c$/ && !done { inside = 1; next }
     inside && /^```$/ { inside = 0; done = 1 }
     inside { print }' "$readme" >"$example"
grep -q 'int main' "$example" || fail "no C example under \"Linking the library\" in README.md"

# It runs, finds the library, and says why the port of its pondus.ini does not open.
check_program() {
  local program=$1 run=$scratch/run
  mkdir -p "$run"
  printf '[config]\ncom_port=/dev/pondus-install-test-no-port\n' >"$run/pondus.ini"
  local status=0
  (cd "$run" && "$program" >"$run/out" 2>&1) || status=$?
  ((status == 1)) || fail "$program ended with $status: $(cat "$run/out")"
  grep -q '^scale: no such device' "$run/out" || fail "$program printed: $(cat "$run/out")"
}

PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
export PKG_CONFIG_PATH
flags=$(pkg-config --cflags --libs pondus) || fail "pkg-config does not find pondus"
[[ $(pkg-config --modversion pondus) == "$version" ]] || fail "pkg-config: another version"
# shellcheck disable=SC2086  # the flags are words
cc -std=c11 -Wall -Werror "$example" $flags -Wl,-rpath,"$prefix/$libdir" -o "$scratch/pos-pc" ||
  fail "the README's example does not build through pkg-config"
check_program "$scratch/pos-pc"

consumer=$scratch/consumer
mkdir -p "$consumer"
cp "$example" "$consumer/"
cat >"$consumer/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(my_pos C)
find_package(pondus $major REQUIRED)
add_executable(my_pos my_pos.c)
target_compile_options(my_pos PRIVATE -Wall -Werror)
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
  usr/share/bash-completion/completions/pondus-cli; do
  grep -q " \./$file\( \|$\)" <<<"$contents" || fail "the package lacks /$file"
done
dpkg-deb --ctrl-tarfile "$package" | tar -xO ./control 2>/dev/null | grep -q '^Depends:.*libc6' ||
  fail "the package names no dependencies"
mkdir -p "$scratch/unpacked"
dpkg-deb --extract "$package" "$scratch/unpacked"
grep -qx 'prefix=/usr' "$scratch/unpacked/usr/$libdir/pkgconfig/pondus.pc" ||
  fail "the package's pondus.pc does not name /usr"

echo "installed into $prefix, built the README's example through pkg-config and find_package," \
  "packaged $(basename "$package")"
