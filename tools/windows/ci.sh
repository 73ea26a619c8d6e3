#!/usr/bin/env bash
# The Windows part of CI: builds the Windows side (tools/windows/build.sh;
# Qt, hidapi and GoogleTest for Windows come from their cache), then under
# Wine (wine64, a prefix of its own made anew each run): every test program,
# the window and command-line tests once more on a Russian Windows, the Win32
# file tests, the installer check, byte-exact standard output for
# `backup -`, and screenshots of the window at 100 % and 150 % for people to
# look at. Prints how long each part took.
set -euo pipefail
cd "$(dirname "$0")/../.."
out=build/windows
t0=$(date +%s)
mark() { echo "windows-ci: $1 ($(( $(date +%s) - t0 )) s so far)"; }

tools/windows/build.sh
mark "built"
version=$(sed -n 's/^project(rkv210 VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

export WINEPREFIX=$PWD/$out/wineprefix
rm -rf "$WINEPREFIX"
tools/windows/wine-run.sh cmd /c exit >/dev/null 2>&1 || true
mark "Wine prefix made"

# Test programs that need Linux itself (see the README) are left out.
linux_only='^(package_test)$'
ctest --test-dir "$out" --output-on-failure -j 2 -E "$linux_only"
mark "tests passed under Wine"
# A Russian Windows: Wine takes its user locale from LANG.
LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8 ctest --test-dir "$out" --output-on-failure -j 2 \
  -R '^(ui_.*|settings_page_tests|control_page_tests|service_pages_tests|cli_tests|compare_tests|compare_ui_tests)$'
mark "window and command-line tests passed under a Russian Wine"

tools/windows/cross-check.sh "$out"
mark "Win32 file tests passed"

# Standard output carries the configuration file's bytes unchanged.
scratch=$out/ci-scratch
rm -rf "$scratch" && mkdir -p "$scratch"
cli=$out/rkv210/rkv210-cli.exe
tools/windows/wine-run.sh "$cli" --simulate backup "$(printf 'Z:%s' "$PWD/$scratch/file.cfg" | tr / '\\')" >/dev/null
tools/windows/wine-run.sh "$cli" --simulate backup - >"$scratch/stdout.cfg"
cmp "$scratch/file.cfg" "$scratch/stdout.cfg" ||
  { echo "windows-ci: backup - on standard output differs from backup to a file" >&2; exit 1; }
# Without a HID layer the command line says why and ends with "no module".
status=0
tools/windows/wine-run.sh "$cli" status >"$scratch/status.out" 2>"$scratch/status.err" || status=$?
[ "$status" = 3 ] || { echo "windows-ci: rkv210-cli status without HID ended with $status" >&2; exit 1; }
grep -q 'hid_init' "$scratch/status.err" ||
  { echo "windows-ci: rkv210-cli did not say why no module was found:" >&2; cat "$scratch/status.err" >&2; exit 1; }
mark "command line checked"

tools/windows/installer-check.sh "$out" "$version"
mark "installer checked"

tools/windows/screenshots.sh "$out/rkv210" "$out/screenshots"
mark "screenshots taken"
