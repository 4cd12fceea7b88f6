#!/bin/sh
# Writes the fixtures of the other-programs tests beside this script, once:
#   glass.fbx, glass.obj, glass.mtl  Blender's two red glass cubes (alpha 0.25 and 0.5)
#   long-names.3ds                   assimp's 3DS of Blender's cubes whose materials are
#                                    "Material Number 10" (red) and "Material Number 11" (blue)
#   lights.dae                       assimp's COLLADA test model of five lights (one ambient),
#                                    each node placed by a <matrix>
# Needs blender, assimp (assimp-utils) and assimp-testmodels.
set -eu
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
blender -b --factory-startup --python "$here/blender_glass.py" -- "$work" >"$work/blender.log" 2>&1 ||
  { cat "$work/blender.log"; exit 1; }
cp "$work/glass.fbx" "$work/glass.obj" "$work/glass.mtl" "$here/"
(cd "$work" && assimp export long-names.fbx long-names.3ds -f3ds >/dev/null)
cp "$work/long-names.3ds" "$here/"
cp /usr/share/assimp/models/Collada/lights.dae "$here/lights.dae"
