#pragma once
// Preview generators: objects that make a small preview picture for a target
// object. KFbxPreviewGenerator keeps the target (borrowed: the generator must
// not outlive it); KFbxThumbnailGenerator adds the generate / release pair;
// KFbxObjectThumbnailGenerator makes an empty 100 x 100 8-bit RGBA raw image
// named "ThumbnailPreview", the preview kind ("ThumbnailPreview", "KFbxImage").

#include "interchange/base/animation/KFbxTakeEntry.h"
#include "interchange/base/objects/KFbxObject.h"

class KFbxImage;

// The process-wide descriptor of the object thumbnail preview kind.
const KFbxNamePair& KFbxThumbnailPreviewKind();

class KFbxPreviewGenerator : public KFbxObject {
public:
  static KFbxClassHandle ClassId();
  // A generator of this class made by the manager; null without a manager.
  static KFbxPreviewGenerator* Create(KFbxKitManager* manager, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }

  // Type 0 only: an object of the generator's class and name with the same
  // properties and values (reference properties without value), connected to
  // the container when given.
  KFbxObject* Clone(int cloneType = 0, KFbxObject* container = nullptr) const override;
  // Walking both objects' properties in step until either ends: equal names,
  // data types and values (reference properties by name and type only).
  bool HasSameProperties(const KFbxObject* other, int flag = 0) const override;

  // Makes a preview of the target (the base makes none).
  virtual KFbxObject* GeneratePreview(int32_t) { return nullptr; }
  virtual bool CanReleasePreview(KFbxObject*) { return true; }
  // Deletes the preview; true.
  virtual bool DestroyPreview(KFbxObject* preview);
  // The preview shared through the manager's cache, made when missing; one
  // reference more. Null when none could be made or stored.
  KFbxObject* GetPreview(int32_t argument);
  // One reference back; false for a preview the cache does not hold or whose
  // count is 0.
  bool ReleasePreview(KFbxObject* preview);

  KFbxObject* GetSource() const { return mTarget; }
  void SetSource(KFbxObject* target) { mTarget = target; }
  // The generator's parameter (0 at first).
  int32_t GetParameter() const { return mParameter; }
  void SetParameter(int32_t parameter) { mParameter = parameter; }

  KFbxPreviewGenerator(KFbxKitManager* manager, const char* name) : KFbxObject(manager, name) {}

private:
  KFbxObject* mTarget = nullptr;
  int32_t mParameter = 0;
};

class KFbxThumbnailGenerator : public KFbxPreviewGenerator {
public:
  static KFbxClassHandle ClassId();
  // Null: the class is abstract.
  static KFbxThumbnailGenerator* Create(KFbxKitManager* manager, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }

  // A new picture of the target, owned by the caller until ReleasePreview.
  virtual KFbxImage* GeneratePreview() = 0;
  // The cache's form: GeneratePreview ().
  KFbxObject* GeneratePreview(int32_t argument) override;
  virtual bool IsPreviewAvailable() const { return true; }
  // Deletes the picture; true.
  virtual bool ReleasePreview(KFbxImage* image);
  using KFbxPreviewGenerator::ReleasePreview;

  KFbxThumbnailGenerator(KFbxKitManager* manager, const char* name) : KFbxPreviewGenerator(manager, name) {}
};

class KFbxObjectThumbnailGenerator : public KFbxThumbnailGenerator {
public:
  static KFbxClassHandle ClassId();
  static KFbxObjectThumbnailGenerator* Create(KFbxKitManager* manager, const char* name);
  static KFbxObjectThumbnailGenerator* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }

  // True when other is an object thumbnail generator (or derives from one).
  bool IsCompatible(const KFbxObject* other, const void* unused = nullptr) const override;
  // A "ThumbnailPreview" raw image in the target's manager, 100 x 100,
  // 8-bit RGBA, not drawn (zero pixels); null without a target.
  KFbxImage* GeneratePreview() override;
  using KFbxThumbnailGenerator::GeneratePreview;

  // The kind is the thumbnail preview and object has a "thumbnail" property.
  static bool CanGenerate(const KFbxObject* object, const KFbxNamePair& kind);
  // A new generator with an empty name in object's manager, aimed at object.
  static KFbxObjectThumbnailGenerator* CreateForObject(KFbxObject* object, const KFbxNamePair& kind);

  KFbxObjectThumbnailGenerator(KFbxKitManager* manager, const char* name) : KFbxThumbnailGenerator(manager, name) {}
};

// A preview generator aimed at one property of its target ("TargetProperty",
// a text naming it). Its class is registered without a create function.
class KFbxImageWidgetPreviewGenerator : public KFbxThumbnailGenerator {
public:
  static KFbxClassHandle ClassId();
  // Through the manager's class registry: null until a create function is
  // set for the class (KFbxKitManager::SetClassCreateFunction).
  static KFbxImageWidgetPreviewGenerator* Create(KFbxKitManager* manager, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }
  // Creates "TargetProperty" (empty); answers the base's false.
  bool ConstructProperties(bool firstOfClass) override;
  // No picture of its own.
  KFbxImage* GeneratePreview() override { return nullptr; }
  using KFbxThumbnailGenerator::GeneratePreview;

  KFbxProperty TargetProperty;

  KFbxImageWidgetPreviewGenerator(KFbxKitManager* manager, const char* name) : KFbxThumbnailGenerator(manager, name) {}
};
