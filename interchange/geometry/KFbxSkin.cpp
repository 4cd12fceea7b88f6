/*
 * Keeps the relations between a geometry, its skin, the clusters and the followed nodes as object
 * connections, so the getters look them up by class on each call instead of reading stored
 * pointers. Control point indices and weights sit in paired arrays, which both classes edit
 * through two shared helpers that undo a half-finished change. Copying a skin makes new clusters
 * and lets the cluster's own copy fill them. Both that copy and cluster construction go through
 * Reset, which defines the blank state.
 */
#include "interchange/geometry/KFbxSkin.h"

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/geometry/KFbxGeometry.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/nodes/KFbxTypedProperty.h"

namespace {

// Grows both parallel arrays with zeroes or lowers their counts.
template <typename W>
void KgeoResizeParallel(KFbxGeometryArray<int32_t>& indices, KFbxGeometryArray<W>& weights, int count) {
  if (count < 0) return;
  // The old count is kept so that a failure on the weights can be undone: going from 4 to 10
  // entries, if only the indices grow, they are set back to 4.
  const int before = indices.GetCount();
  if (!indices.SetCount(count)) return;
  if (!weights.SetCount(count)) indices.SetCount(before);
}

// Appends one index and its weight as a unit. If the weight can't be added, the index just
// appended is dropped, so equal positions keep matching.
template <typename W>
void KgeoAppendParallel(KFbxGeometryArray<int32_t>& indices, KFbxGeometryArray<W>& weights, int index, W weight) {
  if (indices.Add(index) < 0) return;
  if (weights.Add(weight) < 0) indices.SetCount(indices.GetCount() - 1);
}

}  // namespace

// ---- KFbxSkin ----

KFbxClassHandle KFbxSkin::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxSkin); }

KFbxSkin* KFbxSkin::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxSkin>(ClassId(), manager, name);
}

KFbxSkin* KFbxSkin::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxSkin>(ClassId(), container, name);
}

KStringList KFbxSkin::GetTypeFlags() const {
  KStringList flags;
  flags.Add("Deformer");
  return flags;
}

void KFbxSkin::Copy(const KFbxObject& other) {
  if (&other == this || !IsSameClass(other)) return;
  const auto& source = static_cast<const KFbxSkin&>(other);
  KFbxDeformer::Copy(other);
  mDeformAccuracy = source.mDeformAccuracy;
  mSkinningType = source.mSkinningType;
  const int count = source.GetClusterCount();
  for (int i = 0; i < count; ++i) {
    // A cluster that can't be created is skipped, so the copy can end up with fewer clusters than
    // the source. Filling comes before connecting, so the skin receives clusters that already hold
    // their data.
    KFbxCluster* copy = KFbxCluster::Create(GetManager(), "");
    if (!copy) continue;
    copy->Copy(*source.GetCluster(i));
    AddCluster(copy);
  }
}

bool KFbxSkin::AddCluster(KFbxCluster* cluster) { return cluster && ConnectSrcObject(cluster); }

// Only breaks the connection; the cluster object is not destroyed here.
KFbxCluster* KFbxSkin::RemoveCluster(KFbxCluster* cluster) {
  return cluster && DisconnectSrcObject(cluster) ? cluster : nullptr;
}

int KFbxSkin::GetClusterCount() const {
  const KFbxClassHandle cluster = KFbxCluster::ClassId();
  return GetSrcObjectCount(&cluster);
}

KFbxCluster* KFbxSkin::GetCluster(int index) const {
  if (index < 0 || index >= GetClusterCount()) return nullptr;
  const KFbxClassHandle cluster = KFbxCluster::ClassId();
  return static_cast<KFbxCluster*>(GetSrcObject(&cluster, index));
}

bool KFbxSkin::SetGeometry(KFbxGeometry* geometry) {
  KFbxGeometry* current = GetGeometry();
  if (current && current == geometry) return true;
  // The old geometry has to leave first, since GetGeometry reads only the first match. If the new
  // connection then fails, the old one is not restored.
  if (current) DisconnectDstObject(current);
  return geometry ? ConnectDstObject(geometry) : true;
}

KFbxGeometry* KFbxSkin::GetGeometry() const {
  const KFbxClassHandle geometry = KFbxGeometry::ClassId();
  return static_cast<KFbxGeometry*>(GetDstObject(&geometry, 0));
}

void KFbxSkin::SetControlPointIndexCount(int count) { KgeoResizeParallel(mIndices, mWeights, count); }

void KFbxSkin::AddControlPointIndex(int index, double weight) {
  if (index < 0) return;
  // 1.7 is stored as 1.0 and -0.2 as 0.0, where the cluster's version stores both unchanged.
  KgeoAppendParallel(mIndices, mWeights, index, weight <= 0.0 ? 0.0 : weight >= 1.0 ? 1.0 : weight);
}

// ---- KFbxCluster ----

KFbxClassHandle KFbxCluster::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxCluster); }

KFbxCluster* KFbxCluster::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxCluster>(ClassId(), manager, name);
}

KFbxCluster* KFbxCluster::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxCluster>(ClassId(), container, name);
}

KFbxObject* KFbxCreateCluster(KFbxKitManager* manager, const char* name, const KFbxObject* source, const char*,
                              const char*) {
  void* memory = KFbxAllocate(sizeof(KFbxCluster));
  if (!memory) return nullptr;
  auto* cluster = new (memory) KFbxCluster(manager, name);
  cluster->ConstructAndReset(source);
  return cluster;
}

KStringList KFbxCluster::GetTypeFlags() const {
  KStringList flags;
  flags.Add("SubDeformer");
  return flags;
}

bool KFbxCluster::ConstructProperties(bool firstOfClass) {
  KFbxSubDeformer::ConstructProperties(firstOfClass);
  const KFbxDataType& reference = KFbxGetBuiltInDataType(eDTReference);
  KFbxInitProperty(SrcModel, this, "SrcModel", reference, 20, nullptr, firstOfClass, 0);
  KFbxInitProperty(SrcModelReference, this, "SrcModelReference", reference, 20, nullptr, firstOfClass, 0);
  return true;
}

bool KFbxCluster::ConstructAndReset(const KFbxObject* source) {
  // Reset comes second so that its defaults win over values set while constructing. The result
  // reports construction alone.
  const bool constructed = Construct(source);
  Reset();
  return constructed;
}

void KFbxCluster::Reset() {
  mUserDataId.Clear();
  mUserData.Clear();
  mLinkMode = eAdditive;
  mTransform.SetIdentity();
  mTransformLink.SetIdentity();
  mAssociateModel.SetIdentity();
  mTransformParent.SetIdentity();
  mHasTransformParent = false;
  mIndices.Clear();
  mWeights.Clear();
  mLinkName.Clear();
  mAssociateModelName.Clear();
  // The link and the associate model are connections, so clearing the names above doesn't detach
  // them; each needs its own disconnect.
  if (KFbxNode* link = GetLink()) DisconnectSrcObject(link);
  if (SrcModelReference.IsValid())
    if (KFbxNode* model = GetAssociateModel()) SrcModelReference.DisconnectSourceObject(model);
}

void KFbxCluster::Copy(const KFbxObject& other) {
  if (&other == this || !IsSameClass(other)) return;
  const auto& source = static_cast<const KFbxCluster&>(other);
  // SetLink adds a node without removing an earlier one, and GetLink returns the first, so the old
  // link must be gone before the source's link is set.
  Reset();
  KFbxSubDeformer::Copy(other);
  if (KFbxNode* link = source.GetLink()) SetLink(link);
  SetAssociateModel(source.GetAssociateModel());
  mUserDataId = source.mUserDataId;
  mUserData = source.mUserData;
  mLinkMode = source.mLinkMode;
  // The matrices are copied member to member, so shear that the getters would drop is carried
  // over.
  mTransform = source.mTransform;
  mTransformLink = source.mTransformLink;
  mAssociateModel = source.mAssociateModel;
  mTransformParent = source.mTransformParent;
  mHasTransformParent = source.mHasTransformParent;
  // Weights are tried only once the indices are in; if they fail, the indices are emptied so that
  // none is left without a weight.
  if (mIndices.Assign(source.mIndices) && !mWeights.Assign(source.mWeights)) mIndices.Clear();
}

void KFbxCluster::SetLink(KFbxNode* node) {
  if (!node) return;
  ConnectSrcObject(node);
  mLinkName = node->GetName();
}

KFbxNode* KFbxCluster::GetLink() const {
  const KFbxClassHandle node = KFbxNode::ClassId();
  return static_cast<KFbxNode*>(GetSrcObject(&node, 0));
}

// Replaces the current model, unlike SetLink. The node is connected to the SrcModelReference
// property and not to the cluster itself, which keeps it apart from the link. Null is ignored, so
// it can't be used to detach; Reset does that.
void KFbxCluster::SetAssociateModel(KFbxNode* node) {
  if (!node || !SrcModelReference.IsValid()) return;
  if (KFbxNode* current = GetAssociateModel()) SrcModelReference.DisconnectSourceObject(current);
  SrcModelReference.ConnectSourceObject(node);
  mAssociateModelName = node->GetName();
}

KFbxNode* KFbxCluster::GetAssociateModel() const {
  if (!SrcModelReference.IsValid()) return nullptr;
  const KFbxClassHandle node = KFbxNode::ClassId();
  return static_cast<KFbxNode*>(SrcModelReference.GetSourceObject(&node, 0));
}

void KFbxCluster::SetUserData(const char* id, const char* data) {
  mUserDataId = id ? id : "";
  mUserData = data ? data : "";
}

KString KFbxCluster::GetUserDataFor(const char* id) const {
  return mUserDataId == (id ? id : "") ? mUserData : KString();
}

void KFbxCluster::SetControlPointIndexCount(int count) { KgeoResizeParallel(mIndices, mWeights, count); }

void KFbxCluster::AddControlPointIndex(int index, double weight) {
  if (index < 0) return;
  KgeoAppendParallel(mIndices, mWeights, index, weight);
}

namespace {
// Applied on reading only: the setters store the full matrix. Writing back a matrix taken from a
// getter therefore loses its shear for good.
KFbxAffineMat44 KgeoWithoutShear(const KFbxAffineMat44& m) {
  return KFbxAffineMat44(m.GetTranslation(), m.GetRotation(), m.GetScaling());
}
}  // namespace

KFbxAffineMat44 KFbxCluster::GetTransformMatrix() const { return KgeoWithoutShear(mTransform); }
KFbxAffineMat44 KFbxCluster::GetTransformLinkMatrix() const { return KgeoWithoutShear(mTransformLink); }
KFbxAffineMat44 KFbxCluster::GetAssociateModelTransform() const { return KgeoWithoutShear(mAssociateModel); }
KFbxAffineMat44 KFbxCluster::GetTransformParentMatrix() const { return KgeoWithoutShear(mTransformParent); }
