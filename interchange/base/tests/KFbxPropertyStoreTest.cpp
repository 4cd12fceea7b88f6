/*
 * Exercises property pages that inherit from one another: a class page holds the definitions, and
 * two object pages derived from it keep records for what differs. The fixture builds these pages
 * for each test, and the tests write, revert, connect and release through them, checking which
 * pages see a change. An id names the same property on the class page and on the pages derived
 * from it. TearDown expects no live block at the end, so a test has to release the pages it makes
 * itself.
 */
#include "interchange/base/properties/KFbxDataType.h"
#include "interchange/base/properties/KFbxPropertyFlagText.h"
#include "interchange/base/properties/KFbxPropertyStore.h"
#include "interchange/base/tests/KitCountingHooks.h"

#include <gtest/gtest.h>

namespace {
// A type page, a class page deriving nothing, and two object pages.
class KFbxPropertyStoreTest : public ::testing::Test {
protected:
  KitCountingHooks hooks;
  KFbxDataType numberType, vectorType;
  KFbxPropertyStore* classPage = nullptr;
  KFbxPropertyStore* first = nullptr;
  KFbxPropertyStore* second = nullptr;
  int visibility = -1, translation = -1, mode = -1, name = -1;

  void SetUp() override {
    numberType = KFbxDataType::Create("Number", eKFbxNumber);
    vectorType = KFbxDataType::Create("Lcl Translation", eKFbxVector);
    classPage = KFbxPropertyStore::CreateType("KFbxNode", 0);
    visibility = classPage->AddTypedProperty(0, "Visibility", numberType.GetPage());
    translation = classPage->AddTypedProperty(0, "Lcl Translation", vectorType.GetPage());
    mode = classPage->AddProperty(0, "Mode", eKFbxEnum);
    name = classPage->AddProperty(0, "Label", eKFbxString);
    const double one = 1.0;
    // The class page has no parent; what is written here, 1.0 and Keyable, is what both object
    // pages inherit.
    classPage->SetValue(visibility, &one, eKFbxNumber, false);
    classPage->SetFlags(visibility, eKFbxKeyable, true, false);
    first = KFbxPropertyStore::CreateDerived(classPage);
    second = KFbxPropertyStore::CreateDerived(classPage);
  }
  void TearDown() override {
    // Object pages go first, then the page they derive from, then the types its properties refer
    // to. The null check serves the test that releases the class page itself.
    for (KFbxPropertyStore* page : {first, second, classPage})
      if (page) page->Release();
    numberType.Destroy();
    vectorType.Destroy();
    EXPECT_EQ(KitCountingHooks::LiveBlocks(), 0);
  }
  static double Number(const KFbxPropertyStore* page, int id) {
    // A start value no test writes, so a failed read cannot pass for an expected number.
    double value = -99.0;
    EXPECT_TRUE(page->GetValue(id, &value, eKFbxNumber));
    return value;
  }
};

TEST_F(KFbxPropertyStoreTest, TypePageAndTypedProperties) {
  EXPECT_EQ(numberType.GetType(), eKFbxNumber);
  EXPECT_STREQ(vectorType.GetName(), "Lcl Translation");
  EXPECT_EQ(classPage->GetTypeCode(translation), eKFbxVector);  // read through the type page
  EXPECT_EQ(classPage->GetDataTypePage(translation), vectorType.GetPage());
  EXPECT_STREQ(first->GetName(translation), "Lcl Translation");
  EXPECT_EQ(first->GetTypeCode(mode), eKFbxEnum);
  EXPECT_EQ(first->GetRecordCount(), 0);  // an untouched object costs an empty page
  EXPECT_EQ(first->Resolve(visibility) != nullptr, true);
  // holder receives the page that really has the record: first owns none, so it is the class page.
  KFbxPropertyStore* holder = nullptr;
  first->Resolve(visibility, &holder);
  EXPECT_EQ(holder, classPage);
}

TEST_F(KFbxPropertyStoreTest, ValuesWrittenOverriddenAndReverted) {
  const double one = 1.0, two = 2.0;
  // The new value equals the inherited 1.0, so nothing is stored and the result is false.
  EXPECT_FALSE(first->SetValue(visibility, &one, eKFbxNumber));  // already inherited
  EXPECT_FALSE(first->Holds(visibility));
  const int32_t integerOne = 1;
  EXPECT_FALSE(first->SetValue(visibility, &integerOne, eKFbxInteger));  // 1.0 read as Integer is 1
  EXPECT_FALSE(first->Holds(visibility));

  EXPECT_TRUE(first->SetValue(visibility, &two, eKFbxNumber));
  EXPECT_TRUE(first->Holds(visibility));
  EXPECT_EQ(Number(first, visibility), 2.0);
  EXPECT_EQ(Number(second, visibility), 1.0);
  EXPECT_EQ(Number(classPage, visibility), 1.0);
  EXPECT_TRUE(second->IsValueInherited(visibility));
  EXPECT_FALSE(first->IsValueInherited(visibility));
  // GetOriginValue reads beneath the override: first itself reads 2.0, while the value it would
  // inherit is still 1.0.
  double origin = 0.0;
  EXPECT_TRUE(first->GetOriginValue(visibility, &origin, eKFbxNumber));
  EXPECT_EQ(origin, 1.0);

  // The result is true because the value does change, from 2.0 to 1.0, yet this is reached by
  // dropping the record rather than by storing 1.0 in it.
  EXPECT_TRUE(first->SetValue(visibility, &one, eKFbxNumber));  // the inherited value again
  EXPECT_FALSE(first->Holds(visibility));
  EXPECT_EQ(Number(first, visibility), 1.0);

  // A failed write still leaves the object page holding a copy of the inherited value.
  const double matrix[16] = {1.0};
  EXPECT_FALSE(first->SetValue(translation, matrix, eKFbxMatrix));
  EXPECT_TRUE(first->Holds(translation));
  EXPECT_FALSE(first->IsValueInherited(translation));

  // Releasing an overriding record removes only the override.
  EXPECT_TRUE(second->SetValue(visibility, &two, eKFbxNumber));
  EXPECT_TRUE(second->ReleaseRecord(visibility));
  EXPECT_EQ(Number(second, visibility), 1.0);
}

TEST_F(KFbxPropertyStoreTest, FlagsWrittenOverriddenAndReverted) {
  EXPECT_EQ(first->GetFlags(visibility) & eKFbxKeyable, eKFbxKeyable);
  EXPECT_TRUE(first->SetFlags(visibility, eKFbxKeyable, false));
  EXPECT_EQ(first->GetFlags(visibility) & eKFbxKeyable, 0);
  EXPECT_EQ(classPage->GetFlags(visibility) & eKFbxKeyable, eKFbxKeyable);
  EXPECT_EQ(second->GetFlags(visibility) & eKFbxKeyable, eKFbxKeyable);
  EXPECT_FALSE(first->IsFlagInherited(visibility, eKFbxKeyable));
  EXPECT_TRUE(first->SetFlags(visibility, eKFbxKeyable, true));
  EXPECT_FALSE(first->Holds(visibility));  // the override went away
  EXPECT_TRUE(first->IsFlagInherited(visibility, eKFbxKeyable));

  // Unlike SetValue, SetFlags returns true when there is nothing to change.
  EXPECT_TRUE(second->SetFlags(translation, eKFbxConcealed, false));  // already clear above
  EXPECT_FALSE(second->Holds(translation));

  // False detaches the flag from the parent's and true attaches it again. As the record then holds
  // nothing else, it goes away.
  EXPECT_TRUE(second->SetFlagsInherited(mode, eKFbxUiH, false));
  EXPECT_FALSE(second->IsFlagInherited(mode, eKFbxUiH));
  EXPECT_TRUE(second->IsFlagInherited(mode, eKFbxUiH, true) == false);
  EXPECT_TRUE(second->SetFlagsInherited(mode, eKFbxUiH, true));
  EXPECT_FALSE(second->Holds(mode));
}

TEST_F(KFbxPropertyStoreTest, SharedDefinitionsEnumerationsAndLimits) {
  // Labels, enumeration texts and limits belong to the shared definition, so a write through one
  // object page is read through the other.
  EXPECT_TRUE(first->SetLabel(visibility, "Visible"));
  EXPECT_STREQ(second->GetLabel(visibility), "Visible");  // shared by every object
  // AddEnumValue returns the new index, or -1 for a text already in the list. Case counts: "B" is
  // a duplicate of index 1, while "b" becomes index 2.
  EXPECT_EQ(first->AddEnumValue(mode, "A"), 0);
  EXPECT_EQ(first->AddEnumValue(mode, "B"), 1);
  EXPECT_EQ(second->AddEnumValue(mode, "B"), -1);
  EXPECT_EQ(second->AddEnumValue(mode, "b"), 2);
  EXPECT_STREQ(classPage->GetEnumValue(mode, 2), "b");
  EXPECT_EQ(classPage->GetEnumValue(mode, 3), nullptr);
  EXPECT_EQ(classPage->AddEnumValue(visibility, "x"), -1);  // not an enumeration
  EXPECT_EQ(classPage->GetEnumValue(visibility, 0), nullptr);

  const double low = -1.5;
  EXPECT_TRUE(first->SetLimit(visibility, 0, &low, eKFbxNumber));
  double read = 0.0;
  EXPECT_TRUE(second->GetLimit(visibility, 0, &read, eKFbxNumber));
  EXPECT_EQ(read, -1.5);
  EXPECT_FALSE(first->HasLimit(visibility, 2));
  // Text values are not plain storage: a limit slot refuses them.
  KString text("z");
  EXPECT_FALSE(first->SetLimit(name, 0, &text, eKFbxString));
  EXPECT_FALSE(first->HasLimit(name, 0));
  const int blob = classPage->AddProperty(0, "Data", eKFbxBlob);
  const int distance = classPage->AddProperty(0, "Length", eKFbxDistance);
  const int date = classPage->AddProperty(0, "When", eKFbxDateTime);
  for (int id : {blob, distance, date}) {
    EXPECT_FALSE(first->SetLimit(id, 2, &low, eKFbxNumber)) << id;
    EXPECT_FALSE(first->HasLimit(id, 2)) << id;
  }
}

TEST_F(KFbxPropertyStoreTest, TreeAndIdIteration) {
  const int child = classPage->AddProperty(translation, "X", eKFbxNumber);
  // Both -1 and 0 start the walk at the first property, because id 0 is the root and is passed
  // over.
  EXPECT_EQ(first->NextId(-1), first->NextId(0));
  EXPECT_EQ(first->NextId(0), visibility);
  EXPECT_EQ(first->FirstChild(translation), child);
  EXPECT_EQ(first->NextSibling(visibility), translation);
  EXPECT_TRUE(first->IsChildOf(child, translation));
  EXPECT_TRUE(first->IsDescendantOf(child, 0));
  EXPECT_TRUE(first->IsDescendantOf(child, translation));
  EXPECT_FALSE(first->IsDescendantOf(child, mode));
  // first now has its own record for the child, but the child's place in the tree is unchanged and
  // its value still resolves to the class page's.
  first->OwnRecord(child);
  EXPECT_TRUE(first->IsChildOf(child, translation));
  EXPECT_EQ(first->ResolveValue(child), classPage->ResolveValue(child));
  EXPECT_EQ(first->IdBound(), child + 1);
  // Walks the merged set of ids: the class page has six records here, the root, four properties
  // and X, so five are counted. The record first owns for X must not count twice.
  int count = 0;
  for (int id = first->NextId(0); id != -1; id = first->NextId(id))
    ++count;
  EXPECT_EQ(count, classPage->GetRecordCount() - 1);  // every id but the root
}

TEST_F(KFbxPropertyStoreTest, NameLookupAndIndex) {
  const int top = classPage->AddProperty(0, "Top", eKFbxUndefined);
  const int mid = classPage->AddProperty(top, "Mid", eKFbxUndefined);
  const int leaf = classPage->AddProperty(mid, "Leaf", eKFbxNumber);
  // Each part of the path is searched below the one before it, so a missing first part ends the
  // search even though Mid and Leaf exist.
  EXPECT_EQ(first->FindPath(0, "Top|Mid|Leaf", "|", nullptr, true), leaf);
  EXPECT_EQ(first->FindPath(0, "Nope|Mid|Leaf", "|", nullptr, true), -1);
  // The last argument asks for matching case; a type page, if given, must match as well as the
  // name.
  EXPECT_EQ(first->FindChild(0, "visibility", nullptr, false), visibility);
  EXPECT_EQ(first->FindChild(0, "visibility", nullptr, true), -1);
  EXPECT_EQ(first->FindChild(0, "Visibility", vectorType.GetPage(), true), -1);
  EXPECT_EQ(first->FindChild(0, "Visibility", numberType.GetPage(), true), visibility);

  first->BuildNameIndex();
  first->BuildNameIndex();                                           // does not nest
  EXPECT_EQ(first->FindChild(0, "visibility", nullptr, false), -1);  // the index is exact
  EXPECT_EQ(first->FindChild(0, "Visibility", nullptr, false), visibility);
  // One EndNameIndex undoes both builds, and the search that can ignore case is back.
  first->EndNameIndex();
  EXPECT_EQ(first->FindChild(0, "visibility", nullptr, false), visibility);
}

TEST_F(KFbxPropertyStoreTest, PromotionBuildsTheClassPage) {
  KFbxPropertyStore* cameraClass = KFbxPropertyStore::CreateType("KFbxCamera", 0);
  KFbxPropertyStore* firstCamera = KFbxPropertyStore::CreateDerived(cameraClass);
  // A property added to a derived page stays there until Promote moves it, with its value and
  // flags, to the parent. Afterwards the camera page is empty and reads 50.0 through its class.
  const int focal = firstCamera->AddProperty(0, "FocalLength", eKFbxNumber);
  const double fifty = 50.0;
  firstCamera->SetValue(focal, &fifty, eKFbxNumber, false);
  firstCamera->SetFlags(focal, eKFbxKeyable, true, false);
  EXPECT_FALSE(cameraClass->Holds(focal));

  firstCamera->Promote();
  EXPECT_EQ(firstCamera->GetRecordCount(), 0);
  EXPECT_TRUE(cameraClass->Holds(focal));
  EXPECT_EQ(Number(firstCamera, focal), 50.0);
  EXPECT_EQ(Number(cameraClass, focal), 50.0);
  EXPECT_EQ(firstCamera->GetFlags(focal) & eKFbxKeyable, eKFbxKeyable);
  EXPECT_STREQ(cameraClass->GetName(focal), "FocalLength");
  cameraClass->Promote();  // no parent: nothing
  firstCamera->Release();
  cameraClass->Release();
}

TEST_F(KFbxPropertyStoreTest, ReleasingTheClassPageLeavesEveryReadUnchanged) {
  const double five = 5.0;
  // first overrides the value and second the flag, so each page has one part of its own and one
  // that comes from the class page.
  first->SetValue(visibility, &five, eKFbxNumber);
  second->SetFlags(visibility, eKFbxKeyable, false);
  classPage->AddEnumValue(mode, "On");
  struct Snapshot {
    double visibility;
    uint16_t flags;
    // A copy of the text, so the comparison does not depend on a pointer into a page that is
    // released.
    std::string name;
    int code;
    double translation[3];
  };
  auto take = [&](KFbxPropertyStore* page) {
    Snapshot s{};
    page->GetValue(visibility, &s.visibility, eKFbxNumber);
    s.flags = page->GetFlags(visibility);
    s.name = page->GetName(translation);
    s.code = page->GetTypeCode(translation);
    page->GetValue(translation, s.translation, eKFbxVector);
    return s;
  };
  const Snapshot beforeFirst = take(first), beforeSecond = take(second);
  // Released before the pages that derive from it, the reverse of the usual order. They lose their
  // parent and must answer from records of their own: first still reads 5.0 and second 1.0.
  classPage->Release();
  // Keeps TearDown from releasing the page twice.
  classPage = nullptr;
  for (auto [page, before] : {std::pair{first, beforeFirst}, std::pair{second, beforeSecond}}) {
    EXPECT_EQ(page->GetParent(), nullptr);
    const Snapshot after = take(page);
    EXPECT_EQ(after.visibility, before.visibility);
    EXPECT_EQ(after.flags, before.flags);
    EXPECT_EQ(after.name, before.name);
    EXPECT_EQ(after.code, before.code);
    EXPECT_EQ(after.translation[2], before.translation[2]);
  }
  EXPECT_EQ(first->GetFlags(visibility) & eKFbxKeyable, eKFbxKeyable);
  EXPECT_EQ(second->GetFlags(visibility) & eKFbxKeyable, 0);
  // Copies carry name and type only.
  EXPECT_EQ(first->GetEnumCount(mode), 0);
}
TEST_F(KFbxPropertyStoreTest, ConnectionsLiveInTheObjectPagesOnly) {
  // A connection needs a point at both ends, so first and second each get a record, while the
  // class page stays untouched.
  EXPECT_TRUE(first->ConnectSource(visibility, second, translation, 0));
  EXPECT_TRUE(first->Holds(visibility));
  EXPECT_TRUE(second->Holds(translation));
  EXPECT_NE(first->GetOwnPoint(visibility), nullptr);
  EXPECT_EQ(classPage->GetSourceCount(visibility), 0);
  EXPECT_EQ(classPage->GetDestinationCount(translation), 0);
  EXPECT_EQ(classPage->GetRecordCount(), 5);  // root and four properties, unchanged
  EXPECT_TRUE(first->IsConnectedSource(visibility, second, translation));
  // An end is a page together with an id; the class page has the same id but is not the source.
  EXPECT_FALSE(first->IsConnectedSource(visibility, classPage, translation));
  ASSERT_EQ(first->GetSourceCount(visibility), 1);
  KFbxPropertyStore* page = nullptr;
  int id = -1;
  ASSERT_TRUE(first->GetSource(visibility, nullptr, 0, &page, &id));
  EXPECT_EQ(page, second);
  EXPECT_EQ(id, translation);
  ASSERT_TRUE(second->GetDestination(translation, nullptr, 0, &page, &id));
  EXPECT_EQ(page, first);
  EXPECT_EQ(id, visibility);
  // The value is still inherited: the record holds only the point.
  EXPECT_TRUE(first->IsValueInherited(visibility));

  EXPECT_TRUE(first->DisconnectSource(visibility, second, translation));
  EXPECT_EQ(first->GetSourceCount(visibility), 0);
  EXPECT_FALSE(first->DisconnectSource(visibility, second, translation));
  // A released record takes its connections with it.
  EXPECT_TRUE(first->ConnectSource(visibility, second, name, 0));
  EXPECT_TRUE(second->ReleaseRecord(name));  // only the override with the point goes
  EXPECT_EQ(first->GetSourceCount(visibility), 0);
  EXPECT_STREQ(second->GetName(name), "Label");
}
TEST_F(KFbxPropertyStoreTest, FlagLettersOfPropertyRecords) {
  // Each flag has a letter: A for Keyable, + for CurveBound, U for CustomMade, H for Concealed,
  // written in that order.
  EXPECT_STREQ(KFbxComposeFlagText(eKFbxKeyable | eKFbxCurveBound | eKFbxCustomMade | eKFbxConcealed).Text(), "A+UH");
  EXPECT_STREQ(KFbxComposeFlagText(eKFbxCurveBound | eKFbxConcealed).Text(), "H");  // + only after A
  EXPECT_STREQ(KFbxComposeFlagText(0).Text(), "");
  KFbxApplyFlagText(first, mode, "A+U");
  EXPECT_EQ(first->GetFlags(mode) & (eKFbxKeyable | eKFbxCurveBound | eKFbxCustomMade | eKFbxConcealed),
            eKFbxKeyable | eKFbxCurveBound | eKFbxCustomMade);
  KFbxApplyFlagText(first, visibility, "A");  // Keyable already set above: nothing changes
  EXPECT_FALSE(first->Holds(visibility));
  // An empty text clears the flags set above. That is the inherited state again, so the record
  // goes.
  KFbxApplyFlagText(first, mode, "");
  EXPECT_EQ(first->GetFlags(mode), 0);
  EXPECT_FALSE(first->Holds(mode));
}
TEST_F(KFbxPropertyStoreTest, ReferencesForwardToTheirPage) {
  // A reference without a page gives empty results to these reads and false to these writes.
  KFbxPropertyRef none;
  EXPECT_STREQ(none.GetName(), "");
  EXPECT_EQ(none.GetTypeCode(), 0);
  EXPECT_FALSE(none.SetLabel("x"));
  EXPECT_FALSE(none.GetParent().IsValid());
  EXPECT_EQ(none.GetDataType().id, -1);
  EXPECT_FALSE(none.Promote());

  KFbxPropertyRef root{first, 0};
  KFbxPropertyRef found = root.Find("Lcl Translation", true);
  ASSERT_TRUE(found.IsValid());
  EXPECT_EQ(found.GetTypeCode(), eKFbxVector);
  EXPECT_EQ(found.GetDataType().store, vectorType.GetPage());
  EXPECT_TRUE(found.IsChildOf(root));
  EXPECT_FALSE(found.IsChildOf(KFbxPropertyRef{second, 0}));  // another page
  EXPECT_EQ(found.GetParent(), root);
  EXPECT_EQ(root.GetFirstChild().id, visibility);
  EXPECT_EQ(KFbxPropertyRef({first, visibility}).GetSibling().id, translation);

  KFbxPropertyRef child = found.CreateChild("Extra", numberType.GetPage());
  ASSERT_TRUE(child.IsValid());
  EXPECT_TRUE(child.IsDescendantOf(root));
  const double three = 3.0;
  EXPECT_TRUE(child.SetValue(&three, eKFbxNumber));
  double read = 0.0;
  EXPECT_TRUE(child.GetValue(&read, eKFbxNumber));
  EXPECT_EQ(read, 3.0);
  KFbxPropertyRef other{second, visibility};
  EXPECT_TRUE(child.ConnectSource(other));
  EXPECT_EQ(child.GetSourceCount(), 1);
  EXPECT_EQ(child.GetSource(nullptr, 0), other);
  EXPECT_EQ(other.GetDestination(nullptr, 0), child);
  // Release clears the reference itself and also removes the point at the other end, so second no
  // longer has a destination.
  child.Release();
  EXPECT_FALSE(child.IsValid());
  EXPECT_EQ(other.GetDestinationCount(), 0);
}
TEST_F(KFbxPropertyStoreTest, BulkTeardownDropsPointsWithoutEvents) {
  KFbxPropertyStore* a = KFbxPropertyStore::CreateDerived(classPage);
  KFbxPropertyStore* b = KFbxPropertyStore::CreateDerived(classPage);
  // Joined in both directions, so whichever page goes first is still a partner of the other.
  ASSERT_TRUE(a->ConnectSource(visibility, b, visibility, 0));
  ASSERT_TRUE(b->ConnectSource(translation, a, translation, 0));
  // Both pages go away together: no point reaches the other one, which may
  // already be gone.
  KFbxSetBulkTeardown(true);
  a->Release();
  b->Release();
  // The setting is global; it has to be off again before TearDown releases its own pages. The
  // block count there also shows that the dropped points were freed.
  KFbxSetBulkTeardown(false);
}
}  // namespace
