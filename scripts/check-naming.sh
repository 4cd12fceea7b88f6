#!/usr/bin/env bash
# Checks the member names on the lines changed since a commit (default: the
# merge base with main, or HEAD~1 on main) with clang-tidy's
# readability-identifier-naming, the scheme of each side in .clang-tidy
# (client) and interchange/.clang-tidy (kit). Needs a configured build
# (compile_commands.json in $BUILD_DIR, default ./build).
#   scripts/check-naming.sh [base commit]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
exec python3 "$root/scripts/check_naming.py" --root "$root" --build "${BUILD_DIR:-$root/build}" "$@"
