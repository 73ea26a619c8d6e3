#!/usr/bin/env bash
# The Windows part of CI: builds the Windows side (tools/windows/build.sh;
# Qt, hidapi and GoogleTest for Windows come from their cache), then under
# Wine (wine64, a prefix of its own made anew each run): the test programs
# that pass there (see the README), some once more on a Russian Windows, the Win32
# file tests, the installer check and byte-exact standard output for
# `backup -`. Prints how long each part took. The window's screenshots under
# Wine are tools/windows/screenshots.sh, for people to look at.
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

# A test case that skips itself counts as passed for CTest. The cases
# known to skip under Wine or on Windows (each prints its reason; the README
# lists them) are named here; any other skip fails the run, so none passes
# unseen.
known_skips='^(DialogFontChoice\.(TunedFontOnThisMachineWithTheTunedGrid|UnitsFollowTheFontsSize|ScaledPixelsFollowTheHorizontalUnit)|QtPromptsFileTest\.FileDialogHistoryStaysInTheScratchFolder|DefaultHistoryFolders\.EntriesKeptByOlderVersionsAreStillRead|NetworkCheck\.ResetAfterConnectIsToldApart|NetcheckWindow\.TellsTheCauseOfAFailedStep|NetcheckCli\.AModuleThatResetsTheConnectionIsExitStatusEight|MonitorTest\.BothCsvFormatsReadAsNumbersInPython|CliEmulated\.ABuildingsPassGivesEachUnitItsRowAndEachAnswersOnItsAddress|NetcheckWindow\.(TypedAddressIsTheAddressChecked|AFloodOfIAmsLeavesTheWindowResponsiveAndTheResultInPlace))$'
check_skips() {
  local skipped
  skipped=$(sed -n 's/^\[  SKIPPED \] \([A-Za-z0-9_./]*\) ([0-9]* ms)$/\1/p' "$out/Testing/Temporary/LastTest.log" | sort -u)
  [ -n "$skipped" ] && echo "windows-ci: skipped here:" $skipped
  local unknown
  unknown=$(printf '%s\n' "$skipped" | grep -v -E "$known_skips" | grep . || true)
  if [ -n "$unknown" ]; then
    echo "windows-ci: skipped without being known to: $unknown" >&2
    exit 1
  fi
}

# The test programs that pass under Wine 8. The others are listed in the
# README with what stops them there; they run on Linux.
under_wine='^(layer_includes|cli_tests|compare_tests|control_rules_tests|foundation_tests|console_setup_tests|service_rules_tests|settings_rules_tests|trend_core_tests|worker_tests|ui_.*|trend_ui_tests.*|netcheck_tests|netcheck_cli_tests|netcheck_ui_tests|control_page_tests|compare_ui_tests|settings_page_tests|service_pages_tests|monitor_tests)$'
ctest --test-dir "$out" --output-on-failure -j 2 --timeout 600 -R "$under_wine"
check_skips
mark "tests passed under Wine"
# A Russian Windows: Wine takes its user locale from LANG.
LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8 ctest --test-dir "$out" --output-on-failure -j 2 --timeout 600 \
  -R '^(cli_tests|settings_rules_tests|control_rules_tests|foundation_tests|ui_tests|ui_russian_tests|ui_layout_tests|netcheck_cli_tests|settings_page_tests|control_page_tests|compare_ui_tests)$'
check_skips
mark "command-line, value-rule, window, page and network-check tests passed under a Russian Wine"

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
