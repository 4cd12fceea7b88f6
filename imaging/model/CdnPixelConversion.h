// Conversion between pixel types.
//
// The converting constructors CdnImageT<P>(const CdnImage&) hold one rule per
// pair of pixel kinds:
// - grey from colour: BT.601 luma in 15-bit fixed point (9798 R + 19235 G +
//   3736 B + 16384) >> 15, on 16-bit channels limited to 65535;
// - 8 -> 16 bits: v x 257; 16 -> 8 bits: the high byte;
// - alpha given to a pixel from a source without alpha is 0 (transparent);
// - RGBA32 -> 8 bits: ToneMapChannel for colour, alpha x 255 rounded;
// - float grey -> 8-bit grey: v rounded, low 8 bits.
// Pairs without a rule (and the RGBA32 -> colour pixels of alpha 0) leave
// the destination's pixels zero.
#pragma once

#include "imaging/model/CdnImageT.h"

namespace zp {
inline namespace imaging {

// 8-bit value of a high-dynamic-range channel (gamma 0.4545, all in 32-bit floats).
std::uint8_t ToneMapChannel(float v);

// Makes *image a raster of a kind in acceptedKinds (CdnPixelKind bits):
// unchanged when its kind is accepted or the mask has no destination for it,
// else replaced by a converted raster (the old one is deleted). False only
// for a null variable or raster. Throws CdnImage::EException when the new
// raster cannot be made; *image is then unchanged.
bool ConvertTo(CdnImage*& image, unsigned acceptedKinds);

// Replaces an RGBA (RGBA16) raster by an 8-bit (16-bit) grey raster of its
// alpha channel; other kinds stay.
void ExtractAlpha(CdnImage*& image);

// Exchanges channels 0 and 2 of every pixel in place. True for the colour
// and grey kinds 1, 2, 4, 8, 16, 32, 128 (grey is left as it is); false for
// float grey and tiles.
bool SwapRedBlue(CdnImage* image);

// A new raster of the given kind converted from source (no allocator);
// null for a kind that has no converting constructor (float grey, tiles).
CdnImage* MakeConvertedImage(int kind, const CdnImage& source);

}  // namespace imaging
}  // namespace zp
