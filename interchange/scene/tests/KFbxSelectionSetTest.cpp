/*
 * These tests cover display layers, references, exclusive collections and selection sets, with the
 * objects made on the fixture's manager. The first two tests pin the property lists by name,
 * order, type and default. The membership tests then run a sequence on shared objects, where the
 * outcome of one step depends on what earlier steps left connected. Selection nodes are followed
 * from their object through their set to the index arrays, and finally to what remains after that
 * object is destroyed.
 */
#include "interchange/scene/document/KFbxDisplayLayer.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxReference.h"
#include "interchange/scene/document/KFbxSelectionSet.h"
#include "interchange/scene/tests/KFbxSceneTestFixture.h"

#include <iterator>
#include <string>
#include <vector>

namespace {

using KitSelectionTest = KitSceneTest;

// Names come back in iteration order, so comparing the result with a literal list checks order and
// completeness as well as presence.
std::vector<std::string> SelectionPropertyNames(const KFbxObject* object) {
  std::vector<std::string> names;
  KFbxPropertyIterator it(object);
  for (it.First(); !it.AtEnd(); it.Next())
    names.push_back(it.property.GetName().Text());
  return names;
}

TEST_F(KitSelectionTest, DisplayLayerAndSelectionSetProperties) {
  KFbxDisplayLayer* layer = KFbxDisplayLayer::Create(mManager, "layer");
  ASSERT_NE(layer, nullptr);
  EXPECT_TRUE(layer->Is(KFbxCollectionExclusive::ClassId()));
  EXPECT_EQ(SelectionPropertyNames(layer), (std::vector<std::string>{"Color", "Show", "Freeze", "LODBox"}));
  EXPECT_STREQ(layer->Color.GetDataType().GetName(), "Color");
  // The components are compared exactly, so the default has to be kept in double precision; 0.8
  // passed through a float would come back as about 0.80000001 and fail.
  const KFbxVector4 grey = KitVectorOf(layer->Color);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(grey[i], 0.8);
  EXPECT_TRUE(KFbxPropertyBool::Get(layer->Show));
  EXPECT_FALSE(KFbxPropertyBool::Get(layer->Freeze));
  EXPECT_FALSE(KFbxPropertyBool::Get(layer->LODBox));
  for (const KFbxProperty* p : {&layer->Color, &layer->Show, &layer->Freeze, &layer->LODBox})
    for (uint32_t bit : {0x01u, 0x20u, 0x40u})
      EXPECT_FALSE(p->HasFlag(bit));

  KFbxSelectionSet* set = KFbxSelectionSet::Create(mManager, "set");
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(SelectionPropertyNames(set), (std::vector<std::string>{"SelectionSetAnnotation"}));
  EXPECT_STREQ(set->SelectionSetAnnotation.GetDataType().GetName(), "KString");
  EXPECT_STREQ(set->SelectionSetAnnotation.GetString().Text(), "");
}

TEST_F(KitSelectionTest, ReferencePropertyTable) {
  KFbxReference* reference = KFbxReference::Create(mManager, "ref");
  ASSERT_NE(reference, nullptr);
  // Rows are matched to properties by position, so a property inserted in the class needs its row
  // at the same place here.
  const struct {
    const char* name;
    const char* type;
  } rows[] = {{"ReferenceFilePath", "KString"},
              {"ReferenceNameSpace", "KString"},
              {"ReferenceNodeName", "KString"},
              {"ReferenceDepth", "Integer"},
              {"IsLoaded", "Bool"},
              {"IsLocked", "Bool"},
              {"IsOriginalProxy", "Bool"},
              {"IsActiveProxy", "Bool"},
              {"ProxyManagerName", "KString"},
              {"ProxyTag", "KString"}};
  KFbxPropertyIterator it(reference);
  size_t index = 0;
  for (it.First(); !it.AtEnd(); it.Next(), ++index) {
    // Stops before rows[index] is read past the end when the object has more properties than the
    // table. The opposite case, too few properties, ends the loop normally and is caught by the
    // count after it.
    ASSERT_LT(index, std::size(rows));
    const KFbxProperty& p = it.property;
    SCOPED_TRACE(rows[index].name);
    EXPECT_STREQ(p.GetName().Text(), rows[index].name);
    EXPECT_STREQ(p.GetDataType().GetName(), rows[index].type);
    for (uint32_t bit : {0x01u, 0x20u, 0x40u})
      EXPECT_FALSE(p.HasFlag(bit));
    // Held as a std::string so that the comparisons below compare text; == on two const char*
    // would compare addresses.
    const std::string type = rows[index].type;
    if (type == "KString") EXPECT_STREQ(p.GetString().Text(), "");
    if (type == "Bool") EXPECT_FALSE(KFbxPropertyBool::Get(p));
    if (type == "Integer") EXPECT_EQ(KFbxPropertyInteger::Get(p), 0);
  }
  EXPECT_EQ(index, std::size(rows));
}

TEST_F(KitSelectionTest, ExclusiveMembershipIsPerClass) {
  KFbxNode* node = KFbxNode::Create(mManager, "node");
  KFbxDisplayLayer* first = KFbxDisplayLayer::Create(mManager, "first");
  KFbxDisplayLayer* second = KFbxDisplayLayer::Create(mManager, "second");
  KFbxCollectionExclusive* plain = KFbxCollectionExclusive::Create(mManager, "plain");
  KFbxCollectionExclusive* plain2 = KFbxCollectionExclusive::Create(mManager, "plain2");
  // The steps share one node and build on each other, so their order matters. Once first holds the
  // node, second is refused because it is of the same class, while plain still accepts it although
  // a display layer is also a KFbxCollectionExclusive. After the node leaves first, second can
  // take it, and then first is the one refused.
  const struct {
    const char* label;
    KFbxCollection* remove;
    KFbxCollectionExclusive* add;
    bool added;
  } steps[] = {
      {"first layer", nullptr, first, true},   {"second layer refused", nullptr, second, false},
      {"plain allowed", nullptr, plain, true}, {"second plain refused", nullptr, plain2, false},
      {"after removal", first, second, true},  {"first layer now refused", nullptr, first, false},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.label);
    if (s.remove) ASSERT_TRUE(s.remove->RemoveMember(node));
    EXPECT_EQ(s.add->AddMember(node), s.added);
    // Membership has to agree with the returned value: a refused add must leave no connection
    // behind.
    EXPECT_EQ(s.add->IsMember(node), s.added);
  }
  EXPECT_FALSE(first->IsMember(node));
  EXPECT_TRUE(plain->IsMember(node));
}

TEST_F(KitSelectionTest, SelectionNodesAndTheirSet) {
  KFbxSelectionSet* set = KFbxSelectionSet::Create(mManager, "set");
  KFbxNode* meshNode = KFbxNode::Create(mManager, "mesh");
  KFbxNode* whole = KFbxNode::Create(mManager, "whole");
  KFbxNode* other = KFbxNode::Create(mManager, "other");
  KFbxSelectionNode* selection = KFbxSelectionNode::Create(mManager, "sel");
  // A selection node is not valid until it refers to an object.
  EXPECT_FALSE(selection->IsValid());
  selection->SetObject(other);
  // The second call replaces the first object instead of adding to it, which is why the source
  // count stays at 1.
  selection->SetObject(meshNode);
  ASSERT_EQ(selection->GetSrcObjectCount(), 1);
  EXPECT_EQ(selection->GetObject(), meshNode);
  // The edge array is deliberately left empty: a lookup that finds the selection node must then
  // hand back an empty edge list, not leave the caller's old content.
  selection->mVertexIndexArray = {1, 2, 3};
  selection->mPolygonIndexArray = {7};
  ASSERT_TRUE(set->AddMember(selection));
  ASSERT_TRUE(set->AddMember(whole));

  std::vector<KFbxSelectionNode*> nodes;
  std::vector<KFbxObject*> rest;
  set->GetMembersByKind(nodes, rest);
  EXPECT_EQ(nodes, (std::vector<KFbxSelectionNode*>{selection}));
  EXPECT_EQ(rest, (std::vector<KFbxObject*>{whole}));

  // Through the selection node, through the object it refers to, and for a
  // member nobody refers to (output untouched).
  const struct {
    const char* label;
    KFbxObject* member;
    std::vector<int32_t> vertices, edges, polygons;
  } cases[] = {{"selection node", selection, {1, 2, 3}, {}, {7}},
               {"referred object", meshNode, {1, 2, 3}, {}, {7}},
               {"plain member", whole, {-9}, {-9}, {-9}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The -9 seed tells two outcomes apart: an output overwritten with an empty list loses it,
    // while an output the lookup never touched still holds it. The plain member expects the
    // latter.
    std::vector<int32_t> v{-9}, e{-9}, p{-9};
    set->GetVertexIndices(c.member, v);
    set->GetEdgeIndices(c.member, e);
    set->GetPolygonIndices(c.member, p);
    EXPECT_EQ(v, c.vertices);
    EXPECT_EQ(e, c.edges);
    EXPECT_EQ(p, c.polygons);
  }

  // Replacing the object keeps the node in its set; destroying it does not.
  selection->SetObject(other);
  // At this point the selection refers to other, so deleting other makes the selection invalid and
  // takes it out of the set, whereas whole, an ordinary member, stays.
  EXPECT_TRUE(set->IsMember(selection));
  other->Delete();
  EXPECT_FALSE(selection->IsValid());
  EXPECT_FALSE(set->IsMember(selection));
  EXPECT_TRUE(set->IsMember(whole));
}

}  // namespace
