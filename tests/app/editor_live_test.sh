#!/usr/bin/env bash
# The editor as a user sees it: the standalone application under Xvfb + openbox with a
# private JACK dummy server, fed with noise. Screenshots at 500 x 250 and 1000 x 500 show
# the background gradient, the four panel header bars, the switch lamps (and a click turns
# the sync lamp green-yellow), and a scope and an analyser that show the signal; dragging
# the dry knob with the mouse lowers the dry level measured at the output.
#   editor_live_test.sh ORVEX_STANDALONE ORVEX_TEST_SETTINGS [SCREENSHOT_COPY.png]
set -euo pipefail
app="$1" settings_tool="$2" keep="${3:-}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/live_session.sh"

start_display
start_jack
export HOME="$work/home"
# wet 0: the output is the dry input alone, so the dry knob's effect can be measured.
"$settings_tool" write "$HOME/.Orvex/Orvex.settings" time=200 wet=0
start_app "$app"
orvex=$!
window=$(window_named Orvex 30) || fail "no window titled Orvex"
wait_for 20 sh -c 'jack_lsp | grep -q "^Orvex:in_"' || fail "Orvex did not connect to JACK"
sleep 1

# Where the editor lies inside the window: below the title bar, inside the border.
eval "$(xdotool getwindowgeometry --shell "$window")"
border=$(((WIDTH - 500) / 2))
top=$((HEIGHT - 250 - border))
echo "window ${WIDTH}x${HEIGHT}: border $border, title bar $top"

shoot() { # editor width, file
  eval "$(xdotool getwindowgeometry --shell "$window")"
  import -window root -crop "${1}x$(($1 / 2))+$((X + border))+$((Y + top))" +repage "$2"
}
click_at() { # x, y in editor coordinates
  eval "$(xdotool getwindowgeometry --shell "$window")"
  xdotool mousemove $((X + border + $1)) $((Y + top + $2)) click 1
}

echo "--- 500 x 250, silent, then with noise"
shoot 500 "$work/silent-500.png"
/usr/bin/python3 "$here/jack_level.py" Orvex 30 > /dev/null &
pids+=($!)
sleep 2.5
shoot 500 "$work/noise-500.png"
/usr/bin/python3 "$here/check_editor_shot.py" "$work/noise-500.png" 500 0 "$work/silent-500.png"

echo "--- a click on the sync switch lights its lamp"
click_at $((247 + 41)) $((46 + 18))
sleep 0.5
shoot 500 "$work/sync-500.png"
/usr/bin/python3 "$here/check_editor_shot.py" "$work/sync-500.png" 500 1

echo "--- 1000 x 500"
xdotool windowsize "$window" $((1000 + 2 * border)) $((500 + top + border))
sleep 1.5
shoot 1000 "$work/noise-1000.png"
/usr/bin/python3 "$here/check_editor_shot.py" "$work/noise-1000.png" 1000 1
[ -z "$keep" ] || cp "$work/noise-1000.png" "$keep"

echo "--- dragging the dry knob down lowers the dry level"
xdotool windowsize "$window" $((500 + 2 * border)) $((250 + top + border))
sleep 1
kill "${pids[-1]}" 2>/dev/null || true
before=$(/usr/bin/python3 "$here/jack_level.py" Orvex 2)
eval "$(xdotool getwindowgeometry --shell "$window")"
knob_x=$((X + border + 338 + 39)) knob_y=$((Y + top + 158 + 30))
xdotool mousemove "$knob_x" "$knob_y" mousedown 1
for step in $(seq 5 5 80); do xdotool mousemove "$knob_x" $((knob_y + step)); sleep 0.02; done
xdotool mouseup 1
sleep 0.5
after=$(/usr/bin/python3 "$here/jack_level.py" Orvex 2)
echo "dry level at the output: $before before the drag, $after after"
/usr/bin/python3 -c "import sys; b, a = float('$before'), float('$after'); sys.exit(0 if abs(b - 0.8) < 0.02 and a < b - 0.2 else 'FAIL: the drag did not lower the dry level')"

wmctrl -i -c "$window"
wait_for 60 sh -c "! kill -0 $orvex" || fail "Orvex did not quit"
echo "PASS"
