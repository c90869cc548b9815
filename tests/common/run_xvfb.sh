#!/bin/sh
# Runs a command inside a private Xvfb server. The server picks a free display itself
# (-displayfd), so several suites can run at once without racing for a display number.
# KX_XVFB_SCREEN sets the screen (default 1280x1024x24).
set -e
fifo_dir=$(mktemp -d)
trap 'kill "$xvfb_pid" 2>/dev/null; rm -rf "$fifo_dir"' EXIT INT TERM
Xvfb -displayfd 3 -screen 0 "${KX_XVFB_SCREEN:-1280x1024x24}" -nolisten tcp 3>"$fifo_dir/display" 2>"$fifo_dir/log" &
xvfb_pid=$!
display=""
for _ in $(seq 1 100); do
  display=$(cat "$fifo_dir/display" 2>/dev/null | head -n 1)
  [ -n "$display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || { cat "$fifo_dir/log" >&2; exit 1; }
  sleep 0.1
done
[ -n "$display" ] || { echo "Xvfb did not start" >&2; cat "$fifo_dir/log" >&2; exit 1; }
DISPLAY=":$display" QT_QPA_PLATFORM=xcb "$@"
