#!/usr/bin/env bash
# Installs what the Windows build needs from Debian and makes Debian's source
# packages reachable (a deb-src entry for every deb entry the machine has).
set -euo pipefail
. "$(dirname "$0")/common.sh"

packages=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools
  libz-mingw-w64-dev
  wine wine64 fonts-wine
  # the install test: the program in a virtual display, typed into, photographed
  xvfb xauth xdotool imagemagick x11-utils sqlite3 poppler-utils
  nsis
  dpkg-dev ninja-build cmake perl tcl bison flex pkg-config
  # the host Qt whose moc, rcc and uic the cross-built Qt uses
  qt6-base-dev qt6-base-dev-tools
  fonts-ipaexfont fonts-noto-cjk
  # Wine takes code page 932 from the ja_JP locale
  locales
)

src_list=/etc/apt/sources.list.d/soramiru-deb-src.sources
has_deb_src() {
  grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/ 2>/dev/null
}

# deb822 stanzas and one-line entries alike: each deb entry again as deb-src.
write_deb_src() {
  local tmp
  tmp=$(mktemp)
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk 'BEGIN { RS=""; ORS="\n\n" }
         /(^|\n)Types:[^\n]*deb/ && !/(^|\n)Enabled: *no/ {
           gsub(/(^|\n)#[^\n]*/, "")
           sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$f" >> "$tmp"
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    sed -n 's/^deb \(.*\)$/deb-src \1/p' "$f" >> "$tmp"
  done
  if grep -q 'deb-src' "$tmp"; then
    if grep -q '^Types:' "$tmp"; then
      win_sudo install -m 644 "$tmp" "$src_list"
    else
      win_sudo install -m 644 "$tmp" "${src_list%.sources}.list"
    fi
  fi
  rm -f "$tmp"
}

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
updated=""
if ! has_deb_src; then
  win_log "enabling Debian's source packages"
  write_deb_src
  win_sudo apt-get update -qq
  updated=1
fi
if [ ${#missing[@]} -gt 0 ]; then
  win_log "installing: ${missing[*]}"
  [ -n "$updated" ] || win_sudo apt-get update -qq
  win_sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
fi
if ! locale -a 2>/dev/null | grep -qi '^ja_JP\.utf-\?8$'; then
  win_sudo localedef -i ja_JP -f UTF-8 ja_JP.UTF-8
fi
