#!/bin/sh
# Builds the Debian package of a build tree into a temporary folder and checks
# it: the files it installs, its dependencies, its desktop entry and udev
# rule, and that the installed rkv210-cli runs (--help). Runs lintian when it
# is installed (errors fail) and desktop-file-validate when it is installed.
#   check_package.sh BUILD_DIR SOURCE_DIR
set -eu
build=$1
source=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "package: $*" >&2; exit 1; }

if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$tmp/out" >"$tmp/cpack.log" 2>&1; then
    cat "$tmp/cpack.log" >&2
    fail "cpack failed"
fi
set -- "$tmp"/out/*.deb
[ $# -eq 1 ] && [ -f "$1" ] || fail "expected one .deb, found: $*"
deb=$1

dpkg-deb -c "$deb" | awk '{print $6}' >"$tmp/contents"
for f in ./usr/bin/rkv210 ./usr/bin/rkv210-cli \
         ./usr/share/applications/rkv210.desktop \
         ./usr/lib/udev/rules.d/70-veltro208.rules \
         ./usr/share/doc/rkv210/copyright \
         ./usr/share/icons/hicolor/16x16/apps/rkv210.png ./usr/share/icons/hicolor/32x32/apps/rkv210.png \
         ./usr/share/icons/hicolor/48x48/apps/rkv210.png ./usr/share/icons/hicolor/64x64/apps/rkv210.png \
         ./usr/share/icons/hicolor/128x128/apps/rkv210.png ./usr/share/icons/hicolor/256x256/apps/rkv210.png; do
    grep -qx "$f" "$tmp/contents" || fail "missing $f"
done
# Nothing but directories and the files above.
files=$(grep -cv '/$' "$tmp/contents")
[ "$files" -eq 11 ] || { cat "$tmp/contents" >&2; fail "expected 11 files, found $files"; }

[ "$(dpkg-deb -f "$deb" Package)" = rkv210 ] || fail "package name"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libstdc++6 libqt6core6 libqt6widgets6 libhidapi-hidraw0 qt6-qpa-plugins; do
    echo "$depends" | grep -q "$lib" || fail "Depends lacks $lib: $depends"
done
dpkg-deb -I "$deb" postinst >/dev/null || fail "no postinst"

dpkg-deb -x "$deb" "$tmp/root"
cmp "$tmp/root/usr/lib/udev/rules.d/70-veltro208.rules" "$source/packaging/70-veltro208.rules" || fail "udev rule differs"
desktop=$tmp/root/usr/share/applications/rkv210.desktop
for line in 'Name=Конфигуратор VELTRO-208' 'Exec=rkv210' 'Icon=rkv210' 'Type=Application'; do
    grep -qx "$line" "$desktop" || fail "desktop entry lacks: $line"
done
grep -q '^Comment=.*VELTRO-208' "$desktop" || fail "desktop entry has no Russian comment"
grep -q '^Categories=.*;' "$desktop" || fail "desktop entry has no category"
[ -x "$tmp/root/usr/bin/rkv210" ] || fail "rkv210 is not executable"

"$tmp/root/usr/bin/rkv210-cli" --help >"$tmp/help" || fail "rkv210-cli --help failed"
grep -q '^Использование: rkv210-cli' "$tmp/help" || fail "unexpected help: $(head -1 "$tmp/help")"

if command -v desktop-file-validate >/dev/null 2>&1; then
    desktop-file-validate "$desktop" || fail "desktop-file-validate"
fi
if command -v lintian >/dev/null 2>&1; then
    lintian --fail-on error "$deb" || fail "lintian reports errors"
fi
echo "package: $(basename "$deb") checked"
