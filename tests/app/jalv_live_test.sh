#!/usr/bin/env bash
# A third-party host: jalv loads the built LV2 plug-in on a private JACK dummy server and
# passes audio through it with the default echo (dry 0.8 at once, the echo 1816 ms later).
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
start_app jalv -x -n orvex-jalv urn:kestrune:orvex <&7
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
echo "PASS"
