// The unroll filter of the KFCurve family on a rotation node and on three curves.
#include "interchange/animation/KFCurveNode.h"
#include "interchange/animation/filters/KFCurveFilterUnroll.h"
#include "interchange/animation/tests/KFCurveTestSupport.h"
#include "interchange/animation/filters/KFCurveFilterKeySync.h"
#include "interchange/base/animation/KFCurveAnimationDefaults.h"
#include "interchange/base/animation/KFCurvePools.h"
#include "interchange/base/animation/KFCurveValueType.h"
#include "interchange/base/math/KFbxEulerContinuity.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <random>

#include <vector>

namespace {

// The filter as it was before it unrolled whole curves in place: an unrolled
// copy of the node replaces the node's span.
void UnrollByCopyAndReplace(KFCurve** curves, int order, double threshold, bool check, KTime spanStart,
                            KTime spanStop) {
  // A temporary rotation node borrows the caller's three curves, because cloning and replacing a
  // span are node operations.
  KFCurveNode* node = KFCurveNode::Create("R", nullptr);
  node->SetTypeName("R");
  node->SetLayerType(2);
  const char* const names[3] = {"X", "Y", "Z"};
  for (int i = 0; i < 3; ++i) {
    KFCurveNode* child = KFCurveNode::Create(names[i], KFCurveValueTypeRegistry::Find("Number"));
    child->SetTypeName(names[i]);
    child->SetKFCurve(curves[i]);
    node->AddChild(child);
  }
  node->SetRotationOrder(order);
  // The order is read back so that the loop below works with the one the node really holds.
  order = node->GetRotationOrder();
  // The range starts inverted, so the first keyed curve sets both ends. It becomes the union of
  // the three key ranges, and curves without keys do not widen it.
  KTime start = KTIME_INFINITE, stop = KTIME_MINUS_INFINITE;
  for (int a = 0; a < 3; ++a) {
    const int n = curves[a]->GetKeyCount();
    if (n == 0) continue;
    start = std::min(start, curves[a]->GetKeyTime(0));
    stop = std::max(stop, curves[a]->GetKeyTime(n - 1));
  }
  // Clips the key range to the requested span; an infinite span leaves it as it is.
  start = std::max(start, spanStart);
  stop = std::min(stop, spanStop);
  // The work is done on the copy, and the caller's curves change only through Replace.
  KFCurveNode* copy = node->CloneCurves(false);
  KFCurve* work[3];
  for (int a = 0; a < 3; ++a)
    work[a] = copy->GetChildAt(a)->GetKFCurve();
  // The loop treats key k of the three curves as one moment, so they need keys at the same times
  // first.
  KFCurveFilterKeySync sync;
  sync.SetStartTime(spanStart);
  sync.SetStopTime(spanStop);
  if (sync.NeedApply(work, 3)) sync.Apply(work, 3);
  int hint = 0;
  const int first = int(work[0]->FindKeyFrom(start, hint));
  const int last = int(work[0]->FindKeyFrom(stop, hint));
  // No key lies between the two ends, so there is nothing to unroll, but the copy may have been
  // synchronized and still replaces the span.
  if (first != -1 && last < first) node->Replace(*copy, start, stop, false, true);
  if (first != -1 && last >= first) {
    // Bounded by the shortest curve: a span's synchronization may leave the
    // curves with different key counts.
    const int count = std::min({work[0]->GetKeyCount(), work[1]->GetKeyCount(), work[2]->GetKeyCount()});
    // When the range starts at key 0, that key is brought closest to zero angles. When it starts
    // later, the reference is the starting key itself.
    double previous[3] = {0.0, 0.0, 0.0};
    if (first > 0 && first < count)
      for (int a = 0; a < 3; ++a)
        previous[a] = work[a]->GetKeyValue(first);
    for (int k = first; k <= last && k < count; ++k) {
      double current[3], next[3];
      for (int a = 0; a < 3; ++a)
        current[a] = work[a]->GetKeyValue(k);
      // Clearing the lowest bit maps 12 and 13 to 12, so these two orders skip the Euler step and
      // keep their values.
      if ((order & ~1) == 12)
        std::copy(current, current + 3, next);
      else
        KFbxEulerMakeClosest(order, next, current, previous);
      for (int a = 0; a < 3; ++a)
        work[a]->SetKeyValue(k, float(next[a]));
      // Without the check the reference follows each key. With it, a key whose ratio is below the
      // threshold is still written but does not become the reference, so the next key is compared
      // with an older one.
      if (!check || KFCurveFilterUnroll::UnrollAngleRatio(previous, next) >= threshold)
        std::copy(next, next + 3, previous);
    }
    // With a single key in the range the copy is dropped and the curves stay as they were, even if
    // the loop changed that key.
    if (first != last) node->Replace(*copy, start, stop, false, true);
  }
  KFCurveNode::Destroy(copy);
  // The curves belong to the caller. They have to be detached before the node is destroyed, or
  // they would go with it.
  for (int i = 0; i < 3; ++i)
    node->GetChildAt(i)->SetKFCurve(nullptr);
  KFCurveNode::Destroy(node);
}

class KFCurveFilterUnrollTest : public KFCurvePoolsTest {
protected:
  // Linear keys at 0, 1, 2, ... seconds; an empty list gives a curve without keys. The caller
  // destroys the curve or hands it to a node.
  static KFCurve* UnrollCurve(std::initializer_list<float> values) {
    KFCurve* curve = KFCurve::New();
    double t = 0;
    for (float v : values) {
      AddKeys(*curve, {{t, v}}, KFCURVE_INTERPOLATION_LINEAR);
      t += 1;
    }
    return curve;
  }
  static std::vector<float> UnrollValues(const KFCurve& curve) {
    std::vector<float> out;
    for (int i = 0; i < curve.GetKeyCount(); ++i)
      out.push_back(curve.GetKeyValue(i));
    return out;
  }
};

TEST_F(KFCurveFilterUnrollTest, UnrollsThreeCurvesThroughARotationNode) {
  KFCurve* x = UnrollCurve({170, -170, 170});
  KFCurve* y = UnrollCurve({0, 0, 0});
  KFCurve* z = UnrollCurve({0, 0, 0});
  KFCurve* curves[3] = {x, y, z};
  KFCurveFilterUnroll unroll;
  EXPECT_STREQ(unroll.GetName(), "Unroll Filter");
  EXPECT_TRUE(unroll.Apply(curves, 3));
  // -170 and 190 are the same angle, but 190 is 20 degrees from the key before and -170 is 340
  // away. The third key is then 20 from 190 and stays at 170.
  EXPECT_EQ(UnrollValues(*x), (std::vector<float>{170, 190, 170}));
  EXPECT_EQ(UnrollValues(*y), (std::vector<float>{0, 0, 0}));
  for (KFCurve* curve : curves)
    KFCurveDestroy(curve);
}

TEST_F(KFCurveFilterUnrollTest, RefusalsAndRatio) {
  KFCurveFilterUnroll unroll;
  KFCurve* x = UnrollCurve({1, 2});
  EXPECT_FALSE(unroll.Apply(*x));
  EXPECT_EQ(unroll.GetLastErrorCode(), 2);
  EXPECT_STREQ(unroll.GetLastErrorText(), "Unroll Filter, Works only on rotation CurveNodes.");
  KFCurve* two[2] = {x, x};
  EXPECT_FALSE(unroll.Apply(two, 2));
  EXPECT_STREQ(unroll.GetLastErrorText(), "Unroll Filter, Works only on rotation CurveNodes.");
  KFCurve* e0 = UnrollCurve({});
  KFCurve* e1 = UnrollCurve({});
  KFCurve* e2 = UnrollCurve({});
  KFCurve* empty[3] = {e0, e1, e2};
  // Having no keys also answers false, but with code 0: there was nothing to do, unlike the wrong
  // input above with code 2.
  EXPECT_FALSE(unroll.Apply(empty, 3));
  EXPECT_EQ(unroll.GetLastErrorCode(), 0);
  EXPECT_STREQ(unroll.GetLastErrorText(), "Unroll Filter, No key to be filtered.");
  const double a[3] = {0, 0, 0}, b[3] = {10, 0, 0};
  // The ratio falls as the step grows: 100 for equal angles, 1 for a step of 10 degrees. A quality
  // threshold is therefore a lower bound.
  EXPECT_EQ(KFCurveFilterUnroll::UnrollAngleRatio(a, a), 100.0);
  EXPECT_NEAR(KFCurveFilterUnroll::UnrollAngleRatio(a, b), 1.0, 1e-9);
  for (KFCurve* curve : {x, e0, e1, e2})
    KFCurveDestroy(curve);
}

TEST_F(KFCurveFilterUnrollTest, RotationFilterHookFollowsTheMode) {
  // The mode is global state, so it is saved here and put back at the end to keep other tests
  // unaffected.
  const int mode = KFCurveGetRotationFilterMode();
  for (int m : {0, 1, 2}) {
    KFCurveSetRotationFilterMode(m);
    KFCurveNode* node = KFCurveNode::Create("R", nullptr);
    node->SetLayerType(2);
    KFCurve* x = nullptr;
    for (const char* name : {"X", "Y", "Z"}) {
      KFCurveNode* child = KFCurveNode::Create(name, nullptr);
      KFCurve* curve = name[0] == 'X' ? UnrollCurve({170, -170}) : UnrollCurve({0, 0});
      if (!x) x = curve;
      child->SetKFCurve(curve, true);
      node->AddChild(child);
    }
    KFCurveApplyRotationFilter(node, KTIME_MINUS_INFINITE, KTIME_INFINITE);
    // The same jump from 170 to -170 tells the modes apart: 0 leaves it, 1 puts keys in between,
    // and 2 rewrites the second key as 190.
    if (m == 1)
      EXPECT_GT(x->GetKeyCount(), 2);
    else
      EXPECT_EQ(x->GetKeyValue(1), m == 2 ? 190.0f : -170.0f) << "mode " << m;
    KFCurveNode::Destroy(node);
  }
  KFCurveSetRotationFilterMode(mode);
}

TEST_F(KFCurveFilterUnrollTest, GimbleKillerInsertsKeysUntilStepsAreSmall) {
  KFCurve* x = KFCurve::New();
  // X turns 90 degrees in one step while Y and Z rest, a squared step of 8100 against the bound of
  // 75 checked below.
  AddKeys(*x, {{0.0, 0.0f}, {1.0, 90.0f}}, KFCURVE_INTERPOLATION_LINEAR);
  KFCurve* y = UnrollCurve({0, 0});
  KFCurve* z = UnrollCurve({0, 0});
  KFCurve* curves[3] = {x, y, z};
  KFCurveFilterGimbleKiller killer;
  EXPECT_STREQ(killer.GetName(), "Gimble Killer");
  EXPECT_TRUE(killer.GetSyncBeforeKill());
  EXPECT_TRUE(killer.Apply(curves, 3));
  ASSERT_GT(x->GetKeyCount(), 2);
  EXPECT_EQ(x->GetKeyCount(), y->GetKeyCount());
  for (int k = 1; k < x->GetKeyCount(); ++k) {
    // The squared changes of the three angles are summed, so a bound of 75 means a combined step
    // under about 8.7 degrees. Covering 90 degrees that way takes at least 11 steps, or 12 keys.
    double step = 0.0;
    for (KFCurve* c : curves) {
      const double d = double(c->GetKeyValue(k)) - double(c->GetKeyValue(k - 1));
      step += d * d;
    }
    EXPECT_LT(step, 75.0) << "key " << k;
    // Strictly rising times show that no key was inserted on top of another.
    EXPECT_GT(x->GetKeyTime(k), x->GetKeyTime(k - 1));
  }
  EXPECT_FLOAT_EQ(x->GetKeyValue(x->GetKeyCount() - 1), 90.0f);

  // Keys closer than 1/1200 s gain none.
  KFCurve* close = KFCurve::New();
  // These keys are 0.0005 s apart, less than 1/1200 s (about 0.00083 s). Apply still succeeds, and
  // the large step simply remains.
  AddKeys(*close, {{0.0, 0.0f}, {0.0005, 90.0f}}, KFCURVE_INTERPOLATION_LINEAR);
  KFCurve* cy = KFCurve::New();
  AddKeys(*cy, {{0.0, 0.0f}, {0.0005, 0.0f}}, KFCURVE_INTERPOLATION_LINEAR);
  KFCurve* cz = KFCurve::New();
  AddKeys(*cz, {{0.0, 0.0f}, {0.0005, 0.0f}}, KFCURVE_INTERPOLATION_LINEAR);
  KFCurve* closeCurves[3] = {close, cy, cz};
  EXPECT_TRUE(killer.Apply(closeCurves, 3));
  EXPECT_EQ(close->GetKeyCount(), 2);
  for (KFCurve* c : {x, y, z, close, cy, cz})
    KFCurveDestroy(c);
}

TEST_F(KFCurveFilterUnrollTest, GimbleKillerRefusals) {
  KFCurveFilterGimbleKiller killer;
  KFCurve* a = UnrollCurve({0, 90});
  KFCurve* b = UnrollCurve({0});
  KFCurve* e = UnrollCurve({});
  EXPECT_FALSE(killer.Apply(*a));
  EXPECT_EQ(killer.GetLastErrorCode(), 2);
  EXPECT_STREQ(killer.GetLastErrorText(), "Not 3 curve");
  KFCurve* two[2] = {a, a};
  EXPECT_FALSE(killer.Apply(two, 2));
  EXPECT_STREQ(killer.GetLastErrorText(), "Need 3 KFCurve to apply a gimble killer filter.");
  // One curve without keys is enough for the refusal, even though the other two entries have some.
  KFCurve* noKeys[3] = {e, a, a};
  EXPECT_FALSE(killer.Apply(noKeys, 3));
  EXPECT_EQ(killer.GetLastErrorCode(), 0);
  EXPECT_STREQ(killer.GetLastErrorText(), "No key");
  // Without synchronisation, curves of different key counts are refused untouched.
  killer.SetSyncBeforeKill(false);
  KFCurve* uneven[3] = {a, b, a};
  EXPECT_FALSE(killer.Apply(uneven, 3));
  EXPECT_EQ(killer.GetLastErrorCode(), 2);
  EXPECT_EQ(a->GetKeyCount(), 2);
  KFCurveNode* flat = KFCurveNode::Create("R", nullptr);
  EXPECT_FALSE(killer.Apply(*flat));
  EXPECT_STREQ(killer.GetLastErrorText(), "Gimble Killer. ioCurveNode does not have 3 childs.");
  // Three children get the node past the count check, so the next refusal is about its kind.
  // Unlike the node in the hook test, it is given no layer type.
  for (const char* name : {"X", "Y", "Z"})
    flat->AddChild(KFCurveNode::Create(name, nullptr));
  EXPECT_FALSE(killer.Apply(*flat));
  EXPECT_EQ(killer.GetLastErrorCode(), 3);
  EXPECT_STREQ(killer.GetLastErrorText(), "Gimble Killer. Not a Rotation node!");
  KFCurveNode::Destroy(flat);
  for (KFCurve* c : {a, b, e})
    KFCurveDestroy(c);
}

TEST_F(KFCurveFilterUnrollTest, KeysAlignedKeepsTheResultAndTheCountAndEndChecks) {
  // Curves keyed alike, and curves whose key counts or end times differ (the
  // setting cannot be trusted there): either way the result is the one of
  // the unrolled copy replacing the span. Y's key k sits at k seconds but for
  // its first and last keys.
  struct Case {
    const char* name;
    int yKeys;
    double yFirst, yLast;
  };
  // Y differs from X and Z in one respect per case: nothing, key count, first time or last time.
  // The last two keep 40 keys, so a comparison of counts alone would not notice them.
  const Case cases[] = {{"alike", 40, 0.0, 39.0},
                        {"fewer keys", 39, 0.0, 38.0},
                        {"later first", 40, 0.5, 39.0},
                        {"earlier last", 40, 0.0, 38.5}};
  for (const Case& c : cases) {
    auto build = [&](KFCurve** curves) {
      for (int a = 0; a < 3; ++a) {
        curves[a] = KFCurve::New();
        const int n = a == 1 ? c.yKeys : 40;
        for (int k = 0; k < n; ++k) {
          const double t = a != 1 ? k : k == 0 ? c.yFirst : k == n - 1 ? c.yLast : k;
          // Values run from -200 to 199 in jumps of 97 or -303, so there is plenty to unroll: keys
          // 4 and 5 of X are 188 and -115.
          AddKeys(*curves[a], {{t, float((k * 97 + a * 31) % 400 - 200)}});
        }
      }
    };
    KFCurve* before[3];
    KFCurve* after[3];
    build(before);
    build(after);
    UnrollByCopyAndReplace(before, 0, 0.25, false, KTIME_MINUS_INFINITE, KTIME_INFINITE);
    KFCurveFilterUnroll unroll;
    EXPECT_FALSE(unroll.GetKeysAligned());
    // The setting claims that the keys line up, which is untrue in three of the four cases. The
    // result must not depend on that claim.
    unroll.SetKeysAligned(true);
    EXPECT_TRUE(unroll.Apply(after, 3)) << c.name;
    EXPECT_TRUE(KFCurveSnapshotOf({before[0], before[1], before[2]}) ==
                KFCurveSnapshotOf({after[0], after[1], after[2]}))
        << c.name;
    unroll.Reset();
    EXPECT_FALSE(unroll.GetKeysAligned());
    for (int a = 0; a < 3; ++a) {
      KFCurveDestroy(before[a]);
      KFCurveDestroy(after[a]);
    }
  }
}

TEST_F(KFCurveFilterUnrollTest, UnrollsInPlaceAsTheCopyAndReplaceDid) {
  // Random rotation curves: synchronized or not, with mixed interpolations,
  // tangents and slopes, records merged or private or shared across curves,
  // orders, quality checks and spans. Both forms must leave the same keys,
  // values, attributes, default values and record sharing.
  std::mt19937 random(20261216);
  const uint32_t interpolations[] = {KFCURVE_INTERPOLATION_CUBIC, KFCURVE_INTERPOLATION_LINEAR,
                                     KFCURVE_INTERPOLATION_CONSTANT};
  const uint32_t modes[] = {KFCURVE_TANGEANT_AUTO, KFCURVE_TANGEANT_USER, KFCURVE_TANGEANT_BREAK, KFCURVE_TANGEANT_TCB};
  // Gives 0 to n - 1 from the seeded generator. The draws form one sequence, so adding or moving a
  // call changes the later rounds.
  auto pick = [&](int n) { return int(random() % unsigned(n)); };
  int inPlaceCases = 0;
  for (int round = 0; round < 400; ++round) {
    // Every fifth round may have up to 3000 keys, the others up to 60, which covers long curves
    // without making each round slow.
    const int count = 1 + pick(round % 5 == 0 ? 3000 : 60);
    const bool synced = pick(4) != 0, uniform = pick(2) == 0, bracket = pick(2) == 0, sharedAcross = pick(5) == 0;
    // Orders 0 to 13 include 12 and 13, whose values are passed through without unrolling.
    const int order = pick(14);
    // The keys of the three curves, then two identical sets of curves.
    std::vector<KFCurveKey> keys[3];
    float defaults[3];
    const double origin = pick(3) - 1.0;
    for (int a = 0; a < 3; ++a) {
      defaults[a] = float(pick(50));
      // Synchronized curves share an origin and a step of 1/30 s, so their key times match.
      // Otherwise each has its own origin and gaps of one to three steps, and the filter has to
      // synchronize first.
      double t = synced ? origin : pick(3) - 1.0;
      for (int k = 0; k < count; ++k) {
        t += synced ? 1.0 / 30.0 : (1 + pick(3)) / 30.0;
        const uint32_t interpolation = uniform ? KFCURVE_INTERPOLATION_CUBIC : interpolations[pick(3)];
        const uint32_t mode = uniform ? KFCURVE_TANGEANT_AUTO : modes[pick(4)];
        // About half the values are -360, -180, 0 or 180, which makes half and full turns between
        // keys frequent; the rest are spread over -360 to just under 360.
        const float value = float(pick(2) ? pick(4) * 180 - 360 : pick(72000) / 100.0 - 360.0);
        KFCurveKey key;
        key.Set(Sec(t), value, interpolation, mode, float(pick(9)) - 4, float(pick(9)) - 4);
        keys[a].push_back(key);
      }
    }
    // Draws no random numbers, so two calls in the same round give identical sets of curves.
    auto build = [&](KFCurve** curves) {
      for (int a = 0; a < 3; ++a) {
        KFCurve* curve = curves[a] = KFCurve::New();
        curve->SetValue(defaults[a]);
        if (sharedAcross && a > 0) {
          // Records shared with the first curve, values and times of its own.
          curve->CopyFrom(*curves[0], true);
          for (int k = 0; k < count; ++k)
            curve->SetKeyValue(k, keys[a][size_t(k)].mValue);
          continue;
        }
        if (bracket) curve->KeyModifyBegin();
        for (const KFCurveKey& key : keys[a])
          curve->AddKey(key.mTime, key);
        if (bracket) curve->KeyModifyEnd();
      }
    };
    KFCurve* before[3];
    KFCurve* after[3];
    build(before);
    build(after);
    KFCurveFilterUnroll unroll;
    unroll.SetRotationOrder(order);
    unroll.SetQualityCheck(pick(2) == 0);
    unroll.SetQualityThreshold(pick(3) * 0.25);
    // In about one round of six the span is limited. The start can reach 1.3 s and the stop can be
    // as early as 1 s, so inverted spans occur too.
    if (pick(6) == 0) {
      unroll.SetStartTime(Sec(pick(40) / 30.0));
      unroll.SetStopTime(Sec(1.0 + pick(40) / 30.0));
    }
    // Marks rounds with aligned keys, unshared records, at least two keys and the default span. A
    // fresh filter supplies that span, so the test does not repeat its values.
    const bool whole = synced && !sharedAcross && count >= 2 &&
                       unroll.GetStartTime() == KFCurveFilterUnroll().GetStartTime() &&
                       unroll.GetStopTime() == KFCurveFilterUnroll().GetStopTime();
    inPlaceCases += whole;
    UnrollByCopyAndReplace(before, order, unroll.GetQualityThreshold(), unroll.GetQualityCheck(), unroll.GetStartTime(),
                           unroll.GetStopTime());
    // The answer is not checked, since some rounds have nothing to unroll; the snapshots decide.
    unroll.Apply(after, 3);
    const KFCurveSnapshot x = KFCurveSnapshotOf({before[0], before[1], before[2]}),
                          y = KFCurveSnapshotOf({after[0], after[1], after[2]});
    EXPECT_TRUE(x == y) << "round " << round << " keys " << count << " synced " << synced;
    for (int a = 0; a < 3; ++a) {
      KFCurveDestroy(before[a]);
      KFCurveDestroy(after[a]);
    }
  }
  // Guards the test itself: about 400 * 3/4 * 4/5 * 5/6 = 200 rounds should qualify, so falling to
  // 150 would mean that the generator no longer exercises this case enough.
  EXPECT_GT(inPlaceCases, 150);
}

}  // namespace
