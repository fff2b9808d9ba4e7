#!/usr/bin/env bash
# Builds the Windows program, its tests and the installer (build.sh), then
# runs the whole suite under Wine on SQLite and on a throwaway PostgreSQL
# server, reached through the cross-built libpq, and last installs the
# installer silently and uses what it installed (install-test.sh).
#   SORAMIRU_WIN_SKIP_INSTALL=1   the suite only
set -euo pipefail
. "$(dirname "$0")/common.sh"
. "$WIN_SCRIPTS/wine-env.sh"
. "$WIN_ROOT/scripts/pg-throwaway.sh"

"$WIN_SCRIPTS/build.sh"
PREFIX=$("$WIN_SCRIPTS/prefix.sh")

run_dir=$(mktemp -d /tmp/soramiru-wine.XXXXXX)
cleanup() {
  wine_stop
  pg_throwaway_stop
  rm -rf "$run_dir"
}
trap cleanup EXIT

pg_throwaway_start
# Windows programs read the password file by its Windows path.
export PGPASSFILE
PGPASSFILE=$(win_path "$PGPASSFILE")

wine_start "$run_dir" "$PREFIX/bin"
win_log "running the suite under Wine"
started=$(date +%s)
cd "$WIN_BUILD"
# A stuck test fails alone instead of holding the run.
ctest --output-on-failure -j"$WIN_JOBS" --timeout 600
win_log "suite under Wine (code page 932): $(( $(date +%s) - started )) s"
# The tests that hand Japanese-named files to C libraries and tools again
# under code page 1252, where those names have no narrow form at all.
started=$(date +%s)
LANG=C.UTF-8 ctest --output-on-failure -j"$WIN_JOBS" --timeout 600 \
  -R 'Backup|Restore|Export|Sheet|Commands|Secrets|Import|Statistics|Snapshot'
win_log "the same under code page 1252: $(( $(date +%s) - started )) s"
cd "$WIN_ROOT"

if [ -z "${SORAMIRU_WIN_SKIP_INSTALL:-}" ]; then
  "$WIN_SCRIPTS/install-test.sh" "$run_dir"
fi
