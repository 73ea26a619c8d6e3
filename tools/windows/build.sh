#!/usr/bin/env bash
# Builds the configurator for 64-bit Windows on Debian 12 with MinGW-w64:
# both programs and the test programs into build/windows/, the folder a
# Windows user gets (build/windows/rkv210/), its installer
# (rkv210-<version>-setup.exe, NSIS) and a portable zip of it
# (rkv210-<version>-win64.zip). Qt, hidapi and GoogleTest for Windows come
# from tools/windows/build-deps.sh, cached outside the checkout.
#   build.sh [--no-package]     run as root (it installs what it needs)
set -euo pipefail
cd "$(dirname "$0")/../.."
package=1
[ "${1:-}" = "--no-package" ] && package=0

packages=(
  cmake ninja-build dpkg-dev g++-mingw-w64-x86-64-posix
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n googletest
  imagemagick nsis zip wine64 xvfb xauth xdotool fonts-dejavu-core
)
. tools/ensure-packages.sh
ensure_packages "${packages[@]}"

# The dependencies' progress goes to standard error; their folders come back.
# (Not through `tee /dev/stderr`: when standard error is a file, that opens
# it anew and empties it, losing the log before it.)
deps=$(tools/windows/build-deps.sh | tee >(cat >&2) | grep '^RKV210_')
eval "$deps"
out=build/windows
# The compiler cache, as on Linux: a clean clone recompiles only what changed.
launcher=
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
  export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
  launcher=ccache
fi
mkdir -p "$out"
version=$(sed -n 's/^project(rkv210 VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
cmake -S . -B "$out" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/tools/windows/mingw-w64.cmake" \
  -DRKV210_WINDOWS_ROOTS="$RKV210_QT_DIR;$RKV210_HIDAPI_DIR;$RKV210_GTEST_DIR" \
  -DCMAKE_PREFIX_PATH="$RKV210_QT_DIR;$RKV210_HIDAPI_DIR;$RKV210_GTEST_DIR" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PWD/$out/rkv210" -DCMAKE_INSTALL_BINDIR=. \
  ${launcher:+-DCMAKE_CXX_COMPILER_LAUNCHER=$launcher -DCMAKE_C_COMPILER_LAUNCHER=$launcher} >"$out/configure.log" 2>&1 ||
  { tail -40 "$out/configure.log" >&2; echo "build: the Windows build did not configure" >&2; exit 1; }
NINJA_STATUS='step %f of %t: ' cmake --build "$out" -j "${RKV210_WINDOWS_JOBS:-$(nproc)}"
rm -rf "$out/rkv210"
cmake --install "$out" >"$out/install.log"

[ "$package" = 1 ] || exit 0
zip_name=rkv210-$version-win64.zip
(cd "$out" && rm -f "$zip_name" && zip -qr9X "$zip_name" rkv210)
tools/windows/file-lists.sh "$PWD/$out/rkv210" "$PWD/$out/installer-files.nsh" "$PWD/$out/installer-remove.nsh"
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" \
  -DFILES="$PWD/$out/installer-files.nsh" -DREMOVE="$PWD/$out/installer-remove.nsh" \
  -DICON="$PWD/$out/packaging/rkv210.ico" -DOUT_FILE="$PWD/$out/rkv210-$version-setup.exe" \
  packaging/windows/installer.nsi
echo "build: $out/rkv210-$version-setup.exe and $out/$zip_name"
