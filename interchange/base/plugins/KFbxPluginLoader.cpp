#include "interchange/base/plugins/KFbxPluginLoader.h"

#include "interchange/base/objects/KFbxObject.h"
#include "interchange/base/plugins/KFbxPluginLibrary.h"

// KFbxPluginModule -----------------------------------------------------------------

KFbxPluginModule::KFbxPluginModule(const KFbxStringPair& definition, int32_t value)
    : mDefinition(definition), mValue(value) {}

KFbxPluginModule::KFbxPluginModule(const char* name, const char* version, int32_t value)
    : KFbxPluginModule(KFbxStringPair{KString(name), KString(version)}, value) {}

KFbxPluginModule::~KFbxPluginModule() {
  if (mSettings) mSettings->Delete(false, false);
  mSettings = nullptr;
  if (mNode.next) {
    mNode.previous->next = mNode.next;
    mNode.next->previous = mNode.previous;
  }
  mNode = KFbxPluginNode();
}

bool KFbxPluginModule::Initialize(const KFbxPluginContext& context) {
  if (mInitialized) return true;
  mContext = context;
  KFbxObject* settings = KFbxObject::Create(context.manager, "PluginSettings");
  if (mSettings) mSettings->Delete(false, false);
  mSettings = settings;
  mInitialized = SpecificInitialize();
  return mInitialized;
}

bool KFbxPluginModule::Terminate() {
  if (!mInitialized) return false;
  bool stopped = SpecificTerminate();
  mSettings = nullptr;
  mInitialized = false;
  return stopped;
}

// KFbxPluginLoader ---------------------------------------------------------------

KFbxPluginLoader::KFbxPluginLoader() {
  mRing.next = mRing.previous = &mRing;
  mContext.container = this;
}

KFbxPluginLoader::~KFbxPluginLoader() {
  DestroyAll();
  mRing.next = mRing.previous = &mRing;
  DestroyListeners();
}

void KFbxPluginLoader::DestroyAll() {
  while (mRing.next != &mRing)
    mRing.next->owner->DestroyModule();
}

void KFbxPluginLoader::Unlink(KFbxPluginNode& node) {
  node.previous->next = node.next;
  node.next->previous = node.previous;
  node.next = node.previous = nullptr;
}

void KFbxPluginLoader::AddPlugin(KFbxPluginModule* plugin) {
  if (!plugin || plugin->mNode.next) return;
  KFbxPluginNode& node = plugin->mNode;
  node.owner = plugin;
  node.previous = mRing.previous;
  node.next = &mRing;
  mRing.previous->next = &node;
  mRing.previous = &node;
}

void KFbxPluginLoader::RemovePlugin(KFbxPluginModule* plugin) {
  for (KFbxPluginNode* node = mRing.next; node != &mRing; node = node->next) {
    if (node->owner == plugin) {
      Unlink(*node);
      return;
    }
  }
}

int KFbxPluginLoader::GetPluginCount() const {
  int count = 0;
  for (const KFbxPluginNode* node = mRing.next; node != &mRing; node = node->next)
    ++count;
  return count;
}

KFbxPluginModule* KFbxPluginLoader::GetPlugin(int index) const {
  for (const KFbxPluginNode* node = mRing.next; node != &mRing && index >= 0; node = node->next, --index)
    if (index == 0) return node->owner;
  return nullptr;
}

int32_t KFbxPluginLoader::LoadPlugins(const KFbxPluginContext& context) {
  mStatus = eNoPlugin;
  mContext = context;
  if (!mContext.emitter) mContext.emitter = this;
  if (!mContext.container) mContext.container = this;
  Load(mContext);
  KFbxPluginLoader* container = mContext.container;
  KPtrArray<KFbxPluginModule*> failures;
  int count = 0;
  for (KFbxPluginNode* node = container->mRing.next; node != &container->mRing; node = node->next) {
    ++count;
    if (!node->owner->Initialize(mContext)) failures.Add(node->owner);
  }
  if (count > 0)
    mStatus = failures.GetCount() == 0 ? eAllStarted : failures.GetCount() == count ? eAllFailed : eSomeFailed;
  for (int i = 0; i < failures.GetCount(); ++i) {
    container->RemovePlugin(failures.GetAt(i));
    failures.GetAt(i)->DestroyModule();
  }
  return mStatus;
}

void KFbxPluginLoader::UnloadPlugins() {
  if (mStatus == eAllFailed) return;
  KFbxPluginLoader* container = mContext.container;
  for (KFbxPluginNode* node = container->mRing.next; node != &container->mRing; node = node->next)
    node->owner->Terminate();
  container->DestroyAll();
  Unload();
  mStatus = eNoPlugin;
}

bool KFbxPluginLoader::RegisterLibrary(void* library, const KFbxPluginContext& context) {
  auto entry = reinterpret_cast<KFbxPluginRegistrationEntry>(KFbxFindLibrarySymbol(library, kKFbxPluginEntryName));
  if (!entry) return false;
  entry(context.container, library);
  return true;
}

// KFbxPluginDirectoryLoader ---------------------------------------------------------

KFbxPluginDirectoryLoader::KFbxPluginDirectoryLoader(const char* folder, const char* extension)
    // An empty folder is the current one, not the root the joined paths would name.
    : mFolder(folder && *folder ? folder : "."), mExtension(extension) {}

KFbxPluginDirectoryLoader::~KFbxPluginDirectoryLoader() {
  UnloadPlugins();
  mLibraries.Clear();
}

bool KFbxPluginDirectoryLoader::Load(const KFbxPluginContext& context) {
  KStringList names;
  if (!KFbxListLibraryFiles(mFolder.Text(), mExtension.Text(), names)) {
    KFbxDebugTrace("Directory %s cannot be opened!", mFolder.Text());
    return false;
  }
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

void KFbxPluginDirectoryLoader::Unload() {
  for (int i = 0; i < mLibraries.GetCount(); ++i)
    KFbxFreeLibrary(mLibraries.GetAt(i));
  mLibraries.Clear();
}

// KFbxPluginFileLoader -----------------------------------------------------------

KFbxPluginFileLoader::KFbxPluginFileLoader(const char* path) : mPath(path) {}

KFbxPluginFileLoader::~KFbxPluginFileLoader() { UnloadPlugins(); }

bool KFbxPluginFileLoader::Load(const KFbxPluginContext& context) {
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

void KFbxPluginFileLoader::Unload() {
  if (mLibrary && KFbxFreeLibrary(mLibrary)) mLibrary = nullptr;
}
