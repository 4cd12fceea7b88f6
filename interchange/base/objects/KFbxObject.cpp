/*
 * Implements the life of a kit object and its access to names, properties, connections, content
 * and user data. A create function runs the constructor, which fills the private data, and then
 * Construct, which gives the object a property page derived from its class page or from a source
 * object. Delete undoes this by leaving the manager, running Destroy and then the destructor, and
 * freeing the memory. Documents, scenes, libraries and implementations are not stored as members
 * but found among the destinations of the root property. Destroy frees the private data before the
 * destructor runs, so accessors test the pointer and fall back to a neutral answer.
 */
#include "interchange/base/objects/KFbxObject.h"

#include "interchange/base/documents/KFbxDocument.h"
#include "interchange/base/documents/KFbxProcessor.h"
#include "interchange/base/logs/KFbxLogMsg.h"
#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/objects/KFbxPeripheral.h"
#include "interchange/base/properties/KFbxPropertyStore.h"

#include <unordered_map>
#include <atomic>
#include <cstring>

namespace {

std::atomic<uint32_t> gNextUniqueId{0};
bool gSceneTeardown = false;

}  // namespace

// Stored in a raw array that KFbxReallocate grows and KFbxFree releases without running
// constructors or destructors, so it has to stay trivially copyable.
struct KFbxObjectUserDataPair {
  uint32_t key;
  uint32_t value;
};

void KFbxSetSceneTeardown(bool on) { gSceneTeardown = on; }
bool KFbxIsSceneTeardown() { return gSceneTeardown; }

struct KFbxObject::Private {
  // Owned array of userDataCount entries, null until the first SetUserData.
  KFbxObjectUserDataPair* userData = nullptr;
  KFbxKitManager* manager = nullptr;
  // Not owned and possibly stale; GetMainImplementation looks for it among the current
  // destinations before handing it out.
  KFbxObject* mainImplementation = nullptr;
  // Stays invalid until SetRuntimeClassId gives it a valid handle; until then GetRuntimeClassId
  // answers the object's own class.
  KFbxClassHandle runtimeClass;
  KString unusedName;
  KString initialName;
  KString name;
  KString nameSpace;
  uint32_t uniqueId = 0;
  int32_t userDataCount = 0;
  uint32_t flags = 0;
  // Starts at -1, so the first counted change makes it 0.
  int32_t revision = -1;
  uint8_t marked = 0;
  bool selected = false;
  // Number of holds on the loaded content. The constructor sets it to 1 along with the loaded
  // flag, so a new object counts as loaded and held once.
  int16_t contentCount = 0;
};

KFbxClassHandle KFbxObject::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxObject); }

KFbxObject* KFbxObject::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxObject>(ClassId(), manager, name);
}

KFbxObject* KFbxObject::CreateIn(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxObject>(ClassId(), container, name);
}

KFbxObject::KFbxObject(KFbxKitManager* manager, const char* name) {
  mPrivate = KFbxNew<Private>();
  if (!mPrivate) return;
  mPrivate->manager = manager;
  mPrivate->initialName = name ? name : "";
  mPrivate->name = mPrivate->initialName;
  // fetch_add answers the value before the addition, so each constructed object takes its own
  // number even when objects are made on several threads.
  mPrivate->uniqueId = gNextUniqueId.fetch_add(1);
  mPrivate->flags = eContentLoaded;
  mPrivate->contentCount = 1;
}

KFbxObject::~KFbxObject() {
  // Destroy has normally run; an object ended without it still frees its data.
  if (mPrivate) {
    KFbxFree(mPrivate->userData);
    KFbxDelete(mPrivate);
    mPrivate = nullptr;
  }
}

// The object is gone when this returns, so neither the caller nor an override of Destroy may free
// it as well.
void KFbxObject::Delete(bool recursive, bool dependents) {
  if (KFbxKitManager* manager = GetManager()) {
    manager->RemoveObject(this);
    // Neither kept through a clear of the manager's objects nor listed as a
    // scene reference once gone: both would hand the freed object out again.
    manager->RemoveProtected(this);
    manager->RemoveReference(this);
  }
  // The manager is looked up before this call because Destroy frees the data that GetManager
  // reads. Destroy also has to run before the destructor, so that its virtual calls such as
  // GetClassId still reach the derived class.
  Destroy(recursive, dependents);
  this->~KFbxObject();
  // Matches the KFbxAllocate and placement new in KFbxCreateObjectOf, so plain delete would not
  // fit. The address freed is that of the KFbxObject part, which therefore has to lie at the start
  // of the allocated block.
  KFbxFree(this);
}

KFbxKitManager* KFbxObject::GetManager() const { return mPrivate ? mPrivate->manager : nullptr; }

bool KFbxObject::SetRuntimeClassId(const KFbxClassHandle& classId) {
  if (mPrivate) mPrivate->runtimeClass = classId;
  return true;
}

KFbxClassHandle KFbxObject::GetRuntimeClassId() const {
  return mPrivate && mPrivate->runtimeClass.IsValid() ? mPrivate->runtimeClass : GetClassId();
}

// Picks the page to derive from, makes the object its owner, and lets the class add its
// properties. The answer is that of ConstructProperties, so false can also mean that the page
// simply does not become the class page.
bool KFbxObject::Construct(const KFbxObject* from) {
  KFbxClassHandle classId = GetClassId();
  if (!mPrivate || !classId.IsValid()) return false;
  classId.AddInstance();
  // A reference to the class's own slot: assigning to it below sets the class page for the objects
  // that follow.
  KFbxPropertyRef& classRoot = classId.GetRootProperty();
  bool firstOfClass = false;
  KFbxPropertyStore* page = nullptr;
  // A source counts only if this object's class is the source's class or derives from it; with any
  // other source the object silently gets a page derived from the class page. An instance also
  // takes over the source's flags, but its content count stays at 1.
  if (from && from->mRoot.IsValid() && Is(from->GetClassId())) {
    page = KFbxPropertyStore::CreateDerived(from->mRoot.GetRef().store);
    mPrivate->flags = from->GetFlags();
  } else {
    // No class page yet, or the last object of the class has released it, so this object starts a
    // new one and ConstructProperties is told to create the properties rather than look them up.
    if (!classRoot.IsValid()) {
      KFbxPropertyStore* classPage = KFbxPropertyStore::CreateType(classId.GetName(), 0);
      if (!classPage) return false;
      classRoot = KFbxPropertyRef{classPage, 0};
      firstOfClass = true;
    }
    page = KFbxPropertyStore::CreateDerived(classRoot.store);
  }
  if (!page) return false;
  // The owner has to be set before ConstructProperties runs, since code there may ask a property
  // for its object. GetInstance later reads the same pointer back.
  page->SetOwner(this);
  mRoot = KFbxProperty(page, 0);
  bool result = ConstructProperties(firstOfClass);
  // Done only after the class has filled the page, and only for the first object; later objects
  // derive from the class page.
  if (result && firstOfClass) page->Promote();
  return result;
}

bool KFbxObject::ConstructProperties(bool) { return false; }

KString KFbxObject::Localize(const char* id, const char* defaultText) const {
  const KFbxKitManager* manager = GetManager();
  if (manager) return manager->Localize(id, defaultText);
  return KString(defaultText ? defaultText : (id ? id : ""));
}

// Can run twice without harm: the root property and the private data are each reset once released,
// and both blocks test for that. Overrides have to call this version while their own members are
// still usable.
void KFbxObject::Destroy(bool recursive, bool dependents) {
  if (mRoot.IsValid()) {
    if (!KFbxIsSceneTeardown()) {
      // The index moves on only when the source survives. A deleted source drops its own
      // connections in its Destroy, so the next source slides into the same position: with sources
      // A, B, C and A deleted at 0, B is now at 0.
      for (int i = 0; i < mRoot.CountSourceObjects();) {
        KFbxObject* source = mRoot.GetSourceObject(i);
        if (source && KFbxKitManager::ShouldDestroyWith(this, source, recursive))
          source->Delete(recursive, dependents);
        else
          ++i;
      }
      mRoot.DisconnectAllSrcProperty();
      mRoot.DisconnectAllDstProperty();
    }
    // Copied out first, because mRoot is reset while the page still has to be released through the
    // reference.
    KFbxPropertyRef root = mRoot.GetRef();
    root.Release();
    mRoot = KFbxProperty();
    KFbxClassHandle classId = GetClassId();
    // The object's page is released before this point, because it derives from the class page.
    // When the last instance goes, the class page goes too, and the next Construct finds the slot
    // invalid and builds a new one.
    if (classId.IsValid() && classId.RemoveInstance() <= 0) {
      classId.GetRootProperty().Release();
    }
  }
  if (mPrivate) {
    KFbxFree(mPrivate->userData);
    KFbxDelete(mPrivate);
    mPrivate = nullptr;
  }
}

KFbxObject* KFbxObject::Clone(int cloneType, KFbxObject* container) const {
  KFbxKitManager* manager = GetManager();
  if (!manager || (cloneType != 0 && cloneType != 1)) return nullptr;
  // The runtime class selects what is created. For cloneType 1 this object is passed as the
  // source, from which Construct derives the new page; for 0 no source is passed and the values
  // come from Copy alone.
  KFbxObject* clone = manager->CreateObject(GetRuntimeClassId(), GetName(), container, cloneType == 1 ? this : nullptr);
  if (clone) clone->Copy(*this);
  return clone;
}

int KFbxObject::GetRevision(int) const { return mPrivate ? mPrivate->revision : -1; }
bool KFbxObject::GetMarked() const { return mPrivate && mPrivate->marked != 0; }
void KFbxObject::SetMarked(bool marked) {
  if (mPrivate) mPrivate->marked = marked ? 1 : 0;
}

KString KFbxObject::GetUrl() const {
  KFbxProperty url = mRoot.FindChild("Url");
  return url.IsValid() && url.GetTypeCode() == eKFbxString ? url.GetString() : KString();
}

bool KFbxObject::SetUrl(const char* url) {
  KFbxProperty property = mRoot.FindChild("Url");
  // The property is never created here: a class without a string property of this name makes the
  // call answer false and change nothing.
  if (!property.IsValid() || property.GetTypeCode() != eKFbxString) return false;
  KString value(url);
  property.SetValue(&value, eKFbxString);
  return true;
}

void KFbxObject::Copy(const KFbxObject& other) {
  // Copying to itself, from another class, or with either side already destroyed is silently
  // ignored. The name space, flags, user data and connections are not copied.
  if (&other == this || !IsSameClass(other) || !mPrivate || !other.mPrivate) return;
  mPrivate->initialName = other.mPrivate->initialName;
  mPrivate->name = other.mPrivate->name;
  CopyProperties(other);
}

const char* KFbxObject::GetTypeName() const { return GetRuntimeClassId().GetFbxSubTypeName(); }

// Joins a document by connecting to its root property, then takes along the sources of the root
// and of every property that have no document yet. Null only disconnects this object from its
// current document and leaves its sources where they are.
void KFbxObject::SetDocument(KFbxDocument* document) {
  KFbxDocument* current = GetDocument();
  if (!document) {
    if (current) current->RootProperty().DisconnectSourceObject(this);
    return;
  }
  // An object in another document is not moved; it has to be taken out with a null document first.
  if (current && current != document) return;
  // Looked up among this object's destinations: a document's member list may be long.
  bool member = false;
  for (int i = 0, n = mRoot.GetDstPropertyCount(); i < n && !member; ++i)
    member = mRoot.GetDstProperty(nullptr, i) == document->RootProperty();
  // ConnectNotify can lead back here with the same document, and the member test then prevents a
  // second connection.
  if (!member) document->RootProperty().ConnectSourceObject(this);
  for (int i = 0; i < mRoot.CountSourceObjects(); ++i) {
    KFbxObject* source = mRoot.GetSourceObject(i);
    // An object joins before its sources are visited, so in a ring where A is a source of B and B
    // of A, the walk comes back to an object that has a document and stops.
    if (source && !source->GetDocument()) source->SetDocument(document);
  }
  for (KFbxProperty p = GetFirstProperty(); p.IsValid(); p = GetNextProperty(p)) {
    for (int i = 0; i < p.CountSourceObjects(); ++i) {
      KFbxObject* source = p.GetSourceObject(i);
      if (source && !source->GetDocument()) source->SetDocument(document);
    }
  }
}

bool KFbxObject::ConnectNotify(const KFbxConnectNotice& notice) {
  // Reacts only when this object's root is the source end and the other end is also a root.
  // Connecting to a document joins it; connecting to another object joins that object's document,
  // if it has one.
  if (notice.source && *notice.source == mRoot && notice.destination && notice.destination->IsRoot() &&
      notice.kind == KFbxConnectNotice::eConnected) {
    KFbxObject* destination = notice.destination->GetOwnerObject();
    if (destination && destination->Is(KFbxDocument::ClassId())) {
      SetDocument(static_cast<KFbxDocument*>(destination));
    } else if (destination) {
      if (KFbxDocument* document = destination->GetDocument()) SetDocument(document);
    }
  }
  // The revision counts the start of a connection or disconnection, not its completion, so one
  // connection adds 1 rather than 2.
  if (notice.kind == KFbxConnectNotice::eConnecting || notice.kind == KFbxConnectNotice::eDisconnecting)
    IncrementRevision(0);
  return true;
}

int KFbxObject::IncrementRevision(int mode) {
  // Modes other than 0 leave the counter alone and just answer the revision.
  if (mode == 0 && mPrivate) ++mPrivate->revision;
  return GetRevision(mode);
}

bool KFbxObject::PropertyNotify(int code, const KFbxProperty& property) {
  // Only a finished write counts as a change and is announced to listeners. Codes 0 and 2 fall
  // through to true, so this base version never refuses a write.
  if (code == 1) {
    IncrementRevision(0);
    KFbxObjectPropertyChanged event(property);
    Emit(event);
  }
  return true;
}

KFbxPeripheral* KFbxObject::GetContentPeer() const {
  KFbxDocument* document = GetDocument();
  return document ? document->GetContentPeer() : nullptr;
}

bool KFbxObject::IsCompatible(const KFbxObject*, const void*) const { return false; }

// Takes over the message in both branches, so the caller must not use or release it afterwards.
void KFbxObject::SendMessage(KFbxMessage* message) const {
  if (!message) return;
  KFbxKitManager* manager = GetManager();
  KFbxMessageRelay* relay = manager ? manager->GetMessageRelay() : nullptr;
  if (relay)
    relay->EmitAndRelease(message);
  else
    message->Release();
}

int KFbxObject::LoadContent() {
  KFbxPeripheral* peer = GetPeripheral();
  if (!peer || !mPrivate) return 0;
  // With a new object the count is 1 and the content is loaded, so a first call does not ask the
  // peer to load, answers 2 and raises the count to 2.
  int result = 2;
  if (!IsContentLoaded()) {
    if (!peer->LoadContent(this)) return 0;
    result = 1;
  }
  SetFlag(eContentLoaded, true);
  ++mPrivate->contentCount;
  return result;
}

int KFbxObject::UnloadContent() {
  KFbxPeripheral* peer = GetPeripheral();
  if (!peer || !mPrivate) return 0;
  if (!IsContentLoaded()) return 2;
  // Each call gives back one hold, and the content goes only with the last. From a count of 2 the
  // first call lowers it to 1 and answers 0; the second asks the peer and, if it agrees, sets the
  // count to 0 and answers 1.
  if (mPrivate->contentCount > 1) {
    --mPrivate->contentCount;
    return 0;
  }
  // A refusal leaves the count, the flag and the content as they were, so the call can be
  // repeated. ContentClear runs only once the peer has agreed.
  if (!peer->UnloadContent(this)) return 0;
  mPrivate->contentCount = 0;
  ContentClear();
  SetFlag(eContentLoaded, false);
  return 1;
}

void KFbxObject::AddContentRef() {
  if (mPrivate) ++mPrivate->contentCount;
}

void KFbxObject::ReleaseContentRef() {
  if (mPrivate && mPrivate->contentCount > 0) --mPrivate->contentCount;
}

bool KFbxObject::HasContentRefs() const { return mPrivate && mPrivate->contentCount > 0; }

bool KFbxObject::GetSelected() const { return mPrivate && mPrivate->selected; }

void KFbxObject::SetSelected(bool selected) {
  if (mPrivate) mPrivate->selected = selected;
}

uint32_t KFbxObject::GetUniqueId() const { return mPrivate ? mPrivate->uniqueId : 0; }

void KFbxObject::SetFlag(uint32_t mask, bool on) {
  if (mPrivate) mPrivate->flags = on ? (mPrivate->flags | mask) : (mPrivate->flags & ~mask);
}

uint32_t KFbxObject::GetFlags() const { return mPrivate ? mPrivate->flags : 0; }

void KFbxObject::SetFlags(uint32_t flags) {
  if (mPrivate) mPrivate->flags = flags;
}

void KFbxObject::SetName(const char* name) {
  if (mPrivate) mPrivate->name = name ? name : "";
}

// The text belongs to the stored name, so the pointer should not be kept across a rename or
// Destroy.
const char* KFbxObject::GetName() const { return mPrivate ? mPrivate->name.Text() : ""; }

void KFbxObject::SetInitialAndCurrentName(const char* name) {
  if (mPrivate) {
    mPrivate->initialName = name ? name : "";
    mPrivate->name = mPrivate->initialName;
  }
}

const char* KFbxObject::GetInitialName() const { return mPrivate ? mPrivate->initialName.Text() : ""; }

void KFbxObject::SetNameSpace(const KString& nameSpace) {
  if (mPrivate) mPrivate->nameSpace = nameSpace;
}

KString KFbxObject::GetNameSpace() const { return mPrivate ? mPrivate->nameSpace : KString(); }

KString KFbxObject::GetNameOnly() const {
  if (!mPrivate) return KString();
  KString name = mPrivate->name;
  if (mPrivate->nameSpace.IsEmpty()) return name;
  int at = name.Find(mPrivate->nameSpace.Text());
  if (at < 0) return name;
  // Cuts the name space out where it is found, then drops the first character left, taken to be
  // the separator. Name "ns:Cube" with name space "ns" leaves ":Cube" and gives "Cube". A name
  // that does not contain the name space comes back whole.
  KString rest = name.Left(at) + name.Mid(at + mPrivate->nameSpace.GetLen());
  return rest.IsEmpty() ? rest : rest.Mid(1);
}

KStringList KFbxObject::GetNameSpaceArray(char separator) const {
  KStringList parts;
  KString rest = GetNameSpace();
  if (rest.IsEmpty()) return parts;
  // Cuts from the right: "a:b:c" with ':' adds "c", then "b", and the loop ends with "a" left,
  // which is added after it.
  for (int at = rest.FindLastChar(separator); at >= 0; at = rest.FindLastChar(separator)) {
    parts.Add(rest.Mid(at + 1).Text());
    rest = rest.Left(at);
  }
  parts.Add(rest.Text());
  return parts;
}

const char* KFbxObject::GetNamePrefix() const { return GetRuntimeClassId().GetObjectNamePrefix(); }

KString KFbxObject::GetNameWithPrefix() const {
  KString result(GetNamePrefix());
  result += GetName();
  return result;
}

const char* KFbxObject::StripPrefix(const char* text) {
  if (!text) return "";
  // Only the first "::" counts, so "A::B::C" gives "B::C". The answer points into the given text
  // and is valid only as long as that text is.
  const char* separator = std::strstr(text, "::");
  return separator ? separator + 2 : text;
}

const char* KFbxObject::StripToLastColon(const char* text) {
  if (!text) return "";
  const char* colon = std::strrchr(text, ':');
  return colon ? colon + 1 : text;
}

void KFbxObject::SetUserData(uint32_t key, uint32_t value) {
  if (!mPrivate) return;
  // A known key is overwritten in place, so keys stay unique and GetUserData can stop at its first
  // match.
  for (int i = 0; i < mPrivate->userDataCount; ++i) {
    if (mPrivate->userData[i].key == key) {
      mPrivate->userData[i].value = value;
      return;
    }
  }
  auto* grown = static_cast<KFbxObjectUserDataPair*>(
      KFbxReallocate(mPrivate->userData, sizeof(KFbxObjectUserDataPair) * size_t(mPrivate->userDataCount + 1)));
  // The result is held apart until it is known to be good; a failed growth keeps the old array and
  // count and drops the new pair.
  if (!grown) return;
  mPrivate->userData = grown;
  grown[mPrivate->userDataCount++] = {key, value};
}

uint32_t KFbxObject::GetUserData(uint32_t key) const {
  if (!mPrivate) return 0;
  for (int i = 0; i < mPrivate->userDataCount; ++i)
    if (mPrivate->userData[i].key == key) return mPrivate->userData[i].value;
  // A missing key gives 0, just like a key stored with the value 0, so callers cannot tell the two
  // apart.
  return 0;
}

KFbxDocument* KFbxObject::GetDocument() const {
  KFbxClassHandle documentClass = KFbxDocument::ClassId();
  return static_cast<KFbxDocument*>(mRoot.GetDestinationObject(&documentClass, 0));
}

KFbxDocument* KFbxObject::GetRootDocument() const {
  KFbxDocument* document = GetDocument();
  if (!document)
    return Is(KFbxDocument::ClassId()) ? static_cast<KFbxDocument*>(const_cast<KFbxObject*>(this)) : nullptr;
  // Climbs from document to containing document until one has none. This relies on documents not
  // containing each other in a ring, as the loop has no other end.
  while (KFbxDocument* parent = document->GetDocument())
    document = parent;
  return document;
}

KFbxObject* KFbxObject::GetScene() const {
  KFbxClassHandle scene = KFbxKernelClassId(eKFbxClass_KFbxScene);
  return mRoot.GetDestinationObject(&scene, 0);
}

KFbxObject* KFbxObject::GetDestinationScene(int index) const {
  KFbxClassHandle scene = KFbxKernelClassId(eKFbxClass_KFbxScene);
  return mRoot.GetDestinationObject(&scene, index);
}

bool KFbxObject::UnlinkImplementation(KFbxObject* implementation) {
  // Clears the main implementation before the connection goes, even if the disconnect then answers
  // false.
  if (mPrivate && mPrivate->mainImplementation == implementation) mPrivate->mainImplementation = nullptr;
  return DisconnectDstObject(implementation);
}

bool KFbxObject::SetMainImplementation(KFbxObject* implementation) {
  if (!mPrivate || !implementation || !mRoot.IsConnectedDstObject(implementation)) return false;
  mPrivate->mainImplementation = implementation;
  return true;
}

KFbxObject* KFbxObject::GetMainImplementation() const {
  // A main implementation unlinked or deleted elsewhere no longer counts
  // (compared by address only: it may be gone).
  KFbxObject* main = mPrivate ? mPrivate->mainImplementation : nullptr;
  for (int i = 0; main && i < mRoot.CountDestinationObjects(); ++i)
    if (mRoot.GetDestinationObject(i) == main) return main;
  return nullptr;
}

int KFbxObject::CountImplementations(const KFbxImplementationFilter* filter) const {
  KFbxClassHandle implementation = KFbxKernelClassId(eKFbxClass_KFbxImplementation);
  const int count = mRoot.CountDestinationObjects(&implementation);
  if (!filter) return count;
  int accepted = 0;
  for (int i = 0; i < count; ++i)
    if (filter->Accept(mRoot.GetDestinationObject(&implementation, i))) ++accepted;
  return accepted;
}

KFbxObject* KFbxObject::GetImplementation(int index, const KFbxImplementationFilter* filter) const {
  KFbxClassHandle implementation = KFbxKernelClassId(eKFbxClass_KFbxImplementation);
  if (!filter) return mRoot.GetDestinationObject(&implementation, index);
  if (index < 0) return nullptr;
  for (int i = 0, n = mRoot.CountDestinationObjects(&implementation); i < n; ++i) {
    KFbxObject* candidate = mRoot.GetDestinationObject(&implementation, i);
    // The index is lowered only for accepted candidates, because && skips the second test
    // otherwise. With index 1 and a filter accepting candidates 0 and 2, candidate 0 lowers it to
    // 0, candidate 1 is passed over and candidate 2 is answered.
    if (filter->Accept(candidate) && index-- == 0) return candidate;
  }
  return nullptr;
}

KFbxObject* KFbxObject::GetOwnerLibrary() const {
  KFbxClassHandle library = KFbxKernelClassId(eKFbxClass_KFbxLibrary);
  return mRoot.GetDestinationObject(&library, 0);
}

namespace {
KFbxObject* CastTo(KFbxObject* object, EKFbxKernelClass row) {
  KFbxClassHandle classId = KFbxKernelClassId(row);
  // A class whose handle is not valid gives null for every object.
  return object && classId.IsValid() && object->Is(classId) ? object : nullptr;
}
}  // namespace

KFbxObject* KFbxCastToNode(KFbxObject* object) { return CastTo(object, eKFbxClass_KFbxNode); }
KFbxObject* KFbxCastToTexture(KFbxObject* object) { return CastTo(object, eKFbxClass_KFbxTexture); }
KFbxObject* KFbxCastToSurfaceMaterial(KFbxObject* object) { return CastTo(object, eKFbxClass_KFbxSurfaceMaterial); }

bool KFbxObject::IsInstance() const { return mRoot.GetRef().IsInstancePage(); }

// Instances are tracked by the property pages, not by the objects: the source is found through the
// page this one derives from, and the instances through the pages derived from this one.
KFbxObject* KFbxObject::GetInstanceSource() const {
  return static_cast<KFbxObject*>(mRoot.GetRef().GetInstanceSource());
}

int KFbxObject::GetInstanceCount() const { return mRoot.GetRef().GetDerivedCount(); }

KFbxObject* KFbxObject::GetInstance(int index) const {
  return static_cast<KFbxObject*>(mRoot.GetRef().GetDerivedOwner(index));
}

KFbxProperty KFbxObject::GetClassRootProperty() const {
  KFbxClassHandle classId = GetClassId();
  return classId.IsValid() ? KFbxProperty(classId.GetRootProperty()) : KFbxProperty();
}

void KFbxObject::SetClassRootProperty(const KFbxProperty& property) {
  KFbxClassHandle classId = GetClassId();
  // Writes into the class's own slot, so objects constructed afterwards derive from this page;
  // existing objects keep theirs.
  if (classId.IsValid()) classId.GetRootProperty() = property.GetRef();
}

KFbxProperty KFbxObject::FindProperty(const char* path, bool caseSensitive) const {
  return mRoot.FindHierarchical(path, caseSensitive);
}

KFbxProperty KFbxObject::FindPropertyByName(const char* name, bool caseSensitive) const {
  return mRoot.FindChild(name, caseSensitive);
}

KFbxProperty KFbxObject::FindPropertyOfType(const char* name, const KFbxDataType& type, bool caseSensitive) const {
  if (!name) return KFbxProperty();
  // Names may repeat among children of different types, so every child is looked at.
  for (KFbxProperty child = mRoot.GetChild(); child.IsValid(); child = child.GetSibling()) {
    if (child.GetDataType() != type) continue;
    const KString childName = child.GetName();
    const int order =
        caseSensitive ? std::strcmp(childName.Text(), name) : KFbxCompareIgnoreCase(childName.Text(), name);
    if (order == 0) return child;
  }
  return KFbxProperty();
}

KFbxProperty KFbxObject::GetConnectedProperty(int index) const {
  // Plain properties only: the root properties among the destinations are
  // the object's connections to other objects (its layer, its scene).
  const int count = mRoot.GetDstPropertyCount();
  for (int i = 0, found = 0; i < count && index >= 0; ++i) {
    KFbxProperty property = mRoot.GetDstProperty(nullptr, i);
    if (!property.IsValid() || property.IsRoot()) continue;
    // Counts plain properties only. With destinations scene root, X, Y and index 1, the root is
    // skipped, X raises found to 1, and Y is answered.
    if (found++ == index) return property;
  }
  return KFbxProperty();
}

KFbxProperty KFbxObject::GetFirstProperty() const { return KFbxProperty(mRoot.GetRef().GetFirstDescendant()); }

// Steps through all descendants, nested ones included, and uses the root as the bound where the
// walk ends. The property passed in has to belong to this object.
KFbxProperty KFbxObject::GetNextProperty(const KFbxProperty& property) const {
  return KFbxProperty(property.GetRef().GetNextDescendant(mRoot.GetRef()));
}

// Walks the whole tree on each call, so it is better not used as a loop condition.
int KFbxObject::GetPropertyCount() const {
  int count = 0;
  for (KFbxProperty p = GetFirstProperty(); p.IsValid(); p = GetNextProperty(p))
    ++count;
  return count;
}

void KFbxObject::CopyPropertyTree(const KFbxProperty& target, const KFbxProperty& source) {
  if (!target.IsValid() || !source.IsValid()) return;
  // One pass over the source's descendants in id order (a child's id follows
  // its parent's, siblings keep their order): each is copied under its
  // parent's copy. Walking child lists instead costs a pass over the page per
  // property. References and what lies under them are not copied.
  std::unordered_map<int32_t, KFbxProperty> copies{{source.GetRef().id, target}};
  const KFbxPropertyRef& top = source.GetRef();
  for (KFbxPropertyRef ref = top.GetFirstDescendant(); ref.IsValid(); ref = ref.GetNextDescendant(top)) {
    auto parent = copies.find(ref.GetParent().id);
    // References are never entered in the map, so a property below one finds no parent here and is
    // skipped, and so in turn is whatever lies under it.
    if (parent == copies.end()) continue;
    const KFbxProperty p(ref);
    if (p.GetTypeCode() == eKFbxReference) continue;
    KFbxProperty child = parent->second.FindChild(p.GetName().Text());
    // A child that already exists in the target, such as one from its class page, is reused and
    // only its value is overwritten.
    if (!child.IsValid()) child = KFbxProperty::CreateLike(parent->second, p, false);
    child.CopyValue(p);
    copies.emplace(ref.id, child);
  }
}

void KFbxObject::CopyProperties(const KFbxObject& from) {
  if (!mRoot.IsValid() || !from.mRoot.IsValid()) return;
  // Without the index every lookup by name walks the object's properties.
  const KFbxPropertyRef& target = mRoot.GetRef();
  const bool indexed = target.HasNameIndex();
  if (!indexed) target.BeginNameIndex();
  CopyPropertyTree(mRoot, from.mRoot);
  // Ended only if it was begun here, so a caller that set up the index for several steps still has
  // it afterwards.
  if (!indexed) target.EndNameIndex();
}

bool KFbxObject::IsEqual(const KFbxObject& other) const {
  // Comparing counts first lets the loop below end on both sides together, and an extra property
  // in the other object cannot go unnoticed.
  if (!IsSameClass(other) || GetPropertyCount() != other.GetPropertyCount()) return false;
  KFbxProperty a = GetFirstProperty();
  KFbxProperty b = other.GetFirstProperty();
  for (; a.IsValid() && b.IsValid(); a = GetNextProperty(a), b = other.GetNextProperty(b)) {
    if (a.GetTypeCode() == eKFbxReference) continue;
    // Objects of one class usually list their properties in the same order, which makes this the
    // cheap path. When the names at one position differ, the property is looked up by its full
    // path instead, and its data type has to match as well.
    if (a.GetName() == b.GetName()) {
      if (!a.CompareValue(b)) return false;
      continue;
    }
    KFbxProperty match = other.FindProperty(a.GetHierarchicalName().Text());
    if (!match.IsValid() || match.GetDataType() != a.GetDataType() || !a.CompareValue(match)) return false;
  }
  return true;
}

void KFbxObject::ClearConnections() {
  if (mRoot.IsValid()) mRoot.GetRef().ClearPointConnections();
}
