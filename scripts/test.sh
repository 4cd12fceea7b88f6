#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
# GUI and OpenGL tests need an X display: the whole run goes under
# scripts/with-display.sh (a private X server that does not reset between
# clients). The numeric labels then run once more under another OpenBLAS
# kernel (EXTRA_BLAS_CORETYPE, default Prescott; "none" skips it): their
# results must not depend on the kernel's rounding.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
"$root/scripts/install-deps.sh"
mkdir -p "$build"
build_log="$build/build-output.log"
"$root/scripts/build.sh" 2>&1 | tee "$build_log"
export QTWEBENGINE_DISABLE_SANDBOX=1
export OPENBLAS_NUM_THREADS=1
cd "$build"
jobs="${JOBS:-$(nproc)}"
log="$build/ctest-output.log"
blas_log="$build/ctest-blas-output.log"
coretype="${EXTRA_BLAS_CORETYPE:-Prescott}"
status=0
"$root/scripts/with-display.sh" ctest --output-on-failure -j "$jobs" ${CTEST_ARGS:-} \
  2>&1 | tee "$log" || status=$?
if [ "$coretype" != none ]; then
  echo "== geometry and calibration again with OPENBLAS_CORETYPE=$coretype"
  # The sanitizer twins run the same numerics; once is enough for them.
  OPENBLAS_CORETYPE="$coretype" ctest --output-on-failure -j "$jobs" -L '^(geometry|calibration)$' \
    -E '_[at]san_tests:' ${CTEST_ARGS:-} 2>&1 | tee "$blas_log" || status=$?
fi
# The project's code builds without a warning: one that appears fails the run
# (the tests still run). The compiler cache replays a cached compilation's
# warnings, so a fresh build folder reports them all.
if grep -q "warning:" "$build_log"; then
  echo "== the build printed warnings:"
  grep "warning:" "$build_log" | sort -u
  status=1
fi
# ctest prints skipped tests after its summary; end with the summary lines.
grep -E "tests passed, [0-9]+ tests failed out of" "$log" | tail -n 1 || true
if [ "$coretype" != none ]; then
  echo "with OPENBLAS_CORETYPE=$coretype: $(grep -E "tests passed, [0-9]+ tests failed out of" "$blas_log" | tail -n 1 || true)"
fi
exit "$status"
