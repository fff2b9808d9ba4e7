#!/usr/bin/env bash
# Builds the whole project with Clang (Debian's clang++) into build-clang, with
# warnings as errors, to catch what GCC lets through. Not part of CI: a clean
# machine's Clang build adds about 45 CPU-minutes (measured on a sample of the
# sources), which CI's time limit does not leave room for.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-clang -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
  -DSORAMIRU_WERROR=ON -DSORAMIRU_BENCH=OFF >/dev/null
cmake --build build-clang -j"$(nproc)"
