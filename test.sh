#!/usr/bin/env bash
# Installs what is needed, builds, starts a throwaway PostgreSQL and runs every test.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORAMIRU_WERROR=ON >/dev/null
cmake --build build -j"$(nproc)"

. scripts/pg-throwaway.sh
trap pg_throwaway_stop EXIT
pg_throwaway_start

cd build
ctest --output-on-failure -j"$(nproc)"
