// The node's whole property table, in creation order, and the member handles
// that reach it; and hierarchies far deeper than the call stack allows.

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/scene/nodes/KFbxMarker.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/deformers/KFbxPose.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/document/KFbxSceneClasses.h"
#include "interchange/scene/tests/KFbxSceneTestFixture.h"

#include <string>
#include <vector>

namespace {

using KitNodeTableTest = KitSceneTest;

// The values index kTypeCode, so both lists have to keep the same order. A kind added here needs
// an entry there and a case in the switch of the table test.
enum Kind { V, N, B, I, E, O };

// One expected property. The scalar kinds take their default from x alone, with a bool true for
// any nonzero x; vectors use x, y and z. Enumerations are expected to start at 0 whatever x says,
// and object references have no value checked. Left-out members mean a zero default that is not
// animatable.
struct Row {
  const char* name;
  const char* type;
  Kind kind;
  double x = 0, y = 0, z = 0;
  bool animatable = false;
  const char* texts = nullptr;  // enumeration texts, each followed by ","
};

// The trailing comma matters, because the test appends one after each text it reads before
// comparing the whole string.
const char kQuaternion[] = "OFF,Classic,Auto,Slerp,Squad,";
const char kOrders[] = "Euler XYZ,Euler XZY,Euler YZX,Euler YXZ,Euler ZXY,Euler ZYX,Spheric XYZ,";
const char kInherit[] = "RrSs,RSrs,Rrs,";

// Expands to three rows with zero defaults. The axis letter is joined to the prefix by literal
// concatenation, so the prefix has to be a string literal.
#define XYZ(prefix, type, kind) \
  {prefix "X", type, kind}, {prefix "Y", type, kind}, { prefix "Z", type, kind }

// The position in this table is the expected position in the node's property list, so a row in the
// wrong place fails as surely as a wrong name. The 0-based row numbers are used again by the
// handle test, which has to be adjusted whenever a row is added or moved: "Lcl Translation", for
// example, is row 66 there.
const Row kTable[] = {
    {"QuaternionInterpolate", "Enum", E, 0, 0, 0, false, kQuaternion},
    {"RotationOffset", "Vector", V},
    {"RotationPivot", "Vector", V},
    {"ScalingOffset", "Vector", V},
    {"ScalingPivot", "Vector", V},
    {"TranslationActive", "Bool", B},
    {"TranslationMin", "Vector", V},
    {"TranslationMax", "Vector", V},
    XYZ("TranslationMin", "Bool", B),
    XYZ("TranslationMax", "Bool", B),
    {"RotationOrder", "Enum", E, 0, 0, 0, false, kOrders},
    {"RotationSpaceForLimitOnly", "Bool", B},
    XYZ("RotationStiffness", "Number", N),
    {"AxisLen", "Number", N, 10},
    {"PreRotation", "Vector", V},
    {"PostRotation", "Vector", V},
    {"RotationActive", "Bool", B},
    {"RotationMin", "Vector", V},
    {"RotationMax", "Vector", V},
    XYZ("RotationMin", "Bool", B),
    XYZ("RotationMax", "Bool", B),
    {"InheritType", "Enum", E, 0, 0, 0, false, kInherit},
    {"ScalingActive", "Bool", B},
    {"ScalingMin", "Vector", V},
    {"ScalingMax", "Vector", V, 1, 1, 1},
    XYZ("ScalingMin", "Bool", B),
    XYZ("ScalingMax", "Bool", B),
    {"GeometricTranslation", "Vector", V},
    {"GeometricRotation", "Vector", V},
    {"GeometricScaling", "Vector", V, 1, 1, 1},
    XYZ("MinDampRange", "Number", N),
    XYZ("MaxDampRange", "Number", N),
    XYZ("MinDampStrength", "Number", N),
    XYZ("MaxDampStrength", "Number", N),
    XYZ("PreferedAngle", "Number", N),
    {"LookAtProperty", "object", O},
    {"UpVectorProperty", "object", O},
    {"Show", "Bool", B, 1},
    {"NegativePercentShapeSupport", "Bool", B, 1},
    {"DefaultAttributeIndex", "Integer", I, -1},
    {"Freeze", "Bool", B},
    {"LODBox", "Bool", B},
    {"Lcl Translation", "Lcl Translation", V, 0, 0, 0, true},
    {"Lcl Rotation", "Lcl Rotation", V, 0, 0, 0, true},
    {"Lcl Scaling", "Lcl Scaling", V, 1, 1, 1, true},
    {"Visibility", "Visibility", N, 1, 0, 0, true},
    {"Visibility Inheritance", "Visibility Inheritance", B, 1},
};
#undef XYZ
// The literal 71 also bounds the property loop and ends the row ranges of the handle test, so a
// changed count stops the build here first.
static_assert(sizeof(kTable) / sizeof(kTable[0]) == 71);

// Indexed by Kind: the entry at V is the vector code, the one at O the reference code.
const int kTypeCode[] = {eKFbxVector, eKFbxNumber, eKFbxBool, eKFbxInteger, eKFbxEnum, eKFbxReference};

TEST_F(KitNodeTableTest, NewNodeCreatesTheWholeTableInOrder) {
  // The first node defines the class's records, the second inherits them.
  for (const char* name : {"first", "second"}) {
    KFbxNode* node = KFbxNode::Create(mManager, name);
    ASSERT_NE(node, nullptr);
    KFbxPropertyIterator it(node);
    int index = 0;
    for (it.First(); !it.AtEnd(); it.Next(), ++index) {
      // Stops before kTable is read past its end when a node has more properties than rows. Too
      // few properties are caught by the count after the loop.
      ASSERT_LT(index, 71);
      const Row& row = kTable[index];
      const KFbxProperty& p = it.property;
      SCOPED_TRACE(std::string(name) + " #" + std::to_string(index + 1) + " " + row.name);
      EXPECT_STREQ(p.GetName().Text(), row.name);
      EXPECT_STREQ(p.GetDataType().GetName(), row.type);
      EXPECT_EQ(p.GetTypeCode(), kTypeCode[row.kind]);
      EXPECT_EQ(p.HasFlag(0x01), row.animatable);
      // Animatable is the one flag of those tested that a row may carry; these four have to be
      // clear on each property.
      for (uint32_t other : {0x02u, 0x08u, 0x20u, 0x40u})
        EXPECT_FALSE(p.HasFlag(other)) << other;
      switch (row.kind) {
        case V: {
          const KFbxVector4 v = KitVectorOf(p);
          EXPECT_EQ(v[0], row.x);
          EXPECT_EQ(v[1], row.y);
          EXPECT_EQ(v[2], row.z);
          break;
        }
        case N: EXPECT_EQ(KFbxPropertyNumber::Get(p), row.x); break;
        case B: EXPECT_EQ(KFbxPropertyBool::Get(p), row.x != 0.0); break;
        case I: EXPECT_EQ(KFbxPropertyInteger::Get(p), int(row.x)); break;
        case E: {
          EXPECT_EQ(KFbxPropertyEnum::Get(p), 0);
          std::string texts;
          // Joins the texts in index order, so a missing, extra or swapped entry changes the
          // string. The inherit type, for example, gives "RrSs,RSrs,Rrs,".
          for (int i = 0; i < p.GetEnumCount(); ++i)
            texts += std::string(p.GetEnumValue(i)) + ",";
          EXPECT_EQ(texts, row.texts);
          break;
        }
        case O: break;
      }
    }
    EXPECT_EQ(index, 71);
  }
}

// The members are declared in another order than the properties are created, so the test maps one
// order to the other and checks that each handle is bound to the property its row names.
TEST_F(KitNodeTableTest, HandleMembersReachTheRowsTheyName) {
  KFbxNode* node = KFbxNode::Create(mManager, "node");
  // Declaration order: rows 67-71, rows 1-6, an unused handle, rows 7-33,
  // a second unused handle, rows 34-66.
  const std::vector<KFbxProperty KFbxNode::*> members = {
      &KFbxNode::LclTranslation,
      &KFbxNode::LclRotation,
      &KFbxNode::LclScaling,
      &KFbxNode::Visibility,
      &KFbxNode::VisibilityInheritance,
      &KFbxNode::QuaternionInterpolate,
      &KFbxNode::RotationOffset,
      &KFbxNode::RotationPivot,
      &KFbxNode::ScalingOffset,
      &KFbxNode::ScalingPivot,
      &KFbxNode::TranslationActive,
      &KFbxNode::UnusedHandle0,
      &KFbxNode::TranslationMin,
      &KFbxNode::TranslationMax,
      &KFbxNode::TranslationMinX,
      &KFbxNode::TranslationMinY,
      &KFbxNode::TranslationMinZ,
      &KFbxNode::TranslationMaxX,
      &KFbxNode::TranslationMaxY,
      &KFbxNode::TranslationMaxZ,
      &KFbxNode::RotationOrder,
      &KFbxNode::RotationSpaceForLimitOnly,
      &KFbxNode::RotationStiffnessX,
      &KFbxNode::RotationStiffnessY,
      &KFbxNode::RotationStiffnessZ,
      &KFbxNode::AxisLen,
      &KFbxNode::PreRotation,
      &KFbxNode::PostRotation,
      &KFbxNode::RotationActive,
      &KFbxNode::RotationMin,
      &KFbxNode::RotationMax,
      &KFbxNode::RotationMinX,
      &KFbxNode::RotationMinY,
      &KFbxNode::RotationMinZ,
      &KFbxNode::RotationMaxX,
      &KFbxNode::RotationMaxY,
      &KFbxNode::RotationMaxZ,
      &KFbxNode::InheritType,
      &KFbxNode::ScalingActive,
      &KFbxNode::UnusedHandle1,
      &KFbxNode::ScalingMin,
      &KFbxNode::ScalingMax,
      &KFbxNode::ScalingMinX,
      &KFbxNode::ScalingMinY,
      &KFbxNode::ScalingMinZ,
      &KFbxNode::ScalingMaxX,
      &KFbxNode::ScalingMaxY,
      &KFbxNode::ScalingMaxZ,
      &KFbxNode::GeometricTranslation,
      &KFbxNode::GeometricRotation,
      &KFbxNode::GeometricScaling,
      &KFbxNode::MinDampRangeX,
      &KFbxNode::MinDampRangeY,
      &KFbxNode::MinDampRangeZ,
      &KFbxNode::MaxDampRangeX,
      &KFbxNode::MaxDampRangeY,
      &KFbxNode::MaxDampRangeZ,
      &KFbxNode::MinDampStrengthX,
      &KFbxNode::MinDampStrengthY,
      &KFbxNode::MinDampStrengthZ,
      &KFbxNode::MaxDampStrengthX,
      &KFbxNode::MaxDampStrengthY,
      &KFbxNode::MaxDampStrengthZ,
      &KFbxNode::PreferedAngleX,
      &KFbxNode::PreferedAngleY,
      &KFbxNode::PreferedAngleZ,
      &KFbxNode::LookAtProperty,
      &KFbxNode::UpVectorProperty,
      &KFbxNode::Show,
      &KFbxNode::NegativePercentShapeSupport,
      &KFbxNode::DefaultAttributeIndex,
      &KFbxNode::Freeze,
      &KFbxNode::LODBox,
  };
  ASSERT_EQ(members.size(), 73u);
  // The ranges below follow the declaration order: 5 + 6 + 1 + 27 + 1 + 33 = 73 entries. The
  // unused handles land at indexes 11 and 39, which is where they stand in the member list.
  std::vector<int> rows;  // table rows (0-based) in member order, -1 for the unused handles
  for (int r = 66; r < 71; ++r)
    rows.push_back(r);
  for (int r = 0; r < 6; ++r)
    rows.push_back(r);
  rows.push_back(-1);
  for (int r = 6; r < 33; ++r)
    rows.push_back(r);
  rows.push_back(-1);
  for (int r = 33; r < 66; ++r)
    rows.push_back(r);
  ASSERT_EQ(rows.size(), 73u);
  for (size_t m = 0; m < members.size(); ++m) {
    const KFbxProperty& handle = node->*members[m];
    // An unused handle has no property behind it, so it must stay invalid, and asking it for a
    // name is skipped.
    if (rows[m] < 0) {
      EXPECT_FALSE(handle.IsValid()) << m;
      continue;
    }
    const char* name = kTable[rows[m]].name;
    ASSERT_TRUE(handle.IsValid()) << name;
    EXPECT_STREQ(handle.GetName().Text(), name);
    // A matching name alone could belong to another property, so the handle is also compared with
    // what a lookup on this very node returns.
    EXPECT_EQ(handle, node->FindPropertyByName(name, true)) << name;
  }
}

// A chain far deeper than the call stack could take with one frame per node.
TEST_F(KitNodeTableTest, DeepChainIsCountedFoundResetAndDestroyed) {
  // The whole life of the chain, its destruction included, runs on the small stack, so a walk that
  // recurses once per node would overflow it. A failing ASSERT inside leaves just the lambda, not
  // the test body.
  ASSERT_TRUE(KitRunOnSmallStack([&] {
    const int depth = kKitDeepChain;
    // The nodes are numbered from 0, so the last one is depth - 1. No other node shares its name,
    // and the search has to walk the full chain to find it.
    const std::string tip = "n" + std::to_string(depth - 1);
    std::vector<KFbxNode*> chain;
    chain.reserve(depth);
    chain.push_back(KFbxNode::Create(mManager, "n0"));
    for (int i = 1; i < depth; ++i) {
      chain.push_back(KFbxNode::Create(mManager, ("n" + std::to_string(i)).c_str()));
      ASSERT_TRUE(chain[i - 1]->AddChild(chain[i]));
    }
    // Hangs on the last node, and returns in the object count at the end.
    KFbxMarker* marker = KFbxMarker::Create(mManager, "tip");
    chain.back()->SetNodeAttribute(marker);

    // The start node is not counted as its own child, hence depth - 1.
    EXPECT_EQ(chain[0]->CountChildren(true), depth - 1);
    EXPECT_EQ(chain[0]->FindChild(tip.c_str(), true), chain.back());
    // Without recursion just the direct children are searched, and the tip is far below those.
    EXPECT_EQ(chain[0]->FindChild(tip.c_str(), false), nullptr);
    EXPECT_EQ(chain[0]->FindChild("missing", true), nullptr);
    EXPECT_GE(chain.back()->GetRevision(1), chain.back()->GetRevision(0));

    // The next steps change or read the last node and call the recursive functions on the first,
    // so each result proves that the walk reached the bottom.
    chain.back()->SetRotationOffset(KFbxNode::eSourceSet, KFbxVector4(1, 2, 3));
    KFbxNode::SetPivotStateRecursive(chain[0], KFbxNode::eSourceSet, KFbxNode::ePivotActive);
    int state = -1;
    chain.back()->GetPivotState(KFbxNode::eSourceSet, state);
    EXPECT_EQ(state, int(KFbxNode::ePivotActive));
    chain[0]->ResetPivotSet(KFbxNode::eSourceSet);
    // The offset was 1 before; the 0 shows that the reset got down here.
    EXPECT_EQ(chain.back()->GetPivotVector0(KFbxNode::eSourceSet)[0], 0.0);
    chain.back()->SetRotationActive(true);
    KFbxNode::ResetLimitsRecursive(chain[0]);
    EXPECT_FALSE(chain.back()->GetRotationActive());

    // Destroying from the top, each node losing only its parent; the
    // manager drops them from its lists in one pass.
    const int before = KFbxKitManager::GetNodeCount(mManager);
    // Nodes and objects are counted separately, because the marker is an object but not a node.
    const int objects = mManager->GetObjectCount();
    mManager->BeginObjectRemovalBatch();
    for (KFbxNode* node : chain)
      node->Delete();
    // The batch has to be closed before the counts are read, since the manager drops the deleted
    // nodes from its lists here. The pointers in chain are dangling from now on.
    mManager->EndObjectRemovalBatch();
    EXPECT_EQ(KFbxKitManager::GetNodeCount(mManager), before - depth);
    // The tip's marker, used by no other node, goes with it.
    EXPECT_EQ(mManager->GetObjectCount(), objects - depth - 1);
  }));
}

// Without an animation stack a node has no animation: the span stays as given.
TEST_F(KitNodeTableTest, NodeWithoutAnimationStackHasNoAnimationInterval) {
  // Arbitrary nonzero ends: a call that cleared or replaced the span would be noticed.
  const KTime start(5), stop(9);
  KFbxNode* loose = KFbxNode::Create(mManager, "loose");
  KFbxScene* scene = KFbxScene::Create(mManager, "scene");
  KFbxNode* member = KFbxNode::Create(mManager, "member");
  scene->GetRootNode()->AddChild(member);
  // Makes sure the second case really is a node inside a scene, so the loop covers both a node
  // without a scene and one whose scene has no stack.
  ASSERT_EQ(member->GetScene(), scene);
  for (KFbxNode* node : {loose, member}) {
    KTimeInterval span(start, stop);
    EXPECT_FALSE(node->GetAnimationInterval(span)) << node->GetName();
    EXPECT_EQ(span, KTimeInterval(start, stop));
    // The variant with separate times has to leave its arguments alone in the same way as the one
    // with an interval.
    KTime a = start, b = stop;
    EXPECT_FALSE(node->GetAnimationIntervalTimes(a, b));
    EXPECT_EQ(a, start);
    EXPECT_EQ(b, stop);
  }
}

// Destruction hands every character back-reference and the node itself to
// the hooks of the character and pose classes.
std::vector<int> gClearedKinds;
// The hooks below capture nothing, so they report through globals. This one starts as null to tell
// a hook that did not run from one that did.
KFbxNode* gRemovedFromPoses = nullptr;

TEST_F(KitNodeTableTest, DestructionClearsCharacterSlotsAndPosesThroughTheirHooks) {
  KFbxNode* node = KFbxNode::Create(mManager, "hips");
  KFbxObject* character = KFbxObject::Create(mManager, "character");
  // Two links of different kinds to one character: the hook has to run once per link, in the order
  // they were added, and not once per character.
  node->AddCharacterLink(character, KFbxCharacterLink::eCharacterLink, 4, 0);
  node->AddCharacterLink(character, KFbxCharacterLink::eControlSetEffectorAux, 2, 1);
  // Globals outlive a test run, so entries from an earlier repetition are dropped before the hooks
  // go in.
  gClearedKinds.clear();
  gRemovedFromPoses = nullptr;
  KFbxSetCharacterSlotClearHook([](const KFbxCharacterLink& link) { gClearedKinds.push_back(link.kind); });
  KFbxSetPoseRemovalHook([](KFbxNode* removed) { gRemovedFromPoses = removed; });
  // Both hooks run inside this call, so the results can be checked as soon as it returns.
  node->Delete();
  // Back to the hooks the scene library installs.
  KFbxSceneInitialize();
  EXPECT_EQ(gClearedKinds,
            (std::vector<int>{KFbxCharacterLink::eCharacterLink, KFbxCharacterLink::eControlSetEffectorAux}));
  // The node is gone by now; its address is compared but not followed.
  EXPECT_EQ(gRemovedFromPoses, node);

  // Without hooks a node is destroyed all the same.
  KFbxNode* plain = KFbxNode::Create(mManager, "plain");
  plain->AddCharacterLink(character, KFbxCharacterLink::eCharacterLink, 1, 0);
  plain->Delete();
  // Still the two entries of the first node: the recording hook was replaced before this one was
  // destroyed, so its link adds nothing.
  EXPECT_EQ(gClearedKinds.size(), 2u);
}

}  // namespace
