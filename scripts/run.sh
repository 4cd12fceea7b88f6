#!/usr/bin/env bash
# Installs what is missing, builds the desktop client and starts it on its
# capture wizard. Arguments go to the client: one project file opens it in
# the editor, several photo files start a new capture with them.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
"$root/scripts/install-deps.sh"
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" ${CMAKE_ARGS:-}
fi
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target ZelvoPindle
exec "$build/wizard/ZelvoPindle" "$@"
