#!/usr/bin/env bash
# Runs fuzz targets for as long as asked, keeping what they find between runs.
#
#   scripts/fuzz.sh [target|all] [seconds]   (default: every target, 60 s each)
#   scripts/fuzz.sh --list                   names the targets
#
# The targets are those the normal build makes (listed in
# $BUILD_DIR/fuzz-targets.txt, BUILD_DIR defaulting to ./build). Each runs over
# a corpus kept outside the tree,
# ${XDG_CACHE_HOME:-~/.cache}/zelvo-pindle/fuzz/<target>/corpus, seeded from
# the target's committed seeds; an input that fails is kept in .../crashes/.
# Each run draws a random libFuzzer seed and prints it with the run.
# (The CTest tests instead run a fixed number of inputs from a fixed seed.)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
list="$build/fuzz-targets.txt"
cache="${XDG_CACHE_HOME:-$HOME/.cache}/zelvo-pindle/fuzz"

usage() {
  echo "usage: $0 [target|all] [seconds]   or   $0 --list" >&2
  exit 2
}

if [ ! -f "$list" ]; then
  echo "error: $list not found: configure the build first (scripts/build.sh)" >&2
  exit 2
fi

case "${1:-}" in
  -h | --help) usage ;;
  --list)
    cut -f1 "$list"
    exit 0
    ;;
esac
[ $# -le 2 ] || usage
target="${1:-all}"
seconds="${2:-60}"
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -eq 0 ]; then
  echo "error: seconds must be a whole number above 0, not '$seconds'" >&2
  exit 2
fi

if [ "$target" = all ]; then
  names=$(cut -f1 "$list")
elif cut -f1 "$list" | grep -qxF -- "$target"; then
  names="$target"
else
  echo "error: unknown fuzz target '$target'; $0 --list names them" >&2
  exit 2
fi

# The memory limits are for the reader's own memory: a small quarantine keeps
# the address sanitizer's freed-block reserve out of them.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=32"
# An undefined-behaviour report is a failure, as a crash is.
export UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}halt_on_error=1:print_stacktrace=1"

failed=()
for name in $names; do
  IFS=$'\t' read -r _ fuzzer seeds malloc_limit target_name < <(awk -F'\t' -v n="$name" '$1 == n' "$list")
  if [ ! -x "$fuzzer" ]; then
    echo "error: $name is not built: cmake --build $build --target $target_name" >&2
    failed+=("$name")
    continue
  fi
  dir="$cache/$name"
  mkdir -p "$dir/corpus" "$dir/crashes"
  cp -n "$seeds"/* "$dir/corpus/" 2>/dev/null || true
  limits=(-rss_limit_mb=1024 -timeout=10)
  if [ "$malloc_limit" != 0 ]; then
    limits+=(-malloc_limit_mb="$malloc_limit")
  fi
  # libFuzzer takes 0 as "random": the seed is 1 to 2^31 - 1.
  seed=$(($(od -An -N4 -tu4 /dev/urandom) % 2147483647 + 1))
  echo "== $name: $seconds s over $dir/corpus, seed $seed"
  before=$(ls -A "$dir/crashes")
  status=0
  (cd "$dir" && "$fuzzer" "${limits[@]}" -seed="$seed" -max_total_time="$seconds" -close_fd_mask=3 \
    -print_final_stats=1 -artifact_prefix="$dir/crashes/" "$dir/corpus") || status=$?
  if [ "$status" -ne 0 ]; then
    failed+=("$name")
    new=$(comm -13 <(echo "$before") <(ls -A "$dir/crashes"))
    echo "$name failed (exit $status) in the run of seed $seed." >&2
    for input in $new; do
      echo "  failing input: $dir/crashes/$input" >&2
      echo "  reproduce it with: $fuzzer $dir/crashes/$input" >&2
    done
    echo "  Add the failing input to $seeds/ in the commit that fixes it." >&2
  fi
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "failed: ${failed[*]}" >&2
  exit 1
fi
echo "no failures"
