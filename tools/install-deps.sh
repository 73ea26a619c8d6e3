#!/usr/bin/env bash
# Installs everything the project needs to build, test and run, from Debian's
# packages. Run as root on Debian 12.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev libhidapi-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  xvfb xauth imagemagick fonts-dejavu-core
  fonts-dejavu-extra qt6-translations-l10n xdotool
  desktop-file-utils g++-mingw-w64-x86-64-posix
  locales wine64 lintian
  openbox python3-pyatspi at-spi2-core dbus
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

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
