// The one-pass key add of the motion imports against KeyAdd then KeySet.
#include "interchange/animation/KFCurve.h"
#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/formats/motion/KMotionCurves.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// The cast makes the product 64-bit: frame 2 already gives 3079077200, too large for a signed
// 32-bit int.
KTime FrameTime(int frame) { return KTime(int64_t(frame) * 1539538600); }

struct AddCase {
  const char* name;
  uint32_t interpolation;
  // Given to KeySet as both of its weight arguments, and to the prepared record once.
  float weight;
  bool bracket;       // inside BeginKeyChanges / EndKeyChanges
  bool existingKeys;  // the curve holds keys of another kind first
  std::vector<int> frames;
  std::vector<float> values;
};

// Every key's time, value and record words, and which keys share a record
// with the key before them.
struct CurveKeys {
  std::vector<int64_t> times;
  std::vector<float> values;
  std::vector<uint32_t> words;
  std::vector<bool> sharesPrevious;
};

// Copies the keys out as plain values, because the records of two curves live at different
// addresses and their pointers cannot be compared across curves. Sharing is therefore reduced to
// one flag per key, false for the first key.
CurveKeys Keys(KFbxAnimCurve* curve) {
  CurveKeys keys;
  const KFCurve* raw = curve->GetKFCurve();
  for (int i = 0; i < raw->GetKeyCount(); ++i) {
    const KFCurveKeySlot& slot = raw->KeyAddress(i);
    keys.times.push_back(slot.time);
    keys.values.push_back(slot.value);
    // A key without a record still adds five filler words, one for the flags and four for the
    // data, so both word lists stay in step key by key.
    keys.words.push_back(slot.attr ? slot.attr->flags : 0xFFFFFFFFu);
    for (int w = 0; w < 4; ++w)
      keys.words.push_back(slot.attr ? slot.attr->data[w] : 0xFFFFFFFFu);
    keys.sharesPrevious.push_back(i > 0 && slot.attr == raw->KeyAddress(i - 1).attr);
  }
  return keys;
}

void Fill(KFbxAnimCurve* curve, const AddCase& c, bool onePass) {
  if (c.existingKeys) {
    // Seeds frames 0, 2 and 4 identically for both curves and before the bracket opens, so only
    // the keys added below can make them differ.
    for (int f = 0; f < 6; f += 2) {
      const int index = curve->KeyAdd(FrameTime(f));
      curve->KeySet(index, FrameTime(f), 5.0, KFCURVE_INTERPOLATION_LINEAR);
    }
  }
  if (c.bracket) curve->BeginKeyChanges();
  // Built once and reused for the whole run of keys; it has to describe the same key as the KeySet
  // arguments below.
  const KFCurveKey record = KMotionKeyRecord(c.interpolation, c.weight);
  for (size_t k = 0; k < c.frames.size(); ++k) {
    const KTime time = FrameTime(c.frames[k]);
    if (onePass) {
      KMotionAddKey(curve, record, time, c.values[k]);
    } else {
      const int index = curve->KeyAdd(time);
      curve->KeySet(index, time, c.values[k], c.interpolation, KFCURVE_TANGEANT_AUTO, 0.0, 0.0, KFCURVE_WEIGHTED_NONE,
                    c.weight, c.weight, 0.0, 0.0);
    }
  }
  if (c.bracket) curve->EndKeyChanges();
}

TEST(KMotionCurvesTest, OnePassAddGivesTheKeysOfKeyAddThenKeySet) {
  std::vector<int> appended;
  std::vector<float> steps;
  for (int f = 0; f < 300; ++f) {
    appended.push_back(f);
    // Frames 0 to 6 get 0, 7 to 13 get 1, 14 to 20 get 2, and frame 21 starts again at 0.
    steps.push_back(float((f / 7) % 3));  // runs of equal values
  }
  // The weights 0.3333333f and 1.0f / 3.0f are two different floats. In the insertion case frame 4
  // comes twice, on top of a seeded key, so its value is set to 4 and then 5.
  const std::vector<AddCase> cases = {
      {"cubic appended in a bracket", KFCURVE_INTERPOLATION_CUBIC, 0.3333333f, true, false, appended, steps},
      {"constant appended in a bracket", KFCURVE_INTERPOLATION_CONSTANT, 1.0f / 3.0f, true, false, appended, steps},
      {"cubic outside a bracket", KFCURVE_INTERPOLATION_CUBIC, 1.0f / 3.0f, false, false, {0, 1, 2, 3}, {1, 2, 3, 4}},
      {"inserted, replaced, after other keys",
       KFCURVE_INTERPOLATION_CUBIC,
       0.3333333f,
       true,
       true,
       {9, 3, 1, 4, 4, 10, 2, 0},
       {1, 2, 3, 4, 5, 6, 7, 8}},
      {"constant over linear keys",
       KFCURVE_INTERPOLATION_CONSTANT,
       1.0f / 3.0f,
       false,
       true,
       {1, 2, 8, 2},
       {0, 1, 1, 0}},
  };
  for (const AddCase& c : cases) {
    SCOPED_TRACE(c.name);
    KFbxKitManager* manager = KFbxKitManager::Create();
    KFbxAnimCurve* twoPass = KFbxAnimCurve::Create(manager, "twoPass");
    KFbxAnimCurve* onePass = KFbxAnimCurve::Create(manager, "onePass");
    Fill(twoPass, c, false);
    Fill(onePass, c, true);
    const CurveKeys expected = Keys(twoPass), got = Keys(onePass);
    EXPECT_EQ(got.times, expected.times);
    EXPECT_EQ(got.values, expected.values);
    // Compared exactly, without tolerance: a weight off by its last bit would count as a
    // difference.
    EXPECT_EQ(got.words, expected.words);
    EXPECT_EQ(got.sharesPrevious, expected.sharesPrevious);
    // Keeps the comparisons from passing on two empty curves; the smallest case has four distinct
    // key times.
    EXPECT_GT(expected.times.size(), 3u);
    manager->Destroy();
  }
}

}  // namespace
