#!/usr/bin/env bash
# Runs a command on a private X display with a window manager, both stopped when it ends.
# Usage: with_display.sh COMMAND [ARGS...]
set -euo pipefail
source "$(dirname "$0")/../app/live_session.sh"
start_display
status=0
"$@" || status=$?
exit "$status"
