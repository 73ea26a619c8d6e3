#!/usr/bin/env bash
# Runs the window and command-line test executables of a finished build once
# more as on a Russian desktop (LANG and LC_ALL ru_RU.UTF-8): the application
# object then hands that locale, with its decimal comma, to the C library.
# The number tests also set the locale themselves; this run catches what
# they do not reach.
#
#   tools/test-russian-locale.sh [build folder, default build/release]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}

if ! locale -a 2>/dev/null | grep -qix 'ru_RU\.utf-\?8'; then
  echo "test-russian-locale: the locale ru_RU.UTF-8 is missing; run tools/install-deps.sh as root" >&2
  exit 1
fi
if [ ! -f "$build/CTestTestfile.cmake" ]; then
  echo "test-russian-locale: no build in $build; run tools/test.sh first" >&2
  exit 1
fi

LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8 \
  ctest --test-dir "$build" --output-on-failure -j "$(nproc)" \
  -R '^(ui_.*|settings_page_tests|control_page_tests|service_pages_tests|cli_tests|compare_tests|compare_ui_tests|netcheck_tests|netcheck_cli_tests|netcheck_ui_tests)$'
