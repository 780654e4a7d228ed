#!/usr/bin/env bash
# The standalone's window, live under Xvfb + openbox: whatever size the window manager gives it
# (1 x 1, a sliver, more than the largest editor), it takes the nearest size that holds the
# whole editor at its aspect ratio, and JUCE asserts nothing (live_session.sh fails the test on
# any assertion the application prints); "Reset to default state" and the audio settings from
# the Options menu, which rebuild or cover the content, leave it whole too; closed and started
# again, it opens at the size it had.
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

geometry() { # sets WIDTH, HEIGHT and the editor's w, h
  eval "$(xdotool getwindowgeometry --shell "$window")"
  w=$((WIDTH - frame_w)) h=$((HEIGHT - frame_h))
}
holds_the_editor() {
  [ "$w" -ge 500 ] && [ "$w" -le 1500 ] && [ $((2 * h - w)) -ge -2 ] && [ $((2 * h - w)) -le 2 ]
}
# The window manager applies a size a little later, and the application answers it later
# still: the result is read once the window has held the editor for half a second, no sooner
# than 1.5 s after the step (a window left without room for it stays so).
settles() { # what was done
  local deadline=$((SECONDS + 15))
  sleep 1.5
  while [ $SECONDS -lt $deadline ]; do
    geometry
    if holds_the_editor; then
      sleep 0.5
      geometry
      holds_the_editor && { echo "$1: window ${WIDTH}x${HEIGHT}, editor ${w}x${h}"; return 0; }
    fi
    sleep 0.3
  done
  fail "$1: the window is ${WIDTH}x${HEIGHT}, which leaves the editor ${w}x${h}"
}
give() { # width, height
  xdotool windowsize "$window" "$1" "$2"
  settles "given $1 x $2"
}

give 1 1
give 10 10
give 700 40
give 40 700
give 3000 3000
give 1 1
give 1000 530

# The options button sits at the window's top left; the menu is driven from the keyboard with
# the pointer moved off it (see standalone_menus_live_test.sh). On a busy machine the menu can
# open after the keys were sent: whatever opened is then closed and the menu opened again.
choose() { # number of the entry (separators not counted), command that tells it was done
  local attempt entry="$1"
  shift
  for attempt in 1 2 3; do
    eval "$(xdotool getwindowgeometry --shell "$window")"
    xdotool windowactivate --sync "$window" mousemove $((X + 30)) $((Y + 14)) mousedown 1 sleep 0.2 mouseup 1
    sleep 0.5
    xdotool mousemove 5 5 sleep 0.3
    for ((i = 0; i < entry; i++)); do xdotool key Down; done
    xdotool key Return
    wait_for 10 "$@" && return 0
    echo "entry $entry of the menu not done after attempt $attempt; trying again"
    xdotool key Escape sleep 0.5 key Escape sleep 0.5
  done
  return 1
}

smallest() { geometry && [ "$WIDTH" -eq $((500 + frame_w)) ]; }
# "Reset to default state" (the sixth entry) asks first; Return confirms.
choose 6 window_named "Reset to default state" 1 || fail "\"Reset to default state\" did not ask first"
xdotool key Return
wait_for 10 smallest || fail "\"Reset to default state\" did not bring the window back to its smallest size"
settles "reset to the default state"

choose 1 window_named "Audio/MIDI Settings" 1 || fail "no audio settings"
dialog=$(window_named "Audio/MIDI Settings" 5)
give 1 1
xdotool windowactivate --sync "$dialog" key Escape
wait_for 10 sh -c '! xdotool search --onlyvisible --name "^Audio/MIDI Settings$"' || fail "the audio settings did not close"
settles "audio settings closed"
kill -0 "$orvex" || fail "Orvex stopped"

echo "--- the audio settings closed by their X button leave nothing of themselves on the window"
import -window "$window" "$work/before.png"
choose 1 window_named "Audio/MIDI Settings" 1 || fail "no audio settings"
dialog=$(window_named "Audio/MIDI Settings" 5)
sleep 1
wmctrl -i -c "$dialog" # as its close button does; the pointer stays where it is
wait_for 10 sh -c '! xdotool search --onlyvisible --name "^Audio/MIDI Settings$"' || fail "the audio settings did not close"
sleep 1
import -window "$window" "$work/after.png"
/usr/bin/python3 - "$work/before.png" "$work/after.png" <<'PY' || fail "the window still shows the audio settings"
import subprocess, sys
import numpy as np
def pixels(path):
    w, h = map(int, subprocess.check_output(["identify", "-format", "%w %h", path]).split())
    raw = subprocess.check_output(["convert", path, "-depth", "8", "rgb:-"])
    return np.frombuffer(raw, np.uint8).reshape(h, w, 3).astype(int)
a, b = pixels(sys.argv[1]), pixels(sys.argv[2])
changed = np.mean(np.abs(a - b).max(axis=2) > 40) if a.shape == b.shape else 1.0
print(f"{100 * changed:.1f} % of the window's pixels differ from before the dialog opened")
sys.exit(0 if changed < 0.05 else 1)
PY

echo "--- the window opens again at the size it was closed at"
give 1000 530
closed_at="${WIDTH}x${HEIGHT}"
wmctrl -i -c "$window"
wait_for 60 sh -c "! kill -0 $orvex" || fail "Orvex did not quit after its window was closed"
start_app "$app"
orvex=$!
window=$(window_named Orvex 30) || fail "no window titled Orvex after a restart"
settles "opened again"
[ "${WIDTH}x${HEIGHT}" = "$closed_at" ] || fail "closed at $closed_at, opened again at ${WIDTH}x${HEIGHT}"
echo "PASS"
