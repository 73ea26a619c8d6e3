#!/bin/sh
# Builds the Win32 side of the platform file with Debian's MinGW-w64 cross
# compiler (warnings are errors) into its own test program, and runs that
# under Wine (wine64) in a scratch folder when Wine is installed: exclusive
# create, replace-by-rename, read-only targets, folders and devices, reparse
# points and Russian (UTF-16) file names are then exercised by Windows' API.
# Qt is not available to the cross compiler, so that is as far as the Windows
# build goes here; the README gives the full Windows recipe.
#   cross-check.sh [OUT_DIR]
set -eu
cd "$(dirname "$0")/../.."
cxx=$(command -v x86_64-w64-mingw32-g++-posix || command -v x86_64-w64-mingw32-g++ || true)
if [ -z "$cxx" ]; then
    echo "cross-check: no MinGW-w64 compiler (tools/install-deps.sh installs it)" >&2
    exit 1
fi
out=${1:-build/windows}
mkdir -p "$out"
flags="-std=c++20 -O1 -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion -Werror -I."
"$cxx" $flags -c app/platform_file_win32.cpp -o "$out/platform_file_win32.o"
# The POSIX side must compile to nothing there.
"$cxx" $flags -c app/platform_file_posix.cpp -o "$out/platform_file_posix.o"
"$cxx" $flags tools/windows/platform_tests.cpp "$out/platform_file_win32.o" "$out/platform_file_posix.o" \
    -static -o "$out/platform_tests.exe"
echo "cross-check: $out/platform_tests.exe built"

wine=$(command -v wine64 || true)
[ -n "$wine" ] || [ ! -x /usr/lib/wine/wine64 ] || wine=/usr/lib/wine/wine64
if [ -z "$wine" ]; then
    echo "cross-check: no Wine (tools/install-deps.sh installs wine64); the tests were not run" >&2
    exit 1
fi
# A prefix of its own in the build folder (made on the first run), quiet.
prefix=$(cd "$out" && pwd)/wineprefix
scratch=$(cd "$out" && pwd)/scratch
rm -rf "$scratch"
mkdir -p "$scratch"
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if ! "$wine" "$out/platform_tests.exe" "Z:$(echo "$scratch" | tr / '\\')" >"$out/platform_tests.log" 2>&1; then
    cat "$out/platform_tests.log" >&2
    echo "cross-check: the Win32 platform tests failed under Wine" >&2
    exit 1
fi
grep -v '^ok' "$out/platform_tests.log" || true
echo "cross-check: the Win32 platform tests passed under Wine ($(grep -c '^ok' "$out/platform_tests.log") checks)"
