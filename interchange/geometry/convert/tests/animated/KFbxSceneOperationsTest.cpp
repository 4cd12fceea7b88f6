// The kit's whole-scene node operations: shared attributes' "Show", NURBS
// curves dropped, NURBS surfaces turned into NURBs, by-corner normals
// recomputed by control point, nodes collected by their sources, and the
// conversion of nodes that do not inherit their parent's scaling, static and
// animated (the parent's curves compensated, or the parent's static scaling
// divided out).
#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/animation/KFbxSceneScaleCompensation.h"
#include "interchange/geometry/KFbxLayer.h"
#include "interchange/geometry/KFbxLayerElement.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/geometry/KFbxNurbsCurve.h"
#include "interchange/geometry/KFbxNurbsSurface.h"
#include "interchange/geometry/convert/KFbxSceneGeometryConversions.h"
#include "interchange/scene/nodes/KFbxNull.h"
#include "interchange/scene/nodes/KFbxSkeleton.h"
#include "interchange/scene/materials/KFbxSurfaceMaterial.h"
#include "interchange/scene/nodes/KFbxTypedProperty.h"
#include "interchange/scene/tests/animated/KitAnimatedSceneFixture.h"

#include <gtest/gtest.h>

namespace {

// Adds two curve helpers to the animated-scene fixture, whose scene, layer and node maker the
// tests use. Each test builds a small node tree, runs one or more operations over the scene and
// then reads the nodes back.
class KitSceneOperationsTest : public KitAnimatedSceneTest {
protected:
  // Puts v0 at second 0 and v1 at second 1 with linear interpolation, so values in between are
  // easy to predict: 2 and 4 give 3 at half a second. A failed ASSERT here leaves only this
  // helper, and the calling test goes on.
  static void Keys(KFbxAnimCurve* curve, double v0, double v1) {
    ASSERT_NE(curve, nullptr);
    for (int k = 0; k < 2; ++k) {
      const KTime t = KitAnimSeconds(k);
      const int index = curve->KeyAdd(t);
      curve->KeySet(index, t, k ? v1 : v0, KFCURVE_INTERPOLATION_LINEAR);
    }
  }
  static double At(KFbxAnimCurve* curve, double seconds) { return curve->Evaluate(KitAnimSeconds(seconds)); }
};

TEST_F(KitSceneOperationsTest, SharedAttributesShowOnlyWhenAllTheirNodesDo) {
  KFbxNull* shared = KFbxNull::Create(mScene, "shared");
  KFbxNode* a = AddNode("a");
  KFbxNode* b = AddNode("b");
  KFbxNode* alone = AddNode("alone");
  a->SetNodeAttribute(shared);
  b->SetNodeAttribute(shared);
  alone->SetNodeAttribute(KFbxNull::Create(mScene, "own"));
  // SetValue takes the address of the value together with its type tag, hence the named constants.
  const bool off = false;
  b->Show.SetValue(&off, eKFbxBool);
  alone->Show.SetValue(&off, eKFbxBool);
  mScene->SyncSharedAttributeShow();
  EXPECT_FALSE(a->Show.GetBool()) << "AND of the sharing nodes";
  EXPECT_FALSE(b->Show.GetBool());
  EXPECT_FALSE(alone->Show.GetBool()) << "an unshared attribute's node keeps its value";
  // The first pass has written false to a as well, so both nodes must be switched on again. With b
  // alone on, the AND would still be false.
  const bool on = true;
  b->Show.SetValue(&on, eKFbxBool);
  a->Show.SetValue(&on, eKFbxBool);
  mScene->SyncSharedAttributeShow();
  EXPECT_TRUE(a->Show.GetBool());
  EXPECT_TRUE(b->Show.GetBool());
}

TEST_F(KitSceneOperationsTest, CurvesGoSurfacesBecomeNurbsAndCornerNormalsGoByPoint) {
  KFbxNode* curveNode = AddNode("curve");
  curveNode->SetNodeAttribute(KFbxNurbsCurve::Create(mScene, "curve"));
  KFbxNode* nullNode = AddNode("null");
  nullNode->SetNodeAttribute(KFbxNull::Create(mScene, "null"));

  KFbxNurbsSurface* surface = KFbxNurbsSurface::Create(mScene, "surface");
  surface->SetOrder(4, 4);
  surface->SetStep(4, 4);
  surface->InitControlPoints(4, KFbxNurbsSurface::eOpen, 4, KFbxNurbsSurface::eOpen);
  // Order 4 with 4 control points needs 4 + 4 = 8 knots in each direction. Four zeros followed by
  // four ones make a single span from 0 to 1, clamped at both ends.
  for (double* knots : {surface->GetUKnotVector(), surface->GetVKnotVector()})
    for (int i = 0; i < 8; ++i)
      knots[i] = i < 4 ? 0 : 1;
  // The points form a flat grid with u running fastest, so index 6 lies at (2, 1, 0).
  for (int i = 0; i < 16; ++i)
    surface->SetControlPointAt(KFbxVector4(i % 4, i / 4, 0, 1), i);
  KFbxNode* surfaceNode = AddNode("surface");
  surfaceNode->SetNodeAttribute(surface);

  KFbxMesh* quad = KFbxMesh::Create(mScene, "quad");
  quad->InitControlPoints(4);
  const double corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int i = 0; i < 4; ++i)
    quad->SetControlPointAt(KFbxVector4(corners[i][0], corners[i][1], 0, 1), i);
  quad->BeginPolygon(-1);
  for (int c = 0; c < 4; ++c)
    quad->AddPolygon(c);
  quad->FinishPolygon();
  // Layer 0 must exist before the normals can be set on it, whether or not building the polygon
  // has made one.
  if (quad->GetLayerCount() == 0) quad->CreateLayer();
  KFbxLayerElementNormal* normals = KFbxLayerElementNormal::Create(quad, "");
  normals->SetMappingMode(KFbxLayerElement::eByPolygonVertex);
  normals->SetReferenceMode(KFbxLayerElement::eDirect);
  quad->GetLayer(0)->SetNormals(normals);
  for (int k = 0; k < 4; ++k) {
    KFbxVector4 n(1, 0, 0, 0);  // wrong on purpose: the quad faces +Z
    normals->GetDirectArray().Add(&n, 15);
  }
  KFbxNode* meshNode = AddNode("mesh");
  meshNode->SetNodeAttribute(quad);

  // The three operations run over the same scene, each with its own target: the curve node, the
  // surface node and the quad. The checks come after all of them, so they also show that no later
  // step undoes an earlier one.
  mScene->RemoveNurbsCurves();
  ConvertNurbsSurfacesToNurbs(mScene);
  RecomputeMeshNormals(mScene);

  EXPECT_EQ(curveNode->GetNodeAttribute(), nullptr);
  // The null attribute has to survive, which shows that the curve removal picks by attribute and
  // does not clear every node.
  ASSERT_NE(nullNode->GetNodeAttribute(), nullptr);
  ASSERT_NE(surfaceNode->GetNodeAttribute(), nullptr);
  EXPECT_EQ(surfaceNode->GetNodeAttribute()->GetAttributeType(), int(eKFbxNurb));
  KFbxLayerElementNormal* after = quad->GetLayer(0)->GetNormals();
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(after->GetMappingMode(), int(KFbxLayerElement::eByControlPoint));
  // A quad has four corners and four points, so the count is 4 under either mapping. The mapping
  // mode and the Z components tell recomputed normals from relabelled ones, since the stored
  // normals had Z = 0.
  ASSERT_EQ(after->GetDirectArray().GetCount(), 4);
  for (int k = 0; k < 4; ++k)
    EXPECT_NEAR(after->GetDirectArray().GetVector4Copy(k)[2], 1.0, 1e-12) << k;
}

TEST_F(KitSceneOperationsTest, NodesWithSourcesOfAClassDepthFirst) {
  KFbxNode* top = AddNode("top");
  KFbxNode* child = AddNode("child", top);
  KFbxNode* bare = AddNode("bare", top);
  KFbxNode* other = AddNode("other");
  top->ConnectSrcObject(KFbxSurfaceMaterial::Create(mScene, "m1"));
  child->ConnectSrcObject(KFbxSurfaceMaterial::Create(mScene, "m2"));
  other->ConnectSrcObject(KFbxSurfaceMaterial::Create(mScene, "m3"));
  KPtrArray<KFbxNode*> found;
  // The search starts at top and includes it. The node bare has no material and other lies outside
  // this subtree, so of the three nodes with materials only two are found, the parent ahead of its
  // child.
  mScene->CollectNodesWithSources(top, KFbxSurfaceMaterial::ClassId(), found);
  ASSERT_EQ(found.GetCount(), 2);
  EXPECT_EQ(found[0], top);
  EXPECT_EQ(found[1], child);
  (void)bare;
}

TEST_F(KitSceneOperationsTest, EqualWithinAndChannelCurves) {
  EXPECT_TRUE(KFbxEqualWithin(1.0, 1.0 + 1e-7, 1e-6));
  // Equal values must pass even at tolerance zero, so a strict less-than on the difference would
  // fail here.
  EXPECT_TRUE(KFbxEqualWithin(-2.0, -2.0, 0.0));
  EXPECT_FALSE(KFbxEqualWithin(1.0, 1.1, 0.05));
  KFbxNode* node = AddNode("node");
  // This look-up has to come before the creating one, because it shows that asking without the
  // create flag leaves the channel without a curve.
  EXPECT_EQ(node->LclScaling.GetChannelCurve(mLayer, "X", false), nullptr);
  KFbxAnimCurveKFCurve* made = node->LclScaling.GetChannelCurve(mLayer, "X", true);
  ASSERT_NE(made, nullptr);
  // The second look-up must return the very same curve object, and making X must not bring Y into
  // being. A null layer gives null.
  EXPECT_EQ(node->LclScaling.GetChannelCurve(mLayer, "X", false), made);
  EXPECT_EQ(node->LclScaling.GetChannelCurve(mLayer, "Y", false), nullptr);
  EXPECT_EQ(node->LclScaling.GetChannelCurve(nullptr, "X", false), nullptr);
}

// Child of inherit type 2 (scaling (4, 6, 8)) under a parent of scaling 2 on
// every axis: the static scaling is divided, and per axis the child's curve
// is compensated by the parent's curve (X), scaled by the parent's static
// scaling (Y), or left alone when neither has keys (Z).
TEST_F(KitSceneOperationsTest, ScaleCompensationDividesStaticAndAnimatedScaling) {
  KFbxNode* parent = AddNode("parent");
  parent->SetNodeAttribute(KFbxNull::Create(mScene, "parent"));
  KFbxNode* child = AddNode("child", parent);
  KitAnimSetXyz(parent->LclScaling, 2, 2, 2);
  KitAnimSetXyz(child->LclScaling, 4, 6, 8);
  child->SetInheritType(2);
  // Parent and child both double over the second, so their ratio stays 2 throughout. Dividing by
  // the parent's static scaling of 2 instead would give 8 / 2 = 4 at second 1, which the check
  // there would catch.
  Keys(parent->LclScaling.GetChannelCurve(mLayer, "X", true), 2, 4);
  Keys(child->LclScaling.GetChannelCurve(mLayer, "X", true), 4, 8);
  // The parent has no Y curve, so this curve can only be divided by the parent's static value.
  Keys(child->LclScaling.GetChannelCurve(mLayer, "Y", true), 6, 12);
  // This node has the same inherit type as the child but hangs directly under the root, so it
  // shows that the type alone does not trigger the conversion.
  KFbxNode* untouched = AddNode("top");
  untouched->SetInheritType(2);
  KitAnimSetXyz(untouched->LclScaling, 3, 3, 3);

  ConvertScaleCompensation(mScene, mScene->GetRootNode(), nullptr);

  // The type and the scaling have to change together. Type 1 takes in the parent's scaling, so a
  // local value of 4 / 2 = 2 under a parent of 2 gives the 4 the child had before; changing just
  // one of the two would alter its size.
  EXPECT_EQ(KFbxPropertyEnum::Get(child->InheritType), 1);
  const KFbxVector4 scaling = KitAnimGetXyz(child->LclScaling);
  EXPECT_DOUBLE_EQ(scaling[0], 2);
  EXPECT_DOUBLE_EQ(scaling[1], 3);
  EXPECT_DOUBLE_EQ(scaling[2], 4);
  KFbxAnimCurve* x = child->LclScaling.GetChannelCurve(mLayer, "X", false);
  ASSERT_NE(x, nullptr);
  EXPECT_NEAR(At(x, 0), 2, 1e-4) << "4 / 2";
  EXPECT_NEAR(At(x, 1), 2, 1e-4) << "8 / 4";
  // The value between the keys is interpolated, so the tolerance is wider than at the keys
  // themselves.
  EXPECT_NEAR(At(x, 0.5), 2, 1e-3) << "6 / 3 between the keys";
  KFbxAnimCurve* y = child->LclScaling.GetChannelCurve(mLayer, "Y", false);
  ASSERT_NE(y, nullptr);
  EXPECT_NEAR(At(y, 0), 3, 1e-4) << "6 / 2";
  EXPECT_NEAR(At(y, 1), 6, 1e-4) << "12 / 2";
  KFbxAnimCurve* z = child->LclScaling.GetChannelCurve(mLayer, "Z", false);
  // A missing curve and a curve without keys count as the same result, since neither animates the
  // channel.
  EXPECT_TRUE(!z || z->GetKeyCount() == 0);
  // Directly under the root: nothing to compensate.
  EXPECT_EQ(KFbxPropertyEnum::Get(untouched->InheritType), 2);
  EXPECT_DOUBLE_EQ(KitAnimGetXyz(untouched->LclScaling)[0], 3);
}

// Without any scaling curve in the stack the node still ends consistent:
// inherit type 1 and its static scaling divided; a node already inheriting
// is left as it is.
TEST_F(KitSceneOperationsTest, ScaleCompensationWithoutCurvesDividesTheStaticScaling) {
  KFbxNode* parent = AddNode("joint");
  parent->SetNodeAttribute(KFbxSkeleton::Create(mScene, "joint"));
  // The factors differ per axis and one is negative, so swapped axes or a lost sign would show.
  // From a child scaling of 1 the results are 1 / 0.5 = 2, 1 / 4 = 0.25 and 1 / -2 = -0.5, which
  // doubles hold exactly.
  KitAnimSetXyz(parent->LclScaling, 0.5, 4, -2);
  KFbxNode* child = AddNode("child", parent);
  KitAnimSetXyz(child->LclScaling, 1, 1, 1);
  child->SetInheritType(2);
  // A sibling under the same scaled parent that already has type 1. It must keep its 5, because
  // dividing it would change a size that was already right.
  KFbxNode* inheriting = AddNode("inheriting", parent);
  KitAnimSetXyz(inheriting->LclScaling, 5, 5, 5);
  inheriting->SetInheritType(1);
  ConvertScaleCompensation(mScene, mScene->GetRootNode(), nullptr);
  EXPECT_EQ(KFbxPropertyEnum::Get(child->InheritType), 1);
  const KFbxVector4 scaling = KitAnimGetXyz(child->LclScaling);
  EXPECT_DOUBLE_EQ(scaling[0], 2);
  EXPECT_DOUBLE_EQ(scaling[1], 0.25);
  EXPECT_DOUBLE_EQ(scaling[2], -0.5);
  EXPECT_DOUBLE_EQ(KitAnimGetXyz(inheriting->LclScaling)[0], 5);
}

}  // namespace
