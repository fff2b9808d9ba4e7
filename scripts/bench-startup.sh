#!/usr/bin/env bash
# Time from process start to the main window on a working folder with
# 100,000 books: the median of several runs (the process's own clock plus
# the wall time of the whole run).
set -euo pipefail
cd "$(dirname "$0")/.."
probe=build/soramiru_startup_probe
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$probe" populate "$dir/work" 100000 >/dev/null
inside=()
wall=()
for _ in 1 2 3 4 5 6 7; do
  start=$(date +%s%N)
  inside+=("$(QT_QPA_PLATFORM=offscreen "$probe" start "$dir/work" 2>/dev/null)")
  wall+=($(( ($(date +%s%N) - start) / 1000000 )))
done
median() { printf '%s\n' "$@" | sort -n | sed -n 4p; }
echo "start to main window, 100,000 books, 7 runs: median $(median "${inside[@]}") ms in process, $(median "${wall[@]}") ms wall"
