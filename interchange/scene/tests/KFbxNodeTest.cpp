/*
 * Builds small node graphs through a manager and pins down how nodes behave: property defaults,
 * the tree of children, copying, attributes, targets and links. Objects made with Create are
 * counted by their manager, so several tests take a count before a call and compare it afterwards
 * to show what the call destroyed, since a pointer to a destroyed object can no longer be used.
 * Children and attributes follow different rules on deletion: a child outlives its parent unless
 * recursion is asked for, while an attribute goes once no other node uses it. The fixture supplies
 * mManager, and the two tests on deep chains at the end create and destroy a manager of their own.
 */
#include "interchange/base/properties/KFbxPropertyStore.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/nodes/KFbxNodeAttribute.h"
#include "interchange/scene/nodes/KFbxTypedProperty.h"
#include "interchange/scene/tests/KFbxSceneTestFixture.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using KitNodeTest = KitSceneTest;

// A node without an attribute still reports a type: both the type name and its single type flag
// read "Null". The last error ID is -1 as long as no call has failed, which later tests rely on
// when they look for a specific ID.
TEST_F(KitNodeTest, CreatedThroughTheManagerWithItsPrefix) {
  KFbxNode* node = KFbxNode::Create(mManager, "camera");
  ASSERT_NE(node, nullptr);
  EXPECT_TRUE(node->Is(KFbxNode::ClassId()));
  EXPECT_STREQ(node->GetClassId().GetName(), "KFbxNode");
  EXPECT_STREQ(node->GetNamePrefix(), "Model::");
  EXPECT_STREQ(node->GetClassId().GetFbxTypeName(), "Model");
  EXPECT_EQ(KFbxKitManager::GetNodeCount(mManager), 1);
  EXPECT_EQ(node->GetShadingMode(), int(KFbxNode::eLightShading));
  EXPECT_FALSE(node->GetMultiLayer());
  EXPECT_EQ(node->GetMultiTake(), 1);
  EXPECT_EQ(node->mCulling, int(KFbxNode::eCullingOff));
  EXPECT_STREQ(node->GetTypeName(), "Null");
  KStringList flags = node->GetTypeFlags();
  ASSERT_EQ(flags.GetCount(), 1);
  EXPECT_STREQ(flags.GetStringAt(0), "Null");
  EXPECT_EQ(node->GetLastErrorID(), -1);
  // The casts choose between the overload that takes an object and the one that takes a manager,
  // as a bare nullptr would fit both. Either one answers a null owner with a null node.
  EXPECT_EQ(KFbxNode::Create(static_cast<KFbxObject*>(nullptr), "x"), nullptr);
  EXPECT_EQ(KFbxNode::Create(static_cast<KFbxKitManager*>(nullptr), "x"), nullptr);
}

// One expected row per property. The pointer to member lets the same row be applied to any node
// through node->*row.member, so the table needs no node of its own.
struct PropertyDefault {
  KFbxProperty KFbxNode::*member;
  const char* name;
  const char* type;
  int code;
  // Vectors use all three slots. Numbers, bools, integers and enums use the first slot alone, with
  // a bool stored as 0 or 1, and the remaining slots are padding that is not compared.
  double value[3];
  bool animatable;
};

// A sample across the table: each kind of value, both defaults of the vector
// pivots and limits, the animatable transform and the integer default index.
const PropertyDefault kDefaults[] = {
    {&KFbxNode::LclTranslation, "Lcl Translation", "Lcl Translation", eKFbxVector, {0, 0, 0}, true},
    {&KFbxNode::LclRotation, "Lcl Rotation", "Lcl Rotation", eKFbxVector, {0, 0, 0}, true},
    {&KFbxNode::LclScaling, "Lcl Scaling", "Lcl Scaling", eKFbxVector, {1, 1, 1}, true},
    {&KFbxNode::Visibility, "Visibility", "Visibility", eKFbxNumber, {1, 0, 0}, true},
    {&KFbxNode::VisibilityInheritance, "Visibility Inheritance", "Visibility Inheritance", eKFbxBool, {1, 0, 0}, false},
    {&KFbxNode::QuaternionInterpolate, "QuaternionInterpolate", "Enum", eKFbxEnum, {0, 0, 0}, false},
    {&KFbxNode::ScalingMax, "ScalingMax", "Vector", eKFbxVector, {1, 1, 1}, false},
    {&KFbxNode::ScalingMin, "ScalingMin", "Vector", eKFbxVector, {0, 0, 0}, false},
    {&KFbxNode::GeometricScaling, "GeometricScaling", "Vector", eKFbxVector, {1, 1, 1}, false},
    {&KFbxNode::AxisLen, "AxisLen", "Number", eKFbxNumber, {10, 0, 0}, false},
    {&KFbxNode::RotationMaxZ, "RotationMaxZ", "Bool", eKFbxBool, {0, 0, 0}, false},
    {&KFbxNode::Show, "Show", "Bool", eKFbxBool, {1, 0, 0}, false},
    {&KFbxNode::NegativePercentShapeSupport, "NegativePercentShapeSupport", "Bool", eKFbxBool, {1, 0, 0}, false},
    {&KFbxNode::DefaultAttributeIndex, "DefaultAttributeIndex", "Integer", eKFbxInteger, {-1, 0, 0}, false},
    {&KFbxNode::PreferedAngleY, "PreferedAngleY", "Number", eKFbxNumber, {0, 0, 0}, false},
    {&KFbxNode::LookAtProperty, "LookAtProperty", "object", eKFbxReference, {0, 0, 0}, false},
    {&KFbxNode::LODBox, "LODBox", "Bool", eKFbxBool, {0, 0, 0}, false},
};

// Checks the same table against two nodes, because the first one created takes a different path
// from the second. A default that is set up for the first node alone would show up as a failure
// traced to "second".
TEST_F(KitNodeTest, PropertiesHoldTheirDefaultsForEveryNodeOfTheClass) {
  // The first node defines the class's properties, the second inherits them.
  KFbxNode* nodes[2] = {KFbxNode::Create(mManager, "first"), KFbxNode::Create(mManager, "second")};
  for (KFbxNode* node : nodes) {
    ASSERT_NE(node, nullptr);
    // The total covers the whole class, not just the sample in the table, so adding or removing a
    // node property means changing this number too. The two unused handles stay invalid even after
    // construction.
    EXPECT_EQ(node->GetPropertyCount(), 71);
    EXPECT_FALSE(node->UnusedHandle0.IsValid());
    EXPECT_FALSE(node->UnusedHandle1.IsValid());
    for (const PropertyDefault& row : kDefaults) {
      SCOPED_TRACE(std::string(node->GetName()) + " " + row.name);
      const KFbxProperty& property = node->*row.member;
      ASSERT_TRUE(property.IsValid());
      EXPECT_STREQ(property.GetName().Text(), row.name);
      EXPECT_STREQ(property.GetDataType().GetName(), row.type);
      EXPECT_EQ(property.GetTypeCode(), row.code);
      EXPECT_EQ(property.HasFlag(eKFbxKeyable), row.animatable);
      // The member handle and a lookup by name must lead to the same property, otherwise a value
      // written through one would not be seen through the other.
      EXPECT_EQ(node->FindProperty(row.name), property);
      switch (row.code) {
        case eKFbxVector: {
          KFbxVector4 v = KitVectorOf(property);
          EXPECT_EQ(v[0], row.value[0]);
          EXPECT_EQ(v[1], row.value[1]);
          EXPECT_EQ(v[2], row.value[2]);
          // The table has no column for the fourth component. The same 5.0 is expected for each
          // vector row, whatever its first three values are.
          EXPECT_EQ(v[3], 5.0);
          break;
        }
        case eKFbxNumber: EXPECT_EQ(KFbxPropertyNumber::Get(property), row.value[0]); break;
        case eKFbxBool: EXPECT_EQ(KFbxPropertyBool::Get(property), row.value[0] != 0.0); break;
        case eKFbxInteger: EXPECT_EQ(KFbxPropertyInteger::Get(property), int(row.value[0])); break;
        case eKFbxEnum: EXPECT_EQ(KFbxPropertyEnum::Get(property), int(row.value[0])); break;
        // Reference rows such as LookAtProperty end here: their name, type and flag are checked
        // above, but they have no value to compare.
        default: break;
      }
    }
    // The getter and the DefaultAttributeIndex row agree on -1, the index of a node that has no
    // attribute yet.
    EXPECT_EQ(node->GetDefaultNodeAttributeIndex(), -1);
    EXPECT_TRUE(node->GetVisibility());
  }
}

TEST_F(KitNodeTest, EnumerationsCarryTheirTextsInOrder) {
  KFbxNode* node = KFbxNode::Create(mManager, "n");
  // The rows hold references to the node's own property members, so the node has to stay alive
  // while the loop runs.
  const struct {
    const KFbxProperty& property;
    std::string texts;
  } cases[] = {
      {node->QuaternionInterpolate, "OFF,Classic,Auto,Slerp,Squad,"},
      {node->RotationOrder, "Euler XYZ,Euler XZY,Euler YZX,Euler YXZ,Euler ZXY,Euler ZYX,Spheric XYZ,"},
      {node->InheritType, "RrSs,RSrs,Rrs,"},
  };
  // Joining the texts with a comma after each one lets a single comparison check count, order and
  // spelling. A missing, extra or swapped entry changes the string.
  for (const auto& c : cases) {
    std::string texts;
    for (int i = 0; i < c.property.GetEnumCount(); ++i)
      texts += std::string(c.property.GetEnumValue(i)) + ",";
    EXPECT_EQ(texts, c.texts);
  }
}

// Node b exists before a is changed and node c is created afterwards. Both must still show the
// defaults, which proves that a write to a neither reaches existing nodes nor alters the defaults
// that later nodes start from.
TEST_F(KitNodeTest, ValuesOfOneNodeStayOnThatNode) {
  KFbxNode* a = KFbxNode::Create(mManager, "a");
  KFbxNode* b = KFbxNode::Create(mManager, "b");
  KitSetVector(a->LclTranslation, 1, 2, 3);
  a->SetVisibility(false);
  KFbxNode* c = KFbxNode::Create(mManager, "c");
  for (KFbxNode* other : {b, c}) {
    EXPECT_EQ(KitVectorOf(other->LclTranslation)[2], 0.0);
    EXPECT_TRUE(other->GetVisibility());
  }
  EXPECT_EQ(KitVectorOf(a->LclTranslation)[2], 3.0);
  EXPECT_FALSE(a->GetVisibility());
  // Visibility can be read as a bool or as a number, and a hidden node gives false in one form and
  // 0.0 in the other.
  EXPECT_EQ(a->GetVisibilityValue(), 0.0);
}

// ---- hierarchy ----

TEST_F(KitNodeTest, ChildrenKeepTheirOrderAndOneParent) {
  KFbxNode* root = KFbxNode::Create(mManager, "root");
  KFbxNode* other = KFbxNode::Create(mManager, "other");
  KFbxNode* c[3];
  for (int i = 0; i < 3; ++i) {
    c[i] = KFbxNode::Create(mManager, ("c" + std::to_string(i)).c_str());
    EXPECT_TRUE(root->AddChild(c[i]));
  }
  EXPECT_FALSE(root->AddChild(nullptr));
  ASSERT_EQ(root->GetChildCount(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(root->GetChild(i), c[i]);
    EXPECT_EQ(c[i]->GetParent(), root);
  }
  // Valid child indices run from 0 to 2 here. The index just past the end gives null, and so does
  // asking a top node for its parent.
  EXPECT_EQ(root->GetChild(3), nullptr);
  EXPECT_EQ(root->GetParent(), nullptr);

  // Reparenting moves the node: it ends with exactly one parent.
  EXPECT_TRUE(other->AddChild(c[1]));
  EXPECT_EQ(c[1]->GetParent(), other);
  // The parent is a destination object of the child, so a count of one shows that the connection
  // to root was cut when the new one was made, not merely hidden by GetParent.
  EXPECT_EQ(c[1]->GetDstObjectCount(), 1);
  ASSERT_EQ(root->GetChildCount(), 2);
  // The gap left by c[1] closes: c[2] moves from index 2 to index 1 and keeps its place after
  // c[0].
  EXPECT_EQ(root->GetChild(0), c[0]);
  EXPECT_EQ(root->GetChild(1), c[2]);

  // RemoveChild hands back the node it detached. The node stays alive without a parent, which is
  // why it can be added again further down.
  EXPECT_EQ(root->RemoveChild(c[0]), c[0]);
  EXPECT_EQ(c[0]->GetParent(), nullptr);
  EXPECT_EQ(root->GetChildCount(), 1);
  EXPECT_EQ(root->RemoveChild(nullptr), nullptr);

  // Adding again appends at the end.
  EXPECT_TRUE(root->AddChild(c[0]));
  EXPECT_EQ(root->GetChild(1), c[0]);

  // No cycles: a node cannot go below itself or one of its descendants.
  KFbxNode* grandchild = KFbxNode::Create(mManager, "grandchild");
  c[0]->AddChild(grandchild);
  EXPECT_FALSE(grandchild->AddChild(root));
  EXPECT_FALSE(root->AddChild(root));
  EXPECT_EQ(root->GetParent(), nullptr);
  // Below root are now c[2], c[0] and the grandchild, which makes three. The two refused calls
  // have left no links behind.
  EXPECT_EQ(root->CountChildren(true), 3);
}

// Single deletes drop nodes from the manager's node list in order and from
// their parent's children, also when a child is inserted before others.
TEST_F(KitNodeTest, SingleDeletesLeaveTheManagerListsInOrder) {
  // Indices and counts below are relative to this value, so the test does not depend on how many
  // nodes the manager already holds.
  const int before = KFbxKitManager::GetNodeCount(mManager);
  KFbxNode* root = KFbxNode::Create(mManager, "root");
  std::vector<KFbxNode*> nodes;
  for (int i = 0; i < 5; ++i) {
    nodes.push_back(KFbxNode::Create(mManager, ("n" + std::to_string(i)).c_str()));
    root->AddChild(nodes.back());
  }
  // Six nodes were made, root and n0 to n4. Deleting n1 and n3 leaves four, and the survivors must
  // keep their creation order in the manager's list as well as under root.
  nodes[1]->Delete();
  nodes[3]->Delete();
  ASSERT_EQ(KFbxKitManager::GetNodeCount(mManager), before + 4);
  const KFbxNode* expected[] = {root, nodes[0], nodes[2], nodes[4]};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(KFbxKitManager::GetNode(mManager, before + i), expected[i]) << i;
  ASSERT_EQ(root->GetChildCount(), 3);
  EXPECT_EQ(root->GetChild(0), nodes[0]);
  EXPECT_EQ(root->GetChild(1), nodes[2]);
  EXPECT_EQ(root->GetChild(2), nodes[4]);
}

// Two nodes share the name "x" at different depths, so the result of a search shows the order in
// which the tree is walked.
TEST_F(KitNodeTest, RecursiveCountAndDepthFirstFind) {
  KFbxNode* root = KFbxNode::Create(mManager, "root");
  KFbxNode* first = KFbxNode::Create(mManager, "first");
  KFbxNode* grandchild = KFbxNode::Create(mManager, "x");
  KFbxNode* second = KFbxNode::Create(mManager, "x");
  root->AddChild(first);
  first->AddChild(grandchild);
  root->AddChild(second);
  EXPECT_EQ(root->CountChildren(false), 2);
  EXPECT_EQ(root->CountChildren(true), 3);
  // The recursive search goes through everything below the first child before it turns to the
  // second, so it meets the grandchild first. Without recursion just the direct children are
  // compared, and second is the one that matches.
  EXPECT_EQ(root->FindChild("x", true), grandchild);
  EXPECT_EQ(root->FindChild("x", false), second);
  EXPECT_EQ(root->FindChild("missing", true), nullptr);
  // SetName changes the current name and keeps the initial one. From here on the last argument of
  // FindChild decides whether the grandchild still counts as "x".
  grandchild->SetName("renamed");
  EXPECT_EQ(root->FindChild("x", true, true), grandchild);  // initial names
  EXPECT_EQ(root->FindChild("x", true, false), second);
}

TEST_F(KitNodeTest, DestroyingAParentLeavesItsChildrenWithoutParent) {
  KFbxNode* parent = KFbxNode::Create(mManager, "parent");
  KFbxNode* child = KFbxNode::Create(mManager, "child");
  KFbxNode* grandchild = KFbxNode::Create(mManager, "grandchild");
  parent->AddChild(child);
  child->AddChild(grandchild);
  const int before = KFbxKitManager::GetNodeCount(mManager);
  // With false as its first argument Delete takes just this node. Its child becomes a top node and
  // keeps its own subtree, so the grandchild still has its parent.
  parent->Delete(false, false);
  EXPECT_EQ(KFbxKitManager::GetNodeCount(mManager), before - 1);
  EXPECT_EQ(child->GetParent(), nullptr);
  EXPECT_EQ(grandchild->GetParent(), child);
  child->Delete(false, false);
  EXPECT_EQ(grandchild->GetParent(), nullptr);
  grandchild->Delete();
  // The count reaches zero because the three nodes of this test were deleted one at a time and
  // nothing else was added to the fixture's manager.
  EXPECT_EQ(KFbxKitManager::GetNodeCount(mManager), 0);
}

TEST_F(KitNodeTest, DestroyingRecursivelyTakesTheWholeSubtree) {
  KFbxNode* parent = KFbxNode::Create(mManager, "parent");
  KFbxNode* child = KFbxNode::Create(mManager, "child");
  KFbxNode* sibling = KFbxNode::Create(mManager, "sibling");
  KFbxNode* grandchild = KFbxNode::Create(mManager, "grandchild");
  KFbxNode* keep = KFbxNode::Create(mManager, "keep");
  parent->AddChild(child);
  parent->AddChild(sibling);
  child->AddChild(grandchild);
  // With true as its first argument Delete takes the node and all its descendants: four of the
  // five nodes go. The unrelated one stays and moves to index 0 of the manager's list, although it
  // was created last.
  parent->Delete(true, false);
  EXPECT_EQ(KFbxKitManager::GetNodeCount(mManager), 1);
  EXPECT_EQ(KFbxKitManager::GetNode(mManager, 0), keep);
  keep->Delete();
}

// A node attribute goes with the last node that uses it.
TEST_F(KitNodeTest, DestroyingANodeTakesAnAttributeNoOtherNodeUses) {
  KFbxNode* first = KFbxNode::Create(mManager, "first");
  KFbxNode* second = KFbxNode::Create(mManager, "second");
  KFbxNodeAttribute* shared = KFbxNodeAttribute::Create(mManager, "shared");
  first->SetNodeAttribute(shared);
  second->SetNodeAttribute(shared);
  // This count includes both nodes and the shared attribute. Deleting the first node lowers it by
  // one, since the attribute is still in use. Deleting the second lowers it by two more, the node
  // and the attribute, giving the total of three.
  const int objects = mManager->GetObjectCount();
  first->Delete();
  EXPECT_EQ(mManager->GetObjectCount(), objects - 1);
  EXPECT_EQ(second->GetNodeAttribute(), shared);
  EXPECT_EQ(shared->GetNodeCount(), 1);
  second->Delete();
  EXPECT_EQ(mManager->GetObjectCount(), objects - 3);
}

// GetRevision(0) counts changes of the node itself, while GetRevision(1) adds those of its
// ancestors. Code that caches a result depending on the parents has to watch the second, because a
// change of the parent leaves the first untouched.
TEST_F(KitNodeTest, HierarchicalChangeCountCoversTheAncestors) {
  KFbxNode* parent = KFbxNode::Create(mManager, "parent");
  KFbxNode* child = KFbxNode::Create(mManager, "child");
  parent->AddChild(child);
  const int own = child->GetRevision(0);
  const int whole = child->GetRevision(1);
  EXPECT_EQ(whole, own + parent->GetRevision(1));
  KitSetVector(parent->LclRotation, 0, 45, 0);
  EXPECT_EQ(child->GetRevision(0), own);
  // The comparison is "greater than" because how many steps one vector write adds to the count is
  // not part of what is checked.
  EXPECT_GT(child->GetRevision(1), whole);
}

// ---- copy and clone ----

TEST_F(KitNodeTest, CloneCopiesValuesPivotsAndAttributes) {
  KFbxNode* source = KFbxNode::Create(mManager, "source");
  // This node serves purely as the look-at target. It is not a child of source, so the clone is
  // expected to point at the same node and not at a copy of it.
  KFbxNode* target = KFbxNode::Create(mManager, "target");
  KFbxNodeAttribute* attribute = KFbxNodeAttribute::Create(mManager, "shape");
  source->SetNodeAttribute(attribute);
  source->SetLookAtTarget(target);
  KitSetVector(source->LclTranslation, 4, 5, 6);
  source->SetVisibility(false);
  source->SetShadingMode(KFbxNode::eWireFrame);
  // The post rotation goes into the source set and the rotation pivot into the destination set, so
  // a copy that carried over just one set would fail one of the pivot checks below.
  source->SetPostRotation(KFbxNode::eSourceSet, KFbxVector4(0, -90, 0));
  source->SetRotationPivot(KFbxNode::eDestinationSet, KFbxVector4(1, 2, 3));
  source->SetQuaternionInterpolation(KFbxNode::eSourceSet, 3);
  source->SetRotationActive(true);
  source->mCulling = KFbxNode::eCullingOnCW;
  source->SetPostTargetRotation(KFbxVector4(1, 1, 1));

  KFbxObject* object = source->Clone();
  ASSERT_NE(object, nullptr);
  // Clone returns the base type, so the class is confirmed before the static_cast, which does no
  // check of its own.
  ASSERT_TRUE(object->Is(KFbxNode::ClassId()));
  auto* clone = static_cast<KFbxNode*>(object);
  EXPECT_STREQ(clone->GetName(), "source");
  EXPECT_EQ(KitVectorOf(clone->LclTranslation)[1], 5.0);
  EXPECT_FALSE(clone->GetVisibility());
  EXPECT_EQ(clone->GetShadingMode(), int(KFbxNode::eWireFrame));
  // The pivot values are read back through differently named accessors: GetPivotVector3 returns
  // what SetPostRotation stored, and GetPivotVector1 what SetRotationPivot stored, each for the
  // set it is given.
  EXPECT_EQ(clone->GetPivotVector3(KFbxNode::eSourceSet)[1], -90.0);
  EXPECT_EQ(clone->GetPivotVector1(KFbxNode::eDestinationSet)[2], 3.0);
  EXPECT_EQ(clone->GetQuaternionInterpolation(KFbxNode::eSourceSet), 3);
  EXPECT_TRUE(clone->GetRotationActive());
  EXPECT_EQ(clone->mCulling, int(KFbxNode::eCullingOnCW));
  EXPECT_EQ(clone->GetLookAtTarget(), target);
  EXPECT_EQ(clone->GetPostTargetRotation()[2], 1.0);
  // The attribute is cloned, not shared.
  ASSERT_EQ(clone->GetNodeAttributeCount(), 1);
  EXPECT_NE(clone->GetNodeAttribute(), attribute);
  EXPECT_STREQ(clone->GetNodeAttribute()->GetName(), "shape");
  // The original attribute still belongs to source alone. A count of two would mean that the clone
  // had attached itself to it.
  EXPECT_EQ(attribute->GetNodeCount(), 1);

  // Copy from an object of another class changes nothing.
  clone->Copy(*attribute);
  EXPECT_STREQ(clone->GetName(), "source");
}

TEST_F(KitNodeTest, CopyReplacesTheAttributesOfTheTarget) {
  KFbxNode* source = KFbxNode::Create(mManager, "source");
  KFbxNode* target = KFbxNode::Create(mManager, "target");
  target->SetNodeAttribute(KFbxNodeAttribute::Create(mManager, "old"));
  const int objects = mManager->GetObjectCount();
  // The source has no attribute, so the target must end with none. Copy replaces the target's
  // attributes and does not merge the two lists, and it takes over the name too.
  target->Copy(*source);
  EXPECT_EQ(target->GetNodeAttributeCount(), 0);
  EXPECT_EQ(target->GetNodeAttribute(), nullptr);
  EXPECT_EQ(mManager->GetObjectCount(), objects - 1);  // the old attribute was destroyed
  EXPECT_STREQ(target->GetName(), "source");
}

// ---- attributes ----

TEST_F(KitNodeTest, SetNodeAttributeKeepsOnlyTheNewOne) {
  KFbxNode* node = KFbxNode::Create(mManager, "node");
  EXPECT_EQ(node->GetNodeAttribute(), nullptr);
  KFbxNodeAttribute* a = KFbxNodeAttribute::Create(mManager, "A");
  KFbxNodeAttribute* d = KFbxNodeAttribute::Create(mManager, "D");
  KFbxNodeAttribute* b = KFbxNodeAttribute::Create(mManager, "B");
  // The return value is the former default attribute, or null when there was none. The first
  // attribute set becomes the default, moving the index from -1 to 0.
  EXPECT_EQ(node->SetNodeAttribute(a), nullptr);
  EXPECT_EQ(node->GetDefaultNodeAttributeIndex(), 0);
  EXPECT_EQ(node->GetNodeAttribute(), a);
  EXPECT_STREQ(node->GetTypeName(), "NodeAttribute");
  EXPECT_TRUE(node->AddNodeAttribute(d));
  // Attaching the same attribute twice is refused, so the count stays at two.
  EXPECT_FALSE(node->AddNodeAttribute(d));
  EXPECT_EQ(node->GetNodeAttributeCount(), 2);

  // At this point A is the default and D is a further attribute. Setting B clears out both, but in
  // different ways: A is handed back to the caller and D is destroyed, so D must not be used after
  // the call.
  const int objects = mManager->GetObjectCount();
  EXPECT_EQ(node->SetNodeAttribute(b), a);             // the former default, alive and detached
  EXPECT_EQ(mManager->GetObjectCount(), objects - 1);  // D destroyed
  EXPECT_EQ(a->GetNodeCount(), 0);
  ASSERT_EQ(node->GetNodeAttributeCount(), 1);
  EXPECT_EQ(node->GetNodeAttribute(), b);
  EXPECT_EQ(b->GetNode(), node);

  // An attribute already attached only becomes the default.
  EXPECT_TRUE(node->AddNodeAttribute(a));
  EXPECT_EQ(node->SetNodeAttribute(a), nullptr);
  EXPECT_EQ(node->GetNodeAttributeCount(), 2);
  EXPECT_EQ(node->GetNodeAttribute(), a);
  // B keeps index 0 and A was appended at index 1. Making A the default moves the index and leaves
  // the order of the list alone.
  EXPECT_EQ(node->GetDefaultNodeAttributeIndex(), 1);

  // No attribute: everything but the default goes, error 0.
  EXPECT_EQ(node->SetNodeAttribute(nullptr), a);
  EXPECT_EQ(node->GetNodeAttributeCount(), 0);
  // Clearing the attributes returns the former default as usual and still records an error, so the
  // error ID alone does not tell whether the call had an effect.
  EXPECT_EQ(node->GetLastErrorID(), int(KFbxNode::eIndexOutOfRange));
  EXPECT_STREQ(node->GetLastErrorString(), "Index out of range");
  a->Delete();
}

// An attribute that another node still uses outlives its removal from this
// one: replacing a node's attributes, or copying another node onto it,
// destroys only what no other node holds.
TEST_F(KitNodeTest, AnAttributeAnotherNodeUsesOutlivesItsReplacement) {
  KFbxNode* node = KFbxNode::Create(mManager, "node");
  KFbxNode* other = KFbxNode::Create(mManager, "other");
  KFbxNodeAttribute* a = KFbxNodeAttribute::Create(mManager, "A");
  KFbxNodeAttribute* shared = KFbxNodeAttribute::Create(mManager, "shared");
  KFbxNodeAttribute* own = KFbxNodeAttribute::Create(mManager, "own");
  KFbxNodeAttribute* b = KFbxNodeAttribute::Create(mManager, "B");
  // The node ends up with three attributes in three situations: A is its default, shared is also
  // used by another node, and own is used by no one else.
  node->SetNodeAttribute(a);
  ASSERT_TRUE(node->AddNodeAttribute(shared));
  ASSERT_TRUE(node->AddNodeAttribute(own));
  other->SetNodeAttribute(shared);

  const int objects = mManager->GetObjectCount();
  EXPECT_EQ(node->SetNodeAttribute(b), a);
  EXPECT_EQ(mManager->GetObjectCount(), objects - 1);  // only the attribute of this node alone
  EXPECT_EQ(node->GetNodeAttributeCount(), 1);
  EXPECT_EQ(other->GetNodeAttribute(), shared);
  // The count for shared falls from two to one: it was detached from this node and left in place
  // on the other.
  EXPECT_EQ(shared->GetNodeCount(), 1);
  // The attribute returned by SetNodeAttribute is attached to no node any more, so no node
  // deletion would take it along. The caller deletes it.
  a->Delete();

  // Copying a node onto this one gives up its default attribute, still the other's.
  EXPECT_EQ(node->SetNodeAttribute(shared), b);
  b->Delete();
  KFbxNode* source = KFbxNode::Create(mManager, "source");
  // Taken after source was created and B deleted, so that an unchanged count after Copy can mean
  // just one thing: the shared attribute was not destroyed.
  const int before = mManager->GetObjectCount();
  node->Copy(*source);
  EXPECT_EQ(node->GetNodeAttributeCount(), 0);
  EXPECT_EQ(mManager->GetObjectCount(), before);
  EXPECT_EQ(other->GetNodeAttribute(), shared);
  EXPECT_EQ(shared->GetNodeCount(), 1);
}

TEST_F(KitNodeTest, RemovingAttributesMovesTheDefaultIndex) {
  KFbxNode* node = KFbxNode::Create(mManager, "node");
  KFbxNodeAttribute* attributes[3];
  for (int i = 0; i < 3; ++i) {
    // All three attributes have the same name on purpose, so the lookups and removals below can
    // succeed only by identity and not by name.
    attributes[i] = KFbxNodeAttribute::Create(mManager, "a");
    ASSERT_TRUE(node->AddNodeAttribute(attributes[i]));
  }
  // AddNodeAttribute also sets the default when the node had none: the first one added gets index
  // 0, and later additions leave it there.
  EXPECT_EQ(node->GetDefaultNodeAttributeIndex(), 0);
  EXPECT_TRUE(node->SetDefaultNodeAttributeIndex(2));
  // With three attributes the valid indices are 0 to 2. The rejected call must leave the default
  // at 2, which the removal below depends on.
  EXPECT_FALSE(node->SetDefaultNodeAttributeIndex(3));
  EXPECT_EQ(node->GetLastErrorID(), int(KFbxNode::eIndexOutOfRange));
  EXPECT_EQ(node->RemoveNodeAttributeByIndex(3), nullptr);
  EXPECT_EQ(node->RemoveNodeAttributeByIndex(-1), nullptr);

  // Removing index 1 shifts the attribute at index 2 down by one. The default index follows from 2
  // to 1 and so keeps naming the same attribute.
  EXPECT_EQ(node->RemoveNodeAttribute(attributes[1]), attributes[1]);
  EXPECT_EQ(node->GetDefaultNodeAttributeIndex(), 1);
  EXPECT_EQ(node->GetNodeAttribute(), attributes[2]);
  // Removing index 0 while it is the default leaves the value (error 0).
  EXPECT_TRUE(node->SetDefaultNodeAttributeIndex(0));
  EXPECT_EQ(node->RemoveNodeAttributeByIndex(0), attributes[0]);
  // The index stays 0 but now names another attribute, because the one that was at index 1 has
  // moved into the freed place.
  EXPECT_EQ(node->GetDefaultNodeAttributeIndex(), 0);
  EXPECT_EQ(node->GetNodeAttribute(), attributes[2]);

  // An attribute that was removed is treated as unknown: the lookup gives -1 with its own error
  // ID, and a second removal gives null.
  EXPECT_EQ(node->GetNodeAttributeIndex(attributes[0]), -1);
  EXPECT_EQ(node->GetLastErrorID(), int(KFbxNode::eAttributeNotConnected));
  EXPECT_STREQ(node->GetLastErrorString(), "Attribute not connected");
  EXPECT_EQ(node->GetNodeAttributeIndex(nullptr), -1);
  EXPECT_EQ(node->RemoveNodeAttribute(attributes[0]), nullptr);
}

TEST_F(KitNodeTest, AttributeSharedByTwoNodes) {
  KFbxNodeAttribute* attribute = KFbxNodeAttribute::Create(mManager, "shared");
  EXPECT_EQ(attribute->GetNodeCount(), 0);
  EXPECT_EQ(attribute->GetNode(0), nullptr);
  EXPECT_EQ(attribute->GetAttributeType(), int(eKFbxUnidentified));
  EXPECT_STREQ(attribute->GetTypeName(), "NodeAttribute");
  EXPECT_STREQ(attribute->GetNamePrefix(), "NodeAttribute::");
  // The single property of a plain attribute is its colour, whose default is read just below.
  EXPECT_EQ(attribute->GetPropertyCount(), 1);
  KFbxVector4 colour;
  KFbxPropertyVector::Get(colour, attribute->Color);
  EXPECT_EQ(colour[0], 0.8);
  EXPECT_EQ(colour[2], 0.8);
  EXPECT_STREQ(attribute->Color.GetDataType().GetName(), "Color");

  KFbxNode* first = KFbxNode::Create(mManager, "first");
  KFbxNode* second = KFbxNode::Create(mManager, "second");
  first->SetNodeAttribute(attribute);
  second->SetNodeAttribute(attribute);
  EXPECT_EQ(attribute->GetNodeCount(), 2);
  // The nodes are listed in the order in which they were attached. Indices outside 0 and 1 give
  // null, negative ones included.
  EXPECT_EQ(attribute->GetNode(1), second);
  EXPECT_EQ(attribute->GetNode(2), nullptr);
  EXPECT_EQ(attribute->GetNode(-1), nullptr);
}

// Null from a typed getter does not mean that the node has no attribute, just that there is none
// of that type, so callers have to check the result even on a node with an attribute.
TEST_F(KitNodeTest, TypedGettersNeedTheirClassToBePluggedIn) {
  // A plain attribute reports type 0: no typed getter takes it.
  KFbxNode* node = KFbxNode::Create(mManager, "node");
  node->SetNodeAttribute(KFbxNodeAttribute::Create(mManager, "a"));
  EXPECT_EQ(node->GetNull(), nullptr);
  EXPECT_EQ(node->GetCamera(), nullptr);
  EXPECT_EQ(node->GetGeometry(), nullptr);
  EXPECT_EQ(node->GetMesh(), nullptr);
  EXPECT_EQ(node->GetLine(), nullptr);
}

// ---- materials, targets, plain state ----

TEST_F(KitNodeTest, LookAtTargetReplacesTheFormerOne) {
  KFbxNode* node = KFbxNode::Create(mManager, "node");
  KFbxNode* first = KFbxNode::Create(mManager, "first");
  KFbxNode* second = KFbxNode::Create(mManager, "second");
  EXPECT_EQ(node->GetLookAtTarget(), nullptr);
  EXPECT_TRUE(node->SetLookAtTarget(first));
  EXPECT_TRUE(node->SetLookAtTarget(second));
  EXPECT_EQ(node->GetLookAtTarget(), second);
  // The target is held as a source object of the property. One source after two calls shows that
  // the second call dropped the first link instead of adding to it.
  EXPECT_EQ(node->LookAtProperty.CountSourceObjects(), 1);
  // The up-vector target has a slot of its own, so a node can be used there without affecting the
  // look-at target.
  EXPECT_TRUE(node->SetUpVectorTarget(first));
  EXPECT_EQ(node->GetUpVectorTarget(), first);
  EXPECT_TRUE(node->SetLookAtTarget(nullptr));
  EXPECT_EQ(node->GetLookAtTarget(), nullptr);
  // Targets are not children.
  EXPECT_EQ(node->GetChildCount(), 0);
}

TEST_F(KitNodeTest, ChildNamesAndCharacterLinks) {
  KFbxNode* node = KFbxNode::Create(mManager, "node");
  node->AddChildName("Model::a");
  node->AddChildName("Model::b");
  EXPECT_EQ(node->GetChildNameCount(), 2);
  EXPECT_STREQ(node->GetChildName(1), "Model::b");
  // An index past the end gives an empty string and not null, unlike GetChild, so the result can
  // be used as text without a check.
  EXPECT_STREQ(node->GetChildName(2), "");

  KFbxObject* character = KFbxObject::Create(mManager, "character");
  // The six links differ in their index alone, 0 to 5, so each link's position in the list equals
  // its index until one is removed.
  for (int i = 0; i < 6; ++i)
    node->AddCharacterLink(character, KFbxCharacterLink::eCharacterLink, i, 0);
  EXPECT_EQ(node->GetCharacterLinkCount(), 6);
  EXPECT_EQ(node->FindCharacterLink(character, 0, 4, 0), 4);
  EXPECT_EQ(node->FindCharacterLink(nullptr, 0, 4, 0), -1);
  // The return value is the position the link had. Repeating the call gives -1, since the link is
  // gone.
  EXPECT_EQ(node->RemoveCharacterLink(character, 0, 2, 0), 2);
  EXPECT_EQ(node->RemoveCharacterLink(character, 0, 2, 0), -1);
  KFbxObject* found = nullptr;
  int kind = -1, index = -1, sub = -1;
  // After the removal the links left are 0, 1, 3, 4 and 5, so position 2 now holds the link with
  // index 3. With five links left, position 5 is out of range.
  ASSERT_TRUE(node->GetCharacterLink(2, &found, &kind, &index, &sub));
  EXPECT_EQ(found, character);
  EXPECT_EQ(index, 3);
  EXPECT_FALSE(node->GetCharacterLink(5, &found, &kind, &index, &sub));
  // Position 0 is valid here, so the refusal comes from the null pointer for the linked object.
  EXPECT_FALSE(node->GetCharacterLink(0, nullptr, &kind, &index, &sub));
}

TEST_F(KitNodeTest, NodeOutsideAnEvaluatingSceneEvaluatesToIdentity) {
  KFbxNode* node = KFbxNode::Create(mManager, "node");
  KitSetVector(node->LclTranslation, 1, 2, 3);
  // The stored translation of 1, 2, 3 has no influence: a node that belongs to no scene gives the
  // identity for its global transform and zero for its local translation, not its property values.
  EXPECT_TRUE(node->EvaluateGlobalTransform() == KFbxAffineMat44());
  EXPECT_EQ(node->EvaluateLocalTranslation()[0], 0.0);
}

}  // namespace

namespace {

// A hierarchy far deeper than a recursive descent could take goes with its
// manager, node by node: the node made last is the top of the chain.
TEST(KitNodeLifeTest, DeepHierarchyGoesWithItsManager) {
  KFbxKitManager* manager = KFbxKitManager::Create();
  std::vector<KFbxNode*> nodes;
  for (int i = 0; i < 50000; ++i)
    nodes.push_back(KFbxNode::Create(manager, "n"));
  // Each node goes below the one made after it, which gives a single chain of 50000 nodes with
  // 49999 links.
  for (size_t i = 0; i + 1 < nodes.size(); ++i)
    nodes[i + 1]->AddChild(nodes[i]);
  EXPECT_EQ(KFbxKitManager::GetNodeCount(manager), 50000);
  // There is nothing left to compare after this call, so returning from it is the check. The
  // pointers in the vector are dangling from here on.
  manager->Destroy();
}

}  // namespace

namespace {

// Clearing a scene takes a deep hierarchy of its members node by node.
TEST(KitNodeLifeTest, ClearingASceneTakesADeepHierarchy) {
  KFbxKitManager* manager = KFbxKitManager::Create();
  KFbxScene* scene = KFbxScene::Create(manager, "deep");
  const int own = KFbxKitManager::GetNodeCount(manager);  // the root and the scene's cameras
  std::vector<KFbxNode*> nodes;
  for (int i = 0; i < 50000; ++i)
    nodes.push_back(KFbxNode::Create(scene, "n"));
  // The chain runs the other way from the one in the test above: the node made first is at the top
  // and gets attached to the scene's root.
  for (size_t i = 0; i + 1 < nodes.size(); ++i)
    nodes[i]->AddChild(nodes[i + 1]);
  scene->GetRootNode()->AddChild(nodes[0]);
  EXPECT_TRUE(scene->Clear());
  EXPECT_EQ(scene->GetRootNode()->GetChildCount(), 0);
  // The count returns to what it was before the chain was built, so all 50000 nodes are gone while
  // the scene keeps a root that can still be used.
  EXPECT_EQ(KFbxKitManager::GetNodeCount(manager), own);
  manager->Destroy();
}

}  // namespace
