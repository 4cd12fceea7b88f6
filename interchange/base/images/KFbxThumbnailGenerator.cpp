/*
 * Makes preview objects for a target and shares them through the kit manager's preview cache.
 * GetPreview looks a preview up by generator, target and parameter, calls the virtual
 * GeneratePreview when none is found, stores the result and takes a reference; ReleasePreview
 * gives that reference back. The target has to be set before a preview is asked for, because the
 * object thumbnail generator draws its manager from it. The cache belongs to the manager, so a
 * generator without one can neither share nor release previews.
 */
#include "interchange/base/images/KFbxThumbnailGenerator.h"

#include "interchange/base/images/KFbxImage.h"
#include "interchange/base/images/KFbxPreviewCache.h"
#include "interchange/base/objects/KFbxKitManager.h"

#include <cstring>

namespace {

const KFbxNamePair gThumbnailPreviewKind("ThumbnailPreview", "KFbxImage");

constexpr int kPreviewSide = 100;

}  // namespace

const KFbxNamePair& KFbxThumbnailPreviewKind() { return gThumbnailPreviewKind; }

KFbxClassHandle KFbxPreviewGenerator::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxPreviewGenerator); }

KFbxPreviewGenerator* KFbxPreviewGenerator::Create(KFbxKitManager* manager, const char* name) {
  // The manager hands back a plain KFbxObject, and static_cast checks nothing at run time, so the
  // Is test has to come before the cast.
  KFbxObject* object = manager ? manager->CreateObject(ClassId(), name) : nullptr;
  return object && object->Is(ClassId()) ? static_cast<KFbxPreviewGenerator*>(object) : nullptr;
}

KFbxClassHandle KFbxThumbnailGenerator::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxThumbnailGenerator); }

KFbxThumbnailGenerator* KFbxThumbnailGenerator::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxThumbnailGenerator>(ClassId(), manager, name);
}

// Overload resolution picks this form for a KFbxImage pointer: it deletes the picture directly and
// leaves the cache's counts alone. A preview obtained from GetPreview goes back through the
// KFbxObject overload instead.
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
  KFbxObject* target = GetSource();
  KFbxRawImage* image = target ? KFbxRawImage::Create(target->GetManager(), "ThumbnailPreview") : nullptr;
  // Four channels of one byte each make 100 x 100 x 4 = 40,000 bytes of pixels.
  if (image) image->SetFormat(eKFbx8Bit, eKFbxRGBA, kPreviewSide, kPreviewSide);
  return image;
}

bool KFbxObjectThumbnailGenerator::CanGenerate(const KFbxObject* object, const KFbxNamePair& kind) {
  return object && kind == KFbxThumbnailPreviewKind() && object->RootProperty().FindChild("thumbnail").IsValid();
}

// The kind is not looked at here, so callers test it with CanGenerate first. The generator only
// borrows object as its target.
KFbxObjectThumbnailGenerator* KFbxObjectThumbnailGenerator::CreateForObject(KFbxObject* object, const KFbxNamePair&) {
  KFbxObjectThumbnailGenerator* generator = object ? Create(object->GetManager(), "") : nullptr;
  if (generator) generator->SetSource(object);
  return generator;
}

// ---- Shared previews ---------------------------------------------------------------

KFbxObject* KFbxPreviewGenerator::Clone(int cloneType, KFbxObject* container) const {
  // Only properties are carried over; the clone starts with no target and with parameter 0, so
  // SetSource is needed before it can be used for previews.
  KFbxKitManager* manager = GetManager();
  if (cloneType != 0 || !manager) return nullptr;
  KFbxObject* clone = manager->CreateObject(GetClassId(), GetName());
  if (!clone) return nullptr;
  for (KFbxProperty property = GetFirstProperty(); property.IsValid(); property = GetNextProperty(property)) {
    const KString path = property.GetHierarchicalName();
    KFbxProperty parent = clone->RootProperty();
    // The hierarchical name is split at its last bar to find the parent in the clone: "a|b|c"
    // gives the parent "a|b" and the leaf "c". A name without a bar stays under the root.
    const char* bar = std::strrchr(path.Text(), '|');
    if (bar) parent = clone->FindProperty(KString(path.Text(), int(bar - path.Text())).Text());
    // A property whose parent is not in the clone yet is skipped, so the walk has to meet parents
    // before their children.
    if (!parent.IsValid()) continue;
    KFbxProperty copy = KFbxProperty::Create(parent, property.GetDataType(), property.GetName().Text(), "");
    if (copy.IsValid() && property.GetTypeCode() != eKFbxReference) copy.CopyValue(property);
  }
  if (container) container->ConnectSrcObject(clone);
  return clone;
}

bool KFbxPreviewGenerator::HasSameProperties(const KFbxObject* other, int) const {
  if (!other) return false;
  KFbxProperty mine = GetFirstProperty();
  KFbxProperty theirs = other->GetFirstProperty();
  // Both walks advance together, so order matters: the same properties in a different order
  // compare as different. Properties left over on the longer side are not compared.
  for (; mine.IsValid() && theirs.IsValid(); mine = GetNextProperty(mine), theirs = other->GetNextProperty(theirs)) {
    if (mine.GetHierarchicalName() != theirs.GetHierarchicalName()) return false;
    if (mine.GetDataType() != theirs.GetDataType()) return false;
    if (mine.GetTypeCode() != eKFbxReference && !mine.CompareValue(theirs)) return false;
  }
  return true;
}

bool KFbxPreviewGenerator::DestroyPreview(KFbxObject* preview) {
  if (preview) preview->Delete();
  return true;
}

KFbxObject* KFbxPreviewGenerator::GetPreview(int32_t argument) {
  KFbxKitManager* manager = GetManager();
  if (!manager) return nullptr;
  KFbxPreviewCache& cache = manager->GetMediaTable();
  // The argument is not part of the lookup. It reaches GeneratePreview on a miss only, so a stored
  // preview is returned whatever argument is passed; what must tell previews apart belongs in the
  // parameter.
  int index = cache.FindPreview(this, GetSource(), GetParameter());
  if (index < 0) {
    KFbxObject* preview = GeneratePreview(argument);
    // A null preview is offered to the cache too, and the index it answers decides what happens
    // next.
    index = cache.AddPreview(GetSource(), this, GetParameter(), preview);
    if (index < 0) {
      // Not stored: nobody else would ever release it.
      if (preview) DestroyPreview(preview);
      return nullptr;
    }
  }
  // The reference is taken for new and found previews alike, so each successful GetPreview needs
  // one ReleasePreview.
  cache.AddPreviewRef(index);
  return cache.GetPreviewAt(index);
}

bool KFbxPreviewGenerator::ReleasePreview(KFbxObject* preview) {
  KFbxKitManager* manager = GetManager();
  if (!manager || !preview) return false;
  KFbxPreviewCache& cache = manager->GetMediaTable();
  const int index = cache.FindPreviewRecord(preview);
  // Refusing a count of 0 keeps surplus releases from driving it below zero.
  if (index < 0 || cache.GetPreviewRefCount(index) <= 0) return false;
  // CanReleasePreview is asked while the record still stands, before the release below can affect
  // the preview. Its answer is only passed on to the caller; it does not hold the release back.
  const bool result = CanReleasePreview(preview);
  cache.ReleasePreviewRecord(index, this);
  return result;
}

// Lets GetPreview, which knows only the form with an argument, reach the picture makers of the
// thumbnail classes; the argument is dropped.
KFbxObject* KFbxThumbnailGenerator::GeneratePreview(int32_t) { return GeneratePreview(); }

KFbxClassHandle KFbxImageWidgetPreviewGenerator::ClassId() {
  return KFbxKernelClassId(eKFbxClass_KFbxImageWidgetPreviewGenerator);
}

KFbxImageWidgetPreviewGenerator* KFbxImageWidgetPreviewGenerator::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxImageWidgetPreviewGenerator>(ClassId(), manager, name);
}

bool KFbxImageWidgetPreviewGenerator::ConstructProperties(bool firstOfClass) {
  bool found = false;
  TargetProperty =
      KFbxProperty::Create(RootProperty(), KFbxGetBuiltInDataType(eDTKString), "TargetProperty", "", true, &found);
  // The empty text is written for the first object of the class or when the property was not there
  // before. Otherwise a value already present is kept.
  if (TargetProperty.IsValid() && (firstOfClass || !found)) {
    const KString empty;
    TargetProperty.GetRef().SetValue(&empty, eKFbxString);
  }
  return KFbxThumbnailGenerator::ConstructProperties(firstOfClass);
}
