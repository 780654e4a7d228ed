#!/usr/bin/env bash
# The standalone application started with a settings file that JUCE's reader never returns
# from: Orvex moves the file aside, says so in one line, and opens its window with the
# defaults within seconds.
#   damaged_settings_live_test.sh ORVEX_STANDALONE
set -euo pipefail
app="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/live_session.sh"

start_display
export HOME="$work/home"
settings="$HOME/.Orvex/Orvex.settings"
mkdir -p "$(dirname "$settings")"
printf '%s' '<PROPERTIES><VALUE name="shouldMuteInput" val="0"/><?x?>t</PROPERTIES>' > "$settings"
cp "$settings" "$work/damaged"

start_app "$app"
orvex=$!
window=$(window_named Orvex 15) || fail "no window within 15 s: $(cat "$app_log")"
kill -0 "$orvex" || fail "Orvex stopped"

grep -q "^Orvex: the settings file $settings is damaged (it has a processing instruction); it was moved to $settings.damaged" \
  "$app_log" || fail "no line saying so: $(cat "$app_log")"
cmp -s "$settings.damaged" "$work/damaged" || fail "the damaged file was not kept as it was"

wmctrl -i -c "$window"
wait_for 60 sh -c "! kill -0 $orvex" || fail "Orvex did not quit after its window was closed"
wait "$orvex" || fail "Orvex quit with status $?"
grep -q "<PROPERTIES>" "$settings" || fail "no new settings file was written"
echo "PASS"
