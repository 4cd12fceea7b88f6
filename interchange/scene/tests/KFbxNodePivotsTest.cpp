/*
 * Checks how a node's pivot settings travel between three places: the source and destination pivot
 * sets, the node's properties, and the transform cache. The setters write into a set, and those
 * for the source set also refresh the cache. Properties and sets are brought into line by explicit
 * calls, UpdatePivotsAndLimitsFromProperties in one direction and
 * UpdatePropertiesFromPivotsAndLimits in the other. A set that has received nothing but defaults
 * has no record of its own, and the getters then answer the defaults. The reset and recursive
 * calls are checked on descendants too.
 */
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/nodes/KFbxTypedProperty.h"
#include "interchange/scene/tests/KFbxSceneTestFixture.h"

namespace {

using KitNodePivotsTest = KitSceneTest;

// Storage for a set is created by the first value that differs from its default. Until then a
// default is dropped, since the getters would answer it anyway: 0 for the offset, 1 for the
// scaling.
TEST_F(KitNodePivotsTest, DefaultVectorsLeaveAnUntouchedSetAlone) {
  KFbxNode* node = KFbxNode::Create(mManager, "node");
  const int set = KFbxNode::eSourceSet;
  EXPECT_TRUE(node->IsPivotSetUntouched(set));
  node->SetRotationOffset(set, KFbxVector4(0, 0, 0, 1));
  node->SetGeometricScaling(set, KFbxVector4(1, 1, 1, 1));
  node->SetRotationOrder(set, 0);
  node->SetQuaternionInterpolation(set, 0);
  node->SetUseQuaternionForInterpolation(set, false);
  EXPECT_TRUE(node->IsPivotSetUntouched(set));
  EXPECT_FALSE(node->HasPivotRecord(set));
  KFbxVector4 scaling;
  node->GetPivotVector8(set, scaling);
  EXPECT_EQ(scaling[0], 1.0);

  // A single component off its default is enough to create the record.
  node->SetRotationOffset(set, KFbxVector4(0, 0, 1));
  EXPECT_FALSE(node->IsPivotSetUntouched(set));
  ASSERT_TRUE(node->HasPivotRecord(set));
  EXPECT_EQ(node->GetPivotVector0(set)[2], 1.0);
  // Now touched: a default value is stored too.
  node->SetGeometricScaling(set, KFbxVector4(1, 1, 1));
  // Going to 2 and back to 1 shows why defaults have to be stored once a record exists: if the
  // last call were dropped, the getter would still answer 2.
  node->SetGeometricScaling(set, KFbxVector4(2, 1, 1));
  node->SetGeometricScaling(set, KFbxVector4(1, 1, 1));
  node->GetPivotVector8(set, scaling);
  EXPECT_EQ(scaling[0], 1.0);
  EXPECT_TRUE(node->IsPivotSetUntouched(KFbxNode::eDestinationSet));
}

// Setting the reference state does nothing, so an active set stays active until ResetPivotSets
// puts it back.
TEST_F(KitNodePivotsTest, PivotStateOneIsIgnored) {
  KFbxNode* node = KFbxNode::Create(mManager, "node");
  int state = -1;
  node->GetPivotState(0, state);
  EXPECT_EQ(state, int(KFbxNode::ePivotReference));
  node->SetPivotState(0, KFbxNode::ePivotActive);
  node->SetPivotState(0, KFbxNode::ePivotReference);
  node->GetPivotState(0, state);
  EXPECT_EQ(state, int(KFbxNode::ePivotActive));
  node->ResetPivotSets();
  node->GetPivotState(0, state);
  EXPECT_EQ(state, int(KFbxNode::ePivotReference));
}

TEST_F(KitNodePivotsTest, SourceSetRefreshesTheTransformCache) {
  KFbxNode* node = KFbxNode::Create(mManager, "node");
  KFbxNodeTransformCache& cache = node->GetTransformCache();
  node->SetPreRotation(0, KFbxVector4(90, 0, 0));
  EXPECT_EQ(cache.rotations.flags & KFbxRotationMatrixPair::ePreRotation, KFbxRotationMatrixPair::ePreRotation);
  // Rows are the images of the axes: a 90 degree turn about X sends y to (0, cos 90, sin 90), so
  // [1][2] is 1 and [2][1] is -1. The cosine and sine of a converted angle may be off by rounding,
  // hence the tolerance.
  EXPECT_NEAR(cache.rotations.preRotation[1][2], 1.0, 1e-12);  // y axis turned onto z
  EXPECT_NEAR(cache.rotations.preRotation[2][1], -1.0, 1e-12);
  // A zero rotation clears the flag and also puts the matrix back to identity, so no stale turn
  // remains in the cache.
  node->SetPreRotation(0, KFbxVector4(0, 0, 0));
  EXPECT_EQ(cache.rotations.flags & KFbxRotationMatrixPair::ePreRotation, 0);
  EXPECT_EQ(cache.rotations.preRotation[1][1], 1.0);

  node->SetRotationPivot(0, KFbxVector4(0, 2, 0));
  EXPECT_EQ(cache.pivots.GetFlags(), uint32_t(KFbxPivotCache::eRotationPivot));
  // The cache keeps its own code for the order, not the number passed in: order 3 becomes code 6,
  // while order 0 stays 0.
  node->SetRotationOrder(0, 3);
  EXPECT_EQ(cache.rotations.rotationOrder.GetCode(), 6);
  // The destination set never touches the cache.
  node->SetScalingPivot(1, KFbxVector4(5, 5, 5));
  EXPECT_EQ(cache.pivots.GetFlags(), uint32_t(KFbxPivotCache::eRotationPivot));

  // Refreshing from a set replaces the cached state instead of adding to it. The rotation pivot
  // bit of set 0 disappears, and the order falls back to 0 because set 1 was given none.
  node->UpdateCacheFromPivotSet(1);
  EXPECT_EQ(cache.pivots.GetFlags(), uint32_t(KFbxPivotCache::eScalingPivot));
  EXPECT_EQ(cache.rotations.rotationOrder.GetCode(), 0);
  node->UpdateCacheFromPivotSet(0);
  EXPECT_EQ(cache.pivots.GetFlags(), uint32_t(KFbxPivotCache::eRotationPivot));

  // The inherit type is written to the cache and to the property in one call.
  node->SetInheritType(2);
  EXPECT_EQ(cache.inheritType, 2);
  EXPECT_EQ(KFbxPropertyEnum::Get(node->InheritType), 2);
}

TEST_F(KitNodePivotsTest, ResetPivotSetKeepsLimitOnlyRotationsAndRecurses) {
  KFbxNode* parent = KFbxNode::Create(mManager, "parent");
  KFbxNode* child = KFbxNode::Create(mManager, "child");
  parent->AddChild(child);
  for (KFbxNode* node : {parent, child}) {
    node->SetPreRotation(0, KFbxVector4(10, 0, 0));
    node->SetRotationPivot(0, KFbxVector4(1, 1, 1));
    node->SetRotationOrder(0, 2);
    node->SetQuaternionInterpolation(0, 4);
  }
  // With this switch on, a reset keeps the set's pre-rotation, so the child still answers 10 where
  // the parent answers 0. The pivot, the order and the interpolation are reset on both nodes.
  child->SetRotationSpaceForLimitOnly(0, true);
  parent->ResetPivotSet(0);
  EXPECT_EQ(parent->GetPivotVector2(0)[0], 0.0);
  EXPECT_EQ(child->GetPivotVector2(0)[0], 10.0);
  for (KFbxNode* node : {parent, child}) {
    int order = -1;
    node->GetRotationOrder(0, order);
    EXPECT_EQ(order, 0);
    EXPECT_EQ(node->GetPivotVector1(0)[0], 0.0);
    EXPECT_EQ(node->GetQuaternionInterpolation(0), 0);
    // The reset reaches the property as well, so a later read from the properties does not bring
    // the old interpolation back.
    EXPECT_EQ(KFbxPropertyEnum::Get(node->QuaternionInterpolate), 0);
    EXPECT_EQ(node->GetTransformCache().pivots.GetFlags(), 0u);
  }
}

TEST_F(KitNodePivotsTest, ReadingDefaultPropertiesLeavesThePivotsUntouched) {
  KFbxNode* node = KFbxNode::Create(mManager, "node");
  node->UpdatePivotsAndLimitsFromProperties();
  EXPECT_TRUE(node->IsPivotSetUntouched(0));
  EXPECT_FALSE(node->HasPivotRecord(0));

  // A value in the destination set beforehand shows that reading the properties, which fills the
  // source set, also resets the other one.
  node->SetRotationOffset(1, KFbxVector4(3, 3, 3));
  // This writes the property alone; the source set and the cache follow at the update call below.
  KitSetVector(node->RotationPivot, 0, 0, 7);
  node->UpdatePivotsAndLimitsFromProperties();
  EXPECT_FALSE(node->IsPivotSetUntouched(0));
  EXPECT_EQ(node->GetPivotVector1(0)[2], 7.0);
  EXPECT_EQ(node->GetTransformCache().pivots.GetRotationPivot()[2], 7.0);
  // The destination set was reset.
  EXPECT_EQ(node->GetPivotVector0(1)[0], 0.0);
}

TEST_F(KitNodePivotsTest, LimitsFollowTheirProperties) {
  KFbxNode* node = KFbxNode::Create(mManager, "node");
  const bool on = true;
  // SetValue takes an address and a type code, so the flag needs a variable of its own.
  node->ScalingActive.SetValue(&on, eKFbxBool);
  node->ScalingMinY.SetValue(&on, eKFbxBool);
  KitSetVector(node->ScalingMin, 0.5, 0.25, 0.5);
  node->UpdatePivotsAndLimitsFromProperties();
  const KFbxLimits& scaling = node->GetLimits().GetScalingLimits();
  EXPECT_TRUE(scaling.GetActive());
  // Each flag starts as the opposite of its expected value, so a getter that failed to write one
  // would be noticed.
  bool x = true, y = false, z = true;
  scaling.GetMinActive(x, y, z);
  EXPECT_FALSE(x);
  EXPECT_TRUE(y);
  EXPECT_FALSE(z);
  EXPECT_EQ(scaling.GetMax()[0], 1.0);
  // The y minimum is on, so 0.1 rises to 0.25. The x minimum of 0.5 is off, so 0.1 passes through.
  EXPECT_EQ(scaling.Apply(KFbxVector4(0.1, 0.1, 0.1))[1], 0.25);
  EXPECT_EQ(scaling.Apply(KFbxVector4(0.1, 0.1, 0.1))[0], 0.1);

  KFbxNode::ResetLimitsRecursive(node);
  EXPECT_FALSE(node->GetLimits().GetScalingLimits().GetActive());
  // The reset writes 1 into the scaling minimum, the neutral scale, and not the 0.25 set above.
  EXPECT_EQ(KitVectorOf(node->ScalingMin)[1], 1.0);
}

TEST_F(KitNodePivotsTest, CameraNodeSettingsReachTheProperties) {
  // What the front end does on every camera node, and what the writers read back.
  KFbxNode* node = KFbxNode::Create(mManager, "camera");
  node->SetPostRotation(0, KFbxVector4(0, -90, 0));
  node->SetRotationActive(true);
  // Checked before the update call: switching rotation limits on reaches the property at once.
  EXPECT_TRUE(KFbxPropertyBool::Get(node->RotationActive));
  node->UpdatePropertiesFromPivotsAndLimits();
  EXPECT_EQ(KitVectorOf(node->PostRotation)[1], -90.0);
  EXPECT_EQ(KitVectorOf(node->GeometricScaling)[0], 1.0);
  EXPECT_TRUE(KFbxPropertyBool::Get(node->RotationActive));
  EXPECT_FALSE(KFbxPropertyBool::Get(node->TranslationActive));
  // And back.
  node->ResetPivotSets();
  node->UpdatePivotsAndLimitsFromProperties();
  // The sets were reset in between, so the -90 has to come from the property, which the reset left
  // alone.
  EXPECT_EQ(node->GetPivotVector3(0)[1], -90.0);
  EXPECT_TRUE(node->GetRotationActive());
}

// The rotation-active answer is the property's, also after the property was
// written directly (the limits record is refreshed only when read back).
TEST_F(KitNodePivotsTest, RotationActiveIsThePropertysValue) {
  KFbxNode* node = KFbxNode::Create(mManager, "node");
  node->SetRotationActive(true);
  // Writing through the property goes round SetRotationActive, so an answer taken from the limits
  // record would still be true here.
  const bool off = false;
  node->RotationActive.SetValue(&off, eKFbxBool);
  EXPECT_FALSE(node->GetRotationActive());
  const bool on = true;
  node->RotationActive.SetValue(&on, eKFbxBool);
  EXPECT_TRUE(node->GetRotationActive());
}

TEST_F(KitNodePivotsTest, PivotStateRecursiveReachesEveryDescendant) {
  KFbxNode* root = KFbxNode::Create(mManager, "root");
  KFbxNode* child = KFbxNode::Create(mManager, "child");
  KFbxNode* grandchild = KFbxNode::Create(mManager, "grandchild");
  root->AddChild(child);
  child->AddChild(grandchild);
  // The start node is included, and the set index is honoured: set 1 turns active down to the
  // grandchild, while set 0 of the root keeps its reference state.
  KFbxNode::SetPivotStateRecursive(root, 1, KFbxNode::ePivotActive);
  int state = -1;
  grandchild->GetPivotState(1, state);
  EXPECT_EQ(state, int(KFbxNode::ePivotActive));
  root->GetPivotState(0, state);
  EXPECT_EQ(state, int(KFbxNode::ePivotReference));
}

}  // namespace
