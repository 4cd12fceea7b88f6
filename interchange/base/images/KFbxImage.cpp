/*
 * Keeps an image's size and pixel format in object properties and its pixels in a block allocated
 * on demand. A property notification marks the block for checking, and the lock methods call
 * EnsureBuffer before handing out pixels, so the format must be set before locking and old pixel
 * pointers must not be kept across a change. Copies lock both images, wrap the pixels in regions
 * and pass them to KFbxCopyRegion. Resizing clones the image and resamples the clone back into the
 * original along one axis.
 */
#include "interchange/base/images/KFbxImage.h"

#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/base/objects/KFbxKitManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Largest pixel buffer an image allocates; the format properties may come
// from a file.
constexpr int64_t kMaxImageBytes = int64_t(1) << 30;

// Find-or-create of a class property; the default is written without
// notification for the first object of the class or a new property, and the
// enumeration texts only when the property is new.
KFbxProperty ClassProperty(const KFbxProperty& root, EKFbxBuiltInDataType type, const char* name, bool firstOfClass,
                           const void* value, int code, std::initializer_list<const char*> enumTexts = {}) {
  bool found = false;
  KFbxProperty property = KFbxProperty::Create(root, KFbxGetBuiltInDataType(type), name, "", true, &found);
  if (!property.IsValid()) return property;
  if (!found)
    for (const char* text : enumTexts)
      property.AddEnumValue(text);
  // The value is untyped, so the code must match what it points to: an int32_t for eKFbxInteger, a
  // KString for eKFbxString.
  if (firstOfClass || !found) property.GetRef().SetValue(value, code);
  return property;
}

void SetInt(KFbxProperty& property, int value) { property.SetValue(&value, eKFbxInteger); }

// Filter weights of one output index: taps left..left+count-1.
struct Taps {
  int left = 0;
  int count = 0;
};

// Weights need not add up to one, since Resample divides them by their sum; the triangle peaks at
// support, not at 1. The box includes its edge, so at support 0.5 a point midway between two
// pixels takes both equally.
double Kernel(int filter, double support, double x) {
  double a = std::fabs(x);
  switch (filter) {
    case KFbxImage::eBox: return a <= support ? 1.0 : 0.0;
    case KFbxImage::eTriangle: return a < support ? support - a : 0.0;
    default: return a <= support ? std::exp(-0.5 * x * x) / std::sqrt(2.0 * M_PI) : 0.0;
  }
}

// Resamples source into destination along one axis (rows: x changes).
bool Resample(KFbxImage& source, KFbxImage& destination, int newSize, bool alongRows, int filter, double support) {
  // Source and destination must be different images, because SetFormat below changes the
  // destination's size while the source is still to be read. Resize has already ensured positive
  // sizes, 8-bit components and a known filter.
  const KFbxPixelFormat format = source.GetPixelFormat();
  const int sourceWidth = source.GetWidth();
  const int sourceHeight = source.GetHeight();
  const int oldSize = alongRows ? sourceWidth : sourceHeight;
  destination.SetFormat(format.componentEncoding, format.pixelEncoding, alongRows ? newSize : sourceWidth,
                        alongRows ? sourceHeight : newSize);
  // A support of 0 asks for the filter's default radius: 0.5 for box, 1 for triangle, 3 for
  // Gaussian.
  if (support == 0.0) support = filter == KFbxImage::eBox ? 0.5 : filter == KFbxImage::eTriangle ? 1.0 : 3.0;
  // Shrinking widens the filter by the same ratio so that skipped source pixels still contribute.
  // From 8 to 4 with a triangle, scale is 0.5, width 2, n 2 and maxTaps 5; output 1 is centred on
  // source 2 and weighs sources 0 to 4 as 0, 0.25, 0.5, 0.25, 0. Enlarging keeps the width at
  // support.
  const double scale = double(newSize) / double(oldSize);
  const double width = scale < 1.0 ? support / scale : support;
  const double factor = scale < 1.0 ? scale : 1.0;
  const int n = int(std::ceil(width));
  const int maxTaps = 2 * n + 1;
  auto* taps = static_cast<Taps*>(KFbxAllocate(sizeof(Taps) * size_t(newSize)));
  auto* weights = static_cast<double*>(KFbxAllocate(sizeof(double) * size_t(newSize) * size_t(maxTaps)));
  if (!taps || !weights) {
    KFbxFree(taps);
    KFbxFree(weights);
    return false;
  }
  for (int i = 0; i < newSize; ++i) {
    const double centre = i / scale;
    int left = std::max(0, int(std::floor(centre - width)));
    int right = std::min(oldSize - 1, int(std::ceil(centre + width)));
    // Rounding outwards can span one tap more than a weight row holds, and dropping one is enough.
    // Doubling with a triangle gives n 1; output 3 has centre 1.5 and range 0 to 3, which becomes
    // 1 to 3. Without this, the weights would run into the next row.
    if (right - left > 2 * n) {
      if (left >= n)
        --right;
      else
        ++left;
    }
    double* w = weights + size_t(i) * size_t(maxTaps);
    double sum = 0.0;
    for (int j = left; j <= right; ++j) {
      w[j - left] = factor * Kernel(filter, support, factor * (centre - j));
      sum += w[j - left];
    }
    // Rescales the weights to total one, also where the image edge cut the range short. If no tap
    // lies within the support, the sum is 0 and the weights stay zero instead of being divided by
    // it.
    if (sum > 0.0)
      for (int j = left; j <= right; ++j)
        w[j - left] /= sum;
    taps[i] = {left, right - left + 1};
  }
  const int components = KFbxComponentsPerPixel(format.pixelEncoding);
  // Locked after SetFormat so that the block has the new dimensions. On failure only the lock that
  // was obtained is released.
  uint8_t* out = destination.LockWrite();
  uint8_t* in = out ? source.LockRead() : nullptr;
  if (!out || !in) {
    if (out) destination.UnlockWrite();
    KFbxFree(taps);
    KFbxFree(weights);
    return false;
  }
  const int destinationWidth = destination.GetWidth();
  const int lines = alongRows ? sourceHeight : sourceWidth;
  for (int line = 0; line < lines; ++line) {
    for (int i = 0; i < newSize; ++i) {
      const int x = alongRows ? i : line;
      const int y = alongRows ? line : i;
      uint8_t* pixel = out + (size_t(y) * size_t(destinationWidth) + size_t(x)) * size_t(components);
      int sums[3] = {0, 0, 0};
      const double* w = weights + size_t(i) * size_t(maxTaps);
      for (int t = 0; t < taps[i].count; ++t) {
        const int j = taps[i].left + t;
        const int sx = alongRows ? j : line;
        const int sy = alongRows ? line : j;
        const uint8_t* s = in + (size_t(sy) * size_t(sourceWidth) + size_t(sx)) * size_t(components);
        // The three colour bytes are treated alike, so RGB and BGR orders need no separate path.
        // Each product is cut to an integer before adding: three weights of one third on the value
        // 100 give 33 + 33 + 33 = 99.
        for (int c = 0; c < 3; ++c)
          sums[c] += int(w[t] * s[c]);
      }
      for (int c = 0; c < 3; ++c)
        pixel[c] = uint8_t(std::clamp(sums[c], 0, 255));
      // The fourth component is not resampled; the result is opaque whatever the source held.
      if (components == 4) pixel[3] = 255;
    }
  }
  destination.UnlockWrite();
  source.UnlockRead();
  KFbxFree(taps);
  KFbxFree(weights);
  return true;
}

}  // namespace

// KFbxImage ------------------------------------------------------------------

KFbxClassHandle KFbxImage::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxImage); }

KFbxImage* KFbxImage::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxImage>(ClassId(), manager, name);
}

KFbxImage* KFbxImage::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxImage>(ClassId(), container, name);
}

bool KFbxImage::ConstructProperties(bool firstOfClass) {
  KFbxObject::ConstructProperties(firstOfClass);
  const KFbxProperty root = RootProperty();
  const int32_t zero = 0, rgba = eKFbxRGBA;
  const KString empty;
  Width = ClassProperty(root, eDTInteger, "Width", firstOfClass, &zero, eKFbxInteger);
  Height = ClassProperty(root, eDTInteger, "Height", firstOfClass, &zero, eKFbxInteger);
  ComponentEncoding = ClassProperty(root, eDTEnum, "ComponentEncoding", firstOfClass, &zero, eKFbxInteger,
                                    {"8bit", "16bit", "32bitfloat"});
  PixelEncoding =
      ClassProperty(root, eDTEnum, "PixelEncoding", firstOfClass, &rgba, eKFbxInteger, {"RGB", "RGBA", "BGR", "BGRA"});
  Url = ClassProperty(root, eDTUrl, "Url", firstOfClass, &empty, eKFbxString);
  return true;
}

void KFbxImage::Copy(const KFbxObject& other) {
  // The class test is what makes the static_cast below valid. An object of another class leaves
  // this one untouched.
  if (&other == this || !IsSameClass(other)) return;
  KFbxObject::Copy(other);
  // Reading pixels needs a lock, which does not change the picture.
  CopyPixels(const_cast<KFbxImage&>(static_cast<const KFbxImage&>(other)));
}

// Only properties are written here. Because allocation waits for the next lock, the passing
// mixture of new width and old height never gets a block of its own. Values are not checked at
// this point; KFbxImageBuffer::Ensure judges them.
bool KFbxImage::SetFormat(int componentEncoding, int pixelEncoding, int width, int height) {
  SetInt(Width, width);
  SetInt(Height, height);
  SetInt(ComponentEncoding, componentEncoding);
  SetInt(PixelEncoding, pixelEncoding);
  return true;
}

KFbxPixelFormat KFbxImage::GetPixelFormat() const { return {ComponentEncoding.GetInt(), PixelEncoding.GetInt()}; }

// The region is a view that does not own the pixels and takes its dimensions from the current
// properties, so build it after the lock and drop it before the format changes.
KFbxImageRegion KFbxImage::RegionOver(uint8_t* pixels) const {
  KFbxPixelFormat format = GetPixelFormat();
  KFbxImageRegion region;
  region.pixels = pixels;
  region.componentEncoding = format.componentEncoding;
  region.pixelEncoding = format.pixelEncoding;
  region.width = GetWidth();
  region.height = GetHeight();
  return region;
}

bool KFbxImage::CopyPixels(KFbxImage& other) {
  KFbxPixelFormat format = other.GetPixelFormat();
  int width = other.GetWidth(), height = other.GetHeight();
  SetFormat(format.componentEncoding, format.pixelEncoding, width, height);
  return CopyRegion(*this, 0, 0, other, 0, 0, width, height);
}

// A failed source lock still passes through the destination's unlock, so neither image is left
// locked.
bool KFbxImage::CopyRegion(KFbxImage& destination, int dx, int dy, KFbxImage& source, int sx, int sy, int w, int h) {
  uint8_t* out = destination.LockWrite();
  if (!out) return false;
  uint8_t* in = source.LockRead();
  bool copied = false;
  if (in) {
    KFbxImageRegion to = destination.RegionOver(out);
    copied = KFbxCopyRegion(to, dx, dy, source.RegionOver(in), sx, sy, w, h);
    source.UnlockRead();
  }
  destination.UnlockWrite();
  return copied;
}

bool KFbxImage::CopyRegion(KFbxImage& destination, int dx, int dy, const KFbxImageRegion& source, int sx, int sy, int w,
                           int h) {
  uint8_t* out = destination.LockWrite();
  if (!out) return false;
  KFbxImageRegion to = destination.RegionOver(out);
  bool copied = KFbxCopyRegion(to, dx, dy, source, sx, sy, w, h);
  destination.UnlockWrite();
  return copied;
}

bool KFbxImage::CopyRegion(KFbxImageRegion& destination, int dx, int dy, KFbxImage& source, int sx, int sy, int w,
                           int h) {
  uint8_t* in = source.LockRead();
  if (!in) return false;
  bool copied = KFbxCopyRegion(destination, dx, dy, source.RegionOver(in), sx, sy, w, h);
  source.UnlockRead();
  return copied;
}

bool KFbxImage::ResizeWidth(int newWidth, int filter, double support) {
  return Resize(newWidth, true, filter, support);
}

bool KFbxImage::ResizeHeight(int newHeight, int filter, double support) {
  return Resize(newHeight, false, filter, support);
}

// Asking for the present size answers false and leaves the image as it is. The support test is
// written in negated form so that NaN is refused along with negative values.
bool KFbxImage::Resize(int newSize, bool alongRows, int filter, double support) {
  const int oldSize = alongRows ? GetWidth() : GetHeight();
  const KFbxPixelFormat format = GetPixelFormat();
  // The resampling reads and writes 8-bit components only; other formats
  // would be read with the wrong pixel size.
  if (newSize == oldSize || newSize <= 0 || oldSize <= 0 || format.componentEncoding != eKFbx8Bit ||
      KFbxComponentsPerPixel(format.pixelEncoding) == 0 || filter < eBox || filter > eGaussian || !(support >= 0.0))
    return false;
  // The clone keeps the old picture, since Resample gives this image its new format before writing
  // into it. It is deleted whether or not resampling succeeds.
  auto* clone = static_cast<KFbxImage*>(Clone(0));
  if (!clone) return false;
  bool resized = Resample(*clone, *this, newSize, alongRows, filter, support);
  clone->Delete();
  return resized;
}

// KFbxImageBuffer ----------------------------------------------------------------

void KFbxImageBuffer::Ensure(const KFbxImage& image) {
  if (!needsAllocation) return;
  // Cleared before any work, so a refused size or failed allocation is not tried again until
  // another change raises the flag. Pixels are then null, which callers of the locks must expect.
  needsAllocation = false;
  const int64_t width = image.GetWidth(), height = image.GetHeight();
  const int64_t bytesPerPixel = KFbxBytesPerPixel(image.GetPixelFormat());
  int64_t wanted = 0;
  // Bounding each side by 2^30 first keeps the product within 64 bits. At 4 bytes per pixel the
  // limit is 268,435,456 pixels: 16384 x 16384 just fits, 20000 x 20000 is refused and wanted
  // stays 0.
  if (width > 0 && height > 0 && bytesPerPixel > 0 && width <= kMaxImageBytes && height <= kMaxImageBytes &&
      width * height <= kMaxImageBytes / bytesPerPixel)
    wanted = width * height * bytesPerPixel;
  // Only the byte count is compared, so going from 100 x 50 to 50 x 100 keeps the block with its
  // old bytes. Any other change discards the contents and starts from zeroed memory.
  if (size_t(wanted) == size) return;
  Release();
  if (wanted == 0) return;
  pixels = static_cast<uint8_t*>(KFbxAllocate(size_t(wanted)));
  if (pixels) {
    std::memset(pixels, 0, size_t(wanted));
    size = size_t(wanted);
  }
}

// Resetting the pointer and the size together keeps them consistent for the comparison in Ensure
// and makes a repeated call harmless.
void KFbxImageBuffer::Release() {
  KFbxFree(pixels);
  pixels = nullptr;
  size = 0;
}

// KFbxBufferedImage --------------------------------------------------------------

void KFbxBufferedImage::Destroy(bool recursive, bool dependents) {
  KFbxImage::Destroy(recursive, dependents);
  mBuffer.Release();
}

bool KFbxBufferedImage::PropertyNotify(int code, const KFbxProperty& property) {
  // Merely raises a flag, so several property changes in a row cost at most one reallocation, at
  // the next lock. Each code still goes on to the base class.
  if (code == 1) mBuffer.needsAllocation = true;
  return KFbxImage::PropertyNotify(code, property);
}

// The pointer may be null, and it lasts only until a later lock reallocates the block or the image
// is destroyed.
uint8_t* KFbxBufferedImage::LockRead() {
  EnsureBuffer();
  return mBuffer.pixels;
}

uint8_t* KFbxBufferedImage::LockWrite() {
  EnsureBuffer();
  return mBuffer.pixels;
}

// KFbxRawImage -------------------------------------------------------------------

KFbxClassHandle KFbxRawImage::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxRawImage); }

KFbxRawImage* KFbxRawImage::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxRawImage>(ClassId(), manager, name);
}

KFbxRawImage* KFbxRawImage::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxRawImage>(ClassId(), container, name);
}

// The answer is never null, even when there are no pixels, so test the region's pixels member.
// Read and write calls share the one mRegion, and each call overwrites what the previous one
// returned.
KFbxImageRegion* KFbxRawImage::LockReadRegion() {
  EnsureBuffer();
  mRegion = RegionOver(GetBuffer());
  return &mRegion;
}

KFbxImageRegion* KFbxRawImage::LockWriteRegion() { return LockReadRegion(); }

// KFbxTiledImage -----------------------------------------------------------------

KFbxClassHandle KFbxTiledImage::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxTiledImage); }

KFbxTiledImage* KFbxTiledImage::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxTiledImage>(ClassId(), manager, name);
}

KFbxTiledImage* KFbxTiledImage::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxTiledImage>(ClassId(), container, name);
}

// KFbxImageProcess ---------------------------------------------------------------

KFbxClassHandle KFbxImageProcess::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxImageProcess); }

KFbxImageProcess* KFbxImageProcess::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxImageProcess>(ClassId(), manager, name);
}

bool KFbxImageProcess::ConstructProperties(bool firstOfClass) {
  KFbxObject::ConstructProperties(firstOfClass);
  // In two's complement -1 has every bit set, so until the property is changed
  // HasFrameBufferFilter answers true for any non-zero mask.
  const int32_t none = -1;
  FrameBufferFilter = ClassProperty(RootProperty(), eDTInteger, "FrameBufferFilter", firstOfClass, &none, eKFbxInteger);
  return true;
}

// One shared bit is enough: a property of 6 matches mask 2 but not mask 1, and a mask of 0 never
// matches.
bool KFbxImageProcess::HasFrameBufferFilter(int mask) const { return (mask & FrameBufferFilter.GetInt()) != 0; }
