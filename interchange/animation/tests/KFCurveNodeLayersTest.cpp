// The curve node's layer chain, time warps, evaluation, subtree key
// operations and candidates.

#include "interchange/animation/KFCurveNode.h"
#include "interchange/animation/tests/KFCurveTestSupport.h"
#include "interchange/base/math/KFbxRotation.h"

#include <cmath>
#include <vector>

namespace {

using KFCurveNodeLayersTest = KFCurvePoolsTest;

// Exercises a curve node with its layer chain: how layers are created, sorted, copied, removed and
// combined, and how time warps, caching and rotation interpolation affect evaluation. ScalarNode
// and RotationNode build the base nodes, tests then hang layers below them or add keys, and
// results are read through Evaluate, the key queries or the layers' own curves. Candidates are
// values set for a time first and turned into keys later, so those tests depend on the order of
// their calls. Nodes are released with KFCurveNode::Destroy, and layers still in a chain are left
// to their base.
const KFCurveValueType* LayerTestType(const char* name) { return KFCurveValueTypeRegistry::Find(name); }

// A leaf with a curve whose default value is value.
KFCurveNode* ScalarNode(int layerType, float value) {
  KFCurveNode* node = KFCurveNode::Create("N", LayerTestType("Number"), layerType, 0);
  node->SetKFCurve(KFCurve::New());
  // Without keys the curve evaluates to this default at whatever time is asked, so tests of layer
  // arithmetic need no keys.
  node->GetKFCurve()->SetValue(value);
  return node;
}

// An X, Y, Z rotation node with curves on its channels.
KFCurveNode* RotationNode() {
  KFCurveNode* node = KFCurveNode::CreateWithComponents(LayerTestType("Lcl Rotation"), "R");
  node->CreateMissingCurves();
  return node;
}

std::vector<int> LayerIds(const KFCurveNode* node) {
  std::vector<int> ids;
  // The walk starts at the node itself, so the expected lists in the tests begin with the base's
  // id 0.
  for (; node; node = node->GetNextLayer())
    ids.push_back(node->GetLayerId());
  return ids;
}

void CountLayerEventsHook(KFCurveNode*, KFCurveNodeCallbackRecord* record, void* count) {
  // The flags can carry several events at once, so the layer bit is tested by itself. The data
  // pointer must be the int that was passed to AddCallback.
  if (record->pendingFlags & KFCURVENODE_EVENT_LAYERS) ++*static_cast<int*>(count);
}

TEST_F(KFCurveNodeLayersTest, EnsureLayerKeepsTheChainSorted) {
  // Ensuring an id inserts it at its sorted place, so 2 goes between 1 and 3. An id already in the
  // chain, the base's 0 included, changes nothing and raises no event.
  struct Case {
    const char* name;
    std::vector<int> chain;
    int ensure;
    std::vector<int> expected;
    bool event;
  } cases[] = {
      {"between", {0, 1, 3}, 2, {0, 1, 2, 3}, true},
      {"present", {0, 3}, 3, {0, 3}, false},
      {"base", {0, 3}, 0, {0, 3}, false},
      {"after the last", {0, 1}, 4, {0, 1, 4}, true},
      {"first layer", {0}, 2, {0, 2}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KFCurveNode* base = ScalarNode(0, 0.0f);
    // The loop starts at 1 because the base already stands for id 0.
    for (size_t i = 1; i < c.chain.size(); ++i)
      base->EnsureLayer(c.chain[i]);
    // The pointer is kept to show that insertion links a new layer in and does not rebuild the
    // ones already there.
    KFCurveNode* last = base->FindLayer(c.chain.back());
    int events = 0;
    // The callback is added after the starting chain is built, so events from that setup are not
    // counted.
    base->AddCallback(CountLayerEventsHook, &events);
    base->EnsureLayer(c.ensure);
    EXPECT_EQ(LayerIds(base), c.expected);
    EXPECT_EQ(base->FindLayer(c.chain.back()), last) << "existing layers are kept";
    // Only the presence of an event is checked, since one change may call the hook more than once.
    EXPECT_EQ(events > 0, c.event);
    for (KFCurveNode* layer = base->GetNextLayer(); layer; layer = layer->GetNextLayer())
      EXPECT_EQ(layer->GetLayerOwner(), base);
    KFCurveNode::Destroy(base);
  }
}

TEST_F(KFCurveNodeLayersTest, DisabledLayersCreateNothing) {
  KFCurveNode* base = ScalarNode(0, 0.0f);
  base->EnsureLayer(3);
  // Disabling stops layers from being created or looked up, yet the existing layer 3 stays in the
  // chain.
  base->SetLayersEnabled(false);
  EXPECT_EQ(base->CreateLayer(5, true), nullptr);
  // While layers are disabled this lookup gives the base whatever id is asked, even 3, which
  // exists. FindLayer is the lookup the other tests use.
  EXPECT_EQ(base->FindLayerEnabled(5), base);
  EXPECT_EQ(base->FindLayerEnabled(3), base);
  base->EnsureLayer(7);
  EXPECT_EQ(LayerIds(base), (std::vector<int>{0, 3}));
  // The base cannot be removed as a layer and id 4 does not exist; both requests return null and
  // leave the chain as it was.
  EXPECT_EQ(base->RemoveLayer(0, true), nullptr);
  EXPECT_EQ(base->RemoveLayer(4, true), nullptr);
  EXPECT_EQ(LayerIds(base), (std::vector<int>{0, 3}));
  // Removal still works while layers are disabled. Passing false unlinks the layer without
  // destroying it, so the caller now owns it and must destroy it.
  KFCurveNode* removed = base->RemoveLayer(3, false);
  ASSERT_NE(removed, nullptr);
  // The unlinked layer still points to its former base, so it is destroyed first, while that base
  // exists.
  EXPECT_EQ(removed->GetLayerOwner(), base);
  KFCurveNode::Destroy(removed);
  KFCurveNode::Destroy(base);
}

TEST_F(KFCurveNodeLayersTest, NewLayersStartAtTheNeutralValue) {
  KFCurveNode* scaling = KFCurveNode::CreateWithComponents(LayerTestType("Lcl Scaling"), "S");
  scaling->CreateMissingCurves();
  // A new layer must not alter the result, so a scaling layer starts at 1, the value that
  // multiplication leaves unchanged, not at 0.
  KFCurveNode* layer = scaling->CreateLayer(1, true);
  ASSERT_NE(layer, nullptr);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(layer->GetChildAt(i)->GetKFCurve()->GetValue(), 1.0f);

  KFCurveNode* rotation = RotationNode();
  // Switching to type 4 turns the three angles into a quaternion by appending a W channel with its
  // own curve. That channel has layer type 0 itself.
  rotation->SetLayerType(4, nullptr);
  ASSERT_EQ(rotation->GetChildCount(), 4);
  EXPECT_STREQ(rotation->GetChildAt(3)->GetName(), "W");
  EXPECT_EQ(rotation->GetChildAt(3)->GetLayerType(), 0);
  EXPECT_NE(rotation->GetChildAt(3)->GetKFCurve(), nullptr);
  KFCurveNode* quaternionLayer = rotation->CreateLayer(1, true);
  // The identity quaternion is neutral here, so W is the one channel that starts at 1.
  const float expected[4] = {0, 0, 0, 1};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(quaternionLayer->GetChildAt(i)->GetKFCurve()->GetValue(), expected[i]);
  // Leaving type 4 removes W again. The node below goes from 0 to 2 with three channels
  // throughout, which shows that the removal does not take Z from a node that never had W.
  rotation->SetLayerType(2, nullptr);
  EXPECT_EQ(rotation->GetChildCount(), 3);
  KFCurveNode* three = RotationNode();
  three->SetLayerType(0);
  three->SetLayerType(2, nullptr);
  EXPECT_EQ(three->GetChildCount(), 3);
  KFCurveNode::Destroy(three);
  KFCurveNode::Destroy(rotation);
  KFCurveNode::Destroy(scaling);
}

TEST_F(KFCurveNodeLayersTest, CopyLayersFromMirrorsTheSourceChain) {
  KFCurveNode* source = ScalarNode(0, 1.0f);
  source->EnsureLayer(2);
  source->EnsureLayer(5);
  source->FindLayer(5)->GetKFCurve()->SetValue(7.0f);
  KFCurveNode* target = ScalarNode(0, 0.0f);
  // The target starts with layers 1 and 2 and the source has 2 and 5, so the copy has to drop one
  // layer, reuse one and create one.
  target->EnsureLayer(1);
  target->EnsureLayer(2);
  KFCurveNode* kept = target->FindLayer(2);
  target->CopyLayersFrom(*source, false);
  EXPECT_EQ(LayerIds(target), (std::vector<int>{0, 2, 5}));
  // The shared layer 2 is the same object as before, so pointers to a layer stay valid when its id
  // exists on both sides.
  EXPECT_EQ(target->FindLayer(2), kept);
  EXPECT_EQ(target->FindLayer(5)->GetKFCurve()->GetValue(), 7.0f);
  // Stealing moves the curves.
  KFCurveNode* thief = ScalarNode(0, 0.0f);
  // This has to come after the plain copy, because taking the curves leaves the source's layers
  // without any. The base's own curve comes along as well, hence the value 1 below.
  thief->CopyWithLayers(*source, true);
  EXPECT_EQ(source->FindLayer(5)->GetKFCurve(), nullptr);
  EXPECT_EQ(thief->FindLayer(5)->GetKFCurve()->GetValue(), 7.0f);
  EXPECT_EQ(thief->GetKFCurve()->GetValue(), 1.0f);
  KFCurveNode::Destroy(thief);
  KFCurveNode::Destroy(target);
  KFCurveNode::Destroy(source);
}

TEST_F(KFCurveNodeLayersTest, LayersCombineByTheirType) {
  // The values 1, 2, 3 give 6 both as a sum and as a product, so they cannot tell the two rules
  // apart for type 3. With 2, 3, 4 the sum would be 9 and the product is 24.
  struct Case {
    const char* name;
    int layerType;
    float values[3];
    double expected;
  } cases[] = {
      {"additive", 0, {1, 2, 3}, 6.0},
      {"translation", 1, {1, 2, 3}, 6.0},
      {"scaling", 3, {1, 2, 3}, 6.0},
      {"scaling 2 3 4", 3, {2, 3, 4}, 24.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KFCurveNode* base = ScalarNode(c.layerType, c.values[0]);
    base->EnsureLayer(1);
    base->EnsureLayer(2);
    base->FindLayer(1)->GetKFCurve()->SetValue(c.values[1]);
    base->FindLayer(2)->GetKFCurve()->SetValue(c.values[2]);
    double out[2] = {0, 0};
    // A scalar node writes one value and returns the position after it, however many layers
    // contributed.
    EXPECT_EQ(base->Evaluate(out, Sec(1)), out + 1);
    EXPECT_DOUBLE_EQ(out[0], c.expected);
    KFCurveNode::Destroy(base);
  }
}

TEST_F(KFCurveNodeLayersTest, TimeWarpRemapsTheTime) {
  KFCurveNode* warp = KFCurveNode::Create("W", LayerTestType("TimeWarp"));
  warp->SetKFCurve(KFCurve::New());
  // The warp maps 1 s to the value 2, which is read as 2 s. The node's curve climbs 10 a second,
  // so evaluating at 1 s gives 20 instead of 10.
  AddKeys(*warp->GetKFCurve(), {{0, 0.0f}, {1, 2.0f}}, KFCURVE_INTERPOLATION_LINEAR);
  KFCurveNode* node = ScalarNode(0, 0.0f);
  AddKeys(*node->GetKFCurve(), {{0, 0.0f}, {4, 40.0f}}, KFCURVE_INTERPOLATION_LINEAR);
  EXPECT_EQ(node->SetTimeWarp(warp), warp);
  EXPECT_EQ(warp->GetReferenceCount(), 1);
  // Setting the same warp again must not add a reference. With a count above 1, destroying the
  // node would no longer free the warp.
  EXPECT_EQ(node->SetTimeWarp(warp), warp);
  EXPECT_EQ(warp->GetReferenceCount(), 1);
  double value = 0;
  node->Evaluate(&value, Sec(1));
  EXPECT_NEAR(value, 20.0, 1e-4);
  // The node holds the only reference: destroying it destroys the warp.
  KFCurveNode::Destroy(node);
}

TEST_F(KFCurveNodeLayersTest, CacheHoldsUntilInvalidate) {
  KFCurveNode* node = ScalarNode(0, 0.0f);
  AddKeys(*node->GetKFCurve(), {{0, 0.0f}, {2, 20.0f}}, KFCURVE_INTERPOLATION_LINEAR);
  double value = 0;
  node->EvaluateWithCache(&value, Sec(1));
  EXPECT_NEAR(value, 10.0, 1e-5);
  // Changing the key directly on the curve does not reach the node's cache. The cached call at the
  // same time still gives 10, although the curve now gives 20.
  node->GetKFCurve()->SetKeyValue(1, 40.0f);
  node->EvaluateWithCache(&value, Sec(1));
  EXPECT_NEAR(value, 10.0, 1e-5) << "cached";
  node->Evaluate(&value, Sec(1));
  EXPECT_NEAR(value, 20.0, 1e-5) << "without the cache";
  // After curve edits the cache has to be dropped explicitly before cached evaluation shows them.
  node->Invalidate(0, true);
  node->EvaluateWithCache(&value, Sec(1));
  EXPECT_NEAR(value, 20.0, 1e-5);
  KFCurveNode::Destroy(node);
}

TEST_F(KFCurveNodeLayersTest, RotationInterpolationModes) {
  KFCurveNode* node = RotationNode();
  // Only Z moves, from 0 to 90. About a single axis the quaternion path and the separate channels
  // agree, so 0.25 s gives 22.5 in mode 0 as in mode 2.
  for (int axis = 0; axis < 3; ++axis)
    AddKeys(*node->GetChildAt(axis)->GetKFCurve(), {{0, 0.0f}, {1, axis == 2 ? 90.0f : 0.0f}},
            KFCURVE_INTERPOLATION_LINEAR);
  struct Case {
    int mode;
    double seconds;
    double z;
  } cases[] = {{2, 0.5, 45.0}, {2, 1.0, 90.0}, {2, 0.0, 0.0}, {3, 0.5, 45.0}, {0, 0.25, 22.5}, {2, 0.25, 22.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " at " << c.seconds);
    node->SetQuaternionInterpolation(c.mode);
    // The nines stand out, so a component that Evaluate failed to write would not pass as 0.
    double out[3] = {9, 9, 9};
    EXPECT_EQ(node->Evaluate(out, Sec(c.seconds)), out + 3);
    EXPECT_NEAR(out[0], 0.0, 1e-9);
    EXPECT_NEAR(out[1], 0.0, 1e-9);
    EXPECT_NEAR(out[2], c.z, 1e-6);
  }
  // Slerp takes the short way where the channels would not: 350 -> 10.
  node->GetChildAt(2)->GetKFCurve()->SetKeyValue(0, 350.0f);
  node->GetChildAt(2)->GetKFCurve()->SetKeyValue(1, 10.0f);
  node->SetQuaternionInterpolation(2);
  double out[3];
  node->Evaluate(out, Sec(0.5));
  // The halfway rotation can be written as 0 or as 360 degrees, and the remainder makes both read
  // as 0.
  EXPECT_NEAR(std::fmod(out[2] + 360.0, 360.0), 0.0, 1e-6);
  // Mode 0 interpolates the channel value itself, so halfway between 350 and 10 it passes through
  // 180.
  node->SetQuaternionInterpolation(0);
  node->Evaluate(out, Sec(0.5));
  EXPECT_NEAR(out[2], 180.0, 1e-4);
  KFCurveNode::Destroy(node);
}

TEST_F(KFCurveNodeLayersTest, SplineAndHoldingRotationModes) {
  // Mode 4 follows the interpolation of the keys: constant keys hold the first rotation, or jump
  // to the next one when holdNext is set, and linear keys behave as in mode 3. Mode 1 is checked
  // at a key for cubic, where the result must equal that key.
  struct Case {
    const char* name;
    int mode;
    uint32_t interpolation;
    bool holdNext;
    double seconds;
    double z;
  } cases[] = {
      {"mode 1 linear halfway", 1, KFCURVE_INTERPOLATION_LINEAR, false, 0.5, 45.0},
      {"mode 1 cubic on the key", 1, KFCURVE_INTERPOLATION_CUBIC, false, 1.0, 90.0},
      {"mode 4 constant holds", 4, KFCURVE_INTERPOLATION_CONSTANT, false, 0.5, 0.0},
      {"mode 4 constant takes the next", 4, KFCURVE_INTERPOLATION_CONSTANT, true, 0.5, 90.0},
      {"mode 4 linear as mode 3", 4, KFCURVE_INTERPOLATION_LINEAR, false, 0.5, 45.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KFCurveNode* node = RotationNode();
    for (int axis = 0; axis < 3; ++axis) {
      KFCurve* curve = node->GetChildAt(axis)->GetKFCurve();
      AddKeys(*curve, {{0, 0.0f}, {1, axis == 2 ? 90.0f : 0.0f}}, c.interpolation, KFCURVE_TANGEANT_USER);
      // The mode is set on key 0 because the key that starts a segment decides how the segment is
      // held.
      if (c.holdNext) curve->SetKeyConstantMode(0, KFCURVE_CONSTANT_NEXT);
    }
    node->SetQuaternionInterpolation(c.mode);
    double out[3];
    node->Evaluate(out, Sec(c.seconds));
    EXPECT_NEAR(out[0], 0.0, 1e-6);
    EXPECT_NEAR(out[1], 0.0, 1e-6);
    EXPECT_NEAR(out[2], c.z, 1e-4);
    KFCurveNode::Destroy(node);
  }
  // The segment's control quaternions: linear keys put them at thirds.
  KFCurveNode* node = RotationNode();
  for (int axis = 0; axis < 3; ++axis)
    AddKeys(*node->GetChildAt(axis)->GetKFCurve(), {{0, 0.0f}, {1, axis == 2 ? 90.0f : 0.0f}},
            KFCURVE_INTERPOLATION_LINEAR);
  double p[4], q[4], r[4], s[4];
  EXPECT_FALSE(node->GetSegmentBezierQuaternions(Sec(0.5), p, q, r, s)) << "mode 0";
  node->SetQuaternionInterpolation(3);
  ASSERT_TRUE(node->GetSegmentBezierQuaternions(Sec(0.5), p, q, r, s));
  // Half of 90 degrees is 45, whose sine and cosine are both the square root of 0.5. The end
  // rotation is therefore (0, 0, h, h).
  const double h = std::sqrt(0.5);
  const double expectedP[4] = {0, 0, 0, 1}, expectedS[4] = {0, 0, h, h};
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(p[k], expectedP[k], 1e-9);
    EXPECT_NEAR(s[k], expectedS[k], 1e-9);
    // The inner controls are straight component-wise blends between the end quaternions and are
    // not normalised. For Z this gives h / 3, about 0.236, and for W about 0.902.
    EXPECT_NEAR(q[k], expectedP[k] + (expectedS[k] - expectedP[k]) / 3.0, 1e-9);
    EXPECT_NEAR(r[k], expectedP[k] + 2.0 * (expectedS[k] - expectedP[k]) / 3.0, 1e-9);
  }
  // After the keys the constant extrapolation maps onto the last key: a
  // segment of one key.
  ASSERT_TRUE(node->GetSegmentBezierQuaternions(Sec(5), p, q, r, s));
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(p[k], expectedS[k], 1e-9);
    EXPECT_NEAR(s[k], expectedS[k], 1e-9);
  }
  KFCurveNode::Destroy(node);
}

TEST_F(KFCurveNodeLayersTest, RotationLayersComposeAsMatrices) {
  KFCurveNode* node = RotationNode();
  node->GetChildAt(2)->GetKFCurve()->SetValue(30.0f);
  KFCurveNode* layer = node->CreateLayer(1, true);
  // Both turns are about Z, so composing the matrices gives plain addition, 30 + 15 = 45, and the
  // expected value does not depend on the order of the layers.
  layer->GetChildAt(2)->GetKFCurve()->SetValue(15.0f);
  double out[3];
  node->Evaluate(out, Sec(0));
  EXPECT_NEAR(out[2], 45.0, 1e-6);
  KFCurveNode::Destroy(node);
}

TEST_F(KFCurveNodeLayersTest, QuaternionBaseOutputsEulerAnglesAndCachesThem) {
  KFCurveNode* node = RotationNode();
  node->SetLayerType(4, nullptr);
  // W is set to 1 so that the base holds the identity quaternion and its angles come out as 0.
  node->GetChildAt(3)->GetKFCurve()->SetValue(1.0f);
  node->CreateLayer(1, true);
  double out[4] = {9, 9, 9, 9};
  // The node has four channels but returns three angles, so the pointer moves on by 3 and the
  // fourth element is not counted as output.
  EXPECT_EQ(node->EvaluateWithCache(out, Sec(1)), out + 3);
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(out[i], 0.0, 1e-12);
  EXPECT_EQ(node->mTotalCandidateMethod, 2);
  double again[3] = {9, 9, 9};
  // A repeated call at the same time goes through the cache and must again return angles, not the
  // stored components.
  node->EvaluateWithCache(again, Sec(1));
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(again[i], 0.0, 1e-12);
  // A layer turning 90 degrees about Z.
  KFCurveNode* layer = node->GetNextLayer();
  // Sine and cosine of 45 degrees are equal, so the same number serves both Z and W for a 90
  // degree turn.
  const double s = std::sqrt(0.5);
  layer->GetChildAt(2)->GetKFCurve()->SetValue(float(s));
  layer->GetChildAt(3)->GetKFCurve()->SetValue(float(s));
  node->Evaluate(out, Sec(1));
  EXPECT_NEAR(out[2], 90.0, 1e-4);
  KFCurveNode::Destroy(node);
}

TEST_F(KFCurveNodeLayersTest, SubtreeKeyTimes) {
  KFCurveNode* node = RotationNode();
  // X has keys at 0 and 5 s, Y at 1 and 9 s, Z at 2 and 7 s. Giving each channel its own times
  // lets an answer show which channel it came from.
  const double lasts[3] = {5, 9, 7};
  for (int axis = 0; axis < 3; ++axis)
    AddKeys(*node->GetChildAt(axis)->GetKFCurve(), {{double(axis), 0.0f}, {lasts[axis], 1.0f}});
  EXPECT_EQ(node->GetLastKeyTime(), Sec(9));
  EXPECT_EQ(node->GetFirstKeyTime(), Sec(0));
  // The entries of the mask follow the channels by index. Leaving out Y removes the key at 9 s,
  // and the latest remaining one is Z's at 7 s.
  const uint8_t skipY[4] = {1, 0, 1, 1};
  EXPECT_EQ(node->GetLastKeyTime(skipY), Sec(7));
  // This mask admits X and Y, so the earliest key is still X's at 0 s.
  const uint8_t onlyY[4] = {1, 1, 0, 0};
  EXPECT_EQ(node->GetFirstKeyTime(onlyY + 0), Sec(0));
  // Both searches are strict: X has a key exactly at 5 s, and it is returned neither as previous
  // nor as next. When there is no key in that direction, the time passed in comes back unchanged.
  EXPECT_EQ(node->KeyFindPrevious(Sec(5)), Sec(2));
  EXPECT_EQ(node->KeyFindPrevious(Sec(-1)), Sec(-1));
  EXPECT_EQ(node->KeyFindNext(Sec(5)), Sec(7));
  EXPECT_EQ(node->KeyFindNext(Sec(20)), Sec(20));
  EXPECT_EQ(node->KeyGetCount(), 6);
  // The starting values are replaced, not widened or clipped: 3 and 4 s become 0 and 9 s, the full
  // extent of the keys.
  KTime start = Sec(3), stop = Sec(4);
  EXPECT_TRUE(node->GetAnimationInterval(start, stop));
  EXPECT_EQ(start, Sec(0));
  EXPECT_EQ(stop, Sec(9));
  KFCurveNode* empty = ScalarNode(0, 0.0f);
  EXPECT_EQ(empty->GetLastKeyTime(), KTIME_INFINITE);
  start = Sec(3);
  // Without any key the call returns false and leaves its arguments alone, so a caller keeps its
  // own default interval.
  EXPECT_FALSE(empty->GetAnimationInterval(start, stop));
  EXPECT_EQ(start, Sec(3));
  KFCurveNode::Destroy(empty);
  KFCurveNode::Destroy(node);
}

TEST_F(KFCurveNodeLayersTest, CountKeysAtToleranceAndValueRange) {
  KFCurveNode* node = ScalarNode(0, 0.0f);
  AddKeys(*node->GetKFCurve(), {{0, 0.0f}, {1, 1.0f}, {2, 5.0f}, {3, 3.0f}});
  // Only the key at 2 s with value 5 can match. It must lie within the tolerance, so 2.05 s passes
  // with 0.1 but not with 0, and its value must lie between low and high. A match gives 2 although
  // just one key matches, so the result must not be read as a plain number of keys.
  struct Case {
    double seconds;
    double tolerance;
    double low, high;
    int expected;
  } cases[] = {
      {2.05, 0.1, 4.0, 6.0, 2}, {1.95, 0.1, 4.0, 6.0, 2}, {2.2, 0.1, 4.0, 6.0, 0},
      {2.0, 0.0, 4.0, 6.0, 2},  {2.0, 0.0, 0.0, 1.0, 0},  {2.05, 0.0, 4.0, 6.0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(node->CountKeysAt(Sec(c.seconds), nullptr, nullptr, c.tolerance, c.low, c.high), c.expected);
  }
  // The key at 2 s is 0.04 s away and is removed. At 1.5 s the nearest keys are half a second off,
  // so nothing changes and the call returns false.
  EXPECT_TRUE(node->RemoveKeysAt(Sec(1.96), nullptr, 0.1));
  EXPECT_EQ(node->GetKFCurve()->GetKeyCount(), 3);
  EXPECT_FALSE(node->RemoveKeysAt(Sec(1.5), nullptr, 0.1));
  KFCurveNode::Destroy(node);
}

TEST_F(KFCurveNodeLayersTest, SetAndAddKeysAt) {
  KFCurveNode* node = RotationNode();
  // The node has three channels and so consumes three values. The 99 must stay unread, which the
  // returned pointer confirms.
  const double values[4] = {1, 2, 3, 99};
  EXPECT_EQ(node->SetKeysAt(Sec(1), values), values + 3);
  for (int axis = 0; axis < 3; ++axis) {
    KFCurve* curve = node->GetChildAt(axis)->GetKFCurve();
    ASSERT_EQ(curve->GetKeyCount(), 1);
    EXPECT_EQ(curve->GetKeyValue(0), float(values[axis]));
    EXPECT_EQ(curve->GetKeyInterpolation(0), uint32_t(KFCURVE_INTERPOLATION_CUBIC));
    EXPECT_NEAR(curve->GetKey(0).GetDataFloat(2), 0.33333334f, 1e-4);
  }
  KFCurveNode* unroll = RotationNode();
  const double first[3] = {0, 0, 350};
  unroll->AddKeysAt(Sec(0), first, false);
  const double second[3] = {0, 0, 10};
  // With unrolling on, 10 is shifted by a whole turn to 370, the equivalent angle closest to the
  // previous key's 350. The curve then turns 20 degrees instead of going back by 340.
  unroll->AddKeysAt(Sec(1), second, true);
  EXPECT_NEAR(unroll->GetChildAt(2)->GetKFCurve()->GetKeyValue(1), 370.0f, 1e-3);
  // Not later than the last key: unchanged.
  unroll->AddKeysAt(Sec(1), first, true);
  EXPECT_EQ(unroll->GetChildAt(2)->GetKFCurve()->GetKeyCount(), 2);
  KFCurveNode::Destroy(unroll);
  KFCurveNode::Destroy(node);
}

TEST_F(KFCurveNodeLayersTest, EulerTurnOffsetsAndClosestEuler) {
  KFCurveNode* node = RotationNode();
  // Offsets are whole turns that bring the target within 180 degrees of the reference: 725 - 720 =
  // 5. Exactly half a turn needs no correction, so 180 gives 0, and -900 gives -720, which leaves
  // -180.
  struct Case {
    double reference[3], target[3], offsets[3];
    bool flipped;
  } cases[] = {
      {{0, 0, 0}, {0, 0, 725}, {0, 0, 720}, false},
      {{0, 0, 0}, {0, 0, 180}, {0, 0, 0}, false},
      {{0, 0, 0}, {0, 0, -900}, {0, 0, -720}, false},
      {{0, 0, 10}, {360, 0, 370}, {360, 0, 360}, false},
  };
  for (const Case& c : cases) {
    double offsets[3];
    EXPECT_EQ(node->GetEulerTurnOffsets(offsets, c.reference, c.target), c.flipped);
    for (int a = 0; a < 3; ++a)
      EXPECT_DOUBLE_EQ(offsets[a], c.offsets[a]);
  }
  KFCurveNode::Destroy(node);

  // The result may differ from the input only by whole turns or by the second Euler form of the
  // same rotation. The angles (180, 0, 180) equal (0, 180, 0) in that second form, which the
  // return value reports as flipped.
  struct Closest {
    int order;
    double angles[3], reference[3];
    bool flipped;
  } closest[] = {
      {0, {0, 0, 10}, {0, 0, 350}, false},       {0, {180, 0, 180}, {0, 180, 0}, true},
      {4, {10, 20, 30}, {370, 380, 390}, false}, {0, {10, 90, 20}, {0, 90, 0}, false},
      {12, {10, 20, 30}, {0, 0, 0}, false},
  };
  for (const Closest& c : closest) {
    SCOPED_TRACE(c.order);
    const KFbxRotationOrder order(c.order);
    double out[3];
    EXPECT_EQ(order.ClosestEuler(out, c.angles, c.reference), c.flipped);
    KFbxDouble44 a, b;
    KFbxMatrixSetIdentity(a);
    KFbxMatrixSetIdentity(b);
    order.EulerToMatrix(a, c.angles);
    order.EulerToMatrix(b, out);
    // Only the 3 by 3 rotation part is compared, which proves that the angles changed without
    // changing the rotation.
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(a[r][k], b[r][k], 1e-9) << "same rotation";
    // Order 12 is checked for an equal rotation only, without the limit on the distance to the
    // reference.
    if (c.order == 12) continue;
    for (int i = 0; i < 3; ++i)
      EXPECT_LE(std::fabs(out[i] - c.reference[i]), 180.0 + 1e-9);
  }
  // Gimbal lock: the outer angles share their deviation.
  double out[3];
  // With the middle angle at 90 the two outer axes line up and the split between their angles is
  // free. The expected solution gives both the same distance from the reference, whose outer
  // angles are 0.
  const double locked[3] = {40, 90, 20}, near[3] = {0, 90, 0};
  KFbxRotationOrder(0).ClosestEuler(out, locked, near);
  EXPECT_NEAR(std::fabs(out[0]), std::fabs(out[2]), 1e-9);
}

TEST_F(KFCurveNodeLayersTest, ComputeLayerValueInvertsTheCombination) {
  KFCurveNode* additive = ScalarNode(0, 2.0f);
  additive->CreateLayer(1, true)->GetKFCurve()->SetValue(3.0f);
  const double total = 10.0;
  double out = 0;
  // Solving for layer 1 ignores the 3 it holds and takes away only what the other layers give: 10
  // - 2 = 8.
  additive->ComputeLayerValue(&out, &total, Sec(0), 1);
  EXPECT_DOUBLE_EQ(out, 8.0);
  KFCurveNode* scaling = ScalarNode(3, 2.0f);
  scaling->CreateLayer(1, true)->GetKFCurve()->SetValue(3.0f);
  const double product = 12.0;
  // For type 3 the inverse is a division: 12 / 2 = 6.
  scaling->ComputeLayerValue(&out, &product, Sec(0), 1);
  EXPECT_DOUBLE_EQ(out, 6.0);

  // Three quaternion layers: the solved middle layer recombines to the total.
  KFCurveNode* q = RotationNode();
  q->SetLayerType(4, nullptr);
  // The three quaternions turn about different axes, so their order matters. The solve has to
  // remove the base from one side of the product and layer 2 from the other.
  const double layers[3][4] = {
      {0, 0, std::sin(0.3), std::cos(0.3)}, {std::sin(0.2), 0, 0, std::cos(0.2)}, {0, std::sin(0.4), 0, std::cos(0.4)}};
  q->EnsureLayer(1);
  q->EnsureLayer(2);
  KFCurveNode* chain[3] = {q, q->FindLayer(1), q->FindLayer(2)};
  for (int l = 0; l < 3; ++l)
    for (int c = 0; c < 4; ++c)
      chain[l]->GetChildAt(c)->GetKFCurve()->SetValue(float(layers[l][c]));
  double expected[3], solved[4];
  q->Evaluate(expected, Sec(0));
  // The running product starts at the identity and multiplies in chain order, base first, as the
  // layers combine.
  double totalQ[4] = {0, 0, 0, 1};
  for (const auto& layer : layers)
    KFbxQuaternionMultiply(totalQ, totalQ, layer);
  q->ComputeLayerValue(solved, totalQ, Sec(0), 1);
  for (int c = 0; c < 4; ++c)
    EXPECT_NEAR(solved[c], layers[1][c], 1e-6);
  KFCurveNode::Destroy(q);
  KFCurveNode::Destroy(scaling);
  KFCurveNode::Destroy(additive);
}

TEST_F(KFCurveNodeLayersTest, CandidatesOverLayers) {
  KFCurveNode* base = ScalarNode(0, 2.0f);
  KFCurveNode* layer = base->CreateLayer(2, true);
  layer->GetKFCurve()->SetValue(3.0f);
  const double values[1] = {10.0};
  // On a layer node nothing happens.
  EXPECT_EQ(layer->SetCandidateTotal(Sec(1), values, 2), values);
  EXPECT_EQ(layer->mTotalCandidateMethod, 1);
  // On the base: keyless curves take the layer's share as their default.
  EXPECT_EQ(base->SetCandidateTotal(Sec(1), values, 2), values + 1);
  EXPECT_TRUE(base->IsTotalCandidateSet());
  EXPECT_EQ(layer->GetKFCurve()->GetValue(), 8.0f);
  double total[4];
  KTime time;
  base->GetCandidateTotal(total, &time);
  EXPECT_EQ(total[0], 10.0);
  EXPECT_EQ(time, Sec(1));
  // A specific candidate between layers makes that layer.
  const double specific[1] = {4.0};
  // This value is for layer 1 itself, so no other layer is subtracted. The missing layer is
  // created at its sorted place, and the 4 is held as the curve's cached value.
  base->SetCandidateSpecific(Sec(1), specific, 1);
  EXPECT_EQ(LayerIds(base), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(base->FindLayer(1)->GetKFCurve()->GetCachedValue(), 4.0f);
  KFCurveNode::Destroy(base);
}

TEST_F(KFCurveNodeLayersTest, KeyingCandidates) {
  KFCurveNode* base = ScalarNode(0, 0.0f);
  AddKeys(*base->GetKFCurve(), {{0, 1.0f}, {2, 1.0f}});
  KFCurveNode* layer = base->CreateLayer(1, true);
  AddKeys(*layer->GetKFCurve(), {{0, 0.0f}});
  const double values[1] = {5.0};
  // This only records the wish that the result be 5 at 1 s through layer 1. The key is made by the
  // SetCandidate call that follows, so the two must run in this order.
  base->SetCandidateTotal(Sec(1), values, 1);
  EXPECT_TRUE(
      base->SetCandidate(nullptr, 1, nullptr, false, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_AUTO, 0, true));
  ASSERT_EQ(layer->GetKFCurve()->GetKeyCount(), 2);
  EXPECT_EQ(layer->GetKFCurve()->GetKeyTime(1), Sec(1));
  // The base's keys give 1 at this time, so the layer is keyed with 5 - 1 = 4, and evaluating the
  // node afterwards returns the requested 5.
  EXPECT_NEAR(layer->GetKFCurve()->GetKeyValue(1), 4.0f, 1e-5);
  double out = 0;
  base->Evaluate(&out, Sec(1));
  EXPECT_NEAR(out, 5.0, 1e-5);
  KFCurveNode::Destroy(base);
}

TEST_F(KFCurveNodeLayersTest, QuaternionTotalCandidateIsStoredAsAQuaternion) {
  KFCurveNode* node = RotationNode();
  node->SetLayerType(4, nullptr);
  const double angles[3] = {0, 0, 90};
  // Three angles are read, as the pointer shows, but a type 4 node stores them as four quaternion
  // components.
  EXPECT_EQ(node->SetCandidateTotal(Sec(0), angles), angles + 3);
  const double s = std::sqrt(0.5);
  const double expected[4] = {0, 0, s, s};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(node->mCandidateTotalValue[i], expected[i], 1e-12);
    // Each channel keeps its own component in its first slot, so W is found in child 3 at index 0.
    EXPECT_NEAR(node->GetChildAt(i)->mCandidateTotalValue[0], expected[i], 1e-12);
  }
  double out[3];
  // Copying the total out converts it back, so callers see angles on both sides.
  EXPECT_EQ(node->CopyCandidateTotal(out), out + 3);
  EXPECT_NEAR(out[2], 90.0, 1e-9);
  // The keyless channels took the quaternion as their defaults.
  EXPECT_NEAR(node->GetChildAt(3)->GetKFCurve()->GetValue(), s, 1e-6);
  KFCurveNode::Destroy(node);
}

TEST_F(KFCurveNodeLayersTest, RestoreStateDropsLaterLayers) {
  KFCurveNode* base = ScalarNode(0, 1.0f);
  base->EnsureLayer(1);
  // A cached value is placed on the curve to show that saving covers it as well as the default
  // value.
  base->GetKFCurve()->SetEvaluationCache(Sec(3), 7.0f);
  KFCurveNodeState state;
  base->SaveState(&state);
  ASSERT_NE(state.mLayerState, nullptr);
  EXPECT_EQ(state.mLayerState->mLayerId, 1);
  // A new layer, a new default and a cleared cache each disturb one part of the saved state;
  // restoring has to undo all three.
  base->EnsureLayer(4);
  base->GetKFCurve()->SetValue(9.0f);
  base->GetKFCurve()->ResetEvaluationCache();
  base->RestoreState(&state);
  EXPECT_EQ(LayerIds(base), (std::vector<int>{0, 1}));
  EXPECT_EQ(base->GetKFCurve()->GetValue(), 1.0f);
  EXPECT_EQ(base->GetKFCurve()->GetCachedTime(), Sec(3));
  EXPECT_EQ(base->GetKFCurve()->GetCachedValue(), 7.0f);
  // The state itself lives on the stack, so only the parts hanging from it, the layer state and
  // the child states, are released here.
  KFCurveNodeFreeState(state.mLayerState);
  for (KFCurveNodeState* sub : state.mSubStates)
    KFCurveNodeFreeState(sub);
  KFCurveNode::Destroy(base);
}

TEST_F(KFCurveNodeLayersTest, CopyRangeWithLayersAndReplace) {
  KFCurveNode* node = RotationNode();
  node->GetChildAt(0)->GetKFCurve()->SetValue(4.0f);
  AddKeys(*node->GetChildAt(2)->GetKFCurve(), {{1, 10.0f}, {3, 30.0f}});
  // Id 3 directly after 0 leaves a gap, and the copy must keep the ids as they are instead of
  // renumbering them.
  node->CreateLayer(3, true)->GetChildAt(1)->GetKFCurve()->SetValue(5.0f);
  KFCurveNode* whole = node->CopyRangeWithLayers(KTIME_MINUS_INFINITE, KTIME_INFINITE);
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(LayerIds(whole), (std::vector<int>{0, 3}));
  EXPECT_EQ(whole->GetLayerType(), 2);
  EXPECT_EQ(whole->GetChildAt(2)->GetKFCurve()->GetKeyCount(), 2);
  EXPECT_EQ(whole->FindLayer(3)->GetChildAt(1)->GetKFCurve()->GetValue(), 5.0f);
  KFCurveNode* part = node->CopyRange(Sec(0), Sec(2));
  EXPECT_EQ(part->GetChildAt(2)->GetKFCurve()->GetKeyCount(), 0);
  EXPECT_EQ(part->GetChildAt(0)->GetKFCurve()->GetValue(), 4.0f);
  // CopyRange handles the node and its channels but not its layers, so the copy has no next layer.
  EXPECT_EQ(part->GetNextLayer(), nullptr);

  // No key before the span: zero start offsets, the source's keys land as they are.
  KFCurveNode* source = RotationNode();
  for (int axis = 0; axis < 3; ++axis)
    AddKeys(*source->GetChildAt(axis)->GetKFCurve(), {{5, 1.0f}, {6, 2.0f}});
  KFCurveNode* target = RotationNode();
  for (int axis = 0; axis < 3; ++axis)
    AddKeys(*target->GetChildAt(axis)->GetKFCurve(), {{8, 0.0f}});
  // The target's only key lies after the span, so there is no earlier rotation to line up with and
  // the value 1 is kept as it is.
  target->Replace(*source, Sec(5), Sec(6), true, false);
  KFCurve* x = target->GetChildAt(0)->GetKFCurve();
  ASSERT_GE(x->GetKeyCount(), 2);
  EXPECT_EQ(x->GetKeyTime(0), Sec(5));
  EXPECT_NEAR(x->GetKeyValue(0), 1.0f, 1e-6);

  // A key before the span at 350 degrees: the replaced keys turn once (10 -> 370).
  KFCurveNode* turned = RotationNode();
  KFCurveNode* from = RotationNode();
  for (int axis = 0; axis < 3; ++axis) {
    AddKeys(*turned->GetChildAt(axis)->GetKFCurve(), {{0, axis == 2 ? 350.0f : 0.0f}, {10, axis == 2 ? 350.0f : 0.0f}});
    AddKeys(*from->GetChildAt(axis)->GetKFCurve(), {{2, axis == 2 ? 10.0f : 0.0f}, {3, axis == 2 ? 20.0f : 0.0f}});
  }
  // The target's key at 0 s stands at 350, so the source's 10 and 20 are raised by one turn to 370
  // and 380 to continue from it. The key at 10 s lies outside the span and stays at 350.
  turned->Replace(*from, Sec(2), Sec(3), true, false);
  KFCurve* z = turned->GetChildAt(2)->GetKFCurve();
  int hint = 0;
  // The position is returned as a double, and a whole number means that a key sits exactly at that
  // time. This is checked before the values are cast to an index.
  const double at2 = z->FindKeyFrom(Sec(2), hint), at3 = z->FindKeyFrom(Sec(3), hint);
  ASSERT_EQ(at2, std::floor(at2));
  ASSERT_EQ(at3, std::floor(at3));
  EXPECT_NEAR(z->GetKeyValue(int(at2)), 370.0f, 1e-4);
  EXPECT_NEAR(z->GetKeyValue(int(at3)), 380.0f, 1e-4);
  EXPECT_NEAR(z->GetKeyValue(z->GetKeyCount() - 1), 350.0f, 1e-4);
  KFCurveNode::Destroy(from);
  KFCurveNode::Destroy(turned);
  KFCurveNode::Destroy(target);
  KFCurveNode::Destroy(source);
  KFCurveNode::Destroy(part);
  KFCurveNode::Destroy(whole);
  KFCurveNode::Destroy(node);
}

TEST_F(KFCurveNodeLayersTest, UniformFlatAutoKeysAndCurveCandidates) {
  // The spacing must be even and no larger than the period, and there must be more than one key.
  // Plain automatic tangents pass, the broken kind does not.
  struct Case {
    const char* name;
    std::vector<double> seconds;
    uint32_t mode;
    double period;
    bool expected;
  } cases[] = {
      {"uniform within the period", {0, 0.5, 1.0}, KFCURVE_TANGEANT_AUTO, 0.5, true},
      {"spacing above the period", {0, 0.5, 1.0}, KFCURVE_TANGEANT_AUTO, 0.25, false},
      {"uneven spacing", {0, 0.5, 1.5}, KFCURVE_TANGEANT_AUTO, 1.0, false},
      {"broken automatic tangents", {0, 0.5, 1.0}, KFCURVE_TANGEANT_AUTO_BREAK, 0.5, false},
      {"one key", {0}, KFCURVE_TANGEANT_AUTO, 0.5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KFCurveNode* node = RotationNode();
    // Only Y gets keys, so the true case also shows that channels without keys do not prevent a
    // match.
    KFCurve* curve = node->GetChildAt(1)->GetKFCurve();
    for (double s : c.seconds) {
      KFCurveKey key;
      key.Set(Sec(s), 1.0f, KFCURVE_INTERPOLATION_CUBIC, c.mode);
      curve->AddKey(Sec(s), key);
    }
    EXPECT_EQ(node->HasUniformFlatAutoKeys(Sec(c.period)), c.expected);
    KFCurveNode::Destroy(node);
  }
  // Extrapolation setters: refused without a curve or under a respected lock.
  KFCurveNode* leaf = ScalarNode(0, 0.0f);
  EXPECT_TRUE(leaf->SetPreExtrapolationType(KFCURVE_EXTRAPOLATION_REPETITION));
  EXPECT_EQ(leaf->GetKFCurve()->GetPreExtrapolation(), KFCURVE_EXTRAPOLATION_REPETITION);
  // The lock refuses an edit only when the caller passes true to respect it; with false the count
  // is written in spite of the lock.
  leaf->LockEdits();
  EXPECT_FALSE(leaf->SetPostExtrapolationCount(3, true));
  EXPECT_TRUE(leaf->SetPostExtrapolationCount(3, false));
  EXPECT_EQ(leaf->GetKFCurve()->GetPostExtrapolationCount(), 3);
  KFCurveNode* bare = KFCurveNode::Create("B", nullptr);
  EXPECT_FALSE(bare->SetPostExtrapolationType(KFCURVE_EXTRAPOLATION_REPETITION));
  KFCurveNode::Destroy(bare);
  KFCurveNode::Destroy(leaf);
  // A curve's candidate clears to the largest time and value 0.
  KFCurve curve;
  curve.SetEvaluationCache(Sec(1), 5.0f);
  curve.ResetEvaluationCache();
  EXPECT_EQ(curve.GetCachedTime(), KTIME_INFINITE);
  EXPECT_EQ(curve.GetCachedValue(), 0.0f);
}

}  // namespace
