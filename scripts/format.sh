#!/usr/bin/env bash
# Applies .clang-format to every C and C++ file of the tree (tracked and new,
# not ignored), or checks them with --check (exit 1 when a file would change).
# Generated sources (under generated/, and the *.inc tables) are left as their
# generators write them.
#
#   scripts/format.sh            format in place
#   scripts/format.sh --check    report the files that differ
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
format="${CLANG_FORMAT:-clang-format-14}"
if ! command -v "$format" >/dev/null 2>&1; then
  echo "format: $format not found (scripts/install-deps.sh installs it)" >&2
  exit 1
fi
mode=(-i)
if [ "${1:-}" = "--check" ]; then
  mode=(--dry-run --Werror)
elif [ $# -gt 0 ]; then
  echo "usage: $0 [--check]" >&2
  exit 2
fi
cd "$root"
git ls-files -co --exclude-standard -- '*.h' '*.hpp' '*.c' '*.cc' '*.cpp' |
  grep -v '/generated/' | tr '\n' '\0' |
  xargs -0 -r -n 50 -P "${JOBS:-$(nproc)}" "$format" --style=file "${mode[@]}"
