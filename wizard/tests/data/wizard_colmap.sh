#!/usr/bin/env bash
# The engine's stand-in of the local batch program's tests
# (localbatch/tests/fake_colmap.sh) for the wizard's local runs, with two
# behaviours more:
#   WIZARD_COLMAP_HOLD      a file: the feature extraction waits until it
#                           exists (a run held while a test works the windows)
#   WIZARD_COLMAP_LEAVE_OUT an extended regular expression: the model leaves
#                           the photos whose names in the engine's images
#                           folder (g<group>/p<index>.<ext>) match it unplaced
set -u
fake="$(dirname "$0")/../../../localbatch/tests/fake_colmap.sh"
step="${1:-}"
if [ "$step" = feature_extractor ] && [ -n "${WIZARD_COLMAP_HOLD:-}" ]; then
  while [ ! -e "$WIZARD_COLMAP_HOLD" ]; do sleep 0.05; done
fi
"$fake" "$@" || exit $?
if [ "$step" = model_converter ] && [ -n "${WIZARD_COLMAP_LEAVE_OUT:-}" ]; then
  out=""
  while [ $# -gt 0 ]; do
    [ "$1" = --output_path ] && out="$2"
    shift
  done
  ids=$(awk -v pat="$WIZARD_COLMAP_LEAVE_OUT" 'NR % 2 == 1 && $10 ~ pat { print $1 }' "$out/images.txt")
  awk -v pat="$WIZARD_COLMAP_LEAVE_OUT" 'NR % 2 == 1 { skip = $10 ~ pat } !skip' "$out/images.txt" > "$out/images.kept"
  mv "$out/images.kept" "$out/images.txt"
  awk -v ids="$ids" 'BEGIN { n = split(ids, list, " "); for (i = 1; i <= n; ++i) drop[list[i]] = 1 }
    { line = $1; for (i = 2; i <= 8; ++i) line = line " " $i
      for (i = 9; i < NF; i += 2) if (!($i in drop)) line = line " " $i " " $(i + 1)
      print line }' "$out/points3D.txt" > "$out/points3D.kept"
  mv "$out/points3D.kept" "$out/points3D.txt"
fi
exit 0
