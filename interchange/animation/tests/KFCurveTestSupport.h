#pragma once
// Shared helpers of the function curve tests: pools held per test, seconds to
// times, and quick curve builders.
#include "interchange/animation/KFCurve.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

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
