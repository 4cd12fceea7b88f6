#pragma once
// Pixel formats of the kit's images and the routines that move pixels between
// buffers: format conversion and rectangle copies. A buffer holds its rows one
// after another without gaps; a row holds width pixels.

#include <cstddef>
#include <cstdint>

enum EKFbxComponentEncoding { eKFbx8Bit = 0, eKFbx16Bit = 1, eKFbx32BitFloat = 2 };
enum EKFbxPixelEncoding { eKFbxRGB = 0, eKFbxRGBA = 1, eKFbxBGR = 2, eKFbxBGRA = 3 };

struct KFbxPixelFormat {
  int32_t componentEncoding = eKFbx8Bit;
  int32_t pixelEncoding = eKFbxRGBA;
  bool operator==(const KFbxPixelFormat& other) const {
    return componentEncoding == other.componentEncoding && pixelEncoding == other.pixelEncoding;
  }
};

// 1, 2 or 4; 0 outside the table.
int KFbxBytesPerComponent(int componentEncoding);
// 3 or 4; 0 outside the table.
int KFbxComponentsPerPixel(int pixelEncoding);
// 0 when either encoding is outside its table.
int KFbxBytesPerPixel(const KFbxPixelFormat& format);

// The record the copy operations work on; x and y are 0 in every region an
// image hands out.
struct KFbxImageRegion {
  uint8_t* pixels = nullptr;
  int32_t componentEncoding = eKFbx8Bit;
  int32_t pixelEncoding = eKFbxRGBA;
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;

  KFbxPixelFormat Format() const { return {componentEncoding, pixelEncoding}; }
};

// Converts pixelCount x rowCount contiguous pixels. Colour components keep
// their meaning (RGB <-> BGR swaps the outer two); a destination alpha takes
// the converted source alpha, or 0 when the source has none. Nothing happens
// when an encoding lies outside its table or a count is not positive.
void KFbxConvertPixels(const KFbxPixelFormat& destinationFormat, const void* source,
                       const KFbxPixelFormat& sourceFormat, int pixelCount, int rowCount, void* destination);

// Copies a w x h rectangle from (sx, sy) of source to (dx, dy) of destination,
// clipped to both regions, converting when the formats differ. False when a
// start point lies outside its region, a region has no pixels or an unknown
// format.
bool KFbxCopyRegion(KFbxImageRegion& destination, int dx, int dy, const KFbxImageRegion& source, int sx, int sy, int w,
                    int h);
