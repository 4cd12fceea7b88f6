#pragma once
// Shared helpers of the function curve tests: pools held per test, seconds to
// times, and quick curve builders.
#include "interchange/animation/KFCurve.h"
#include "interchange/base/animation/KFCurvePools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>
#include <map>
#include <utility>
#include <vector>

inline KTime Sec(double seconds) {
  KTime t;
  t.SetSeconds(seconds);
  return t;
}

class KFCurvePoolsTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(KFCurveInitializePools()); }
  void TearDown() override { KFCurveReleasePools(); }
};

// Adds (seconds, value) keys with one interpolation and tangent mode.
inline void AddKeys(KFCurve& curve, std::initializer_list<std::pair<double, float>> keys,
                    uint32_t interpolation = KFCURVE_INTERPOLATION_CUBIC, uint32_t mode = KFCURVE_TANGEANT_AUTO) {
  for (const auto& [seconds, value] : keys) {
    KFCurveKey key;
    key.Set(Sec(seconds), value, interpolation, mode);
    curve.AddKey(Sec(seconds), key);
  }
}

// Everything of some curves that an edit may change: default values, per key
// the time, value bits, flags and data words, and the records as the order in
// which they first appear over the curves (the default record is 0), so that
// two edits can be compared down to which keys share a record.
struct KFCurveSnapshot {
  std::vector<float> defaults;
  std::vector<std::vector<std::array<uint32_t, 8>>> keys;
  std::vector<std::vector<int>> records;
  bool operator==(const KFCurveSnapshot&) const = default;
};

inline KFCurveSnapshot KFCurveSnapshotOf(std::initializer_list<const KFCurve*> curves) {
  KFCurveSnapshot snapshot;
  std::map<const void*, int> ids{{KFCurveKeyAttrPool::GetDefault(), 0}};
  for (const KFCurve* curve : curves) {
    snapshot.defaults.push_back(curve->GetValue());
    snapshot.keys.emplace_back();
    snapshot.records.emplace_back();
    for (int i = 0; i < curve->GetKeyCount(); ++i) {
      const KFCurveKey key = curve->GetKey(i);
      std::array<uint32_t, 8> words{};
      const int64_t time = key.mTime.Get();
      std::memcpy(&words[0], &time, sizeof time);
      std::memcpy(&words[2], &key.mValue, sizeof key.mValue);
      words[3] = key.mFlags;
      std::copy(key.mData, key.mData + 4, &words[4]);
      snapshot.keys.back().push_back(words);
      snapshot.records.back().push_back(ids.emplace(curve->KeyAddress(i).attr, int(ids.size())).first->second);
    }
    EXPECT_TRUE(curve->IsStorageConsistent());
  }
  return snapshot;
}
