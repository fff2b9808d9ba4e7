# Sourced: a Wine prefix set up like a school's Japanese Windows 10 PC.
#   wine_start FOLDER PREFIX_BIN   a new prefix in FOLDER (Windows 10, code
#                                  page 932, a Japanese-named TEMP), the
#                                  dependency prefix's DLLs on the PATH, and
#                                  a wineserver kept running
#   wine_stop                      stops that wineserver
#   win_path UNIX_PATH             the path as Windows programs see it (Z:\...)

win_path() { printf 'Z:%s' "$(realpath -m "$1" | tr '/' '\\')"; }

wine_start() {
  local folder=$1 bin=$2
  export WINEPREFIX="$folder/prefix"
  export WINEARCH=win64
  export WINEDEBUG=-all
  # No dialog offering to install Mono or Gecko into a fresh prefix.
  export WINEDLLOVERRIDES="mscoree,mshtml="
  # Wine takes the ANSI code page from the locale: 932 as on a Japanese PC.
  export LANG=ja_JP.UTF-8
  unset LC_ALL
  # Wine hands Windows programs no QT_* variables of the host; a WINE prefix
  # passes one through (WINEQT_QPA_PLATFORM becomes QT_QPA_PLATFORM).
  export WINEPATH
  WINEPATH="$(win_path "$bin")"
  mkdir -p "$folder"
  wineserver -k 2>/dev/null || true
  wineboot -i >/dev/null 2>&1
  wineserver -w
  # Qt 6 wants Windows 10; every program's TEMP is a Japanese-named folder.
  local temp='C:\一時フォルダ'
  mkdir -p "$WINEPREFIX/drive_c/一時フォルダ"
  wine reg add 'HKCU\Software\Wine' /v Version /d win10 /f >/dev/null 2>&1
  wine reg add 'HKCU\Environment' /v TEMP /d "$temp" /f >/dev/null 2>&1
  wine reg add 'HKCU\Environment' /v TMP /d "$temp" /f >/dev/null 2>&1
  wineserver -w
  # One server for the whole run, and Wine's own services started by it now,
  # with no output: a service started by a test would hold the test's output
  # open and ctest would wait for it for ever.
  wineserver -p
  wine wineboot </dev/null >/dev/null 2>&1
}

wine_stop() {
  wineserver -k 2>/dev/null || true
}
