/*
 * Implements a collection that can itself be a member of another document, and that owns a
 * document info object and copies of its take descriptions. Nesting runs through root property
 * connections: SetDocument moves a document between parents, and the path functions climb by
 * GetDocument. The reference queries descend through member documents and compare the documents of
 * instances and their sources, collecting each result once. Animation stack and media video work
 * is handed to functions installed at run time by higher libraries; without them the calls report
 * the missing hook and fail or do nothing.
 */
#include "interchange/base/documents/KFbxDocument.h"

#include "interchange/base/animation/KFbxTakeEntry.h"
#include "interchange/base/documents/KFbxDocumentInfo.h"
#include "interchange/base/objects/KFbxMatchCriterion.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/system/KFbxMissingHooks.h"

#include <functional>

namespace {

// The array is sized by the error count, so a new code needs its text here at the matching
// position; a missing text would leave a null pointer.
const char* const kDocumentErrors[KFbxDocument::eErrorCount] = {
    "Take error.",
    "KFbx object is null.",
    "KFbx object is already owned by the Document.",
    "KFbx object does not belong to the Document.",
    "There is no Off-load peripheral associated to the Document.",
    "Failed to off-load one or more objects.",
};

}  // namespace

KFbxClassHandle KFbxDocument::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxDocument); }

KFbxDocument* KFbxDocument::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxDocument>(ClassId(), manager, name);
}

KFbxDocument* KFbxDocument::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxDocument>(ClassId(), container, name);
}

KFbxDocument::KFbxDocument(KFbxKitManager* manager, const char* name)
    : KFbxCollection(manager, name), mError(kDocumentErrors, eErrorCount) {}

bool KFbxDocument::ConstructProperties(bool firstOfClass) {
  KFbxCollection::ConstructProperties(firstOfClass);
  // Connections to this property make root members; they are separate from the root property's
  // connections, which make ordinary members.
  RootMembers = KFbxProperty::Create(RootProperty(), KFbxGetBuiltInDataType(eDTObject), "SourceObject");
  ActiveAnimStackName = KFbxProperty::Create(RootProperty(), KFbxGetBuiltInDataType(eDTKString), "ActiveAnimStackName");
  return true;
}

bool KFbxDocument::Construct(const KFbxObject* from) {
  KFbxObject::Construct(from);
  KFbxDocumentInfo* info = KFbxDocumentInfo::Create(GetManager(), "");
  SetDocumentInfo(info);
  // The source may be an object of another class, so its info is read only after the class check.
  // The contents are copied, and each document keeps an info object of its own.
  if (from && info && from->Is(ClassId())) {
    const KFbxDocumentInfo* sourceInfo = static_cast<const KFbxDocument*>(from)->GetDocumentInfo();
    if (sourceInfo) info->Copy(*sourceInfo);
  }
  return true;
}

void KFbxDocument::Destroy(bool recursive, bool dependents) {
  // Takes and info are released while the object is still whole, before the base class destroys
  // it.
  DeleteTakeInfos();
  SetDocumentInfo(nullptr);
  KFbxCollection::Destroy(recursive, dependents);
}

void KFbxDocument::Copy(const KFbxObject& other) {
  // Copying a document onto itself would delete its takes before they are read back.
  if (!IsSameClass(other) || &other == this) return;
  KFbxCollection::Copy(other);
  const KFbxDocument& source = static_cast<const KFbxDocument&>(other);
  mPeripheral = source.mPeripheral;
  // The active stack name comes with the property values. Each document
  // owns copies of its take descriptions.
  DeleteTakeInfos();
  for (int i = 0; i < source.mTakeInfos.GetCount(); ++i)
    StoreTakeInfo(*source.mTakeInfos.GetAt(i));
}

KFbxTakeEntry* KFbxDocument::GetTakeInfo(const char* name) const {
  if (!name) return nullptr;
  for (int i = 0; i < mTakeInfos.GetCount(); ++i)
    if (mTakeInfos.GetAt(i)->mName == name) return mTakeInfos.GetAt(i);
  return nullptr;
}

KFbxTakeEntry* KFbxDocument::StoreTakeInfo(const KFbxTakeEntry& take) {
  if (KFbxTakeEntry* stored = GetTakeInfo(take.mName.Text())) {
    // A take of the same name is overwritten in place, so pointers to the stored entry stay valid.
    // The stored entry itself may be passed in, in which case nothing is assigned.
    if (stored != &take) *stored = take;
    return stored;
  }
  KFbxTakeEntry* entry = KFbxNew<KFbxTakeEntry>(take);
  if (!entry) return nullptr;
  // A negative index means the array did not take the entry, which then has no owner and is
  // deleted here.
  if (mTakeInfos.Add(entry) < 0) {
    KFbxDelete(entry);
    return nullptr;
  }
  return entry;
}

void KFbxDocument::DeleteTakeInfos() {
  for (int i = mTakeInfos.GetCount() - 1; i >= 0; --i)
    KFbxDelete(mTakeInfos.GetAt(i));
  mTakeInfos.Clear();
}

void KFbxDocument::SetDocument(KFbxDocument* parent) {
  KFbxDocument* current = GetDocument();
  // Already there: moving out and back in would notify this call again.
  if (current && current == parent) return;
  // The old parent is left before the new one is joined, so the document is not a member of both
  // in between.
  if (current) current->RootProperty().DisconnectSourceObject(this);
  if (parent && !parent->RootProperty().IsConnectedToObject(this)) parent->RootProperty().ConnectSourceObject(this);
}

bool KFbxDocument::ConnectNotify(const KFbxConnectNotice& notice) {
  // Refuses a request to connect a source property that is already connected to the root, which
  // prevents a duplicate link. Other notices get the base class's answer.
  if (notice.kind == KFbxConnectNotice::eRequest && notice.destination && *notice.destination == RootProperty() &&
      notice.source && RootProperty().IsConnectedSrcProperty(*notice.source))
    return false;
  return KFbxCollection::ConnectNotify(notice);
}

bool KFbxDocument::Clear() {
  // Clearing drops the document info along with the members, so the document has none until a new
  // one is set.
  SetDocumentInfo(nullptr);
  return KFbxCollection::Clear();
}

bool KFbxDocument::IsRootMember(const KFbxObject* object) const {
  return object && RootMembers.IsConnectedToObject(object);
}

int KFbxDocument::GetRootMemberCount(KFbxMatchCriterion* criteria) const {
  // Same pattern as the collection's count, but over the connections of RootMembers; the filter is
  // released after its use here too.
  int count = RootMembers.CountSourceObjects(nullptr, criteria);
  if (criteria) criteria->Release();
  return count;
}

KFbxObject* KFbxDocument::GetRootMember(KFbxMatchCriterion* criteria, int index) const {
  KFbxObject* member = RootMembers.GetSourceObject(nullptr, index, criteria);
  if (criteria) criteria->Release();
  return member;
}

KString KFbxDocument::GetPathName(const KFbxObject* object) {
  if (!object) return KString();
  KString path;
  // The recursion puts the outermost document first: an object "x" in document "B" inside document
  // "A" gives "A::B::x". An empty outer path adds no separator, so a lone object gives just its
  // name.
  if (KFbxDocument* document = object->GetDocument()) path = GetPathName(document);
  if (!path.IsEmpty()) path += "::";
  path += object->GetNameWithoutPrefix();
  return path;
}

void KFbxDocument::SetDocumentInfo(KFbxDocumentInfo* info) {
  KFbxDocumentInfo* previous = mDocumentInfo;
  // The member is switched before the old info is deleted, so it never points to a deleted object.
  // Setting the same info again deletes nothing.
  mDocumentInfo = info;
  if (info) info->SetOwnerDocument(this);
  if (previous && previous != info) {
    previous->SetOwnerDocument(nullptr);
    previous->Delete();
  }
}

int KFbxDocument::ForEachMemberContent(int (KFbxObject::*operation)()) {
  KFbxProperty root = RootProperty();
  int count = root.CountSourceObjects();
  // An empty document returns before the peripheral is checked and so records no error.
  if (count == 0) return 0;
  if (!mPeripheral) {
    mError.SetLastErrorWithText(eMissingPeripheral, "");
    return 0;
  }
  int done = 0;
  for (int i = 0; i < count; ++i) {
    // A result of 1 is counted, 0 records an error without stopping the loop, and other results do
    // neither: 1, 0, 1 gives 2 with the error set.
    int result = (root.GetSourceObject(i)->*operation)();
    if (result == 0)
      mError.SetLastErrorWithText(eObjectPeripheralFailure, "");
    else if (result == 1)
      ++done;
  }
  return done;
}

int KFbxDocument::LoadContent() { return ForEachMemberContent(&KFbxObject::LoadContent); }
int KFbxDocument::UnloadContent() { return ForEachMemberContent(&KFbxObject::UnloadContent); }

namespace {

template <typename T> void AddOnce(KPtrArray<T*>& array, T* item) {
  // Null items are dropped here, so callers can pass the result of GetDocument unchecked.
  if (item && array.Find(item) < 0) array.Add(item);
}

KFbxDocument* AsDocument(KFbxObject* object) {
  return object && object->Is(KFbxDocument::ClassId()) ? static_cast<KFbxDocument*>(object) : nullptr;
}

}  // namespace

template <typename Visit> void KFbxDocument::ForEachMember(Visit visit) const {
  KFbxProperty root = RootProperty();
  for (int i = 0; i < root.CountSourceObjects(); ++i)
    visit(root.GetSourceObject(i));
}

// Appends without clearing, so that the recursion into member documents can build one list; the
// public query clears it first.
void KFbxDocument::AddReferencedDocuments(KPtrArray<KFbxDocument*>& documents) const {
  ForEachMember([&](KFbxObject* member) {
    if (KFbxObject* source = member->GetInstanceSource()) AddOnce(documents, source->GetDocument());
    if (KFbxDocument* inner = AsDocument(member)) inner->AddReferencedDocuments(documents);
  });
  // The document can be an instance as well, apart from its members, so its own source is examined
  // too.
  if (KFbxObject* source = GetInstanceSource()) AddOnce(documents, source->GetDocument());
}

void KFbxDocument::AddReferencingDocuments(KPtrArray<KFbxDocument*>& documents) const {
  ForEachMember([&](KFbxObject* member) {
    for (int i = 0; i < member->GetInstanceCount(); ++i)
      AddOnce(documents, member->GetInstance(i)->GetDocument());
    if (KFbxDocument* inner = AsDocument(member)) inner->AddReferencingDocuments(documents);
  });
  for (int i = 0; i < GetInstanceCount(); ++i) {
    KFbxDocument* document = GetInstance(i)->GetDocument();
    if (document != this) AddOnce(documents, document);
  }
}

void KFbxDocument::AddReferencedObjects(const KFbxDocument* referenced, KPtrArray<KFbxObject*>& objects) const {
  ForEachMember([&](KFbxObject* member) {
    KFbxObject* source = member->GetInstanceSource();
    // The source's immediate document is compared, so a source held by a document nested within
    // the referenced one does not match.
    if (source && source->GetDocument() == referenced) AddOnce(objects, source);
    if (KFbxDocument* inner = AsDocument(member)) inner->AddReferencedObjects(referenced, objects);
  });
  KFbxObject* source = GetInstanceSource();
  if (source && source->GetDocument() == referenced) AddOnce(objects, source);
}

int KFbxDocument::GetReferencedDocuments(KPtrArray<KFbxDocument*>& documents) const {
  documents.Clear();
  AddReferencedDocuments(documents);
  return documents.GetCount();
}

int KFbxDocument::GetReferencingDocuments(KPtrArray<KFbxDocument*>& documents) const {
  documents.Clear();
  AddReferencingDocuments(documents);
  return documents.GetCount();
}

int KFbxDocument::GetReferencedObjects(const KFbxDocument* referenced, KPtrArray<KFbxObject*>& objects) const {
  objects.Clear();
  // A null document must be refused: the comparison would otherwise match sources that belong to
  // no document.
  if (!referenced) return 0;
  AddReferencedObjects(referenced, objects);
  return objects.GetCount();
}

int KFbxDocument::GetReferencingObjects(const KFbxDocument* referencing, KPtrArray<KFbxObject*>& objects) const {
  objects.Clear();
  if (!referencing) return 0;
  // The members of the referencing document whose instance source lies here.
  std::function<void(const KFbxDocument*)> walk = [&](const KFbxDocument* document) {
    document->ForEachMember([&](KFbxObject* member) {
      KFbxObject* source = member->GetInstanceSource();
      // The member is collected here, not its source: the result lists the objects that refer to
      // this document's contents.
      if (source && source->GetDocument() == this) AddOnce(objects, member);
      // The walk calls itself for nested documents, which is why it is held in a named
      // std::function captured by reference.
      if (KFbxDocument* inner = AsDocument(member)) walk(inner);
    });
  };
  walk(referencing);
  // The walk finds instances of this document's members; instances of the document itself are
  // checked separately.
  for (int i = 0; i < GetInstanceCount(); ++i)
    if (GetInstance(i)->GetDocument() == referencing) AddOnce(objects, GetInstance(i));
  return objects.GetCount();
}

void KFbxDocument::GetDocumentPath(KFbxObject* object, KPtrArray<KFbxObject*>& path, bool clear) {
  if (clear) path.Clear();
  // The object comes first and the outermost document last, the reverse of the order in
  // GetPathName. With clear false the chain is appended to what the array holds.
  for (KFbxObject* at = object; at; at = at->GetDocument())
    path.Add(at);
}

namespace {

KFbxDocumentAnimationHooks gDocumentAnimationHooks{};

bool HasDocumentAnimationHooks() {
  // This one pointer stands for the whole table: the other hooks are called without a test of
  // their own, so they must be installed together.
  if (gDocumentAnimationHooks.createAnimStack) return true;
  KFbxReportMissingHook("the document animation hooks (KFbxSetDocumentAnimationHooks)",
                        "the animation library installs them");
  return false;
}

}  // namespace

namespace {
void (*gMediaVideos)(KFbxDocument*) = nullptr;
}  // namespace

// Passing null removes the function, after which CreateMediaVideos reports it missing and returns.
void KFbxSetDocumentMediaVideosFunction(void (*function)(KFbxDocument* document)) { gMediaVideos = function; }

void KFbxDocument::CreateMediaVideos(KFbxDocument* document) {
  if (!document) return;
  if (!gMediaVideos) {
    KFbxReportMissingHook("the media video maker (KFbxSetDocumentMediaVideosFunction)",
                          "the scene library installs it");
    return;
  }
  gMediaVideos(document);
}

void KFbxSetDocumentAnimationHooks(const KFbxDocumentAnimationHooks* hooks) {
  // The table is copied by value, so the caller's structure need not outlive the call; null resets
  // every hook.
  gDocumentAnimationHooks = hooks ? *hooks : KFbxDocumentAnimationHooks{};
}

bool KFbxDocument::CreateAnimStack(const char* name) {
  return HasDocumentAnimationHooks() && gDocumentAnimationHooks.createAnimStack(this, name);
}

bool KFbxDocument::RemoveAnimStack(const char* name) {
  return HasDocumentAnimationHooks() && gDocumentAnimationHooks.removeAnimStack(this, name);
}

void KFbxDocument::FillAnimStackNameArray(KPtrArray<KString*>& names) const {
  if (HasDocumentAnimationHooks())
    gDocumentAnimationHooks.fillAnimStackNameArray(this, names);
  else
    names.DeleteStrings();
}

bool KFbxDocument::HasAnimStack(const char* name) const {
  return HasDocumentAnimationHooks() && gDocumentAnimationHooks.hasAnimStack(this, name);
}

bool KFbxDocument::SetTakeInfo(const KFbxTakeEntry& take) {
  // Goes through the animation hook, whereas StoreTakeInfo writes the document's own list directly
  // and works without hooks.
  return HasDocumentAnimationHooks() && gDocumentAnimationHooks.setTakeInfo(this, take);
}
