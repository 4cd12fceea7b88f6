#!/usr/bin/env bash
# Fails when a file includes a header of a layer it may not use (the table is
# cmake/layers.txt). Run by the tests (label "structure").
set -euo pipefail
exec python3 "$(cd "$(dirname "$0")" && pwd)/check_layers.py" "$(cd "$(dirname "$0")/.." && pwd)"
