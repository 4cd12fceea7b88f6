#!/usr/bin/env bash
# A stand-in for the photogrammetry engine in the tests of the local batch
# program and of the client: answers the steps the program runs with a fixed
# small model (one camera, every photo of the images folder placed, looking
# along +y with its image's "down" along -z, a 6 x 6 grid of points on the
# upright plane y = 0 seen by every photo) and a mesh over the
# same grid, in a second or less. Its feature database holds the photos of
# the image list (all those of the images folder without one), a camera for
# each and no features (sqlite3 makes it).
#
# VEXHOLM_BATCH_MODE chooses a behaviour:
#   fail       the triangulation after the mapper fails
#   nooverlap  the mapper finds no model
#   nomodel    the mapper finds no model and fails, as the engine does with
#              photos that do not overlap (three unrelated photos)
#   hang       feature extraction waits a minute (a run to cancel); its
#              process id goes to $VEXHOLM_FAKE_PIDFILE when set
#   crash      the mapper kills the batch program that started it
#   stop       the mapper asks the batch program that started it to stop
#              (SIGTERM) and waits a minute
#   slow       a second at every step
#   stallonce  one feature extraction (the first to leave the mark "stalled"
#              in the work folder) hangs after its last photo, as the engine
#              sometimes does; run again, it ends
#   stall      every feature extraction hangs after its last photo
set -u
step="${1:-}"
shift || true
declare -A option
while [ $# -gt 1 ]; do
  option["$1"]="$2"
  shift 2
done
mode="${VEXHOLM_BATCH_MODE:-}"
[ "$mode" = slow ] && sleep 1

case "$step" in
  feature_extractor)
    if [ "$mode" = hang ]; then
      [ -n "${VEXHOLM_FAKE_PIDFILE:-}" ] && echo $$ > "$VEXHOLM_FAKE_PIDFILE"
      exec sleep 60
    fi
    # The photos of the image list, or every photo of the images folder.
    if [ -n "${option[--image_list_path]:-}" ]; then
      names=$(cat "${option[--image_list_path]}")
    else
      names=$(cd "${option[--image_path]}" && find . -type f -o -type l | sed 's|^\./||' | sort)
    fi
    n=$(printf '%s\n' "$names" | grep -c .)
    {
      echo "CREATE TABLE cameras (camera_id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, model INTEGER NOT NULL,"
      echo "  width INTEGER NOT NULL, height INTEGER NOT NULL, params BLOB, prior_focal_length INTEGER NOT NULL);"
      echo "CREATE TABLE images (image_id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, name TEXT NOT NULL UNIQUE,"
      echo "  camera_id INTEGER NOT NULL);"
      for table in keypoints descriptors matches two_view_geometries; do
        key=image_id
        [ "$table" = matches ] || [ "$table" = two_view_geometries ] && key=pair_id
        echo "CREATE TABLE $table ($key INTEGER PRIMARY KEY NOT NULL, rows INTEGER NOT NULL, cols INTEGER NOT NULL,"
        echo "  data BLOB);"
      done
      # A camera for each photo, as the program asks.
      camera=0
      while IFS= read -r name; do
        [ -z "$name" ] && continue
        camera=$((camera + 1))
        echo "INSERT INTO cameras (camera_id, model, width, height, prior_focal_length) VALUES ($camera, 2, 64, 48, 0);"
        echo "INSERT INTO images (name, camera_id) VALUES ('$name', $camera);"
      done <<< "$names"
    } | sqlite3 "${option[--database_path]}" || exit 1
    echo "Processed file [$n/$n]"
    if [ "$mode" = stall ] || { [ "$mode" = stallonce ] && mkdir stalled 2> /dev/null; }; then
      exec sleep 600
    fi
    ;;
  mapper)
    if [ "$mode" = crash ]; then
      kill -9 "$PPID"
      exit 1
    fi
    if [ "$mode" = stop ]; then
      kill -TERM "$PPID"
      exec sleep 60
    fi
    [ "$mode" = nooverlap ] && exit 0
    if [ "$mode" = nomodel ]; then
      echo "ERROR: failed to create sparse model"
      exit 1
    fi
    mkdir -p "${option[--output_path]}/0"
    ;;
  point_triangulator)
    if [ "$mode" = fail ]; then
      echo "ERROR: triangulation failed (stand-in)"
      exit 1
    fi
    mkdir -p "${option[--output_path]}"
    ;;
  model_converter)
    out="${option[--output_path]}"
    mkdir -p "$out"
    echo "1 SIMPLE_RADIAL 64 48 60 32 24 0.01" > "$out/cameras.txt"
    : > "$out/images.txt"
    ids=()
    i=0
    # The working folder is the program's work folder; its images folder
    # holds one file per photo, by group.
    while IFS= read -r name; do
      i=$((i + 1))
      ids+=("$i")
      echo "$i 0.7071067811865476 0.7071067811865476 0 0 -${i}e-1 0.5 5 1 $name" >> "$out/images.txt"
      echo "" >> "$out/images.txt"
    done < <(cd images && find . -type f -o -type l | sed 's|^\./||' | sort)
    : > "$out/points3D.txt"
    id=0
    for y in 0 1 2 3 4 5; do
      for x in 0 1 2 3 4 5; do
        id=$((id + 1))
        track=""
        for image in "${ids[@]}"; do track="$track $image 0"; done
        echo "$id $((x * 2))e-1 0 $((y * 2))e-1 128 128 128 0.5$track" >> "$out/points3D.txt"
      done
    done
    ;;
  poisson_mesher)
    out="${option[--output_path]}"
    {
      echo "ply"
      echo "format ascii 1.0"
      echo "element vertex 36"
      echo "property float x"
      echo "property float y"
      echo "property float z"
      echo "element face 50"
      echo "property list uchar int vertex_indices"
      echo "end_header"
      for y in 0 1 2 3 4 5; do
        for x in 0 1 2 3 4 5; do echo "$((x * 2))e-1 0 $((y * 2))e-1"; done
      done
      for y in 0 1 2 3 4; do
        for x in 0 1 2 3 4; do
          a=$((y * 6 + x))
          echo "3 $a $((a + 1)) $((a + 7))"
          echo "3 $a $((a + 7)) $((a + 6))"
        done
      done
    } > "$out"
    ;;
  *)
    echo "unknown step $step" >&2
    exit 1
    ;;
esac
exit 0
