#!/usr/bin/env bash
# Installs every Debian 12 package the build, the tests and the benchmarks need.
# Packages already present are skipped; apt-get update runs at most once.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ gfortran pkg-config ccache clang-format-14 lld
  clang-tidy-14  # the member-naming check (scripts/check-naming.sh)
  # libraries
  qt6-base-dev libqt6opengl6-dev qt6-declarative-dev qt6-webengine-dev qt6-webchannel-dev
  qtkeychain-qt6-dev libxerces-c-dev libxml2-dev libcurl4-openssl-dev libssl-dev zlib1g-dev
  libpng-dev libjpeg-dev libtiff-dev liblapack-dev libopenblas-dev minpack-dev
  libsuitesparse-dev libglu1-mesa-dev
  libsqlite3-dev sqlite3  # the local batch program reads the engine's feature database; its fake engine writes one
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth fonts-dejavu-core
  imagemagick libimage-exiftool-perl libjpeg-turbo-progs libtiff-tools pngcheck libxml2-utils ffmpeg
  opencollada-tools python3-collada  # the COLLADA schema and the xml.xsd it imports (COLLADA writer tests)
  python3 python3-numpy libeigen3-dev clang libclang-rt-14-dev assimp-utils
  libomp-14-dev  # clang's OpenMP run time, for the address-sanitized copies of libraries with OpenMP
  openssl  # the video service stand-in's test certificates (cloud tests)
  assimp-testmodels  # sample models: the scene graph's model reader and the kit's OBJ, DXF, 3DS and COLLADA readers and COLLADA writer are checked on
  python3-ezdxf      # writes and audits the drawings the kit's DXF reader and writer are checked on
  hyperfine          # the model reader's benchmark times assimp beside it (bench/scenegraph only)
  nodejs
  libceres-dev  # the bundle benchmark's reference solver (bench/calibration only)
  nettle-dev    # the reference Twofish the kit's protected FBX files are checked against (interchange tests)
  blender       # its PC2 export add-on and Mesh Cache modifier check the vertex caches' PC2 files (interchange tests);
                # renders the local batch program's photo sets (localbatch/tests/data, bench/localbatch)
  colmap        # the photogrammetry engine of the local batch program (localbatch), run as child processes
  openbox libxtst-dev  # a window manager on the desktop-window tests' own display; their clicks go through XTest
)
# Debian's nodejs comes without npm; other builds of nodejs bring their own
# npm and conflict with Debian's package.
if ! command -v npm >/dev/null 2>&1; then packages+=(npm); fi

# Node modules of the cross-checks by independent readers (LAS for the
# converters, DWG for the translators), each installed from its committed lock
# file into a cache folder outside the tree and reinstalled only when the lock
# file changes. The build looks in the same places.
repo_root="$(cd "$(dirname "$0")/.." && pwd)"
cache_root="${XDG_CACHE_HOME:-$HOME/.cache}/zelvo-pindle/node"
install_node_folder() {  # <source folder with package.json and package-lock.json> <target folder>
  local src="$1" dst="$2"
  if [ -d "$dst/node_modules" ] && cmp -s "$src/package-lock.json" "$dst/package-lock.json"; then
    return 0
  fi
  echo "Installing the Node modules of ${src#$repo_root/} into $dst"
  mkdir -p "$dst"
  cp "$src/package.json" "$src/package-lock.json" "$dst/"
  (cd "$dst" && npm ci --no-audit --no-fund --ignore-scripts)
}
install_node_deps() {
  install_node_folder "$repo_root/converters/tests/node" "${DN_NODE_DEPS_DIR:-$cache_root/converters}"
  install_node_folder "$repo_root/translators/dwg/tests/node" "${DN_NODE_DEPS_DIR_TRANSLATORS:-$cache_root/translators}"
}

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  install_node_deps
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
install_node_deps
