#!/usr/bin/env bash
# Installs every Debian package that building, testing and running the program
# needs. Idempotent: says nothing when everything is already there.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  # the charts of 蔵書の状況; Qt Charts' CMake package needs the OpenGL module's
  qt6-charts-dev libqt6opengl6-dev
  libqt6sql6-sqlite libqt6sql6-psql
  # the pupils' catalogue's server; Debian's Qt HTTP Server CMake package needs Qt WebSockets'
  qt6-httpserver-dev qt6-websockets-dev
  libsqlite3-dev
  postgresql postgresql-client
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-noto-cjk fonts-ipaexfont
  # the pupils' page's picture buttons are emoji, as every tablet draws them
  fonts-noto-color-emoji
  libzint-dev
  poppler-utils zbar-tools
  libxlsxwriter-dev unzip
  ccache
  locales
  # the pupils' page's browser test: Debian's Chromium, driven from Node.js
  chromium nodejs
)
# Debian ships npm apart from nodejs (another build of nodejs may bring its own).
command -v npm >/dev/null 2>&1 || packages+=(npm)

# The search's equivalence test runs on a Japanese-locale database too.
need_locale() { ! locale -a 2>/dev/null | grep -qi '^ja_JP\.utf-\?8$'; }

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
# The browser test's npm packages, exactly as its lock file names them.
browser_test="$(dirname "$0")/../tests/browser"
npm_ci() {
  if [ ! -f "$browser_test/node_modules/.package-lock.json" ] \
    || [ "$browser_test/package-lock.json" -nt "$browser_test/node_modules/.package-lock.json" ]; then
    (cd "$browser_test" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
  fi
}
if [ ${#missing[@]} -eq 0 ]; then
  need_locale && $sudo localedef -i ja_JP -f UTF-8 ja_JP.UTF-8
  npm_ci
  exit 0
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
need_locale && $sudo localedef -i ja_JP -f UTF-8 ja_JP.UTF-8
npm_ci
exit 0
