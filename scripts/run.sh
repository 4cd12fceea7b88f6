#!/usr/bin/env bash
# Installs what is missing, builds, and starts the furthest working program.
# Until the client exists this is the framework's test suite, run as a demo.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
exec "$build/framework/framework_tests"
