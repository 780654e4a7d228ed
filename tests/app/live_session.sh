# Shared by the live tests: a private X display with a window manager and a private JACK
# server with the dummy backend, stopped (with everything else started) on exit.
# Source it, then call start_display and start_jack.

pids=()
work="$(mktemp -d)"
mkdir "$work/logs"

# Also fails the test when a program started with start_app printed a JUCE assertion, even if
# every check passed: an assertion is a fault, whatever the window showed.
stop_all() {
  local status=$? i log
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  for log in "$work"/logs/*; do
    [ -f "$log" ] || continue
    if grep -q "JUCE Assertion failure" "$log"; then
      echo "FAIL: $(basename "$log") printed JUCE assertions:" >&2
      status=1
    fi
    [ "$status" = 0 ] || sed "s/^/$(basename "$log"): /" "$log" >&2
  done
  rm -rf "$work"
  exit "$status"
}
trap stop_all EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# Runs a command in the background and remembers it for stop_all.
spawn() {
  "$@" &
  pids+=($!)
}

# Runs the program under test like spawn, its output (both streams) kept in a log of its own
# for stop_all to check; $app_log names the log. It keeps the caller's standard input (a
# background command would get /dev/null).
start_app() {
  app_log="$work/logs/$(basename "$1")-$((${#pids[@]} + 1)).log"
  "$@" <&0 >"$app_log" 2>&1 &
  pids+=($!)
}

wait_for() { # seconds, command...
  local deadline=$((SECONDS + $1)); shift
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.2
  done
}

# The screen is 1280 x 800 unless `screen` says otherwise (WIDTHxHEIGHTxDEPTH).
start_display() {
  # Xvfb picks a free display itself and writes its number.
  # -noreset: the server must not reset when the probe below disconnects.
  spawn Xvfb -displayfd 3 -screen 0 "${screen:-1280x800x24}" -nolisten tcp -noreset 3>"$work/display"
  wait_for 15 test -s "$work/display" || fail "Xvfb did not start"
  export DISPLAY=":$(head -n 1 "$work/display")"
  wait_for 15 xdpyinfo || fail "Xvfb does not answer"
  spawn openbox
  wait_for 15 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' || fail "openbox did not start"
}

# Real-time scheduling where the system grants it (jackd carries on without it where it does
# not): on a busy machine the dummy driver otherwise loses cycles in most captures, which the
# probes then have to make again (jack_capture.py).
start_jack() {
  export JACK_DEFAULT_SERVER="orvex-test-$$"
  export JACK_NO_AUDIO_RESERVATION=1
  spawn jackd --realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512
  timeout 20 jack_wait -w >/dev/null || fail "the JACK server did not start"
  wait_for 10 sh -c 'jack_lsp | grep -q "^system:playback_1"' || fail "the JACK server has no ports"
}

# Waits for a window with exactly this title and prints its id.
window_named() { # title, seconds
  local deadline=$((SECONDS + ${2:-20})) ids
  while [ $SECONDS -lt $deadline ]; do
    ids=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true)
    [ -n "$ids" ] && { echo "$ids"; return 0; }
    sleep 0.3
  done
  return 1
}
