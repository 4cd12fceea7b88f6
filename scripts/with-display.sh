#!/usr/bin/env bash
# Runs a command with a virtual X display of its own and stops the display
# when the command ends; the command's exit status is the script's.
#
#   scripts/with-display.sh ctest -L framework
#
# The X server picks a free display number itself (-displayfd) and reports it
# only once it accepts connections, so parallel runs never race for a number
# and the command never starts before the server is up. -noreset keeps the
# server up between clients: by default it resets whenever its last client
# disconnects, and a test starting in that moment finds no display.
set -euo pipefail

if [ $# -eq 0 ]; then
  echo "usage: $0 <command> [arguments...]" >&2
  exit 2
fi
if ! command -v Xvfb >/dev/null 2>&1 || ! command -v xauth >/dev/null 2>&1; then
  echo "with-display: Xvfb and xauth are needed (scripts/install-deps.sh installs them)" >&2
  exit 1
fi

screen="${DN_XVFB_SCREEN:-1280x1024x24}"
dir="$(mktemp -d "${TMPDIR:-/tmp}/with-display.XXXXXX")"
xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Only holders of the cookie may connect.
cookie="$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')"
touch "$dir/server.auth"
xauth -q -f "$dir/server.auth" add :0 . "$cookie"

Xvfb -displayfd 3 -auth "$dir/server.auth" -screen 0 "$screen" -noreset -nolisten tcp \
  3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
xvfb_pid=$!

display=""
for _ in $(seq 1 300); do
  if read -r display <"$dir/display" 2>/dev/null && [ -n "$display" ]; then break; fi
  if ! kill -0 "$xvfb_pid" 2>/dev/null; then
    echo "with-display: the X server did not start:" >&2
    cat "$dir/xvfb.log" >&2
    exit 1
  fi
  sleep 0.1
done
if [ -z "$display" ]; then
  echo "with-display: the X server gave no display number within 30 s" >&2
  exit 1
fi

export DISPLAY=":$display"
export XAUTHORITY="$dir/client.auth"
touch "$XAUTHORITY"
xauth -q add "$DISPLAY" . "$cookie"

status=0
"$@" || status=$?
exit "$status"
