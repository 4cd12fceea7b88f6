#!/usr/bin/env bash
# Configures and builds the whole tree into ./build (or $BUILD_DIR).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
# A cache miss then costs one compilation (the compiler's dependency list
# serves as the key) instead of a preprocessing pass and a compilation.
export CCACHE_DEPEND="${CCACHE_DEPEND:-1}"
# Compilations with a precompiled header are cached only with these.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" ${CMAKE_ARGS:-}
fi
jobs="${JOBS:-$(nproc)}"
cmake --build "$build" -j "$jobs"
