/*
 * Runs the life of a manager and of the kit objects it owns, together with the class registry that
 * managers share. The first manager registers the kernel classes and the last one frees them; a
 * later manager copies the FBX type index of the oldest live one. CreateObject makes an object
 * from its class record and enters it in lists picked by class. Removals are noted first and swept
 * out by a later flush or when a batch closes, so code that reads a list flushes it beforehand.
 * Installed hooks supply what higher libraries define.
 */
#include "interchange/base/objects/KFbxKitManager.h"

#include "interchange/base/animation/KFCurvePools.h"
#include "interchange/base/documents/KFbxBindingOperator.h"
#include "interchange/base/documents/KFbxDocument.h"
#include "interchange/base/documents/KFbxDocumentInfo.h"
#include "interchange/base/documents/KFbxImplementation.h"
#include "interchange/base/documents/KFbxProcessor.h"
#include "interchange/base/images/KFbxImage.h"
#include "interchange/base/images/KFbxPreviewCache.h"
#include "interchange/base/images/KFbxThumbnail.h"
#include "interchange/base/images/KFbxThumbnailGenerator.h"
#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/base/objects/KFbxMatchCriterion.h"
#include "interchange/base/objects/KFbxIO.h"
#include "interchange/base/objects/KFbxNameTables.h"
#include "interchange/base/objects/KFbxObject.h"
#include "interchange/base/plugins/KFbxPluginLoader.h"
#include "interchange/base/logs/KFbxLogMsg.h"
#include "interchange/base/logs/KFbxNoticeLog.h"
#include "interchange/base/strings/KFbxTranslationTable.h"
#include "interchange/base/time/KTimeInterval.h"
#include "interchange/base/system/KFbxMissingHooks.h"
#include "interchange/base/time/KTimeModeTable.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

const char* const kManagerErrors[] = {"Object not found", "Name already in use"};

// State shared by the managers of the process: the class records, the handles of the kernel rows
// and the installed hooks. No lock guards it, so callers must not create or destroy managers,
// register classes or install hooks at the same time.
struct ProcessState {
  int managerCount = 0;
  KFbxKitManager* defaultManager = nullptr;
  KPtrArray<KFbxKitManager*> live;        // in construction order
  KOrderedSet* classSet = nullptr;        // by class name
  KPtrArray<KFbxClassRecord*> unentered;  // records whose name was taken already
  KFbxClassHandle kernel[eKFbxKernelClassCount];
  KFbxCreateObjectFunction create[eKFbxKernelClassCount] = {};
  KFbxCurveFilterRegistration filterRegistration = nullptr;
  KFbxIOFormatRegistryCreate registryCreate = nullptr;
  KFbxIOFormatRegistryDestroy registryDestroy = nullptr;
  KFbxXRefHooks xrefHooks = {};
  KFbxMissingBindPosesHook bindPoses = nullptr;
  // The objects a running DestroyAllObjects keeps, by manager.
  std::vector<std::pair<const KFbxKitManager*, KPtrArray<KFbxObject*>*>> keeping;
};

// A function-local static is built on first use, so a hook can be installed even while other
// static objects are still being constructed.
ProcessState& Process() {
  static ProcessState state;
  return state;
}

int CompareText(const char* a, const char* b) { return std::strcmp(a ? a : "", b ? b : ""); }

int CompareClassName(const void* a, const void* b) {
  return CompareText(static_cast<const KFbxClassRecord*>(a)->className.Text(),
                     static_cast<const KFbxClassRecord*>(b)->className.Text());
}

// Orders by type and then by subtype, with null equal to "". The pair is the key: two classes may
// share an FBX type as long as their subtypes differ.
int CompareFbxType(const void* a, const void* b) {
  auto* ra = static_cast<const KFbxClassRecord*>(a);
  auto* rb = static_cast<const KFbxClassRecord*>(b);
  int byType = CompareText(ra->fbxTypeName.Text(), rb->fbxTypeName.Text());
  return byType != 0 ? byType : CompareText(ra->fbxSubTypeName.Text(), rb->fbxSubTypeName.Text());
}

struct KernelRow {
  const char* name;
  int parent;  // -1: none
  const char* fbxType;
  const char* fbxSubType;
  const char* prefix;
  bool hasCreate;
};

// Parent columns name rows by their enumerator.
#define KFBX_CLASS(id, name, parent, fbx, sub, prefix, create) constexpr int Row_##id = eKFbxClass_##id;
#define KFBX_STEP(step)
#include "interchange/base/objects/generated/KFbxClassTable.inc"
#undef KFBX_CLASS
#undef KFBX_STEP

// The second expansion of the same table gives a class a full row and a step a row with a null
// name, whose fbxType field carries the step's name. Walks over kRows must leave steps out of
// their count, or the count no longer matches the enumerators.
#define KFBX_CLASS(id, name, parent, fbx, sub, prefix, create) {name, Row_##parent, fbx, sub, prefix, create},
#define KFBX_STEP(step) {nullptr, 0, #step, nullptr, nullptr, false},
// Lets the parent column say None: the row then gets parent -1 and is registered with an invalid
// parent handle.
constexpr int Row_None = -1;
const KernelRow kRows[] = {
#include "interchange/base/objects/generated/KFbxClassTable.inc"
};
#undef KFBX_CLASS
#undef KFBX_STEP

const char* const kLogLabels[][2] = {
    {"KFbxLogMsg", "LOG"},
    {"KFbxLogMsg:Debug", "DEBUG"},
    {"KFbxLogMsg:Info", "INFO"},
    {"KFbxLogMsg:Warning", "WARNING"},
    {"KFbxLogMsg:Fatal", "FATAL"},
    {"KFbxLogMsg:Error", "ERROR"},
    {"KFbxLogMsg:Progress", "PROGRESS"},
    {"KFbxLogMsg:BeginOp", "BEGIN-OP"},
    {"KFbxLogMsg:EndOp", "END-OP"},
    {"KFbxLogMsg:Journal", "JOURNAL"},
};

// Creating a curve filter while no filter library is installed: reported
// once, then null like any unavailable class.
KFbxObject* CreateFilterUnavailable(KFbxKitManager*, const char*, const KFbxObject*, const char*, const char*) {
  KFbxReportMissingHook(kKFbxCurveFilterHook, kKFbxCurveFilterInstaller);
  return nullptr;
}

// Keeps the filter classes known by name when no filter library is installed. The base is
// registered first because its handle is the parent of the others; creating any of them reports
// the missing hook and gives null.
void DefaultFilterRegistration(KFbxKitManager* manager) {
  KFbxClassHandle base =
      manager->RegisterClass("KFbxKFCurveFilter", KFbxKernelClassId(eKFbxClass_KFbxObject), &CreateFilterUnavailable);
  for (int row = eKFbxClass_KFbxKFCurveFilterKeyReducer; row <= eKFbxClass_KFbxKFCurveFilterScale; ++row)
    manager->RegisterClass(KFbxKernelClassName(EKFbxKernelClass(row)), base, &CreateFilterUnavailable);
}

// The create functions this library can give itself. Null for another row makes RegisterKernelRows
// fall back to KFbxCreateUnavailable when the table says the class can be created.
KFbxCreateObjectFunction BuiltInCreate(int row) {
  switch (row) {
    case eKFbxClass_KFbxObject: return &KFbxCreateObjectOf<KFbxObject>;
    case eKFbxClass_KFbxThumbnail: return &KFbxCreateObjectOf<KFbxThumbnail>;
    case eKFbxClass_KFbxDocumentInfo: return &KFbxCreateObjectOf<KFbxDocumentInfo>;
    case eKFbxClass_KFbxIO: return &KFbxCreateObjectOf<KFbxIO>;
    case eKFbxClass_KFbxCollection: return &KFbxCreateObjectOf<KFbxCollection>;
    case eKFbxClass_KFbxDocument: return &KFbxCreateObjectOf<KFbxDocument>;
    case eKFbxClass_KFbxLibrary: return &KFbxCreateObjectOf<KFbxLibrary>;
    case eKFbxClass_KFbxProcessor: return &KFbxCreateObjectOf<KFbxProcessor>;
    case eKFbxClass_KFbxProcessorXRefCopy: return &KFbxCreateObjectOf<KFbxProcessorXRefCopy>;
    case eKFbxClass_KFbxProcessorXRefCopyUserLibrary: return &KFbxCreateObjectOf<KFbxProcessorXRefCopyUserLibrary>;
    case eKFbxClass_KFbxProcessorShaderDependency: return &KFbxCreateObjectOf<KFbxProcessorShaderDependency>;
    case eKFbxClass_KFbxObjectThumbnailGenerator: return &KFbxCreateObjectOf<KFbxObjectThumbnailGenerator>;
    case eKFbxClass_KFbxImage: return &KFbxCreateObjectOf<KFbxImage>;
    case eKFbxClass_KFbxRawImage: return &KFbxCreateObjectOf<KFbxRawImage>;
    case eKFbxClass_KFbxTiledImage: return &KFbxCreateObjectOf<KFbxTiledImage>;
    case eKFbxClass_KFbxImplementation: return &KFbxCreateObjectOf<KFbxImplementation>;
    case eKFbxClass_KFbxBindingTable: return &KFbxCreateObjectOf<KFbxBindingTable>;
    case eKFbxClass_KFbxBindingOperator: return &KFbxCreateObjectOf<KFbxBindingOperator>;
    default: return nullptr;
  }
}

}  // namespace

// The handle is invalid for a row out of range, and also before the first manager has registered
// the row and after the last one has gone.
KFbxClassHandle KFbxKernelClassId(EKFbxKernelClass row) {
  return row >= 0 && row < eKFbxKernelClassCount ? Process().kernel[row] : KFbxClassHandle();
}

// Counts named rows alone. With the rows A, a step and B, B has index 1, the same as its
// enumerator.
const char* KFbxKernelClassName(EKFbxKernelClass row) {
  int index = 0;
  for (const KernelRow& r : kRows) {
    if (!r.name) continue;
    if (index++ == row) return r.name;
  }
  return "";
}

KFbxObject* KFbxCreateUnavailable(KFbxKitManager*, const char*, const KFbxObject*, const char*, const char*) {
  return nullptr;
}

// The function is read when the kernel rows are registered, so it must be set before the first
// manager is made. Null brings back the built-in choice.
void KFbxSetKernelCreateFunction(EKFbxKernelClass row, KFbxCreateObjectFunction create) {
  if (row >= 0 && row < eKFbxKernelClassCount) Process().create[row] = create;
}

void KFbxSetCurveFilterRegistration(KFbxCurveFilterRegistration registration) {
  Process().filterRegistration = registration;
}

bool KFbxHasCurveFilterRegistration() { return Process().filterRegistration != nullptr; }

bool KFbxHasIOFormatRegistryHooks() { return Process().registryCreate && Process().registryDestroy; }

void KFbxSetIOFormatRegistryHooks(KFbxIOFormatRegistryCreate create, KFbxIOFormatRegistryDestroy destroy) {
  Process().registryCreate = create;
  Process().registryDestroy = destroy;
}

// The hooks are copied. A manager takes its reference manager from them in its constructor, so one
// made before the installation goes on without it.
void KFbxSetXRefHooks(const KFbxXRefHooks* hooks) { Process().xrefHooks = hooks ? *hooks : KFbxXRefHooks{}; }

bool KFbxHasXRefHooks() {
  const KFbxXRefHooks& hooks = Process().xrefHooks;
  return hooks.create && hooks.destroy && hooks.resolve && hooks.findFile;
}

// The output is cleared first, so an early failure leaves no old path in it. Both the hook and
// this manager's own reference manager are needed; if either is absent, the missing hook is
// reported and the answer is false.
bool KFbxResolveXRef(const KFbxKitManager* manager, const char* path, KFbxDocument* document, KString& out) {
  out.Clear();
  if (!manager || !path) return false;
  const KFbxXRefHooks& hooks = Process().xrefHooks;
  if (!hooks.resolve || !manager->GetXRefManager()) {
    KFbxReportMissingHook(kKFbxXRefHook, kKFbxXRefInstaller);
    return false;
  }
  return hooks.resolve(manager->GetXRefManager(), path, document, out);
}

bool KFbxFindXRefFile(const KFbxKitManager* manager, const char* name, const char* extension, KFbxDocument* document,
                      KString& out) {
  out.Clear();
  if (!manager || !name) return false;
  const KFbxXRefHooks& hooks = Process().xrefHooks;
  if (!hooks.findFile || !manager->GetXRefManager()) {
    KFbxReportMissingHook(kKFbxXRefHook, kKFbxXRefInstaller);
    return false;
  }
  return hooks.findFile(manager->GetXRefManager(), name, extension, document, out);
}

void KFbxSetMissingBindPosesHook(KFbxMissingBindPosesHook hook) { Process().bindPoses = hook; }

bool KFbxHasMissingBindPosesHook() { return Process().bindPoses != nullptr; }

bool KFbxKitManager::CreateMissingBindPoses(KFbxObject* scene) {
  if (!scene) return false;
  if (!Process().bindPoses) {
    KFbxReportMissingHook(kKFbxBindPoseHook, kKFbxBindPoseInstaller);
    return false;
  }
  return Process().bindPoses(this, scene);
}

// Splits the number by decimal places: 7200 gives major 7 (7200 / 1000), minor 2 (200 / 100) and
// revision 0 (7200 % 100). A null pointer skips that part.
int KFbxGetFileFormatVersion(int* major, int* minor, int* revision) {
  constexpr int kVersion = 7200;
  if (major) *major = kVersion / 1000;
  if (minor) *minor = kVersion % 1000 / 100;
  if (revision) *revision = kVersion % 100;
  return kVersion;
}

KFbxKitManager* KFbxKitManager::Create() { return KFbxNew<KFbxKitManager>(); }

void KFbxKitManager::Destroy() { KFbxDelete(this); }

KFbxKitManager* KFbxKitManager::GetDefaultManager() { return Process().defaultManager; }
int KFbxKitManager::GetManagerCount() { return Process().managerCount; }

KFbxKitManager::KFbxKitManager() : mError(kManagerErrors, 2) {
  ProcessState& process = Process();
  // Read before the count is raised at the end of the constructor, so 0 means that no other
  // manager is complete.
  bool first = process.managerCount == 0;
  KFCurveInitializePools();
  if (first) {
    KTimeSystemInitialize();
    KTimeModeTable();
    process.defaultManager = this;
  }
  // Entered at the end, which keeps the oldest live manager at index 0; the copy below and the
  // choice of a new default manager depend on that.
  process.live.Add(this);
  mTypeRegistry = KFbxNew<KOrderedSet>(&CompareFbxType);
  if (!first && mTypeRegistry && process.live.GetCount() > 0 && process.live.GetAt(0)->mTypeRegistry) {
    // The classes are registered once per process: a later manager finds
    // them by FBX type through the same records as the oldest live one.
    const KOrderedSet* oldest = process.live.GetAt(0)->mTypeRegistry;
    for (KOrderedSet::Node* node = oldest->First(); node; node = KOrderedSet::Next(node))
      mTypeRegistry->Insert(node->value);
  }
  if (process.registryCreate && process.registryDestroy) {
    // The matching destroy function is kept with the registry, so hooks replaced later cannot free
    // it with the wrong one. The reference manager below follows the same rule.
    mIOFormatRegistry = process.registryCreate();
    mIOFormatRegistryDestroy = process.registryDestroy;
  }
  // The type registry must exist by now, because RegisterClass enters records in it. The classes
  // must in turn be ready before the libraries below, which are objects of a kernel class.
  if (first) {
    RegisterKernelClasses();
    KFbxRegisterDataTypes();
  }
  mRemovalBatchDepth = 0;
  if (process.xrefHooks.create && process.xrefHooks.destroy) {
    mXRefManager = process.xrefHooks.create();
    mXRefDestroy = process.xrefHooks.destroy;
  }
  mRootLibrary = KFbxLibrary::Create(this, "Fbx Libraries");
  mSystemLibrary = mRootLibrary ? KFbxLibrary::Create(mRootLibrary, "Fbx System Libraries") : nullptr;
  mUserLibrary = mRootLibrary ? KFbxLibrary::Create(mRootLibrary, "Fbx User   Libraries") : nullptr;
  // Protects whatever was created up to here, the libraries included: DestroyAllObjects takes
  // protected objects out of the lists and puts them back at the end.
  for (int i = 0; i < mObjects.GetCount(); ++i)
    mProtected.Add(mObjects.GetAt(i));
  ++process.managerCount;
}

// Teardown runs from users to what they use: plugins, libraries, remaining objects, then the
// classes and data types, then the helpers. Classes must outlive the objects, since removing an
// object asks for its class to find its lists.
KFbxKitManager::~KFbxKitManager() {
  ProcessState& process = Process();
  bool last = process.managerCount == 1;
  UnloadPlugins();
  if (mUserLibrary) mUserLibrary->Delete();
  if (mSystemLibrary) mSystemLibrary->Delete();
  if (mRootLibrary) mRootLibrary->Delete();
  mUserLibrary = mSystemLibrary = mRootLibrary = nullptr;
  // With no protected objects left, the sweep below spares nothing and puts nothing back.
  mProtected.Clear();
  DestroyAllObjects(nullptr, true);
  if (last) {
    KFbxReleaseDataTypes();
    UnregisterKernelClasses();
  }
  if (mXRefManager) mXRefDestroy(mXRefManager);
  mXRefManager = nullptr;
  KFbxDelete(mMessageRelay);
  mMessageRelay = nullptr;
  mReferences.Clear();
  mTranslationSources.Clear();
  if (mIOFormatRegistry) mIOFormatRegistryDestroy(mIOFormatRegistry);
  mIOFormatRegistry = nullptr;
  KFbxDelete(mTypeRegistry);
  mTypeRegistry = nullptr;
  KFbxDelete(mEventListeners);
  mEventListeners = nullptr;
  KFbxDelete(mPreviewCache);
  mPreviewCache = nullptr;
  // Leaves the live list before a new default is chosen, so that the oldest remaining manager
  // takes over and not this one.
  process.live.RemoveItem(this);
  if (process.defaultManager == this)
    process.defaultManager = process.live.GetCount() > 0 ? process.live.GetAt(0) : nullptr;
  if (last) KTimeSystemRelease();
  --process.managerCount;
  KFCurveReleasePools();
  for (auto& pending : mPending)
    pending.Clear();
}

KPtrArray<KFbxObject*>& KFbxKitManager::List(EList list) {
  switch (list) {
    case eNodes: return mNodes;
    case eTextures: return mTextures;
    case eClusters: return mClusters;
    case eDocuments: return mDocuments;
    case eScenes: return mScenes;
    case eMaterials: return mMaterials;
    default: return mObjects;
  }
}

// Builds a bit mask of the lists an object belongs to. Bit eObjects is set for any object, and one
// that is both a document and a scene gets three bits. A kernel class not registered at the moment
// is passed over. AddObject and RemoveObject both rely on this answer, so an object's class must
// not change while it is listed.
unsigned KFbxKitManager::ListsOf(const KFbxObject* object) const {
  static const struct {
    EList list;
    EKFbxKernelClass row;
  } kTyped[] = {{eNodes, eKFbxClass_KFbxNode},       {eTextures, eKFbxClass_KFbxTexture},
                {eClusters, eKFbxClass_KFbxCluster}, {eDocuments, eKFbxClass_KFbxDocument},
                {eScenes, eKFbxClass_KFbxScene},     {eMaterials, eKFbxClass_KFbxSurfaceMaterial}};
  unsigned lists = 1u << eObjects;
  for (const auto& typed : kTyped) {
    KFbxClassHandle classId = KFbxKernelClassId(typed.row);
    if (classId.IsValid() && object->Is(classId)) lists |= 1u << typed.list;
  }
  return lists;
}

void KFbxKitManager::AddObject(KFbxObject* object) {
  if (!object) return;
  // A new object at the address of a removed one must not be dropped with it.
  if (mHasRemoved)
    for (int l = 0; l < eListCount; ++l)
      if (mRemoved[l].count(object)) FlushRemoved(EList(l));
  unsigned lists = ListsOf(object);
  for (int l = 0; l < eListCount; ++l)
    if (lists & (1u << l)) List(EList(l)).Add(object);
}

// Takes nothing out of the lists yet. Outside a batch the pointer goes into a set per list, and a
// flush later removes many objects in one pass; inside a batch it is queued until
// EndObjectRemovalBatch. The object may be freed meanwhile, so a list must be flushed before its
// pointers are followed.
void KFbxKitManager::RemoveObject(KFbxObject* object) {
  if (!object) return;
  unsigned lists = ListsOf(object);
  for (int l = 0; l < eListCount; ++l) {
    if (!(lists & (1u << l))) continue;
    if (mRemovalBatchDepth > 0) {
      mPending[l].Add(object);
    } else {
      mRemoved[l].insert(object);
      mHasRemoved = true;
    }
  }
}

// Const because the getters call it: the removals have already happened for the caller, and only
// their bookkeeping is finished here. Flushing a single list leaves mHasRemoved set, which costs
// no more than a look at empty sets the next time.
void KFbxKitManager::FlushRemoved() const {
  if (!mHasRemoved) return;
  mHasRemoved = false;
  for (int l = 0; l < eListCount; ++l)
    FlushRemoved(EList(l));
}

// Works in two stages. For the list A B C D with B and D removed, the tail loop drops D and stops
// at C; the pass then moves C down over B, leaving A C. Order is kept, and when the removed
// objects all stand at the end the pass is skipped. The sets hold addresses alone, so freed
// objects are not touched.
void KFbxKitManager::FlushRemoved(EList which) const {
  std::unordered_set<const KFbxObject*>& removed = mRemoved[which];
  if (removed.empty()) return;
  KPtrArray<KFbxObject*>& list = const_cast<KFbxKitManager*>(this)->List(which);
  // Objects removed from the end (lists emptied back to front) need no pass.
  int count = list.GetCount();
  while (count > 0) {
    auto found = removed.find(list.GetAt(count - 1));
    if (found == removed.end()) break;
    removed.erase(found);
    --count;
  }
  list.SetCount(count);
  if (removed.empty()) return;
  // Each removal took the first listed copy of the object.
  int kept = 0;
  for (int i = 0; i < list.GetCount(); ++i) {
    KFbxObject* object = list.GetAt(i);
    auto found = removed.find(object);
    if (found != removed.end()) {
      removed.erase(found);
      continue;
    }
    list.SetAt(kept++, object);
  }
  list.SetCount(kept);
  removed.clear();
}

// Removals noted before the batch opened are flushed first, then the queued ones are taken out. In
// nested batches each end empties the queues, while later removals are queued until the depth is
// back at 0. A call with no open batch does nothing.
void KFbxKitManager::EndObjectRemovalBatch() {
  if (mRemovalBatchDepth <= 0) return;
  FlushRemoved();
  for (int l = 0; l < eListCount; ++l)
    CompactObjectList(List(EList(l)), mPending[l]);
  --mRemovalBatchDepth;
}

// Drops each listed copy of a queued object, unlike FlushRemoved, which takes one copy per
// removal. The list A B A C with A queued becomes B C. The set makes the cost one look-up per
// entry, whatever the length of the queue.
void KFbxKitManager::CompactObjectList(KPtrArray<KFbxObject*>& list, KPtrArray<KFbxObject*>& queue) {
  // The objects not queued keep their order: an order of addresses would
  // differ from run to run, and so would every walk of the list after it.
  std::unordered_set<const KFbxObject*> queued;
  queued.reserve(size_t(queue.GetCount()));
  for (int q = 0; q < queue.GetCount(); ++q)
    queued.insert(queue.GetAt(q));
  int kept = 0;
  for (int i = 0; i < list.GetCount(); ++i) {
    KFbxObject* object = list.GetAt(i);
    if (queued.count(object) == 0) list.SetAt(kept++, object);
  }
  list.SetCount(kept);
  queue.Clear();
}

// Decides whether a source connected to an owner goes when the owner is deleted. A node takes its
// child nodes only in a recursive deletion, but its constraints and deformers in any case. A
// geometry takes its deformers and weighted maps, a skin its clusters and a scene whatever is
// connected to it. Other pairs leave the source alive.
bool KFbxKitManager::ShouldDestroyWith(const KFbxObject* owner, const KFbxObject* source, bool recursive) {
  if (!owner || !source) return false;
  auto is = [](const KFbxObject* object, EKFbxKernelClass row) { return object->Is(KFbxKernelClassId(row)); };
  if (is(owner, eKFbxClass_KFbxNode)) {
    if (is(source, eKFbxClass_KFbxNode)) return recursive;
    if (is(source, eKFbxClass_KFbxNodeAttribute)) {
      const KFbxClassHandle node = KFbxKernelClassId(eKFbxClass_KFbxNode);
      // A shared attribute outlives one of its nodes: with two nodes connected, 2 < 2 is false and
      // it stays; when a single node is left, it goes with that node.
      return source->GetDstObjectCount(&node) < 2;
    }
    return is(source, eKFbxClass_KFbxConstraint) || is(source, eKFbxClass_KFbxDeformer);
  }
  if (is(owner, eKFbxClass_KFbxNodeAttribute))
    return is(owner, eKFbxClass_KFbxGeometry) &&
           (is(source, eKFbxClass_KFbxDeformer) || is(source, eKFbxClass_KFbxGeometryWeightedMap));
  if (is(owner, eKFbxClass_KFbxDeformer)) return is(owner, eKFbxClass_KFbxSkin) && is(source, eKFbxClass_KFbxCluster);
  return is(owner, eKFbxClass_KFbxScene);
}

// Empties the manager in stages: scenes, nodes, unprotected documents, then the rest except the
// kept classes. The classes in keep are looked up after the first three stages, so a scene or a
// node is not saved by them. The loops rely on Delete taking the object out of the lists; an
// object that stayed listed would keep its loop from ending.
void KFbxKitManager::DestroyAllObjects(const KPtrArray<KFbxClassRecord*>* keep, bool releaseNotification) {
  // An open removal batch would keep every list from shrinking: close it.
  while (mRemovalBatchDepth > 0)
    EndObjectRemovalBatch();
  // Lists are emptied from the back: each flush then costs no pass over
  // the list. Every node is in the list, so each is deleted on its own: a
  // recursive deletion would descend a deep hierarchy on the stack.
  while ((FlushRemoved(), mScenes.GetCount()) > 0)
    mScenes.GetAt(mScenes.GetCount() - 1)->Delete(true, false);
  while ((FlushRemoved(eNodes), mNodes.GetCount()) > 0)
    mNodes.GetAt(mNodes.GetCount() - 1)->Delete(false, false);
  for (int i = 0; i < mProtected.GetCount(); ++i)
    RemoveObject(mProtected.GetAt(i));
  while ((FlushRemoved(), mDocuments.GetCount()) > 0)
    mDocuments.GetAt(0)->Delete(true, false);
  KPtrArray<KFbxObject*> kept;
  FlushRemoved();
  if (keep && keep->GetCount() > 0) {
    // Compares the exact runtime class, so objects of a derived class are kept only if that class
    // is listed too. Matches are gathered first and removed afterwards, because a removal followed
    // by a flush would shift the list under the walk.
    for (int k = 0; k < keep->GetCount(); ++k) {
      KFbxClassHandle classId = KFbxClassHandle::FromRecord(keep->GetAt(k));
      for (int i = 0; i < mObjects.GetCount(); ++i)
        if (mObjects.GetAt(i)->GetRuntimeClassId() == classId) kept.Add(mObjects.GetAt(i));
    }
    for (int i = 0; i < kept.GetCount(); ++i)
      RemoveObject(kept.GetAt(i));
  }
  // A kept object deleted with another one (a cluster with its skin) leaves
  // the keep list through RemoveProtected, so that it is not recorded again.
  auto& keeping = Process().keeping;
  keeping.emplace_back(this, &kept);
  while ((FlushRemoved(eObjects), mObjects.GetCount()) > 0)
    mObjects.GetAt(mObjects.GetCount() - 1)->Delete(false, false);
  keeping.erase(
      std::find(keeping.begin(), keeping.end(), std::make_pair(static_cast<const KFbxKitManager*>(this), &kept)));
  // Kept objects come back first and protected ones after them, so this is their order in the
  // lists afterwards.
  for (int i = 0; i < kept.GetCount(); ++i)
    AddObject(kept.GetAt(i));
  for (int i = 0; i < mProtected.GetCount(); ++i)
    AddObject(mProtected.GetAt(i));
  if (releaseNotification) KFbxNoticeLog::Destroy(this);
}

KFbxObject* KFbxKitManager::CreateObject(const KFbxClassHandle& classId, const char* name, KFbxObject* container,
                                         const KFbxObject* source) {
  KFbxObject* object = classId.CreateInstance(this, name, source);
  if (!object) return nullptr;
  // The class must be set before AddObject, which picks the lists by asking the object for its
  // class.
  object->SetRuntimeClassId(classId);
  AddObject(object);
  if (container) container->RootProperty().ConnectSourceObject(object);
  return object;
}

// This getter and those below flush just the list they read. The flush comes before the count or
// the access, so that counts and indices leave out removed objects.
int KFbxKitManager::GetSceneCount(const KFbxKitManager* manager) {
  return manager ? (manager->FlushRemoved(eScenes), manager->mScenes.GetCount()) : 0;
}
KFbxObject* KFbxKitManager::GetScene(const KFbxKitManager* manager, int index) {
  return manager ? (manager->FlushRemoved(eScenes), manager->mScenes.GetAt(index)) : nullptr;
}
int KFbxKitManager::GetNodeCount(const KFbxKitManager* manager) {
  return manager ? (manager->FlushRemoved(eNodes), manager->mNodes.GetCount()) : 0;
}
KFbxObject* KFbxKitManager::GetNode(const KFbxKitManager* manager, int index) {
  return manager ? (manager->FlushRemoved(eNodes), manager->mNodes.GetAt(index)) : nullptr;
}
int KFbxKitManager::GetDocumentCount(const KFbxKitManager* manager) {
  return manager ? (manager->FlushRemoved(eDocuments), manager->mDocuments.GetCount()) : 0;
}
KFbxDocument* KFbxKitManager::GetDocument(const KFbxKitManager* manager, int index) {
  return manager ? (manager->FlushRemoved(eDocuments), static_cast<KFbxDocument*>(manager->mDocuments.GetAt(index)))
                 : nullptr;
}

// Makes a record and enters it in the process-wide set by name. When the name is taken, the
// earlier class goes on answering FindClass, and the caller still gets a valid handle to the new
// record.
KFbxClassHandle KFbxKitManager::RegisterClass(const char* name, const KFbxClassHandle& parent,
                                              KFbxCreateObjectFunction create, const char* fbxType,
                                              const char* fbxSubType) {
  ProcessState& process = Process();
  KFbxClassHandle handle(name, parent, create, fbxType, fbxSubType);
  if (!handle.IsValid()) return handle;
  if (!process.classSet) process.classSet = KFbxNew<KOrderedSet>(&CompareClassName);
  auto inserted = process.classSet ? process.classSet->Insert(handle.GetRecord())
                                   : std::pair<KOrderedSet::Node*, bool>{nullptr, false};
  if (!inserted.second) {
    // The name is taken: the record stays reachable only through the
    // returned handle; keep it so that it is freed with the class set.
    process.unentered.Add(handle.GetRecord());
    return handle;
  }
  // A class without an FBX type cannot be found by type. The record enters this manager's index
  // alone; a manager made later copies the index of the oldest live one.
  if (fbxType && *fbxType && mTypeRegistry) mTypeRegistry->Insert(handle.GetRecord());
  return handle;
}

// The set compares class names and nothing else, so a probe record with just the name filled in is
// enough for the search.
KFbxClassHandle KFbxKitManager::FindClass(const char* name) {
  ProcessState& process = Process();
  if (!process.classSet) return KFbxClassHandle();
  KFbxClassRecord probe;
  probe.className = name;
  KOrderedSet::Node* node = process.classSet->Find(&probe);
  return KFbxClassHandle::FromRecord(node ? static_cast<KFbxClassRecord*>(node->value) : nullptr);
}

KFbxClassHandle KFbxKitManager::FindClassByFbxType(const char* fbxType, const char* fbxSubType) const {
  if (!mTypeRegistry) return KFbxClassHandle();
  KFbxClassRecord probe;
  probe.fbxTypeName = fbxType;
  // A null subtype compares equal to an empty one, so a class registered without a subtype is
  // found by leaving it out.
  probe.fbxSubTypeName = fbxSubType;
  KOrderedSet::Node* node = mTypeRegistry->Find(&probe);
  return KFbxClassHandle::FromRecord(node ? static_cast<KFbxClassRecord*>(node->value) : nullptr);
}

// Walks the classes in name order: an invalid handle gives the first, and the class after the last
// is an invalid handle, which ends a loop. The position is found by name, so a record whose name
// was taken continues from the class that holds the name.
KFbxClassHandle KFbxKitManager::GetNextClass(const KFbxClassHandle& classId) {
  ProcessState& process = Process();
  if (!process.classSet) return KFbxClassHandle();
  KOrderedSet::Node* node = nullptr;
  if (!classId.IsValid()) {
    node = process.classSet->First();
  } else if (KOrderedSet::Node* at = process.classSet->Find(classId.GetRecord())) {
    node = KOrderedSet::Next(at);
  }
  return KFbxClassHandle::FromRecord(node ? static_cast<KFbxClassRecord*>(node->value) : nullptr);
}

bool KFbxKitManager::AddClassRecord(const KFbxClassHandle& classId) {
  if (!classId.IsValid()) return false;
  ProcessState& process = Process();
  if (!process.classSet) process.classSet = KFbxNew<KOrderedSet>(&CompareClassName);
  if (process.classSet) process.classSet->Insert(classId.GetRecord());
  return true;
}

KFbxClassHandle KFbxKitManager::SetClassCreateFunction(const KFbxClassHandle& classId,
                                                       KFbxCreateObjectFunction create) {
  // The function is changed in the record, so other handles to the same class create through it
  // too.
  if (KFbxClassRecord* record = classId.GetRecord()) record->createFunction = create;
  return classId;
}

KFbxClassHandle KFbxKitManager::PreviousClass(const KFbxClassHandle& classId) {
  ProcessState& process = Process();
  if (!process.classSet) return KFbxClassHandle();
  KOrderedSet::Node* node = nullptr;
  if (!classId.IsValid()) {
    node = process.classSet->Last();
  } else if (KOrderedSet::Node* at = process.classSet->Find(classId.GetRecord())) {
    node = KOrderedSet::Previous(at);
  }
  return KFbxClassHandle::FromRecord(node ? static_cast<KFbxClassRecord*>(node->value) : nullptr);
}

int KFbxKitManager::GetClassCount() {
  const ProcessState& process = Process();
  return process.classSet ? process.classSet->GetCount() : 0;
}

// Deletes the objects of the class before the record, since they refer to it. Classes derived from
// it are not unregistered here, though their objects go as well if they count as this class.
void KFbxKitManager::UnregisterClass(const KFbxClassHandle& classId) {
  if (!classId.IsValid()) return;
  static const EList kOrder[] = {eObjects, eNodes, eTextures, eDocuments, eClusters, eScenes, eMaterials};
  for (EList l : kOrder) {
    KPtrArray<KFbxObject*> collected;
    KPtrArray<KFbxObject*>& list = List(l);
    for (int i = 0; i < list.GetCount(); ++i)
      if (list.GetAt(i)->Is(classId)) collected.Add(list.GetAt(i));
    // Deletion changes the lists, so it runs over the collected copy and not over the list itself.
    for (int i = 0; i < collected.GetCount(); ++i)
      // An object deleted by an earlier one (a document's information) is gone.
      if ((FlushRemoved(eObjects), mObjects.Find(collected.GetAt(i))) >= 0) collected.GetAt(i)->Delete(false, false);
  }
  ProcessState& process = Process();
  KFbxClassRecord* record = classId.GetRecord();
  if (process.classSet) {
    KOrderedSet::Node* node = process.classSet->Find(record);
    // The search goes by name and may find another record that holds the same name; comparing
    // pointers keeps that one in the set.
    if (node && node->value == record) process.classSet->Erase(record);
  }
  // This and every other live manager may hold the record in its FBX-type
  // registry.
  for (int m = -1; m < process.live.GetCount(); ++m) {
    // Round -1 is this manager and the others are the live ones. This manager may come up twice;
    // the second time its index no longer holds the record and nothing happens.
    KOrderedSet* registry = m < 0 ? mTypeRegistry : process.live.GetAt(m)->mTypeRegistry;
    KOrderedSet::Node* node = registry ? registry->Find(record) : nullptr;
    if (node && node->value == record) registry->Erase(record);
  }
  // Cleared so that KFbxKernelClassId gives an invalid handle instead of one to the freed record.
  // The record itself is destroyed last, because the searches above compare by its names.
  for (auto& kernel : process.kernel)
    if (kernel == classId) kernel.Clear();
  process.unentered.RemoveItem(record);
  KFbxClassHandle(classId).Destroy();
}

// The ranges include their first row and exclude their end row, and they join without gaps. A row
// reads its parent's handle from process.kernel, so parents have to be registered before their
// children.
void KFbxKitManager::RegisterKernelClasses() {
  KFbxCreateNameTable();
  RegisterKernelRows(0, eKFbxClass_KFbxPreviewGenerator);
  RegisterPreviewClasses();
  RegisterUIClasses();
  RegisterKernelRows(eKFbxClass_KFbxImplementation, eKFbxKernelClassCount);
}

void KFbxKitManager::RegisterPreviewClasses() {
  RegisterKernelRows(eKFbxClass_KFbxPreviewGenerator, eKFbxClass_KFbxUIObject);
}

void KFbxKitManager::RegisterUIClasses() { RegisterKernelRows(eKFbxClass_KFbxUIObject, eKFbxClass_KFbxImplementation); }

void KFbxKitManager::RegisterKernelRows(int firstRow, int endRow) {
  ProcessState& process = Process();
  int row = 0;
  for (const KernelRow& r : kRows) {
    // A step stands before the row it precedes and belongs to that row's group.
    if (row < firstRow || row >= endRow) {
      if (r.name) ++row;
      continue;
    }
    if (!r.name) {
      if (std::strcmp(r.fbxType, "CurveFilters") == 0) {
        (process.filterRegistration ? process.filterRegistration : &DefaultFilterRegistration)(this);
        // The registration function enters its classes by name and returns no handles, so they are
        // looked up afterwards. A filter class it did not register leaves an invalid handle in its
        // row.
        for (int f = eKFbxClass_KFbxKFCurveFilter; f <= eKFbxClass_KFbxKFCurveFilterScale; ++f)
          process.kernel[f] = FindClass(KFbxKernelClassName(EKFbxKernelClass(f)));
      } else if (std::strcmp(r.fbxType, "AnimCurveAlias") == 0) {
        // Makes two rows answer with one class: KFbxAnimCurve takes over the create function of
        // the second row, and then the second row's handle is replaced by the first. The function
        // must be read before that replacement. The handle is a copy, but it changes the shared
        // record.
        KFbxClassHandle curve = process.kernel[eKFbxClass_KFbxAnimCurve];
        KFbxClassHandle kfCurve = process.kernel[eKFbxClass_KFbxAnimCurveKFCurve];
        curve.SetCreateFunction(kfCurve.IsValid() ? kfCurve.GetRecord()->createFunction : nullptr);
        process.kernel[eKFbxClass_KFbxAnimCurveKFCurve] = curve;
        curve.SetObjectNamePrefix("AnimCurve::");
      }
      continue;
    }
    if (row >= eKFbxClass_KFbxKFCurveFilter && row <= eKFbxClass_KFbxKFCurveFilterScale) {
      ++row;  // registered by the filter step
      continue;
    }
    if (row == eKFbxClass_KFbxImporter) {
      for (const auto& label : kLogLabels)
        KFbxSetLogLabel(label[0], label[1]);
    }
    KFbxCreateObjectFunction create = nullptr;
    if (r.hasCreate) {
      // An installed function wins over the built-in one, and a class with neither gets a function
      // that gives null. A class the table marks as not creatable keeps a null function.
      create = process.create[row] ? process.create[row] : BuiltInCreate(row);
      if (!create) create = &KFbxCreateUnavailable;
    }
    KFbxClassHandle parent = r.parent >= 0 ? process.kernel[r.parent] : KFbxClassHandle();
    KFbxClassHandle handle = RegisterClass(r.name, parent, create, r.fbxType, r.fbxSubType);
    if (r.prefix) handle.SetObjectNamePrefix(r.prefix);
    process.kernel[row] = handle;
    if (row == eKFbxClass_KFbxBindingOperator) RegisterOperatorRoutines();
    ++row;
  }
}

void KFbxKitManager::UnregisterKernelClasses() {
  ProcessState& process = Process();
  // Cached class criteria name class records: they go first.
  KFbxClassMatch::ReleaseCache();
  UnregisterOperatorRoutines();
  KFbxDestroyNameTable();
  for (const auto& label : kLogLabels)
    KFbxRemoveLogLabel(label[0]);
  if (process.classSet) {
    // Takes the first node afresh each round, since the erased one cannot lead to the next. The
    // record leaves the set before it is destroyed, because the search for it compares by its
    // name.
    while (KOrderedSet::Node* first = process.classSet->First()) {
      auto* record = static_cast<KFbxClassRecord*>(first->value);
      process.classSet->Erase(record);
      KFbxClassHandle::FromRecord(record).Destroy();
    }
    KFbxDelete(process.classSet);
    process.classSet = nullptr;
  }
  // Records whose name was taken are not in the set, so they are freed through this list.
  for (int i = 0; i < process.unentered.GetCount(); ++i)
    KFbxClassHandle::FromRecord(process.unentered.GetAt(i)).Destroy();
  process.unentered.Clear();
  for (auto& kernel : process.kernel)
    kernel.Clear();
}

KFbxDataType& KFbxKitManager::RegisterDataType(KFbxDataType& out, const char* name, int code) {
  out = KFbxDataType::Create(name, code);
  // If the registry refuses the type, it is destroyed again and the caller gets an invalid one
  // back in out.
  if (out.IsValid() && !KFbxRegisterDataType(out)) out.Destroy();
  return out;
}

KFbxDataType KFbxKitManager::FindDataType(const char* name) const { return KFbxFindDataType(name); }

bool KFbxKitManager::LoadPluginDirectory(const char* folder, const char* extension) {
  return AddPluginLoader(KFbxNew<KFbxPluginDirectoryLoader>(folder, extension));
}

bool KFbxKitManager::LoadPluginFile(const char* path) { return AddPluginLoader(KFbxNew<KFbxPluginFileLoader>(path)); }

// Takes ownership of the loader. It is listed even when all its plugins failed, so that
// UnloadPlugins frees it; the answer is false in that case alone or when no loader could be made.
bool KFbxKitManager::AddPluginLoader(KFbxPluginLoader* loader) {
  if (!loader) return false;
  KFbxPluginContext context;
  context.manager = this;
  int32_t status = loader->LoadPlugins(context);
  mPluginLoaders.Add(loader);
  return status != KFbxPluginLoader::eAllFailed;
}

// A loader unloads its plugins before it is deleted. The destructor calls this first, while the
// manager's objects and classes still exist for plugins that use them on the way out.
bool KFbxKitManager::UnloadPlugins() {
  for (int i = 0; i < mPluginLoaders.GetCount(); ++i) {
    KFbxPluginLoader* loader = mPluginLoaders.GetAt(i);
    loader->UnloadPlugins();
    KFbxDelete(loader);
  }
  mPluginLoaders.Clear();
  return true;
}

void KFbxKitManager::EmitPluginEvent(const KFbxEventRecord& event) const {
  for (int i = 0; i < mPluginLoaders.GetCount(); ++i) {
    const KFbxPluginLoader* loader = mPluginLoaders.GetAt(i);
    // A loader is an emitter itself and steps in when its context names no other one.
    const KFbxEmitter* emitter = loader->GetContext().emitter;
    (emitter ? emitter : loader)->Emit(event);
  }
}

KPtrArray<KFbxPluginModule*>& KFbxKitManager::GetPlugins(KPtrArray<KFbxPluginModule*>& out) const {
  out.Clear();
  out.SetCapacity(mPluginLoaders.GetCount());
  for (int h = 0; h < mPluginLoaders.GetCount(); ++h) {
    const KFbxPluginLoader* loader = mPluginLoaders.GetAt(h);
    for (int i = 0; i < loader->GetPluginCount(); ++i)
      if (KFbxPluginModule* plugin = loader->GetPlugin(i)) out.Add(plugin);
  }
  return out;
}

int KFbxKitManager::GetPluginCount() const {
  KPtrArray<KFbxPluginModule*> plugins;
  return GetPlugins(plugins).GetCount();
}

// Name and version must both match exactly, and the first match in loader order is returned. The
// array holds borrowed pointers, valid until the plugins are unloaded.
KFbxPluginModule* KFbxKitManager::FindPlugin(const char* name, const char* version) const {
  KPtrArray<KFbxPluginModule*> plugins;
  GetPlugins(plugins);
  for (int i = 0; i < plugins.GetCount(); ++i) {
    KFbxPluginModule* plugin = plugins.GetAt(i);
    const KFbxStringPair& definition = plugin->GetDefinition();
    if (definition.first == KString(name) && definition.second == KString(version)) return plugin;
  }
  return nullptr;
}

KFbxListenerList& KFbxKitManager::GetEventListeners() {
  if (!mEventListeners) mEventListeners = KFbxNew<KFbxListenerList>();
  return *mEventListeners;
}

// Takes ownership of the list and carries the present listeners over, behind those the new list
// already has. Null puts a fresh list in place. Passing the current list returns at once, since
// going on would delete the list that is to be installed.
bool KFbxKitManager::SetEventListeners(KFbxListenerList* list) {
  if (list && list == mEventListeners) return true;
  std::vector<KFbxLogListener*> saved;
  if (mEventListeners) {
    for (int i = 0; i < mEventListeners->GetCount(); ++i)
      saved.push_back(mEventListeners->GetAt(i));
    KFbxDelete(mEventListeners);
  }
  mEventListeners = list ? list : KFbxNew<KFbxListenerList>();
  for (KFbxLogListener* listener : saved)
    mEventListeners->Add(listener);
  // The notice log holds a pointer to the old list, which has been deleted, so it is given the new
  // one.
  if (mNoticeLog) mNoticeLog->SetListenerList(mEventListeners);
  return true;
}

KFbxPreviewCache& KFbxKitManager::GetMediaTable() {
  if (!mPreviewCache) mPreviewCache = KFbxNew<KFbxPreviewCache>();
  return *mPreviewCache;
}

// Also protects the object, so DestroyAllObjects spares it. The result is its index among the
// references, or -1 for null.
int KFbxKitManager::AddReference(KFbxObject* reference) {
  if (!reference) return -1;
  const int index = mReferences.Add(reference);
  mProtected.Add(reference);
  return index;
}

bool KFbxKitManager::RemoveReference(KFbxObject* reference) {
  const int index = mReferences.Find(reference);
  if (index < 0) return false;
  mReferences.RemoveAt(index);
  return true;
}

// The result speaks of mProtected alone. The keep lists of running sweeps are cleaned as well, and
// repeatedly, because an object is kept twice when its class was listed twice.
bool KFbxKitManager::RemoveProtected(KFbxObject* object) {
  for (auto& [manager, kept] : Process().keeping)
    if (manager == this)
      while (kept->RemoveItem(object)) {}
  const int index = mProtected.Find(object);
  if (index < 0) return false;
  mProtected.RemoveAt(index);
  return true;
}

KFbxMessageRelay* KFbxKitManager::GetMessageRelay() {
  if (!mMessageRelay) mMessageRelay = KFbxNew<KFbxMessageRelay>();
  return mMessageRelay;
}

void KFbxKitManager::AddTranslationSource(KFbxLocalizationManager* source) {
  if (source) mTranslationSources.Add(source);
}

void KFbxKitManager::RemoveTranslationSource(KFbxLocalizationManager* source) {
  const int index = mTranslationSources.Find(source);
  if (index >= 0) mTranslationSources.RemoveAt(index);
}

// Sources are asked in the order they were added, and the first that knows the text answers.
// Without one the result is the default text, then the text itself, then "".
KString KFbxKitManager::Localize(const char* text, const char* defaultText) const {
  if (text && *text)
    for (int i = 0; i < mTranslationSources.GetCount(); ++i) {
      KFbxLocalizationManager* source = mTranslationSources.GetAt(i);
      if (KFbxTranslationTableHolder* holder = source ? source->GetCurrentTable() : nullptr)
        if (holder->HasTranslation(text)) return holder->Translate(text, defaultText);
    }
  return KString(defaultText ? defaultText : (text ? text : ""));
}

bool KFbxKitManager::LoadTranslations(const char* path) {
  if (mTranslationSources.GetCount() == 0) return false;
  bool loaded = true;
  for (int i = 0; i < mTranslationSources.GetCount(); ++i) {
    KFbxLocalizationManager* source = mTranslationSources.GetAt(i);
    KFbxTranslationTableHolder* holder = source ? source->GetCurrentTable() : nullptr;
    // The read stands before "&& loaded", so later sources still load after one has failed. One
    // failure makes the whole answer false.
    loaded = holder && holder->ReadXliff(path) && loaded;
  }
  return loaded;
}

void KFbxKitManager::AddObjects(const KPtrArray<KFbxObject*>& objects) {
  for (int i = 0; i < objects.GetCount(); ++i)
    AddObject(objects.GetAt(i));
}

// Outside a batch the removals gather in the sets, and the next flush drops them from a list in a
// single pass.
void KFbxKitManager::RemoveObjects(const KPtrArray<KFbxObject*>& objects) {
  for (int i = 0; i < objects.GetCount(); ++i)
    RemoveObject(objects.GetAt(i));
}
