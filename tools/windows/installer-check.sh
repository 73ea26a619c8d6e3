#!/bin/sh
# Checks the installer under Wine in a prefix of its own: a silent install
# puts the files, the Start-menu shortcuts and the uninstall entry in place;
# the installed command-line program runs (--version, --simulate status);
# an install over an older version (one with a file this one no longer has)
# leaves no file of the old one behind; the silent uninstall leaves nothing:
# no folder, no shortcut, no registry key.
#   installer-check.sh BUILD_DIR VERSION
# BUILD_DIR holds rkv210-VERSION-setup.exe, the installed folder rkv210/ and
# the installer's icon and file lists (tools/windows/build.sh makes them).
set -eu
build=$(cd "$1" && pwd)
version=$2
setup=$build/rkv210-$version-setup.exe
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
[ -f "$setup" ] || { echo "installer-check: no $setup" >&2; exit 1; }
export WINEPREFIX="${RKV210_INSTALLER_PREFIX:-$build/wineprefix-installer}"
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
run() { "$here/wine-run.sh" "$@"; }
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
settle() { "$wineserver" -w; }
fail() { echo "installer-check: $*" >&2; exit 1; }

rm -rf "$WINEPREFIX"
# The older version: the same folder and one file more, as version 0.0.1.
older=$build/installer-older
rm -rf "$older"
mkdir -p "$older"
cp -r "$build/rkv210" "$older/rkv210"
printf 'a file only the older version had\n' >"$older/rkv210/obsolete.dll"
"$here/file-lists.sh" "$older/rkv210" "$older/files.nsh" "$older/remove.nsh"
makensis -V1 -INPUTCHARSET UTF8 -DVERSION=0.0.1 -DFILES="$older/files.nsh" -DREMOVE="$older/remove.nsh" \
  -DICON="$build/packaging/rkv210.ico" -DOUT_FILE="$older/rkv210-0.0.1-setup.exe" \
  "$root/packaging/windows/installer.nsi" >/dev/null
installed="$WINEPREFIX/drive_c/Program Files/VELTRO-208"
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Конфигуратор VELTRO-208"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\RKV210'

run "$older/rkv210-0.0.1-setup.exe" /S
settle
[ -f "$installed/obsolete.dll" ] || fail "the older version did not install"
run "$setup" /S
settle
[ ! -e "$installed/obsolete.dll" ] || fail "the upgrade left a file of the older version"
for f in rkv210.exe rkv210-cli.exe uninstall.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll \
         libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll platforms/qwindows.dll \
         styles/qwindowsvistastyle.dll translations/qtbase_ru.qm; do
  [ -f "$installed/$f" ] || fail "not installed: $f"
done
for l in "Конфигуратор VELTRO-208.lnk" "Конфигуратор VELTRO-208 (сервисный режим).lnk" \
         "Удалить Конфигуратор VELTRO-208.lnk"; do
  [ -f "$menu/$l" ] || fail "no Start-menu shortcut: $l"
done
entry=$(run reg query "$key" /reg:64 2>/dev/null | tr -d '\r') || fail "no uninstall entry $key"
for value in DisplayName DisplayVersion Publisher DisplayIcon UninstallString QuietUninstallString; do
  printf '%s\n' "$entry" | grep -q "^ *$value " || fail "the uninstall entry has no $value"
done
printf '%s\n' "$entry" | grep -q "DisplayVersion.*$version" ||
  fail "the uninstall entry does not give version $version"
printf '%s\n' "$entry" | grep -q 'QuietUninstallString.*uninstall.exe" /S' || fail "no quiet uninstall string"
echo "installer-check: installed over 0.0.1: files, shortcuts and the uninstall entry are there"

out=$(run "$installed/rkv210-cli.exe" --version | tr -d '\r') || fail "rkv210-cli --version failed"
printf '%s\n' "$out" | grep -q "$version" || fail "rkv210-cli --version said: $out"
echo "installer-check: rkv210-cli --version: $out"
status=0
out=$(run "$installed/rkv210-cli.exe" --simulate status 2>&1 | tr -d '\r') || status=$?
[ "$status" = 0 ] || fail "rkv210-cli --simulate status ended with $status: $out"
printf '%s\n' "$out" | grep -q . || fail "rkv210-cli --simulate status printed nothing"
echo "installer-check: rkv210-cli --simulate status ran ($(printf '%s\n' "$out" | wc -l) lines)"

run "$installed/uninstall.exe" /S
settle
# The uninstaller copies itself away and returns at once: wait for it.
tries=0
while [ -e "$installed/uninstall.exe" ] && [ $tries -lt 60 ]; do sleep 1; tries=$((tries + 1)); done
settle
[ ! -e "$installed" ] || fail "the uninstaller left: $(ls -A "$installed")"
[ ! -e "$menu" ] || fail "the uninstaller left the Start-menu folder"
if run reg query "$key" /reg:64 >/dev/null 2>&1; then fail "the uninstaller left the uninstall entry"; fi
echo "installer-check: silent uninstall left nothing behind"
