// Merge, resampling, gap and interpolation utilities of the legacy filters.
#include "interchange/animation/KFCurveFilter.h"
#include "interchange/animation/KFCurveNode.h"
#include "interchange/animation/tests/KFCurveTestSupport.h"

#include <vector>

namespace {

// Runs the static helpers of KFCurveFilter on small curves built by hand and compares the
// resulting keys with lists worked out in advance. A test fills its curves, calls a helper that
// writes to an output curve, a time or a bit mask, then reads back key times, values and tangent
// data. Outputs are often loaded with something beforehand, so that a helper that writes nothing
// shows up as well. The error code and text are static, shared state: they have to be read before
// the next helper call replaces them.
class KFCurveFilterUtilitiesTest : public KFCurvePoolsTest {};

// Lists built here are compared with exact equality, which suits times such as 0.5 s. The samples
// at steps of 0.3 s are compared with a tolerance instead.
std::vector<double> KeySeconds(const KFCurve& curve) {
  std::vector<double> out;
  for (int i = 0; i < curve.GetKeyCount(); ++i)
    out.push_back(curve.GetKeyTime(i).GetSeconds());
  return out;
}

// The keys of b replace what a has from 2 s to 3 s, while a's keys at 0, 1, 4 and 5 s survive. The
// second half checks the slopes on both sides of the section.
TEST_F(KFCurveFilterUtilitiesTest, MergeWritesTheSectionAndKeepsTheSeams) {
  KFCurve a, b, out;
  AddKeys(a, {{0, 0.0f}, {1, 1.0f}, {4, 4.0f}, {5, 2.0f}}, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_USER);
  // Slot 0 is the slope leaving a key and slot 1 the slope arriving at the next key. The two
  // different numbers show which slot a merged key took its slope from.
  for (int i = 0; i < 4; ++i) {
    a.SetKeyDataFloat(i, 0, 0.5f);
    a.SetKeyDataFloat(i, 1, 1.5f);
  }
  AddKeys(b, {{2, 7.0f}, {3, 8.0f}});
  KFCurveFilter::MergeCurves(a, b, out);
  EXPECT_EQ(KeySeconds(out), (std::vector<double>{0, 1, 2, 3, 4, 5}));
  // Index 2 is b's first key, so 7 shows that the section's value wins over a's own curve at 2 s.
  // Index 4 is a's key at 4 s.
  EXPECT_FLOAT_EQ(out.GetKeyValue(2), 7.0f);
  EXPECT_FLOAT_EQ(out.GetKeyValue(4), 4.0f);
  // The user key at 1 s arrives at the section with a's slope at 2 s.
  EXPECT_FLOAT_EQ(out.GetKeyData(1, 1), a.EvaluateRightSlope(Sec(2)));
  // b's key at 3 s leaves along a: user with break, a's slope at 3 s, and the
  // slope a's key at 1 s had for arriving at 4 s.
  EXPECT_EQ(out.GetKeyInterpolation(3), uint32_t(KFCURVE_INTERPOLATION_CUBIC));
  EXPECT_EQ(out.GetKeyTangentMode(3), uint32_t(KFCURVE_TANGEANT_BREAK));
  EXPECT_FLOAT_EQ(out.GetKeyData(3, 0), a.EvaluateLeftSlope(Sec(3)));
  EXPECT_FLOAT_EQ(out.GetKeyData(3, 1), 1.5f);
}

TEST_F(KFCurveFilterUtilitiesTest, MergeOfAWideOrEmptySection) {
  // The same output curve serves three merges, so each one has to replace what the last one left.
  // A section from 0 to 3 s covers both keys of a and leaves none of them, an empty section yields
  // a itself, and an empty first curve yields the section.
  KFCurve a, wide, empty, out;
  AddKeys(a, {{1, 1.0f}, {2, 2.0f}});
  AddKeys(wide, {{0, 5.0f}, {3, 6.0f}});
  KFCurveFilter::MergeCurves(a, wide, out);
  EXPECT_EQ(KeySeconds(out), (std::vector<double>{0, 3}));
  KFCurveFilter::MergeCurves(a, empty, out);
  EXPECT_EQ(KeySeconds(out), (std::vector<double>{1, 2}));
  KFCurveFilter::MergeCurves(empty, wide, out);
  EXPECT_EQ(KeySeconds(out), (std::vector<double>{0, 3}));
}

TEST_F(KFCurveFilterUtilitiesTest, ResampleAtAPeriod) {
  KFCurve src;
  AddKeys(src, {{0, 0.0f}, {1, 10.0f}}, KFCURVE_INTERPOLATION_LINEAR);
  // From 0 s in steps of 0.3 s the last sample inside the span is 0.9, as 1.2 would pass the stop.
  // With includeStop an extra key lands at 1.0, a shorter step than the others.
  struct {
    bool includeStop;
    std::vector<double> seconds;
  } cases[] = {{false, {0, 0.3, 0.6, 0.9}}, {true, {0, 0.3, 0.6, 0.9, 1.0}}};
  for (const auto& c : cases) {
    for (bool keep : {false, true}) {
      SCOPED_TRACE(testing::Message() << "stop " << c.includeStop << " keep " << keep);
      KFCurve dst;
      if (keep)
        KFCurveFilter::ResampleCurveKeepTangents(src, dst, Sec(0), Sec(1), Sec(0.3), c.includeStop);
      else
        KFCurveFilter::ResampleCurve(src, dst, Sec(0), Sec(1), Sec(0.3), KFCURVE_INTERPOLATION_CUBIC,
                                     KFCURVE_TANGEANT_AUTO, c.includeStop);
      ASSERT_EQ(dst.GetKeyCount(), int(c.seconds.size()));
      for (int i = 0; i < dst.GetKeyCount(); ++i) {
        EXPECT_NEAR(dst.GetKeyTime(i).GetSeconds(), c.seconds[size_t(i)], 1e-9);
        // The source is a straight line from 0 to 10 over one second, so the value at t is 10 t,
        // for example 3 at 0.3 s.
        EXPECT_NEAR(dst.GetKeyValue(i), 10.0 * c.seconds[size_t(i)], 1e-4);
        // Kept tangents take the linear source key's interpolation.
        EXPECT_EQ(dst.GetKeyInterpolation(i),
                  uint32_t(keep ? KFCURVE_INTERPOLATION_LINEAR : KFCURVE_INTERPOLATION_CUBIC));
      }
    }
  }
}

TEST_F(KFCurveFilterUtilitiesTest, BadPeriodsAndSpansLeaveTheDestination) {
  KFCurve src;
  AddKeys(src, {{0, 0.0f}, {1, 1.0f}});
  // The rows are a zero period, a negative period, an empty span and a reversed span.
  struct {
    double start, stop, period;
  } cases[] = {{0, 1, 0}, {0, 1, -0.5}, {1, 1, 0.1}, {1, 0, 0.1}};
  for (const auto& c : cases) {
    KFCurve dst;
    // The key at 7 s lies outside the spans, so the final check notices both a destination that
    // was cleared and one that received samples.
    AddKeys(dst, {{7, 7.0f}});
    KFCurveFilter::ResampleCurve(src, dst, Sec(c.start), Sec(c.stop), Sec(c.period), KFCURVE_INTERPOLATION_CUBIC,
                                 KFCURVE_TANGEANT_AUTO, true);
    KFCurveFilter::ResampleCurveKeepTangents(src, dst, Sec(c.start), Sec(c.stop), Sec(c.period), true);
    EXPECT_EQ(KeySeconds(dst), (std::vector<double>{7}));
  }
}

// Samples fall at 0, 0.5 and 1 s. The first sits exactly on a TCB key and still comes out with the
// automatic mode instead of the source's own.
TEST_F(KFCurveFilterUtilitiesTest, KeepingTangentsKeysATCBSampleAsAutomatic) {
  KFCurve src;
  src.SetKeyTCB(0, Sec(0), 0.0f, 0.5f);
  src.SetKeyTCB(1, Sec(1), 1.0f, 0.5f);
  KFCurve dst;
  KFCurveFilter::ResampleCurveKeepTangents(src, dst, Sec(0), Sec(1), Sec(0.5), true);
  ASSERT_EQ(dst.GetKeyCount(), 3);
  EXPECT_EQ(dst.GetKeyTangentMode(0), uint32_t(KFCURVE_TANGEANT_AUTO));
}

TEST_F(KFCurveFilterUtilitiesTest, GapsReadTheEndKeysAndAnswerZeroWithoutKeys) {
  KFCurve empty, curve;
  AddKeys(curve, {{2, 0.0f}, {5, 0.0f}});
  // The 99 ticks loaded before the calls on an empty curve prove that zero is really written, not
  // merely left over.
  KTime gap(99);
  KFCurveFilter::GetStartGap(gap, empty, Sec(1));
  EXPECT_EQ(gap.Get(), 0);
  gap = KTime(99);
  KFCurveFilter::GetEndGap(gap, empty, Sec(1));
  EXPECT_EQ(gap.Get(), 0);
  // The start gap is the first key's time minus the given time, never below zero: 2 - 1 = 1 s, but
  // 2 - 3 gives 0.
  KFCurveFilter::GetStartGap(gap, curve, Sec(1));
  EXPECT_EQ(gap, Sec(1));
  KFCurveFilter::GetStartGap(gap, curve, Sec(3));
  EXPECT_EQ(gap.Get(), 0);
  // The end gap is the last key's time minus the given time, never above zero: 5 - 6 = -1 s, but 5
  // - 4 gives 0.
  KFCurveFilter::GetEndGap(gap, curve, Sec(6));
  EXPECT_EQ(gap, -Sec(1));
  KFCurveFilter::GetEndGap(gap, curve, Sec(4));
  EXPECT_EQ(gap.Get(), 0);
}

TEST_F(KFCurveFilterUtilitiesTest, SingleInterpolationAndTangentMode) {
  KFCurve empty, mixed;
  uint32_t bits = 5;
  EXPECT_FALSE(KFCurveFilter::GetSingleInterpolation(bits, empty));
  EXPECT_EQ(bits, 0u);
  EXPECT_EQ(KFCurveFilter::GetStaticLastErrorCode(), 0);
  EXPECT_STREQ(KFCurveFilter::GetStaticLastErrorText(), "KFCurveFilter, No key to be filtered.");
  AddKeys(mixed, {{0, 0.0f}, {1, 1.0f}}, KFCURVE_INTERPOLATION_LINEAR);
  AddKeys(mixed, {{2, 0.0f}}, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_USER);
  // Mixed keys still return true, unlike an empty curve. The mask then holds the kinds joined by
  // OR, and the error code is what tells the caller that there is more than one.
  EXPECT_TRUE(KFCurveFilter::GetSingleInterpolation(bits, mixed));
  EXPECT_EQ(bits, uint32_t(KFCURVE_INTERPOLATION_LINEAR | KFCURVE_INTERPOLATION_CUBIC));
  EXPECT_EQ(KFCurveFilter::GetStaticLastErrorCode(), 1);
  EXPECT_STREQ(KFCurveFilter::GetStaticLastErrorText(), "KFCurveFilter, No single interpolation type.");
  EXPECT_TRUE(KFCurveFilter::GetSingleTangentMode(bits, mixed));
  EXPECT_STREQ(KFCurveFilter::GetStaticLastErrorText(), "KFCurveFilter, No single tangeant mode.");
}

TEST_F(KFCurveFilterUtilitiesTest, KindsComparisonAndConversions) {
  KFCurve curve;
  AddKeys(curve, {{0, 0.0f}}, KFCURVE_INTERPOLATION_CONSTANT);
  AddKeys(curve, {{1, 1.0f}, {2, 2.0f}}, KFCURVE_INTERPOLATION_LINEAR);
  AddKeys(curve, {{3, 0.0f}}, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_USER);
  AddKeys(curve, {{4, 1.0f}}, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_AUTO);
  KFCurveKeyKindCounts counts;
  EXPECT_TRUE(KFCurveFilter::CountKeyKinds(curve, counts));
  EXPECT_EQ(counts.constant, 1);
  EXPECT_EQ(counts.linear, 2);
  EXPECT_EQ(counts.cubicUser, 1);
  EXPECT_EQ(counts.cubicAuto, 1);
  EXPECT_EQ(counts.cubicTCB, 0);

  KFCurve copy;
  copy.CopyFrom(curve, true);
  EXPECT_TRUE(KFCurveFilter::CompareCurves(curve, copy));
  // One changed slope is enough to make the curves differ, although times, values and modes still
  // match.
  copy.SetKeyDataFloat(3, 0, 0.25f);
  EXPECT_FALSE(KFCurveFilter::CompareCurves(curve, copy));
  KFCurve a, b;
  EXPECT_TRUE(KFCurveFilter::CompareCurves(a, b));
  // Without keys the comparison falls back on the default value, so two empty curves can differ.
  b.SetValue(1.0f);
  EXPECT_FALSE(KFCurveFilter::CompareCurves(a, b));

  // Constant, linear and user keys converted to cubic automatic are sampled
  // every half second up to the next key; the automatic key stays.
  KFCurve converted;
  KFCurveFilter::ConvertInterpolation(curve, converted, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_AUTO, Sec(0.5));
  EXPECT_EQ(KeySeconds(converted), (std::vector<double>{0, 0.5, 1, 1.5, 2, 2.5, 3, 3.5, 4}));
  // To user tangents the automatic key converts with its slopes.
  KFCurve user;
  KFCurveFilter::ConvertInterpolation(curve, user, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_USER, Sec(0.5));
  EXPECT_EQ(user.GetKeyTangentMode(user.GetKeyCount() - 1), uint32_t(KFCURVE_TANGEANT_USER));
  EXPECT_EQ(converted.GetKeyInterpolation(1), uint32_t(KFCURVE_INTERPOLATION_CUBIC));
  KFCurve once;
  // With a zero period there are no samples between keys: the five keys convert in place and keep
  // their times.
  KFCurveFilter::ConvertInterpolation(curve, once, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_AUTO, KTime(0));
  EXPECT_EQ(KeySeconds(once), (std::vector<double>{0, 1, 2, 3, 4}));

  KFCurveNode* node = KFCurveNode::Create("T", nullptr);
  KFCurveNode* x = KFCurveNode::Create("X", nullptr);
  node->AddChild(x);
  KFCurve* own = KFCurve::New();
  own->CopyFrom(curve, true);
  x->SetKFCurve(own);
  // The curve hangs on the child and the call gets the parent, so the check below shows that the
  // change travels down the tree. The returned reference is the node passed in.
  EXPECT_EQ(&KFCurveFilter::SetInterpolationRecursive(KFCURVE_INTERPOLATION_LINEAR, KFCURVE_TANGEANT_USER, *node),
            node);
  for (int i = 0; i < own->GetKeyCount(); ++i)
    EXPECT_EQ(own->GetKeyInterpolation(i), uint32_t(KFCURVE_INTERPOLATION_LINEAR));
  KFCurveNode::Destroy(node);
}

TEST_F(KFCurveFilterUtilitiesTest, ResampleInPlaceRebuildsTheSpan) {
  KFCurve curve;
  AddKeys(curve, {{0, 0.0f}, {1, 10.0f}, {4, 40.0f}}, KFCURVE_INTERPOLATION_LINEAR);
  // The times are period, start and stop, in that order. Samples fall at 0.5, 1.5 and 2.5 s, the
  // next one at 3.5 would pass the stop, and no key is put at 3 s. The old key at 1 s goes, while
  // those at 0 and 4 s lie outside the span and stay.
  KFCurveFilter::ResampleInPlace(curve, Sec(1), Sec(0.5), Sec(3), true);
  // The start snaps up to 1 s (its multiple 0 is not above 0 for 0.5 s, so
  // it stays at 0.5 s).
  EXPECT_EQ(KeySeconds(curve), (std::vector<double>{0, 0.5, 1.5, 2.5, 4}));
  // The old line climbs 10 per second, so 15 at 1.5 s shows that sampling used the curve as it was
  // before its key at 1 s was removed.
  EXPECT_NEAR(curve.GetKeyValue(2), 15.0, 1e-4);
  KFCurve untouched;
  AddKeys(untouched, {{0, 0.0f}, {1, 1.0f}});
  // A zero period leaves the curve as it was.
  KFCurveFilter::ResampleInPlace(untouched, KTime(0), Sec(0), Sec(1), false);
  EXPECT_EQ(KeySeconds(untouched), (std::vector<double>{0, 1}));
}

}  // namespace
