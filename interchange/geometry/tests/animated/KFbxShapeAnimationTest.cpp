// Shape curves and exchange names around the older file versions, with the
// animation library's stacks and layers.

#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/animation/KFbxAnimCurveNode.h"
#include "interchange/animation/KFbxAnimDocument.h"
#include "interchange/animation/KFbxAnimLayer.h"
#include "interchange/animation/KFbxAnimStack.h"
#include "interchange/animation/KFbxAnimationClasses.h"
#include "interchange/geometry/KFbxPatch.h"
#include "interchange/geometry/KFbxShape.h"
#include "interchange/geometry/tests/KFbxGeometryTestFixture.h"
#include "interchange/scene/document/KFbxScene.h"

using KitShapeAnimationTest = KitGeometryTest;

TEST_F(KitShapeAnimationTest, ShapeCurveInLayer0) {
  KFbxScene* scene = KFbxScene::Create(mManager, "scene");
  ASSERT_TRUE(KFbxCreateAnimStack(scene, "Take 001"));
  KFbxAnimStack* stack = KFbxFindAnimStack(scene, "Take 001");
  auto* layer = static_cast<KFbxAnimLayer*>(stack->GetMember(KFbxAnimLayer::ClassId(), 0));
  ASSERT_NE(layer, nullptr);
  EXPECT_STREQ(layer->GetName(), "Layer0");
  KFbxMesh* mesh = KFbxMesh::Create(scene, "mesh");
  KFbxShape* shape = KFbxShape::Create(scene, "Smile");
  ASSERT_EQ(mesh->AttachShape(shape, "Smile"), 0);
  KFbxBlendShapeChannel* channel = shape->GetOwnerChannel();
  scene->ConnectSrcObject(channel);
  scene->ConnectSrcObject(channel->GetOwnerBlendShape());

  EXPECT_EQ(mesh->ShapeCurveAt(0, layer, false), nullptr);
  KFbxAnimCurve* curve = mesh->ShapeCurveAt(0, layer, true);
  ASSERT_NE(curve, nullptr);
  EXPECT_EQ(mesh->ShapeCurveAt(0, layer, false), curve);
  EXPECT_EQ(mesh->ShapeCurveByName("Smile", layer), curve);
  EXPECT_EQ(mesh->ChannelCurve(0, 0, layer), curve);
  // The older files' function curve of a shape: the same curve, through the
  // hook the animation library installs.
  KFbxAnimationInitialize();
  EXPECT_EQ(mesh->ShapeKFCurve(0, false, "Take 001"), curve->GetKFCurve());
  EXPECT_EQ(mesh->ShapeCurveAt(0, nullptr), nullptr);
  EXPECT_EQ(mesh->GetLastErrorID(), KFbxGeometry::eShapeNoCurveFound);
  EXPECT_EQ(mesh->ShapeCurveByName("Nobody", layer), nullptr);
  EXPECT_EQ(mesh->GetLastErrorID(), KFbxGeometry::eShapeNoCurveFound);
  EXPECT_EQ(mesh->ShapeCurveAt(3, layer), nullptr);
  EXPECT_EQ(mesh->GetLastErrorID(), KFbxGeometry::eParameterOutOfRange);
}

TEST_F(KitShapeAnimationTest, ExchangeNames) {
  EXPECT_STREQ(KFbxGeometry::ShapeLabel(0).Text(), "Shape 01 (Shape)");
  EXPECT_STREQ(KFbxGeometry::ShapeLabel(-1).Text(), "");
  EXPECT_STREQ(KFbxGeometry::ShapePropertyName("Smile  ").Text(), "Smile (Shape)");
  EXPECT_STREQ(KFbxGeometry::ShapePropertyName("Smile (Shape)").Text(), "Smile (Shape)");

  // A non-mesh geometry on a node: numbered exchange names, then restored.
  KFbxScene* scene = KFbxScene::Create(mManager, "scene");
  ASSERT_TRUE(KFbxCreateAnimStack(scene, "Take 001"));
  KFbxPatch* patch = KFbxPatch::Create(scene, "patch");
  KFbxNode* node = KFbxNode::Create(scene, "node");
  node->SetNodeAttribute(patch);
  KFbxShape* smile = KFbxShape::Create(scene, "Smile");
  KFbxShape* frown = KFbxShape::Create(scene, "Frown");
  ASSERT_EQ(patch->AttachShape(smile, "Smile"), 0);
  ASSERT_EQ(patch->AttachShape(frown, "Frown"), 1);

  patch->PrepareShapeNames("");
  EXPECT_STREQ(smile->GetName(), "Smile");
  EXPECT_EQ(patch->CountShapeNameEntries(), 0);

  patch->PrepareShapeNames("Take 001");
  EXPECT_STREQ(smile->GetName(), "Shape 01");
  EXPECT_STREQ(frown->GetName(), "Shape 02");
  EXPECT_EQ(patch->CountShapeNameEntries(), 2);
  patch->RestoreShapeNames("");
  EXPECT_STREQ(smile->GetName(), "Shape 01");
  patch->RestoreShapeNames("Take 001");
  EXPECT_STREQ(smile->GetName(), "Smile");
  EXPECT_STREQ(frown->GetName(), "Frown");
  patch->ClearShapeNames();
  EXPECT_EQ(patch->CountShapeNameEntries(), 0);

  // A mesh keeps its names and MergeShapeAnimation leaves it alone.
  KFbxMesh* mesh = KFbxMesh::Create(scene, "mesh");
  KFbxNode* meshNode = KFbxNode::Create(scene, "meshNode");
  meshNode->SetNodeAttribute(mesh);
  KFbxShape* wink = KFbxShape::Create(scene, "Wink");
  ASSERT_EQ(mesh->AttachShape(wink, "Wink"), 0);
  mesh->PrepareShapeNames("Take 001");
  EXPECT_STREQ(wink->GetName(), "Wink");
  KFbxAnimStack* stack = KFbxFindAnimStack(scene, "Take 001");
  auto* layer = static_cast<KFbxAnimLayer*>(stack->GetMember(KFbxAnimLayer::ClassId(), 0));
  const int properties = mesh->GetPropertyCount();
  mesh->MergeShapeAnimation(layer);
  EXPECT_EQ(mesh->GetPropertyCount(), properties);
  EXPECT_STREQ(wink->GetName(), "Wink");
}
