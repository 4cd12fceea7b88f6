#include "interchange/geometry/KFbxGeometrySceneHooks.h"

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/geometry/KFbxGeometry.h"
#include "interchange/geometry/KFbxSkin.h"
#include "interchange/scene/nodes/KFbxCameraManipulator.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/nodes/KFbxNodeBaking.h"
#include "interchange/scene/deformers/KFbxPose.h"
#include "interchange/scene/document/KFbxScene.h"

#include <vector>

namespace {

KFbxGeometry* GeoHooksGeometryOf(const KFbxNode* node) {
  KFbxNodeAttribute* attribute = node ? node->GetGeometry() : nullptr;
  return attribute && attribute->Is(KFbxGeometry::ClassId()) ? static_cast<KFbxGeometry*>(attribute) : nullptr;
}

KFbxSkin* GeoHooksSkin(KFbxGeometry* geometry, int index) {
  KFbxObject* deformer = geometry->GetDeformer(index, KFbxDeformer::eSkin);
  return deformer && deformer->Is(KFbxSkin::ClassId()) ? static_cast<KFbxSkin*>(deformer) : nullptr;
}

// The bind pose's view of every cluster of every skin of the node's geometry.
void GeoHooksPoseClusters(KFbxNode* node, std::vector<KFbxPoseCluster>& clusters) {
  KFbxGeometry* geometry = GeoHooksGeometryOf(node);
  if (!geometry) return;
  for (int d = 0; d < geometry->GetDeformerCount(KFbxDeformer::eSkin); ++d) {
    KFbxSkin* skin = GeoHooksSkin(geometry, d);
    for (int c = 0; skin && c < skin->GetClusterCount(); ++c) {
      const KFbxCluster* cluster = skin->GetCluster(c);
      if (!cluster) continue;
      clusters.push_back(
          {cluster->GetLink(), KFbxMat44(cluster->GetTransformMatrix()), KFbxMat44(cluster->GetTransformLinkMatrix())});
    }
  }
}

int GeoHooksControlPoints(KFbxNodeAttribute* attribute, const KFbxVector4** points) {
  if (!attribute || !attribute->Is(KFbxGeometryBase::ClassId())) return 0;
  const KFbxGeometryBase* geometry = static_cast<const KFbxGeometryBase*>(attribute);
  const int count = geometry->GetControlPointsCount();
  *points = count > 0 ? geometry->GetControlPoints() : nullptr;
  return *points ? count : 0;
}

// Whether the node, or another node using the same geometry, is in a bind pose
// of the scene.
bool GeoHooksHasBindPose(const KFbxScene* scene, const KFbxNode* node, const KFbxGeometry* geometry) {
  std::vector<KFbxPose*> poses;
  std::vector<int> indices;
  if (KFbxPose::FindBindPosesWithNode(scene, node, poses, indices)) return true;
  for (int i = 0; i < geometry->GetNodeCount(); ++i) {
    const KFbxNode* user = geometry->GetNode(i);
    if (user && user != node && KFbxPose::FindBindPosesWithNode(scene, user, poses, indices)) return true;
  }
  return false;
}

// Bind-pose entries for the node of a skinned geometry from its first skin:
// the geometry at the clusters' transform matrix and each link at its link
// matrix. When the first cluster's transform differs (beyond 0.5 in any
// entry) from the node's present global transform, the node's entry is that
// global transform and every link matrix is moved with it (global * T⁻¹ * L),
// so that the links keep their place relative to the geometry.
void GeoHooksAddSkinToPose(KFbxPose* pose, KFbxNode* node, KFbxSkin* skin) {
  const KFbxAffineMat44 global = node->EvaluateGlobalTransform();
  KFbxAffineMat44 correction;  // identity
  KFbxAffineMat44 nodeMatrix = global;
  const KFbxCluster* first = nullptr;
  for (int c = 0; c < skin->GetClusterCount() && !first; ++c)
    if (skin->GetCluster(c) && skin->GetCluster(c)->GetLink()) first = skin->GetCluster(c);
  if (first) {
    const KFbxAffineMat44 bound = first->GetTransformMatrix();
    if (KFbxAffineMat44::Compare(bound, global, 0.5) == 0)
      nodeMatrix = bound;
    else
      correction = global * bound.Inverse();
  }
  pose->Add(node, KFbxMat44(nodeMatrix));
  for (int c = 0; c < skin->GetClusterCount(); ++c) {
    const KFbxCluster* cluster = skin->GetCluster(c);
    KFbxNode* link = cluster ? cluster->GetLink() : nullptr;
    if (link) pose->Add(link, KFbxMat44(correction * cluster->GetTransformLinkMatrix()));
  }
}

bool GeoHooksCreateMissingBindPoses(KFbxKitManager* manager, KFbxObject* object) {
  if (!manager || !object || !object->Is(KFbxScene::ClassId())) return false;
  KFbxScene* scene = static_cast<KFbxScene*>(object);
  KFbxPose* pose = nullptr;
  for (int i = 0; i < KFbxKitManager::GetNodeCount(manager); ++i) {
    KFbxObject* item = KFbxKitManager::GetNode(manager, i);
    if (!item || !item->Is(KFbxNode::ClassId()) || item->GetScene() != scene) continue;
    KFbxNode* node = static_cast<KFbxNode*>(item);
    KFbxGeometry* geometry = GeoHooksGeometryOf(node);
    if (!geometry || geometry->GetDeformerCount(KFbxDeformer::eSkin) < 1) continue;
    KFbxSkin* skin = GeoHooksSkin(geometry, 0);
    if (!skin || GeoHooksHasBindPose(scene, node, geometry)) continue;
    if (!pose) {
      pose = KFbxPose::Create(scene, "VornickBindPose");
      if (!pose) return false;
      pose->SetIsBindPose(true);
    }
    GeoHooksAddSkinToPose(pose, node, skin);
  }
  return true;
}

// Folding moved the node's frame by m: the clusters bound to it or to its
// geometry move with it.
bool GeoHooksFoldClusters(KFbxNode* node, const KFbxAffineMat44& m) {
  const KFbxNodeAttribute* attribute = node->GetNodeAttribute();
  if (!attribute || attribute->GetAttributeType() != eKFbxSkeleton) {
    const KFbxClassHandle clusterClass = KFbxCluster::ClassId();
    for (int i = 0; i < node->GetDstObjectCount(&clusterClass); ++i) {
      KFbxCluster* cluster = static_cast<KFbxCluster*>(node->GetDstObject(&clusterClass, i));
      if (cluster && cluster->GetLink() == node) cluster->SetTransformLinkMatrix(cluster->GetTransformLinkMatrix() * m);
    }
  }
  KFbxGeometry* geometry = GeoHooksGeometryOf(node);
  const int skins = geometry ? geometry->GetDeformerCount(KFbxDeformer::eSkin) : 0;
  for (int d = 0; d < skins; ++d) {
    KFbxSkin* skin = GeoHooksSkin(geometry, d);
    for (int c = 0; skin && c < skin->GetClusterCount(); ++c)
      if (KFbxCluster* cluster = skin->GetCluster(c)) cluster->SetTransformMatrix(cluster->GetTransformMatrix() * m);
  }
  return skins > 0;
}

void GeoHooksMoveGeometry(KFbxNodeAttribute* attribute, const KFbxAffineMat44& change) {
  if (!attribute || !attribute->Is(KFbxGeometry::ClassId())) return;
  KFbxGeometry* geometry = static_cast<KFbxGeometry*>(attribute);
  geometry->SetPivotMatrix(change * geometry->GetPivotMatrix());
  geometry->BakePivot();
}

void GeoHooksResetPivot(KFbxNodeAttribute* attribute) {
  if (!attribute || !attribute->Is(KFbxGeometry::ClassId())) return;
  KFbxGeometry* geometry = static_cast<KFbxGeometry*>(attribute);
  if (geometry->HasPivot()) geometry->SetPivotMatrix(KFbxAffineMat44());
}

}  // namespace

void KFbxGeometryInstallSceneHooks() {
  KFbxSetPoseClusterHook(&GeoHooksPoseClusters);
  KFbxSetControlPointsHook(&GeoHooksControlPoints);
  KFbxSetMissingBindPosesHook(&GeoHooksCreateMissingBindPoses);
  static const KFbxPivotGeometryHooks pivotHooks{&GeoHooksFoldClusters, &GeoHooksMoveGeometry, &GeoHooksResetPivot};
  KFbxSetPivotGeometryHooks(&pivotHooks);
}
