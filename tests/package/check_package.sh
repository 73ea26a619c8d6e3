#!/bin/sh
# Builds the Debian package of a build tree into a temporary folder and checks
# it: the files it installs, its dependencies, its desktop entry and udev
# rule, its manual pages and changelog, its maintainer scripts, and that the
# installed rkv210-cli runs (--help, --version). Runs lintian when it is
# installed (errors and warnings fail) and desktop-file-validate when it is
# installed.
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
         ./usr/share/doc/rkv210/copyright ./usr/share/doc/rkv210/changelog.gz \
         ./usr/share/man/ru/man1/rkv210.1.gz ./usr/share/man/ru/man1/rkv210-cli.1.gz \
         ./usr/share/man/man1/rkv210.1.gz ./usr/share/man/man1/rkv210-cli.1.gz \
         ./usr/share/icons/hicolor/16x16/apps/rkv210.png ./usr/share/icons/hicolor/32x32/apps/rkv210.png \
         ./usr/share/icons/hicolor/48x48/apps/rkv210.png ./usr/share/icons/hicolor/64x64/apps/rkv210.png \
         ./usr/share/icons/hicolor/128x128/apps/rkv210.png ./usr/share/icons/hicolor/256x256/apps/rkv210.png; do
    grep -qx "$f" "$tmp/contents" || fail "missing $f"
done
# Nothing but directories and the files above.
files=$(grep -cv '/$' "$tmp/contents")
[ "$files" -eq 16 ] || { cat "$tmp/contents" >&2; fail "expected 16 files, found $files"; }

[ "$(dpkg-deb -f "$deb" Package)" = rkv210 ] || fail "package name"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libstdc++6 libqt6core6 libqt6widgets6 libhidapi-hidraw0 qt6-qpa-plugins; do
    echo "$depends" | grep -q "$lib" || fail "Depends lacks $lib: $depends"
done
dpkg-deb -I "$deb" postinst >/dev/null || fail "no postinst"
dpkg-deb -I "$deb" postrm >/dev/null || fail "no postrm"
maintainer=$(dpkg-deb -f "$deb" Maintainer)
echo "$maintainer" | grep -q '@localhost' && fail "maintainer address on localhost: $maintainer"

# The maintainer scripts say nothing when udevd is not running (no control
# socket): a udevadm that would complain is never reached.
mkdir -p "$tmp/scripts" "$tmp/fakebin"
printf '#!/bin/sh\necho "udevadm $*" >>"%s/udevadm.calls"\necho "Failed to send reload request: No such file or directory" >&2\nexit 1\n' "$tmp" >"$tmp/fakebin/udevadm"
chmod +x "$tmp/fakebin/udevadm"
dpkg-deb -e "$deb" "$tmp/scripts"
if [ ! -S /run/udev/control ]; then
    for step in "postinst configure" "postrm remove" "postrm purge"; do
        set -- $step
        out=$(PATH="$tmp/fakebin:$PATH" sh "$tmp/scripts/$1" "$2" 2>&1) || fail "$step failed"
        [ -z "$out" ] || fail "$step printed: $out"
    done
    [ ! -e "$tmp/udevadm.calls" ] || fail "udevadm called without udevd: $(cat "$tmp/udevadm.calls")"
fi
grep -q 'reload-rules' "$tmp/scripts/postrm" || fail "postrm does not reload the udev rules"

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
version=$("$tmp/root/usr/bin/rkv210-cli" --version) || fail "rkv210-cli --version failed"
[ "$version" = "rkv210-cli $(dpkg-deb -f "$deb" Version)" ] || fail "--version says: $version"
for page in rkv210 rkv210-cli; do
    zcat "$tmp/root/usr/share/man/ru/man1/$page.1.gz" | grep -q '^\.SH ИМЯ' || fail "manual page $page is not Russian"
done
zcat "$tmp/root/usr/share/doc/rkv210/changelog.gz" | head -1 | grep -q "^rkv210 ($(dpkg-deb -f "$deb" Version))" ||
    fail "changelog does not start with this version"

if command -v desktop-file-validate >/dev/null 2>&1; then
    desktop-file-validate "$desktop" || fail "desktop-file-validate"
fi
if command -v lintian >/dev/null 2>&1; then
    # Errors and warnings fail; information tags (the fortified calls of a
    # build that is not the release build) do not.
    lintian --fail-on error,warning "$deb" || fail "lintian reports errors or warnings"
fi
echo "package: $(basename "$deb") checked"
