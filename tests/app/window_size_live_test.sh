#!/usr/bin/env bash
# The standalone's window, live under Xvfb + openbox: whatever size the window manager gives it
# (1 x 1, a sliver, more than the largest editor), it takes the nearest size that holds the
# whole editor at its aspect ratio, and JUCE asserts nothing (live_session.sh fails the test on
# any assertion the application prints); "Reset to default state" and the audio settings from
# the Options menu, which rebuild or cover the content, leave it whole too.
#   window_size_live_test.sh ORVEX_STANDALONE
set -euo pipefail
app="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/live_session.sh"

start_display
start_jack
export HOME="$work/home" # a first start: the input is muted, and a bar above the editor says so
mkdir -p "$HOME"
start_app "$app"
orvex=$!
window=$(window_named Orvex 30) || fail "no window titled Orvex"
wait_for 20 sh -c 'jack_lsp | grep -q "^Orvex:in_"' || fail "Orvex did not connect to JACK"
sleep 1

# The window opens at the editor's smallest size, 500 x 250: what it adds around the editor.
eval "$(xdotool getwindowgeometry --shell "$window")"
frame_w=$((WIDTH - 500)) frame_h=$((HEIGHT - 250))
echo "window ${WIDTH}x${HEIGHT}: the editor's frame adds ${frame_w}x${frame_h}"

editor_is_whole() { # what was done
  sleep 1
  eval "$(xdotool getwindowgeometry --shell "$window")"
  local w=$((WIDTH - frame_w)) h=$((HEIGHT - frame_h))
  echo "$1: window ${WIDTH}x${HEIGHT}, editor ${w}x${h}"
  [ "$w" -ge 500 ] && [ "$w" -le 1500 ] && [ $((2 * h - w)) -ge -2 ] && [ $((2 * h - w)) -le 2 ] \
    || fail "$1: the window is ${WIDTH}x${HEIGHT}, which leaves the editor ${w}x${h}"
  kill -0 "$orvex" || fail "Orvex stopped"
}

for size in "1 1" "10 10" "700 40" "40 700" "3000 3000" "1000 530"; do
  xdotool windowsize "$window" $size
  editor_is_whole "given $size"
done

# The options button sits at the window's top left; the menu is driven from the keyboard with
# the pointer moved off it (see standalone_menus_live_test.sh).
choose() { # number of the entry (separators not counted), title of a window it opens or ""
  local attempt
  for attempt in 1 2 3; do
    eval "$(xdotool getwindowgeometry --shell "$window")"
    xdotool windowactivate --sync "$window" mousemove $((X + 30)) $((Y + 14)) mousedown 1 sleep 0.2 mouseup 1
    sleep 0.5
    xdotool mousemove 5 5 sleep 0.3
    for ((i = 0; i < $1; i++)); do xdotool key Down; done
    xdotool key Return
    [ -z "$2" ] && return 0
    window_named "$2" 10 && return 0
    echo "no \"$2\" after attempt $attempt; trying again" >&2
    xdotool key Escape sleep 0.5 key Escape sleep 0.5
  done
  return 1
}

choose 4 "" # Reset to default state: a new editor at its first size
editor_is_whole "reset to the default state"
eval "$(xdotool getwindowgeometry --shell "$window")"
[ "$WIDTH" -eq $((500 + frame_w)) ] || fail "after the reset the window is ${WIDTH} wide, not the smallest size"

dialog=$(choose 1 "Audio/MIDI Settings") || fail "no audio settings"
xdotool windowsize "$window" 1 1
editor_is_whole "given 1 1 under the audio settings"
xdotool windowactivate --sync "$dialog" key Escape
wait_for 10 sh -c '! xdotool search --onlyvisible --name "^Audio/MIDI Settings$"' || fail "the audio settings did not close"
editor_is_whole "audio settings closed"
echo "PASS"
