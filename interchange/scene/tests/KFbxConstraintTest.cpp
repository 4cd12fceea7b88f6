/*
 * Exercises the constraint classes through their public calls: default properties, source weights,
 * offsets, object links and deletion in several orders. The tests create constraints on the
 * fixture's manager, or inside a scene for the deletion test, change them through setters and read
 * them back through getters and the list of property names. That list matters because some calls
 * add properties named after a source, so an unexpected side effect shows up as a changed list or
 * count. Vectors and weights are compared for exact equality, so the inputs are numbers that a
 * double holds exactly.
 */
#include "interchange/scene/constraints/KFbxConstraint.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/tests/KFbxSceneTestFixture.h"

#include <string>
#include <vector>

namespace {

using KitConstraintTest = KitSceneTest;

// Returns the names in iteration order, so comparing the result with a literal list pins the order
// of the properties as well as their presence.
std::vector<std::string> ConstraintPropertyNames(const KFbxObject* object) {
  std::vector<std::string> names;
  KFbxPropertyIterator it(object);
  for (it.First(); !it.AtEnd(); it.Next())
    names.push_back(it.property.GetName().Text());
  return names;
}

// Uses EXPECT rather than ASSERT, so one mismatch does not hide the other components. The fourth
// component is checked too, because defaults differ in it between constraint kinds.
void ExpectConstraintVector(const KFbxVector4& v, double x, double y, double z, double w) {
  EXPECT_EQ(v[0], x);
  EXPECT_EQ(v[1], y);
  EXPECT_EQ(v[2], z);
  EXPECT_EQ(v[3], w);
}

// Rebuilds the vector with a fourth component of 0 before comparing, so whatever the caller's
// vector holds there has no effect on the result.
void ExpectConstraintXyz(const KFbxVector4& v, double x, double y, double z) {
  ExpectConstraintVector(KFbxVector4(v[0], v[1], v[2], 0.0), x, y, z, 0.0);
}

TEST_F(KitConstraintTest, BaseProperties) {
  KFbxConstraint* c = KFbxConstraint::Create(mManager, "c");
  ASSERT_NE(c, nullptr);
  // The complete list is compared, so adding, renaming or reordering a base property fails here
  // and in the later tests that spell out the same leading names.
  EXPECT_EQ(ConstraintPropertyNames(c), (std::vector<std::string>{"Active", "Lock", "Weight"}));
  EXPECT_TRUE(KFbxPropertyBool::Get(c->Active));
  EXPECT_FALSE(KFbxPropertyBool::Get(c->Lock));
  EXPECT_EQ(c->Weight.GetDouble(), 100.0);
  EXPECT_STREQ(c->Weight.GetDataType().GetName(), "Weight");
  // The flag is checked on one property that has it and on one that lacks it, so setting it on
  // every property would fail too.
  EXPECT_TRUE(c->Weight.HasFlag(0x01));
  EXPECT_FALSE(c->Active.HasFlag(0x01));
  EXPECT_EQ(c->GetLastErrorId(), -1);
  EXPECT_STREQ(c->GetError().GetErrorText(0), "Error");
}

TEST_F(KitConstraintTest, SourceWeights) {
  KFbxConstraint* c = KFbxConstraint::Create(mManager, "c");
  KFbxNode* node = KFbxNode::Create(mManager, "src");
  // With no weight stored for the source, the getter answers 100.0, and a null source gets the
  // same answer.
  EXPECT_EQ(c->GetSourceWeight(node), 100.0);
  EXPECT_EQ(c->GetSourceWeight(nullptr), 100.0);
  // The second write lands in the property made by the first: the list below holds a single
  // src.Weight, which reads 40.0. The null write adds nothing to the list.
  c->SetSourceWeight(node, 30.0);
  c->SetSourceWeight(node, 40.0);
  c->SetSourceWeight(nullptr, 5.0);
  EXPECT_EQ(ConstraintPropertyNames(c), (std::vector<std::string>{"Active", "Lock", "Weight", "src.Weight"}));
  EXPECT_EQ(c->GetSourceWeight(node), 40.0);
  EXPECT_TRUE(c->FindProperty("src.Weight").HasFlag(0x01));
  EXPECT_STREQ(c->FindProperty("src.Weight").GetDataType().GetName(), "Number");
  // The weight is found through the source's current name. Once the node is called "renamed", the
  // 40.0 stored under src.Weight is no longer reached and the getter falls back to 100.0.
  node->SetName("renamed");
  EXPECT_EQ(c->GetSourceWeight(node), 100.0);
}

TEST_F(KitConstraintTest, BaseAndCustomKindsAreEmpty) {
  KFbxNode* node = KFbxNode::Create(mManager, "n");
  struct Row {
    KFbxConstraint* constraint;
    int kind;
    const char* className;
  } rows[] = {{KFbxConstraint::Create(mManager, "base"), 0, "KFbxConstraint"},
              {KfbxConstraintCustom::Create(mManager, "custom"), 8, "KfbxConstraintCustom"}};
  for (const Row& row : rows) {
    ASSERT_NE(row.constraint, nullptr);
    EXPECT_EQ(row.constraint->GetConstraintKind(), row.kind);
    EXPECT_STREQ(row.constraint->GetClassId().GetName(), row.className);
    EXPECT_EQ(row.constraint->GetConstrainedObject(), nullptr);
    EXPECT_EQ(row.constraint->GetSourceCount(), 0);
    // The list is empty, so an index below zero, the first index and one past the end must all
    // give null.
    for (int i : {-1, 0, 3})
      EXPECT_EQ(row.constraint->GetSource(i), nullptr);
    // These two kinds have nowhere to keep an offset: the call is accepted, but the property list
    // stays at the three base names.
    row.constraint->SetOffset(KFbxVector4(1, 2, 3));
    EXPECT_EQ(ConstraintPropertyNames(row.constraint), (std::vector<std::string>{"Active", "Lock", "Weight"}));
    (void)node;
  }
}

TEST_F(KitConstraintTest, SingleChannelKinds) {
  struct Row {
    KFbxConstraintSingleChannel* constraint;
    int kind;
    const char* offsetName;
  } rows[] = {{KFbxConstraintPosition::Create(mManager, "p"), 1, "Translation"},
              {KFbxConstraintRotation::Create(mManager, "r"), 2, "Rotation"},
              {KFbxConstraintScale::Create(mManager, "s"), 3, "Scaling"}};
  for (const Row& row : rows) {
    KFbxConstraintSingleChannel* c = row.constraint;
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetConstraintKind(), row.kind);
    // The three kinds differ only in the name of the last property; the eight names before it are
    // common to all of them.
    EXPECT_EQ(ConstraintPropertyNames(c),
              (std::vector<std::string>{"Active", "Lock", "Weight", "Constrained Object", "Source", "AffectX",
                                        "AffectY", "AffectZ", row.offsetName}));
    EXPECT_TRUE(c->GetAffectX() && c->GetAffectY() && c->GetAffectZ());
    EXPECT_TRUE(c->Offset.HasFlag(0x01));
    ExpectConstraintVector(c->GetOffset(), 0, 0, 0, 0);
    // Only three components are kept: the 9 passed as the fourth reads back as 0.
    c->SetOffset(KFbxVector4(1, 2, 3, 9));
    ExpectConstraintVector(c->GetOffset(), 1, 2, 3, 0);

    KFbxNode* a = KFbxNode::Create(mManager, "a");
    KFbxNode* b = KFbxNode::Create(mManager, "b");
    // The slot holds one object. Setting b replaces a instead of adding to it, and null is ignored
    // rather than clearing the slot, so b remains and the link count is 1.
    c->SetConstrainedObject(a);
    c->SetConstrainedObject(b);
    c->SetConstrainedObject(nullptr);
    EXPECT_EQ(c->GetConstrainedObject(), b);
    EXPECT_EQ(c->ConstrainedObject.CountDestinationObjects(), 1);

    // The weight may be set before the object is a source. AddSource then overwrites 10.0 with
    // 25.0 in the same property, and the null source adds neither a link nor a property, so the
    // list grows from 9 names to 10.
    c->SetSourceWeight(a, 10.0);
    c->AddSource(a, 25.0);
    c->AddSource(nullptr, 1.0);
    EXPECT_EQ(c->GetSourceCount(), 1);
    EXPECT_EQ(c->GetSource(0), a);
    EXPECT_EQ(c->GetSourceWeight(a), 25.0);
    EXPECT_EQ(ConstraintPropertyNames(c).size(), 10u);
  }
  // Continues with the first row's constraint, which still has the source and the weight of 25.0
  // given to it in the loop.
  auto* position = static_cast<KFbxConstraintPosition*>(rows[0].constraint);
  KFbxObject* source = position->GetSource(0);
  EXPECT_FALSE(position->RemoveSource(nullptr));
  EXPECT_TRUE(position->RemoveSource(source));
  EXPECT_EQ(position->GetSourceCount(), 0);
  // Removing a source cuts the link but leaves its weight property, so the getter returns the
  // stored 25.0 and not the default 100.0.
  EXPECT_EQ(position->GetSourceWeight(source), 25.0);
}

TEST_F(KitConstraintTest, ParentConstraint) {
  KFbxConstraintParent* c = KFbxConstraintParent::Create(mManager, "pc");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->GetConstraintKind(), 4);
  for (const KFbxProperty* p : {&c->AffectTranslationX, &c->AffectTranslationY, &c->AffectTranslationZ,
                                &c->AffectRotationX, &c->AffectRotationY, &c->AffectRotationZ})
    EXPECT_TRUE(p->GetBool());
  for (const KFbxProperty* p : {&c->AffectScalingX, &c->AffectScalingY, &c->AffectScalingZ})
    EXPECT_FALSE(p->GetBool());
  // The general offset has no property on this kind, so setting it must not change the count.
  // Offsets are kept per source instead, as the calls below show.
  const size_t before = ConstraintPropertyNames(c).size();
  c->SetOffset(KFbxVector4(1, 2, 3));
  EXPECT_EQ(ConstraintPropertyNames(c).size(), before);

  KFbxNode* parent = KFbxNode::Create(mManager, "parent");
  KFbxNode* stranger = KFbxNode::Create(mManager, "stranger");
  c->AddSource(parent, 50.0);
  EXPECT_EQ(c->GetSourceCount(), 1);
  EXPECT_EQ(c->GetSourceWeight(parent), 50.0);
  // A source of this kind brings its own offset properties, prefixed with the source's name just
  // as its weight is.
  EXPECT_STREQ(c->FindProperty("parent.Offset T").GetDataType().GetName(), "Translation");
  EXPECT_TRUE(c->FindProperty("parent.Offset R").HasFlag(0x01));
  // Offsets here default to a fourth component of 1, unlike the 0 of the single-channel kinds. A
  // node that is not a source, and null, read as the same default.
  ExpectConstraintVector(c->GetTranslationOffset(parent), 0, 0, 0, 1);
  ExpectConstraintVector(c->GetRotationOffset(parent), 0, 0, 0, 1);
  ExpectConstraintVector(c->GetTranslationOffset(stranger), 0, 0, 0, 1);
  ExpectConstraintVector(c->GetRotationOffset(nullptr), 0, 0, 0, 1);
  c->SetTranslationOffset(parent, KFbxVector4(1, 2, 3));
  c->SetRotationOffset(parent, KFbxVector4(4, 5, 6));
  // Writing an offset for a node that was never added is dropped: the last check still reads the
  // default and not 7, 7, 7.
  c->SetTranslationOffset(stranger, KFbxVector4(7, 7, 7));
  ExpectConstraintVector(c->GetTranslationOffset(parent), 1, 2, 3, 1);
  ExpectConstraintVector(c->GetRotationOffset(parent), 4, 5, 6, 1);
  ExpectConstraintVector(c->GetTranslationOffset(stranger), 0, 0, 0, 1);
}

TEST_F(KitConstraintTest, AimConstraint) {
  KFbxConstraintAim* c = KFbxConstraintAim::Create(mManager, "aim");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->GetConstraintKind(), 6);
  ExpectConstraintXyz(KitVectorOf(c->WorldUpVector), 0, 1, 0);
  ExpectConstraintXyz(KitVectorOf(c->UpVector), 0, 1, 0);
  ExpectConstraintXyz(KitVectorOf(c->AimVector), 1, 0, 0);
  ExpectConstraintVector(c->GetOffset(), 0, 0, 0, 0);
  EXPECT_EQ(c->GetWorldUpType(), 0);
  // The property lists no enum names, yet the setter stores 3 all the same, so the value is not
  // checked against such a list.
  EXPECT_EQ(c->WorldUpType.GetEnumCount(), 0);
  c->SetWorldUpType(3);
  EXPECT_EQ(c->GetWorldUpType(), 3);

  KFbxNode* a = KFbxNode::Create(mManager, "a");
  KFbxNode* b = KFbxNode::Create(mManager, "b");
  // The second call replaces the first object. The link is counted on the source side here, while
  // the constrained object of the single-channel kinds is counted on the destination side.
  c->SetWorldUpObject(a);
  c->SetWorldUpObject(b);
  EXPECT_EQ(c->GetWorldUpObject(), b);
  EXPECT_EQ(c->WorldUpObject.CountSourceObjects(), 1);
  // Node b is already the up object, yet the source count becomes 2 and not 3, so the two kinds of
  // link are kept apart.
  c->AddSource(a, 10.0);
  c->AddSource(b, 20.0);
  EXPECT_EQ(c->GetSourceCount(), 2);
  EXPECT_EQ(c->GetSourceWeight(a), 10.0);
  EXPECT_EQ(c->GetSourceWeight(b), 20.0);
  c->SetOffset(KFbxVector4(1, 2, 3, 4));
  ExpectConstraintVector(c->GetOffset(), 1, 2, 3, 0);
}

TEST_F(KitConstraintTest, SingleChainIK) {
  KFbxConstraintSingleChainIK* c = KFbxConstraintSingleChainIK::Create(mManager, "ik");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->GetConstraintKind(), 5);
  ExpectConstraintVector(c->GetPoleVector(), 0, 1, 0, 1);
  EXPECT_EQ(c->GetTwist(), 0.0);
  EXPECT_EQ(c->GetSolverType(), 0);
  KFbxNode* first = KFbxNode::Create(mManager, "first");
  KFbxNode* end = KFbxNode::Create(mManager, "end");
  KFbxNode* e1 = KFbxNode::Create(mManager, "e1");
  KFbxNode* e2 = KFbxNode::Create(mManager, "e2");
  c->SetFirstJoint(first);
  c->SetEndJoint(end);
  // The effector slot keeps the last object that is not null: e2 replaces e1, and the null call
  // leaves e2 in place.
  c->SetEffector(e1);
  c->SetEffector(e2);
  c->SetEffector(nullptr);
  EXPECT_EQ(c->GetEffector(), e2);
  EXPECT_EQ(c->Effector.CountSourceObjects(), 1);
  c->AddPoleVectorObject(e1, 30.0);
  c->AddPoleVectorObject(e2, 60.0);
  EXPECT_EQ(c->GetPoleVectorObjectCount(), 2);
  EXPECT_EQ(c->GetPoleVectorObject(1), e2);
  EXPECT_EQ(c->GetPoleVectorObjectWeight(e1), 30.0);
  // This node is a joint but was never added as a pole vector object, so it gets the default
  // weight.
  EXPECT_EQ(c->GetPoleVectorObjectWeight(first), 100.0);
  EXPECT_EQ(c->GetFirstJoint(), first);
  EXPECT_EQ(c->GetEndJoint(), end);
  // Joints, the effector and pole vector objects sit in slots of their own, so the general queries
  // for a constrained object and sources still find nothing.
  EXPECT_EQ(c->GetConstrainedObject(), nullptr);
  EXPECT_EQ(c->GetSourceCount(), 0);
  // The fourth component passed in is 0 but reads back as 1, the same as in the default pole
  // vector.
  c->SetPoleVector(KFbxVector4(1, 2, 3, 0));
  ExpectConstraintVector(c->GetPoleVector(), 1, 2, 3, 1);
  c->SetTwist(45.0);
  c->SetSolverType(2);
  c->SetPoleVectorType(1);
  c->SetEvaluateTSAnim(1);
  EXPECT_EQ(c->GetTwist(), 45.0);
  EXPECT_EQ(c->GetSolverType(), 2);
  EXPECT_EQ(c->GetPoleVectorType(), 1);
  EXPECT_EQ(c->GetEvaluateTSAnim(), 1);
}

// A constraint connected in a scene (constrained node, weighted source with
// offsets) survives every destruction order of its ends, itself and the scene.
TEST_F(KitConstraintTest, ConnectedParentConstraintDestructionOrders) {
  enum Order {
    eConstraintFirst,
    eConstrainedFirst,
    eSourceFirst,
    eSceneOnly,
    eSceneRecursive,
    eDependents,
    eConstraintDependents,
    eManager
  };
  for (Order order : {eConstraintFirst, eConstrainedFirst, eSourceFirst, eSceneOnly, eSceneRecursive, eDependents,
                      eConstraintDependents, eManager}) {
    SCOPED_TRACE(order);
    KFbxScene* scene = KFbxScene::Create(mManager, "scene");
    KFbxNode* source = KFbxNode::Create(scene, "source");
    KFbxNode* constrained = KFbxNode::Create(scene, "constrained");
    // The source is also the parent of the constrained node, so the two are tied both by the node
    // tree and by the constraint when one of them is deleted.
    scene->GetRootNode()->AddChild(source);
    source->AddChild(constrained);
    KFbxConstraintParent* c = KFbxConstraintParent::Create(scene, "pc");
    c->SetConstrainedObject(constrained);
    c->AddSource(source, 25.0);
    c->SetTranslationOffset(source, KFbxVector4(1, 2, 3));
    c->SetRotationOffset(source, KFbxVector4(4, 5, 6));
    switch (order) {
      case eConstraintFirst:
        c->Delete();
        EXPECT_EQ(constrained->GetParent(), source);
        break;
      case eConstrainedFirst:
        constrained->Delete();
        // The constraint outlives its constrained node: that link now reads as null, while the
        // link to the source is untouched.
        EXPECT_EQ(c->GetConstrainedObject(), nullptr);
        EXPECT_EQ(c->GetSourceCount(), 1);
        c->Delete();
        break;
      case eSourceFirst:
        source->Delete();
        EXPECT_EQ(c->GetSourceCount(), 0);
        // The constrained node survives the deletion of the source, although the source was also
        // its parent.
        EXPECT_EQ(c->GetConstrainedObject(), constrained);
        c->Delete();
        break;
      case eConstraintDependents: c->Delete(true, true); break;
      default: break;
    }
    // This order deletes nothing by hand, so the scene and its contents are still alive when the
    // test body ends. It is the last in the list, so no later round runs beside that scene.
    if (order == eManager) continue;
    if (order == eDependents)
      scene->Delete(true, true);
    else
      scene->Delete(order == eSceneRecursive);
  }
  EXPECT_GE(mManager->GetObjectCount(), 0);
}

}  // namespace
