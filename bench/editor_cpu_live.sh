#!/usr/bin/env bash
# What the open editor costs, live: the standalone application under Xvfb + openbox with a
# private JACK dummy server (48 kHz, 512-sample periods), fed with noise, its window in turn
# shown at 1500 x 750, covered by another window, minimised, hidden (unmapped) and shown at
# 500 x 250; then the VST3 plug-in's editor in a JUCE host (orvex-editor-host, which feeds it
# noise at the same pace) shown at 1500 x 750, with the host's window minimised, and closed. For
# each state it prints the CPU time used over SECONDS (default 30) as a percentage of one core:
# the whole process, its message thread, its audio thread (the JACK process thread, or the
# host's), JUCE's timer thread (in the host the plug-in's, the host's own in a last column), and
# the X server, which copies what is painted.
#   editor_cpu_live.sh ORVEX_STANDALONE ORVEX_TEST_SETTINGS ORVEX_EDITOR_HOST [SECONDS]
# ORVEX_TEST_VST3_BUNDLE names another VST3 bundle for the host to load.
set -euo pipefail
app="$1" settings_tool="$2" editor_host="$3" seconds="${4:-30}"
[[ "$seconds" =~ ^[1-9][0-9]{0,4}$ ]] || { echo "the seconds per state must be a whole number from 1 to 99999, not '$seconds'" >&2; exit 2; }
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
screen=1920x1200x24
source "$here/../tests/app/live_session.sh"

start_display
start_jack
export HOME="$work/home"
"$settings_tool" write "$HOME/.Orvex/Orvex.settings" time=375 repeat=0.55
spawn "$app"
orvex=$!
xserver=${pids[0]}
window=$(window_named Orvex 30) || fail "no window titled Orvex"
wait_for 20 sh -c 'jack_lsp | grep -q "^Orvex:in_"' || fail "Orvex did not connect to JACK"

# Noise into both inputs for as long as the measurement runs. It leaves JACK cleanly when
# stopped: a client that just vanishes can keep the server from unregistering on exit.
/usr/bin/python3 - <<'EOF' &
import signal
import threading
import jack
import numpy as np
stop = threading.Event()
signal.signal(signal.SIGTERM, lambda *_: stop.set())
client = jack.Client("orvex-noise", no_start_server=True)
out = client.outports.register("out")
noise = np.random.default_rng(7).uniform(-0.3, 0.3, 48000 * 4).astype(np.float32)
position = 0
@client.set_process_callback
def process(frames):
    global position
    if position + frames > noise.size:
        position = 0
    out.get_array()[:] = noise[position:position + frames]
    position += frames
with client:
    for port in client.get_ports("^Orvex:", is_audio=True, is_input=True):
        client.connect(out, port)
    stop.wait()
EOF
noise=$!
pids+=($noise)

eval "$(xdotool getwindowgeometry --shell "$window")"
border=$(((WIDTH - 500) / 2))
top=$((HEIGHT - 250 - border))
resize_editor() { # width
  xdotool windowsize "$window" $(($1 + 2 * border)) $(($1 / 2 + top + border))
}

# CPU nanoseconds so far of each of a process's threads ("tid name ns" lines) and of the X server.
sample() { # pid
  local task
  for task in /proc/"$1"/task/*; do
    printf '%s %s %s\n' "${task##*/}" "$(tr ' ' '_' <"$task/comm")" "$(cut -d' ' -f1 "$task/schedstat")"
  done
  printf 'xserver xserver %s\n' "$(awk '{ s += $1 } END { print s }' /proc/"$xserver"/task/*/schedstat)"
}

# The audio thread is the busiest thread besides the message thread (the main thread) and
# JUCE's timer thread: found once, over a few seconds with the window shown.
resize_editor 1500
sleep 3
sample "$orvex" >"$work/a"
sleep 3
sample "$orvex" >"$work/b"
audio=$(join "$work/a" "$work/b" | awk -v main="$orvex" '$1 != main && $1 != "xserver" && $2 != "JUCE_Timer" { print $5 - $3, $1 }' | sort -n | tail -n 1 | cut -d' ' -f2)
[ -n "$audio" ] || fail "no audio thread found"

measure() { # label, pid, audio thread
  sleep 2 # let the new state settle
  sample "$2" >"$work/before"
  sleep "$seconds"
  sample "$2" >"$work/after"
  join "$work/before" "$work/after" | awk -v label="$1" -v main="$2" -v audio="$3" -v s="$seconds" '
    { used = ($5 - $3) / 1e9 / s * 100 }
    $1 == "xserver" { x = used; next }
    { total += used }
    $1 == main { message = used }
    $1 == audio { sound = used }
    $2 == "JUCE_Timer" { timer += used }
    $2 == "Host_timer" { host = used; hosted = 1 }
    END {
      printf "%-24s %8.2f %8.2f %8.2f %8.2f %9.2f", label, total, message, sound, timer, x
      if (hosted) printf " %10.2f %13.2f", host, total - message - sound - timer - host
      printf "\n"
    }'
}

echo "CPU time over $seconds s per state, % of one core (machine load before: $(cut -d' ' -f1-3 /proc/loadavg))"
printf '%-24s %8s %8s %8s %8s %9s\n' state process message audio timer "X server"

measure "shown 1500 x 750" "$orvex" "$audio"

# A plain window over the whole screen, raised above Orvex's.
xmessage -geometry 1920x1200+0+0 "covering Orvex" &
pids+=($!)
cover=$(window_named xmessage 10) || fail "the covering window did not appear"
xdotool windowmove "$cover" 0 0 windowsize "$cover" 1920 1200 windowraise "$cover"
measure "covered" "$orvex" "$audio"
kill "${pids[-1]}"
wait "${pids[-1]}" 2>/dev/null || true

xdotool windowminimize --sync "$window"
measure "minimised" "$orvex" "$audio"
xdotool windowmap --sync "$window"
sleep 1 # the window manager finishes restoring it first

xdotool windowunmap --sync "$window"
wait_for 10 sh -c "xwininfo -id $window | grep -q IsUnMapped" || fail "the window stayed mapped"
measure "hidden (unmapped)" "$orvex" "$audio"
xdotool windowmap --sync "$window"

resize_editor 500
measure "shown 500 x 250" "$orvex" "$audio"

# Orvex and the noise leave JACK before the server stops; the host's figures come without them.
kill "$noise"
wait "$noise" 2>/dev/null || true
wmctrl -i -c "$window"
wait_for 60 sh -c "! kill -0 $orvex" || fail "Orvex did not quit"

# The VST3 editor in the host. SIGUSR1 has the host close the editor. Its timer column is the
# plug-in's timer thread; then come the host's own (which runs its window's redraws) and the
# process's other threads: above all the message thread that JUCE's VST3 plug-in runs for itself
# while no editor of it is open (it polls every millisecond, under the process's own name).
echo
printf '%-24s %8s %8s %8s %8s %9s %10s %13s\n' "state (in a JUCE host)" process message audio timer "X server" \
  "host timer" "other threads"
spawn "$editor_host" 1500
host=$!
window=$(window_named "Orvex host" 60) || fail "no window titled Orvex host"
sleep 1
host_audio=$(grep -l '^Host audio$' /proc/"$host"/task/*/comm | head -n 1 | cut -d/ -f5)
[ -n "$host_audio" ] || fail "the host has no audio thread"
measure "VST3 shown 1500 x 750" "$host" "$host_audio"
xdotool windowminimize --sync "$window"
measure "VST3 host minimised" "$host" "$host_audio"
xdotool windowmap --sync "$window"
kill -USR1 "$host"
measure "VST3 editor closed" "$host" "$host_audio"
echo "machine load after: $(cut -d' ' -f1-3 /proc/loadavg)"
kill "$host"
wait "$host" 2>/dev/null || true
