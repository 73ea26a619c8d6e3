#!/usr/bin/env bash
# Installs everything the project needs to build, test and run, from Debian's
# packages. Run as root on Debian 12.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config ccache
  qt6-base-dev libhidapi-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  xvfb xauth imagemagick fonts-dejavu-core
  fonts-dejavu-extra qt6-translations-l10n xdotool
  desktop-file-utils g++-mingw-w64-x86-64-posix
  locales wine64 lintian
  python3-pymodbus python3-serial python3-serial-asyncio strace
  openbox python3-pyatspi at-spi2-core dbus
)

. "$(dirname "$0")/ensure-packages.sh"
ensure_packages "${packages[@]}"

# The tests run the program's numbers under a Russian desktop's locale too
# (decimal comma in the C library); generate it into the system's locale
# archive when it is not there yet.
if ! locale -a 2>/dev/null | grep -qix 'ru_RU\.utf-\?8'; then
  localedef -i ru_RU -f UTF-8 ru_RU.UTF-8 || true
  if ! locale -a 2>/dev/null | grep -qix 'ru_RU\.utf-\?8'; then
    echo "install-deps: could not generate the locale ru_RU.UTF-8" >&2
    exit 1
  fi
fi

# The network check's tests talk to independent peers on loopback: Debian's
# pymodbus (above; it needs python3-serial and python3-serial-asyncio, which
# it does not declare) and the npm package @bacnet-js/client, installed at
# the versions of tools/peers/package-lock.json into tools/peers/node_modules.
if ! command -v npm >/dev/null 2>&1; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends nodejs npm
fi
peers="$(cd "$(dirname "$0")" && pwd)/peers"
# A copy of the lock file beside the installed packages says which versions they are.
if ! cmp -s "$peers/package-lock.json" "$peers/node_modules/.installed-lock.json" 2>/dev/null; then
  npm ci --prefix "$peers" --no-audit --no-fund --loglevel=error
  cp "$peers/package-lock.json" "$peers/node_modules/.installed-lock.json"
fi
