/*
 * Tests the criteria that select connected properties and objects. One test builds a random graph
 * and compares what each criterion selects with a plain filter over a recorded list; the others
 * pin down caching, equality, masks, combination and short-circuiting. A root property stands for
 * its object in class criteria, while other properties are matched by the property criterion.
 * Criteria are reference counted: a combined criterion holds its parts, and each test releases the
 * references it obtained itself. The class handles are shared statics that SetUp fills for the
 * current manager, so they are valid only while it lives.
 */
#include "interchange/base/objects/KFbxMatchCriterion.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/objects/KFbxObject.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

namespace {

// Three test classes: KitBase, KitDerived (from KitBase), KitOther.
template <int N> class KitClassed : public KFbxObject {
public:
  // One handle for each N, as every instance of the template has its own static. It is assigned
  // anew whenever a manager registers the classes.
  static KFbxClassHandle& Class() {
    static KFbxClassHandle handle;
    return handle;
  }
  KFbxClassHandle GetClassId() const override { return Class(); }
  KitClassed(KFbxKitManager* manager, const char* name) : KFbxObject(manager, name) {}
};
using KitBase = KitClassed<0>;
using KitDerived = KitClassed<1>;
using KitOther = KitClassed<2>;

class KFbxMatchCriterionTest : public ::testing::Test {
protected:
  void SetUp() override {
    manager = KFbxKitManager::Create();
    ASSERT_NE(manager, nullptr);
    // KitBase has to be registered before KitDerived, which passes its handle as the parent class.
    KitBase::Class() = manager->RegisterClass("KitBase", KFbxObject::ClassId(), &KFbxCreateObjectOf<KitBase>);
    KitDerived::Class() = manager->RegisterClass("KitDerived", KitBase::Class(), &KFbxCreateObjectOf<KitDerived>);
    KitOther::Class() = manager->RegisterClass("KitOther", KFbxObject::ClassId(), &KFbxCreateObjectOf<KitOther>);
  }
  void TearDown() override { manager->Destroy(); }

  KFbxKitManager* manager = nullptr;
};

// One recorded source of a hub, as the brute-force filter sees it.
struct Entry {
  KFbxProperty property;
  int kind;  // 0 base, 1 derived, 2 other
  // True when the source is the object's root property, false for its "Plain" property.
  bool root;
  // The normalised type, which can differ from the one passed to ConnectSrcProperty.
  int type;  // as stored
};

TEST_F(KFbxMatchCriterionTest, CriteriaSelectExactlyWhatABruteForceFilterSelects) {
  // A fixed seed gives the same graph on each run, so a failure can be repeated.
  std::mt19937 random(2024);
  const KFbxClassHandle classes[] = {KitBase::Class(), KitDerived::Class(), KitOther::Class()};
  std::vector<KFbxObject*> hubs;
  for (int i = 0; i < 6; ++i)
    hubs.push_back(manager->CreateObject(KitOther::Class(), "hub"));
  // One list for each hub, filled in the order of connection. The queries below must return the
  // sources in this same order.
  std::vector<std::vector<Entry>> expected(hubs.size());
  // Some of these values set bits in just one of the two groups that typeIn tests, or none, so
  // normalisation is exercised as well.
  const int types[] = {0, 0x1, 0x2, 0x8, 0x10, 0x9, 0x12, 0x5};
  for (int i = 0; i < 300; ++i) {
    int kind = int(random() % 3);
    KFbxObject* object = manager->CreateObject(classes[kind], "node");
    ASSERT_NE(object, nullptr);
    KFbxProperty plain = KFbxProperty::CreateOnObject(object, KFbxGetBuiltInDataType(eDTNumber), "Plain");
    // Makes one to three connections: a draw of 2 runs for c = 2, 1, 0.
    for (int c = int(random() % 3); c >= 0; --c) {
      size_t hub = random() % hubs.size();
      int type = types[random() % 8];
      bool root = random() % 4 != 0;
      KFbxProperty source = root ? object->RootProperty() : plain;
      // The same source may be drawn twice for one hub. Each connection then has its own entry in
      // the list and must be counted separately.
      ASSERT_TRUE(hubs[hub]->RootProperty().ConnectSrcProperty(source, type));
      expected[hub].push_back({source, kind, root, KFbxProperty::NormaliseConnectionType(type)});
    }
  }

  // Pairs a way to build a criterion with a predicate written independently of it, which says what
  // the criterion should select.
  struct Case {
    const char* name;
    std::function<KFbxMatchCriterion*()> make;
    std::function<bool(const Entry&)> select;
  };
  auto isBase = [](const Entry& e) { return e.root && e.kind != 2; };
  // A type has two groups of bits, 0x3 and 0x1C, and must share a bit with the mask in both. With
  // mask 0x1D, type 0x9 passes through 0x1 and 0x8, while 0x12 fails because only 0x10 is left.
  auto typeIn = [](const Entry& e, int mask) { return (e.type & mask & 0x3) && (e.type & mask & 0x1C); };
  // A connection type that names bits of one group leaves the other group open. That is why the
  // predicate for 0x1 uses 0x1 | 0x1C and the one for 0x8 uses 0x3 | 0x8.
  const Case cases[] = {
      {"all", [] { return KFbxMatchCriterion::CreateAny(); }, [](const Entry&) { return true; }},
      {"class", [] { return KFbxMatchCriterion::CreateClass(KitBase::Class()); }, isBase},
      {"exact", [] { return KFbxMatchCriterion::CreateExactClass(KitBase::Class()); },
       [](const Entry& e) { return e.root && e.kind == 0; }},
      {"property", [] { return KFbxMatchCriterion::CreateProperty(); }, [](const Entry& e) { return !e.root; }},
      {"type 0x1", [] { return KFbxMatchCriterion::CreateConnectionType(0x1); },
       [&](const Entry& e) { return typeIn(e, 0x1 | 0x1C); }},
      {"type 0x8", [] { return KFbxMatchCriterion::CreateConnectionType(0x8); },
       [&](const Entry& e) { return typeIn(e, 0x3 | 0x8); }},
      {"derived and type 0x10",
       [] {
         KFbxMatchCriterion* a = KFbxMatchCriterion::CreateClass(KitDerived::Class());
         KFbxMatchCriterion* b = KFbxMatchCriterion::CreateConnectionType(0x10);
         // The flag picks the operation: false for and, true for or. The result holds its own
         // references, so both parts can be released at once.
         KFbxMatchCriterion* c = KFbxMatchCriterion::CreateAndOr(a, false, b);
         a->Release();
         b->Release();
         return c;
       },
       [&](const Entry& e) { return e.root && e.kind == 1 && typeIn(e, 0x3 | 0x10); }},
      {"exact derived or property",
       [] {
         KFbxMatchCriterion* a = KFbxMatchCriterion::CreateExactClass(KitDerived::Class());
         KFbxMatchCriterion* b = KFbxMatchCriterion::CreateProperty();
         KFbxMatchCriterion* c = KFbxMatchCriterion::CreateAndOr(a, true, b);
         a->Release();
         b->Release();
         return c;
       },
       [](const Entry& e) { return (e.root && e.kind == 1) || !e.root; }},
      {"not base",
       [] {
         // A not over the class criterion also selects the plain properties, since these never
         // match a class.
         KFbxMatchCriterion* a = KFbxMatchCriterion::CreateClass(KitBase::Class());
         KFbxMatchCriterion* c = KFbxMatchCriterion::CreateNot(a, false);
         a->Release();
         return c;
       },
       [&](const Entry& e) { return !isBase(e); }},
      {"other and not type 0x2",
       [] {
         KFbxMatchCriterion* a = KFbxMatchCriterion::CreateClass(KitOther::Class());
         KFbxMatchCriterion* t = KFbxMatchCriterion::CreateConnectionType(0x2);
         // The not is itself a part of the and below, so this case covers nesting two levels deep.
         KFbxMatchCriterion* n = KFbxMatchCriterion::CreateNot(t, false);
         KFbxMatchCriterion* c = KFbxMatchCriterion::CreateAndOr(a, false, n);
         a->Release();
         t->Release();
         n->Release();
         return c;
       },
       [&](const Entry& e) { return e.root && e.kind == 2 && !typeIn(e, 0x2 | 0x1C); }},
  };

  for (const Case& c : cases) {
    for (size_t h = 0; h < hubs.size(); ++h) {
      std::vector<KFbxProperty> want;
      std::vector<KFbxObject*> wantObjects;
      for (const Entry& e : expected[h]) {
        if (!c.select(e)) continue;
        want.push_back(e.property);
        // The object query returns owners and covers root properties only, so plain properties are
        // left out of this list.
        if (e.root) wantObjects.push_back(e.property.GetOwnerObject());
      }
      // Built afresh for each hub, as the reference is released at the end of the round.
      KFbxMatchCriterion* criteria = c.make();
      ASSERT_NE(criteria, nullptr);
      KFbxProperty hub = hubs[h]->RootProperty();
      // Through the property page's filtered view (the handle interface).
      ASSERT_EQ(hub.GetSrcPropertyCount(criteria), int(want.size())) << c.name << " hub " << h;
      for (size_t i = 0; i < want.size(); ++i)
        ASSERT_EQ(hub.GetSrcProperty(criteria, int(i)), want[i]) << c.name << " #" << i;
      // Through the object query with criteria.
      ASSERT_EQ(hub.CountSourceObjects(nullptr, criteria), int(wantObjects.size())) << c.name;
      for (size_t i = 0; i < wantObjects.size(); ++i)
        ASSERT_EQ(hub.GetSourceObject(nullptr, int(i), criteria), wantObjects[i]) << c.name;
      // The hub's filter cache is emptied while the criterion is still alive, and only then is the
      // criterion released.
      hub.DropFilterCache();
      criteria->Release();
    }
  }
}

TEST_F(KFbxMatchCriterionTest, CachedClassCriteriaAreSharedAndCounted) {
  KFbxClassMatch* first = KFbxClassMatch::GetCached(KitBase::Class());
  // This count already includes the reference that the first call handed out.
  int32_t count = first->GetReferenceCount();
  KFbxClassMatch* second = KFbxClassMatch::GetCached(KitBase::Class());
  EXPECT_EQ(first, second);
  // A cached criterion is shared, yet every call adds a reference that the caller has to release.
  EXPECT_EQ(second->GetReferenceCount(), count + 1);
  EXPECT_NE(KFbxClassMatch::GetCached(KitOther::Class()), first);
  KFbxClassMatch::GetCached(KitOther::Class())->Release();
  KFbxClassMatch::GetCached(KitOther::Class())->Release();
  first->Release();
  second->Release();
  // Both references taken above are back, which leaves one fewer than when the count was read.
  EXPECT_EQ(first->GetReferenceCount(), count - 1);
}

TEST_F(KFbxMatchCriterionTest, EqualityAndEdgeCases) {
  KFbxClassMatch* a = KFbxMatchCriterion::CreateClass(KitBase::Class());
  KFbxClassMatch* b = KFbxMatchCriterion::CreateClass(KitBase::Class());
  KFbxExactClassMatch* exact = KFbxMatchCriterion::CreateExactClass(KitBase::Class());
  // Equality goes by kind and class, not by address: two separate criteria for one class are
  // equal, but a class and an exact class criterion are not, in either direction.
  EXPECT_TRUE(a->IsEqual(b));
  EXPECT_FALSE(a->IsEqual(exact));
  EXPECT_FALSE(exact->IsEqual(a));

  KFbxConnectionTypeCriteria* all = KFbxMatchCriterion::CreateConnectionType(0);
  KFbxConnectionTypeCriteria* four = KFbxMatchCriterion::CreateConnectionType(0x4);
  // An empty group is opened fully. So 0 becomes 0x1F, all bits of both groups, and 0x4 becomes
  // 0x4 | 0x3 = 0x7.
  EXPECT_EQ(all->GetMask(), 0x1Fu);
  EXPECT_EQ(four->GetMask(), 0x7u);
  KFbxProperty none;
  // Only the type matters here, so an empty handle will do. Against mask 0x7, 0x6 has 0x2 and 0x4,
  // one bit in each group; 0xA keeps just 0x2 and fails.
  EXPECT_TRUE(four->MatchConnection(none, 0x6));
  EXPECT_FALSE(four->MatchConnection(none, 0xA));
  EXPECT_TRUE(all->MatchConnection(none, 0x11));
  // Even the full mask refuses 0x10, which has no bit in the 0x3 group.
  EXPECT_FALSE(all->MatchConnection(none, 0x10));

  KFbxObject* object = manager->CreateObject(KitDerived::Class(), "x");
  KFbxProperty plain = KFbxProperty::CreateOnObject(object, KFbxGetBuiltInDataType(eDTNumber), "p");
  KFbxPropertyCriteria* property = KFbxMatchCriterion::CreateProperty();
  EXPECT_FALSE(property->Match(object->RootProperty()));
  EXPECT_TRUE(property->Match(plain));
  EXPECT_TRUE(a->Match(object->RootProperty()));
  // The object is a KitDerived: the class criterion accepts derived classes, the exact one does
  // not.
  EXPECT_FALSE(exact->Match(object->RootProperty()));

  KFbxMatchCriterion* every = KFbxMatchCriterion::CreateAny();
  KFbxMatchCriterion* nothing = KFbxMatchCriterion::CreateNot(every, false);
  EXPECT_FALSE(nothing->Match(object->RootProperty()));
  EXPECT_FALSE(nothing->Match(plain));
  EXPECT_EQ(nothing->GetKindTag(), 2488825019u);
  // One reference belongs to the test, the other to the not.
  EXPECT_EQ(every->GetReferenceCount(), 2);  // held by the not
  // The release order is free: "every" stays alive through the reference of "nothing" until that
  // one goes.
  for (KFbxMatchCriterion* c :
       std::initializer_list<KFbxMatchCriterion*>{a, b, exact, all, four, property, every, nothing})
    c->Release();
}

// A criteria that answers as told and counts how often it was asked.
class KitCountingCriteria : public KFbxMatchCriterion {
public:
  explicit KitCountingCriteria(bool answer) : mAnswer(answer) {}
  bool Match(const KFbxProperty&) const override {
    // Match and MatchConnection share this counter, so a test can tell whether the criterion was
    // consulted in either way.
    ++asked;
    return mAnswer;
  }
  bool MatchConnection(const KFbxProperty&, int) const override {
    ++asked;
    return mAnswer;
  }
  // Mutable because both matching methods are const.
  mutable int asked = 0;

private:
  bool mAnswer;
};

TEST_F(KFbxMatchCriterionTest, KindsCombineBlockAndShortCircuit) {
  KFbxObject* base = manager->CreateObject(KitBase::Class(), "base");
  KFbxObject* derived = manager->CreateObject(KitDerived::Class(), "derived");
  KFbxProperty plain = KFbxProperty::CreateOnObject(base, KFbxGetBuiltInDataType(eDTNumber), "p");

  KFbxClassMatch* baseClass = KFbxMatchCriterion::CreateClass(KitBase::Class());
  KFbxClassMatch* baseClassToo = KFbxMatchCriterion::CreateClass(KitBase::Class());
  KFbxExactClassMatch* exactBase = KFbxMatchCriterion::CreateExactClass(KitBase::Class());
  KFbxMatchCriterion* any = KFbxMatchCriterion::CreateAny();
  KFbxMatchCriterion* anyToo = KFbxMatchCriterion::CreateAny();
  // The second argument makes the not a blocked one, which refuses everything. The plain not
  // beside it merely inverts its inner criterion.
  KFbxMatchCriterion* blocked = KFbxMatchCriterion::CreateNot(any, true);
  KFbxMatchCriterion* notAny = KFbxMatchCriterion::CreateNot(any, false);
  KFbxMatchCriterion* blockedToo = KFbxMatchCriterion::CreateNot(anyToo, true);

  // Class criteria recognise an object by its root property alone, so a plain property of a
  // KitBase object fails, and so does an invalid handle.
  const struct {
    const char* name;
    KFbxMatchCriterion* criteria;
    KFbxProperty what;
    bool matches;
  } cases[] = {
      {"class, base root", baseClass, base->RootProperty(), true},
      {"class, derived root", baseClass, derived->RootProperty(), true},
      {"class, plain property of its object", baseClass, plain, false},
      {"class, invalid handle", baseClass, KFbxProperty(), false},
      {"exact, base root", exactBase, base->RootProperty(), true},
      {"exact, derived root", exactBase, derived->RootProperty(), false},
      {"blocked not of any", blocked, plain, false},
      {"blocked not of any, root", blocked, base->RootProperty(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.criteria->Match(c.what), c.matches);
    // None of these kinds looks at the connection type, so both calls must agree.
    EXPECT_EQ(c.criteria->MatchConnection(c.what, 2), c.matches);
  }
  // A blocked not refuses what the plain not of its inner would refuse anyway,
  // and what it would accept: the inner's answer does not matter.
  KitCountingCriteria* refuses = KFbxNew<KitCountingCriteria>(false);
  KFbxMatchCriterion* blockedRefusal = KFbxMatchCriterion::CreateNot(refuses, true);
  EXPECT_FALSE(blockedRefusal->Match(plain));
  // The blocked not decides without consulting its inner criterion.
  EXPECT_EQ(refuses->asked, 0);

  EXPECT_TRUE(baseClass->IsEqual(baseClassToo));
  EXPECT_FALSE(any->IsEqual(anyToo));
  // An "any" criterion is not equal even to itself, so equality cannot be used to recognise it.
  EXPECT_FALSE(any->IsEqual(any));
  EXPECT_FALSE(blocked->IsEqual(notAny));
  EXPECT_FALSE(blocked->IsEqual(blockedToo));  // the inner "any" criteria are never equal
  EXPECT_FALSE(baseClass->IsEqual(nullptr));

  // And: a failing left side leaves the right side unasked; or: a matching one.
  KitCountingCriteria* right = KFbxNew<KitCountingCriteria>(true);
  KFbxMatchCriterion* andCriteria = KFbxMatchCriterion::CreateAndOr(refuses, false, right);
  EXPECT_FALSE(andCriteria->Match(plain));
  EXPECT_FALSE(andCriteria->MatchConnection(plain, 2));
  EXPECT_EQ(right->asked, 0);
  KFbxMatchCriterion* orCriteria = KFbxMatchCriterion::CreateAndOr(right, true, refuses);
  // The and above has already asked this criterion, so the check compares with the present count,
  // not with zero.
  const int refusesAsked = refuses->asked;
  // The left side matches, which settles the or before the right side is reached.
  EXPECT_TRUE(orCriteria->Match(plain));
  EXPECT_EQ(refuses->asked, refusesAsked);

  // The filter interface: a point without property matches nothing.
  // The property kind accepts an invalid handle when asked directly.
  KFbxPropertyCriteria* property = KFbxMatchCriterion::CreateProperty();
  EXPECT_TRUE(property->Match(KFbxProperty()));
  EXPECT_FALSE(baseClass->Match(KFbxProperty()));
  // A null pointer selects the overload of the filter interface, unlike the invalid handle above,
  // which is still a KFbxProperty.
  EXPECT_FALSE(property->Match(nullptr));
  EXPECT_FALSE(property->MatchConnection(nullptr, 2));
  property->Release();

  // Gives back the test's own reference to each criterion. Inner ones last until the criteria that
  // hold them are gone, so the order in the list does not matter.
  for (KFbxMatchCriterion* c :
       std::initializer_list<KFbxMatchCriterion*>{baseClass, baseClassToo, exactBase, any, anyToo, blocked, notAny,
                                                  blockedToo, refuses, blockedRefusal, right, andCriteria, orCriteria})
    c->Release();
}

}  // namespace
