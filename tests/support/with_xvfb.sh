#!/bin/sh
# Runs a command against a private X server: Xvfb on a display it picks
# itself (-displayfd), stopped by its process id afterwards. When Xvfb is
# missing or cannot start, the command runs without DISPLAY and the window
# tests skip.
set -u
xvfb=$(command -v Xvfb 2>/dev/null || true)
unset DISPLAY
if [ -z "$xvfb" ]; then
  exec "$@"
fi
scratch=$(mktemp -d)
"$xvfb" -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$scratch/display" \
  >"$scratch/log" 2>&1 &
pid=$!
tries=0
while [ ! -s "$scratch/display" ] && kill -0 "$pid" 2>/dev/null && [ "$tries" -lt 200 ]; do
  sleep 0.05
  tries=$((tries + 1))
done
if [ -s "$scratch/display" ]; then
  DISPLAY=":$(head -n 1 "$scratch/display")"
  export DISPLAY
else
  echo "with_xvfb: Xvfb did not start; window tests will skip" >&2
  cat "$scratch/log" >&2
fi
"$@"
rc=$?
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
rm -rf "$scratch"
exit "$rc"
