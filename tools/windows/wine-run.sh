#!/bin/sh
# Runs a Windows program of the build under Wine: in the prefix given by
# WINEPREFIX (default build/windows/wineprefix, made on first use), with the
# DLL folders of RKV210_WINE_DLL_DIRS (a CMake list) on Wine's search path,
# the fonts for Qt's offscreen platform in QT_QPA_FONTDIR, Wine's own
# messages off.
#   wine-run.sh PROGRAM.exe [ARGUMENTS...]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
wine=$(command -v wine64 || true)
[ -n "$wine" ] || wine=/usr/lib/wine/wine64
[ -x "$wine" ] || { echo "wine-run: no wine64 (Debian package wine64)" >&2; exit 127; }

# A Unix folder as a Windows path on Wine's Z: drive.
windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }

export WINEPREFIX="${WINEPREFIX:-$root/build/windows/wineprefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
if [ ! -d "$WINEPREFIX/drive_c" ]; then
  mkdir -p "$WINEPREFIX"
  "$wine" wineboot --init >/dev/null 2>&1 || true
  wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
  [ -x "$wineserver" ] && "$wineserver" -w || true
fi
path=
old_ifs=$IFS
IFS=';'
for dir in ${RKV210_WINE_DLL_DIRS:-}; do
  path="${path:+$path;}$(windows_path "$dir")"
done
IFS=$old_ifs
export WINEPATH="${path}${WINEPATH:+;$WINEPATH}"
export QT_QPA_FONTDIR="${QT_QPA_FONTDIR:-$(windows_path /usr/share/fonts/truetype/dejavu)}"
# Wine keeps the Unix side's QT_* variables from Windows programs (they are
# meant for the system's own Qt); a WINE-prefixed copy is passed on under the
# plain name. Without this the tests' QT_QPA_PLATFORM=offscreen never reaches
# them and they run on Wine's desktop instead.
for name in $(env | sed -n 's/^\(QT_[A-Za-z0-9_]*\)=.*/\1/p'); do
  export "WINE$name=$(printenv "$name")"
done
exec "$wine" "$@"
