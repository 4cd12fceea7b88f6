/*
 * Checks KFbxAnimCurve as a front for the KFCurve behind it: keys set through the object are
 * evaluated there and raise its events. Extrapolation is held by the object and passed on when
 * GetKFCurve is called, so that call does more than return a pointer.
 */
#include "interchange/animation/tests/KitAnimationFixture.h"

namespace {

using KitAnimCurveTest = KitAnimationTest;

TEST_F(KitAnimCurveTest, CreatedCurvesAreKFCurveBacked) {
  KFbxAnimCurve* curve = KFbxAnimCurve::Create(mManager, "c");
  ASSERT_NE(curve, nullptr);
  EXPECT_TRUE(curve->Is(KFbxAnimCurve::ClassId()));
  EXPECT_TRUE(curve->Is(KFbxAnimCurveBase::ClassId()));
  EXPECT_STREQ(curve->GetNamePrefix(), "AnimCurve::");
  EXPECT_NE(curve->GetKFCurve(), nullptr);
  // The cast selects the object overload; a bare nullptr would fit the manager one just as well.
  EXPECT_EQ(KFbxAnimCurve::Create(static_cast<KFbxObject*>(nullptr), "c"), nullptr);
}

TEST_F(KitAnimCurveTest, KeysSpanAndInterpolation) {
  KFbxAnimCurve* curve = KFbxAnimCurve::Create(mScene, "c");
  ASSERT_NE(curve, nullptr);
  EXPECT_EQ(curve->AddKey(KitSeconds(1), nullptr), -1);
  EXPECT_EQ(curve->GetKeyCount(), 0);

  KFbxAnimCurveKey first(KitSeconds(1), 4.0f);
  EXPECT_EQ(curve->AddKey(first.GetTime(), &first), 0);
  // A span takes two keys. With one the call fails and leaves the caller's interval at 7 to 8.
  KTimeInterval span(KitSeconds(7), KitSeconds(8));
  EXPECT_FALSE(curve->GetKeySpan(span));
  EXPECT_EQ(span.GetStart(), KitSeconds(7));
  KFbxAnimCurveKey second(KitSeconds(3), 8.0f);
  EXPECT_EQ(curve->AddKey(second.GetTime(), &second), 1);
  ASSERT_TRUE(curve->GetKeySpan(span));
  EXPECT_EQ(span.GetStart(), KitSeconds(1));
  EXPECT_EQ(span.GetStop(), KitSeconds(3));

  EXPECT_EQ(curve->GetKeyInterpolation(0), KFCURVE_INTERPOLATION_CUBIC);
  KFCurve* fCurve = curve->GetKFCurve();
  fCurve->ClearPendingEvents();
  fCurve->KeyModifyBegin();  // gather the events instead of delivering them
  curve->SetKeyInterpolation(0, KFCURVE_INTERPOLATION_LINEAR);
  EXPECT_EQ(curve->GetKeyInterpolation(0), KFCURVE_INTERPOLATION_LINEAR);
  EXPECT_EQ(curve->GetKeyInterpolation(1), KFCURVE_INTERPOLATION_CUBIC);
  EXPECT_EQ(fCurve->GetPendingEvent().mEventType & 0x8010, 0x8010);
  const int events = fCurve->GetPendingEvent().mEventCount;
  // Setting the mode a key already has raises no event, so the count must stand still.
  curve->SetKeyInterpolation(0, KFCURVE_INTERPOLATION_LINEAR);
  EXPECT_EQ(fCurve->GetPendingEvent().mEventCount, events);
  fCurve->KeyModifyEnd();

  // Half-way between 4 at one second and 8 at three. The segment follows its left key, which is
  // linear by now, giving 4 + 0.5 * 4 = 6.
  EXPECT_FLOAT_EQ(curve->Evaluate(KitSeconds(2)), 6.0f);
  curve->SetKeyValue(1, 10.0f);
  curve->OffsetKeyValue(1, 2.0f);
  EXPECT_FLOAT_EQ(curve->GetKeyValue(1), 12.0f);
  curve->SetKeyBreak(1, true);
  EXPECT_TRUE(curve->GetKeyBreak(1));
  EXPECT_FALSE(curve->GetKeyBreak(0));
}

TEST_F(KitAnimCurveTest, ExtrapolationIsPushedWhenTheCurveIsHandedOut) {
  KFbxAnimCurve* curve = KFbxAnimCurve::Create(mManager, "c");
  ASSERT_NE(curve, nullptr);
  curve->SetPreExtrapolation(KFCURVE_EXTRAPOLATION_REPETITION);
  curve->SetPostExtrapolationCount(3);
  KFCurve* fCurve = curve->GetKFCurve();
  EXPECT_EQ(fCurve->GetPreExtrapolation(), KFCURVE_EXTRAPOLATION_REPETITION);
  EXPECT_EQ(fCurve->GetPostExtrapolationCount(), 3);
  // Setting a count alone does not change the mode, which is still constant.
  EXPECT_EQ(fCurve->GetPostExtrapolation(), KFCURVE_EXTRAPOLATION_CONST);
}

}  // namespace
