#!/usr/bin/env bash
# The standalone application, live and headless: under Xvfb + openbox with a private JACK
# dummy server it opens a window titled "Orvex", returns a click delayed by the time of the
# state it was started with, writes its settings file and quits cleanly; a first start
# without a settings file uses the defaults, and two copies can run at once.
#   standalone_live_test.sh ORVEX_STANDALONE ORVEX_TEST_SETTINGS
set -euo pipefail
app="$1" settings_tool="$2"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/live_session.sh"

start_display
start_jack

close_and_wait() { # pid, window id
  wmctrl -i -c "$2"
  wait_for 60 sh -c "! kill -0 $1" || fail "Orvex did not quit after its window was closed"
  wait "$1" || fail "Orvex quit with status $?"
}

echo "--- a click comes back after the time of the saved state"
export HOME="$work/home"
settings="$HOME/.Orvex/Orvex.settings"
"$settings_tool" write "$settings" time=300 repeat=0 dry=0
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
def fail(message):
    lost = f" (every one of {data['captures']} captures lost cycles)" if data["xruns"] else ""
    sys.exit(f"FAIL: {message}{lost}")
loud = np.flatnonzero(np.abs(audio[0]) > 0.05)
if loud.size == 0:
    fail("nothing came back")
lag_ms = (loud[0] - click) * 1000.0 / rate
period_ms = 512 * 1000.0 / rate
print(f"echo {lag_ms:.2f} ms after the click (time = 300 ms; JACK may add one {period_ms:.2f} ms period)")
if not (300 - 0.5 <= lag_ms <= 300 + period_ms + 0.5):
    fail("the echo is not 300 ms after the click")
before = np.abs(audio[0][:loud[0] - 3])  # the echo itself spreads over neighbouring samples
if np.max(before) > 1e-4:
    fail(f"sound before the echo although dry is 0: {np.max(before):.5f} at {np.argmax(before) * 1000.0 / rate:.1f} ms")
PY

close_and_wait "$orvex" "$window"
grep -q 'name="windowX"' "$settings" || fail "the settings file was not written on quitting"
"$settings_tool" read "$settings" | grep -qx 'time=300' || fail "the saved state lost time=300"

echo "--- a first start uses the defaults, and two copies run at once"
export HOME="$work/fresh"
mkdir -p "$HOME"
start_app "$app"
first=$!
start_app "$app"
second=$!
# A search fails now and then when a window goes away while xdotool looks (on a busy machine,
# as the copies start): it is made again.
for _ in $(seq 100); do
  windows=$(xdotool search --onlyvisible --name '^Orvex$' 2>/dev/null || true)
  [ "$(wc -w <<<"$windows")" -ge 2 ] && break
  sleep 0.3
done
[ "$(wc -w <<<"$windows")" -ge 2 ] || fail "two copies did not both open a window ($(wc -w <<<"$windows") shown;" \
  "running: $(kill -0 "$first" 2>/dev/null && echo first) $(kill -0 "$second" 2>/dev/null && echo second);" \
  "JACK clients: $(jack_lsp 2>/dev/null | cut -d: -f1 | sort -u | tr '\n' ' '))"
kill -0 "$first" && kill -0 "$second" || fail "a copy stopped"
for w in $windows; do wmctrl -i -c "$w"; done
for p in "$first" "$second"; do
  wait_for 60 sh -c "! kill -0 $p" || fail "a copy did not quit"
done
"$settings_tool" read "$HOME/.Orvex/Orvex.settings" > "$work/defaults.txt" || fail "no settings file after a first start"
for expected in wet=1 dry=0.8 repeat=0.5 time=1816 beats=4 sync=0 function=0 model=2 mod=0.5; do
  grep -qx "$expected" "$work/defaults.txt" || fail "first start: expected $expected, got $(tr '\n' ' ' < "$work/defaults.txt")"
done
echo "PASS"
