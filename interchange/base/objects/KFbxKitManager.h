#pragma once
// KFbxKitManager: root of the interchange kit. Every object is created through a
// manager and recorded by it, in one object list and typed lists (nodes,
// textures, clusters, scenes, documents, materials). The first manager of a
// process sets up the process-wide tables (classes, data types, curve pools)
// and the last one destroyed tears them down. A manager and its objects are used
// from one thread; managers are created and destroyed from one thread.

#include "interchange/base/memory/KOrderedSet.h"
#include "interchange/base/memory/KPtrArray.h"
#include "interchange/base/objects/KFbxClassHandle.h"
#include "interchange/base/objects/KFbxError.h"
#include "interchange/base/objects/KFbxObject.h"
#include "interchange/base/properties/KFbxDataType.h"

#include <cstdint>
#include <unordered_set>

class KFbxDocument;
class KFbxLibrary;
class KFbxLocalizationManager;
class KFbxMessageRelay;
class KFbxXRefManager;  // defined by the IO library (interchange/io)
class KFbxEventRecord;
class KFbxPluginLoader;
class KFbxListenerList;
class KFbxNoticeLog;
class KFbxPreviewCache;
class KFbxPluginModule;
class KFbxIOFormatRegistry;  // defined by the IO library (interchange/io)
class KFbxIOSettings;        // defined by the IO library (interchange/io)

// Ids of the kit's classes, in registration order.
enum EKFbxKernelClass {
#define KFBX_CLASS(id, name, parent, fbx, sub, prefix, create) eKFbxClass_##id,
#define KFBX_STEP(step)
#include "interchange/base/objects/generated/KFbxClassTable.inc"
#undef KFBX_STEP
#undef KFBX_CLASS
  eKFbxKernelClassCount
};

// The class-id variable of a kernel class (the null handle while no manager
// has registered the classes).
KFbxClassHandle KFbxKernelClassId(EKFbxKernelClass row);
// Registration name of a row.
const char* KFbxKernelClassName(EKFbxKernelClass row);

// Create function of a class whose implementation is not available: answers
// null, so creating such an object fails cleanly.
KFbxObject* KFbxCreateUnavailable(KFbxKitManager* manager, const char* name, const KFbxObject* source,
                                  const char* fbxType, const char* fbxSubType);
// Installs the create function that the registration pass gives a kernel class
// (kept for every later pass of the process; null restores the default).
void KFbxSetKernelCreateFunction(EKFbxKernelClass row, KFbxCreateObjectFunction create);

// Registers the curve filter classes (the base filter, then the nine filters)
// at their place in the registration pass; answers false to stop the pass.
using KFbxCurveFilterRegistration = void (*)(KFbxKitManager* manager);
// Replaces the registration of the curve filter classes (null restores the
// default, which registers them with KFbxCreateUnavailable).
void KFbxSetCurveFilterRegistration(KFbxCurveFilterRegistration registration);
// True when a library installed its curve filter registration; without one a
// curve filter cannot be created and asking for one reports the missing hook.
bool KFbxHasCurveFilterRegistration();

// Creation hook of each manager's reader and writer format registry. The IO
// library, which lies above this one, installs it; without it a manager has no
// registry. create answers the new registry or null; destroy releases it.
using KFbxIOFormatRegistryCreate = KFbxIOFormatRegistry* (*)();
using KFbxIOFormatRegistryDestroy = void (*)(KFbxIOFormatRegistry* registry);
// Takes effect for managers constructed afterwards; a manager destroys its
// registry with the destroy function it was created with.
void KFbxSetIOFormatRegistryHooks(KFbxIOFormatRegistryCreate create, KFbxIOFormatRegistryDestroy destroy);
bool KFbxHasIOFormatRegistryHooks();

// The manager's external-reference table, made by the IO library (which lies
// above this one) through these hooks; without them a manager has no table and
// KFbxResolveXRef / KFbxFindXRefFile report the missing hook and answer false.
struct KFbxXRefHooks {
  KFbxXRefManager* (*create)();
  void (*destroy)(KFbxXRefManager* table);
  // Resolves a referenced path against a document (null allowed) to an
  // existing file; out is the found path.
  bool (*resolve)(const KFbxXRefManager* table, const char* path, KFbxDocument* document, KString& out);
  // The first file whose name begins with name and has the extension.
  bool (*findFile)(const KFbxXRefManager* table, const char* name, const char* extension, KFbxDocument* document,
                   KString& out);
};
// Copied; null removes them. Takes effect for managers constructed afterwards.
void KFbxSetXRefHooks(const KFbxXRefHooks* hooks);
bool KFbxHasXRefHooks();
// Through the manager's table; false (out cleared) for a null manager or path,
// or when the hooks are missing.
bool KFbxResolveXRef(const KFbxKitManager* manager, const char* path, KFbxDocument* document, KString& out);
bool KFbxFindXRefFile(const KFbxKitManager* manager, const char* name, const char* extension, KFbxDocument* document,
                      KString& out);

// Makes the missing bind poses of a scene (needs poses, skins and clusters,
// which lie above this library); the geometry library installs it
// (KFbxGeometrySceneHooks.cpp). Answers false for a null or non-scene object.
using KFbxMissingBindPosesHook = bool (*)(KFbxKitManager* manager, KFbxObject* scene);
void KFbxSetMissingBindPosesHook(KFbxMissingBindPosesHook hook);
bool KFbxHasMissingBindPosesHook();

// The kit's file format version: 7200, with 7, 2 and 0 (null pointers allowed).
int KFbxGetFileFormatVersion(int* major, int* minor, int* revision);

class KFbxKitManager {
public:
  // Null when the manager cannot be allocated.
  static KFbxKitManager* Create();
  // Runs the destructor and frees the manager.
  virtual void Destroy();
  virtual int GetUserValue() const { return mUserValue; }
  virtual void SetUserValue(int value) { mUserValue = value; }
  virtual ~KFbxKitManager();
  // Deletes every recorded object except the protected ones and those whose
  // runtime class is exactly one of keep (may be null); with
  // releaseNotification the user notification goes too (pointer null).
  virtual void DestroyAllObjects(const KPtrArray<KFbxClassRecord*>* keep, bool releaseNotification);

  // The first live manager of the process; never a destroyed one.
  static KFbxKitManager* GetDefaultManager();
  static int GetManagerCount();

  // Objects.
  KFbxObject* CreateObject(const KFbxClassHandle& classId, const char* name, KFbxObject* container = nullptr,
                           const KFbxObject* source = nullptr);
  KFbxObject* CreateObjectInContainer(KFbxObject* container, const KFbxClassHandle& classId, const char* name) {
    return CreateObject(classId, name, container);
  }
  void AddObject(KFbxObject* object);
  void RemoveObject(KFbxObject* object);
  // The single operation for each object in array order.
  void AddObjects(const KPtrArray<KFbxObject*>& objects);
  void RemoveObjects(const KPtrArray<KFbxObject*>& objects);
  int GetObjectCount() const {
    FlushRemoved(eObjects);
    return mObjects.GetCount();
  }
  KFbxObject* GetObject(int index) const {
    FlushRemoved(eObjects);
    return mObjects.GetAt(index);
  }
  int GetProtectedCount() const { return mProtected.GetCount(); }
  KFbxObject* GetProtected(int index) const { return mProtected.GetAt(index); }
  void BeginObjectRemovalBatch() { ++mRemovalBatchDepth; }
  void EndObjectRemovalBatch();
  int GetObjectRemovalBatchDepth() const { return mRemovalBatchDepth; }
  // The kit's names of the two above.
  void BeginDeferredRemoval() { BeginObjectRemovalBatch(); }
  void EndDeferredRemoval() { EndObjectRemovalBatch(); }
  // Drops the queued objects from the list, which keeps the order of the
  // others, and empties the queue.
  static void CompactObjectList(KPtrArray<KFbxObject*>& list, KPtrArray<KFbxObject*>& queue);
  // The kit's rule for a connected source of a destroyed object: a node
  // takes its child nodes when recursive, its node attribute when fewer than
  // two nodes use it, its constraints and deformers; a geometry its deformers
  // and weighted maps; a skin its clusters; a scene every source. KFbxObject's
  // Destroy applies it to each connected source.
  static bool ShouldDestroyWith(const KFbxObject* owner, const KFbxObject* source, bool recursive);

  // Typed lists; 0 or null for a null manager.
  static int GetSceneCount(const KFbxKitManager* manager);
  static KFbxObject* GetScene(const KFbxKitManager* manager, int index);
  static int GetNodeCount(const KFbxKitManager* manager);
  static KFbxObject* GetNode(const KFbxKitManager* manager, int index);
  static int GetDocumentCount(const KFbxKitManager* manager);
  static KFbxDocument* GetDocument(const KFbxKitManager* manager, int index);

  // Classes.
  KFbxClassHandle RegisterClass(const char* name, const KFbxClassHandle& parent, KFbxCreateObjectFunction create,
                                const char* fbxType = nullptr, const char* fbxSubType = nullptr);
  void UnregisterClass(const KFbxClassHandle& classId);
  static KFbxClassHandle FindClass(const char* name);
  KFbxClassHandle FindClassByFbxType(const char* fbxType, const char* fbxSubType) const;
  static KFbxClassHandle GetNextClass(const KFbxClassHandle& classId);
  // Enters a record made elsewhere into the class set (the set owns it from
  // then on; a record whose name is taken is left out). False for a null handle.
  bool AddClassRecord(const KFbxClassHandle& classId);
  // Replaces the class's create function (null: the class cannot be created).
  KFbxClassHandle SetClassCreateFunction(const KFbxClassHandle& classId, KFbxCreateObjectFunction create);
  // The class before classId in name order; the last class for a null handle;
  // a null handle when there is none.
  static KFbxClassHandle PreviousClass(const KFbxClassHandle& classId);
  static int GetClassCount();

  // Data types (the process-wide data-type registry).
  // Constructs the type into out and, when valid, registers it under its name.
  KFbxDataType& RegisterDataType(KFbxDataType& out, const char* name, int code);
  KFbxDataType FindDataType(const char* name) const;
  int GetDataTypeCount() const { return KFbxGetDataTypeCount(); }
  KFbxDataType GetDataType(int index) const { return KFbxGetDataType(index); }

  // The libraries made at start-up: "Fbx Libraries" and its two sources
  // "Fbx System Libraries" and "Fbx User   Libraries".
  KFbxLibrary* GetRootLibrary() const { return mRootLibrary; }
  KFbxLibrary* GetSystemLibrary() const { return mSystemLibrary; }
  KFbxLibrary* GetUserLibrary() const { return mUserLibrary; }

  // Scene references: kept by DestroyAllObjects like the libraries.
  // AddReference answers the index in the reference list (-1 for null).
  int AddReference(KFbxObject* reference);
  // Removes the first equal entry from the reference list (false when absent).
  bool RemoveReference(KFbxObject* reference);
  // Removes the first equal entry from the kept objects.
  bool RemoveProtected(KFbxObject* object);
  int GetReferenceCount() const { return mReferences.GetCount(); }
  KFbxObject* GetReference(int index) const { return mReferences.GetAt(index); }

  // Adds one bind pose "VornickBindPose" to the scene for every skinned node
  // of it that no bind pose covers (nor one of another node sharing its
  // geometry), from the clusters of its first skin. Through the installed
  // hook; without it the missing hook is reported and the answer is false.
  // False for a null scene.
  bool CreateMissingBindPoses(KFbxObject* scene);

  // The external-reference table (null without the IO library's hooks).
  KFbxXRefManager* GetXRefManager() const { return mXRefManager; }
  // The message relay, made on first request (null when memory runs out).
  KFbxMessageRelay* GetMessageRelay();
  // Translation sources (the libraries' localisation managers, not owned).
  void AddTranslationSource(KFbxLocalizationManager* source);
  void RemoveTranslationSource(KFbxLocalizationManager* source);
  // The kit's names of the two above.
  void AddLocalization(KFbxLocalizationManager* source) { AddTranslationSource(source); }
  void RemoveLocalization(KFbxLocalizationManager* source) { RemoveTranslationSource(source); }
  int GetTranslationSourceCount() const { return mTranslationSources.GetCount(); }
  // The translation from the first source whose current table knows the text
  // (an empty text is known by none); else the default, else the text.
  KString Localize(const char* text, const char* defaultText = nullptr) const;
  // Every source reads the XLIFF file into its current table; true only with
  // at least one source and every read succeeding.
  bool LoadTranslations(const char* path);

  // The manager's own option tree (a kit object of the IO library; not owned).
  KFbxObject* GetIOSettings() const { return mIOSettings; }
  void SetIOSettings(KFbxObject* settings) { mIOSettings = settings; }

  KFbxError& GetErrorObject() { return mError; }
  int GetLastErrorID() const { return mError.GetLastErrorID(); }
  const char* GetLastErrorString() const { return mError.GetLastErrorText(); }
  // The manager's format registry (owned); null while no IO library installed
  // its creation hook.
  KFbxIOFormatRegistry* GetIOFormatRegistry() const { return mIOFormatRegistry; }
  // The skeleton of every new option tree, defined by the IO library: under
  // the root (import: "Import", else "Export") its groups, the options common
  // to every format (each block only when its group is present; an option
  // already present is left as it is) and the "AdvOptGrp|FileFormat" group the
  // formats hang their own groups under. Readers and writers look these
  // options up by path.
  void AddIOSettingsGroups(KFbxIOSettings& settings, bool import);
  void AddImportGroups(KFbxIOSettings& settings);
  void AddExportGroups(KFbxIOSettings& settings);
  void AddImportCommonOptions(KFbxIOSettings& settings);
  void AddExportCommonOptions(KFbxIOSettings& settings);
  void AddImportFileFormatGroup(KFbxIOSettings& settings);
  void AddExportFileFormatGroup(KFbxIOSettings& settings);
  // The format registry's groups of every reader (writer); nothing without a
  // registry. Defined by the IO library.
  void FillReaderIOSettings(KFbxIOSettings* settings);
  void FillWriterIOSettings(KFbxIOSettings* settings);

  // Plug-ins. The loading operations make a loader, load its plug-ins and
  // keep it whatever the outcome; they answer false when every module failed
  // to initialise.
  bool LoadPluginDirectory(const char* folder, const char* extension);
  bool LoadPluginFile(const char* path);
  // The same for a loader made with KFbxNew (in-process registration); the
  // manager owns it from now on. False for null.
  bool AddPluginLoader(KFbxPluginLoader* loader);
  // Unloads and deletes every loader, in load order; true.
  bool UnloadPlugins();
  // Sends the event through every loader's emitter, loaders in load order,
  // reaching the handlers its modules registered for the event's type.
  void EmitPluginEvent(const KFbxEventRecord& event) const;
  int GetPluginLoaderCount() const { return mPluginLoaders.GetCount(); }
  KFbxPluginLoader* GetPluginLoader(int index) const { return mPluginLoaders.GetAt(index); }
  // Clears out, then appends every module of every loader (loaders in load
  // order, each in its ring order); answers out.
  KPtrArray<KFbxPluginModule*>& GetPlugins(KPtrArray<KFbxPluginModule*>& out) const;
  int GetPluginCount() const;
  // The first plug-in whose name and version equal these texts exactly
  // (case-sensitive); null when none.
  KFbxPluginModule* FindPlugin(const char* name, const char* version) const;

  // The event listeners, made empty on first use.
  KFbxListenerList& GetEventListeners();
  // Makes list (made with KFbxNew; owned from now on; null: a new empty list)
  // the listener list, moving the current listeners to it in order and
  // telling the notice log; true.
  bool SetEventListeners(KFbxListenerList* list);
  // The notice log (KFbxNoticeLog::Create and ::Destroy set and clear it).
  KFbxNoticeLog* GetUserNotification() const { return mNoticeLog; }
  void SetUserNotification(KFbxNoticeLog* log) { mNoticeLog = log; }
  // The preview cache with its generator factories (made on first use).
  KFbxPreviewCache& GetMediaTable();

private:
  KFbxKitManager();
  template <typename T, typename... A> friend T* KFbxNew(A&&...);
  template <typename T> friend void KFbxDelete(T*);
  friend void KFbxRegisterKernelClasses(KFbxKitManager* manager);

  enum EList { eObjects, eNodes, eTextures, eClusters, eDocuments, eScenes, eMaterials, eListCount };
  KPtrArray<KFbxObject*>& List(EList list);
  // The typed lists an object belongs to (EList bits, objects included).
  unsigned ListsOf(const KFbxObject* object) const;
  void RegisterKernelClasses();
  // The registration pass's groups of preview generators and of UI classes
  // (with their prefixes), in table order.
  void RegisterPreviewClasses();
  void RegisterUIClasses();
  // The kernel table's rows from firstRow up to endRow, with the steps
  // standing before them.
  void RegisterKernelRows(int firstRow, int endRow);
  void UnregisterKernelClasses();
  // Drops the objects removed outside a removal batch from the lists, in
  // one order-keeping pass per list; every read of the lists comes after it.
  void FlushRemoved() const;
  // The same for one list, before it is read.
  void FlushRemoved(EList which) const;

  KPtrArray<KFbxObject*> mObjects;
  KPtrArray<KFbxObject*> mPending[eListCount];
  // Objects removed outside a removal batch and not yet dropped from the
  // lists (a set each, so that a removal costs no search of the list).
  mutable std::unordered_set<const KFbxObject*> mRemoved[eListCount];
  mutable bool mHasRemoved = false;
  int32_t mRemovalBatchDepth = 0;
  KPtrArray<KFbxObject*> mNodes;
  KPtrArray<KFbxObject*> mTextures;
  KPtrArray<KFbxObject*> mClusters;
  KPtrArray<KFbxObject*> mScenes;
  KPtrArray<KFbxObject*> mDocuments;
  KPtrArray<KFbxObject*> mMaterials;
  KPtrArray<KFbxObject*> mProtected;
  int32_t mUserValue = 0;
  KFbxIOFormatRegistry* mIOFormatRegistry = nullptr;
  KFbxIOFormatRegistryDestroy mIOFormatRegistryDestroy = nullptr;
  KFbxError mError;
  KOrderedSet* mTypeRegistry = nullptr;
  KFbxLibrary* mRootLibrary = nullptr;
  KFbxLibrary* mSystemLibrary = nullptr;
  KFbxLibrary* mUserLibrary = nullptr;
  KPtrArray<KFbxObject*> mReferences;
  KPtrArray<KFbxLocalizationManager*> mTranslationSources;
  KFbxMessageRelay* mMessageRelay = nullptr;  // owned
  KFbxObject* mIOSettings = nullptr;
  KFbxXRefManager* mXRefManager = nullptr;  // owned
  void (*mXRefDestroy)(KFbxXRefManager*) = nullptr;
  KPtrArray<KFbxPluginLoader*> mPluginLoaders;  // in load order, owned
  KFbxNoticeLog* mNoticeLog = nullptr;
  KFbxListenerList* mEventListeners = nullptr;  // owned
  KFbxPreviewCache* mPreviewCache = nullptr;    // owned
};

// The two creation forms of a kit class T: through a manager, and through a
// container's manager with the new object connected as a source of the
// container. Null for a null manager or container, or when creation fails.
template <typename T> T* KFbxCreateOf(const KFbxClassHandle& classId, KFbxKitManager* manager, const char* name) {
  return manager ? static_cast<T*>(manager->CreateObject(classId, name)) : nullptr;
}

template <typename T> T* KFbxCreateIn(const KFbxClassHandle& classId, KFbxObject* container, const char* name) {
  KFbxKitManager* manager = container ? container->GetManager() : nullptr;
  return manager ? static_cast<T*>(manager->CreateObject(classId, name, container)) : nullptr;
}
