// Randomised differential tests of the connection graph and of aligned blocks,
// under AddressSanitizer, with counting allocation hooks that balance to zero.

#include "interchange/base/memory/KFbxMemory.h"
#include "interchange/base/properties/KFbxConnectionPoint.h"
#include "interchange/base/properties/KFbxPropertyStore.h"
#include "interchange/base/tests/KitCountingHooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {
// Owner attached to each connection point: the index identifies the point when lists are compared,
// the kind is what the filters select on.
struct Tag {
  int index;
  int kind;
};

// Selects points by the kind in their owner's Tag. The cast in Match is valid only for points
// whose owner is a Tag or null, and a null owner does not match.
class KindFilter : public KFbxConnectionFilter {
public:
  explicit KindFilter(int kind) : mKind(kind) {}
  uint32_t GetKindTag() const override { return 7; }
  bool Match(KFbxConnectionPoint* point) const override {
    auto* tag = static_cast<const Tag*>(point->GetOwner());
    return tag && tag->kind == mKind;
  }
  // Compares by content, so two separate filters with the same kind count as equal. The kind tag
  // is tested before the cast, because the cast is valid only for another KindFilter.
  bool IsEqual(const KFbxConnectionFilter* other) const override {
    return other && other->GetKindTag() == 7 && static_cast<const KindFilter*>(other)->mKind == mKind;
  }

private:
  int mKind;
};

TEST(KitAsanGraphDifferential, ConnectionPointsAgainstAListModel) {
  KitCountingHooks hooks;
  {
    constexpr int kPoints = 8;
    std::mt19937 random(2024);
    // Declared before the points, which refer to these tags as owners, so the tags outlive them.
    Tag tags[kPoints];
    std::vector<std::unique_ptr<KFbxConnectionPoint>> points;
    for (int i = 0; i < kPoints; ++i) {
      // Even indices get kind 0 and odd ones kind 1, so the two filters split the points into
      // halves.
      tags[i] = {i, i % 2};
      points.push_back(std::make_unique<KFbxConnectionPoint>(&tags[i]));
    }
    KindFilter even(0), odd(1);
    // Half the views exist before any connection, the others are made later.
    for (int i = 0; i < kPoints; i += 2)
      points[size_t(i)]->GetSubPoint(&even);
    // Each connection is recorded at both ends. Source lists are compared in order; for
    // destinations just the count is checked.
    std::vector<std::vector<int>> sources(kPoints), destinations(kPoints);
    auto indexOf = [&](const KFbxConnectionPoint* point) { return static_cast<const Tag*>(point->GetOwner())->index; };
    for (int step = 0; step < 2500; ++step) {
      const int s = int(random() % kPoints);
      const int d = int(random() % kPoints);
      KFbxConnectionPoint& source = *points[size_t(s)];
      KFbxConnectionPoint& destination = *points[size_t(d)];
      switch (random() % 5) {
        case 0:
        case 1:
          // Only a self-connection is refused. Connecting the same pair again succeeds and adds a
          // second entry, so a source list can read 1, 1.
          ASSERT_EQ(destination.ConnectSource(&source), s != d);
          if (s != d) {
            sources[size_t(d)].push_back(s);
            destinations[size_t(s)].push_back(d);
          }
          break;
        case 2: {
          auto& list = sources[size_t(d)];
          // One disconnect removes one entry, the first: taking 3 out of 3, 1, 3 leaves 1, 3. The
          // other end loses a single entry to match.
          auto found = std::find(list.begin(), list.end(), s);
          ASSERT_EQ(destination.DisconnectSource(&source), found != list.end());
          if (found != list.end()) {
            list.erase(found);
            auto& back = destinations[size_t(s)];
            back.erase(std::find(back.begin(), back.end(), d));
          }
          break;
        }
        case 3: {
          auto& list = sources[size_t(d)];
          const int count = int(list.size());
          // The zeros avoid a modulo by zero on an empty list, where the move must be refused, as
          // it must be when both positions are equal.
          const int from = count ? int(random() % count) : 0;
          const int to = count ? int(random() % count) : 0;
          const bool moved = destination.MoveSourceTo(from, to);
          ASSERT_EQ(moved, count > 0 && from != to);
          if (moved) {
            int value = list[size_t(from)];
            list.erase(list.begin() + from);
            // The target is the position after removal: moving 0 to 2 in a, b, c, d first leaves
            // b, c, d and then gives b, c, a, d.
            list.insert(list.begin() + to, value);
          }
          break;
        }
        default:
          // A view made now has to pick up connections that already exist. Just a few steps
          // qualify, so views and plain points stay mixed.
          if (step % 400 == 0) {
            points[size_t(d)]->GetSubPoint(&odd);  // a late view
          }
          break;
      }
      // All points are checked after each step, not just the two involved, so a change that spills
      // over to another point is caught at once.
      for (int p = 0; p < kPoints; ++p) {
        KFbxConnectionPoint& point = *points[size_t(p)];
        ASSERT_EQ(point.GetSourceCount(), int(sources[size_t(p)].size()));
        ASSERT_EQ(point.GetDestinationCount(), int(destinations[size_t(p)].size()));
        for (int i = 0; i < point.GetSourceCount(); ++i)
          ASSERT_EQ(indexOf(point.GetSource(i)), sources[size_t(p)][size_t(i)]);
        for (KindFilter* filter : {&even, &odd}) {
          KFbxConnectionPoint* view = point.FindSubPoint(filter);
          // Skips points that have no separate view for this filter.
          if (!view || view == &point) continue;
          // A view must hold the matching sources in the parent's order: with 3, 2, 5, 4 in the
          // parent, the even view reads 2, 4. Moves in the parent therefore have to reach the view
          // as well.
          std::vector<int> expected;
          for (int source : sources[size_t(p)])
            if (filter->Match(points[size_t(source)].get())) expected.push_back(source);
          bool same = view->GetSourceCount() == int(expected.size());
          for (int i = 0; same && i < view->GetSourceCount(); ++i)
            same = indexOf(view->GetSource(i)) == expected[size_t(i)];
          // Writes out the view, the expected list and the parent's list before failing, since
          // with random steps a bare mismatch would say little.
          if (!same) {
            std::string got, want;
            for (int i = 0; i < view->GetSourceCount(); ++i)
              got += std::to_string(indexOf(view->GetSource(i))) + " ";
            for (int e : expected)
              want += std::to_string(e) + " ";
            std::string parent;
            for (int e : sources[size_t(p)])
              parent += std::to_string(e) + " ";
            FAIL() << "step " << step << " point " << p << " got " << got << " want " << want << " parent " << parent;
          }
          for (int i = 0; i < view->GetSourceCount(); ++i)
            ASSERT_EQ(indexOf(view->GetSource(i)), expected[size_t(i)]) << "step " << step;
        }
      }
    }
    // The filters were declared after the points and would be destroyed before them at the closing
    // brace. Clearing here lets the points go while filters and tags still exist.
    points.clear();  // destroying the points disconnects what is left
  }
  EXPECT_EQ(KitCountingHooks::LiveBlocks(), 0);
}

TEST(KitAsanGraphDifferential, AlignedReallocationKeepsContent) {
  KitCountingHooks hooks;
  std::mt19937 random(77);
  for (int round = 0; round < 300; ++round) {
    // Powers of two from 1 to 128.
    const size_t alignment = size_t(1) << (random() % 8);
    size_t size = 1 + random() % 300;
    auto* block = static_cast<unsigned char*>(KFbxAllocateAligned(size, alignment));
    ASSERT_NE(block, nullptr);
    // The byte depends on its position, so content copied to the wrong offset shows. Since 7 is
    // odd, the pattern repeats only after 256 bytes.
    for (size_t i = 0; i < size; ++i)
      block[i] = static_cast<unsigned char>(i * 7 + round);
    for (int step = 0; step < 5; ++step) {
      const size_t next = 1 + random() % 600;
      block = static_cast<unsigned char*>(KFbxReallocateAligned(block, next, alignment));
      ASSERT_NE(block, nullptr);
      // The block may have moved, so the alignment has to hold again after each reallocation.
      ASSERT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u);
      // Only the part common to both sizes must survive: going from 100 to 250 bytes checks 100,
      // going from 250 to 80 checks 80.
      for (size_t i = 0; i < std::min(size, next); ++i)
        ASSERT_EQ(block[i], static_cast<unsigned char>(i * 7 + round)) << "at " << i;
      // Fills the new tail with the same pattern, so that the next round can check the whole
      // block.
      for (size_t i = size; i < next; ++i)
        block[i] = static_cast<unsigned char>(i * 7 + round);
      size = next;
    }
    KFbxFreeAligned(block);
  }
  EXPECT_EQ(KitCountingHooks::LiveBlocks(), 0);
}

TEST(KitAsanGraphDifferential, PageValuesAgainstAModel) {
  KitCountingHooks hooks;
  {
    std::mt19937 random(31);
    KFbxPropertyStore* classPage = KFbxPropertyStore::CreateType("Class", 0);
    std::vector<int> ids;
    // All six properties share a name, so the test addresses them by the returned ids alone.
    for (int i = 0; i < 6; ++i)
      ids.push_back(classPage->AddProperty(0, "p", eKFbxNumber));
    std::vector<KFbxPropertyStore*> objects;
    for (int i = 0; i < 3; ++i)
      objects.push_back(KFbxPropertyStore::CreateDerived(classPage));
    // Row 0 is the class page and row o + 1 is object o, while the override flags are indexed by o
    // directly.
    std::vector<std::vector<double>> model(4, std::vector<double>(ids.size(), 0.0));  // [0] = class
    std::vector<std::vector<bool>> overridden(3, std::vector<bool>(ids.size(), false));
    for (int step = 0; step < 3000; ++step) {
      const size_t p = random() % ids.size();
      // With just three values, an object is often given exactly the class value, which is the
      // case that drops an override.
      const double value = double(random() % 3);
      const size_t page = random() % 4;
      if (page == 0) {
        classPage->SetValue(ids[p], &value, eKFbxNumber);
        // Objects without an override must see this at once. Existing overrides stay, even when
        // the class value now equals them: the comparison is made only when an object is written.
        model[0][p] = value;
      } else {
        const size_t o = page - 1;
        objects[o]->SetValue(ids[p], &value, eKFbxNumber);
        // Writing the class value removes an override; anything else makes one.
        overridden[o][p] = value != model[0][p];
        model[page][p] = value;
      }
      for (size_t o = 0; o < objects.size(); ++o) {
        for (size_t q = 0; q < ids.size(); ++q) {
          // -1 is never written by the test, so a read that succeeds without storing a value is
          // noticed.
          double read = -1.0;
          ASSERT_TRUE(objects[o]->GetValue(ids[q], &read, eKFbxNumber));
          const double expected = overridden[o][q] ? model[o + 1][q] : model[0][q];
          ASSERT_EQ(read, expected) << "step " << step;
          // Holds tells an object's own value from an inherited one, which the value alone cannot
          // when both are equal.
          ASSERT_EQ(objects[o]->Holds(ids[q]), overridden[o][q]) << "step " << step;
        }
      }
      if (step == 2000) {
        classPage->Release();  // the objects keep every value they read
        classPage = nullptr;
        // The loop has to end here, because a later step could write through the class page
        // pointer, which is now null.
        break;
      }
    }
    // Repeats the comparison with the creator's reference to the class page gone: inherited values
    // must still be readable through the objects.
    for (size_t o = 0; o < objects.size(); ++o)
      for (size_t q = 0; q < ids.size(); ++q) {
        double read = -1.0;
        ASSERT_TRUE(objects[o]->GetValue(ids[q], &read, eKFbxNumber));
        ASSERT_EQ(read, overridden[o][q] ? model[o + 1][q] : model[0][q]);
      }
    // Once the last object is released the class page must go too, or the block count below would
    // not be zero.
    for (KFbxPropertyStore* object : objects)
      object->Release();
  }
  EXPECT_EQ(KitCountingHooks::LiveBlocks(), 0);
}
TEST(KitAsanGraphDifferential, PagesReleasedTogetherInBulkTeardown) {
  KitCountingHooks hooks;
  KFbxPropertyStore* classPage = KFbxPropertyStore::CreateType("Class", 0);
  const int id = classPage->AddProperty(0, "p", eKFbxNumber);
  KFbxPropertyStore* a = KFbxPropertyStore::CreateDerived(classPage);
  KFbxPropertyStore* b = KFbxPropertyStore::CreateDerived(classPage);
  // The links run both ways, so whichever page is released first, the other still has a connection
  // to it.
  ASSERT_TRUE(a->ConnectSource(id, b, id, 0));
  ASSERT_TRUE(b->ConnectSource(0, a, 0, 0));
  KFbxSetBulkTeardown(true);
  a->Release();
  b->Release();  // must not reach a's freed points
  // The switch is not tied to a page, so it is turned off again before the class page is released
  // in the normal way.
  KFbxSetBulkTeardown(false);
  classPage->Release();
  EXPECT_EQ(KitCountingHooks::LiveBlocks(), 0);
}
}  // namespace
