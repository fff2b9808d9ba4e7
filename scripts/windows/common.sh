# Sourced by the Windows build's scripts: names, folders and the cache key.
# SORAMIRU_WIN_CACHE   where sources, the dependency prefix and Wine's prefix
#                      are kept (default ~/.cache/soramiru-windows)
# SORAMIRU_WIN_JOBS    parallel jobs (default: the number of cores)

WIN_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
WIN_SCRIPTS="$WIN_ROOT/scripts/windows"
WIN_CACHE="${SORAMIRU_WIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/soramiru-windows}"
WIN_JOBS="${SORAMIRU_WIN_JOBS:-$(nproc)}"
WIN_TOOLCHAIN="$WIN_ROOT/cmake/mingw-w64.cmake"
WIN_HOST=x86_64-w64-mingw32
WIN_BUILD="${SORAMIRU_WIN_BUILD:-$WIN_ROOT/build-windows}"

# The Debian source packages the prefix is built from.
WIN_SOURCE_PACKAGES=(sqlite3 openssl postgresql-15 qt6-base qt6-charts qt6-httpserver zint libxlsxwriter googletest)

win_sudo() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

win_log() { printf '[windows %s] %s\n' "$(date +%H:%M:%S)" "$*" >&2; }

# The .dsc each source package resolves to today: part of the cache key, so
# that a security update of a source package makes a new prefix.
win_source_dscs() {
  local p
  for p in "${WIN_SOURCE_PACKAGES[@]}"; do
    apt-get source --print-uris "$p" 2>/dev/null | grep -o "'[^']*\.dsc'" | tr -d "'" | head -n 1 \
      | sed 's|.*/||'
  done
}

# The prefix's key: the recipe, its patches, the toolchain file and
# compiler, and the source versions.
win_prefix_key() {
  {
    cat "$WIN_SCRIPTS/prefix.sh" "$WIN_TOOLCHAIN"
    cat "$WIN_SCRIPTS"/patches/*.patch 2>/dev/null
    ${WIN_HOST}-g++-posix --version | head -n 1
    win_source_dscs
  } | sha256sum | cut -c1-16
}
