// The constant key reduction compacts a curve in place as the form it
// replaced, which set far keys aside and appended them again, did.
#include "interchange/animation/filters/KFCurveFilterRules.h"
#include "interchange/animation/tests/KFCurveTestSupport.h"
#include "interchange/base/animation/KFCurvePools.h"

#include <cstring>
#include <random>
#include <vector>

namespace constant_key_compaction_test {
namespace {

namespace rules = kfcurve_filter_rules;

// A key the old form set aside, appended again. Its restore used
// AppendKeyForMerge or ReplaceKey, which refuse a key whose time equals the
// key before's, so such keys were lost; `mended` appends them with the same
// record as those would have given.
void AppendSetAsideKey(KFCurve& curve, const KFCurveKey& key, bool merged, bool mended) {
  const int count = curve.GetKeyCount();
  if (!mended || count == 0 || curve.GetKeyTime(count - 1) < key.mTime) {
    if (merged)
      curve.AppendKeyForMerge(key);
    else
      curve.ReplaceKey(count, key);
    return;
  }
  KFCurveKeyAttr attr{};
  attr.flags = key.mFlags;
  std::memcpy(attr.data, key.mData, sizeof attr.data);
  const KFCurveKeyAttr* last = curve.KeyAddress(count - 1).attr;
  if (merged && last && last->IsEqual(attr)) {
    curve.AppendKeyFrom(key.mTime, curve, count - 1);
    curve.SetKeyValue(count, key.mValue);
    return;
  }
  curve.AppendKey(key.mTime, key.mValue);
  curve.MakeKeyAttrUnique(count);
  curve.SetKeyAttribute(count, attr);
}

// ReduceConstantKeys as it was before it compacted in place.
void ReduceBySettingAside(KFCurve& curve, int lo, int e, const rules::ConstantKeyOptions& options, bool mended) {
  KFCurve::ModifyScope scope(curve);
  int bottom = lo, i = e;
  if (options.keepFirstAndLastKeys) {
    bottom = lo + 1;
    i = e - 1;
    if (i < 0) return;
  }
  constexpr int kSettledMargin = 6;
  std::vector<KFCurveKey> settled;
  struct Restore {
    KFCurve& curve;
    std::vector<KFCurveKey>& keys;
    bool mended;
    ~Restore() {
      const bool merged =
          curve.GetModifyDepth() == 1 && curve.MergesAtBracketEnd(curve.GetKeyCount() + int(keys.size()));
      for (auto it = keys.rbegin(); it != keys.rend(); ++it)
        AppendSetAsideKey(curve, *it, merged, mended);
    }
  } restore{curve, settled, mended};
  while (i >= bottom) {
    while (curve.GetKeyCount() - 1 > i + kSettledMargin) {
      const int last = curve.GetKeyCount() - 1;
      settled.push_back(curve.GetKey(last));
      curve.RemoveKey(last);
    }
    const double v = curve.GetKeyValue(i);
    double low = v - options.valueTolerance, high = v + options.valueTolerance;
    if (!options.doubleBand) {
      low = float(low);
      high = float(high);
    }
    int j = 0, b = i;
    for (;;) {
      if (!rules::IsConstantAround(curve, i, lo, e, low, high, options.requireAutoTangents)) {
        --i;
        break;
      }
      b = i--;
      ++j;
      if (i < bottom) break;
    }
    if (j == 0) continue;
    if (j != curve.GetKeyCount() + int(settled.size())) {
      curve.RemoveKeys(b, b + j - 1);
    } else if (options.keepOneKey) {
      curve.RemoveKeys(lo + 1, e);
    } else {
      const float first = curve.GetKeyValue(0);
      curve.ClearKeys();
      if (options.keepValueOnClear) curve.SetValue(first);
    }
    e -= j;
  }
}

class KFCurveConstantKeyCompactionTest : public KFCurvePoolsTest {};

TEST_F(KFCurveConstantKeyCompactionTest, CompactsInPlaceAsSettingKeysAsideDid) {
  // Random curves: runs of values within and beyond the tolerance, mixed
  // interpolations, tangent modes, generic bits, slopes, weights and
  // velocities, keys sharing their neighbour's time, records merged, private,
  // the default one or shared with a second curve; random options, spans,
  // thresholds and an outer bracket with edits before and after.
  std::mt19937 random(20261216);
  auto pick = [&](int n) { return int(random() % unsigned(n)); };
  const uint32_t interpolations[] = {KFCURVE_INTERPOLATION_CUBIC, KFCURVE_INTERPOLATION_LINEAR,
                                     KFCURVE_INTERPOLATION_CONSTANT};
  const uint32_t modes[] = {KFCURVE_TANGEANT_AUTO, KFCURVE_TANGEANT_USER, KFCURVE_TANGEANT_BREAK, KFCURVE_TANGEANT_TCB,
                            KFCURVE_TANGEANT_AUTO_BREAK};
  const uint32_t generic[] = {0, KFCURVE_GENERIC_CLAMP, KFCURVE_GENERIC_TIME_INDEPENDENT,
                              KFCURVE_GENERIC_CLAMP_PROGRESSIVE};
  const float levels[] = {0.0f, 0.004f, 0.02f, 1.0f, -3.0f};
  int waitedAndRemoved = 0, equalTimes = 0, cleared = 0;
  for (int round = 0; round < 1500; ++round) {
    SCOPED_TRACE(round);
    const int count = 1 + pick(round % 10 == 0 ? 3000 : 80);
    const bool uniform = pick(3) == 0, bracket = pick(2) == 0, flatRuns = pick(4) != 0;
    std::vector<KFCurveKey> keys;
    std::vector<int> how;  // 0 AddKey, 1 appended with the default record, 2 appended with its own
    double t = pick(3) - 1.0;
    float value = levels[pick(5)];
    for (int k = 0; k < count; ++k) {
      const bool sameTime = k > 0 && pick(12) == 0;
      if (!sameTime) t += (1 + pick(3)) / 30.0;
      if (pick(flatRuns ? 6 : 2) == 0) value = pick(3) ? levels[pick(5)] : float(pick(2001) - 1000) / 500.0f;
      KFCurveKey key;
      if (uniform) {
        key.Set(Sec(t), value);
      } else {
        const uint32_t mode = modes[pick(5)] | (pick(3) == 0 ? generic[pick(4)] : 0);
        const float slope = pick(3) == 0 ? 0.0f : float(pick(9) - 4) * 0.25f;
        const float next = pick(3) == 0 ? (pick(2) ? 0.0f : -0.0f) : float(pick(9) - 4) * 0.25f;
        const uint32_t weighted = pick(5) == 0 ? (pick(3) + 1) << 24 : 0;
        key.Set(Sec(t), value, interpolations[pick(3)], mode, slope, next, weighted, 0.1f * float(1 + pick(8)),
                0.1f * float(1 + pick(8)), float(pick(5)), float(pick(5)));
        if (pick(6) == 0) key.mFlags |= uint32_t(pick(3) + 1) << 28;
      }
      keys.push_back(key);
      how.push_back(sameTime ? 2 : pick(8) == 0 ? 1 + pick(2) : 0);
      equalTimes += sameTime;
    }
    const float defaultValue = float(pick(7));
    const int threshold = pick(3) == 0 ? 2 + pick(count + 1) : 16;
    const bool sharingOff = pick(10) == 0, frozen = pick(15) == 0, companion = pick(4) == 0;
    const bool outer = pick(3) == 0, editBefore = pick(2) == 0, editAfter = pick(2) == 0;
    const int editKey = pick(count);
    auto build = [&](KFCurve& curve) {
      curve.SetValue(defaultValue);
      curve.SetSharingThreshold(threshold);
      if (sharingOff) curve.SetAttributeSharing(false);
      if (bracket) curve.KeyModifyBegin();
      for (size_t k = 0; k < keys.size(); ++k) {
        const KFCurveKey& key = keys[k];
        if (how[k] == 0) {
          curve.AddKey(key.mTime, key);
          continue;
        }
        const int n = curve.AppendKey(key.mTime, key.mValue);
        ASSERT_GE(n, 0);
        if (how[k] == 2) {
          KFCurveKeyAttr attr{};
          attr.flags = key.mFlags;
          std::memcpy(attr.data, key.mData, sizeof attr.data);
          curve.MakeKeyAttrUnique(n);
          curve.SetKeyAttribute(n, attr);
        }
      }
      if (bracket) curve.KeyModifyEnd();
      if (frozen) curve.SetStorageFrozen(true);
    };
    rules::ConstantKeyOptions options;
    options.valueTolerance = pick(4) == 0 ? 0.5 : pick(2) ? 0.009 : 0.01;
    options.keepFirstAndLastKeys = pick(4) == 0;
    options.keepOneKey = pick(3) == 0;
    options.requireAutoTangents = pick(3) != 0;
    options.doubleBand = pick(2) == 0;
    options.keepValueOnClear = pick(2) == 0;
    int lo = 0, e = count - 1;
    if (pick(4) == 0) {
      lo = pick(count);
      e = lo + pick(count - lo);
    }
    auto reduce = [&](KFCurve& curve, bool old) {
      if (outer) curve.KeyModifyBegin();
      if (outer && editBefore) curve.SetKeyDataValue(editKey, 0, 0.5f);
      if (old)
        ReduceBySettingAside(curve, lo, e, options, true);
      else
        rules::ReduceConstantKeys(curve, lo, e, options);
      if (outer && editAfter && curve.GetKeyCount() > 0) curve.SetKeyValue(curve.GetKeyCount() / 2, 7.0f);
      if (outer) curve.KeyModifyEnd();
    };

    KFCurve before, after, beforeTwin, afterTwin;
    build(before);
    build(after);
    if (companion) {
      beforeTwin.CopyFrom(before, true);
      afterTwin.CopyFrom(after, true);
    }
    int live = KFCurveKeyAttrPool::GetLiveCount();
    reduce(before, true);
    const int oldLive = KFCurveKeyAttrPool::GetLiveCount() - live;
    live = KFCurveKeyAttrPool::GetLiveCount();
    reduce(after, false);
    const int newLive = KFCurveKeyAttrPool::GetLiveCount() - live;

    const KFCurveSnapshot x = KFCurveSnapshotOf({&before, &beforeTwin}), y = KFCurveSnapshotOf({&after, &afterTwin});
    ASSERT_TRUE(x == y) << "keys " << count << " -> " << before.GetKeyCount() << " / " << after.GetKeyCount()
                        << " span " << lo << ".." << e;
    EXPECT_EQ(oldLive, newLive);
    const int removed = count - after.GetKeyCount();
    waitedAndRemoved += removed > 0 && e - lo > 40 && removed < count - 1;
    cleared += after.GetKeyCount() <= 1;
  }
  EXPECT_GT(waitedAndRemoved, 300);
  EXPECT_GT(equalTimes, 3000);
  EXPECT_GT(cleared, 20);
}

// Fault mended: keys that wait while a run before them is removed come back
// even when two of them share a time (the old form lost the second).
TEST_F(KFCurveConstantKeyCompactionTest, KeysSharingATimeAfterARunSurvive) {
  auto build = [](KFCurve& curve) {
    for (int k = 0; k < 30; ++k) {
      KFCurveKey key;
      const double t = k < 20 ? k : k - 1;  // keys 19 and 20 at 19 s
      key.Set(Sec(t), k < 8 ? 1.0f : float(k));
      if (k == 20)
        curve.AppendKey(Sec(t), key.mValue);
      else
        curve.AddKey(Sec(t), key);
    }
  };
  KFCurve old, compacted;
  build(old);
  build(compacted);
  ReduceBySettingAside(old, 0, 29, {}, false);
  rules::ReduceConstantKeys(compacted, 0, 29, {});
  EXPECT_EQ(old.GetKeyCount(), 23);  // 30 keys less the run of 6, and one of the two at 19 s
  ASSERT_EQ(compacted.GetKeyCount(), 24);
  EXPECT_EQ(compacted.GetKeyTime(13), Sec(19));
  EXPECT_EQ(compacted.GetKeyTime(14), Sec(19));
  EXPECT_EQ(compacted.GetKeyValue(14), 20.0f);
}

}  // namespace
}  // namespace constant_key_compaction_test
