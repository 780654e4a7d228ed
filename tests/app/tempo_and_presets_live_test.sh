#!/usr/bin/env bash
# The standalone's tempo and presets, live under Xvfb + openbox with a private JACK dummy
# server: with `sync` on, a click returns after the steps of `16ths` at the tempo kept in the
# settings file (not after `time`); the "Factory presets" submenu of the options menu applies
# the preset picked (its echo time comes back in the state saved on quitting), and lists the
# user's own state files under the factory ones (one that is not a state is refused with a
# message); the tempo is kept. A screenshot of the open submenu is left where SHOT names, when
# it is set.
#   tempo_and_presets_live_test.sh ORVEX_STANDALONE ORVEX_TEST_SETTINGS
set -euo pipefail
app="$1" settings_tool="$2"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/live_session.sh"

start_display
start_jack

echo "--- sync follows the standalone's tempo: 4 eighths of a beat at 90 BPM are 333.3 ms"
export HOME="$work/home"
settings="$HOME/.Orvex/Orvex.settings"
"$settings_tool" write "$settings" sync=1 beats=4 time=1000 repeat=0 dry=0 @tempo=90
mkdir -p "$HOME/.Orvex/Presets"
printf 'not a state' >"$HOME/.Orvex/Presets/Broken.orvexstate"
start_app "$app"
orvex=$!
window=$(window_named Orvex 30) || fail "no window titled Orvex"
wait_for 20 sh -c 'jack_lsp | grep -q "^Orvex:in_"' || fail "Orvex did not connect to JACK"

/usr/bin/python3 "$here/jack_probe.py" Orvex 4.0 2.0 "$work/echo.npy"
/usr/bin/python3 - "$work/echo.npy" <<'PY'
import sys
import numpy as np
data = np.load(sys.argv[1], allow_pickle=True).item()
rate, click, audio = data["rate"], data["click"], data["audio"]
loud = np.flatnonzero(np.abs(audio[0]) > 0.05)
if loud.size == 0:
    sys.exit("FAIL: nothing came back")
lag_ms = (loud[0] - click) * 1000.0 / rate
period_ms = 512 * 1000.0 / rate
print(f"echo {lag_ms:.2f} ms after the click (4 eighths of a beat at 90 BPM = 333.33 ms; JACK may add one {period_ms:.2f} ms period)")
if not (333.33 - 0.5 <= lag_ms <= 333.33 + period_ms + 0.5):
    sys.exit("FAIL: the echo does not follow the tempo")
PY

echo "--- the Factory presets submenu applies Slapback"
# The options button sits at the window's top left; the menu is driven from the keyboard with
# the pointer off it: the fourth entry is the submenu, whose first entry is Slapback. On a busy
# machine the menu can open after the keys were sent: it is then closed and opened again.
for attempt in 1 2 3; do
  eval "$(xdotool getwindowgeometry --shell "$window")"
  xdotool windowactivate --sync "$window" mousemove $((X + 30)) $((Y + 14)) mousedown 1 sleep 0.2 mouseup 1
  sleep 0.5
  xdotool mousemove 5 5 sleep 0.3 key Down Down Down Down Right
  sleep 0.8
  [ -z "${SHOT:-}" ] || import -window root "$SHOT"
  xdotool key Return
  sleep 0.5
  wmctrl -i -c "$window"
  wait_for 60 sh -c "! kill -0 $orvex" || fail "Orvex did not quit after its window was closed"
  "$settings_tool" read "$settings" >"$work/state.txt"
  grep -qx 'time=110' "$work/state.txt" && break
  echo "Slapback was not applied on attempt $attempt ($(tr '\n' ' ' <"$work/state.txt")); trying again"
  [ "$attempt" -lt 3 ] || fail "the Factory presets submenu did not apply Slapback"
  start_app "$app"
  orvex=$!
  window=$(window_named Orvex 30) || fail "no window titled Orvex"
done
for expected in time=110 repeat=0 sync=0 wet=0.7; do
  grep -qx "$expected" "$work/state.txt" || fail "after Slapback: expected $expected, got $(tr '\n' ' ' <"$work/state.txt")"
done
grep -q 'name="tempo" val="90' "$settings" || fail "the tempo was not kept: $(grep tempo "$settings")"

echo "--- a user's file listed under the factory presets that is not a state is refused, with a message"
start_app "$app"
orvex=$!
window=$(window_named Orvex 30) || fail "no window titled Orvex"
for attempt in 1 2 3; do
  eval "$(xdotool getwindowgeometry --shell "$window")"
  xdotool windowactivate --sync "$window" mousemove $((X + 30)) $((Y + 14)) mousedown 1 sleep 0.2 mouseup 1
  sleep 0.5
  # Past the twelve factory presets (the folder's heading is not an entry) to Broken.
  xdotool mousemove 5 5 sleep 0.3 key Down Down Down Down Right Down Down Down Down Down Down Down Down Down Down Down \
    Down sleep 0.3 key Return
  window_named "Error whilst loading" 10 >/dev/null && break
  echo "no message on attempt $attempt; trying again"
  xdotool key Escape sleep 0.5 key Escape sleep 0.5 key Escape
  [ "$attempt" -lt 3 ] || fail "no message about the refused user preset"
done
kill -0 "$orvex" || fail "Orvex stopped"
echo "PASS"
