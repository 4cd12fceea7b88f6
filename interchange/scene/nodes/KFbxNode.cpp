/*
 * Implements the scene node on top of the generic object connections: children, attributes and
 * materials are all source objects of the node, told apart by class handle, and the parent is its
 * destination object. Plain state such as shading mode, limits, pivot sets and character links
 * lives in a separately allocated record, mPrivate, which may be null, so the accessors test it
 * first. Animation intervals, pose removal and character slots are reached through hooks installed
 * by other libraries. Transform queries go to the evaluator of the owning scene, whose stored
 * results are dropped when the node is destroyed or a property notification with code 1 arrives.
 */
#include "interchange/scene/nodes/KFbxNode.h"

#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/system/KFbxMissingHooks.h"
#include "interchange/scene/animation/KFbxAnimEvaluator.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/nodes/KFbxMarker.h"
#include "interchange/scene/nodes/KFbxNodeAttribute.h"
#include "interchange/scene/nodes/KFbxNodeBaking.h"
#include "interchange/scene/nodes/KFbxNodePrivate.h"
#include "interchange/scene/document/KFbxSceneClasses.h"

#include <cstring>

namespace {

// Every scene class reaches this file, so the registration runs whenever one is linked.
const bool kSceneClassesInstalled = (KFbxSceneInitialize(), true);

// Indexed by the node's error codes, so the order must follow that enum.
const char* const kNodeErrors[KFbxNode::eErrorCount] = {"Index out of range", "Attribute not connected"};

// Returns a reference to a static because the connection queries take the address of a handle. It
// is refilled on every call, so a handle fetched early does not stick.
const KFbxClassHandle& NodeClass() {
  static KFbxClassHandle handle;
  handle = KFbxNode::ClassId();
  return handle;
}

// Process-wide by design: the libraries above this one install their
// implementations here once, when they are linked (before main), and every
// scene of the process reaches them through this seam.
KFbxNodeAnimationIntervalHook gAnimationIntervalHook = nullptr;
KFbxCharacterSlotClearHook gCharacterSlotClearHook = nullptr;
KFbxPoseRemovalHook gPoseRemovalHook = nullptr;

// These two return by value, so callers keep the result in a local before passing its address.
KFbxClassHandle AttributeClass() { return KFbxNodeAttribute::ClassId(); }
KFbxClassHandle MaterialClass() { return KFbxKernelClassId(eKFbxClass_KFbxSurfaceMaterial); }

}  // namespace

// The record owns its pivot sets, the strings in childNames and the link array. The characters
// named in the links are not owned and stay alive.
KFbxNode::Private::~Private() {
  for (KFbxPivotSet*& set : pivotSets) {
    KFbxDelete(set);
    set = nullptr;
  }
  childNames.DeleteStrings();
  KFbxFree(characterLinks);
}

KFbxClassHandle KFbxNode::ClassId() {
  (void)kSceneClassesInstalled;
  return KFbxKernelClassId(eKFbxClass_KFbxNode);
}

KFbxNode* KFbxNode::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxNode>(ClassId(), manager, name);
}

KFbxNode* KFbxNode::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxNode>(ClassId(), container, name);
}

KFbxNode::KFbxNode(KFbxKitManager* manager, const char* name)
    : KFbxObject(manager, name), mError(kNodeErrors, eErrorCount) {
  // The allocation can fail and leave null, which is why the methods below test mPrivate before
  // using it.
  mPrivate = KFbxNew<Private>(this);
}

KFbxNode::~KFbxNode() {
  // Destroy frees the record; a node ended without it still does not leak.
  KFbxDelete(mPrivate);
  mPrivate = nullptr;
}

bool KFbxNode::Construct(const KFbxObject* from) {
  bool constructed = KFbxObject::Construct(from);
  // Pivot sets and visibility get defaults only for a node made from nothing. The shading mode is
  // set in both cases, so a node constructed from a source starts with light shading too.
  if (!from) {
    ResetPivotSets();
    if (Visibility.IsValid()) SetVisibilityValue(1.0);
  }
  SetShadingMode(eLightShading);
  return constructed;
}

void KFbxSetCharacterSlotClearHook(KFbxCharacterSlotClearHook hook) { gCharacterSlotClearHook = hook; }
void KFbxSetPoseRemovalHook(KFbxPoseRemovalHook hook) { gPoseRemovalHook = hook; }

// The order matters: the hooks and the evaluator are served while the node, its links and its
// scene connection still exist, then the base object is destroyed, and the record goes last.
// Setting mPrivate to null afterwards keeps the destructor from freeing it a second time.
void KFbxNode::Destroy(bool recursive, bool dependents) {
  if (mPrivate && gCharacterSlotClearHook)
    for (int i = 0; i < mPrivate->characterLinkCount; ++i)
      gCharacterSlotClearHook(mPrivate->characterLinks[i]);
  if (gPoseRemovalHook) gPoseRemovalHook(this);
  // A later node at this address must not find this one's results.
  if (KFbxObject* scene = GetScene(); scene && scene->Is(KFbxScene::ClassId()))
    if (KFbxAnimEvaluator* evaluator = static_cast<KFbxScene*>(scene)->GetCachedEvaluator())
      evaluator->ForgetNode(this);
  KFbxObject::Destroy(recursive, dependents);
  KFbxDelete(mPrivate);
  mPrivate = nullptr;
}

int KFbxNode::GetRevision(int mode) const {
  int count = KFbxObject::GetRevision(mode);
  // Mode 1 adds the ancestors' own counts, so a change higher up also alters this node's number.
  // The base version is called by name so that each ancestor counts once: with 2 here, 3 in the
  // parent and 5 in the grandparent the result is 10, while the virtual call would add the 5 twice
  // and give 15.
  if (mode == 1)
    for (const KFbxNode* parent = GetParent(); parent; parent = parent->GetParent())
      count += parent->KFbxObject::GetRevision(1);
  return count;
}

void KFbxNode::Copy(const KFbxObject& other) {
  // Only a source of exactly the same class is copied; the node itself or another class is
  // ignored.
  if (&other != this && other.GetClassId() == GetClassId()) CopyNodeData(static_cast<const KFbxNode&>(other), true);
}

const char* KFbxNode::GetTypeName() const {
  KFbxNodeAttribute* attribute = GetNodeAttribute();
  return attribute ? attribute->GetTypeName() : "Null";
}

KStringList KFbxNode::GetTypeFlags() const {
  if (KFbxNodeAttribute* attribute = GetNodeAttribute()) return attribute->GetTypeFlags();
  KStringList flags;
  flags.Add("Null");
  return flags;
}

// ---- hierarchy ----

bool KFbxNode::AddChild(KFbxNode* node) {
  if (!node) return false;
  // A node under itself would make every walk of the hierarchy endless. A
  // node without children cannot be an ancestor of this one, so the walk up
  // is needed only when a subtree moves.
  if (node == this) return false;
  if (node->CountChildren(false) > 0)
    for (const KFbxNode* ancestor = GetParent(); ancestor; ancestor = ancestor->GetParent())
      if (ancestor == node) return false;
  // A node has one parent, so it leaves the old one before it is connected. This also applies to a
  // node that is already a child of this one: it is detached and connected anew.
  if (KFbxNode* parent = node->GetParent()) parent->RemoveChild(node);
  return ConnectSrcObject(node);
}

// Only the connection is cut; the node is not deleted. The argument is returned in any case, even
// if it was no child of this node, so the result does not prove that something was removed.
KFbxNode* KFbxNode::RemoveChild(KFbxNode* node) {
  if (node) DisconnectSrcObject(node);
  return node;
}

KFbxNode* KFbxNode::GetParent() const { return static_cast<KFbxNode*>(GetDstObject(&NodeClass(), 0)); }

KFbxNode* KFbxNode::GetChild(int index) const { return static_cast<KFbxNode*>(GetSrcObject(&NodeClass(), index)); }

int KFbxNode::CountChildren(bool recursive) const {
  if (!recursive) return GetSrcObjectCount(&NodeClass());
  int total = 0;
  // Returning true keeps the walk going, so every descendant is counted.
  KFbxWalkDescendants(this, [&](KFbxNode*) {
    ++total;
    return true;
  });
  return total;
}

KFbxNode* KFbxNode::FindChild(const char* name, bool recursive, bool initialName) const {
  const KString wanted(name ? name : "");
  // Phrased as "differs" to suit the walk: true means go on, false stops it, and the child where
  // it stopped is the result. The direct search below has to negate the same test.
  auto differs = [&](KFbxNode* child) {
    return !(wanted == KString(initialName ? child->GetInitialName() : child->GetName()));
  };
  if (recursive) return KFbxWalkDescendants(this, differs);
  const int count = CountChildren(false);
  for (int i = 0; i < count; ++i)
    if (KFbxNode* child = GetChild(i); child && !differs(child)) return child;
  return nullptr;
}

// ---- attributes ----

KFbxNodeAttribute* KFbxNode::SetNodeAttribute(KFbxNodeAttribute* attribute) {
  // An attribute that is already connected merely becomes the default; the others stay, and null
  // is returned because nothing was replaced. Otherwise the new attribute replaces all present
  // ones. The former default is handed back disconnected but not deleted, so the caller has to
  // deal with it.
  const int existing = GetNodeAttributeIndex(attribute);
  if (attribute && existing >= 0) {
    SetDefaultNodeAttributeIndex(existing);
    return nullptr;
  }
  // Read before the loop so that each position can be compared with it. The loop runs backwards
  // because disconnecting an entry shifts those behind it. With three attributes and default 1,
  // entry 2 is dropped, entry 1 becomes the return value and entry 0 is dropped.
  const int defaultIndex = GetDefaultNodeAttributeIndex();
  KFbxNodeAttribute* former = nullptr;
  for (int i = GetNodeAttributeCount() - 1; i >= 0; --i) {
    KFbxNodeAttribute* old = GetNodeAttributeByIndex(i);
    if (!old) continue;
    DisconnectSrcObject(old);
    if (i == defaultIndex)
      former = old;
    else if (old->GetNodeCount() == 0)  // one that another node still uses stays with it
      old->Delete();
  }
  if (attribute && ConnectSrcObject(attribute)) {
    if (GetNodeAttributeByIndex(0)) {
      // The old attributes have been disconnected, so the new one stands at index 0 and the
      // default must point there.
      const int32_t zero = 0;
      DefaultAttributeIndex.SetValue(&zero, eKFbxInteger);
    }
  } else {
    mError.SetLastError(eIndexOutOfRange);
  }
  // Effector markers are multi-layer; lights, cameras and optical markers
  // keep a single take.
  if (mPrivate) {
    KFbxNodeAttribute* current = GetNodeAttribute();
    const KFbxMarker* marker = static_cast<const KFbxMarker*>(GetMarker());
    // -1 stands for "no marker" and matches no kind tested below. An IK effector ends with
    // multiLayer 1 and multiTake 1, a light with 0 and 0, a mesh with 0 and 1.
    const int kind = marker ? int(marker->GetType()) : -1;
    const bool singleTake =
        current && (current->GetAttributeType() == eKFbxLight || GetCamera() || kind == eKFbxMarkerOptical);
    mPrivate->multiLayer = kind == eKFbxMarkerFKEffector || kind == eKFbxMarkerIKEffector ? 1 : 0;
    mPrivate->multiTake = singleTake ? 0 : 1;
  }
  return former;
}

bool KFbxNode::AddNodeAttribute(KFbxNodeAttribute* attribute) {
  if (!attribute || GetNodeAttributeIndex(attribute) >= 0) return false;
  if (!ConnectSrcObject(attribute)) return false;
  // Only a node without a default gets one here; an existing default stays, so adding a second
  // attribute does not change what GetNodeAttribute returns.
  if (GetDefaultNodeAttributeIndex() < 0) {
    const int32_t zero = 0;
    DefaultAttributeIndex.SetValue(&zero, eKFbxInteger);
  }
  return true;
}

KFbxNodeAttribute* KFbxNode::RemoveNodeAttribute(KFbxNodeAttribute* attribute) {
  const int index = GetNodeAttributeIndex(attribute);
  return index >= 0 ? RemoveNodeAttributeByIndex(index) : nullptr;
}

KFbxNodeAttribute* KFbxNode::RemoveNodeAttributeByIndex(int index) {
  KFbxNodeAttribute* attribute = GetNodeAttributeByIndex(index);
  if (!attribute) return nullptr;
  DisconnectSrcObject(attribute);
  const int defaultIndex = GetDefaultNodeAttributeIndex();
  // Entries behind the removed one move down by one, so the default follows. With default 2,
  // removing index 1 gives default 1, which is still the same attribute; removing index 2 makes
  // the one before it the default. If default 0 itself is removed, -1 is refused and the index
  // stays 0, where the next attribute now stands.
  if (defaultIndex >= index) SetDefaultNodeAttributeIndex(defaultIndex - 1);
  return attribute;
}

KFbxNodeAttribute* KFbxNode::GetNodeAttribute() const {
  // A default of -1, or one past the end, is caught by the range check and gives null.
  return GetNodeAttributeByIndex(GetDefaultNodeAttributeIndex());
}

KFbxNodeAttribute* KFbxNode::GetNodeAttributeByIndex(int index) const {
  if (index < 0 || index >= GetNodeAttributeCount()) return nullptr;
  // The query filters by attribute class, so the index counts attributes only, not children or
  // materials, and the cast is valid.
  const KFbxClassHandle attributeClass = AttributeClass();
  return static_cast<KFbxNodeAttribute*>(GetSrcObject(&attributeClass, index));
}

int KFbxNode::GetNodeAttributeIndex(const KFbxNodeAttribute* attribute) const {
  if (attribute)
    for (int i = GetNodeAttributeCount() - 1; i >= 0; --i)
      if (GetNodeAttributeByIndex(i) == attribute) return i;
  // A lookup miss is recorded even from this const method, hence the cast. AddNodeAttribute and
  // SetNodeAttribute look up attributes that are expected to be missing, so they set this error on
  // their normal path as well.
  const_cast<KFbxError&>(mError).SetLastError(eAttributeNotConnected);
  return -1;
}

int KFbxNode::GetNodeAttributeCount() const {
  const KFbxClassHandle attributeClass = AttributeClass();
  return GetSrcObjectCount(&attributeClass);
}

bool KFbxNode::SetDefaultNodeAttributeIndex(int index) {
  if (index < 0 || index >= GetNodeAttributeCount()) {
    mError.SetLastError(eIndexOutOfRange);
    return false;
  }
  const int32_t value = index;
  DefaultAttributeIndex.SetValue(&value, eKFbxInteger);
  return true;
}

int KFbxNode::GetDefaultNodeAttributeIndex() const {
  // Without a valid property the answer is -1, which the callers treat as "no default".
  return DefaultAttributeIndex.IsValid() ? DefaultAttributeIndex.GetInt() : -1;
}

// Picks an attribute by its type code and then checks its class. Without searching, only the
// default attribute is considered. The first code match settles the result: if its class does not
// fit, null is returned and later attributes are not tried.
KFbxNodeAttribute* KFbxNode::GetAttributeOfType(const int* codes, int codeCount, int classRow, bool searching) const {
  auto matches = [&](const KFbxNodeAttribute* attribute) {
    const int type = attribute->GetAttributeType();
    for (int i = 0; i < codeCount; ++i)
      if (codes[i] == type) return true;
    return false;
  };
  auto ofClass = [&](KFbxNodeAttribute* attribute) {
    return attribute->Is(KFbxKernelClassId(EKFbxKernelClass(classRow))) ? attribute : nullptr;
  };
  if (!searching) {
    KFbxNodeAttribute* attribute = GetNodeAttribute();
    return attribute && matches(attribute) ? ofClass(attribute) : nullptr;
  }
  // A default attribute that is geometry wins over the index order. With meshes at 0 and 2 and
  // default 2, GetMesh returns the one at 2; if the default is a light, the loop returns the mesh
  // at 0.
  if (KFbxNodeAttribute* geometry = GetGeometry(); geometry && matches(geometry)) return ofClass(geometry);
  for (int i = 0; i < GetNodeAttributeCount(); ++i) {
    KFbxNodeAttribute* attribute = GetNodeAttributeByIndex(i);
    if (attribute && matches(attribute)) return ofClass(attribute);
  }
  return nullptr;
}

// Getters of this form look at the default attribute alone: a light that is connected but not the
// default is not found by GetLight.
#define KFBX_NODE_DEFAULT_GETTER(Name, code, row)     \
  KFbxNodeAttribute* KFbxNode::Name() const {         \
    static const int kCodes[] = {code};               \
    return GetAttributeOfType(kCodes, 1, row, false); \
  }
// Getters of this form also look through the other attributes when the default does not match.
#define KFBX_NODE_SEARCHING_GETTER(Name, code, row)  \
  KFbxNodeAttribute* KFbxNode::Name() const {        \
    static const int kCodes[] = {code};              \
    return GetAttributeOfType(kCodes, 1, row, true); \
  }

KFBX_NODE_DEFAULT_GETTER(GetNull, eKFbxNull, eKFbxClass_KFbxNull)
KFBX_NODE_DEFAULT_GETTER(GetMarker, eKFbxMarker, eKFbxClass_KFbxMarker)
KFBX_NODE_DEFAULT_GETTER(GetSkeleton, eKFbxSkeleton, eKFbxClass_KFbxSkeleton)
KFBX_NODE_SEARCHING_GETTER(GetMesh, eKFbxMesh, eKFbxClass_KFbxMesh)
KFBX_NODE_SEARCHING_GETTER(GetNurb, eKFbxNurb, eKFbxClass_KFbxNurb)
KFBX_NODE_SEARCHING_GETTER(GetPatch, eKFbxPatch, eKFbxClass_KFbxPatch)
KFBX_NODE_DEFAULT_GETTER(GetCamera, eKFbxCamera, eKFbxClass_KFbxCamera)
KFBX_NODE_DEFAULT_GETTER(GetCameraStereo, eKFbxCameraStereo, eKFbxClass_KFbxCameraStereo)
KFBX_NODE_DEFAULT_GETTER(GetCameraSwitcher, eKFbxCameraSwitcher, eKFbxClass_KFbxCameraSwitcher)
KFBX_NODE_DEFAULT_GETTER(GetLight, eKFbxLight, eKFbxClass_KFbxLight)
KFBX_NODE_DEFAULT_GETTER(GetOpticalReference, eKFbxOpticalReference, eKFbxClass_KFbxOpticalReference)
KFBX_NODE_SEARCHING_GETTER(GetNurbsCurve, eKFbxNurbsCurve, eKFbxClass_KFbxNurbsCurve)
KFBX_NODE_SEARCHING_GETTER(GetTrimNurbsSurface, eKFbxTrimNurbsSurface, eKFbxClass_KFbxTrimNurbsSurface)
KFBX_NODE_SEARCHING_GETTER(GetNurbsSurface, eKFbxNurbsSurface, eKFbxClass_KFbxNurbsSurface)
KFBX_NODE_DEFAULT_GETTER(GetLodGroup, eKFbxLodGroup, eKFbxClass_KFbxLodGroup)
KFBX_NODE_SEARCHING_GETTER(GetSubdiv, eKFbxSubdiv, eKFbxClass_KFbxSubdiv)
KFBX_NODE_DEFAULT_GETTER(GetCachedEffect, eKFbxCachedEffect, eKFbxClass_KFbxCachedEffect)
KFBX_NODE_SEARCHING_GETTER(GetLine, eKFbxLine, eKFbxClass_KFbxLine)

#undef KFBX_NODE_DEFAULT_GETTER
#undef KFBX_NODE_SEARCHING_GETTER

KFbxNodeAttribute* KFbxNode::GetGeometry() const {
  static const int kCodes[] = {eKFbxMesh,     eKFbxNurb,         eKFbxPatch,  eKFbxNurbsCurve, eKFbxTrimNurbsSurface,
                               eKFbxBoundary, eKFbxNurbsSurface, eKFbxSubdiv, eKFbxLine};
  // Must not search: the searching branch of GetAttributeOfType calls GetGeometry itself, and the
  // two would call each other without end.
  return GetAttributeOfType(kCodes, int(sizeof(kCodes) / sizeof(kCodes[0])), eKFbxClass_KFbxGeometry, false);
}

// ---- materials ----

int KFbxNode::AddMaterial(KFbxObject* material) {
  // A material already connected is refused with -1 instead of returning its present index, so use
  // GetMaterialIndex to find it.
  if (!material || RootProperty().IsConnectedToObject(material)) return -1;
  if (!ConnectSrcObject(material)) return -1;
  return GetMaterialCount() - 1;
}

int KFbxNode::GetMaterialCount() const {
  const KFbxClassHandle materialClass = MaterialClass();
  return GetSrcObjectCount(&materialClass);
}

KFbxObject* KFbxNode::GetMaterial(int index) const {
  const KFbxClassHandle materialClass = MaterialClass();
  return GetSrcObject(&materialClass, index);
}

int KFbxNode::GetMaterialIndex(const char* name) const {
  const int count = GetMaterialCount();
  for (int i = 0; i < count; ++i) {
    KFbxObject* material = GetMaterial(i);
    // Names need not be unique; the first match wins. A null name matches nothing and gives -1.
    if (material && name && std::strcmp(material->GetName(), name) == 0) return i;
  }
  return -1;
}

void KFbxNode::RemoveAllMaterials() {
  // The class filter is essential, because children and attributes are sources of the same root
  // property and would be disconnected too.
  const KFbxClassHandle materialClass = MaterialClass();
  RootProperty().DisconnectAllSrcObject(&materialClass);
}

// ---- look-at targets and visibility ----

bool KFbxNode::SetTarget(KFbxProperty& property, KFbxObject* object) {
  if (!property.IsValid()) return false;
  // A target property holds one object, so former ones are always disconnected first. A null
  // object therefore means "clear the target", and the result then tells whether the disconnection
  // worked.
  const bool disconnected = property.DisconnectAllSrcObject();
  if (!object) return disconnected;
  if (property.IsConnectedToObject(object)) return true;
  return property.ConnectSourceObject(object);
}

KFbxNode* KFbxNode::GetTarget(const KFbxProperty& property) const {
  if (!property.IsValid()) return nullptr;
  // Only sources of the node class are asked for, so a connected object of another class is not
  // reported as a target.
  return static_cast<KFbxNode*>(property.GetSourceObject(&NodeClass(), 0));
}

void KFbxNode::SetPostTargetRotation(const KFbxVector4& rotation) {
  if (mPrivate) mPrivate->postTargetRotation = rotation;
}

KFbxVector4 KFbxNode::GetPostTargetRotation() const { return mPrivate ? mPrivate->postTargetRotation : KFbxVector4(); }

void KFbxNode::SetUpTargetRotation(const KFbxVector4& rotation) {
  if (mPrivate) mPrivate->upTargetRotation = rotation;
}

KFbxVector4 KFbxNode::GetUpTargetRotation() const { return mPrivate ? mPrivate->upTargetRotation : KFbxVector4(); }

void KFbxNode::SetVisibilityValue(double value) {
  if (Visibility.IsValid()) Visibility.SetValue(&value, eKFbxNumber);
}

double KFbxNode::GetVisibilityValue() const { return Visibility.IsValid() ? Visibility.GetDouble() : 0.0; }

// ---- plain state ----

void KFbxNode::SetShadingMode(int mode) {
  if (mPrivate) mPrivate->shadingMode = mode;
}

int KFbxNode::GetShadingMode() const { return mPrivate ? mPrivate->shadingMode : 0; }

void KFbxNode::SetMultiLayer(bool multiLayer) {
  if (mPrivate) mPrivate->multiLayer = multiLayer ? 1 : 0;
}

bool KFbxNode::GetMultiLayer() const { return mPrivate && mPrivate->multiLayer != 0; }

void KFbxNode::SetMultiTake(int multiTake) {
  if (mPrivate) mPrivate->multiTake = multiTake;
}

// Without a record the answer is 1, the value SetNodeAttribute also stores for attributes not
// limited to a single take.
int KFbxNode::GetMultiTake() const { return mPrivate ? mPrivate->multiTake : 1; }

KFbxNodeLimits& KFbxNode::GetLimits() {
  // Only a node whose record could not be allocated reaches the fallback.
  static KFbxNodeLimits sNoLimits;
  return mPrivate ? mPrivate->limits : sNoLimits;
}

KFbxNodeTransformCache& KFbxNode::GetTransformCache() {
  // One static object is shared by all nodes without a record, so values written to it are not
  // kept per node.
  static KFbxNodeTransformCache sNoCache;
  return mPrivate ? mPrivate->cache : sNoCache;
}

void KFbxNode::AddChildName(const char* name) {
  if (!mPrivate) return;
  KString* text = KFbxNew<KString>(name ? name : "");
  // Once added, the string belongs to the list and is freed with the record. If the list refuses
  // it, it has to be freed here.
  if (text && mPrivate->childNames.Add(text) < 0) KFbxDelete(text);
}

const char* KFbxNode::GetChildName(int index) const {
  if (!mPrivate || index < 0 || index >= mPrivate->childNames.GetCount()) return "";
  // The text belongs to the stored string, so the pointer must not outlive the node's record.
  return mPrivate->childNames.GetAt(index)->Text();
}

int KFbxNode::GetChildNameCount() const { return mPrivate ? mPrivate->childNames.GetCount() : 0; }

// ---- character back-references ----

void KFbxNode::AddCharacterLink(KFbxObject* character, int kind, int index, int subIndex) {
  if (!mPrivate) return;
  Private& p = *mPrivate;
  // The array grows in steps of four: 0, 4, 8. The new block is held in its own pointer, so if the
  // allocation fails the old links stay valid and only the new one is dropped. Links are moved as
  // raw bytes here and on removal, so KFbxCharacterLink must stay a plain struct. Duplicates are
  // not checked.
  if (p.characterLinkCount == p.characterLinkCapacity) {
    const int32_t capacity = p.characterLinkCapacity + 4;
    void* block = KFbxReallocate(p.characterLinks, size_t(capacity) * sizeof(KFbxCharacterLink));
    if (!block) return;
    p.characterLinks = static_cast<KFbxCharacterLink*>(block);
    p.characterLinkCapacity = capacity;
  }
  p.characterLinks[p.characterLinkCount++] = KFbxCharacterLink{character, kind, index, subIndex};
}

int KFbxNode::FindCharacterLink(KFbxObject* character, int kind, int index, int subIndex) const {
  if (!mPrivate || !character) return -1;
  for (int i = 0; i < mPrivate->characterLinkCount; ++i) {
    const KFbxCharacterLink& link = mPrivate->characterLinks[i];
    // All four values must agree; the same character may be linked several times with different
    // kinds or indices.
    if (link.character == character && link.kind == kind && link.index == index && link.subIndex == subIndex) return i;
  }
  return -1;
}

int KFbxNode::RemoveCharacterLink(KFbxObject* character, int kind, int index, int subIndex) {
  const int found = FindCharacterLink(character, kind, index, subIndex);
  if (found < 0) return -1;
  // A link was found, so the record is known to exist.
  Private& p = *mPrivate;
  // Closes the gap and keeps the order of the rest. The ranges overlap, which memcpy would not
  // allow. With 5 links and the match at 1, the 3 links behind it move down. Indices after the
  // removed link are thus one lower, and the capacity stays.
  std::memmove(p.characterLinks + found, p.characterLinks + found + 1,
               size_t(p.characterLinkCount - found - 1) * sizeof(KFbxCharacterLink));
  --p.characterLinkCount;
  return found;
}

int KFbxNode::GetCharacterLinkCount() const { return mPrivate ? mPrivate->characterLinkCount : 0; }

bool KFbxNode::GetCharacterLink(int index, KFbxObject** character, int* kind, int* linkIndex, int* subIndex) const {
  // All four outputs are required. On false none of them has been written.
  if (!mPrivate || index < 0 || index >= mPrivate->characterLinkCount || !character || !kind || !linkIndex || !subIndex)
    return false;
  const KFbxCharacterLink& link = mPrivate->characterLinks[index];
  *character = link.character;
  *kind = link.kind;
  *linkIndex = link.index;
  *subIndex = link.subIndex;
  return true;
}

// ---- animation ----

void KFbxSetNodeAnimationIntervalHook(KFbxNodeAnimationIntervalHook hook) { gAnimationIntervalHook = hook; }

bool KFbxNode::GetAnimationInterval(KTimeInterval& span, KFbxObject* stack, int layerIndex) {
  // Without a stack the first one in the scene is used; a node outside a scene then has no
  // interval.
  if (!stack) {
    KFbxObject* scene = GetScene();
    if (!scene) return false;
    const KFbxClassHandle stackClass = KFbxKernelClassId(eKFbxClass_KFbxAnimStack);
    stack = scene->RootProperty().GetSourceObject(&stackClass, 0);
    if (!stack) return false;
  }
  const KFbxClassHandle layerClass = KFbxKernelClassId(eKFbxClass_KFbxAnimLayer);
  KFbxObject* layer = stack->RootProperty().GetSourceObject(&layerClass, layerIndex);
  if (!layer) return false;
  // Starts inverted, with the start at the far future and the stop near the far past, so it covers
  // no time until something animated is reported. Collecting into a local also keeps the caller's
  // span unchanged when nothing is animated.
  KTimeInterval local(KTime(KTime::kInfinite), KTime(KTime::kMinusInfinite + 1));
  if (!CollectAnimationInterval(local, layer)) return false;
  // The caller's span is only widened, never narrowed: 10 to 20 combined with a found 5 to 15
  // becomes 5 to 20.
  if (local.GetStart() < span.GetStart()) span.SetStart(local.GetStart());
  if (local.GetStop() > span.GetStop()) span.SetStop(local.GetStop());
  return true;
}

namespace {

bool ObjectAnimationInterval(const KFbxObject* object, KFbxObject* layer, KTimeInterval& span) {
  bool animated = false;
  // Visits every property without stopping at the first animated one, because each may widen the
  // span. The hook is called unchecked; CollectAnimationInterval has tested it before coming here.
  for (KFbxProperty p = object->GetFirstProperty(); p.IsValid(); p = object->GetNextProperty(p))
    if (gAnimationIntervalHook(p, layer, span)) animated = true;
  return animated;
}

bool NodeAnimationInterval(const KFbxNode* node, KFbxObject* layer, KTimeInterval& span) {
  bool animated = ObjectAnimationInterval(node, layer, span);
  // Besides the node's own properties only the default attribute counts. The preset -1 makes a
  // missing or unreadable index skip this part.
  int32_t index = -1;
  if (node->DefaultAttributeIndex.IsValid()) node->DefaultAttributeIndex.GetValue(&index, eKFbxInteger);
  if (index >= 0 && index < node->GetNodeAttributeCount())
    if (KFbxNodeAttribute* attribute = node->GetNodeAttributeByIndex(index))
      if (ObjectAnimationInterval(attribute, layer, span)) animated = true;
  return animated;
}

}  // namespace

bool KFbxPropertyAnimationInterval(const KFbxProperty& property, KFbxObject* layer, KTimeInterval& span) {
  // A missing hook or layer simply means "not animated" here, whereas CollectAnimationInterval
  // reports the missing hook.
  return gAnimationIntervalHook && layer && gAnimationIntervalHook(property, layer, span);
}

bool KFbxNode::CollectAnimationInterval(KTimeInterval& span, KFbxObject* layer) {
  if (!gAnimationIntervalHook) {
    KFbxReportMissingHook("the node animation interval hook (KFbxSetNodeAnimationIntervalHook)",
                          "the animation library");
    return false;
  }
  bool animated = NodeAnimationInterval(this, layer, span);
  // This node has been handled above; the walk adds its descendants. The callback always returns
  // true so that the whole subtree contributes, even after animation has been found.
  KFbxWalkDescendants(this, [&](KFbxNode* child) {
    if (NodeAnimationInterval(child, layer, span)) animated = true;
    return true;
  });
  return animated;
}

bool KFbxNode::GetAnimationIntervalTimes(KTime& start, KTime& stop, KFbxObject* stack, int layerIndex) {
  // The two times are input as well as output: they seed the span, which can only grow. If nothing
  // is animated, they come back as they were given.
  KTimeInterval span(start, stop);
  const bool animated = GetAnimationInterval(span, stack, layerIndex);
  start = span.GetStart();
  stop = span.GetStop();
  return animated;
}

// ---- evaluation ----

namespace {

KFbxAnimEvaluator* NodeEvaluator(const KFbxNode* node) {
  KFbxObject* scene = node->GetScene();
  // The class is checked before the cast because GetScene returns a plain object.
  if (!scene || !scene->Is(KFbxScene::ClassId())) return nullptr;
  return static_cast<KFbxScene*>(scene)->GetEvaluator();
}

}  // namespace

bool KFbxNode::PropertyNotify(int code, const KFbxProperty& property) {
  // The evaluator may hold results computed from the old property value, so they are dropped for
  // this node. Only an evaluator that is already cached is asked for. The base class is notified
  // for every code.
  if (code == 1) {
    KFbxObject* scene = GetScene();
    if (scene && scene->Is(KFbxScene::ClassId()))
      if (KFbxAnimEvaluator* evaluator = static_cast<KFbxScene*>(scene)->GetCachedEvaluator())
        evaluator->ForgetNode(this);
  }
  return KFbxObject::PropertyNotify(code, property);
}

namespace {

// The evaluator's answer, or the fallback for a node outside any scene.
template <typename Result, typename Ask>
const Result& NodeEvaluation(const KFbxNode* node, const Result& fallback, Ask ask) {
  // Passes references through, so the fallback must outlive the call; callers use the file-level
  // constants below, never a temporary.
  KFbxAnimEvaluator* evaluator = NodeEvaluator(node);
  return evaluator ? ask(evaluator, const_cast<KFbxNode*>(node)) : fallback;
}

const KFbxAffineMat44 kNodeIdentity;
const KFbxVector4 kNodeZero;

}  // namespace

const KFbxAffineMat44& KFbxNode::EvaluateGlobalTransform(KTime time, int pivotSet, bool applyTarget) const {
  // The explicit reference return type is needed here and in the lambdas below. Without it the
  // lambda would return a copy, and the reference handed to the caller would refer to a temporary
  // that is already gone.
  return NodeEvaluation(this, kNodeIdentity, [&](KFbxAnimEvaluator* e, KFbxNode* n) -> const KFbxAffineMat44& {
    return e->GetNodeGlobalTransform(n, time, pivotSet, applyTarget);
  });
}

const KFbxAffineMat44& KFbxNode::EvaluateLocalTransform(KTime time, int pivotSet, bool applyTarget) const {
  return NodeEvaluation(this, kNodeIdentity, [&](KFbxAnimEvaluator* e, KFbxNode* n) -> const KFbxAffineMat44& {
    return e->GetNodeLocalTransform(n, time, pivotSet, applyTarget);
  });
}

const KFbxVector4& KFbxNode::EvaluateLocalTranslation(KTime time, int pivotSet, bool applyTarget) const {
  return NodeEvaluation(this, kNodeZero, [&](KFbxAnimEvaluator* e, KFbxNode* n) -> const KFbxVector4& {
    return e->GetNodeLocalTranslation(n, time, pivotSet, applyTarget);
  });
}

const KFbxVector4& KFbxNode::EvaluateLocalRotation(KTime time, int pivotSet, bool applyTarget) const {
  return NodeEvaluation(this, kNodeZero, [&](KFbxAnimEvaluator* e, KFbxNode* n) -> const KFbxVector4& {
    return e->GetNodeLocalRotation(n, time, pivotSet, applyTarget);
  });
}

const KFbxVector4& KFbxNode::EvaluateLocalScaling(KTime time, int pivotSet, bool applyTarget) const {
  return NodeEvaluation(this, kNodeZero, [&](KFbxAnimEvaluator* e, KFbxNode* n) -> const KFbxVector4& {
    return e->GetNodeLocalScaling(n, time, pivotSet, applyTarget);
  });
}
