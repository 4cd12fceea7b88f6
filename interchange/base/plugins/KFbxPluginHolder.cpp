/*
 * Keeps plug-ins in a circular, doubly linked ring whose nodes sit inside the items, and drives
 * them from library loading to unloading. Activate lets the derived holder open its libraries,
 * whose entries call back into AddPlugin, then starts what the container's ring holds. Deactivate
 * stops, disposes and closes, in that order. The container in the context may be another holder,
 * so the ring walked need not belong to the holder that loaded the libraries.
 */
#include "interchange/base/plugins/KFbxPluginHolder.h"

#include "interchange/base/objects/KFbxObject.h"
#include "interchange/base/plugins/KFbxPluginLibrary.h"

// KFbxPluginItem -----------------------------------------------------------------

KFbxPluginItem::KFbxPluginItem(const char* name, const char* version) : mName(name), mVersion(version) {}

// Settings are still held here after a failed start or when Stop was not called, since Stop clears
// the pointer. A linked node takes itself out of the ring, which is what moves DisposeAll forward.
KFbxPluginItem::~KFbxPluginItem() {
  if (mSettings) mSettings->Delete(false, false);
  mSettings = nullptr;
  if (mNode.next) {
    mNode.previous->next = mNode.next;
    mNode.next->previous = mNode.previous;
  }
  mNode = KFbxPluginNode();
}

// After a failed OnStart the item stays unstarted, so another call tries again and replaces the
// settings object of the earlier attempt.
bool KFbxPluginItem::Start(const KFbxPluginContext& context) {
  if (mStarted) return true;
  mContext = context;
  KFbxObject* settings = KFbxObject::Create(context.manager, "PluginSettings");
  if (mSettings) mSettings->Delete(false, false);
  mSettings = settings;
  mStarted = OnStart();
  return mStarted;
}

bool KFbxPluginItem::Stop() {
  if (!mStarted) return false;
  bool stopped = OnStop();
  // Clearing the pointer keeps the destructor from deleting the object later.
  mSettings = nullptr;
  mStarted = false;
  return stopped;
}

// KFbxPluginHolder ---------------------------------------------------------------

KFbxPluginHolder::KFbxPluginHolder() {
  mRing.next = mRing.previous = &mRing;
  mContext.container = this;
}

KFbxPluginHolder::~KFbxPluginHolder() {
  DisposeAll();
  mRing.next = mRing.previous = &mRing;
  DestroyListeners();
}

void KFbxPluginHolder::DisposeAll() {
  // Relies on Dispose running the item's destructor, which unlinks the node; otherwise the same
  // node would stay first and the loop would not end.
  while (mRing.next != &mRing)
    mRing.next->owner->Dispose();
}

void KFbxPluginHolder::Unlink(KFbxPluginNode& node) {
  node.previous->next = node.next;
  node.next->previous = node.previous;
  node.next = node.previous = nullptr;
}

void KFbxPluginHolder::AddPlugin(KFbxPluginItem* plugin) {
  // A non-null next marks a linked node; Unlink sets it back to null, so a removed plug-in can be
  // added again.
  if (!plugin || plugin->mNode.next) return;
  KFbxPluginNode& node = plugin->mNode;
  node.owner = plugin;
  node.previous = mRing.previous;
  node.next = &mRing;
  mRing.previous->next = &node;
  mRing.previous = &node;
}

void KFbxPluginHolder::RemovePlugin(KFbxPluginItem* plugin) {
  for (KFbxPluginNode* node = mRing.next; node != &mRing; node = node->next) {
    if (node->owner == plugin) {
      Unlink(*node);
      return;
    }
  }
}

int KFbxPluginHolder::GetPluginCount() const {
  int count = 0;
  for (const KFbxPluginNode* node = mRing.next; node != &mRing; node = node->next)
    ++count;
  return count;
}

KFbxPluginItem* KFbxPluginHolder::GetPlugin(int index) const {
  for (const KFbxPluginNode* node = mRing.next; node != &mRing && index >= 0; node = node->next, --index)
    if (index == 0) return node->owner;
  return nullptr;
}

int32_t KFbxPluginHolder::Activate(const KFbxPluginContext& context) {
  mStatus = eNoPlugin;
  mContext = context;
  if (!mContext.emitter) mContext.emitter = this;
  if (!mContext.container) mContext.container = this;
  OpenModules(mContext);
  KFbxPluginHolder* container = mContext.container;
  // Failures are collected first because removing a node during the walk would clear the next
  // pointer the loop needs.
  KPtrArray<KFbxPluginItem*> failures;
  int count = 0;
  for (KFbxPluginNode* node = container->mRing.next; node != &container->mRing; node = node->next) {
    ++count;
    if (!node->owner->Start(mContext)) failures.Add(node->owner);
  }
  // With three plug-ins, no failure gives eAllStarted, one gives eSomeFailed and three give
  // eAllFailed; an empty ring keeps eNoPlugin.
  if (count > 0)
    mStatus = failures.GetCount() == 0 ? eAllStarted : failures.GetCount() == count ? eAllFailed : eSomeFailed;
  for (int i = 0; i < failures.GetCount(); ++i) {
    container->RemovePlugin(failures.GetAt(i));
    failures.GetAt(i)->Dispose();
  }
  return mStatus;
}

void KFbxPluginHolder::Deactivate() {
  if (mStatus == eAllFailed) return;
  KFbxPluginHolder* container = mContext.container;
  for (KFbxPluginNode* node = container->mRing.next; node != &container->mRing; node = node->next)
    node->owner->Stop();
  // The libraries close last because the code of the disposed items, destructors included, lives
  // in them.
  container->DisposeAll();
  CloseModules();
  mStatus = eNoPlugin;
}

bool KFbxPluginHolder::RegisterLibrary(void* library, const KFbxPluginContext& context) {
  auto entry = reinterpret_cast<KFbxPluginRegistrationEntry>(KFbxFindLibrarySymbol(library, kKFbxPluginEntryName));
  if (!entry) return false;
  entry(context.container, library);
  return true;
}

// KFbxPluginFolderHolder ---------------------------------------------------------

KFbxPluginFolderHolder::KFbxPluginFolderHolder(const char* folder, const char* extension)
    // An empty folder is the current one, not the root the joined paths would name.
    : mFolder(folder && *folder ? folder : "."), mExtension(extension) {}

KFbxPluginFolderHolder::~KFbxPluginFolderHolder() {
  // Has to run in this destructor: once the base destructor is reached, this class's CloseModules
  // can no longer be called.
  Deactivate();
  mLibraries.Clear();
}

bool KFbxPluginFolderHolder::OpenModules(const KFbxPluginContext& context) {
  KStringList names;
  if (!KFbxListLibraryFiles(mFolder.Text(), mExtension.Text(), names)) return false;
  bool registered = false;
  for (int i = 0; i < names.GetCount(); ++i) {
    KString path = mFolder;
    path += "/";
    path += names.GetStringAt(i);
    void* library = KFbxLoadLibrary(path.Text());
    if (library && RegisterLibrary(library, context)) {
      mLibraries.Add(library);
      registered = true;
      continue;
    }
    // A library without the entry is not a plug-in: unload it at once.
    if (library) KFbxFreeLibrary(library);
    mRefused.Add(path.Text());
  }
  return registered;
}

void KFbxPluginFolderHolder::CloseModules() {
  for (int i = 0; i < mLibraries.GetCount(); ++i)
    KFbxFreeLibrary(mLibraries.GetAt(i));
  mLibraries.Clear();
}

// KFbxPluginFileHolder -----------------------------------------------------------

KFbxPluginFileHolder::KFbxPluginFileHolder(const char* path) : mPath(path) {}

KFbxPluginFileHolder::~KFbxPluginFileHolder() { Deactivate(); }

bool KFbxPluginFileHolder::OpenModules(const KFbxPluginContext& context) {
  if (mLibrary) return false;
  void* library = KFbxLoadLibrary(mPath.Text());
  if (library && RegisterLibrary(library, context)) {
    mLibrary = library;
    return true;
  }
  if (library) KFbxFreeLibrary(library);
  mRefused.Add(mPath.Text());
  return false;
}

void KFbxPluginFileHolder::CloseModules() {
  // When freeing fails the handle is kept, so IsLoaded stays true and OpenModules keeps answering
  // false.
  if (mLibrary && KFbxFreeLibrary(mLibrary)) mLibrary = nullptr;
}
