/*
 * Builds, copies, empties and tears down a scene: a document with a root node, light, camera and
 * time settings, a global settings object, and time warp sets kept by take name. ConstructContent
 * makes the fixed parts, Clear returns them to defaults around the same root node, and Destroy
 * releases them before the members. The root node and global settings are sources of the scene,
 * while the light, camera and time settings are plain objects it owns and deletes itself. Nodes
 * and other members are found by filtering the sources by class.
 */
#include "interchange/scene/document/KFbxScene.h"

#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/time/KFbxSceneTimeSettings.h"
#include "interchange/scene/animation/KFbxAnimEvaluator.h"
#include "interchange/scene/document/KFbxGlobalSettings.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/deformers/KFbxPose.h"
#include "interchange/scene/document/KFbxSceneCameraSettings.h"
#include "interchange/scene/document/KFbxSceneLightSettings.h"
#include "interchange/scene/animation/KFbxTimeWarpSet.h"

#include <cstring>

KFbxClassHandle KFbxScene::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxScene); }

KFbxScene* KFbxScene::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxScene>(ClassId(), manager, name);
}

KFbxScene* KFbxScene::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxScene>(ClassId(), container, name);
}

// The base construction comes first, since the root node and global settings are then created
// inside this document. From a source scene only the settings are taken here; its time warp sets
// and evaluator are not.
bool KFbxScene::ConstructContent(const KFbxObject* source) {
  const bool constructed = KFbxDocument::Construct(source);
  mRootNode = KFbxNode::Create(this, "RootNode");
  mLightSettings = KFbxNew<KFbxSceneLightSettings>();
  mCameraSettings = KFbxNew<KFbxSceneCameraSettings>(GetManager(), this);
  mTimeSettings = KFbxNew<KFbxSceneTimeSettings>();
  // Made before the source is looked at, so that there is an object to copy into. Its absence does
  // not make the construction fail, as the result below leaves it out.
  KFbxObject* globalSettings = CreateGlobalSettings();
  if (source && source->Is(ClassId())) {
    const auto* sourceScene = static_cast<const KFbxScene*>(source);
    if (mLightSettings && sourceScene->mLightSettings) mLightSettings->Assign(*sourceScene->mLightSettings);
    if (mCameraSettings && sourceScene->mCameraSettings) mCameraSettings->Assign(*sourceScene->mCameraSettings);
    if (mTimeSettings && sourceScene->mTimeSettings) *mTimeSettings = *sourceScene->mTimeSettings;
    if (globalSettings && sourceScene->GetGlobalSettings()) globalSettings->Copy(*sourceScene->GetGlobalSettings());
  }
  return constructed && mRootNode && mLightSettings && mCameraSettings && mTimeSettings;
}

// Asks the manager for the object by class handle, with the scene as container, which is how
// GetGlobalSettings can find it among the sources. Null without a manager.
KFbxObject* KFbxScene::CreateGlobalSettings() {
  KFbxKitManager* manager = GetManager();
  const KFbxClassHandle settingsClass = KFbxKernelClassId(eKFbxClass_KFbxGlobalSettings);
  return manager ? manager->CreateObject(settingsClass, "GlobalSettings", this) : nullptr;
}

// Looks in three places: the cached pointer, then the first evaluator among the sources, then a
// newly made classic one. Once cached, the sources are not searched again, so whoever deletes the
// evaluator must reset the pointer, as Clear and Destroy do.
KFbxAnimEvaluator* KFbxScene::GetEvaluator() {
  if (mEvaluator) return mEvaluator;
  const KFbxClassHandle evaluatorClass = KFbxAnimEvaluator::ClassId();
  if (GetSrcObjectCount(&evaluatorClass) > 0) {
    KFbxObject* first = GetSrcObject(&evaluatorClass, 0);
    mEvaluator = first && first->Is(evaluatorClass) ? static_cast<KFbxAnimEvaluator*>(first) : nullptr;
  } else {
    mEvaluator = KFbxAnimEvalClassic::Create(this, "VozIdeDefaultEvaluator");
  }
  return mEvaluator;
}

int KFbxScene::GetBindPoseCount() const {
  int count = 0;
  for (int i = 0; i < GetPoseCount(); ++i) {
    KFbxObject* pose = GetPose(i);
    if (pose && pose->Is(KFbxPose::ClassId()) && static_cast<KFbxPose*>(pose)->IsBindPose()) ++count;
  }
  return count;
}

// With several settings objects connected the first one counts; with none the answer is null, so
// callers have to check. The class filter is what justifies the cast.
KFbxGlobalSettings* KFbxScene::GetGlobalSettings() const {
  const KFbxClassHandle settingsClass = KFbxGlobalSettings::ClassId();
  return static_cast<KFbxGlobalSettings*>(GetSrcObject(&settingsClass, 0));
}

// Each pointer is nulled after its delete, so code that runs later in the teardown and checks it
// does not reach a freed object.
void KFbxScene::ReleaseSettings() {
  KFbxDelete(mLightSettings);
  mLightSettings = nullptr;
  KFbxDelete(mCameraSettings);
  mCameraSettings = nullptr;
  KFbxDelete(mTimeSettings);
  mTimeSettings = nullptr;
}

// Sets may be shared between scenes through Copy, so each scene gives up only its own count. A set
// held by two scenes goes from 2 to 1 here and lives on; the second scene's release brings it to 0
// and deletes it.
void KFbxScene::ReleaseTimeWarpSets() {
  while (mTimeWarpSets.GetCount() > 0) {
    auto* set = static_cast<KFbxTimeWarpSet*>(mTimeWarpSets.GetAt(0));
    mTimeWarpSets.RemoveAt(0);
    if (set && --set->refCount <= 0) KFbxDelete(set);
  }
  mTimeWarpSets.Clear();
}

// The scene owns the returned set through its count of 1. If the dictionary does not accept the
// entry, no one else holds the set yet, so it is deleted directly and null returned.
KFbxTimeWarpSet* KFbxScene::CreateTimeWarpSet(const char* takeName) {
  KFbxTimeWarpSet* set = KFbxNew<KFbxTimeWarpSet>();
  if (!set) return nullptr;
  if (!mTimeWarpSets.Add(takeName ? takeName : "", set)) {
    KFbxDelete(set);
    return nullptr;
  }
  set->refCount = 1;
  return set;
}

// A null name is looked up as "", the same key CreateTimeWarpSet uses for it.
KFbxTimeWarpSet* KFbxScene::GetTimeWarpSet(const char* takeName) {
  return static_cast<KFbxTimeWarpSet*>(mTimeWarpSets.Find(takeName ? takeName : ""));
}

// The order matters: the cached evaluator is forgotten before the members go, because it is one of
// them, and the base class finishes last.
void KFbxScene::Destroy(bool recursive, bool dependents) {
  mEvaluator = nullptr;
  ReleaseSettings();
  ReleaseTimeWarpSets();
  // During a bulk teardown members stay connected: a loop over them would
  // never end, and the teardown destroys them itself.
  if (recursive && !KFbxIsSceneTeardown()) {
    // Takes the first source again each time instead of counting, because a deletion can remove
    // further members and shift the positions. It relies on Delete disconnecting the member.
    while (KFbxObject* member = GetSrcObject(nullptr, 0))
      member->Delete();
  }
  // The root node was among the deleted members, so the pointer would be left dangling.
  mRootNode = nullptr;
  // A GetEvaluator call during the deletions would have filled the cache again, so it is cleared a
  // second time.
  mEvaluator = nullptr;
  KFbxDocument::Destroy(recursive, dependents);
}

// Copies settings and time warp sets only; the nodes and other members of both scenes stay where
// they are.
void KFbxScene::Copy(const KFbxObject& other) {
  if (&other == this || !IsSameClass(other)) return;
  const auto& source = static_cast<const KFbxScene&>(other);
  if (mLightSettings && source.mLightSettings) mLightSettings->Assign(*source.mLightSettings);
  if (mCameraSettings && source.mCameraSettings) mCameraSettings->Assign(*source.mCameraSettings);
  if (mTimeSettings && source.mTimeSettings) *mTimeSettings = *source.mTimeSettings;
  KFbxObject* settings = GetGlobalSettings();
  if (settings && source.GetGlobalSettings()) settings->Copy(*source.GetGlobalSettings());
  // Old entries go first, so that they cannot clash with the incoming names. A set both scenes
  // already share is not lost: its count drops from 2 to 1, held by the source, and returns to 2
  // when added below.
  ReleaseTimeWarpSets();
  auto& sourceSets = const_cast<KStringDictionary&>(source.mTimeWarpSets);
  for (int i = 0; i < sourceSets.GetCount(); ++i) {
    const char* take = nullptr;
    auto* set = static_cast<KFbxTimeWarpSet*>(sourceSets.GetAt(i, &take));
    // The set itself is shared, not duplicated, so a change made through one scene shows in the
    // other. The count rises only when the entry was really added, otherwise the set would never
    // be freed.
    if (set && mTimeWarpSets.Add(take, set)) ++set->refCount;
  }
}

// Keeps the root node object, so pointers to it stay valid, but deletes the other members, the
// global settings included, which is why new ones are made at the end.
bool KFbxScene::Clear() {
  mEvaluator = nullptr;
  // Taken out of the sources so that the loop below does not delete it; it is connected again
  // after the base class has cleared.
  if (mRootNode) DisconnectSrcObject(mRootNode);
  if (mCameraSettings) mCameraSettings->RestoreDefaultSettings();
  while (KFbxObject* member = GetSrcObject(nullptr, 0)) {
    if (member == mRootNode) break;  // a member that could not be disconnected keeps the loop finite
    // Child nodes are members too: each goes in its turn, so that a deep
    // hierarchy is not descended on the stack.
    member->Delete(false, true);
  }
  if (mLightSettings) mLightSettings->RestoreDefaultSettings();
  if (mTimeSettings) mTimeSettings->RestoreDefaults();
  if (ActiveAnimStackName.IsValid()) {
    const KString empty;
    ActiveAnimStackName.SetValue(&empty, eKFbxString);
  }
  KFbxDocument::Clear();
  const bool rootConnected = mRootNode && ConnectSrcObject(mRootNode);
  KFbxObject* settings = CreateGlobalSettings();
  // When settings were made, the answer is whether they are connected to the scene; otherwise it
  // is whether the root node was reconnected.
  return settings ? RootProperty().IsConnectedToObject(settings) : rootConnected;
}

int KFbxScene::GetNodeCount() const { return CountOf(KFbxNode::ClassId()); }

KFbxNode* KFbxScene::GetNode(int index) const { return static_cast<KFbxNode*>(MemberOf(KFbxNode::ClassId(), index)); }

// Names need not be unique: the first match in source order is returned.
KFbxNode* KFbxScene::FindNode(const KString& name) const {
  const int count = GetNodeCount();
  for (int i = 0; i < count; ++i) {
    KFbxNode* node = GetNode(i);
    if (node && name == KString(node->GetName())) return node;
  }
  return nullptr;
}

bool KFbxScene::AddNode(KFbxNode* node) { return AddMemberOf(node); }
bool KFbxScene::RemoveNode(KFbxNode* node) { return RemoveMemberOf(node); }

// The array is emptied first and null results are not skipped, so position i matches GetNode(i).
void KFbxScene::FillNodeArray(KPtrArray<KFbxNode*>& nodes) const {
  nodes.Clear();
  const int count = GetNodeCount();
  for (int i = 0; i < count; ++i)
    nodes.Add(GetNode(i));
}

KFbxClassHandle KFbxScene::MaterialClass() { return KFbxKernelClassId(eKFbxClass_KFbxSurfaceMaterial); }
KFbxClassHandle KFbxScene::TextureClass() { return KFbxKernelClassId(eKFbxClass_KFbxTexture); }
KFbxClassHandle KFbxScene::GeometryClass() { return KFbxKernelClassId(eKFbxClass_KFbxGeometry); }
KFbxClassHandle KFbxScene::VideoClass() { return KFbxKernelClassId(eKFbxClass_KFbxVideo); }
KFbxClassHandle KFbxScene::GenericNodeClass() { return KFbxKernelClassId(eKFbxClass_KFbxGenericNode); }
KFbxClassHandle KFbxScene::PoseClass() { return KFbxKernelClassId(eKFbxClass_KFbxPose); }

int KFbxScene::CountOf(const KFbxClassHandle& classId) const { return GetSrcObjectCount(&classId); }

// Adds up the node sources of each surface, so a node connected to two surfaces counts twice.
// Surfaces with 1, 0 and 2 nodes give 3.
int KFbxScene::CountNurbsSurfaceNodeSources() const {
  const KFbxClassHandle surfaceClass = KFbxKernelClassId(eKFbxClass_KFbxNurbsSurface);
  const KFbxClassHandle nodeClass = KFbxNode::ClassId();
  int count = 0;
  for (int i = 0, n = GetSrcObjectCount(&surfaceClass); i < n; ++i)
    if (const KFbxObject* surface = GetSrcObject(&surfaceClass, i)) count += surface->GetSrcObjectCount(&nodeClass);
  return count;
}

// The index counts textures only: with a video, texture A and texture B as sources, index 1 is
// texture B. A null object gives null.
KFbxObject* KFbxGetTextureAt(const KFbxObject* object, int index) {
  const KFbxClassHandle textureClass = KFbxKernelClassId(eKFbxClass_KFbxTexture);
  return object ? object->GetSrcObject(&textureClass, index) : nullptr;
}

KFbxObject* KFbxScene::MemberOf(const KFbxClassHandle& classId, int index) const {
  return GetSrcObject(&classId, index);
}

// Compares whole names exactly, case included, and returns the first match. A null name matches
// nothing.
KFbxObject* KFbxScene::FindOf(const KFbxClassHandle& classId, const char* name) const {
  const int count = CountOf(classId);
  for (int i = 0; i < count; ++i) {
    KFbxObject* object = MemberOf(classId, i);
    if (object && name && std::strcmp(object->GetName(), name) == 0) return object;
  }
  return nullptr;
}

void KFbxScene::FillOf(const KFbxClassHandle& classId, KPtrArray<KFbxObject*>& objects) const {
  objects.Clear();
  const int count = CountOf(classId);
  for (int i = 0; i < count; ++i)
    objects.Add(MemberOf(classId, i));
}

// The attribute type is the row number, so rows must keep their places: 4 is the mesh and 10 the
// light. The marker stands in rows 2 and 12 because two types share that class.
KFbxClassHandle KFbxGetAttributeClassId(int attributeType) {
  static const EKFbxKernelClass kRows[] = {eKFbxClass_KFbxNodeAttribute,
                                           eKFbxClass_KFbxNull,
                                           eKFbxClass_KFbxMarker,
                                           eKFbxClass_KFbxSkeleton,
                                           eKFbxClass_KFbxMesh,
                                           eKFbxClass_KFbxNurb,
                                           eKFbxClass_KFbxPatch,
                                           eKFbxClass_KFbxCamera,
                                           eKFbxClass_KFbxCameraStereo,
                                           eKFbxClass_KFbxCameraSwitcher,
                                           eKFbxClass_KFbxLight,
                                           eKFbxClass_KFbxOpticalReference,
                                           eKFbxClass_KFbxMarker,
                                           eKFbxClass_KFbxNurbsCurve,
                                           eKFbxClass_KFbxTrimNurbsSurface,
                                           eKFbxClass_KFbxBoundary,
                                           eKFbxClass_KFbxNurbsSurface,
                                           eKFbxClass_KFbxShape,
                                           eKFbxClass_KFbxLodGroup,
                                           eKFbxClass_KFbxSubdiv,
                                           eKFbxClass_KFbxCachedEffect,
                                           eKFbxClass_KFbxLine};
  // A type outside the 22 rows, such as -1 or 22, gets the general node attribute class instead of
  // reading past the table.
  const bool known = attributeType >= 0 && attributeType < int(sizeof(kRows) / sizeof(kRows[0]));
  return KFbxKernelClassId(known ? kRows[attributeType] : eKFbxClass_KFbxNodeAttribute);
}
