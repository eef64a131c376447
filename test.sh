#!/bin/sh
# Installs what is missing, builds and runs every test (under Xvfb when there is no display).
set -eu
root=$(cd "$(dirname "$0")" && pwd)
"$root/tools/install-deps.sh"
"$root/tools/build.sh"
cd "$root/build"
if [ -n "${DISPLAY:-}" ]; then
    exec ctest --output-on-failure "$@"
fi
exec xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure "$@"
