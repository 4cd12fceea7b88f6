#pragma once
// KFbxThumbnail: a small picture attached to documents, take entries and
// animation stacks: 64 x 64, 128 x 128 or a custom size ("CustomWidth" x
// "CustomHeight", read when the size is set), in 24-bit RGB or 32-bit RGBA.
// The pixel buffer is owned and sized by SetSize; its content is undefined
// until an image is set.

#include "interchange/base/objects/KFbxObject.h"

class KFbxThumbnail : public KFbxObject {
public:
  enum EDataFormat { eRGB_24 = 0, eRGBA_32 = 1 };
  enum EImageSize { eNotSet = 0, e64x64 = 64, e128x128 = 128, eCustomSize = -1 };

  static KFbxClassHandle ClassId();
  static KFbxThumbnail* Create(KFbxKitManager* manager, const char* name);
  static KFbxThumbnail* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }

  // Frees the pixels and the image record, then the object's content.
  void Destroy(bool recursive, bool dependents) override;
  // Format, size and pixels of another thumbnail.
  void Copy(const KFbxObject& other) override;
  bool Construct(const KFbxObject* from) override { return ConstructThumbnail(from); }
  bool ConstructProperties(bool firstOfClass) override;
  // The object's construction, then an empty image record (RGB, no size).
  virtual bool ConstructThumbnail(const KFbxObject* from);

  // 0: RGB (3 bytes a pixel); any other value: RGBA (4). Does not resize the
  // buffer: set the format before the size.
  void SetDataFormat(int format);
  int GetDataFormat() const;
  // Drops the pixels; for 64, 128 and -1 (custom: the two properties are
  // read now) allocates a buffer of GetSizeInBytes bytes.
  void SetSize(int size);
  int GetSize() const;
  // Bytes of the current format and size; 0 for other size codes and for a
  // custom size that is not positive or too large.
  int GetSizeInBytes() const;
  // Copies GetSizeInBytes bytes into the buffer; false while no size is set,
  // for null data, or when the format changed after the buffer was sized.
  bool SetThumbnailImage(const uint8_t* data);
  uint8_t* GetThumbnailImage() const;

  KFbxProperty CustomHeight, CustomWidth;

  KFbxThumbnail(KFbxKitManager* manager, const char* name) : KFbxObject(manager, name) {}

private:
  struct ImageRecord {
    int32_t dataFormat = eRGB_24;
    int32_t size = eNotSet;
    uint8_t* pixels = nullptr;
    int32_t customHeight = 0;
    int32_t customWidth = 0;
    int32_t pixelBytes = 0;  // bytes the buffer was allocated with
  };
  ImageRecord* mImage = nullptr;
};
