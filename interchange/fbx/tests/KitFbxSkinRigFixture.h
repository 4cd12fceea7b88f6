#pragma once
// The skinned "rig" of the deformer tests: a cube mesh "Body" skinned to the
// bones "Hips" > "Spine" (skin, two clusters, bind pose of the three nodes),
// one blend-shape channel "Smile" whose target moves point 3 by (0, 1, 0), a
// selection set holding "Body" and a selection node of "Body" with vertices
// 1 and 2, a parent constraint "Pin" of "Body" to "Hips" with offsets
// T (1, 2, 3) and R (10, 20, 30), an implementation with a binding table of two entries, a cache, a
// generic node and a weighted map (two sources, the second to 5 by 0.5).

#include "KitFbxWriterFixture.h"

#include "interchange/base/documents/KFbxImplementation.h"
#include "interchange/geometry/KFbxGeometryWeightedMap.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/io/KFbxImporter.h"
#include "interchange/geometry/KFbxShape.h"
#include "interchange/geometry/KFbxSkin.h"
#include "interchange/scene/deformers/KFbxCache.h"
#include "interchange/scene/constraints/KFbxConstraint.h"
#include "interchange/scene/nodes/KFbxGenericNode.h"
#include "interchange/scene/deformers/KFbxPose.h"
#include "interchange/scene/document/KFbxSelectionSet.h"

namespace kitfbx {

struct RigTruth {
  // Per cluster: indices, weights, transform and link (row by row).
  std::vector<int> indices[2];
  std::vector<double> weights[2];
  KFbxAffineMat44 transform, links[2];
  KFbxVector4 movedPoint;  // the shape's point 3
};

inline KFbxAffineMat44 RigMatrix(double tx, double ty, double tz, double rx, double ry, double rz) {
  return KFbxAffineMat44(KFbxVector4(tx, ty, tz), KFbxVector4(rx, ry, rz), KFbxVector4(1, 1, 1));
}

// meshAtOrigin: the clusters' transform is the identity (else a turned and
// moved mesh matrix, which shows the order of the products).
inline KFbxScene* MakeSkinRigScene(KFbxKitManager* manager, RigTruth& truth, bool meshAtOrigin = false,
                                   bool withConstraint = true) {
  KFbxScene* scene = KFbxScene::Create(manager, "rig");
  KFbxNode* root = scene->GetRootNode();
  KFbxMesh* mesh = MakeCube(scene, "BodyMesh");
  KFbxNode* body = AddNode(scene, root, "Body", mesh);
  KFbxNode* hips = AddBone(scene, root, "Hips", "HipsBone", eKFbxSkeletonLimbNode);
  KFbxNode* spine = AddBone(scene, hips, "Spine", "SpineBone", eKFbxSkeletonLimbNode);
  SetVector(hips->LclTranslation, 0, 1, 0);
  SetVector(spine->LclTranslation, 0, 1, 0);

  truth.transform = meshAtOrigin ? KFbxAffineMat44() : RigMatrix(0.5, -0.25, 2, 10, 20, 30);
  truth.links[0] = RigMatrix(0, 1, 0, 0, 0, 15);
  truth.links[1] = RigMatrix(0.1, 2, -0.3, 5, 40, -20);
  truth.indices[0] = {0, 1, 2, 3, 4};
  truth.weights[0] = {1.0, 0.75, 0.5, 0.125, 1.0 / 3.0};
  truth.indices[1] = {1, 2, 3, 4, 5, 6, 7};
  truth.weights[1] = {0.25, 0.5, 0.875, 2.0 / 3.0, 1.0, 1.0, 0.999999};
  KFbxSkin* skin = KFbxSkin::Create(scene, "Skin");
  skin->SetDeformAccuracy(25.0);
  mesh->AttachDeformer(skin);
  KFbxNode* bones[2] = {hips, spine};
  for (int c = 0; c < 2; ++c) {
    KFbxCluster* cluster = KFbxCluster::Create(scene, c == 0 ? "HipsCluster" : "SpineCluster");
    cluster->SetLink(bones[c]);
    cluster->SetLinkMode(KFbxCluster::eNormalize);
    for (size_t i = 0; i < truth.indices[c].size(); ++i)
      cluster->AddControlPointIndex(truth.indices[c][i], truth.weights[c][i]);
    cluster->SetTransformMatrix(truth.transform);
    cluster->SetTransformLinkMatrix(truth.links[c]);
    skin->AddCluster(cluster);
  }
  KFbxPose* pose = KFbxPose::Create(scene, "BindPose");
  pose->SetIsBindPose(true);
  KFbxNode* posed[3] = {body, hips, spine};
  const KFbxAffineMat44* matrices[3] = {&truth.transform, &truth.links[0], &truth.links[1]};
  for (int i = 0; i < 3; ++i) {
    KFbxMat44 matrix;
    std::copy(matrices[i]->Data(), matrices[i]->Data() + 16, matrix.Data());
    pose->Add(posed[i], matrix);
  }
  scene->AddPose(pose);

  KFbxBlendShape* blendShape = KFbxBlendShape::Create(scene, "Face");
  mesh->AttachDeformer(blendShape);
  KFbxBlendShapeChannel* channel = KFbxBlendShapeChannel::Create(scene, "Smile");
  blendShape->AttachChannel(channel);
  const double percent = 25.0;
  channel->DeformPercent.SetValue(&percent, eKFbxNumber);
  KFbxShape* shape = KFbxShape::Create(scene, "SmileShape");
  shape->InitControlPoints(mesh->ControlPointCount());
  for (int i = 0; i < mesh->ControlPointCount(); ++i)
    shape->SetControlPointAt(mesh->ControlPointData()[i], i);
  truth.movedPoint = mesh->ControlPointData()[3];
  truth.movedPoint[1] += 1.0;
  shape->SetControlPointAt(truth.movedPoint, 3);
  channel->AttachTargetShape(shape, 100.0);

  KFbxSelectionSet* set = KFbxSelectionSet::Create(scene, "Picked");
  KFbxSelectionNode* part = KFbxSelectionNode::Create(scene, "BodyPart");
  part->SetObject(body);
  part->mVertexIndexArray = {1, 2};
  set->AddMember(body);
  set->AddMember(part);

  KFbxImplementation* implementation = KFbxImplementation::Create(scene, "Shader");
  KFbxBindingTable* table = implementation->AddNewTable("root", "shader");
  const char* const entries[2][4] = {{"DiffuseColor", "FbxPropertyEntry", "diffuse", "FbxSemanticEntry"},
                                     {"Opacity", "FbxPropertyEntry", "alpha", "FbxSemanticEntry"}};
  for (const auto& row : entries) {
    KFbxBindingTableEntry* entry = table->AppendEntry();
    entry->SetSource(row[0]);
    entry->SetEntryType(true, row[1]);
    entry->SetDestination(row[2]);
    entry->SetEntryType(false, row[3]);
  }
  if (withConstraint) {
    KFbxConstraintParent* pin = KFbxConstraintParent::Create(scene, "Pin");
    pin->SetConstrainedObject(body);
    pin->AddSource(hips, 100.0);
    pin->SetTranslationOffset(hips, KFbxVector4(1, 2, 3));
    pin->SetRotationOffset(hips, KFbxVector4(10, 20, 30));
  }
  KFbxCache::Create(scene, "PointCache");
  KFbxGenericNode::Create(scene, "Helper");
  KFbxGeometryWeightedMap* map = KFbxGeometryWeightedMap::Create(scene, "Map");
  auto* values = KFbxNew<KFbxIndexWeightTable>(2, 6);
  values->AddLink(1, 5, 0.5);
  KFbxDelete(map->SetValues(values));
  return scene;
}

// The file read by an importer into a new scene named "read"; null on a
// failure, whose text goes to error.
inline KFbxScene* ImportFile(KFbxKitManager* manager, const std::string& path, std::string& error) {
  KFbxIOSettings* settings = KFbxIOSettings::Create(manager, "IOSRoot");
  KFbxImporter* importer = KFbxImporter::Create(manager, "");
  KFbxScene* read = KFbxScene::Create(manager, "read");
  const bool ok = importer->Initialize(path.c_str(), -1, settings) && importer->Import(read);
  if (!ok) error = importer->GetError().GetLastErrorText();
  importer->Delete();
  return ok ? read : nullptr;
}

// The same, the failure reported to the running test.
inline KFbxScene* ImportExpected(KFbxKitManager* manager, const std::string& path) {
  std::string error;
  KFbxScene* read = ImportFile(manager, path, error);
  EXPECT_NE(read, nullptr) << error;
  return read;
}

}  // namespace kitfbx
