#!/usr/bin/env bash
# Installs what is missing, builds only what it runs, and runs it. Until the
# client exists this is zp-demo: a scene document read, written and read
# again, and a synthetic scene calibrated, with their figures.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
"$root/scripts/install-deps.sh"
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" ${CMAKE_ARGS:-}
fi
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target zp-demo
exec "$build/calibration/demo/zp-demo" "${1:-$root/documents/tests/data/all_tags.dnml}"
