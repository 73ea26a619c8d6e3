#!/usr/bin/env bash
# The window under Wine with Qt's real Windows platform on Xvfb: starts the
# installed folder's rkv210.exe (no HID layer under Wine: the message, then
# simulation mode accepted from the keyboard), shows every page of the
# property sheet and takes a screenshot of each, at 100 % and at 150 %
# (Wine's LogPixels 144), into OUT_DIR/<scale>/<page>.png. Service mode (/C)
# for the calibration page. Someone looks at the pictures.
#   screenshots.sh PROGRAM_DIR OUT_DIR
set -euo pipefail
program_dir=$(cd "$1" && pwd)
out=$(mkdir -p "$2" && cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
export WINEPREFIX="${WINEPREFIX:-$out/wineprefix}"
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)

display=:$((70 + RANDOM % 20))
Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; "$wineserver" -k 2>/dev/null || true' EXIT
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

shot() { import -display "$display" -window root "$1"; }
# Waits (up to 60 s) for a visible window of the program (Wine names the
# class after the program file); prints the newest one's id.
wait_window() {
  local id
  for _ in $(seq 120); do
    id=$(xdotool search --onlyvisible --class "$1" 2>/dev/null | tail -1) && [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.5
  done
  echo "screenshots: no window of $1 appeared" >&2
  return 1
}

for scale in 100 150; do
  dpi=$((96 * scale / 100))
  "$here/wine-run.sh" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null
  "$wineserver" -w
  mkdir -p "$out/$scale"
  for mode in normal service; do
    args=()
    [ "$mode" = service ] && args=(/C)
    QT_QPA_PLATFORM=windows "$here/wine-run.sh" "$program_dir/rkv210.exe" "${args[@]}" >"$out/$scale/$mode.log" 2>&1 &
    # The HID layer does not start under Wine: its message, then the offer
    # of simulation mode, each answered with Enter.
    for box in 1 2; do
      wait_window rkv210.exe >/dev/null
      sleep 2
      shot "$out/$scale/$mode-box$box.png"
      xdotool key --clearmodifiers Return
    done
    sleep 4
    id=$(wait_window rkv210.exe)
    xdotool windowfocus "$id" 2>/dev/null || true
    # The focus starts on the first of the three status lists; three Tabs
    # take it into the pages, where Ctrl+Tab turns them.
    xdotool key --clearmodifiers Tab Tab Tab
    pages=4
    [ "$mode" = service ] && pages=5
    for page in $(seq 1 "$pages"); do
      sleep 2
      shot "$out/$scale/$mode-page$page.png"
      xdotool key --clearmodifiers ctrl+Tab
    done
    xdotool key --clearmodifiers Escape
    sleep 2
    "$wineserver" -k 2>/dev/null || true
    "$wineserver" -w 2>/dev/null || true
  done
done
echo "screenshots: $(find "$out" -name '*.png' | wc -l) pictures in $out"
