#!/bin/sh
# Installs what is missing, builds, and packs the browser into
# build/kormolens-<version>-linux-<arch>.tar.gz.
set -eu
root=$(cd "$(dirname "$0")" && pwd)
"$root/tools/install-deps.sh"
"$root/tools/build.sh"
cd "$root/build"
exec cpack
