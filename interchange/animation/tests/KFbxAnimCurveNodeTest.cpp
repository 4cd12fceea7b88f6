/*
 * Follows curve nodes from their creation on a layer to evaluation. A property marked as
 * animatable gets a node whose channels mirror its components and start with its values; curves
 * are then connected to the channels, and the first curve of a channel drives it. On request a
 * node also builds a legacy KFCurveNode view, which shares the connected curves and makes its own
 * for the remaining channels. Quaternion interpolation evaluates through that view, so state set
 * on the node has to reach it. The recurring 1, 2 and 3 are the translation that the fixture's
 * node starts with.
 */
#include "interchange/animation/tests/KitAnimationFixture.h"
#include "interchange/base/tests/KitTestObjects.h"

#include <cmath>
#include <cstring>

namespace {

using KitAnimCurveNodeTest = KitAnimationTest;

TEST_F(KitAnimCurveNodeTest, TypedCurveNodesTakeTheirChannelsFromTheProperty) {
  // Each element equals its own index, so channel 10 of the grid has to read 10.0 further down.
  const double matrix[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  KFbxProperty flag = KFbxProperty::CreateOnObject(mNode, KFbxGetBuiltInDataType(eDTBool), "Flag");
  KFbxProperty grid = KFbxProperty::CreateOnObject(mNode, KFbxGetBuiltInDataType(eDTMatrix), "Grid");
  const bool on = true;
  ASSERT_TRUE(flag.SetValue(&on, eKFbxBool));
  ASSERT_TRUE(grid.SetValue(matrix, eKFbxMatrix));
  // Flag 0x01 has to be set before a curve node is requested, as CreateCurveNode returns null for
  // a property without it. Flag 0x08 appears on the property once the node exists.
  flag.ModifyFlag(0x01, true);
  grid.ModifyFlag(0x01, true);

  struct Case {
    KFbxProperty property;
    const char* name;
    int kind;
    const char* channels;  // one character per channel; "" for a single channel named like the property
    EKFbxBuiltInDataType channelType;
  } cases[] = {
      {mNode->LclTranslation, "T", 1, "XYZ", eDTNumber},
      {mNode->LclRotation, "R", 2, "XYZ", eDTNumber},
      {mNode->LclScaling, "S", 3, "XYZ", eDTNumber},
      {grid, "Grid", 0, "0123456789ABCDEF", eDTNumber},
      {flag, "Flag", 0, "", eDTBool},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    KFbxAnimCurveNode* node = mLayer->CreateCurveNode(c.property);
    ASSERT_NE(node, nullptr);
    EXPECT_STREQ(node->GetName(), c.name);
    EXPECT_EQ(node->GetKind(), c.kind);
    EXPECT_TRUE(c.property.HasFlag(0x08));
    EXPECT_TRUE(mLayer->IsMember(node));
    EXPECT_TRUE(mScene->IsMember(node));
    EXPECT_TRUE(c.property.IsConnectedToObject(node));
    // The sixteen characters of the grid's entry mean sixteen channels, while the empty text of
    // the Flag entry means one.
    const unsigned expected = std::strlen(c.channels) ? unsigned(std::strlen(c.channels)) : 1u;
    ASSERT_EQ(node->GetChannelsCount(), expected);
    EXPECT_EQ(node->GetFixedChannelCount(), expected);
    for (unsigned i = 0; i < expected; ++i) {
      KFbxProperty channel = node->GetChannel(int(i));
      // Takes the single character at position i, for instance "Y" for channel 1 of a translation.
      // With the empty text the channel carries the property's own name instead.
      const KString name = *c.channels ? KString(&c.channels[i], 1) : c.property.GetName();
      EXPECT_EQ(channel.GetName(), name);
      EXPECT_TRUE(channel.GetDataType() == KFbxGetBuiltInDataType(c.channelType));
      EXPECT_TRUE(channel.HasFlag(0x01));
    }
  }
  KFbxAnimCurveNode* translation = mNode->LclTranslation.GetCurveNode(mLayer);
  ASSERT_NE(translation, nullptr);
  EXPECT_DOUBLE_EQ(translation->GetChannelValue(0, 0.0), 1.0);
  EXPECT_DOUBLE_EQ(translation->GetChannelValue(2, 0.0), 3.0);
  EXPECT_FLOAT_EQ(translation->GetChannelValue("Y", -1.0f), 2.0f);
  // No channel is called "W", so the caller's default comes back.
  EXPECT_FLOAT_EQ(translation->GetChannelValue("W", -1.0f), -1.0f);
  EXPECT_DOUBLE_EQ(grid.GetCurveNode(mLayer)->GetChannelValue(10, 0.0), 10.0);
  EXPECT_TRUE(flag.GetCurveNode(mLayer)->GetChannel(0).GetBool());
}

// Three reasons for a refusal: the property lacks flag 0x01, the layer was created on the manager
// and belongs to no scene, or the property is invalid. A refusal leaves no trace, neither flag
// 0x08 nor a connected source.
TEST_F(KitAnimCurveNodeTest, CurveNodeFactoryRefusesWhatCannotBeAnimated) {
  KFbxProperty plain = KFbxProperty::CreateOnObject(mNode, KFbxGetBuiltInDataType(eDTNumber), "Plain");
  EXPECT_EQ(mLayer->CreateCurveNode(plain), nullptr);
  EXPECT_FALSE(plain.HasFlag(0x08));
  // Asking the property to create the node when it is missing does not get round the flag either.
  EXPECT_EQ(plain.GetCurveNode(mLayer, true), nullptr);

  KFbxAnimLayer* loose = KFbxAnimLayer::Create(mManager, "loose");
  ASSERT_NE(loose, nullptr);
  EXPECT_EQ(loose->CreateCurveNode(mNode->LclTranslation), nullptr);
  EXPECT_EQ(mNode->LclTranslation.CountSourceObjects(), 0);
  KFbxProperty invalid;
  EXPECT_EQ(mLayer->CreateCurveNode(invalid), nullptr);
}

TEST_F(KitAnimCurveNodeTest, ChannelLookupsByNameAndIndex) {
  KFbxAnimCurveNode* node = mLayer->CreateCurveNode(mNode->LclTranslation);
  ASSERT_NE(node, nullptr);
  // Null and empty names both mean channel 0 here, but GetChannel below treats them differently:
  // null gives the first channel, an empty name an invalid property. Names are case sensitive, so
  // "z" is not found.
  EXPECT_EQ(node->GetChannelIndex(nullptr), 0);
  EXPECT_EQ(node->GetChannelIndex(""), 0);
  EXPECT_EQ(node->GetChannelIndex("Z"), 2);
  EXPECT_EQ(node->GetChannelIndex("z"), -1);
  EXPECT_EQ(node->GetChannel(nullptr), node->GetChannel(0));
  EXPECT_FALSE(node->GetChannel("").IsValid());
  EXPECT_FALSE(node->GetChannel(3).IsValid());
  EXPECT_FALSE(node->GetChannel(-1).IsValid());
  EXPECT_STREQ(node->GetChannelName(1).Text(), "Y");
  EXPECT_STREQ(node->GetChannelName(3).Text(), "");
  node->SetChannelValue(1, 7.5);
  EXPECT_DOUBLE_EQ(node->GetChannelValue(1, 0.0), 7.5);
  node->SetChannelValue(5, 7.5);  // no such channel: nothing

  // A property created under the channels' common parent counts as a channel at once, making four.
  // ResetChannels brings the node back to its three fixed ones, and returns false in doing so.
  KFbxProperty extra(node->GetChannel(0).GetParent(), "Extra", KFbxGetBuiltInDataType(eDTNumber), "");
  ASSERT_EQ(node->GetChannelsCount(), 4u);
  EXPECT_FALSE(node->ResetChannels());
  EXPECT_EQ(node->GetChannelsCount(), 3u);

  // A refused mode leaves the previous one in place, here 0.
  EXPECT_FALSE(node->SetQuaternionInterpolation(5));
  EXPECT_EQ(node->GetQuaternionInterpolation(), 0);
  EXPECT_TRUE(node->SetQuaternionInterpolation(3));
  EXPECT_EQ(node->GetQuaternionInterpolation(), 3);
}

TEST_F(KitAnimCurveNodeTest, FirstCurveDrivesTheChannelAndAsFirstReorders) {
  KFbxAnimCurveNode* node = mLayer->CreateCurveNode(mNode->LclTranslation);
  ASSERT_NE(node, nullptr);
  KFbxAnimCurve* a = KFbxAnimCurve::Create(mScene, "a");
  KFbxAnimCurve* b = KFbxAnimCurve::Create(mScene, "b");
  KFbxAnimCurve* c = KFbxAnimCurve::Create(mScene, "c");
  ASSERT_TRUE(a && b && c);
  a->GetKFCurve()->SetValue(10.0f);
  KFbxAnimCurveKey key(KitSeconds(0), 10.0f);
  a->AddKey(key.GetTime(), &key);
  // This key is added without a value and evaluates to 0, which sets c apart from a with its 10.
  c->AddKeyAt(KitSeconds(0));

  ASSERT_TRUE(node->ConnectToChannel(a, 0));
  // Channels can be addressed by index or by name; "X" is channel 0, so b queues up behind a.
  ASSERT_TRUE(node->ConnectToChannel(b, "X"));
  EXPECT_EQ(node->GetCurveCount(0), 2);
  double values[3] = {};
  node->Evaluate(values, KitSeconds(0));
  EXPECT_DOUBLE_EQ(values[0], 10.0);
  EXPECT_DOUBLE_EQ(values[1], 2.0);  // no curve: the channel's own value
  EXPECT_DOUBLE_EQ(values[2], 3.0);

  // The last argument puts c in front while a and b keep their order, giving c, a, b. X therefore
  // evaluates to 0 from here on instead of 10.
  ASSERT_TRUE(node->ConnectToChannel(c, 0, true));
  EXPECT_EQ(node->GetCurve(0, 0), c);
  EXPECT_EQ(node->GetCurve(0, 1), a);
  EXPECT_EQ(node->GetCurve(0, 2), b);
  EXPECT_EQ(node->GetCurve(0, 3), nullptr);
  node->Evaluate(values, KitSeconds(0));
  EXPECT_DOUBLE_EQ(values[0], 0.0);

  EXPECT_FALSE(node->ConnectToChannel(nullptr, 0));
  EXPECT_FALSE(node->ConnectToChannel(a, 7));
  EXPECT_FALSE(node->DisconnectFromChannel(a, 3));
  EXPECT_TRUE(node->DisconnectFromChannel(c, 0));
  EXPECT_EQ(node->GetCurve(0, 0), a);
}

// The first source refuses to be disconnected, so c cannot be moved ahead of it. The call must
// still come to an end and report success, with c connected last: the sources are then sticky, a,
// c.
TEST_F(KitAnimCurveNodeTest, PuttingACurveFirstPastASourceThatWillNotLeaveEnds) {
  KFbxAnimCurveNode* node = mLayer->CreateCurveNode(mNode->LclTranslation);
  KitRecordingObject* sticky = KitCreateRecording(mManager, "sticky");
  KFbxAnimCurve* a = KFbxAnimCurve::Create(mScene, "a");
  KFbxAnimCurve* c = KFbxAnimCurve::Create(mScene, "c");
  ASSERT_TRUE(node && sticky && a && c);
  KFbxProperty channel = node->GetChannel(0);
  ASSERT_TRUE(channel.ConnectSourceObject(sticky));
  ASSERT_TRUE(node->ConnectToChannel(a, 0));
  // Set only after the connections are made, so that it affects nothing but the reordering.
  sticky->vetoDisconnect = true;

  EXPECT_TRUE(node->ConnectToChannel(c, 0, true));
  ASSERT_EQ(channel.CountSourceObjects(), 3);
  EXPECT_EQ(channel.GetSourceObject(0), sticky);
  // GetCurve counts curves only, so a is curve 0 although it is source 1 of the channel.
  EXPECT_EQ(node->GetCurve(0, 0), a);
  EXPECT_EQ(node->GetCurve(0, 1), c);
}

TEST_F(KitAnimCurveNodeTest, CurvesOfAStackAndOfAnObject) {
  KFbxAnimCurve* tx = mNode->LclTranslation.GetAnimCurve(mLayer, "T", "X", true);
  KFbxAnimCurve* ry = mNode->LclRotation.GetAnimCurve(mLayer, "R", "Y", true);
  KFbxNode* other = KFbxNode::Create(mScene, "other");
  KFbxAnimCurve* sz = other->LclScaling.GetAnimCurve(mLayer, "S", "Z", true);
  ASSERT_TRUE(tx && ry && sz);

  KPtrArray<KFbxAnimCurve*> curves;
  // The leftover entry proves that the array is emptied before it is filled: the count below is 3,
  // not 4. The later calls rely on the same, down to the null object that leaves it empty.
  curves.Add(nullptr);
  KFbxAnimCurveNode::GetCurvesOfStack(mStack, curves);
  ASSERT_EQ(curves.GetCount(), 3);
  EXPECT_EQ(curves.GetAt(0), tx);
  EXPECT_EQ(curves.GetAt(2), sz);
  // Restricted to mNode, the result drops sz, which belongs to the other node.
  KFbxAnimCurveNode::GetCurvesOfObject(mNode, mStack, curves);
  ASSERT_EQ(curves.GetCount(), 2);
  EXPECT_EQ(curves.GetAt(1), ry);
  KFbxAnimCurveNode::GetCurvesOfObject(nullptr, mStack, curves);
  EXPECT_EQ(curves.GetCount(), 0);

  KFbxAnimCurveNode* copy = KFbxAnimCurveNode::Create(mManager, "copy");
  ASSERT_NE(copy, nullptr);
  copy->SetQuaternionInterpolation(2);
  KFbxAnimCurveNode* source = mNode->LclTranslation.GetCurveNode(mLayer);
  source->SetQuaternionInterpolation(4);
  // Copy carries over the quaternion mode, 2 becoming 4, and the fixed channel count. The kind
  // stays 0, although a node created for a translation has kind 1.
  copy->Copy(*source);
  EXPECT_EQ(copy->GetQuaternionInterpolation(), 4);
  EXPECT_EQ(copy->GetFixedChannelCount(), 3);
  EXPECT_EQ(copy->GetKind(), 0);
}

TEST_F(KitAnimCurveNodeTest, AnimatedStateAndKeySpan) {
  KFbxAnimCurveNode* node = mLayer->CreateCurveNode(mNode->LclTranslation);
  ASSERT_NE(node, nullptr);
  EXPECT_FALSE(node->IsAnimated());
  KFbxAnimCurve* curve = node->CreateCurve("T", "X");
  ASSERT_NE(curve, nullptr);
  // A connected curve is not enough; the node counts as animated only once the curve has a key.
  EXPECT_FALSE(node->IsAnimated());
  curve->AddKeyAt(KitSeconds(1));
  EXPECT_TRUE(node->IsAnimated());

  KTimeInterval span(KitSeconds(5), KitSeconds(-5));  // start above stop: only the curves' extent
  EXPECT_FALSE(node->GetAnimationInterval(span));     // one key adds nothing
  curve->AddKeyAt(KitSeconds(3));
  EXPECT_TRUE(node->GetAnimationInterval(span));
  EXPECT_EQ(span.GetStart(), KitSeconds(1));
  EXPECT_EQ(span.GetStop(), KitSeconds(3));
}

// Property names are mapped to short node names before the search: "Lcl Rotation" is looked up as
// "R", while a name without a mapping, such as "Visibility", is used as it is. The search includes
// the starting node itself, so "Transform" finds the parent.
TEST_F(KitAnimCurveNodeTest, ChildCurveNodesAreFoundByMappedName) {
  KFbxAnimCurveNode* parent = KFbxAnimCurveNode::Create(mScene, "Transform");
  KFbxAnimCurveNode* translation = KFbxAnimCurveNode::Create(mScene, "T");
  KFbxAnimCurveNode* rotation = KFbxAnimCurveNode::Create(mScene, "R");
  ASSERT_TRUE(parent && translation && rotation);
  ASSERT_TRUE(parent->ConnectSrcObject(translation));
  ASSERT_TRUE(translation->ConnectSrcObject(rotation));  // a grandchild, found depth first
  EXPECT_TRUE(parent->IsComposite());
  // Having child nodes makes it composite, but there is no curve with keys beneath it.
  EXPECT_FALSE(parent->IsAnimated());

  EXPECT_EQ(parent->FindNode("Lcl Rotation"), rotation);
  EXPECT_EQ(parent->FindNode("T"), translation);
  EXPECT_EQ(parent->FindNode("Transform"), parent);
  EXPECT_EQ(parent->FindNode("S"), nullptr);
  EXPECT_EQ(parent->FindNode(""), nullptr);
  EXPECT_EQ(parent->FindNode(nullptr), nullptr);
  EXPECT_EQ(KFbxAnimCurveNode::FindChildByName(parent, "Lcl Translation"), translation);
  EXPECT_EQ(KFbxAnimCurveNode::FindChildByName(nullptr, "T"), nullptr);
  EXPECT_STREQ(KFbxAnimCurveNode::GetNodeNameForProperty("Lcl Scaling").Text(), "S");
  EXPECT_STREQ(KFbxAnimCurveNode::GetNodeNameForProperty("Visibility").Text(), "Visibility");
  EXPECT_STREQ(KFbxAnimCurveNode::GetNodeNameForProperty(nullptr).Text(), "");
}

TEST_F(KitAnimCurveNodeTest, LegacyViewSharesConnectedCurvesAndOwnsTheRest) {
  KFbxAnimCurveNode* node = mLayer->CreateCurveNode(mNode->LclTranslation);
  ASSERT_NE(node, nullptr);
  // With true the call only looks for an existing view and builds none, so it doubles as a test
  // for whether there is one.
  EXPECT_EQ(node->GetKFCurveNode(true), nullptr);
  KFbxAnimCurve* x = KFbxAnimCurve::Create(mScene, "x");
  KFbxAnimCurveKey key(KitSeconds(1), 5.0f);
  x->AddKey(key.GetTime(), &key);
  ASSERT_TRUE(node->ConnectToChannel(x, 0));

  KFCurveNode* view = node->GetKFCurveNode();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->GetLayerType(), 1);
  ASSERT_EQ(view->GetChildCount(), 3);
  EXPECT_STREQ(view->GetChildAt(1)->GetName(), "Y");
  // The same address, not a copy: edits made through the view change the connected curve, and
  // releasing the view must not destroy it.
  EXPECT_EQ(view->GetChildAt(0)->GetKFCurve(), x->GetKFCurve());
  // Unanimated channels get curves of the view's own, holding the channel values.
  ASSERT_NE(view->GetChildAt(2)->GetKFCurve(), nullptr);
  EXPECT_EQ(view->GetChildAt(2)->GetKFCurve()->GetValue(), 3.0f);
  // The shared curve's default is the X channel's value of 1, although its only key holds 5.
  EXPECT_EQ(x->GetKFCurve()->GetValue(), 1.0f);

  // Rebuilding keeps the shared curve alive and in the view; the owned one
  // can be handed over before the release.
  EXPECT_EQ(node->GetKFCurveNode(), view);
  KFCurve* kept = view->GetChildAt(1)->GetKFCurve();
  // Hands the Y curve over to the test. Without this call, releasing the view would destroy the
  // curve and leave kept dangling; with it, the test has to destroy the curve itself.
  node->ClearOwnedCurveFlag(1);
  node->ClearOwnedCurveFlag(9);  // no such channel: nothing
  node->DestroyKFCurveNode();
  EXPECT_EQ(node->GetKFCurveNode(true), nullptr);
  EXPECT_EQ(x->GetKeyCount(), 1);
  EXPECT_EQ(x->Evaluate(KitSeconds(1)), 5.0f);
  EXPECT_EQ(kept->GetValue(), 2.0f);
  KFCurveDestroy(kept);
  // The view of a node destroyed with it goes too, the shared curve stays.
  ASSERT_NE(node->GetKFCurveNode(), nullptr);
  node->Delete();
  EXPECT_EQ(x->GetKeyCount(), 1);
}

// A channel with a connected curve takes that curve's default value. One without a curve falls
// back to the matching child of the view, and without a view it keeps what it has.
TEST_F(KitAnimCurveNodeTest, ChannelsTakeTheirCurveDefaultsElseTheLegacyViewsChildCurves) {
  KFbxAnimCurveNode* node = mLayer->CreateCurveNode(mNode->LclTranslation);
  ASSERT_NE(node, nullptr);
  KFbxAnimCurve* x = KFbxAnimCurve::Create(mScene, "x");
  ASSERT_TRUE(node->ConnectToChannel(x, 0));
  x->GetKFCurve()->SetValue(4.0f);
  // Without a view, a channel without a curve keeps its value.
  EXPECT_EQ(node->UpdateChannelsFromCurves(), 3u);
  EXPECT_EQ(node->GetChannelValue(0, 0.0), 4.0);
  EXPECT_EQ(node->GetChannelValue(1, 0.0), 2.0);

  KFCurveNode* view = node->GetKFCurveNode();
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->GetChildCount(), 3);
  view->GetChildAt(1)->GetKFCurve()->SetValue(-6.0f);
  view->GetChildAt(2)->GetKFCurve()->SetValue(7.5f);
  // X now gets 8 from its connected curve, while Y and Z have none and take -6 and 7.5 from the
  // curves the view owns.
  x->GetKFCurve()->SetValue(8.0f);
  EXPECT_EQ(node->UpdateChannelsFromCurves(), 3u);
  EXPECT_EQ(node->GetChannelValue(0, 0.0), 8.0);
  EXPECT_EQ(node->GetChannelValue(1, 0.0), -6.0);
  EXPECT_EQ(node->GetChannelValue(2, 0.0), 7.5);
}

}  // namespace

namespace {

// With quaternion interpolation a rotation curve node evaluates through its
// legacy view, which blends the three components together: half-way between
// (0, 0, 0) and (90, 90, 0) the angles are not the per-component halves.
TEST_F(KitAnimCurveNodeTest, QuaternionInterpolationEvaluatesThroughTheLegacyView) {
  KFbxAnimCurveNode* node = mLayer->CreateCurveNode(mNode->LclRotation);
  ASSERT_NE(node, nullptr);
  // Curves go to X and Y only; Z stays without one and contributes its channel value. Linear keys
  // make the plain half-way value exactly 45.
  for (int c = 0; c < 2; ++c) {
    KFbxAnimCurve* curve = KFbxAnimCurve::Create(mScene, c ? "y" : "x");
    for (int k = 0; k < 2; ++k) {
      const int index = curve->KeyAdd(KitSeconds(k));
      curve->KeySet(index, KitSeconds(k), k ? 90.0 : 0.0, KFCURVE_INTERPOLATION_LINEAR);
    }
    ASSERT_TRUE(node->ConnectToChannel(curve, c));
  }
  double euler[3] = {};
  node->Evaluate(euler, KitSeconds(0.5));
  EXPECT_NEAR(euler[0], 45.0, 1e-4);
  EXPECT_NEAR(euler[1], 45.0, 1e-4);

  // Up to here each channel was evaluated by itself. From now on Evaluate needs the view and
  // builds it, which is why the lookup below finds one without asking for its creation.
  ASSERT_TRUE(node->SetQuaternionInterpolation(1));
  double blended[3] = {};
  node->Evaluate(blended, KitSeconds(0.5));
  ASSERT_NE(node->GetKFCurveNode(true), nullptr);
  // Adds up the distances from the per-component result (45, 45, 0). More than 1 in total shows
  // that the components were blended together, without pinning the exact angles.
  EXPECT_GT(std::fabs(blended[0] - 45.0) + std::fabs(blended[1] - 45.0) + std::fabs(blended[2]), 1.0);
  // The ends are the keys.
  double end[3] = {};
  node->Evaluate(end, KitSeconds(1));
  EXPECT_NEAR(end[0], 90.0, 1e-3);
  EXPECT_NEAR(end[1], 90.0, 1e-3);

  // A new mode reaches the existing view.
  ASSERT_TRUE(node->SetQuaternionInterpolation(2));
  EXPECT_EQ(node->GetKFCurveNode(true)->GetQuaternionInterpolation(), 2);
}

}  // namespace
