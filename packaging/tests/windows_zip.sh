# Sourced by the tests of the integrators' ZIP, which define fail().
#   unpack_windows_zip BUILD_DIR WORK_DIR
# makes the ZIP of BUILD_DIR with cpack into WORK_DIR/package, as an integrator gets it, and
# unpacks it into WORK_DIR/unpacked; zip_top is then its one top folder.
unpack_windows_zip() {
  local build=$1 work=$2
  cpack -G ZIP --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack"; }
  local zips=("$work"/package/pondus-*.zip)
  [[ ${#zips[@]} -eq 1 && -f ${zips[0]} ]] || fail "cpack made no ZIP: $(ls "$work/package")"
  mkdir "$work/unpacked"
  unzip -q "${zips[0]}" -d "$work/unpacked"
  local top=("$work"/unpacked/*)
  [[ ${#top[@]} -eq 1 && -d ${top[0]} ]] || fail "the ZIP has no single top folder"
  zip_top=${top[0]}
}
