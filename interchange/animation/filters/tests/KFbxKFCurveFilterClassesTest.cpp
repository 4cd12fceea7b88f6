// The legacy curve filters as kit objects made through the manager.
#include "interchange/animation/filters/KFbxKFCurveFilterClasses.h"
#include "interchange/animation/tests/KitAnimationFixture.h"

#include <cstring>
#include <vector>

namespace {

// The fixture adds only a suite-level step to KitAnimationTest, from which the tests inherit
// mManager, mScene, mLayer, mNode and mStack.
class KitCurveFilterClassesTest : public KitAnimationTest {
protected:
  // GoogleTest runs this once, before the first test of the suite, so the filter classes are
  // initialized before any Create call. Being static, it can use no per-test member such as
  // mManager.
  static void SetUpTestSuite() { KFbxKFCurveFilterClassesInitialize(); }
};

TEST_F(KitCurveFilterClassesTest, CreatedThroughTheManagerWithTheirDisplayNames) {
  // Each row stores its filter as a base pointer, so the checks in the loop go through the
  // interface common to all the classes and not through a concrete type.
  struct {
    KFbxKFCurveFilter* filter;
    const char* name;
  } const cases[] = {
      {KFbxKFCurveFilterKeyReducer::Create(mManager, "a"), "Bezier Fit/Key Reducer"},
      {KFbxKFCurveFilterConstantKeyReducer::Create(mManager, "b"), "Constant Key Reducer"},
      {KFbxKFCurveFilterMatrixConverter::Create(mManager, "c"), "FCurve Matrix Converter"},
      {KFbxKFCurveFilterResample::Create(mManager, "d"), "FCurve Resample"},
      {KFbxKFCurveFilterUnroll::Create(mManager, "e"), "Unroll Filter"},
      {KFbxKFCurveFilterGimbleKiller::Create(mManager, "f"), "Gimble Killer"},
      {KFbxKFCurveFilterTSS::Create(mManager, "g"), "TimeShiftAndScaleFilter"},
      {KFbxKFCurveFilterKeySync::Create(mManager, "h"), "FCurve Key Synchronizer"},
      {KFbxKFCurveFilterScale::Create(mManager, "i"), "Filter Scale"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fatal assertion, because the lines after it dereference the pointer.
    ASSERT_NE(c.filter, nullptr);
    EXPECT_STREQ(c.filter->GetName(), c.name);
    EXPECT_TRUE(c.filter->Is(KFbxKFCurveFilter::ClassId()));
    EXPECT_EQ(c.filter->GetLastErrorID(), -1);  // the base slot, on every class
    EXPECT_EQ(c.filter->GetLastErrorText(), nullptr);
    EXPECT_NE(c.filter->GetError(), nullptr);
  }
  // The base class can be instantiated too, but it has neither a display name nor an error object.
  // Those two come from the concrete classes, which is why the loop above finds both non-null.
  KFbxKFCurveFilter* base = KFbxKFCurveFilter::Create(mManager, "base");
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(base->GetName(), nullptr);
  EXPECT_EQ(base->GetError(), nullptr);
  // The cast selects the overload taking an object as container; a bare nullptr would fit the
  // manager overload as well. A null container yields a null filter.
  EXPECT_EQ(KFbxKFCurveFilterUnroll::Create(static_cast<KFbxObject*>(nullptr), "x"), nullptr);
  EXPECT_NE(KFbxKFCurveFilterUnroll::Create(mScene, "in scene"), nullptr);
}

TEST_F(KitCurveFilterClassesTest, ParametersForwardWithTheirDefaults) {
  KFbxKFCurveFilterKeyReducer* reducer = KFbxKFCurveFilterKeyReducer::Create(mManager, "r");
  // Defaults are read before any setter runs, so they are the values that a newly created object
  // carries.
  EXPECT_DOUBLE_EQ(reducer->GetPrecision(), 1.0);
  EXPECT_FALSE(reducer->GetKeySync());
  reducer->SetPrecision(0.5);
  // Reading the value back from the implementation shows that the setter reached the wrapped
  // filter.
  EXPECT_DOUBLE_EQ(reducer->GetImplementation().GetPrecision(), 0.5);
  KFbxKFCurveFilterConstantKeyReducer* constant = KFbxKFCurveFilterConstantKeyReducer::Create(mManager, "c");
  EXPECT_DOUBLE_EQ(constant->GetTolerance(), 0.009);
  EXPECT_FALSE(constant->GetKeepOneKey());
  KFbxKFCurveFilterUnroll* unroll = KFbxKFCurveFilterUnroll::Create(mManager, "u");
  EXPECT_DOUBLE_EQ(unroll->GetQualityThreshold(), 0.25);
  EXPECT_FALSE(unroll->GetQualityTest());
  KFbxKFCurveFilterGimbleKiller* killer = KFbxKFCurveFilterGimbleKiller::Create(mManager, "g");
  // Key sync starts switched on here, unlike in the key reducer above, where it starts off.
  EXPECT_TRUE(killer->GetKeySync());
  KFbxKFCurveFilterTSS* tss = KFbxKFCurveFilterTSS::Create(mManager, "t");
  EXPECT_EQ(tss->GetShift().Get(), 0);
  EXPECT_DOUBLE_EQ(tss->GetScale(), 1.0);
  KFbxKFCurveFilterMatrixConverter* matrix = KFbxKFCurveFilterMatrixConverter::Create(mManager, "m");
  EXPECT_TRUE(matrix->GetAlignToPeriod());
  EXPECT_TRUE(matrix->GetWriteTranslation());
  EXPECT_FALSE(matrix->GetForce());
  KFbxKFCurveFilterResample* resample = KFbxKFCurveFilterResample::Create(mManager, "s");
  EXPECT_FALSE(resample->GetKeepKeyModes());
  resample->SetStartTime(KitSeconds(1));
  // Comparing the raw Get() values makes this an exact check, with no rounding through seconds.
  EXPECT_EQ(resample->GetImplementation().GetStartTime().Get(), KitSeconds(1).Get());
}

TEST_F(KitCurveFilterClassesTest, NullCurvesAndStacksAreRefused) {
  KFbxKFCurveFilterScale* scale = KFbxKFCurveFilterScale::Create(mManager, "s");
  scale->SetScale(2.0f);
  // The array itself is valid and only its entries are null, so the refusal has to come from
  // looking at the entries.
  KFbxAnimCurve* nulls[3] = {nullptr, nullptr, nullptr};
  // The 7 is a marker planted in the filter's own status. It has to survive the two refused calls
  // below, since a call that reached the filter could have replaced it.
  scale->GetImplementation().GetStatus().SetLastErrorWithText(7, "untouched");
  EXPECT_FALSE(scale->Apply(nulls, 3));
  EXPECT_FALSE(scale->NeedApply(nulls, 3));
  // The qualified name picks the version declared in the KFbxKFCurveFilterOf layer; the next line
  // shows that an unqualified call on the non-const object gives the same answer.
  EXPECT_EQ(scale->KFbxKFCurveFilterOf::GetLastErrorID(), 7);  // the filter was not called
  EXPECT_EQ(scale->GetLastErrorID(), 7);
  EXPECT_STREQ(scale->GetLastErrorText(), "untouched");
  // The base's pair, reachable on the same class.
  const KFbxKFCurveFilterScale& constScale = *scale;
  // Only constness differs from the calls above. On a const object the const pair is chosen, and
  // it reports -1 and null although the filter's status still holds 7.
  EXPECT_EQ(constScale.GetLastErrorID(), -1);
  EXPECT_EQ(constScale.GetLastErrorText(), nullptr);
  KFbxKFCurveFilterMatrixConverter* matrix = KFbxKFCurveFilterMatrixConverter::Create(mManager, "m");
  EXPECT_FALSE(matrix->Apply(mStack));
  EXPECT_FALSE(matrix->NeedApply(mStack));
  EXPECT_FALSE(scale->Apply(static_cast<KFbxAnimStack*>(nullptr)));
}

// The matrix converter, unroll and gimbal killer classes refuse a curve node
// and a stack, to test and to apply, and leave their curves as they were.
TEST_F(KitCurveFilterClassesTest, RotationClassesRefuseCurveNodesAndStacks) {
  KFbxAnimCurveNode* rotation = mLayer->CreateCurveNode(mNode->LclRotation);
  ASSERT_NE(rotation, nullptr);
  KFbxAnimCurve* curves[3] = {};
  for (int channel = 0; channel < 3; ++channel) {
    curves[channel] = KFbxAnimCurve::Create(mScene, "r");
    // A turn through the +-180 degree seam, which unrolling would rewrite.
    for (int f : {0, 1, 2}) {
      KFbxAnimCurveKey key;
      // The values come out as 170, -170 and 170: at f = 1 the condition picks -170, and at 0 and
      // 2 the factor 1 - f % 2 is 1. Each step is 340 degrees as stored but only 20 degrees the
      // short way round.
      key.GetRecord().Set(KitSeconds(f / 30.0), f == 1 ? -170.f : 170.f * float(1 - f % 2),
                          KFCURVE_INTERPOLATION_LINEAR, KFCURVE_TANGEANT_AUTO);
      curves[channel]->AddKey(KitSeconds(f / 30.0), &key);
    }
    ASSERT_TRUE(rotation->ConnectToChannel(curves[channel], channel));
  }
  // The lambda captures the array by reference and reads the keys anew at each call. It lists
  // three values for each of three channels, so an added or removed key would also show, as a
  // different vector length.
  auto values = [&curves] {
    std::vector<float> all;
    for (KFbxAnimCurve* curve : curves)
      for (int k = 0; k < curve->GetKeyCount(); ++k)
        all.push_back(curve->GetKeyValue(k));
    return all;
  };
  const std::vector<float> before = values();
  // The const applies to the rows and their pointers, not to the filters, so the non-const Apply
  // can still be called through them.
  const struct {
    const char* name;
    KFbxKFCurveFilter* filter;
  } cases[] = {{"matrix converter", KFbxKFCurveFilterMatrixConverter::Create(mManager, "m")},
               {"unroll", KFbxKFCurveFilterUnroll::Create(mManager, "u")},
               {"gimbal killer", KFbxKFCurveFilterGimbleKiller::Create(mManager, "g")}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(c.filter->NeedApply(*rotation));
    EXPECT_FALSE(c.filter->Apply(*rotation));
    EXPECT_FALSE(c.filter->NeedApply(mStack));
    EXPECT_FALSE(c.filter->Apply(mStack));
    // Checked after all four calls of a filter, so a changed value is reported under the name of
    // the filter that caused it.
    EXPECT_EQ(values(), before);
  }
}

TEST_F(KitCurveFilterClassesTest, MatrixConverterWorksOnTheTransformTriple) {
  // The converter takes the three nodes as one array, in the order translation, rotation, scaling.
  KFbxAnimCurveNode* nodes[3] = {mLayer->CreateCurveNode(mNode->LclTranslation),
                                 mLayer->CreateCurveNode(mNode->LclRotation),
                                 mLayer->CreateCurveNode(mNode->LclScaling)};
  for (KFbxAnimCurveNode* node : nodes)
    ASSERT_NE(node, nullptr);
  KFbxAnimCurve* curve = KFbxAnimCurve::Create(mScene, "tx");
  for (int f : {0, 4}) {
    KFbxAnimCurveKey key;
    // The value equals the frame number, 0 at frame 0 and 4 at frame 4, so the linear curve should
    // read f at each frame f between them.
    key.GetRecord().Set(KitSeconds(f / 30.0), float(f), KFCURVE_INTERPOLATION_LINEAR, KFCURVE_TANGEANT_AUTO);
    curve->AddKey(KitSeconds(f / 30.0), &key);
  }
  ASSERT_TRUE(nodes[0]->ConnectToChannel(curve, 0));
  KFbxKFCurveFilterMatrixConverter* matrix = KFbxKFCurveFilterMatrixConverter::Create(mManager, "m");
  matrix->SetForce(true);
  matrix->SetUnrollRotation(false);
  // The curve is a straight line, so a key reduction could drop the inner keys and the count of
  // five below would not hold.
  matrix->SetReduceKeys(false);
  // One key per 1/30 s from frame 0 to frame 4 gives five keys, where the curve started with two.
  matrix->SetPeriod(KitSeconds(1.0 / 30));
  EXPECT_TRUE(matrix->NeedApply(nodes));
  EXPECT_TRUE(matrix->Apply(nodes));
  // Fatal, because the loop below reads keys 0 to 4 by index.
  ASSERT_EQ(curve->GetKeyCount(), 5);
  for (int f = 0; f <= 4; ++f)
    EXPECT_NEAR(curve->GetKeyValue(f), float(f), 1e-5);
  // The views are back with their nodes.
  EXPECT_EQ(nodes[0]->GetKFCurveNode(true)->GetParent(), nullptr);
}

}  // namespace
