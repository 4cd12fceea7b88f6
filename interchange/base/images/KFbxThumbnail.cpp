/*
 * Manages a thumbnail's picture through one separately allocated record that holds format, size
 * code and pixel buffer. SetSize allocates the buffer from the format and size in force at that
 * moment, and SetThumbnailImage fills it only while both still agree with the allocation. The
 * usual order is therefore format, custom size properties, size, then pixels. The record exists
 * from ConstructThumbnail until Destroy, and the accessors fall back to defaults without it.
 */
#include "interchange/base/images/KFbxThumbnail.h"

#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/base/objects/KFbxKitManager.h"

#include <algorithm>
#include <cstring>

namespace {

// Largest custom picture (bytes); the two sizes may come from a file.
constexpr int64_t kMaxThumbnailBytes = int64_t(1) << 28;

// The default side of 100 is written for the first object of the class or when the property was
// newly made; otherwise a property already present keeps its value.
KFbxProperty SizeProperty(const KFbxProperty& root, const char* name, bool firstOfClass) {
  bool found = false;
  KFbxProperty property = KFbxProperty::Create(root, KFbxGetBuiltInDataType(eDTInteger), name, "", true, &found);
  const int32_t side = 100;
  if (property.IsValid() && (firstOfClass || !found)) property.GetRef().SetValue(&side, eKFbxInteger);
  return property;
}

}  // namespace

KFbxClassHandle KFbxThumbnail::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxThumbnail); }

KFbxThumbnail* KFbxThumbnail::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxThumbnail>(ClassId(), manager, name);
}

KFbxThumbnail* KFbxThumbnail::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxThumbnail>(ClassId(), container, name);
}

bool KFbxThumbnail::ConstructThumbnail(const KFbxObject* from) {
  bool constructed = KFbxObject::Construct(from);
  if (!mImage) mImage = KFbxNew<ImageRecord>();
  return constructed;
}

bool KFbxThumbnail::ConstructProperties(bool firstOfClass) {
  KFbxObject::ConstructProperties(firstOfClass);
  CustomHeight = SizeProperty(RootProperty(), "CustomHeight", firstOfClass);
  CustomWidth = SizeProperty(RootProperty(), "CustomWidth", firstOfClass);
  return true;
}

// Clearing mImage makes later calls to the accessors and setters harmless, as they test it first.
void KFbxThumbnail::Destroy(bool recursive, bool dependents) {
  if (mImage) {
    KFbxFree(mImage->pixels);
    KFbxDelete(mImage);
    mImage = nullptr;
  }
  KFbxObject::Destroy(recursive, dependents);
}

// The steps build on each other: the base copy brings the custom size properties, the format sets
// the bytes per pixel, and SetSize allocates from both.
void KFbxThumbnail::Copy(const KFbxObject& other) {
  if (&other == this || !IsSameClass(other)) return;
  KFbxObject::Copy(other);
  auto& thumbnail = static_cast<const KFbxThumbnail&>(other);
  SetDataFormat(thumbnail.GetDataFormat());
  SetSize(thumbnail.GetSize());
  // The size read from the copied properties may exceed the pixels the
  // source holds (its properties can change after its size was set): copy
  // no more than it has.
  if (thumbnail.GetThumbnailImage() && mImage && mImage->pixels && thumbnail.mImage)
    std::memcpy(mImage->pixels, thumbnail.mImage->pixels,
                size_t(std::min(mImage->pixelBytes, thumbnail.mImage->pixelBytes)));
}

void KFbxThumbnail::SetDataFormat(int format) {
  if (mImage) mImage->dataFormat = format;
}

int KFbxThumbnail::GetDataFormat() const { return mImage ? mImage->dataFormat : eRGB_24; }

int KFbxThumbnail::GetSize() const { return mImage ? mImage->size : eNotSet; }

uint8_t* KFbxThumbnail::GetThumbnailImage() const { return mImage ? mImage->pixels : nullptr; }

// Custom sizes use the dimensions stored by the last SetSize, not the current properties. A 64 x
// 64 RGB picture takes 12288 bytes, a custom 100 x 100 one 30000.
int KFbxThumbnail::GetSizeInBytes() const {
  if (!mImage) return 0;
  const int64_t bytesPerPixel = mImage->dataFormat == eRGB_24 ? 3 : 4;
  switch (mImage->size) {
    case e64x64: return int(64 * 64 * bytesPerPixel);
    case e128x128: return int(128 * 128 * bytesPerPixel);
    case eCustomSize: {
      const int64_t height = mImage->customHeight, width = mImage->customWidth;
      // The product of two 32-bit sides fits in 64 bits, and comparing it with the limit divided
      // by the pixel size keeps the result within int.
      if (height <= 0 || width <= 0 || height * width > kMaxThumbnailBytes / bytesPerPixel) return 0;
      return int(height * width * bytesPerPixel);
    }
    default: return 0;
  }
}

void KFbxThumbnail::SetSize(int size) {
  if (!mImage) return;
  KFbxFree(mImage->pixels);
  mImage->pixels = nullptr;
  mImage->pixelBytes = 0;
  mImage->size = size;
  if (size == eCustomSize) {
    mImage->customHeight = CustomHeight.GetInt();
    mImage->customWidth = CustomWidth.GetInt();
  }
  // If the allocation fails, the size code stays set but pixels is null and pixelBytes 0, so
  // SetThumbnailImage then returns false.
  const int bytes = GetSizeInBytes();
  if (bytes > 0 && (mImage->pixels = static_cast<uint8_t*>(KFbxAllocate(size_t(bytes))))) mImage->pixelBytes = bytes;
}

bool KFbxThumbnail::SetThumbnailImage(const uint8_t* data) {
  if (!mImage || mImage->size == eNotSet || !data) return false;
  // Sized as 64 x 64 RGB the buffer has 12288 bytes; switching to RGBA afterwards asks for 16384,
  // and the call is refused until SetSize runs again.
  const int bytes = GetSizeInBytes();
  // A format changed after sizing would overrun (or under-fill) the buffer.
  if (bytes != mImage->pixelBytes) return false;
  if (bytes > 0) std::memcpy(mImage->pixels, data, size_t(bytes));
  return true;
}
