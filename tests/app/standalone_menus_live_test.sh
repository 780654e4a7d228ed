#!/usr/bin/env bash
# The standalone application's messages, live under Xvfb + openbox: --help answers; started with no audio
# device it says where to choose one; "Load a saved state..." with a file that is not an
# Orvex state shows why instead of doing nothing; without a display it says it needs one.
#   standalone_menus_live_test.sh ORVEX_STANDALONE
set -euo pipefail
app="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/live_session.sh"

echo "--- --help, with or without a display"
env -u DISPLAY "$app" --help >"$work/help.txt" 2>&1 || fail "orvex --help failed: $(cat "$work/help.txt")"
grep -q '^usage: orvex \[--help | --version\]$' "$work/help.txt" || fail "orvex --help said: $(cat "$work/help.txt")"
grep -q 'Factory presets' "$work/help.txt" || fail "orvex --help does not mention the presets"

echo "--- without a display"
if env -u DISPLAY "$app" >"$work/no-display.txt" 2>&1; then fail "Orvex started without a display"; fi
[ "$(cat "$work/no-display.txt")" = 'Orvex needs a display; `orvex-render` processes files without one' ] \
  || fail "without a display it said: $(cat "$work/no-display.txt")"

start_display
export HOME="$work/home"
mkdir -p "$HOME"
unset JACK_DEFAULT_SERVER
export JACK_DEFAULT_SERVER="orvex-none-$$" # no such server: no audio device at all

echo "--- no audio device"
start_app "$app"
orvex=$!
window=$(window_named Orvex 30) || fail "no window titled Orvex"
notice=$(window_named "No audio device" 15) || fail "no notice that no audio device could be opened"
xdotool windowactivate --sync "$notice" key Return
wait_for 10 sh -c '! xdotool search --onlyvisible --name "^No audio device$"' || fail "the notice did not close"

echo "--- loading a file that is not a state"
printf 'VC2!\005\000\000\000hello' >"$work/bad.state"
# The options button sits at the window's top left; the menu is driven from the keyboard with
# the pointer moved off it, so that no entry starts highlighted. On a busy machine the menu can
# open after the keys were sent: whatever opened is then closed and the menu opened again.
open_chooser() {
  local attempt
  for attempt in 1 2 3; do
    eval "$(xdotool getwindowgeometry --shell "$window")"
    xdotool windowactivate --sync "$window" mousemove $((X + 30)) $((Y + 14)) mousedown 1 sleep 0.2 mouseup 1
    sleep 0.5
    xdotool mousemove 5 5 sleep 0.3 key Down Down Down Return
    chooser=$(window_named "Load a saved state" 10) && return 0
    echo "no file chooser after attempt $attempt; trying again"
    xdotool key Escape
    sleep 0.5
    xdotool key Escape
    sleep 0.5
  done
  return 1
}
open_chooser || fail "no file chooser"
# JUCE's own chooser: the file name box lies above its buttons, "Open" at the bottom right.
eval "$(xdotool getwindowgeometry --shell "$chooser")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT - 63))
sleep 0.3
xdotool click --repeat 3 1
sleep 0.3
xdotool key ctrl+a
sleep 0.2
xdotool type --delay 10 "$work/bad.state"
sleep 0.3
xdotool mousemove $((X + WIDTH - 57)) $((Y + HEIGHT - 24))
sleep 0.3
xdotool click 1
window_named "Error whilst loading" 15 >/dev/null || fail "no message about the refused state"
kill -0 "$orvex" || fail "Orvex stopped"
echo "PASS"
