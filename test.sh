#!/bin/sh
# Installs what is missing, builds and runs every test (under Xvfb when there is no display).
set -eu
root=$(cd "$(dirname "$0")" && pwd)
"$root/tools/install-deps.sh"
"$root/tools/build.sh"
cd "$root/build"
exec "$root/tools/with-display.sh" ctest --output-on-failure "$@"
