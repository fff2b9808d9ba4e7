#!/usr/bin/env bash
# Tries the installer as a school would, under Wine (a Japanese Windows 10):
#   the silent install (/S), what it puts where
#   the installed soramiru.com: init, import, backup and restore in
#   Japanese-named folders, with the exit status and the counts checked
#   the installed soramiru.exe: its main window under Xvfb at 1366x768,
#   after the first start's questions are typed in, photographed into
#   screenshots/windows-main.png
#   the silent uninstall: the program goes, the data and backups stay
# Usage: install-test.sh [WORK_FOLDER]   (after build.sh)
set -euo pipefail
. "$(dirname "$0")/common.sh"
. "$WIN_SCRIPTS/wine-env.sh"

version=$(sed -n 's/^project(soramiru VERSION \([0-9.]*\).*/\1/p' "$WIN_ROOT/CMakeLists.txt")
setup="$WIN_BUILD/soramiru-setup-$version.exe"
[ -f "$setup" ] || { echo "no installer: run scripts/windows/build.sh first" >&2; exit 1; }

work=${1:-$(mktemp -d /tmp/soramiru-install.XXXXXX)}
work="$work/install"
rm -rf "$work"
mkdir -p "$work"
xvfb_pid=""
cleanup() {
  wine_stop
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT

fail() {
  echo "install test: $*" >&2
  if [ -n "${DISPLAY:-}" ] && import -window root "$work/failure.png" 2>/dev/null; then
    echo "the screen at that moment: $work/failure.png" >&2
  fi
  exit 1
}

# A screen the size of a school laptop's, there before Wine starts: Wine's
# desktop process takes its display driver when the prefix starts.
display=:$(( 90 + RANDOM % 100 ))
Xvfb "$display" -screen 0 1366x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=$display
for _ in $(seq 1 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.2; done

# A prefix with nothing of the build on its PATH: only what was installed.
wine_start "$work" "$work/nothing"
drive_c="$WINEPREFIX/drive_c"
installed="$drive_c/Program Files/Soramiru"

win_log "installing silently"
wine "$setup" /S || fail "the installer exited with $?"
for f in soramiru.exe soramiru.com pg_dump.exe pg_restore.exe libpq.dll Qt6Core.dll qt.conf \
         platforms/qwindows.dll sqldrivers/qsqlite.dll sqldrivers/qsqlpsql.dll \
         tls/qschannelbackend.dll fonts/ipaexg.ttf fonts/ipaexm.ttf uninstall.exe; do
  [ -f "$installed/$f" ] || fail "not installed: $f"
done
[ -f "$drive_c/soramiru/settings.sqlite" ] || fail "the installer made no working folder C:\\soramiru"
[ -f "$drive_c/Book/data.sqlite" ] || fail "the installer made no data folder C:\\Book"
ls "$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/ソラミル/"*.lnk >/dev/null \
  || fail "no Start-menu entries"

# The console program, as a scheduled task or an IT person runs it.
com='C:\Program Files\Soramiru\soramiru.com'
run_com() {
  local out status=0
  out=$(wine "$com" "$@" 2>&1) || status=$?
  printf '%s\n' "$out" >>"$work/commands.log"
  printf '%s' "$out"
  return $status
}
mkdir -p "$drive_c/図書館/取込"
cp "$WIN_ROOT/tests/lookup/fixtures/imports/kaiseisha.csv" "$drive_c/図書館/取込/偕成社の本.csv"
win_log "using the installed soramiru.com in Japanese-named folders"
run_com init 'C:\図書館\作業' --data 'C:\図書館\データ' >/dev/null || fail "init failed: $(tail -n 5 "$work/commands.log")"
out=$(run_com import books kaiseisha 'C:\図書館\取込\偕成社の本.csv' --workdir 'C:\図書館\作業') \
  || fail "import failed: $out"
case "$out" in *"追加 1 件"*) ;; *) fail "import did not add the file's one whole book: $out" ;; esac
out=$(run_com backup --workdir 'C:\図書館\作業' --to 'C:\図書館\バックアップ') || fail "backup failed: $out"
backup=$(find "$drive_c/図書館/バックアップ" -mindepth 2 -maxdepth 2 -type d -name 'データ' | head -n 1)
[ -n "$backup" ] && [ -f "$backup/data.sqlite" ] || fail "no backup in C:\\図書館\\バックアップ: $out"
stamp=$(basename "$(dirname "$backup")")
case "$stamp" in *年*月*日*時*分*) ;; *) fail "the backup folder is not named after the minute: $stamp" ;; esac
out=$(run_com restore "C:\\図書館\\バックアップ\\$stamp\\データ" --workdir 'C:\図書館\作業' --yes) \
  || fail "restore failed: $out"
case "$out" in *"図書 1 冊"*) ;; *) fail "the restore does not report the one book: $out" ;; esac
# The control-code sheet as a PDF, from the console program with no display
# of its own: it is drawn with the fonts the installer put beside it.
run_com print control-codes --pdf 'C:\図書館\制御コード表.pdf' >/dev/null || fail "print failed: $(tail -n 5 "$work/commands.log")"
pdf="$drive_c/図書館/制御コード表.pdf"
[ -s "$pdf" ] || fail "no control-code sheet was written"
grep -aq 'IPAex' "$pdf" || fail "the control-code sheet does not embed the shipped IPAex fonts"
mkdir -p "$WIN_ROOT/screenshots"
pdftoppm -r 60 -png -singlefile "$pdf" "$WIN_ROOT/screenshots/windows-control-codes"
win_log "init, import, backup, restore and print passed ($(wc -l <"$work/commands.log") lines of output)"

# The program itself, on a screen the size of a school laptop's.
win_log "starting the installed soramiru.exe on $display"
# Under Wine 8, Qt's default GDI font engine draws no text in line edits
# (labels and buttons are drawn); Qt's DirectWrite engine draws them, so the
# photograph is taken with it. Windows itself draws both.
wine 'C:\Program Files\Soramiru\soramiru.exe' -platform windows:fontengine=directwrite \
  --workdir 'C:\図書館\作業' >"$work/program.log" 2>&1 &
program=$!
# Each window is waited for by its title, then answered as a person types.
# The first start in a new prefix is slow (Wine builds its font cache).
wait_window() {
  local name=$1 i found
  for i in $(seq 1 600); do
    found=$(xdotool search --onlyvisible --name "$name" 2>/dev/null | head -n 1 || true)
    [ -n "$found" ] && { echo "$found"; return 0; }
    sleep 0.2
  done
  return 1
}
wait_gone() {
  local i
  for i in $(seq 1 10); do
    xdotool search --name "$1" >/dev/null 2>&1 || return 0
    sleep 0.2
  done
  return 1
}
answer() {
  local title=$1 text=$2 win
  win=$(wait_window "$title") || fail "no window $title: $(tail -n 20 "$work/program.log")"
  # No window manager runs: the dialog gets the keyboard by a direct focus,
  # and keys are typed once the X server says it has it.
  local i
  for i in $(seq 1 50); do
    xdotool windowfocus "$win" 2>/dev/null || true
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$win" ] && break
    sleep 0.1
  done
  # A click into the dialog's first field: keys typed while Qt is still
  # activating the window are lost otherwise.
  xdotool mousemove --window "$win" 40 40 click 1
  xdotool type --delay 40 "$text"
  # Enter moves on along the window's order; on its last field it is OK.
  local presses
  for presses in 1 2 3; do
    xdotool key Return
    wait_gone "$title" && return 0
  done
  fail "the window $title stayed after Enter"
}
answer 'ユーザーパスワード入力' '0581'
# xdotool types no Japanese into Wine (it remaps one key per character,
# which Wine reads as repeats): the school's name is typed in ASCII.
answer '法人名登録' 'Wine Elementary School Library'
main=$(wait_window '^ソラミル$') || fail "the main window did not appear: $(tail -n 20 "$work/program.log")"
sleep 2  # let the window finish painting before the photograph
mkdir -p "$WIN_ROOT/screenshots"
import -window root "$WIN_ROOT/screenshots/windows-main.png"
win_log "screenshot: screenshots/windows-main.png (window $main)"
xdotool windowclose "$main" 2>/dev/null || true
kill "$program" 2>/dev/null || true
wait "$program" 2>/dev/null || true
named=$(sqlite3 "$drive_c/図書館/作業/settings.sqlite" 'SELECT meisyou FROM head')
[ "$named" = 'Wine Elementary School Library' ] || fail "the typed name was stored as '$named'"

win_log "uninstalling silently"
# The uninstaller runs from a copy of itself in TEMP and returns at once:
# its work is done when the program folder is gone.
wine "$installed/uninstall.exe" /S || fail "the uninstaller exited with $?"
for _ in $(seq 1 300); do [ -e "$installed" ] || break; sleep 0.2; done
[ -e "$installed" ] && fail "the uninstaller left $(ls "$installed" | head -n 5 | tr '\n' ' ')"
ls "$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/ソラミル" >/dev/null 2>&1 \
  && fail "the uninstaller left the Start-menu entries"
[ -f "$drive_c/Book/data.sqlite" ] || fail "the uninstaller removed C:\\Book"
[ -f "$drive_c/soramiru/settings.sqlite" ] || fail "the uninstaller removed C:\\soramiru"
[ -f "$drive_c/図書館/データ/data.sqlite" ] || fail "the uninstaller removed the data folder"
[ -f "$backup/data.sqlite" ] || fail "the uninstaller removed the backup"
win_log "install test passed"
