// The property items of the shot sub-kernel, as tables of widget writes and
// the values they leave.
#include "KernelFixture.h"

#include "kernel/base/CdnDataRejectedNotifier.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zp;

namespace {

// One camera device is added and selected, because the property items read and write the selected
// device. The tests write through the kernel as a widget would, then check both the device and
// what a query shows.
struct DeviceItems : ::testing::Test {
  TempFolder folder;
  TestApplicationKernel kernel;
  std::int32_t device = -1;

  void SetUp() override {
    device = kernel.Shots().AddCameraDevice(MakeDevice(CdnString(u"Cam"), 36, 24, 50));
    kernel.Main().SelectOnly(device);
  }
  // The value takes the widget's way through Apply, so the item's limits and its undo step are
  // part of the test. The setters on Device() go round both.
  void WriteReal(std::int32_t item, double value, std::int32_t parameter = -1) {
    CdnDataControl record;
    record.InitQuery(item, -1, parameter);
    record.SetDoubleValue(value);
    kernel.Apply(record);
  }
  CdnCameraDevice& Device() { return *kernel.Db().GetCameraDevice(device); }
};

struct FilmCase {
  std::int32_t item;
  double typed;
  double width, height;
};

TEST_F(DeviceItems, FilmBackValuesAreClamped) {
  // The first two items keep the typed side between 1 and 100 and leave the other side alone: 250
  // becomes 100, 0.5 and -3 become 1. The third takes the ratio and changes the width: 2.0 x 24
  // gives 48.
  const FilmCase cases[] = {
      {4000017, 250, 100, 24}, {4000017, 0.5, 1, 24}, {4000017, 35, 35, 24},
      {4000018, 120, 36, 100}, {4000018, -3, 36, 1},  {4000019, 2.0, 48, 24},
  };
  for (const FilmCase& c : cases) {
    SCOPED_TRACE(c.item);
    // This direct reset starts a case from 36 x 24 again and adds nothing to the undo count
    // checked below.
    Device().SetFilmBack(0, 36, 24);
    WriteReal(c.item, c.typed);
    EXPECT_EQ(Device().GetFilmBackWidth(), c.width);
    EXPECT_EQ(Device().GetFilmBackHeight(), c.height);
  }
  // Every change is one undoable step.
  EXPECT_EQ(kernel.Main().CanUndo(), 7);
  // The last case left 48 x 24, so the ratio reads 2.
  EXPECT_DOUBLE_EQ(kernel.Query(4000019).GetDoubleValue(), 2.0);
}

TEST_F(DeviceItems, FocalLengthGivesTheFieldOfView) {
  WriteReal(4000027, 50);  // mm on a 36 mm film back
  // The angle is 2 x atan(18 / 50), with 18 as half the film width, which is about 39.598 degrees.
  EXPECT_NEAR(Device().GetFieldOfView(), 39.5978, 1e-3);
  EXPECT_NEAR(kernel.Query(4000027).GetDoubleValue(), 50.0, 1e-9);
  // In inches: 50 mm shown as 50 / 25.4.
  CdnDataControl unit;
  // This item picks the unit in which the focal length is shown and typed. The device keeps its
  // angle, and the same 50 mm now reads as about 1.97.
  unit.InitQuery(4000025);
  unit.SetIntValue(1);
  kernel.Apply(unit);
  EXPECT_NEAR(kernel.Query(4000027).GetDoubleValue(), 50.0 / 25.4, 1e-9);
  // An explicit focal turns the variants 4 and 5 back into 1 and 2.
  Device().SetFieldOfViewStatus(5);
  WriteReal(4000027, 1.0);  // one inch
  EXPECT_EQ(Device().GetFieldOfViewStatus(), 2);
  // One inch is 25.4 mm, so the typed 1.0 must be converted before it meets the half width of 18
  // mm. The long factor turns radians into degrees.
  EXPECT_NEAR(Device().GetFieldOfView(), 2 * std::atan(18 / 25.4) * 57.29577951308232, 1e-9);
}

// Two check boxes share one status value. With the first box clear it is 1, with the first checked
// 2, and with both checked 0. The second box is enabled by the first.
TEST_F(DeviceItems, StatusCheckBoxes) {
  CdnDataControl known;
  known.InitQuery(4000022);
  Device().SetFieldOfViewStatus(1);
  EXPECT_FALSE(kernel.Query(4000022).IsChecked());
  EXPECT_FALSE(kernel.Query(4000023).IsEnabled());
  known.SetChecked(true);
  kernel.Apply(known);
  EXPECT_EQ(Device().GetFieldOfViewStatus(), 2);
  EXPECT_TRUE(kernel.Query(4000023).IsEnabled());
  CdnDataControl constant;
  constant.InitQuery(4000023);
  constant.SetChecked(true);
  kernel.Apply(constant);
  EXPECT_EQ(Device().GetFieldOfViewStatus(), 0);
  // Clearing the first box while both are checked leads straight to 1, so the second choice is
  // dropped with it.
  known.SetChecked(false);
  kernel.Apply(known);
  EXPECT_EQ(Device().GetFieldOfViewStatus(), 1);
}

TEST_F(DeviceItems, PanoramaDeviceHidesEveryDeviceItem) {
  EXPECT_TRUE(kernel.Query(4000017).IsVisible());
  Device().SetLensType(19);
  for (std::int32_t item = 4000015; item <= 4000047; ++item)
    EXPECT_FALSE(kernel.Query(item).IsVisible()) << item;
  // So does a selection of none or of two devices.
  Device().SetLensType(49);
  const std::int32_t other = kernel.Shots().AddCameraDevice(MakeDevice(CdnString(u"Two"), 36, 24, 50));
  kernel.Main().AddToSelection(other);
  EXPECT_FALSE(kernel.Query(4000017).IsVisible());
}

TEST_F(DeviceItems, DistortionItemsByType) {
  // The same items change with the lens type: some are hidden, and others get a different label.
  Device().SetLensType(49);
  EXPECT_FALSE(kernel.Query(4000036).IsVisible());
  EXPECT_EQ(kernel.Query(4000041).GetText(), CdnString(u"  Polynome ax + b"));
  Device().SetLensType(65);
  EXPECT_TRUE(kernel.Query(4000036).IsVisible());
  EXPECT_EQ(kernel.Query(4000039).GetText(), CdnString(u"k5"));
  // The item is written while type 65 makes it visible, and its value lands in the second
  // coefficient, k[1].
  WriteReal(4000036, 0.25);
  double k[3];
  Device().GetDistortion(k);
  EXPECT_EQ(k[1], 0.25);
}

// Two photos with swapped sides, 40 x 30 and 30 x 40, make it possible to test a selection whose
// sizes disagree. The wide one also has a valid camera with a focal of 60 pixels at frame 0.
struct ShotItems : ::testing::Test {
  TempFolder folder;
  TestApplicationKernel kernel;
  std::int32_t wide = -1, tall = -1;

  void SetUp() override {
    ASSERT_TRUE(MakePhoto(folder.FsPath("wide.jpg"), 40, 30));
    ASSERT_TRUE(MakePhoto(folder.FsPath("tall.jpg"), 30, 40));
    CdnShot* a = MakePhotoShot(folder.Path("wide.jpg"), CdnString(u"Wide"));
    CdnCamParam camera;
    camera.valid = true;
    camera.focal = 60;
    a->GetCamera().SetFrameParam(0, camera);
    wide = kernel.Shots().AddShot(a);
    tall = kernel.Shots().AddShot(MakePhotoShot(folder.Path("tall.jpg"), CdnString(u"Tall")));
    // Adding the shots left undo steps; with them cleared, the counts in the tests start from
    // zero.
    kernel.Main().ClearUndo();
  }
  // The result is a copy of the record at frame 0, so a test has to call this again after an edit
  // to see the new values.
  CdnCamParam CameraOf(std::int32_t id) {
    CdnCamParam c;
    kernel.Db().GetShot(id)->GetCamera().GetCamParam(c, 0);
    return c;
  }
};

TEST_F(ShotItems, SizeItemsHiddenForShotsOfDifferentSizes) {
  kernel.Main().SelectOnly(wide);
  EXPECT_EQ(kernel.Query(4000009).GetIntValue(), 40);
  EXPECT_EQ(kernel.Query(4000010).GetIntValue(), 30);
  EXPECT_TRUE(kernel.Query(4000009).IsReadOnly());
  // With 40 x 30 and 30 x 40 selected there is no common size to show, so the items vanish instead
  // of showing the first shot's values.
  kernel.Main().AddToSelection(tall);
  EXPECT_FALSE(kernel.Query(4000009).IsVisible());
  EXPECT_FALSE(kernel.Query(4000010).IsVisible());
  EXPECT_FALSE(kernel.Query(4000064).IsVisible());
}

TEST_F(ShotItems, ThirtyFiveMillimetreFocal) {
  kernel.Main().SelectOnly(wide);
  // 60 px on a 30 px high image: 60 x 24 / 30.
  EXPECT_DOUBLE_EQ(kernel.Query(4000054).GetDoubleValue(), 48.0);
  CdnDataControl record;
  record.InitQuery(4000054);
  // Now the other way round: 24 x 30 / 24 gives a focal of 30 pixels.
  record.SetDoubleValue(24.0);
  kernel.Apply(record);
  EXPECT_DOUBLE_EQ(CameraOf(wide).focal, 30.0);
  EXPECT_EQ(kernel.Main().CanUndo(), 1);

  NotificationRecorder rejected({CdnDataRejectedNotifier::kType});
  // The value 0.0001 shows that being positive is not enough. A refused value sends one rejection,
  // leaves the focal at 30 and adds no undo step.
  for (double refused : {0.0, 0.0001, -5.0}) {
    record.SetDoubleValue(refused);
    kernel.Apply(record);
  }
  EXPECT_EQ(rejected.Count(CdnDataRejectedNotifier::kType), 3);
  EXPECT_DOUBLE_EQ(CameraOf(wide).focal, 30.0);
  EXPECT_EQ(kernel.Main().CanUndo(), 1);
}

TEST_F(ShotItems, UseFlagRealValueNameAndId) {
  kernel.Main().SelectOnly(wide);
  EXPECT_EQ(kernel.Query(4000092).GetIntValue(), wide);
  EXPECT_TRUE(kernel.Query(4000066).IsChecked());
  CdnDataControl use;
  use.InitQuery(4000066);
  use.SetChecked(false);
  kernel.Apply(use);
  EXPECT_FALSE(kernel.Db().GetShot(wide)->GetTfFlag());
  CdnDataControl value;
  value.InitQuery(4000069);
  value.SetDoubleValue(2.5);
  kernel.Apply(value);
  EXPECT_EQ(kernel.Db().GetShot(wide)->GetZ(), 2.5);
  EXPECT_EQ(kernel.Main().CanUndo(), 0);  // both set directly
  CdnDataControl name;
  name.InitQuery(4000065);
  name.SetText(CdnString(u"Renamed"));
  kernel.Apply(name);
  EXPECT_EQ(kernel.Db().GetShot(wide)->GetName(), CdnString(u"Renamed"));
  EXPECT_EQ(kernel.Main().CanUndo(), 1);
  // With no shot selected the id item must answer -1 and not the last shot's id.
  kernel.Main().ClearSelection(KindShot, false);
  EXPECT_EQ(kernel.Query(4000092).GetIntValue(), -1);
}

TEST_F(ShotItems, AssigningADeviceSetsItsScanSizeAndFilmBack) {
  const std::int32_t device = kernel.Shots().AddCameraDevice(MakeDevice(CdnString(u"Cam"), 36, 24, 50));
  kernel.Main().SelectOnly(wide);
  CdnDataControl record;
  record.InitQuery(4000067);
  record.SetIntValue(device);
  // The device takes its scan size from the image. Its film height stays 24 and the width follows
  // the image's proportions: 24 x 40 / 30 gives 32 instead of the 36 it was made with.
  kernel.Apply(record);
  const CdnCameraDevice* d = kernel.Db().GetCameraDevice(device);
  EXPECT_EQ(kernel.Db().GetShot(wide)->GetCamera().GetCameraDeviceId(), device);
  EXPECT_EQ(d->GetImageWidth(), 40);
  EXPECT_EQ(d->GetImageHeight(), 30);
  EXPECT_DOUBLE_EQ(d->GetFilmBackHeight(), 24.0);
  EXPECT_DOUBLE_EQ(d->GetFilmBackWidth(), 32.0);
  EXPECT_EQ(kernel.Query(4000067).GetIntValue(), device);
}

TEST_F(ShotItems, CameraBuffersApplyThroughTheCommands) {
  kernel.Main().SelectOnly(wide);
  // BeginItem fills the buffer from the selected shot. Apply then edits the buffer, and CommitItem
  // writes it to the shot as an undoable step.
  kernel.Server().BeginItem(4000003);
  CdnDataControl x;
  x.InitQuery(4000050, -1, 0);
  x.SetDoubleValue(7.0);
  kernel.Apply(x);
  EXPECT_EQ(CameraOf(wide).position.x, 0.0);  // only the buffer changed
  EXPECT_FALSE(kernel.Query(4000050, 0).IsEnabled());
  // The query reads the buffer, so it shows 7 while the shot itself still has 0.
  EXPECT_EQ(kernel.Query(4000050, 0).GetDoubleValue(), 7.0);
  kernel.Server().CommitItem(4000003);
  EXPECT_EQ(CameraOf(wide).position.x, 7.0);
  kernel.Main().UndoSteps(1);
  EXPECT_EQ(CameraOf(wide).position.x, 0.0);
}

}  // namespace
