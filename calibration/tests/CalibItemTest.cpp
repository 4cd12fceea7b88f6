// Entry records of the calibration data set and their interface views.
#include "calibration/driver/CdnCalibEntries.h"

#include <gtest/gtest.h>

using namespace zp;

namespace {

TEST(CalibItemTest, CameraEntryDefaultsAndDerivedAspect) {
  CdnCalibCameraEntry entry;
  CdnCameraInfo_Itf* view = entry.view();
  std::int32_t state = -1, variant = -1;
  double focal = 0, x = 0, y = 0, aspect = 0, unused = 0;
  view->GetFocal(state, variant, focal);
  // State 0 goes with the built-in defaults here; the distortion block below reports it too. The
  // aspect block instead answers state 2 with value 0 until a factor and both image sizes are in.
  EXPECT_EQ(state, 0);
  EXPECT_EQ(variant, 0);
  EXPECT_EQ(focal, 50.0);
  view->GetPrincipalPoint(state, variant, x, y);
  EXPECT_EQ(x, 0.5);
  EXPECT_EQ(y, 0.5);
  CdnVect3<double> k(1, 1, 1);
  view->GetDistortion(state, variant, k);
  EXPECT_EQ(state, 0);
  EXPECT_EQ(k, CdnVect3<double>(0, 0, 0));
  EXPECT_EQ(view->GetModel(), 81);

  entry.SetImageWidth(4000);
  // The factor is kept although no aspect can be derived yet, so the setters may come in this
  // order. Once the height arrives, the view shows the state and variant given here, with the
  // aspect 0.75 * 4000 / 3000 = 1.0.
  entry.SetAspectFactor(0.75, 1, 1);  // height still 0: aspect block unchanged
  view->GetAspect(state, variant, aspect, unused);
  EXPECT_EQ(state, 2);
  EXPECT_EQ(aspect, 0.0);
  entry.SetImageHeight(3000);
  view->GetAspect(state, variant, aspect, unused);
  EXPECT_EQ(state, 1);
  EXPECT_EQ(variant, 1);
  EXPECT_DOUBLE_EQ(aspect, 1.0);

  CdnCalibCameraEntry copy(entry);
  // A copied entry answers through a view of its own, not the source's, and carries the derived
  // aspect along.
  EXPECT_NE(copy.view(), entry.view());
  copy.view()->GetAspect(state, variant, aspect, unused);
  EXPECT_DOUBLE_EQ(aspect, 1.0);
}

TEST(CalibItemTest, ParamBlockSettersReportChanges) {
  CdnCalibParamBlock block;
  EXPECT_TRUE(block.Set(1, 0, 3.0));
  EXPECT_FALSE(block.Set(1, 0, 3.0));
  EXPECT_TRUE(block.Set(1, 1, 3.0));
  // No change is reported because the one-value call left the second value at 0. The vector form
  // compares likewise: a trailing 0 equals the untouched third value, while 5.0 there is a change.
  EXPECT_FALSE(block.Set(1, 1, 3.0, 0.0));
  EXPECT_TRUE(block.Set(1, 1, 3.0, 4.0));
  EXPECT_FALSE(block.Set(1, 1, std::vector<double>{3.0, 4.0, 0.0}));
  EXPECT_TRUE(block.Set(1, 1, std::vector<double>{3.0, 4.0, 5.0}));
  EXPECT_EQ(block.values[2], 5.0);
}

TEST(CalibItemTest, ConstraintRelationAxisAndSystemViews) {
  CdnCalibConstraintEntry constraint;
  double a = 0, b = 0;
  EXPECT_FALSE(constraint.view()->GetValue(a));
  EXPECT_FALSE(constraint.view()->GetValue2(a, b));
  EXPECT_EQ(constraint.view()->GetState(), 2);
  EXPECT_EQ(constraint.view()->GetReference(), -1);
  constraint.value.Set(0, 0, 1.5, 2.5);
  constraint.images = {3, 1};
  EXPECT_TRUE(constraint.view()->GetValue2(a, b));
  EXPECT_EQ(b, 2.5);
  // The 9 shows that GetImages replaces what the set held; GetPoints on an axis, further down,
  // appends instead.
  std::set<std::int32_t> images = {9};
  constraint.view()->GetImages(images);
  EXPECT_EQ(images, (std::set<std::int32_t>{1, 3}));

  CdnCalibRelationEntry relation;
  relation.status = 0;
  relation.kind = 7;
  CdnPtRelation_Itf* rv = relation.view();
  rv->SetPoints({4, 5});
  rv->SetEnabled(false);
  rv->SetWeight(9.0);
  // The view keeps answering 1.0 whatever weight was just handed in.
  EXPECT_EQ(rv->GetWeight(), 1.0);
  CdnCalibRelationEntry copied(relation);
  // Status was set to 0 above, so this 2 is not that value carried through; the disabled flag and
  // the points do survive the copy.
  EXPECT_EQ(copied.view()->GetStatus(), 2);
  EXPECT_FALSE(copied.view()->IsEnabled());
  std::vector<std::int32_t> points;
  copied.view()->GetPoints(points);
  EXPECT_EQ(points, (std::vector<std::int32_t>{4, 5}));

  CdnCalibCoordSystemEntry system;
  std::vector<std::int32_t> axisPoints = {7};
  system.view()->GetFirstAxis()->GetPoints(axisPoints);
  // The 7 stays in front and the four unset axis points follow as -1, so a caller must pass an
  // empty vector to get the axis points alone.
  EXPECT_EQ(axisPoints, (std::vector<std::int32_t>{7, -1, -1, -1}));
  EXPECT_EQ(system.view()->GetSecondAxis(), system.secondAxis.view());
  EXPECT_EQ(system.view()->GetDistance(), 100.0);
  EXPECT_FALSE(system.view()->IsLocked());
  std::int32_t first = 0, second = 0;
  system.view()->GetDistancePoints(first, second);
  EXPECT_EQ(first, -1);
  CdnCalibCoordSystemEntry systemCopy(system);
  // The copy's axis view has to belong to the copy's own axis; a pointer into the source would
  // dangle once the source is gone.
  EXPECT_EQ(systemCopy.view()->GetFirstAxis(), systemCopy.firstAxis.view());
}

TEST(CalibItemTest, SequenceViewConvertsPixelsToDeviceUnits) {
  CdnCalibSequenceEntry sequence;
  sequence.width = 4000;
  sequence.height = 3000;
  const CdnScanDevice_Itf* device = sequence.view();
  // Pixels are divided by the image size on their own axis: 2000 / 4000 = 0.5 and 3000 / 3000 =
  // 1.0, both exact in floating point.
  EXPECT_EQ(device->PixelToDeviceX(2000.0), 0.5);
  EXPECT_EQ(device->PixelToDeviceY(3000.0), 1.0);
  EXPECT_EQ(device->GetScale(), CdnVect2<double>(1.0, 1.0));
}

}  // namespace
