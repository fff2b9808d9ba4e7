#!/usr/bin/env bash
# Installs what is needed, builds, and starts ソラミル on a working folder
# (default ~/soramiru, made on first use, data in ~/Book/).
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORAMIRU_TESTS=OFF -DSORAMIRU_BENCH=OFF >/dev/null
cmake --build build -j"$(nproc)" --target soramiru

workdir="${SORAMIRU_WORKDIR:-$HOME/soramiru}"
if [ ! -f "$workdir/settings.sqlite" ]; then
  ./build/soramiru init "$workdir"
fi
exec ./build/soramiru --workdir "$workdir" "$@"
