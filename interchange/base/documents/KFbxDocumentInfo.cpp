/*
 * Builds the property tree of a document information object, then resets, copies and detaches it.
 * ConstructProperties binds the public property handles, and Clear writes through those handles,
 * so construction has to come first. The six texts and the thumbnail are plain members outside the
 * property tree, which is why Clear and Copy treat them separately.
 */
#include "interchange/base/documents/KFbxDocumentInfo.h"

#include "interchange/base/documents/KFbxDocument.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/properties/KFbxPropertyStore.h"

namespace {

const KFbxDataType& TypeOf(EKFbxBuiltInDataType row) { return KFbxGetBuiltInDataType(row); }

// Find-or-create under parent; the default is written (without notification)
// for the first object of the class or a new child.
KFbxProperty Child(const KFbxProperty& parent, EKFbxBuiltInDataType type, const char* name, bool firstOfClass) {
  bool found = false;
  KFbxProperty child = KFbxProperty::Create(parent, TypeOf(type), name, "", true, &found);
  // An existing child of a later object keeps its value: found true with firstOfClass false skips
  // the write.
  if (child.IsValid() && (firstOfClass || !found)) {
    // The scratch value has the child's own type code and is freed after the write. If allocation
    // fails, the child is still returned, just without a default written.
    void* value = KFbxAllocateValue(child.GetTypeCode());
    if (value) {
      child.GetRef().SetValue(value, child.GetTypeCode());
      KFbxFreeValue(child.GetTypeCode(), value);
    }
  }
  return child;
}

void ResetText(KFbxProperty& property) {
  KString empty;
  property.SetValue(&empty, eKFbxString);
}

void ResetDate(KFbxProperty& property) {
  KFbxDateRecord zero{};
  property.SetValue(&zero, eKFbxDateTime);
}

}  // namespace

KFbxClassHandle KFbxDocumentInfo::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxDocumentInfo); }

KFbxDocumentInfo* KFbxDocumentInfo::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxDocumentInfo>(ClassId(), manager, name);
}

KFbxDocumentInfo* KFbxDocumentInfo::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxDocumentInfo>(ClassId(), container, name);
}

bool KFbxDocumentInfo::ConstructProperties(bool firstOfClass) {
  KFbxObject::ConstructProperties(firstOfClass);
  KFbxProperty root = RootProperty();
  DocumentUrl = Child(root, eDTUrl, "DocumentUrl", firstOfClass);
  SrcDocumentUrl = Child(root, eDTUrl, "SrcDocumentUrl", firstOfClass);
  // Each compound must exist before its children, since Child takes it as parent. The parent also
  // keeps equal names apart: "ApplicationName" occurs under both Original and LastSaved.
  Original = KFbxProperty::CreateOnObject(this, TypeOf(eDTCompound), "Original", "");
  OriginalApplicationVendor = Child(Original, eDTKString, "ApplicationVendor", firstOfClass);
  OriginalApplicationName = Child(Original, eDTKString, "ApplicationName", firstOfClass);
  OriginalApplicationVersion = Child(Original, eDTKString, "ApplicationVersion", firstOfClass);
  OriginalDateTimeGMT = Child(Original, eDTDateTime, "DateTime_GMT", firstOfClass);
  OriginalFileName = Child(Original, eDTKString, "FileName", firstOfClass);
  LastSaved = KFbxProperty::CreateOnObject(this, TypeOf(eDTCompound), "LastSaved", "");
  LastSavedApplicationVendor = Child(LastSaved, eDTKString, "ApplicationVendor", firstOfClass);
  LastSavedApplicationName = Child(LastSaved, eDTKString, "ApplicationName", firstOfClass);
  LastSavedApplicationVersion = Child(LastSaved, eDTKString, "ApplicationVersion", firstOfClass);
  LastSavedDateTimeGMT = Child(LastSaved, eDTDateTime, "DateTime_GMT", firstOfClass);
  EmbeddedUrl = Child(root, eDTUrl, "DocumentEmbeddedUrl", firstOfClass);
  // Set on every object, not just the first of the class.
  if (EmbeddedUrl.IsValid()) EmbeddedUrl.ModifyFlag(eKFbxSkipOnWrite, true);
  return true;
}

void KFbxDocumentInfo::Clear() {
  mTitle = mSubject = mAuthor = mKeywords = mRevision = mComment = "";
  mThumbnail = nullptr;
  ResetText(OriginalApplicationName);
  ResetText(OriginalApplicationVendor);
  ResetText(OriginalApplicationVersion);
  ResetText(OriginalFileName);
  ResetDate(OriginalDateTimeGMT);
  ResetText(LastSavedApplicationName);
  ResetText(LastSavedApplicationVendor);
  ResetText(LastSavedApplicationVersion);
  ResetDate(LastSavedDateTimeGMT);
  ResetText(EmbeddedUrl);
}

void KFbxDocumentInfo::Copy(const KFbxObject& other) {
  // The class check makes the cast below valid; another class or the object itself leaves
  // everything unchanged.
  if (!IsSameClass(other) || &other == this) return;
  KFbxObject::Copy(other);
  auto& info = static_cast<const KFbxDocumentInfo&>(other);
  mTitle = info.mTitle;
  mSubject = info.mSubject;
  mAuthor = info.mAuthor;
  mKeywords = info.mKeywords;
  mRevision = info.mRevision;
  mComment = info.mComment;
  // Both objects now refer to the same thumbnail. mOwnerDocument is deliberately not copied, so
  // the target stays tied to its own document.
  mThumbnail = info.mThumbnail;
}

void KFbxDocumentInfo::Destroy(bool recursive, bool dependents) {
  // Done before the base Destroy, while the members can still be read. The document drops its
  // pointer only if it still refers to this object, so a replacement already set there survives.
  if (mOwnerDocument) mOwnerDocument->ForgetDocumentInfo(this);
  mOwnerDocument = nullptr;
  KFbxObject::Destroy(recursive, dependents);
}
