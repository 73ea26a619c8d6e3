#!/usr/bin/env bash
# Builds what the Windows programs link against, from Debian's own source
# packages, with the MinGW-w64 cross compiler: Qt 6.4.2 (qtbase, shared),
# hidapi 0.13.1 (its Windows backend, static) and GoogleTest for the tests.
# Each goes into a cache folder outside the checkout named by its version and
# a hash of its configure options, and is reused while that folder is
# complete; changing an option names a new folder, so it is built anew.
#   build-deps.sh [qt|hidapi|gtest]...   builds what is missing (all three
#                                         by default), prints the folders
# A folder is first looked for as an archive <folder>.tar.xz in the archive
# folder (default: shared/cache beside the checkout), taken only when its
# <folder>.tar.xz.sha256 matches and it unpacks to that one complete folder;
# otherwise it is built from source.
# Environment: RKV210_WINDOWS_CACHE (default /var/cache/rkv210-windows),
#              RKV210_WINDOWS_ARCHIVES (default ../shared/cache from the checkout),
#              RKV210_WINDOWS_JOBS (default: the number of cores).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cache=${RKV210_WINDOWS_CACHE:-/var/cache/rkv210-windows}
jobs=${RKV210_WINDOWS_JOBS:-$(nproc)}
archives=${RKV210_WINDOWS_ARCHIVES:-$(cd "$here/../../.." && pwd)/shared/cache}
toolchain=$here/mingw-w64.cmake
qt_version=6.4.2
hidapi_version=0.13.1

# Only what the programs use: Core, Gui, Widgets, Network, Test. OpenGL stays
# on (the Windows platform plugin of 6.4.2 does not compile without it). The
# tablet feature is off because Debian's repacked source has no wintab header,
# and nothing here reads a drawing tablet. No SSL, hence no Schannel either.
qt_options=(
  -DCMAKE_BUILD_TYPE=Release
  -DBUILD_SHARED_LIBS=ON
  -DQT_BUILD_EXAMPLES=OFF
  -DQT_BUILD_TESTS=OFF
  -DFEATURE_sql=OFF
  -DFEATURE_dbus=OFF
  -DFEATURE_printsupport=OFF
  -DFEATURE_opengl=ON
  -DFEATURE_tabletevent=OFF
  -DFEATURE_ssl=OFF
  -DFEATURE_openssl=OFF
  -DFEATURE_schannel=OFF
  -DFEATURE_system_zlib=OFF
  -DQT_HOST_PATH=/usr
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
)
hidapi_options=(
  -DCMAKE_BUILD_TYPE=Release
  -DBUILD_SHARED_LIBS=OFF
)
# GoogleTest for the test programs, from the sources Debian's googletest
# package installs; static, with the MinGW runtime it links against.
gtest_version=$(dpkg-query -W -f='${Version}' googletest 2>/dev/null | cut -d- -f1)
gtest_options=(
  -DCMAKE_BUILD_TYPE=Release
  -DBUILD_SHARED_LIBS=OFF
  -DBUILD_GMOCK=ON
  -Dgtest_disable_pthreads=OFF
)

options_hash() {
  { printf '%s\n' "$@"; cat "$toolchain"; x86_64-w64-mingw32-g++-posix --version | head -1; } |
    sha256sum | cut -c1-12
}
qt_dir=$cache/qt-$qt_version-$(options_hash "${qt_options[@]}")
hidapi_dir=$cache/hidapi-$hidapi_version-$(options_hash "${hidapi_options[@]}")
gtest_dir=$cache/googletest-$gtest_version-$(options_hash "${gtest_options[@]}")

# Debian's source packages need a deb-src entry: one in a file of our own.
ensure_sources() {
  local list=/etc/apt/sources.list.d/rkv210-windows-src.sources
  if [ ! -f "$list" ]; then
    cat >"$list" <<'SRC'
# Added by the configurator's tools/windows/build-deps.sh: Debian's source
# packages of qtbase and hidapi, built for Windows from here.
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
    apt-get update -qq
  fi
}

# Unpacks Debian's source package $1 of upstream version $2 into $3.
fetch_source() {
  local package=$1 version=$2 scratch=$3
  mkdir -p "$scratch"
  if ! ls -d "$scratch"/*-"$version"*/ >/dev/null 2>&1; then
    ensure_sources
    (cd "$scratch" && apt-get source -qq >&2 "$package=$(apt-cache showsrc "$package" |
        awk -v v="$version" '/^Version:/ && index($2, v) == 1 { print $2; exit }')")
  fi
  ls -d "$scratch"/*-"$version"*/ | head -1
}

# Runs ninja with "step N of M" progress lines.
build_with_progress() {
  NINJA_STATUS='step %f of %t: ' nice -n 15 ninja -C "$1" -j "$jobs" "${@:2}"
}

# Takes folder $1 from its archive when there is one whose checksum matches;
# says why not otherwise. The archive is unpacked beside the cache folders
# and moved into place only when it held exactly that folder, complete.
from_archive() {
  local dir=$1 name archive sum unpack
  name=$(basename "$dir")
  archive=$archives/$name.tar.xz
  sum=$archive.sha256
  [ -f "$archive" ] && [ -f "$sum" ] || return 1
  # The checksum line must name this archive, not some other file.
  if [ "$(awk '{ print $2 }' "$sum")" != "$name.tar.xz" ] ||
     ! (cd "$archives" && sha256sum --quiet -c "$name.tar.xz.sha256") >/dev/null 2>&1; then
    echo "build-deps: $archive does not match its checksum; building from source" >&2
    return 1
  fi
  mkdir -p "$cache"
  unpack=$(mktemp -d "$cache/unpack-$name.XXXXXX")
  if tar -xJf "$archive" -C "$unpack" --no-same-owner &&
     [ "$(ls -A "$unpack")" = "$name" ] && [ -f "$unpack/$name/.complete" ]; then
    rm -rf "$dir"
    mv "$unpack/$name" "$dir"
    rmdir "$unpack"
    echo "build-deps: $name taken from $archive"
    return 0
  fi
  rm -rf "$unpack"
  echo "build-deps: $archive did not unpack to a complete $name; building from source" >&2
  return 1
}

mkdir -p "$cache"
wanted=" ${*:-qt hidapi gtest} "
want() { [[ $wanted == *" $1 "* ]]; }

if want qt && [ ! -f "$qt_dir/.complete" ] && ! from_archive "$qt_dir"; then
  echo "build-deps: building Qt $qt_version for Windows into $qt_dir (about 1,230 steps)"
  scratch=$cache/src
  src=$(fetch_source qt6-base "$qt_version" "$scratch")
  work=$cache/build-qt-$(basename "$qt_dir")
  rm -rf "$qt_dir"
  cmake -S "$src" -B "$work" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
      -DCMAKE_INSTALL_PREFIX="$qt_dir" "${qt_options[@]}" >"$cache/configure-qt.log" 2>&1 ||
    { tail -40 "$cache/configure-qt.log" >&2; echo "build-deps: Qt did not configure" >&2; exit 1; }
  build_with_progress "$work"
  nice -n 15 cmake --install "$work" >/dev/null
  touch "$qt_dir/.complete"
  rm -rf "$work"
fi

if want hidapi && [ ! -f "$hidapi_dir/.complete" ] && ! from_archive "$hidapi_dir"; then
  echo "build-deps: building hidapi $hidapi_version for Windows into $hidapi_dir"
  src=$(fetch_source hidapi "$hidapi_version" "$cache/src")
  work=$cache/build-hidapi-$(basename "$hidapi_dir")
  rm -rf "$hidapi_dir" "$work"
  cmake -S "$src" -B "$work" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
      -DCMAKE_INSTALL_PREFIX="$hidapi_dir" "${hidapi_options[@]}" >"$cache/configure-hidapi.log" 2>&1 ||
    { tail -40 "$cache/configure-hidapi.log" >&2; echo "build-deps: hidapi did not configure" >&2; exit 1; }
  build_with_progress "$work"
  cmake --install "$work" >/dev/null
  touch "$hidapi_dir/.complete"
  rm -rf "$work"
fi

if want gtest && [ ! -f "$gtest_dir/.complete" ] && ! from_archive "$gtest_dir"; then
  echo "build-deps: building GoogleTest $gtest_version for Windows into $gtest_dir"
  [ -d /usr/src/googletest ] || { echo "build-deps: no /usr/src/googletest (package googletest)" >&2; exit 1; }
  work=$cache/build-$(basename "$gtest_dir")
  rm -rf "$gtest_dir" "$work"
  cmake -S /usr/src/googletest -B "$work" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
      -DCMAKE_INSTALL_PREFIX="$gtest_dir" "${gtest_options[@]}" >"$cache/configure-gtest.log" 2>&1 ||
    { tail -40 "$cache/configure-gtest.log" >&2; echo "build-deps: GoogleTest did not configure" >&2; exit 1; }
  build_with_progress "$work"
  cmake --install "$work" >/dev/null
  touch "$gtest_dir/.complete"
  rm -rf "$work"
fi

echo "RKV210_QT_DIR=$qt_dir"
echo "RKV210_HIDAPI_DIR=$hidapi_dir"
echo "RKV210_GTEST_DIR=$gtest_dir"
