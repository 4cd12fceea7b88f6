// Animation questions of the writers, the degenerate polygon clean-up and
// the overridden-flag question.

#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/animation/KFbxAnimCurveNode.h"
#include "interchange/animation/KFbxAnimDocument.h"
#include "interchange/animation/KFbxAnimLayer.h"
#include "interchange/animation/KFbxAnimStack.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/io/KFbxSceneQueries.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxScene.h"

#include <gtest/gtest.h>

#include <vector>

#include "KitAnimatedSceneFixture.h"

namespace {

// Adds a mesh builder to the animated-scene fixture, so that a test can state its polygons as
// plain lists of control point indices.
class KitSceneQueriesTest : public KitAnimatedSceneTest {
protected:
  KFbxMesh* AddMesh(KFbxNode* node, const std::vector<std::vector<int>>& polygons) {
    KFbxMesh* mesh = KFbxMesh::Create(mScene, "mesh");
    // Eight points make the indices 0 to 7 valid; the polygons below go up to 7, so a test that
    // needs a higher index has to raise this count first.
    mesh->InitControlPoints(8);
    for (const std::vector<int>& polygon : polygons) {
      mesh->BeginPolygon();
      for (int point : polygon)
        mesh->AddPolygon(point);
      mesh->FinishPolygon();
    }
    node->SetNodeAttribute(mesh);
    return mesh;
  }
};

TEST_F(KitSceneQueriesTest, AnimatedMeansAKeyOnAChannelsFirstCurve) {
  KFbxNode* node = AddNode("node");
  EXPECT_FALSE(KFbxIsObjectAnimated(nullptr));
  EXPECT_FALSE(KFbxIsObjectAnimated(node)) << "no curve node";
  // The last argument has the curve made on demand, which is how the node gets curves that still
  // hold no key.
  KFbxAnimCurve* y = node->LclTranslation.GetAnimCurve(mLayer, "T", "Y", true);
  KFbxAnimCurve* x = node->LclTranslation.GetAnimCurve(mLayer, "T", "X", true);
  ASSERT_NE(x, nullptr);
  ASSERT_NE(y, nullptr);
  EXPECT_FALSE(KFbxIsObjectAnimated(node)) << "curves without keys";
  EXPECT_FALSE(KFbxIsChannelAnimated(node, "Lcl Translation", "Y"));

  KTime time;
  time.SetSeconds(1.0);
  // KeySet fills the key whose index KeyAdd returns. Only Y gets a key, so X stays an empty curve
  // and serves as the negative case beside it.
  y->KeySet(y->KeyAdd(time), time, 3.0, KFCURVE_INTERPOLATION_LINEAR);
  struct Case {
    const char* property;
    const char* channel;
    bool animated;
  };
  // One hit, then the ways to miss: a sibling curve without keys, an unknown channel, a property
  // without curves, an unknown property and a null name.
  const Case cases[] = {{"Lcl Translation", "Y", true},   {"Lcl Translation", "X", false},
                        {"Lcl Translation", "W", false},  {"Lcl Rotation", "Y", false},
                        {"No such property", "Y", false}, {nullptr, "Y", false}};
  for (const Case& c : cases)
    EXPECT_EQ(KFbxIsChannelAnimated(node, c.property, c.channel), c.animated)
        << (c.property ? c.property : "null") << " " << c.channel;
  EXPECT_TRUE(KFbxIsObjectAnimated(node));
}

TEST_F(KitSceneQueriesTest, DegeneratePolygonsAreRemovedAndTheirNodesListedOnce) {
  EXPECT_EQ(KFbxRemoveDegeneratePolygons(mScene).GetCount(), 0) << "no mesh";
  KFbxNode* clean = AddNode("clean");
  AddMesh(clean, {{0, 1, 2}, {2, 3, 4}});
  KFbxNode* parent = AddNode("parent");
  KFbxNode* broken = AddNode("broken", parent);
  // Two polygons repeat a point, one in neighbouring places (1, 1) and one at its two ends (5 ...
  // 5). Both must go, yet their node may be listed just once.
  KFbxMesh* mesh = AddMesh(broken, {{0, 1, 1}, {2, 3, 4}, {5, 6, 7, 5}});
  EXPECT_EQ(KFbxRemoveDegeneratePolygons(nullptr).GetCount(), 0);
  const KPtrArray<KFbxNode*> changed = KFbxRemoveDegeneratePolygons(mScene);
  ASSERT_EQ(changed.GetCount(), 1);
  EXPECT_EQ(changed[0], broken);
  ASSERT_EQ(mesh->GetPolygonCount(), 1);
  // The survivor {2, 3, 4} moves from index 1 to index 0, so its first and third vertices are 2
  // and 4.
  EXPECT_EQ(mesh->PolygonVertexAt(0, 0), 2);
  EXPECT_EQ(mesh->PolygonVertexAt(0, 2), 4);
  EXPECT_EQ(KFbxRemoveDegeneratePolygons(mScene).GetCount(), 0) << "nothing left to remove";
}

TEST_F(KitSceneQueriesTest, OverriddenFlags) {
  KFbxNode* node = AddNode("node");
  EXPECT_FALSE(KFbxPropertyHasOverriddenFlags(node->LclTranslation)) << "all flags inherited";
  // One flag changed on the property itself is enough to turn the answer.
  node->LclTranslation.ModifyFlag(0x8, true);
  EXPECT_TRUE(KFbxPropertyHasOverriddenFlags(node->LclTranslation));
}

}  // namespace
