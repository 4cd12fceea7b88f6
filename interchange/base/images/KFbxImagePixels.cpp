/*
 * Moves pixels between buffers whose component type and channel order may differ. KFbxCopyRegion
 * clips a rectangle to both regions and works row by row: rows of equal format are moved as bytes,
 * other rows pass through KFbxConvertPixels. That function picks the source component type and
 * ConvertFrom the destination type, so ConvertAll runs with both types fixed at compile time.
 * Nothing here allocates or keeps state between calls; the caller must supply buffers as large as
 * the sizes it states.
 */
#include "interchange/base/images/KFbxImagePixels.h"

#include <algorithm>
#include <cstring>

namespace {

// Places of red, green and blue within a pixel of an encoding.
struct ColourPlaces {
  int red, green, blue;
};

// An encoding outside the table would get the RGB order here, but KFbxConvertPixels turns such
// formats away before this is reached.
ColourPlaces PlacesOf(int pixelEncoding) {
  bool bgr = pixelEncoding == eKFbxBGR || pixelEncoding == eKFbxBGRA;
  return bgr ? ColourPlaces{2, 1, 0} : ColourPlaces{0, 1, 2};
}

bool HasAlpha(int pixelEncoding) { return pixelEncoding == eKFbxRGBA || pixelEncoding == eKFbxBGRA; }

// One component value moved from encoding S to encoding D.
template <typename S, typename D> D ConvertComponent(S v);

template <> uint8_t ConvertComponent(uint8_t v) { return v; }
template <> uint16_t ConvertComponent(uint16_t v) { return v; }
template <> float ConvertComponent(float v) { return v; }
// The factor 257 spreads 0..255 over the full 16-bit range: 1 becomes 257 and 255 becomes 65535.
// Dividing by 257 on the way back restores each 8-bit value exactly.
template <> uint16_t ConvertComponent(uint8_t v) { return uint16_t(v * 257); }
// Truncates instead of rounding, so 65534 becomes 254 and only 65535 gives 255.
template <> uint8_t ConvertComponent(uint16_t v) { return uint8_t(v / 257); }
template <> float ConvertComponent(uint8_t v) {
  const float factor = 1.0f / 255.0f;
  return float(v) * factor;
}
template <> float ConvertComponent(uint16_t v) {
  const float factor = 1.0f / 65535.0f;
  return float(v) * factor;
}
// The limits are tested first because casting a float beyond the target's range is undefined.
// Adding 0.5 before the cast rounds to the nearest step: 0.5 becomes 127.5 + 0.5 = 128.
template <> uint8_t ConvertComponent(float v) {
  if (v <= 0.0f) return 0;
  if (v >= 1.0f) return 255;
  return uint8_t(v * 255.0f + 0.5f);
}
template <> uint16_t ConvertComponent(float v) {
  if (v <= 0.0f) return 0;
  if (v >= 1.0f) return 65535;
  return uint16_t(v * 65535.0f + 0.5f);
}

// Goes through memcpy because a byte address inside a row need not be aligned for T; reading it
// through a cast pointer would be undefined.
template <typename T> T Load(const uint8_t* at) {
  T value;
  std::memcpy(&value, at, sizeof(T));
  return value;
}

template <typename T> void Store(uint8_t* at, T value) { std::memcpy(at, &value, sizeof(T)); }

// Source and destination must not overlap. Components are stored one at a time, so turning RGB
// into BGR in place would overwrite the blue byte with red before blue is read.
template <typename S, typename D> void ConvertAll(const KFbxPixelFormat& to, const uint8_t* source,
                                                  const KFbxPixelFormat& from, size_t count, uint8_t* destination) {
  const int sourceComponents = KFbxComponentsPerPixel(from.pixelEncoding);
  const int destinationComponents = KFbxComponentsPerPixel(to.pixelEncoding);
  const ColourPlaces in = PlacesOf(from.pixelEncoding);
  const ColourPlaces out = PlacesOf(to.pixelEncoding);
  const bool sourceAlpha = HasAlpha(from.pixelEncoding);
  const bool destinationAlpha = HasAlpha(to.pixelEncoding);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* s = source + i * size_t(sourceComponents) * sizeof(S);
    uint8_t* d = destination + i * size_t(destinationComponents) * sizeof(D);
    Store<D>(d + out.red * sizeof(D), ConvertComponent<S, D>(Load<S>(s + in.red * sizeof(S))));
    Store<D>(d + out.green * sizeof(D), ConvertComponent<S, D>(Load<S>(s + in.green * sizeof(S))));
    Store<D>(d + out.blue * sizeof(D), ConvertComponent<S, D>(Load<S>(s + in.blue * sizeof(S))));
    // Alpha is the fourth component in both RGBA and BGRA, hence the fixed index 3 where the
    // colours need a lookup.
    if (destinationAlpha)
      Store<D>(d + 3 * sizeof(D), sourceAlpha ? ConvertComponent<S, D>(Load<S>(s + 3 * sizeof(S))) : D(0));
  }
}

template <typename S> void ConvertFrom(const KFbxPixelFormat& to, const uint8_t* source, const KFbxPixelFormat& from,
                                       size_t count, uint8_t* destination) {
  switch (to.componentEncoding) {
    case eKFbx8Bit: ConvertAll<S, uint8_t>(to, source, from, count, destination); break;
    case eKFbx16Bit: ConvertAll<S, uint16_t>(to, source, from, count, destination); break;
    case eKFbx32BitFloat: ConvertAll<S, float>(to, source, from, count, destination); break;
    default: break;
  }
}

}  // namespace

int KFbxBytesPerComponent(int componentEncoding) {
  switch (componentEncoding) {
    case eKFbx8Bit: return 1;
    case eKFbx16Bit: return 2;
    case eKFbx32BitFloat: return 4;
    default: return 0;
  }
}

int KFbxComponentsPerPixel(int pixelEncoding) {
  switch (pixelEncoding) {
    case eKFbxRGB:
    case eKFbxBGR: return 3;
    case eKFbxRGBA:
    case eKFbxBGRA: return 4;
    default: return 0;
  }
}

int KFbxBytesPerPixel(const KFbxPixelFormat& format) {
  return KFbxComponentsPerPixel(format.pixelEncoding) * KFbxBytesPerComponent(format.componentEncoding);
}

void KFbxConvertPixels(const KFbxPixelFormat& destinationFormat, const void* source,
                       const KFbxPixelFormat& sourceFormat, int pixelCount, int rowCount, void* destination) {
  // The zero pixel sizes catch unknown encodings, so the switches below never reach their default
  // branches.
  if (!source || !destination || pixelCount <= 0 || rowCount <= 0 || KFbxBytesPerPixel(sourceFormat) == 0 ||
      KFbxBytesPerPixel(destinationFormat) == 0)
    return;
  // Widened before multiplying, so that large pictures do not overflow int.
  const size_t count = size_t(pixelCount) * size_t(rowCount);
  auto* in = static_cast<const uint8_t*>(source);
  auto* out = static_cast<uint8_t*>(destination);
  switch (sourceFormat.componentEncoding) {
    case eKFbx8Bit: ConvertFrom<uint8_t>(destinationFormat, in, sourceFormat, count, out); break;
    case eKFbx16Bit: ConvertFrom<uint16_t>(destinationFormat, in, sourceFormat, count, out); break;
    case eKFbx32BitFloat: ConvertFrom<float>(destinationFormat, in, sourceFormat, count, out); break;
    default: break;
  }
}

bool KFbxCopyRegion(KFbxImageRegion& destination, int dx, int dy, const KFbxImageRegion& source, int sx, int sy, int w,
                    int h) {
  // Negative starts would address memory before the buffers.
  if (dx < 0 || dy < 0 || sx < 0 || sy < 0 || dx >= destination.width || dy >= destination.height ||
      sx >= source.width || sy >= source.height)
    return false;
  const int destinationBytes = KFbxBytesPerPixel(destination.Format());
  const int sourceBytes = KFbxBytesPerPixel(source.Format());
  if (!destination.pixels || !source.pixels || destinationBytes == 0 || sourceBytes == 0) return false;
  // The starts were checked above, so both remaining widths are at least 1. With a destination
  // width of 100, dx 90 and w 20, only 10 pixels per row are copied.
  w = std::min({w, destination.width - dx, source.width - sx});
  h = std::min({h, destination.height - dy, source.height - sy});
  const bool sameFormat = destination.Format() == source.Format();
  for (int i = 0; i < h; ++i) {
    uint8_t* to = destination.pixels + (size_t(dy + i) * size_t(destination.width) + size_t(dx)) * destinationBytes;
    const uint8_t* from = source.pixels + (size_t(sy + i) * size_t(source.width) + size_t(sx)) * sourceBytes;
    // A negative w would become a huge size_t in the copy below. An empty rectangle therefore
    // copies nothing and still returns true.
    if (w <= 0) break;
    // Equal formats need no per-component work; memmove also allows the two row spans to overlap,
    // as when shifting pixels within one row.
    if (sameFormat)
      std::memmove(to, from, size_t(w) * size_t(sourceBytes));
    else
      KFbxConvertPixels(destination.Format(), from, source.Format(), w, 1, to);
  }
  return true;
}
