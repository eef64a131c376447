#!/bin/sh
# Runs its arguments on the current display, or under xvfb-run on a screen of
# the tests' size (tools/test-session.env) when there is none.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
if [ -n "${DISPLAY:-}" ]; then
    exec "$@"
fi
. "$here/test-session.env"
exec xvfb-run -a -s "-screen 0 $SCREEN" "$@"
