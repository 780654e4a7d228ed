#!/usr/bin/env bash
# A third-party host: jalv loads the built LV2 plug-in on a private JACK dummy server and
# passes audio through it with the default echo (dry 0.8 at once, the echo 1816 ms later); it
# lists the factory presets, and the one it applies sets the echo (Slapback: 110 ms, dry 1); a
# preset whose state in the TTL file is damaged changes nothing and the plug-in says why.
#   jalv_live_test.sh LV2_FOLDER   (the folder that holds Orvex.lv2)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/live_session.sh"
export LV2_PATH="$1"

# JUCE inside the plug-in connects to an X display even with no window to show (to ":0.0"
# when DISPLAY is unset): a private one keeps it off any other, whose end would stop jalv.
start_display
start_jack
# jalv reads commands from its standard input: give it one that stays open and idle.
mkfifo "$work/jalv-input"
exec 7<>"$work/jalv-input"
# (Line-buffered, so that what it prints reaches its log at once.)
start_app stdbuf -oL jalv -x -n orvex-jalv urn:kestrune:orvex <&7
jalv=$!
wait_for 30 sh -c 'jack_lsp | grep -q "^orvex-jalv:audio_in_1"' || fail "jalv did not load Orvex"

/usr/bin/python3 "$here/jack_probe.py" orvex-jalv 4.0 1.0 "$work/jalv.npy"
/usr/bin/python3 - "$work/jalv.npy" <<'PY'
import sys
import numpy as np
data = np.load(sys.argv[1], allow_pickle=True).item()
rate, click, audio = data["rate"], data["click"], data["audio"]
def fail(message):
    lost = f" (every one of {data['captures']} captures lost cycles)" if data["xruns"] else ""
    sys.exit(f"FAIL: {message}{lost}")
period = 512
def first_loud(signal, start, threshold):
    loud = np.flatnonzero(np.abs(signal[start:]) > threshold)
    return None if loud.size == 0 else start + loud[0]
for channel in (0, 1):
    dry = first_loud(audio[channel], 0, 0.1)
    if dry is None or not (0 <= dry - click <= period):
        fail(f"channel {channel}: the dry click is not there")
    if abs(abs(audio[channel][dry]) - 0.4) > 0.01:
        fail(f"channel {channel}: dry click {audio[channel][dry]:.4f}, expected 0.8 x 0.5")
    echo = first_loud(audio[channel], dry + 10, 0.02)
    if echo is None:
        fail(f"channel {channel}: no echo")
    lag_ms = (echo - dry) * 1000.0 / rate
    print(f"channel {channel}: echo {lag_ms:.2f} ms after the dry click")
    if abs(lag_ms - 1816.0) > 1.0:
        fail(f"channel {channel}: the echo is not 1816 ms after the click")
PY

echo "presets" >&7
wait_for 10 grep -q 'urn:kestrune:orvex:preset:slapback' "$app_log" || fail "jalv lists no Slapback: $(cat "$app_log")"
echo "preset urn:kestrune:orvex:preset:slapback" >&7
sleep 1
/usr/bin/python3 "$here/jack_probe.py" orvex-jalv 2.0 0.5 "$work/slapback.npy"
/usr/bin/python3 - "$work/slapback.npy" <<'PY'
import sys
import numpy as np
data = np.load(sys.argv[1], allow_pickle=True).item()
rate, click, audio = data["rate"], data["click"], data["audio"]
loud = np.flatnonzero(np.abs(audio[0]) > 0.1)
if loud.size == 0 or abs(abs(audio[0][loud[0]]) - 0.5) > 0.01:
    sys.exit("FAIL: after Slapback the dry click is not 1.0 x 0.5")
dry = loud[0]
echo = dry + 10 + np.argmax(np.abs(audio[0][dry + 10:]))
lag_ms = (echo - dry) * 1000.0 / rate
print(f"Slapback in jalv: echo {lag_ms:.2f} ms after the dry click")
if abs(lag_ms - 110.0) > 1.0:
    sys.exit("FAIL: the echo is not 110 ms after the click")
PY

echo "--- a damaged preset changes nothing and says why"
kill "$jalv"
wait_for 20 sh -c '! jack_lsp | grep -q "^orvex-jalv:"' || fail "jalv did not quit"
mkdir "$work/lv2"
cp -r "$LV2_PATH/Orvex.lv2" "$work/lv2/"
# Slapback's state: its text cut to a few characters of the block's start.
sed -i '/preset:slapback>/,/ \.$/ s|StateString> "[^"]*"|StateString> "490.VMjLgDd"|' "$work/lv2/Orvex.lv2/presets.ttl"
grep -q 'StateString> "490.VMjLgDd"' "$work/lv2/Orvex.lv2/presets.ttl" || fail "the preset was not damaged"
export LV2_PATH="$work/lv2"
mkfifo "$work/jalv-input-2"
exec 7<>"$work/jalv-input-2"
start_app stdbuf -oL jalv -x -n orvex-jalv urn:kestrune:orvex <&7
wait_for 30 sh -c 'jack_lsp | grep -q "^orvex-jalv:audio_in_1"' || fail "jalv did not load the copy of Orvex"
# (jalv reads the presets' descriptions when it lists them; only then can it apply one.)
echo "presets" >&7
wait_for 10 grep -q 'urn:kestrune:orvex:preset:slapback' "$app_log" || fail "jalv lists no Slapback: $(cat "$app_log")"
echo "preset urn:kestrune:orvex:preset:slapback" >&7
wait_for 10 grep -q 'Orvex: a state or preset was refused and nothing changed: ' "$app_log" \
  || fail "the damaged preset was not reported: $(cat "$app_log")"
grep 'Orvex: a state or preset was refused' "$app_log"
/usr/bin/python3 "$here/jack_probe.py" orvex-jalv 4.0 1.0 "$work/damaged.npy"
/usr/bin/python3 - "$work/damaged.npy" <<'PY'
import sys
import numpy as np
data = np.load(sys.argv[1], allow_pickle=True).item()
rate, click, audio = data["rate"], data["click"], data["audio"]
loud = np.flatnonzero(np.abs(audio[0]) > 0.1)
dry = loud[0]
echo = dry + 10 + np.flatnonzero(np.abs(audio[0][dry + 10:]) > 0.02)[0]
lag_ms = (echo - dry) * 1000.0 / rate
print(f"after the damaged preset: echo {lag_ms:.2f} ms after the dry click")
if abs(lag_ms - 1816.0) > 1.0:
    sys.exit("FAIL: the damaged preset changed the echo")
PY
echo "PASS"
