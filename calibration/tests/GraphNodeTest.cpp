// Node base, composites, value holders and leaves, the two-way map,
// visitors and weight nodes.
#include "GraphFixtures.h"

#include "calibration/graph/CdnENode.h"
#include "calibration/graph/CdnENodeLeaf.h"
#include "calibration/graph/CdnENodeResidualWeight.h"
#include "calibration/graph/CdnENodeRotation.h"
#include "calibration/graph/CdnEVisitor.h"
#include "calibration/graph/CdnMapMap.h"
#include "geometry/camera/RotationParams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace zp;

namespace {

// A leaf that counts its destructions.
struct CountedLeaf : CdnENodeLeaf<double> {
  // The counter belongs to the test and the destructor writes through this pointer, so it must be
  // declared before the composites that own the leaf; locals are destroyed in reverse order.
  explicit CountedLeaf(int* deaths, double v = 1.0) : CdnENodeLeaf<double>(v, true), deaths(deaths) {}
  ~CountedLeaf() override { ++*deaths; }
  int* deaths;
};

std::wstring dump(const CdnPrintable& p, int indent = 0) {
  std::wostringstream out;
  p.Print(out, indent);
  return out.str();
}

TEST(GraphNodeTest, DumpShowsFathersSlotsAndIndentationLimit) {
  CdnENodeCompositeVector root(2);
  // Children come from new and are owned through their fathers: a node is deleted when it loses
  // the last one. Slot 1 stays empty on purpose, to show how a null son prints.
  auto* leaf = new CdnENodeLeaf<double>(2.5, true);
  leaf->SetName("focal");
  root.SetChild(0, leaf);
  const std::wstring text = dump(root);
  EXPECT_NE(text.find(L"CdnENodeCompositeVector ("), std::wstring::npos);
  EXPECT_NE(text.find(L"  Fathers (0):\n"), std::wstring::npos);
  EXPECT_NE(text.find(L"  Sons (2)\n"), std::wstring::npos);
  EXPECT_NE(text.find(L"    CdnENodeLeaf<double> ("), std::wstring::npos);
  EXPECT_NE(text.find(L"      Fathers (1): "), std::wstring::npos);
  EXPECT_NE(text.find(L"      Name: focal\n"), std::wstring::npos);
  EXPECT_NE(text.find(L"      Value: 2.5\n"), std::wstring::npos);
  EXPECT_NE(text.find(L"      Editable: 1; Locked: 0\n"), std::wstring::npos);
  EXPECT_NE(text.find(L"    NULL\n"), std::wstring::npos);
  EXPECT_NE(text.find(L"Valid: 0; Init:0"), std::wstring::npos);  // a null slot
  EXPECT_FALSE(root.IsInit());

  // Children of a block printed at 39 or 40 are printed at 40 too.
  for (int indent : {39, 40}) {
    const std::wstring deep = dump(root, indent);
    EXPECT_NE(deep.find(std::wstring(40, L' ') + L"NULL\n"), std::wstring::npos);
    // Searching the whole text also covers the leaf's own fields, which sit a level deeper and
    // would otherwise pass 40 columns.
    EXPECT_EQ(deep.find(std::wstring(41, L' ')), std::wstring::npos);
  }

  std::wostringstream stream;
  stream << root;
  EXPECT_EQ(stream.str(), text);

  root.RemoveAllChildren();
  EXPECT_EQ(root.GetSlotCount(), 0);
  // With no slot left there is no uninitialised son, so an empty composite counts as initialised.
  EXPECT_TRUE(root.IsInit());
  EXPECT_NE(dump(root).find(L"Sons (0)\n"), std::wstring::npos);
}

// A node shared by many fathers (a shot under its residuals) keeps exactly
// the fathers added and not removed, in any order, across the switch to
// the indexed list and back.
TEST(GraphNodeTest, ManyFathersAddedAndRemovedInAnyOrder) {
  int deaths = 0;
  auto* shared = new CountedLeaf(&deaths);
  CdnENodeCompositeVector keeper(1);
  keeper.SetChild(0, shared);  // keeps the node alive throughout
  // These composites have no slots. Calling AddFather and RemoveFather directly exercises the
  // father list of the shared node alone.
  std::vector<std::unique_ptr<CdnENodeCompositeVector>> fathers;
  for (int i = 0; i < 40; ++i)
    fathers.push_back(std::make_unique<CdnENodeCompositeVector>());
  std::set<const CdnENode*> model = {&keeper};
  auto check = [&](const char* when) {
    std::set<const CdnENode*> listed(shared->GetFathers().begin(), shared->GetFathers().end());
    // The sizes are compared as well, because copying the list into a set would hide a father
    // listed twice.
    EXPECT_EQ(shared->GetFathers().size(), listed.size()) << when << ": listed twice";
    EXPECT_EQ(listed, model) << when;
  };
  // Adds (some twice), then removals from the front, the back, the middle
  // and of absent fathers, then adds again past the indexed size.
  for (int i = 0; i < 40; ++i) {
    shared->AddFather(fathers[i].get());
    model.insert(fathers[i].get());
    // Fathers 0, 7, 14, 21, 28 and 35 are added twice but must be listed once, which gives 41
    // entries with keeper.
    if (i % 7 == 0) shared->AddFather(fathers[i].get());
  }
  check("added");
  // Father 5 is removed twice, so 26 distinct fathers go and 15 entries remain: keeper and fathers
  // 24 to 37. Fathers 0, 7, 14 and 21 were added twice and must still vanish at a single removal.
  for (int i : {0, 39, 20, 21, 5, 5, 38, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 22, 23}) {
    shared->RemoveFather(fathers[i].get());
    model.erase(fathers[i].get());
    check("removed");
  }
  // Twenty more bring the list from 15 back to 35 entries.
  for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}) {
    shared->AddFather(fathers[i].get());
    model.insert(fathers[i].get());
  }
  check("added again");
  // Fathers 20 to 23, 38 and 39 are already absent at this point, and removing them again must do
  // nothing. Keeper's entry is what stops the node from being deleted.
  for (const auto& father : fathers)
    shared->RemoveFather(father.get());
  EXPECT_EQ(deaths, 0);
  EXPECT_EQ(shared->GetFathers().size(), 1u);
  keeper.SetChild(0, nullptr);
  EXPECT_EQ(deaths, 1);
}

TEST(GraphNodeTest, SlotReplacementReleasesOnlyUnreferencedNodes) {
  int deaths = 0;
  CdnENodeCompositeVector a(2), b(1);
  auto* shared = new CountedLeaf(&deaths);
  a.SetChild(0, shared);
  b.SetChild(0, shared);
  shared->AddFather(&a);  // twice: still one entry
  EXPECT_EQ(shared->GetFathers().size(), 2u);

  // Makes a valid first; otherwise the check below could not tell a call that changes nothing from
  // one that invalidates.
  a.Update();
  a.SetChild(0, shared);  // same node: nothing changes
  EXPECT_TRUE(a.IsValid());

  a.SetChild(0, nullptr);  // b still holds it
  EXPECT_EQ(deaths, 0);
  EXPECT_EQ(shared->GetFathers().size(), 1u);
  // The replacement shares the counter, so the single death seen here is that of the old leaf.
  b.SetChild(0, new CountedLeaf(&deaths));  // b was its last father
  EXPECT_EQ(deaths, 1);

  // A node in two slots of one composite survives losing one of them.
  auto* twice = new CountedLeaf(&deaths);
  a.SetChild(0, twice);
  a.SetChild(1, twice);
  // The list has one entry per composite, not per slot. Clearing slot 0 must therefore look for
  // the node in the other slots before dropping the entry, or the node would die while slot 1
  // still points to it.
  EXPECT_EQ(twice->GetFathers().size(), 1u);
  a.SetChild(0, nullptr);
  EXPECT_EQ(deaths, 1);
  EXPECT_EQ(*twice->GetValue(), 1.0);
  a.RemoveAllChildren();
  EXPECT_EQ(deaths, 2);
}

TEST(GraphNodeTest, ReplacingANodeByItsOwnChildKeepsTheChild) {
  int deaths = 0;
  CdnENodeMono root;
  auto* middle = new CdnENodeMono;
  auto* leaf = new CountedLeaf(&deaths);
  middle->SetChild(leaf);
  root.SetChild(middle);
  // At this moment middle is the only father of leaf. If root released middle before registering
  // itself with leaf, the destruction of middle would take leaf along.
  root.SetChild(leaf);  // middle dies, leaf must not
  EXPECT_EQ(deaths, 0);
  EXPECT_EQ(root.GetChild(), leaf);
  // The dying middle must also have taken itself off the list, leaving root alone.
  EXPECT_EQ(leaf->GetFathers().size(), 1u);
}

TEST(GraphNodeTest, InvalidationStopsAtInvalidNodesAndUninitialisationAtUninitialised) {
  CdnENodeCompositeVector top(1);
  auto* middle = new CdnENodeCompositeVector(1);
  auto* leaf = new CdnENodeLeaf<double>(1.0, true);
  middle->SetChild(0, leaf);
  top.SetChild(0, middle);
  top.Update();
  ASSERT_TRUE(top.IsValid() && middle->IsValid() && leaf->IsValid());

  // Invalidate marks this one node and does not tell its fathers, which leaves a valid top above
  // an invalid middle. InvalidateUp relies on the rule that fathers of an invalid node are invalid
  // already, so it stops here.
  middle->Invalidate();
  leaf->InvalidateUp();  // middle is already invalid: top is not reached
  EXPECT_TRUE(top.IsValid());
  // Update trusts the node's own flag and returns without descending, so middle stays invalid.
  top.Update();  // valid: nothing recomputed
  EXPECT_FALSE(middle->IsValid());

  CdnENodeLeaf<double> loose(true);
  loose.UninitialiseUp();  // not initialised: no effect
  EXPECT_FALSE(loose.IsInit());
  // The climb is governed by the initialised flag and not by validity, so it passes the invalid
  // middle and reaches top.
  leaf->UninitialiseUp();
  EXPECT_FALSE(leaf->IsInit());
  EXPECT_FALSE(top.IsInit());
}

TEST(GraphNodeTest, MapCompositeKeysAndRemoval) {
  int deaths = 0;
  CdnENodeCompositeMap map;
  map.SetChild(7, new CountedLeaf(&deaths));
  // A key may hold null. It still counts as an entry: it is printed, makes the map uninitialised
  // and is the one child left at the end.
  map.SetChild(3, nullptr);
  EXPECT_EQ(map.GetChild(4), nullptr);
  const std::wstring text = dump(map);
  // Keys are printed in ascending order, although 7 was inserted first.
  EXPECT_LT(text.find(L"Key: 3"), text.find(L"Key: 7"));
  EXPECT_FALSE(map.IsInit());
  map.RemoveChild(7);
  EXPECT_EQ(deaths, 1);
  // Removing an absent key has no effect, so the count of deaths and the entry for key 3 stay as
  // they are.
  map.RemoveChild(7);
  EXPECT_EQ(map.Children().size(), 1u);
}

TEST(ValueHolderTest, LeafValueChangesInvalidateOnlyWhenTheValueDiffers) {
  CdnENodeCompositeVector root(1);
  auto* leaf = new CdnENodeLeaf<CdnVect3<double>>(false);
  root.SetChild(0, leaf);
  EXPECT_FALSE(leaf->IsInit());
  EXPECT_NE(dump(*leaf).find(L"Init:0"), std::wstring::npos);
  // Root becomes valid although its leaf is not initialised; the two states are independent.
  root.Update();
  leaf->SetValue({0.0, 0.0, 0.0});  // equal value: initialised, nothing invalidated
  EXPECT_TRUE(leaf->IsInit());
  EXPECT_TRUE(root.IsValid());
  // The comparison is exact and has no tolerance, so even a change of 1e-300 in one component
  // counts as a new value.
  leaf->SetValue({0.0, 0.0, 1e-300});  // last component only
  EXPECT_FALSE(root.IsValid());
}

TEST(ValueHolderTest, CloneOfAnUninitialisedLockedLeafIsFreshAndUnlocked) {
  CdnENodeLeaf<double> leaf(true);
  leaf.SetLocked(true);
  leaf.SetName("angle");
  // The copy has no father that would release it, so the test owns it directly.
  std::unique_ptr<CdnENode> copy(leaf.Clone());
  auto* clone = dynamic_cast<CdnENodeLeaf<double>*>(copy.get());
  ASSERT_NE(clone, nullptr);
  EXPECT_FALSE(clone->IsInit());
  EXPECT_FALSE(clone->IsLocked());
  // Being editable is carried over to the clone, while the lock and the name "angle" are not.
  EXPECT_TRUE(clone->IsEditable());
  EXPECT_EQ(clone->GetName(), "node");
  // Names are interned: equal names share one string, so their addresses can be compared.
  EXPECT_EQ(&clone->GetName(), InternNodeName("node"));
}

TEST(ValueHolderTest, RotationArrayRoundTripLeavesEarlierEntriesAlone) {
  CdnEDataHolder<CdnEMatrixRot3> holder;
  double r[9];
  // The angles are passed by pointer, hence the arrays of one element.
  RotationFromEulerXYZ(r, std::array<double, 1>{0.3}.data(), std::array<double, 1>{-0.7}.data(),
                       std::array<double, 1>{1.1}.data());
  holder.SetValue(CdnEMatrixRot3::FromArray(r));
  // Nine matrix entries travel as three parameters. Written at offset 5 they fill elements 5 to 7,
  // exactly the end of the array, and element 4 must keep its 5.
  double array[8] = {1, 2, 3, 4, 5, 0, 0, 0};
  EXPECT_EQ(holder.GetDimension(), 3);
  holder.WriteToArray(array, 5);
  EXPECT_EQ(array[4], 5.0);
  // Resets the matrix, so that the values checked below can come only from the array.
  holder.SetValue(CdnEMatrixRot3());
  holder.ReadFromArray(array, 5);
  for (int i = 0; i < 9; ++i)
    EXPECT_NEAR((*holder.GetValue())(i / 3, i % 3), r[i], 1e-12);
  std::wostringstream out;
  holder.PrintSelf(out, 2);
  const std::wstring text = out.str();
  EXPECT_EQ(std::count(text.begin(), text.end(), L'\n'), 3);
}

TEST(ValueHolderTest, VectorOfLeavesAssemblesAndClonesItsLeaves) {
  CdnENodeCompositeMap roots;
  auto* vector = new CdnENode_s3(true);
  roots.SetChild(0, vector);
  EXPECT_EQ(vector->GetComponentLeaf(2)->GetName(), "z");
  EXPECT_FALSE(vector->IsInit());
  vector->SetComponents({1.0, 2.0, 3.0});
  // SetComponents fills the three leaves; the vector's own value is put together from them by
  // Update.
  vector->Update();
  EXPECT_EQ(*vector->GetValue(), CdnVect3<double>(1.0, 2.0, 3.0));
  double array[3] = {9, 9, 9};
  // Reading must ignore the nines, since the vector's value follows from its leaves. Writing still
  // exports the assembled value, which turns array[2] from 9 into 3.
  vector->ReadFromArray(array, 0);  // parameters live in the leaves
  vector->WriteToArray(array, 0);
  EXPECT_EQ(array[2], 3.0);
  roots.SetChild(1, vector->Clone());
  auto* copy = dynamic_cast<CdnENode_s3*>(roots.GetChild(1));
  copy->Update();
  EXPECT_EQ(*copy->GetValue(), CdnVect3<double>(1.0, 2.0, 3.0));
  // A clone gets leaves of its own, so changing one vector cannot move the other. The default
  // modifier in slot 3, after the three components, is shared by both.
  EXPECT_NE(copy->GetComponentLeaf(0), vector->GetComponentLeaf(0));
  EXPECT_EQ(copy->GetChild(3), GetDefaultModifier<CdnVect3<double>>());
}

TEST(ValueHolderTest, DefaultModifiersOutliveEveryUser) {
  auto* modifier = GetDefaultModifier<CdnVect2<double>>();
  {
    // When this scope ends, the modifier loses the fathers it gained here. An ordinary node would
    // be deleted then, but this one is shared by the whole process and must survive.
    CdnENodeCompositeMap roots;
    roots.SetChild(0, new CdnENode_s2(true));
    roots.SetChild(1, modifier);
  }
  EXPECT_EQ(GetDefaultModifier<CdnVect2<double>>(), modifier);
  // Cloning hands back the same object, which is why cloned vectors share it.
  EXPECT_EQ(modifier->Clone(), modifier);
  EXPECT_TRUE(modifier->GetFathers().empty());
  CdnVect2<double> out;
  // The result false says that the value was not altered, yet out still receives a copy of the
  // input.
  EXPECT_FALSE(modifier->Modify({1.0, 2.0}, out));
  EXPECT_EQ(out, CdnVect2<double>(1.0, 2.0));
}

TEST(ValueHolderTest, ExternalMapNodeReadsItsEntryOrZero) {
  calibtest::ObservationStore store;
  store.pixels[3][7] = {10.0, 20.0};
  CdnENodeCompositeMap roots;
  auto* present = new CdnEObservationNode({&store.pixels, 3, 7});
  // Two ways to miss: here the first key exists without the second, and in the next node the first
  // key is missing too. Both read as zero and count as initialised.
  auto* absent = new CdnEObservationNode({&store.pixels, 3, 8});
  auto* noShot = new CdnEObservationNode({&store.pixels, 4, 7});
  roots.SetChild(0, present);
  roots.SetChild(1, absent);
  roots.SetChild(2, noShot);
  roots.Update();
  EXPECT_EQ(*present->GetValue(), CdnVect2<double>(10.0, 20.0));
  EXPECT_EQ(*absent->GetValue(), CdnVect2<double>(0.0, 0.0));
  EXPECT_EQ(*noShot->GetValue(), CdnVect2<double>(0.0, 0.0));
  // The lookup must not use the map's operator[], which would insert an empty entry for key 4.
  EXPECT_EQ(store.pixels.count(4), 0u);  // nothing created
  EXPECT_TRUE(absent->IsInit());
  EXPECT_NE(dump(*present).find(L"CdnEExtMapMapAccessor<> : indexes( 3 , 7 )"), std::wstring::npos);
  // A new entry is seen after invalidation.
  store.pixels[3][8] = {1.0, 2.0};
  // The node keeps the value of its last Update and is not told when the store changes. Still
  // valid, it would skip the lookup and go on returning zero.
  absent->InvalidateUp();
  absent->Update();
  EXPECT_EQ(*absent->GetValue(), CdnVect2<double>(1.0, 2.0));
}

TEST(MapMapTest, InsertGetAndRemoveBySecondKey) {
  CdnMapMap<int> store;
  store.Insert(3, 7, 1);
  // A second insert of the same pair replaces the value in both directions and adds no entry.
  store.Insert(3, 7, 2);
  store.Insert(4, 7, 5);
  store.Insert(4, 8, 6);
  int v = 0;
  ASSERT_TRUE(store.Get(3, 7, v));
  EXPECT_EQ(v, 2);
  EXPECT_EQ(store.Forward().at(3).size(), 1u);
  EXPECT_EQ(store.Backward().at(7).at(3), 2);
  EXPECT_FALSE(store.Get(9, 7, v));
  EXPECT_EQ(store.Forward().count(9), 0u);

  // Removal runs through every first key that holds 7. The forward entry of key 3 stays with an
  // empty inner map, whereas the backward entry of 7 disappears.
  EXPECT_TRUE(store.RemoveSecondKey(7));
  EXPECT_FALSE(store.Get(3, 7, v));
  EXPECT_FALSE(store.Get(4, 7, v));
  EXPECT_TRUE(store.Forward().at(3).empty());
  EXPECT_EQ(store.Forward().at(4).size(), 1u);
  EXPECT_EQ(store.Backward().count(7), 0u);
  // An unknown key also gives true, so the result does not tell whether something was removed.
  EXPECT_TRUE(store.RemoveSecondKey(42));
  EXPECT_EQ(store.Backward().size(), 1u);
  store.Clear();
  EXPECT_TRUE(store.Forward().empty() && store.Backward().empty());
}

// Assign holds what Clear and an Insert of every pair give: the pairs
// there before go, a first key without pairs gets no entry, and both
// directions list their keys in order.
TEST(MapMapTest, AssignMatchesClearAndInsert) {
  const CdnMapMap<int>::Outer pairs = {
      {2, {{9, 1}, {4, 2}, {-3, 3}}}, {-5, {{4, 4}}}, {7, {}}, {11, {{-3, 5}, {9, 6}, {100, 7}}}};
  CdnMapMap<int> inserted, assigned;
  for (CdnMapMap<int>* store : {&inserted, &assigned}) {
    // Both stores start with old content: the pair (2, 9) also occurs in the new pairs with
    // another value, while (8, 1) does not occur there and has to vanish.
    store->Insert(2, 9, 40);
    store->Insert(8, 1, 41);
  }
  inserted.Clear();
  for (const auto& [key1, inner] : pairs)
    for (const auto& [key2, value] : inner)
      inserted.Insert(key1, key2, value);
  assigned.Assign(pairs);
  EXPECT_EQ(assigned.Forward(), inserted.Forward());
  EXPECT_EQ(assigned.Backward(), inserted.Backward());
  EXPECT_EQ(assigned.Forward().count(7), 0u);
  EXPECT_EQ(assigned.Backward().count(1), 0u);
  // The second key -3 occurs under first keys 2 and 11, so its backward entry has two elements and
  // begins with 2.
  ASSERT_EQ(assigned.Backward().at(-3).size(), 2u);
  EXPECT_EQ(assigned.Backward().at(-3).begin()->first, 2);
  EXPECT_EQ(assigned.Backward().at(9).at(11), 6);
  assigned.Assign({});
  EXPECT_TRUE(assigned.Forward().empty() && assigned.Backward().empty());
}

// Two shots sharing one focal leaf, with a private leaf each.
struct SharedGraph {
  // Owns both composites and, through them, the leaves; the raw pointers below are good only as
  // long as this map lives.
  CdnENodeCompositeMap roots;
  CdnENodeCompositeVector *a, *b;
  CdnENodeLeaf<double>*shared, *onlyA, *onlyB;
  SharedGraph() {
    a = new CdnENodeCompositeVector(2);
    b = new CdnENodeCompositeVector(2);
    shared = new CdnENodeLeaf<double>(1.0, true);
    onlyA = new CdnENodeLeaf<double>(2.0, true);
    onlyB = new CdnENodeLeaf<double>(false);  // editable, not initialised
    onlyB->SetEditable(true);
    a->SetChild(0, shared);
    a->SetChild(1, onlyA);
    b->SetChild(0, shared);
    b->SetChild(1, onlyB);
    roots.SetChild(0, a);
    roots.SetChild(1, b);
  }
};

TEST(VisitorTest, LockSetterAndCollectorsVisitSharedLeavesOnce) {
  SharedGraph g;
  std::list<CdnENode*> all;
  CdnLeafCollector collector;
  collector.out = &all;
  EXPECT_TRUE(collector.Visit(g.a));
  // The collector remembers what it has seen between calls. The shared leaf was reached under a
  // and is not listed again under b, and the list keeps the order of first encounter.
  EXPECT_TRUE(collector.Visit(g.b));
  EXPECT_TRUE(collector.Visit(nullptr));
  EXPECT_EQ(all, (std::list<CdnENode*>{g.shared, g.onlyA, g.onlyB}));

  g.onlyA->SetLocked(true);
  std::list<CdnENode*> free;
  CdnESharedMiniParamCollector unshared, shared;
  // Both collectors append to one list, so the expected result shows that a single leaf passes
  // either filter. The shared flag selects leaves with more than one father.
  unshared.out = shared.out = &free;
  shared.shared = true;
  for (CdnENode* root : {static_cast<CdnENode*>(g.a), static_cast<CdnENode*>(g.b)})
    unshared.Visit(root);
  for (CdnENode* root : {static_cast<CdnENode*>(g.a), static_cast<CdnENode*>(g.b)})
    shared.Visit(root);
  EXPECT_EQ(free, (std::list<CdnENode*>{g.shared}));  // onlyA locked, onlyB uninitialised

  CdnENodeLeaf<double> orphan(1.0, true);
  std::list<CdnENode*> orphans;
  CdnESharedMiniParamCollector lone;
  lone.out = &orphans;
  lone.Visit(&orphan);  // no father counts as unshared
  EXPECT_EQ(orphans.size(), 1u);

  CdnEVisitorLockSetter notDescending(true, false);
  // Without descending, a composite's leaves stay untouched. The result is false both here and for
  // the orphan, which does get locked, so it does not tell whether a lock was set.
  EXPECT_FALSE(notDescending.Visit(g.a));
  EXPECT_FALSE(g.shared->IsLocked());
  EXPECT_FALSE(notDescending.Visit(&orphan));
  EXPECT_TRUE(orphan.IsLocked());

  CdnEVisitorLockSetter lock(true, true);
  EXPECT_TRUE(lock.Visit(&g.roots));
  // Locking ignores the initialised state: onlyB is locked although it has no value yet.
  EXPECT_TRUE(g.shared->IsLocked() && g.onlyB->IsLocked());
}

TEST(VisitorTest, FlagWordsAreSavedAndRestoredUnderAMask) {
  SharedGraph g;
  std::map<const CdnENode*, std::uint32_t> saved;
  CdnEVisitorMapFlagCollector collector;
  collector.flags = &saved;
  // Only a is visited, so b and onlyB get no saved entry.
  collector.Visit(g.a);
  EXPECT_EQ(saved.size(), 3u);  // a, shared, onlyA
  // The valid bit is missing because nothing has been updated yet.
  EXPECT_EQ(saved.at(g.shared), CdnENode::kEditable | CdnENode::kInit);

  CdnEVisitorLockSetter(true, true).Visit(&g.roots);
  // Sets a bit after the flags were saved, to show that restoring leaves bits outside the mask
  // alone.
  g.shared->SetFlags(g.shared->GetFlags() | 0x100);
  CdnEVisitorMapFlagSetter restore;
  restore.savedFlags = &saved;
  // Only the lock bit is taken from the saved word; the other bits keep their current state.
  restore.mask = CdnENode::kLocked;
  restore.Visit(&g.roots);
  EXPECT_FALSE(g.shared->IsLocked());
  EXPECT_FALSE(g.onlyA->IsLocked());
  EXPECT_TRUE(g.onlyB->IsLocked());                 // no entry: untouched
  EXPECT_EQ(g.shared->GetFlags() & 0x100, 0x100u);  // outside the mask
}

TEST(WeightNodeTest, CovarianceMatrixMultipliesTheResidual) {
  calibtest::ObservationStore store;
  CdnECovariance diag(2, std::array<double, 4>{2.0, 0.0, 0.0, 3.0}.data());
  // The store holds a bare pointer, so the covariance must live as long as a node may read it.
  store.covariances[1][5] = &diag;
  CdnENodeCompositeMap roots;
  auto* weighted = new CdnENodeResidualWeight2(new CdnECovarianceNode({&store.covariances, 1, 5}));
  // The store has no covariance for point 6, and without one the residual passes through
  // unchanged.
  auto* plain = new CdnENodeResidualWeight2(new CdnECovarianceNode({&store.covariances, 1, 6}));
  roots.SetChild(0, weighted);
  roots.SetChild(1, plain);
  // The covariance nodes fetch their entries during Update, so this has to come before Modify.
  roots.Update();
  CdnVect2<double> out;
  EXPECT_TRUE(weighted->Modify({1.0, 1.0}, out));
  EXPECT_EQ(out, CdnVect2<double>(2.0, 3.0));
  plain->Modify({1.0, 1.0}, out);
  EXPECT_EQ(out, CdnVect2<double>(1.0, 1.0));

  roots.SetChild(2, weighted->Clone());
  auto* copy = dynamic_cast<CdnENodeResidualWeight2*>(roots.GetChild(2));
  ASSERT_NE(copy, nullptr);
  // The clone has its own covariance node, but that node reads the same store entry and so yields
  // the same weights.
  EXPECT_NE(copy->GetChild(), weighted->GetChild());
  copy->Update();
  copy->Modify({1.0, 1.0}, out);
  EXPECT_EQ(out, CdnVect2<double>(2.0, 3.0));
  // The dimension counts matrix entries, 2 x 2 = 4, and not residual components.
  EXPECT_EQ(dynamic_cast<CdnECovarianceNode*>(copy->GetChild())->GetDimension(), 4);

  // The matrix is not symmetric, so it reveals the order of rows and columns: row by row, (1, 1,
  // 1) gives 1 + 2 = 3, 1 and 2, while the transpose would give (1, 3, 2).
  CdnECovariance full(3, std::array<double, 9>{1, 2, 0, 0, 1, 0, 0, 0, 2}.data());
  store.covariances[2][1] = &full;
  auto* weight3 = new CdnENodeResidualWeight3(new CdnECovarianceNode({&store.covariances, 2, 1}));
  roots.SetChild(3, weight3);
  weight3->Update();
  CdnVect3<double> out3;
  weight3->Modify({1.0, 1.0, 1.0}, out3);
  EXPECT_EQ(out3, CdnVect3<double>(3.0, 1.0, 2.0));
}

}  // namespace
