#!/usr/bin/env bash
# Installs what is missing, builds the service stand-in and the local batch
# program beside the client when needed, and starts the stand-in: zp-service on
# 127.0.0.1, for trying the client without the real service (README, "Trying
# the client without the service"). Arguments go to zp-service; --help lists
# them. Ctrl-C stops it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
"$root/scripts/install-deps.sh"
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" ${CMAKE_ARGS:-}
fi
targets=(zp-service)
# The batch program, under the name the build gives it.
for batch in vexholmbatch VexholmBatch; do
  if ninja -C "$build" -t targets all 2>/dev/null | grep -q "^$batch: "; then
    targets+=("$batch")
    break
  fi
done
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target "${targets[@]}"
exec "$build/wizard/zp-service" "$@"
