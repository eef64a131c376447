#!/bin/sh
# Installs what is missing, builds and starts the browser.
set -eu
root=$(cd "$(dirname "$0")" && pwd)
"$root/tools/install-deps.sh"
"$root/tools/build.sh"
exec "$root/build/kormolens"
