#!/bin/sh
# Runs a command against a private Xvfb server (software GL) and stops the server after.
# -noreset: by default the server resets each time its last client leaves (a window
# search before the program has connected is such a client), and a program that
# connects during a reset is refused; SDL then draws off screen, and the program runs
# on with no window at all.
set -u
numfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp -noreset 3>"$numfile" >/dev/null 2>&1 &
xpid=$!
trap 'kill "$xpid" 2>/dev/null; wait "$xpid" 2>/dev/null; rm -f "$numfile"' EXIT
trap 'exit 130' INT TERM
i=0
# The server writes its display number once it accepts clients.
until grep -q '^[0-9][0-9]*$' "$numfile" 2>/dev/null; do
  if ! kill -0 "$xpid" 2>/dev/null || [ "$i" -ge 200 ]; then
    echo "with_xvfb: Xvfb did not start" >&2
    exit 1
  fi
  i=$((i + 1))
  sleep 0.05
done
DISPLAY=":$(head -n 1 "$numfile")" LIBGL_ALWAYS_SOFTWARE=1 "$@"
