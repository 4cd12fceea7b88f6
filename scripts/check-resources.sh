#!/usr/bin/env bash
# Fails when the code names a compiled-in resource that no ".qrc" bundle of
# the tree holds. Run by the tests (label "structure").
set -euo pipefail
exec python3 "$(cd "$(dirname "$0")" && pwd)/check_resources.py" "$(cd "$(dirname "$0")/.." && pwd)"
