#pragma once
// The kit's image objects. An image is described by four properties ("Width",
// "Height", "ComponentEncoding", "PixelEncoding") and a "Url"; its pixels are
// reached only between a lock and its unlock. The base image has no pixels (its
// locks answer null); the raw and tiled images own one zero-filled buffer that
// is (re)allocated on the next lock after a property was written and its size
// changed. KFbxImageProcess is the abstract base of image filters.

#include "interchange/base/images/KFbxImagePixels.h"
#include "interchange/base/objects/KFbxObject.h"

class KFbxImage : public KFbxObject {
public:
  // Filters of ResizeWidth / ResizeHeight.
  enum EFilter { eBox = 0, eTriangle = 1, eGaussian = 2 };

  static KFbxClassHandle ClassId();
  static KFbxImage* Create(KFbxKitManager* manager, const char* name);
  static KFbxImage* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }

  // Format and pixels of another image of the same class.
  void Copy(const KFbxObject& other) override;
  bool ConstructProperties(bool firstOfClass) override;

  virtual uint8_t* LockRead() { return nullptr; }
  virtual void UnlockRead() {}
  virtual uint8_t* LockWrite() { return nullptr; }
  virtual void UnlockWrite() {}

  // Writes the four format properties (with notification); true.
  bool SetFormat(int componentEncoding, int pixelEncoding, int width, int height);
  KFbxPixelFormat GetPixelFormat() const;
  int GetWidth() const { return Width.GetInt(); }
  int GetHeight() const { return Height.GetInt(); }
  // Takes over the other image's format, then copies its whole picture.
  bool CopyPixels(KFbxImage& other);
  // Resamples the 8-bit picture to a new width (along rows) or height (along
  // columns) with a box, triangle or Gaussian filter; support 0 takes the
  // filter's own (0.5, 1, 3). False, image unchanged, when the size is the
  // current one, not positive, the picture is not 8-bit RGB(A)/BGR(A) or
  // has no pixels.
  bool ResizeWidth(int newWidth, int filter, double support = 0.0);
  bool ResizeHeight(int newHeight, int filter, double support = 0.0);

  // Rectangle copies; each image taking part is locked around the copy and
  // nothing is copied (false) when a lock gives no pixels.
  static bool CopyRegion(KFbxImage& destination, int dx, int dy, KFbxImage& source, int sx, int sy, int w, int h);
  static bool CopyRegion(KFbxImage& destination, int dx, int dy, const KFbxImageRegion& source, int sx, int sy, int w,
                         int h);
  static bool CopyRegion(KFbxImageRegion& destination, int dx, int dy, KFbxImage& source, int sx, int sy, int w, int h);

  KFbxProperty Width, Height, ComponentEncoding, PixelEncoding, Url;

  KFbxImage(KFbxKitManager* manager, const char* name) : KFbxObject(manager, name) {}

protected:
  // The region of the properties over pixels.
  KFbxImageRegion RegionOver(uint8_t* pixels) const;

private:
  bool Resize(int newSize, bool alongRows, int filter, double support);
};

// One pixel buffer sized from an image's format properties.
struct KFbxImageBuffer {
  uint8_t* pixels = nullptr;
  size_t size = 0;
  bool needsAllocation = false;

  // When a property was written since the last call: a new zeroed buffer if
  // the byte size changed (none for an empty, oversized or invalid format).
  void Ensure(const KFbxImage& image);
  void Release();
};

// The part the raw and tiled images share: one owned buffer, marked for
// reallocation by every property write and ensured by every lock. Not a
// registered class of its own.
class KFbxBufferedImage : public KFbxImage {
public:
  // Base destroy, then the buffer.
  void Destroy(bool recursive, bool dependents) override;
  bool PropertyNotify(int code, const KFbxProperty& property) override;
  uint8_t* LockRead() override;
  void UnlockRead() override {}
  uint8_t* LockWrite() override;
  void UnlockWrite() override {}
  virtual void EnsureBuffer() { mBuffer.Ensure(*this); }

  size_t GetBufferSize() const { return mBuffer.size; }

protected:
  KFbxBufferedImage(KFbxKitManager* manager, const char* name) : KFbxImage(manager, name) {}
  uint8_t* GetBuffer() const { return mBuffer.pixels; }

private:
  KFbxImageBuffer mBuffer;
};

class KFbxRawImage : public KFbxBufferedImage {
public:
  static KFbxClassHandle ClassId();
  static KFbxRawImage* Create(KFbxKitManager* manager, const char* name);
  static KFbxRawImage* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }

  // The whole picture as a region (pixels null when there are none).
  virtual KFbxImageRegion* LockReadRegion();
  virtual void UnlockReadRegion() {}
  virtual KFbxImageRegion* LockWriteRegion();
  virtual void UnlockWriteRegion() {}

  KFbxRawImage(KFbxKitManager* manager, const char* name) : KFbxBufferedImage(manager, name) {}

private:
  KFbxImageRegion mRegion;
};

class KFbxTiledImage : public KFbxBufferedImage {
public:
  static KFbxClassHandle ClassId();
  static KFbxTiledImage* Create(KFbxKitManager* manager, const char* name);
  static KFbxTiledImage* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }

  KFbxTiledImage(KFbxKitManager* manager, const char* name) : KFbxBufferedImage(manager, name) {}
};

class KFbxImageProcess : public KFbxObject {
public:
  static KFbxClassHandle ClassId();
  // Null: the class is abstract.
  static KFbxImageProcess* Create(KFbxKitManager* manager, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }
  bool ConstructProperties(bool firstOfClass) override;

  // True when mask and "FrameBufferFilter" share a bit.
  virtual bool HasFrameBufferFilter(int mask) const;
  virtual bool Process(KFbxImage* image) = 0;

  KFbxProperty FrameBufferFilter;

  KFbxImageProcess(KFbxKitManager* manager, const char* name) : KFbxObject(manager, name) {}
};
