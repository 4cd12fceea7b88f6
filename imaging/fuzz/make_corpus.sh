#!/usr/bin/env bash
# Writes the seed corpus of the reader fuzz targets (corpus/<reader>/): small
# pictures in the layouts each reader handles, made with ImageMagick; the PIC,
# Kesh and Radiance seeds come from this tree's writers through the mutation
# fuzzer test, which writes its seeds where DN_FUZZ_SEED_DIR points. Files
# named regress-* are inputs that once failed a reader: they are kept.
#   make_corpus.sh <build dir with imaging_tests>
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:?usage: make_corpus.sh <build dir>}"
c="$here/corpus"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
src="$tmp/src.png" srca="$tmp/srca.png"
convert -size 19x11 -seed 8 plasma:red-blue "$src"
convert "$src" -alpha set -channel A -evaluate set 60% +channel "$srca"
mkdir -p "$c"
find "$c" -type f ! -name 'regress-*' -delete
mkdir -p "$c"/{sgi,pict,kesh,pnm,bmp,cin,psd,tiff,jpg,png,tga,hdr}

convert "$src" -compress none "$c/tga/raw.tga"
convert "$src" -colors 30 -type Palette -compress RLE "$c/tga/rle-palette.tga"
convert "$srca" -compress RLE "$c/tga/rle-alpha.tga"
convert "$src" -colorspace gray -compress none "$c/tga/grey.tga"

convert "$src" -monochrome BMP3:"$c/bmp/b1.bmp"
convert "$src" -colors 16 -type Palette -compress none BMP3:"$c/bmp/b4.bmp"
convert "$src" -colors 200 -type Palette BMP3:"$c/bmp/b8.bmp"
convert "$src" -type TrueColor BMP3:"$c/bmp/b24.bmp"
convert "$srca" -type TrueColorAlpha BMP3:"$c/bmp/b32.bmp"

convert "$src" -depth 8 "$c/pnm/p.ppm"
convert "$src" -colorspace gray -depth 8 "$c/pnm/g.pgm"

convert "$src" -depth 8 -compress RLE "$c/sgi/rle.sgi"
convert "$src" -depth 16 -compress none "$c/sgi/s16.sgi"
convert "$srca" -depth 8 -compress none "$c/sgi/rgba.sgi"
convert "$src" -colorspace gray -depth 8 -compress RLE "$c/sgi/grey.sgi"

convert "$src" -depth 8 -compress lzw "$c/tiff/lzw.tif"
convert "$src" -depth 8 -interlace plane -colors 20 -type Palette "$c/tiff/planes.tif"
convert "$src" -depth 16 -compress none -interlace plane "$c/tiff/plane16.tif"
convert "$srca" -depth 8 -compress zip "$c/tiff/rgba-zip.tif"
convert "$src" -colorspace gray -depth 32 -define quantum:format=floating-point "$c/tiff/float.tif"
convert "$src" -colorspace gray -depth 8 -compress RLE -endian MSB "$c/tiff/grey-mm.tif"
convert "$src" -colorspace gray -depth 16 -compress none "$c/tiff/grey16.tif"

convert "$src" -depth 10 "$c/cin/c.cin"

convert "$src" -quality 80 "$c/jpg/base.jpg"
convert "$src" -interlace JPEG -quality 70 "$c/jpg/progressive.jpg"
convert "$src" -colorspace gray "$c/jpg/grey.jpg"
convert "$src" -colorspace CMYK "$c/jpg/cmyk.jpg"

convert "$src" "$c/png/rgb.png"
convert "$srca" -depth 16 "$c/png/rgba16.png"
convert "$src" -colors 12 -type Palette "$c/png/palette.png"
convert "$src" -colorspace gray -depth 4 "$c/png/grey4.png"
convert "$src" -interlace PNG "$c/png/adam7.png"

convert "$src" -depth 8 "$c/psd/flat.psd"
convert "$src" -depth 16 "$c/psd/d16.psd"
convert "$src" "$srca" "$c/psd/layers.psd"
convert "$srca" -compress RLE "$c/psd/alpha-rle.psd"

DN_FUZZ_SEED_DIR="$tmp" "$build/imaging/imaging_tests" --gtest_filter='Seeds/ReaderFuzz.*' >/dev/null
cp "$tmp/p.pic" "$c/pict/"
cp "$tmp/k.iff" "$c/kesh/"
cp "$tmp/r.hdr" "$c/hdr/"
