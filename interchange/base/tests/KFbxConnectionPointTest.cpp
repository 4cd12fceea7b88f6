#include "interchange/base/properties/KFbxConnectionPoint.h"
#include "interchange/base/tests/KitCountingHooks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
struct Owner {
  const char* name;
  int classId;
};

std::string NameOf(const KFbxConnectionPoint* point) {
  if (!point) return "-";
  auto* owner = static_cast<const Owner*>(point->GetOwner());
  return owner ? owner->name : "sub";
}

// The parent of every test point: records what the points tell it.
class Recorder : public KFbxConnectionPoint {
public:
  std::vector<std::string> events;
  bool refuseSources = false;

  bool Notify(int event, KFbxConnectionPoint* point, int index, KFbxConnectionPoint* other, int type,
              void* extra) override {
    std::string line = std::to_string(event) + " " + NameOf(point) + " " + std::to_string(index) + " " + NameOf(other);
    if (type) line += " t" + std::to_string(type);
    if (extra) line += " x" + NameOf(static_cast<KFbxConnectionPoint*>(extra));
    events.push_back(line);
    return !(refuseSources && event == eKFbxAcceptSource);
  }
  bool Notify5(int event, KFbxConnectionPoint* point, int index, KFbxConnectionPoint* other, int) override {
    events.push_back(std::to_string(event) + " " + NameOf(point) + " " + std::to_string(index) + " " + NameOf(other));
    return true;
  }
  void ConnectionsChanged(KFbxConnectionPoint* point) override { events.push_back("changed " + NameOf(point)); }
  bool HandlesChange(KFbxConnectionPoint*, KFbxConnectionPoint*) override { return false; }
};

// Accepts points whose owner has the filter's class.
class ClassFilter : public KFbxConnectionFilter {
public:
  explicit ClassFilter(int classId) : mClassId(classId) {}
  uint32_t GetKindTag() const override { return 1; }
  bool Match(KFbxConnectionPoint* point) const override {
    auto* owner = static_cast<const Owner*>(point->GetOwner());
    return owner && owner->classId == mClassId;
  }
  bool IsEqual(const KFbxConnectionFilter* other) const override {
    return other && other->GetKindTag() == 1 && static_cast<const ClassFilter*>(other)->mClassId == mClassId;
  }

private:
  int mClassId;
};

std::vector<std::string> Sources(const KFbxConnectionPoint* point) {
  std::vector<std::string> names;
  for (int i = 0; i < point->GetSourceCount(); ++i)
    names.push_back(NameOf(point->GetSource(i)));
  return names;
}

using Names = std::vector<std::string>;

class KFbxConnectionPointTest : public ::testing::Test {
protected:
  Owner ownerD{"D", 0}, ownerP{"P", 1}, ownerQ{"Q", 2}, ownerR{"R", 1}, ownerS{"S", 2};
  KFbxConnectionPoint d{&ownerD}, p{&ownerP}, q{&ownerQ}, r{&ownerR}, s{&ownerS};
  Recorder recorder;

  void SetUp() override {
    for (KFbxConnectionPoint* point : {&d, &p, &q, &r, &s})
      point->SetParent(&recorder);
  }
  void ConnectPQR() {
    for (KFbxConnectionPoint* point : {&p, &q, &r})
      ASSERT_TRUE(d.ConnectSource(point));
    recorder.events.clear();
  }
};

TEST_F(KFbxConnectionPointTest, ScriptedSequenceGivesTheExactEvents) {
  ASSERT_TRUE(d.ConnectSource(&p));
  EXPECT_EQ(recorder.events, (Names{"0 D -1 P", "1 P -1 D", "2 D -1 P", "3 P -1 D", "4 D 0 P", "5 P 0 D"}));
  ASSERT_TRUE(d.ConnectSource(&q));
  ASSERT_TRUE(d.ConnectSource(&r));
  recorder.events.clear();

  ASSERT_TRUE(d.MoveSourceTo(0, 2));
  EXPECT_EQ(Sources(&d), (Names{"Q", "R", "P"}));
  EXPECT_EQ(recorder.events, (Names{"14 D 0 P", "15 D 2 P"}));
  recorder.events.clear();

  ASSERT_TRUE(d.SwapSources(0, 2));
  EXPECT_EQ(Sources(&d), (Names{"P", "R", "Q"}));
  EXPECT_EQ(recorder.events, (Names{"14 D 2 P", "15 D 0 P", "14 D 1 Q", "15 D 2 Q"}));
  recorder.events.clear();

  ASSERT_TRUE(d.ReplaceSource(&r, &s, -1));  // keeps R's place
  EXPECT_EQ(Sources(&d), (Names{"P", "S", "Q"}));
  EXPECT_EQ(recorder.events, (Names{"12 D -1 R xS", "10 R -1 D xS",                  // bracket
                                    "6 D 1 R", "7 R 0 D", "8 D 1 R", "9 R 0 D",      // disconnect
                                    "changed D", "changed R",                        // not handled
                                    "0 D -1 S", "1 S -1 D", "2 D -1 S", "3 S -1 D",  // connect
                                    "4 D 1 S", "5 S 0 D",                            // at R's place
                                    "13 D -1 R xS", "11 R -1 D xS", "changed D", "changed R"}));
  EXPECT_EQ(r.GetDestinationCount(), 0);
  EXPECT_EQ(s.GetDestination(0), &d);
}

TEST_F(KFbxConnectionPointTest, MovesSwapsAndRefusals) {
  ConnectPQR();
  EXPECT_FALSE(d.MoveSource(0, 1));  // position i + 1 changes nothing
  EXPECT_FALSE(d.MoveSource(1, 1));
  EXPECT_FALSE(d.MoveSource(3, 0));
  EXPECT_TRUE(recorder.events.empty());
  ASSERT_TRUE(d.SwapSources(0, 2));
  EXPECT_EQ(Sources(&d), (Names{"R", "Q", "P"}));

  EXPECT_FALSE(d.ConnectSource(&d));
  EXPECT_FALSE(KFbxConnectionPoint::Connect(nullptr, &d, 0));
  recorder.refuseSources = true;
  EXPECT_FALSE(d.ConnectSource(&s));
  EXPECT_EQ(d.GetSourceCount(), 3);
  EXPECT_EQ(s.GetDestinationCount(), 0);
  recorder.refuseSources = false;

  EXPECT_FALSE(d.DisconnectSource(&s));  // not connected
  ASSERT_TRUE(d.DisconnectSourceAt(1));
  EXPECT_EQ(Sources(&d), (Names{"R", "P"}));
  EXPECT_EQ(d.GetSource(5), nullptr);
  EXPECT_EQ(d.GetSourceType(-1), 0);
  ASSERT_TRUE(d.SetSourceAt(0, &q));
  EXPECT_EQ(Sources(&d), (Names{"Q", "P"}));
  ASSERT_TRUE(d.SetSourceAt(7, &s));
  EXPECT_EQ(Sources(&d), (Names{"Q", "P", "S"}));
  ASSERT_TRUE(d.ConnectSourceAt(0, &r, 3));
  EXPECT_EQ(Sources(&d), (Names{"R", "Q", "P", "S"}));
  EXPECT_EQ(d.GetSourceType(0), 3);
  d.DisconnectAllSources();
  EXPECT_EQ(d.GetSourceCount(), 0);
  for (KFbxConnectionPoint* point : {&p, &q, &r, &s})
    EXPECT_EQ(point->GetDestinationCount(), 0);
}

TEST_F(KFbxConnectionPointTest, ReplaceDestinationTakesTheOldPlace) {
  ASSERT_TRUE(p.ConnectDestination(&d));
  ASSERT_TRUE(p.ConnectDestination(&q));
  ASSERT_TRUE(p.ConnectDestination(&r));
  ASSERT_TRUE(p.ReplaceDestination(&q, &s, -1));
  EXPECT_EQ(p.GetDestination(1), &s);
  EXPECT_EQ(p.GetDestination(2), &r);
  EXPECT_EQ(q.GetSourceCount(), 0);
  EXPECT_EQ(s.GetSource(0), &p);
  EXPECT_FALSE(p.ReplaceDestination(&q, &s, -1));
}

TEST_F(KFbxConnectionPointTest, OneWayDestinationsAreNotRecordedBySources) {
  d.SetFlags(d.GetFlags() | KFbxConnectionPoint::eOneWayDestination);
  ASSERT_TRUE(d.ConnectSource(&p, 2));
  EXPECT_EQ(d.GetSourceType(0), 0x82);
  EXPECT_EQ(p.GetDestinationCount(), 0);
  EXPECT_EQ(recorder.events, (Names{"0 D -1 P t130", "2 D -1 P t130", "4 D 0 P t130"}));
}

TEST_F(KFbxConnectionPointTest, ClassSubPointsMadeBeforeAndAfterConnectionsAgree) {
  KitCountingHooks hooks;
  {
    ClassFilter classOne(1), classTwo(2);
    KFbxConnectionPoint early(&ownerD);
    KFbxConnectionPoint* earlyOne = early.GetSubPoint(&classOne);
    KFbxConnectionPoint* earlyTwo = early.GetSubPoint(&classTwo);
    ASSERT_NE(earlyOne, nullptr);
    EXPECT_EQ(early.GetSubPoint(&classOne), earlyOne);  // found again, not made twice
    EXPECT_EQ(early.FindSubPoint(nullptr), &early);

    Owner extra{"T", 1};
    KFbxConnectionPoint t(&extra);
    // The parent's order: P Q R S T, built with insertions in the middle.
    ASSERT_TRUE(early.ConnectSource(&q));
    ASSERT_TRUE(early.ConnectSource(&t));
    ASSERT_TRUE(early.ConnectSourceAt(0, &p));
    ASSERT_TRUE(early.ConnectSourceAt(2, &r));
    ASSERT_TRUE(early.ConnectSourceAt(3, &s));
    EXPECT_EQ(Sources(&early), (Names{"P", "Q", "R", "S", "T"}));

    KFbxConnectionPoint* lateOne = early.GetSubPoint(&classOne);
    EXPECT_EQ(lateOne, earlyOne);
    KFbxConnectionPoint late(&ownerD);
    for (KFbxConnectionPoint* point : {&p, &q, &r, &s, &t})
      ASSERT_TRUE(late.ConnectSource(point));
    KFbxConnectionPoint* afterOne = late.GetSubPoint(&classOne);
    KFbxConnectionPoint* afterTwo = late.GetSubPoint(&classTwo);
    EXPECT_EQ(Sources(earlyOne), (Names{"P", "R", "T"}));
    EXPECT_EQ(Sources(afterOne), Sources(earlyOne));
    EXPECT_EQ(Sources(earlyTwo), (Names{"Q", "S"}));
    EXPECT_EQ(Sources(afterTwo), Sources(earlyTwo));

    // Moves and removals keep the sub points in the parent's order.
    ASSERT_TRUE(early.MoveSourceTo(0, 4));
    ASSERT_TRUE(late.MoveSourceTo(0, 4));
    EXPECT_EQ(Sources(earlyOne), (Names{"R", "T", "P"}));
    EXPECT_EQ(Sources(afterOne), Sources(earlyOne));
    // A move asked of a sub point is carried out on its parent.
    ASSERT_TRUE(earlyOne->MoveSourceTo(2, 0));
    EXPECT_EQ(Sources(earlyOne), (Names{"P", "R", "T"}));
    EXPECT_EQ(Sources(&early), (Names{"Q", "P", "R", "S", "T"}));  // P now stands before R
    ASSERT_TRUE(early.DisconnectSource(&r));
    EXPECT_EQ(Sources(earlyOne), (Names{"P", "T"}));

    // A connect request made on an owned sub point connects the parents.
    Owner another{"U", 2};
    KFbxConnectionPoint u(&another);
    ASSERT_TRUE(earlyTwo->ConnectSource(&u));
    EXPECT_EQ(early.GetSource(early.GetSourceCount() - 1), &u);
    EXPECT_EQ(Sources(earlyTwo), (Names{"Q", "S", "U"}));
    EXPECT_EQ(u.GetDestination(0), &early);
    EXPECT_EQ(u.GetDestinationCount(), 1);
  }
  for (KFbxConnectionPoint* point : {&d, &p, &q, &r, &s})
    point->ClearConnections();
  // Points, sub points and lists all went back through the kit's hooks.
  EXPECT_EQ(KitCountingHooks::LiveBlocks(), 0);
}

TEST_F(KFbxConnectionPointTest, DestroyingAPointDisconnectsIt) {
  KitCountingHooks hooks;
  KFbxConnectionPoint* temporary = KFbxConnectionPoint::Create(&ownerS);
  ASSERT_NE(temporary, nullptr);
  temporary->SetParent(&recorder);
  ASSERT_TRUE(d.ConnectSource(temporary));
  ASSERT_TRUE(temporary->ConnectSource(&p));
  recorder.events.clear();
  temporary->Destroy();
  EXPECT_EQ(d.GetSourceCount(), 0);
  EXPECT_EQ(p.GetDestinationCount(), 0);
  ASSERT_FALSE(recorder.events.empty());
  EXPECT_EQ(recorder.events.front(), "23 S 0 -");  // told before anything else
  d.ClearConnections();
  p.ClearConnections();
  EXPECT_EQ(KitCountingHooks::LiveBlocks(), 0);
}
// The two-ended list against a plain vector: insertions and removals at the
// front, the back and in the middle, with growth and moves inside the block.
TEST(KFbxConnectionListTest, MatchesAPlainVector) {
  KitCountingHooks hooks;
  {
    KFbxConnectionList<int> list;
    std::vector<int> reference;
    auto same = [&] {
      if (list.GetCount() != int(reference.size())) return false;
      for (int i = 0; i < list.GetCount(); ++i)
        if (list.GetAt(i) != reference[size_t(i)]) return false;
      return true;
    };
    unsigned seed = 12345;
    auto next = [&] {
      seed = seed * 1103515245u + 12345u;
      return int((seed >> 8) % 1000u);
    };
    for (int step = 0; step < 4000; ++step) {
      const int count = int(reference.size());
      const int choice = next() % 10;
      const int where[] = {0, count, count / 2, next() % (count + 1)};
      const int at = where[next() % 4];
      if (choice < 5 || count == 0) {
        ASSERT_EQ(list.InsertAt(at, step), at);
        reference.insert(reference.begin() + at, step);
      } else if (at < count) {
        list.RemoveAt(at);
        reference.erase(reference.begin() + at);
      }
      ASSERT_TRUE(same()) << step;
    }
    // Emptied from the front, then refilled from the back.
    while (list.GetCount() > 0)
      list.RemoveAt(0);
    for (int i = 0; i < 100; ++i)
      ASSERT_EQ(list.InsertAt(1 << 30, i), i);
    EXPECT_EQ(list.GetAt(99), 99);
    EXPECT_EQ(list.InsertAt(-5, -1), 0);
    EXPECT_EQ(list.GetAt(0), -1);
  }
  EXPECT_EQ(KitCountingHooks::LiveBlocks(), 0);
}

// Many sources removed from the front, the back and the middle keep the order
// of the others; a connection that cannot get memory changes nothing.
TEST_F(KFbxConnectionPointTest, RemovingSourcesKeepsTheOrderOfTheOthers) {
  KitCountingHooks hooks;
  std::vector<Owner> owners(300, Owner{"n", 0});
  std::vector<KFbxConnectionPoint*> points;
  for (Owner& owner : owners)
    points.push_back(KFbxConnectionPoint::Create(&owner));
  KFbxConnectionPoint* parent = KFbxConnectionPoint::Create(&ownerD);
  for (KFbxConnectionPoint* point : points)
    ASSERT_TRUE(parent->ConnectSource(point));
  std::vector<KFbxConnectionPoint*> reference = points;
  auto remove = [&](size_t index) {
    ASSERT_TRUE(KFbxConnectionPoint::DisconnectPoints(reference[index], parent));
    reference.erase(reference.begin() + long(index));
  };
  for (int i = 0; i < 50; ++i)
    remove(0);
  for (int i = 0; i < 50; ++i)
    remove(reference.size() - 1);
  for (int i = 0; i < 50; ++i)
    remove(reference.size() / 2);
  ASSERT_EQ(parent->GetSourceCount(), int(reference.size()));
  for (size_t i = 0; i < reference.size(); ++i) {
    ASSERT_EQ(parent->GetSource(int(i)), reference[i]) << i;
    EXPECT_EQ(parent->IndexOfSource(reference[i]), int(i));
    EXPECT_EQ(reference[i]->GetDestination(0), parent);
  }
  // Re-connected at the front.
  ASSERT_TRUE(parent->ConnectSourceAt(0, points[0]));
  EXPECT_EQ(parent->GetSource(0), points[0]);
  EXPECT_EQ(parent->GetSource(1), reference[0]);

  // Without memory: a full list refuses and keeps its order; room freed at
  // the front still takes one more.
  KFbxConnectionPoint* small = KFbxConnectionPoint::Create(&ownerS);
  for (int i = 1; i <= 8; ++i)
    ASSERT_TRUE(small->ConnectSource(points[size_t(i)]));
  ASSERT_TRUE(points[9]->ConnectDestination(&d));  // the source has room for a destination
  KitCountingHooks::FailAfter(0);
  EXPECT_FALSE(small->ConnectSource(points[9]));
  EXPECT_TRUE(KFbxConnectionPoint::DisconnectPoints(points[1], small));
  EXPECT_TRUE(small->ConnectSource(points[9]));
  KitCountingHooks::FailAfter(-1);
  ASSERT_EQ(small->GetSourceCount(), 8);
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(small->GetSource(i), points[size_t(i + 2)]) << i;
  small->Destroy();
  ASSERT_TRUE(KFbxConnectionPoint::DisconnectPoints(points[9], &d));
  d.ClearConnections();

  parent->Destroy();
  for (KFbxConnectionPoint* point : points) {
    EXPECT_EQ(point->GetDestinationCount(), 0);
    point->Destroy();
  }
  EXPECT_EQ(KitCountingHooks::LiveBlocks(), 0);
}
}  // namespace
