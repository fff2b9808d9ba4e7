#!/usr/bin/env bash
# Installs every Debian package that building, testing and running the program
# needs. Idempotent: says nothing when everything is already there.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libqt6sql6-sqlite libqt6sql6-psql
  libsqlite3-dev
  postgresql postgresql-client
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-noto-cjk fonts-ipaexfont
  libzint-dev
  poppler-utils zbar-tools
  libxlsxwriter-dev unzip
  ccache
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
