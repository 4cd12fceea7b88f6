#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
# GUI and OpenGL tests need an X display: the whole run goes under xvfb-run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
export QTWEBENGINE_DISABLE_SANDBOX=1
export OPENBLAS_NUM_THREADS=1
cd "$build"
jobs="${JOBS:-$(nproc)}"
log="$build/ctest-output.log"
status=0
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j "$jobs" ${CTEST_ARGS:-} \
  2>&1 | tee "$log" || status=$?
# ctest prints skipped tests after its summary; end with the summary line itself.
grep -E "tests passed, [0-9]+ tests failed out of" "$log" | tail -n 1 || true
exit "$status"
