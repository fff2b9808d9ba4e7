#!/usr/bin/env bash
# Makes the Windows installer on Debian 12, from a clean clone:
#   1. installs the cross compiler, Wine and NSIS from Debian (deps.sh)
#   2. cross-builds the libraries from Debian's sources into a cached prefix
#      (prefix.sh; the first run takes about 20 minutes on two cores)
#   3. builds soramiru.exe, soramiru.com and every test with -Werror
#   4. stages them with their DLLs and plugins (stage.sh) and packs
#      build-windows/soramiru-setup-<version>.exe with NSIS
#   SORAMIRU_WIN_TESTS=OFF   the program only, no tests
set -euo pipefail
. "$(dirname "$0")/common.sh"

"$WIN_SCRIPTS/deps.sh"
PREFIX=$("$WIN_SCRIPTS/prefix.sh")

win_log "building the program in $WIN_BUILD"
# Found packages are cached by CMake: a new prefix needs a new configuration.
if [ "$(cat "$WIN_BUILD/.prefix" 2>/dev/null)" != "$PREFIX" ]; then
  rm -rf "$WIN_BUILD/CMakeCache.txt" "$WIN_BUILD/CMakeFiles"
fi
cmake -G Ninja -S "$WIN_ROOT" -B "$WIN_BUILD" \
  -DCMAKE_TOOLCHAIN_FILE="$WIN_TOOLCHAIN" -DSORAMIRU_WIN_PREFIX="$PREFIX" \
  -DCMAKE_BUILD_TYPE=Release -DSORAMIRU_WERROR=ON -DSORAMIRU_BENCH=OFF \
  -DSORAMIRU_TESTS="${SORAMIRU_WIN_TESTS:-ON}" >/dev/null
echo "$PREFIX" >"$WIN_BUILD/.prefix"
cmake --build "$WIN_BUILD" -j"$WIN_JOBS"

version=$(sed -n 's/^project(soramiru VERSION \([0-9.]*\).*/\1/p' "$WIN_ROOT/CMakeLists.txt")
stage="$WIN_BUILD/stage"
"$WIN_SCRIPTS/stage.sh" "$PREFIX" "$stage"

win_log "packing the installer"
makensis -V2 -INPUTCHARSET UTF8 -DSTAGE="$stage" -DVERSION="$version" \
  -DOUTFILE="$WIN_BUILD/soramiru-setup-$version.exe" "$WIN_ROOT/packaging/windows/soramiru.nsi"
win_log "installer: $WIN_BUILD/soramiru-setup-$version.exe ($(du -h "$WIN_BUILD/soramiru-setup-$version.exe" | cut -f1))"
