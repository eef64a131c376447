#!/bin/sh
# Installs what is missing, builds and runs every test, several at a time:
# each test that shows windows starts an X server of its own, so none needs
# a display. Arguments go on to ctest (a later -j overrides the one here).
set -eu
root=$(cd "$(dirname "$0")" && pwd)
"$root/tools/install-deps.sh"
"$root/tools/build.sh"
cd "$root/build"
# The end-to-end tests wait on the program more than they compute: even a
# machine of two processors runs two of them side by side.
jobs=$(nproc)
[ "$jobs" -ge 4 ] || jobs=4
exec ctest --output-on-failure -j"${CTEST_PARALLEL_LEVEL:-$jobs}" "$@"
