// Packed key records and key objects: default key, weight clamping, the cubic
// switch, TCB data, the tangent bit, and the key hooks.
#include "interchange/base/animation/KFbxKeyObject.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(KFbxKeyObjectTest, DefaultKeyFromTheCreateHook) {
  KFbxKeyInterface* key = KFbxGetCreateKeyHook()();
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->GetInterpolation(), uint32_t(KFCURVE_INTERPOLATION_CUBIC));
  EXPECT_EQ(key->GetTangentMode(true), 0x2100u);
  // The interface does not show the packed words, so the test casts to the packed key that the
  // hook creates.
  const KFbxKeyRecord& record = static_cast<KFbxPackedKey*>(key)->GetRecord();
  // Both tangent weights share one word, 16 bits each, stored as the weight times 9999. The
  // default 3333 reads back as 3333 / 9999, about one third.
  EXPECT_EQ(record.mData[2], (3333u << 16) | 3333u);
  EXPECT_EQ(record.mData[3], 0u);
  EXPECT_EQ(key->GetDataFloat(2), 3333.0f / 9999.0f);
  EXPECT_EQ(key->GetDataFloat(6), 0.0f);
  key->SetDataFloat(6, 1.0f);  // out of range: nothing
  EXPECT_EQ(std::memcmp(&record, &static_cast<KFbxPackedKey*>(key)->GetRecord(), sizeof record), 0);
  KFbxKeyInterface* copy = KFbxGetCloneKeyHook()(key);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(std::memcmp(&static_cast<KFbxPackedKey*>(copy)->GetRecord(), &record, sizeof record), 0);
  EXPECT_EQ(KFbxGetCloneKeyHook()(nullptr), nullptr);
  KFbxGetDestroyKeyHook()(copy);
  KFbxGetDestroyKeyHook()(key);
  // The destroy hook accepts null, as the clone hook does above.
  KFbxGetDestroyKeyHook()(nullptr);
}

struct WeightCase {
  float weight;
  int stored;
};

class KeyRecordWeight : public ::testing::TestWithParam<WeightCase> {};

// Weights are limited first, then scaled by 9999 and cut to an integer. 0.5 gives 4999.5 and is
// stored as 4999; 1.5 is limited to 0.99 and stored as 9899; 0 is raised so that 1 is stored, not
// 0.
TEST_P(KeyRecordWeight, ClampedThenTruncated) {
  KFbxKeyRecord record;
  record.Set(KTime(0), 1.0f, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_USER, 0, 0, KFCURVE_WEIGHTED_ALL,
             GetParam().weight, GetParam().weight);
  EXPECT_EQ(int(int16_t(record.mData[2] & 0xFFFF)), GetParam().stored);
  EXPECT_EQ(int(int16_t(record.mData[2] >> 16)), GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(Weights, KeyRecordWeight,
                         ::testing::Values(WeightCase{1.5f, 9899}, WeightCase{0.0f, 1}, WeightCase{0.5f, 4999}));

TEST(KFbxKeyObjectTest, CubicSwitchResetsOnlyFromAnotherInterpolation) {
  KFbxPackedKey key;
  key.Set(KTime(5), 2.0f);
  key.SetDataFloat(2, 0.5f);
  key.SetDataFloat(4, 0.25f);
  key.SetTangentWeightMode(KFCURVE_WEIGHTED_RIGHT);
  // The key is already cubic, so this call must keep the weight, the velocity and the weight mode
  // set above.
  key.SetInterpolation(KFCURVE_INTERPOLATION_CUBIC);
  EXPECT_EQ(key.GetDataFloat(2), float(4999) / 9999.0f);
  EXPECT_EQ(key.GetDataFloat(4), float(2499) / 9999.0f);
  EXPECT_EQ(key.GetTangentWeightMode(), uint32_t(KFCURVE_WEIGHTED_RIGHT));
  // Going through linear makes the next call a real change, which brings back the default weights
  // and clears velocity and weight mode.
  key.SetInterpolation(KFCURVE_INTERPOLATION_LINEAR);
  key.SetInterpolation(KFCURVE_INTERPOLATION_CUBIC);
  EXPECT_EQ(key.GetDataFloat(2), 3333.0f / 9999.0f);
  EXPECT_EQ(key.GetDataFloat(4), 0.0f);
  EXPECT_EQ(key.GetTangentWeightMode(), 0u);
}

// Velocities are signed 16-bit values scaled by 9999, so they reach only from about -3.277 to
// 3.277. Larger input stops at the limit instead of wrapping to the other sign.
TEST(KFbxKeyObjectTest, LargeVelocitiesSaturate) {
  KFbxPackedKey key;
  key.Set(KTime(0), 0.0f);
  key.SetDataFloat(4, 1e6f);
  key.SetDataFloat(5, -1e6f);
  EXPECT_EQ(key.GetDataFloat(4), 32767.0f / 9999.0f);
  EXPECT_EQ(key.GetDataFloat(5), -32768.0f / 9999.0f);
}

TEST(KFbxKeyObjectTest, TCBKeyHoldsFloatsAndBiasRoundTrips) {
  KFbxPackedKey key;
  key.SetTCB(KTime(7), 1.0f, 0.5f, -0.25f, 0.75f);
  EXPECT_EQ(key.GetTangentMode(true), uint32_t(KFCURVE_TANGEANT_TCB));
  EXPECT_EQ(key.GetInterpolation(), uint32_t(KFCURVE_INTERPOLATION_CUBIC));
  EXPECT_EQ(key.GetDataFloat(0), 0.5f);
  EXPECT_EQ(key.GetDataFloat(1), -0.25f);
  EXPECT_EQ(key.GetDataFloat(2), 0.75f);
  // -3.5 would not fit a packed 16-bit slot, so reading it back exactly shows that a TCB key keeps
  // whole floats.
  key.SetDataFloat(2, -3.5f);
  EXPECT_EQ(key.GetDataFloat(2), -3.5f);
  KFbxPackedKey copy;
  copy.CopyFrom(key);
  EXPECT_EQ(copy.GetTime(), KTime(7));
  EXPECT_EQ(copy.GetDataFloat(2), -3.5f);
}

TEST(KFbxKeyObjectTest, TangentBitIsBit0x800Only) {
  KFbxPackedKey key;
  key.Set(KTime(0), 0.0f);
  // None of these modes contains 0x800. 0x7700 has bits set on both sides of it, which would
  // expose a mask that is too wide.
  for (uint32_t mode : {0x100u, 0x400u, 0x200u, 0x7700u}) {
    key.SetTangentMode(mode);
    EXPECT_FALSE(key.GetTangentBit()) << mode;
  }
  key.SetTangentMode(0x800u);
  EXPECT_TRUE(key.GetTangentBit());
  key.SetTangentBit(false);
  EXPECT_EQ(key.GetTangentMode(true), 0u);
  key.SetTangentVisibility(KFCURVE_TANGEANT_SHOW_LEFT);
  EXPECT_EQ(key.GetTangentVisibility(), uint32_t(KFCURVE_TANGEANT_SHOW_LEFT));
}

}  // namespace
