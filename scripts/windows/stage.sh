#!/usr/bin/env bash
# Stages what the installer holds, the deploy step of a cross build (Qt's
# windeployqt is not built for one):
#   soramiru.exe, soramiru.com, pg_dump.exe, pg_restore.exe
#   every DLL they load from the dependency prefix, found by reading the
#   import tables (objdump), not by a list that could fall behind
#   Qt's plugins: the Windows platform and style, the SQL drivers, the TLS
#   backend (Schannel), the image formats
#   the report fonts (IPAex Gothic and Mincho, with their licence)
# Usage: stage.sh PREFIX STAGE_FOLDER
set -euo pipefail
. "$(dirname "$0")/common.sh"

prefix=$1
stage=$2
rm -rf "$stage"
mkdir -p "$stage"

cp "$WIN_BUILD/soramiru.exe" "$WIN_BUILD/soramiru.com" "$stage/"
cp "$prefix/bin/pg_dump.exe" "$prefix/bin/pg_restore.exe" "$stage/"
for dir in platforms:qwindows styles:qwindowsvistastyle sqldrivers:qsqlite sqldrivers:qsqlpsql \
           tls:qschannelbackend imageformats:qjpeg imageformats:qgif imageformats:qico; do
  mkdir -p "$stage/${dir%%:*}"
  cp "$prefix/plugins/${dir%%:*}/${dir#*:}.dll" "$stage/${dir%%:*}/"
done
# Qt finds its plugins beside the program, whatever prefix it was built for.
printf '[Paths]\nPrefix = .\nPlugins = .\n' >"$stage/qt.conf"

# The import tables' DLLs that the prefix provides, until none is new.
imports() {
  "$WIN_HOST-objdump" -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p'
}
declare -A seen=()
queue=()
while IFS= read -r -d '' file; do queue+=("$file"); done \
  < <(find "$stage" -type f \( -name '*.exe' -o -name '*.com' -o -name '*.dll' \) -print0)
while [ ${#queue[@]} -gt 0 ]; do
  file=${queue[0]}
  queue=("${queue[@]:1}")
  while IFS= read -r dll; do
    key=${dll,,}
    [ -n "${seen[$key]:-}" ] && continue
    seen[$key]=1
    found=$(find "$prefix/bin" -maxdepth 1 -iname "$dll" -print -quit)
    [ -n "$found" ] || continue  # a system DLL
    cp "$found" "$stage/"
    queue+=("$stage/$(basename "$found")")
  done < <(imports "$file" | tr -d '\r')
done

# No debugging symbols in what schools download.
find "$stage" -type f \( -name '*.exe' -o -name '*.com' -o -name '*.dll' \) \
  -exec "$WIN_HOST-strip" --strip-unneeded {} +

mkdir -p "$stage/fonts"
for font in /usr/share/fonts/opentype/ipaexfont-gothic/ipaexg.ttf /usr/share/fonts/opentype/ipaexfont-mincho/ipaexm.ttf; do
  cp "$(readlink -f "$font")" "$stage/fonts/"
done
cp /usr/share/doc/fonts-ipaexfont-gothic/copyright "$stage/fonts/IPA_Font_License.txt" 2>/dev/null \
  || cp /usr/share/doc/fonts-ipaexfont/copyright "$stage/fonts/IPA_Font_License.txt" 2>/dev/null || true
cp "$WIN_ROOT/README.md" "$stage/README.txt"

win_log "staged $(find "$stage" -type f | wc -l) files ($(du -sh "$stage" | cut -f1)) in $stage"
