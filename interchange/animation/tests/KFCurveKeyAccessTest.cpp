// Key access of function curves and curve objects: the owned function curve,
// interpolation changes and their events, key adds, value and tangent
// multiplication, record data, and the property curve lookup.
#include "KFCurveTestSupport.h"
#include "KitAnimationFixture.h"

#include <cstring>

namespace {

// Tests key access on curve objects and on the function curves beneath them, mainly which calls
// change a key and which must do nothing. A callback counts events in two global variables, so
// tests reset the counter just before the step they measure. The later tests work on function
// curves directly and cover slope scaling, shared attribute records and the packing of record
// data.
int gAccessEvents = 0;
int gAccessLastFlags = 0;
void CountAccessEvents(KFCurve*, KFCurveEvent* event, void*) {
  ++gAccessEvents;
  gAccessLastFlags = event->mEventType;
}

class KFCurveKeyAccessTest : public KitAnimationTest {
protected:
  KFbxAnimCurveKFCurve* NewCurve() {
    // The cast is unchecked and relies on Create making this type of curve. A null result is
    // reported by the EXPECT but still returned.
    auto* curve = static_cast<KFbxAnimCurveKFCurve*>(KFbxAnimCurve::Create(mScene, "curve"));
    EXPECT_NE(curve, nullptr);
    return curve;
  }
};

TEST_F(KFCurveKeyAccessTest, FunctionCurveSetTwiceIsKept) {
  KFbxAnimCurveKFCurve* curve = NewCurve();
  KFCurve* function = KFCurve::Create();
  AddKeys(*function, {{0, 1.0f}, {1, 2.0f}});
  curve->SetFunctionCurve(function);
  curve->SetFunctionCurve(function);  // the same curve: not destroyed
  ASSERT_EQ(curve->GetKFCurve(), function);
  EXPECT_EQ(curve->GetKeyCount(), 2);
  // Setting null removes the keys along with the function curve. KeyGet still answers then, with a
  // cubic default key.
  curve->SetFunctionCurve(nullptr);
  EXPECT_EQ(curve->GetKeyCount(), 0);
  EXPECT_EQ(curve->KeyGet(0).GetRecord().GetInterpolation(), uint32_t(KFCURVE_INTERPOLATION_CUBIC));
  curve->KeySetInterpolation(0, KFCURVE_INTERPOLATION_LINEAR);  // no function curve: nothing
}

TEST_F(KFCurveKeyAccessTest, InterpolationChangesRecordEventsOnlyWhenTheyChange) {
  KFbxAnimCurveKFCurve* curve = NewCurve();
  EXPECT_EQ(curve->KeyAdd(KitSeconds(1)), 0);
  KFbxAnimCurveKey added = curve->KeyGet(0);
  EXPECT_EQ(added.GetValue(), 0.0f);
  EXPECT_EQ(added.GetRecord().GetInterpolation(), uint32_t(KFCURVE_INTERPOLATION_CUBIC));
  // Registered after KeyAdd, so the event of adding the key is not counted.
  curve->GetKFCurve()->AddCallback(&CountAccessEvents, nullptr);
  gAccessEvents = 0;
  curve->KeySetInterpolation(0, KFCURVE_INTERPOLATION_CUBIC);
  EXPECT_EQ(gAccessEvents, 0);
  // Linear interpolation, user tangents and weights of 0.5 give the next change something to
  // reset.
  curve->KeySet(0, KitSeconds(1), 2.0, KFCURVE_INTERPOLATION_LINEAR, KFCURVE_TANGEANT_USER, 0, 0, KFCURVE_WEIGHTED_ALL,
                0.5, 0.5, 0.25, 0.25);
  gAccessEvents = 0;
  curve->KeySetInterpolation(0, KFCURVE_INTERPOLATION_CUBIC);
  EXPECT_EQ(gAccessEvents, 1);
  EXPECT_EQ(gAccessLastFlags, 0x8010);
  KFCurve* function = curve->GetKFCurve();
  // The change to cubic replaced the weight of 0.5 with 3333/9999, about 0.3333, and also cleared
  // the velocity and the weighted mode.
  EXPECT_EQ(function->GetKeyRightWeight(0), 3333.0f / 9999.0f);
  EXPECT_EQ(function->GetKeyRightVelocity(0), 0.0f);
  EXPECT_EQ(function->GetKeyWeightedMode(0), 0u);
  gAccessEvents = 0;
  // Both calls ask for the state the key is already in, so no event may follow.
  curve->KeySetBreak(0, false);
  curve->KeySetConstantMode(0, 0);
  EXPECT_EQ(gAccessEvents, 0);
  curve->KeyMultValue(0, 3.0f);
  EXPECT_EQ(curve->KeyGet(0).GetValue(), 6.0f);
  EXPECT_EQ(gAccessLastFlags, 0x2010);
}

TEST_F(KFCurveKeyAccessTest, PropertyCurveWithoutCreateIsNull) {
  EXPECT_EQ(KFbxGetPropertyCurve(mNode->LclTranslation, mLayer, false), nullptr);
  // Without a layer the result is null even though creation is requested.
  EXPECT_EQ(KFbxGetPropertyCurve(mNode->LclTranslation, nullptr, true), nullptr);
}

class KFCurveMultTest : public KFCurvePoolsTest {};

// Slopes of three keys with the given modes: data 0 = 10 (i + 1), data 1 =
// 100 (i + 1).
void BuildModes(KFCurve& curve, std::initializer_list<uint32_t> modes) {
  int i = 0;
  for (uint32_t mode : modes) {
    KFCurveKey key;
    // Key 0 gets the slopes 10 and 100, key 1 gets 20 and 200. Different numbers per key and side
    // show which slope was scaled.
    key.Set(Sec(i), float(i), KFCURVE_INTERPOLATION_CUBIC, mode, 10.0f * (i + 1), 100.0f * (i + 1));
    curve.AddKey(Sec(i), key);
    ++i;
  }
}

struct MultCase {
  const char* name;
  std::initializer_list<uint32_t> modes;
  int key;
  // Expected data 0 of the key after scaling by 2: its own right slope.
  float right;
  // Expected data 1, the left slope of the following key, which is stored in this key's record.
  float nextLeft;
};

TEST_F(KFCurveMultTest, KeyMultTangentScalesStoredUserSlopes) {
  // The right slope is scaled when the key itself has user or break mode, and the next-left slope
  // also when the following key is a user key. A TCB key is left alone even before a user key. In
  // the "last auto key" case 20 and 200 are key 1's unchanged slopes, while elsewhere they are key
  // 0's doubled ones.
  const MultCase cases[] = {
      {"auto before user: next-left only", {0x100, 0x400}, 0, 10.0f, 200.0f},
      {"user: both", {0x400, 0x100}, 0, 20.0f, 200.0f},
      {"break before auto: both", {0xC00, 0x100}, 0, 20.0f, 200.0f},
      {"last auto key: nothing", {0x100, 0x100}, 1, 20.0f, 200.0f},
      {"TCB: nothing", {0x200, 0x400}, 0, 10.0f, 100.0f},
  };
  for (const MultCase& c : cases) {
    SCOPED_TRACE(c.name);
    KFCurve curve;
    // Switched off before the keys are added, so that this test is about the slope rules alone;
    // shared records have their own test below.
    curve.SetAttributeSharing(false);
    BuildModes(curve, c.modes);
    curve.KeyMultTangent(c.key, 2.0f);
    EXPECT_EQ(curve.GetKeyData(c.key, 0), c.right);
    EXPECT_EQ(curve.GetKeyData(c.key, 1), c.nextLeft);
  }
}

TEST_F(KFCurveMultTest, SharedRecordIsCopiedBeforeTheChange) {
  KFCurve curve;
  BuildModes(curve, {0x400});
  KFCurveKey same = curve.GetKey(0);
  same.mTime = Sec(1);
  curve.AddKey(Sec(1), same);
  curve.MergeKeyAttributes(0, 1);
  ASSERT_EQ(curve.KeyAddress(0).attr, curve.KeyAddress(1).attr);  // shared
  // Key 1 must get a record of its own first: its slopes become 30 and 300 while key 0 keeps 10.
  curve.KeyMultTangent(1, 3.0f);
  EXPECT_NE(curve.KeyAddress(0).attr, curve.KeyAddress(1).attr);
  EXPECT_EQ(curve.GetKeyData(0, 0), 10.0f);
  EXPECT_EQ(curve.GetKeyData(1, 0), 30.0f);
  EXPECT_EQ(curve.GetKeyData(1, 1), 300.0f);
  curve.KeyMultTangent(1, 1.0f);  // factor 1: nothing
  EXPECT_EQ(curve.GetKeyData(1, 0), 30.0f);
}

TEST_F(KFCurveMultTest, RecordDataAndOutOfRangeKeys) {
  KFCurveKeyAttr record{};
  // Indices 2 and 3 are the low and high half of word 2, and 4 and 5 those of word 3. Weights are
  // limited before scaling by 9999, so 1.5 is stored as 9899 and 0 as 1, while 0.5 gives 4999.5,
  // cut to 4999. Velocities stop at the limits of int16_t instead.
  struct {
    int index;
    float value;
    uint32_t word;
    bool high;
    int16_t stored;
  } cases[] = {{2, 1.5f, 2, false, 9899}, {2, 0.0f, 2, false, 1},    {3, 0.5f, 2, true, 4999},
               {4, 0.5f, 3, false, 4999}, {5, 1e9f, 3, true, 32767}, {4, -1e9f, 3, false, -32768}};
  for (const auto& c : cases) {
    record.SetDataFloat(c.index, c.value);
    uint32_t word = record.data[c.word];
    // The cast to int16_t restores the sign: the half word 0x8000 reads as -32768.
    EXPECT_EQ(int16_t(c.high ? word >> 16 : word & 0xFFFF), c.stored) << c.index << " " << c.value;
  }
  KFCurveKeyAttr before = record;
  record.SetDataFloat(6, 1.0f);
  record.SetDataFloat(-1, 1.0f);
  // Indices outside 0 to 5 must leave every byte of the record as it was.
  EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0);
  record.SetDataFloat(0, 2.5f);
  EXPECT_EQ(KFCurveWordToFloat(record.data[0]), 2.5f);

  KFCurve curve;
  AddKeys(curve, {{0, 1.0f}});
  // An index outside the curve returns a key with zero flags, which differs from a real key, whose
  // flags are not zero.
  EXPECT_EQ(curve.GetKey(5).mFlags, 0u);
  EXPECT_EQ(curve.GetKey(-1).mFlags, 0u);
  EXPECT_NE(curve.GetKey(0).mFlags, 0u);
}

TEST_F(KFCurveMultTest, TangentVisibilityRecordsOnlyChanges) {
  KFCurve curve;
  AddKeys(curve, {{0, 1.0f}, {1, 2.0f}});
  // Added after the keys, so their own events do not reach the counter.
  curve.AddCallback(&CountAccessEvents, nullptr);
  gAccessEvents = 0;
  curve.SetKeyTangentVisibility(0, 0);
  EXPECT_EQ(gAccessEvents, 0);
  curve.SetKeyTangentVisibility(0, KFCURVE_TANGEANT_SHOW_RIGHT);
  EXPECT_EQ(gAccessEvents, 1);
  EXPECT_EQ(gAccessLastFlags, 0x100);
  EXPECT_EQ(curve.GetKeyFlags(0) & KFCURVE_TANGEANT_SHOW_BOTH, uint32_t(KFCURVE_TANGEANT_SHOW_RIGHT));
  // The change must stay with key 0, although both keys were added in the same way.
  EXPECT_EQ(curve.GetKeyFlags(1) & KFCURVE_TANGEANT_SHOW_BOTH, 0u);
  curve.SetKeyTangentVisibility(7, KFCURVE_TANGEANT_SHOW_RIGHT);  // outside: nothing
  EXPECT_EQ(gAccessEvents, 1);
}

}  // namespace
