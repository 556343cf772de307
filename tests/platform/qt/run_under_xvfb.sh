#!/usr/bin/env bash
# Runs a command on a new virtual X server, as on a desktop: DISPLAY names the server, which
# lets in only the clients that present its cookie, XAUTHORITY names the file that holds it, and
# QT_QPA_PLATFORM is unset, so Qt chooses xcb itself. Fails, never skips, when Xvfb or xauth is
# missing.
# Usage: run_under_xvfb.sh command [args...]
set -euo pipefail

for tool in Xvfb xauth mcookie; do
    if ! command -v "$tool" >/dev/null; then
        echo "$0: $tool not found; install it (scripts/setup does)" >&2
        exit 1
    fi
done

work=$(mktemp -d)
xvfb_pid=
cleanup() {
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

# The server reads the cookies it accepts when it starts; the display that an entry names does
# not matter to it.
cookie=$(mcookie)
xauth -q -f "$work/server.auth" add :0 . "$cookie" 2>/dev/null

# -displayfd: the server picks a free display number and writes it once it accepts clients.
# However long that takes: a server that never gets there is ended by ctest's timeout.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -auth "$work/server.auth" \
    3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
until [ -s "$work/display" ]; do
    if ! kill -0 "$xvfb_pid" 2>/dev/null; then
        echo "$0: Xvfb did not start:" >&2
        cat "$work/xvfb.log" >&2
        exit 1
    fi
    sleep 0.05
done

display=":$(head -n1 "$work/display")"
xauth -q -f "$work/client.auth" add "$display" . "$cookie" 2>/dev/null

status=0
DISPLAY="$display" XAUTHORITY="$work/client.auth" env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY "$@" ||
    status=$?
exit "$status"
