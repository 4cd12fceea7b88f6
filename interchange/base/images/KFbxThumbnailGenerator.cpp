#include "interchange/base/images/KFbxThumbnailGenerator.h"

#include "interchange/base/images/KFbxImage.h"
#include "interchange/base/objects/KFbxKitManager.h"

namespace {

const KFbxNamePair gThumbnailPreviewKind("ThumbnailPreview", "KFbxImage");

constexpr int kPreviewSide = 100;

}  // namespace

const KFbxNamePair& KFbxThumbnailPreviewKind() { return gThumbnailPreviewKind; }

KFbxClassHandle KFbxPreviewGenerator::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxPreviewGenerator); }

KFbxClassHandle KFbxThumbnailGenerator::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxThumbnailGenerator); }

KFbxThumbnailGenerator* KFbxThumbnailGenerator::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxThumbnailGenerator>(ClassId(), manager, name);
}

bool KFbxThumbnailGenerator::ReleasePreview(KFbxImage* image) {
  if (image) image->Delete();
  return true;
}

KFbxClassHandle KFbxObjectThumbnailGenerator::ClassId() {
  return KFbxKernelClassId(eKFbxClass_KFbxObjectThumbnailGenerator);
}

KFbxObjectThumbnailGenerator* KFbxObjectThumbnailGenerator::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxObjectThumbnailGenerator>(ClassId(), manager, name);
}

KFbxObjectThumbnailGenerator* KFbxObjectThumbnailGenerator::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxObjectThumbnailGenerator>(ClassId(), container, name);
}

bool KFbxObjectThumbnailGenerator::IsCompatible(const KFbxObject* other, const void*) const {
  return other && other->Is(ClassId());
}

KFbxImage* KFbxObjectThumbnailGenerator::GeneratePreview() {
  KFbxObject* target = GetTarget();
  KFbxRawImage* image = target ? KFbxRawImage::Create(target->GetManager(), "ThumbnailPreview") : nullptr;
  if (image) image->SetFormat(eKFbx8Bit, eKFbxRGBA, kPreviewSide, kPreviewSide);
  return image;
}

bool KFbxObjectThumbnailGenerator::CanGenerate(const KFbxObject* object, const KFbxNamePair& kind) {
  return object && kind == KFbxThumbnailPreviewKind() && object->RootProperty().FindChild("thumbnail").IsValid();
}

KFbxObjectThumbnailGenerator* KFbxObjectThumbnailGenerator::CreateForObject(KFbxObject* object, const KFbxNamePair&) {
  KFbxObjectThumbnailGenerator* generator = object ? Create(object->GetManager(), "") : nullptr;
  if (generator) generator->SetTarget(object);
  return generator;
}
