#!/bin/sh
# Builds the Win32 side of the platform file with Debian's MinGW-w64 cross
# compiler (warnings are errors) and links it into a small Windows program.
# Qt is not available to the cross compiler, so this is as far as the
# Windows build goes here; the README gives the full Windows recipe.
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
"$cxx" $flags tools/windows/platform_smoke.cpp "$out/platform_file_win32.o" "$out/platform_file_posix.o" \
    -static -o "$out/platform_smoke.exe"
echo "cross-check: $out/platform_smoke.exe built"
