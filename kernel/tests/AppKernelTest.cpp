// The application sub-kernel: its item ranges, the tool option items over
// the tool records, the command items, the movie path and the removal of
// shots as one undo step.
#include "SgKernelFixture.h"

#include "framework/CdnDataControl.h"
#include "framework/CdnMissingHook.h"
#include "kernel/app/CfckFacetorKernel.h"

#include "framework/CdnPath.h"
#include "framework/qt/CdnApplicationNotifiers.h"

#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace {
class AppKernel : public ::testing::Test {
protected:
  void SetUp() override {
    app.SetLinks(&kernel.Main(), &kernel.Shots(), &kernel.Sg());
    app.Connect(&kernel.Main(), &kernel.Server(), nullptr);
  }
  CdnDataControl Query(std::int32_t id, std::int32_t tool, std::int32_t parameter = -1) {
    CdnDataControl record;
    record.InitQuery(id, -1, parameter, tool);
    kernel.Server().Query(record);
    return record;
  }
  void Apply(std::int32_t id, std::int32_t tool, std::int32_t parameter, bool checked) {
    CdnDataControl record;
    record.InitQuery(id, -1, parameter, tool);
    record.SetChecked(checked);
    kernel.Server().Execute(record);
  }
  SgTestKernel kernel;
  CfckFacetorKernel app;
};
}  // namespace

TEST_F(AppKernel, ToolRecordsByTypeId) {
  const struct {
    std::int32_t id;
    bool present;
  } cases[] = {{-1, false}, {0, false}, {1, true}, {14, false}, {21, true}, {22, false}, {25, false}, {99, false}};
  for (const auto& c : cases)
    EXPECT_EQ(app.GetToolProperties(c.id) != nullptr, c.present) << c.id;
  EXPECT_NE(dynamic_cast<CfckToolRulerProperties*>(app.GetToolProperties(12)), nullptr);
}

TEST_F(AppKernel, ItemRangesAndNoRecordDisables) {
  // Data items 8000003-8000061 and command items 8000064-8000083 answer.
  EXPECT_TRUE(Query(8000003, 1).IsUnanswered());
  EXPECT_TRUE(Query(8000062, 1).IsUnanswered());
  EXPECT_TRUE(kernel.Server().IsEnabledById(8000064));
  EXPECT_TRUE(kernel.Server().IsEnabledById(8000083));
  EXPECT_FALSE(kernel.Server().IsEnabledById(8000074));
  // No record for the tool type id: disabled, and edits are ignored.
  EXPECT_FALSE(Query(8000010, 14).IsEnabled());
  Apply(8000010, 14, -1, true);
  EXPECT_TRUE(Query(8000010, 3).IsEnabled());
}

TEST_F(AppKernel, ChoiceItemFollowsThePlaneKind) {
  // The selection tool has no plane kind: disabled.
  EXPECT_FALSE(Query(8000015, 8, 0).IsEnabled());
  CfckToolProperties* face = app.GetToolProperties(2);
  face->SetPlaneKind(0);
  Apply(8000015, 2, 1, true);
  EXPECT_FALSE(face->GetChoice1());
  EXPECT_TRUE(face->GetChoice2());
  EXPECT_FALSE(face->GetChoice3());
  face->SetChoice1(true);
  Apply(8000015, 2, 1, false);
  EXPECT_TRUE(face->GetChoice1());  // unchecking leaves the others
  EXPECT_FALSE(face->GetChoice2());
  EXPECT_TRUE(Query(8000015, 2, 0).IsChecked());
  face->SetPlaneKind(2);
  EXPECT_FALSE(Query(8000015, 2, 0).IsEnabled());
  face->SetPlaneKind(0);
}

TEST_F(AppKernel, OptionChangesNotifyTheTools) {
  NotificationRecorder recorder({8000000});
  CdnDataControl count;
  count.InitQuery(8000045, -1, -1, 1);
  count.SetIntValue(7);
  kernel.Server().Execute(count);
  EXPECT_EQ(app.GetToolProperties(1)->GetCount1(), 7);
  kernel.Server().ExecuteById(8000078);
  kernel.Server().ExecuteById(8000064, 3);
  EXPECT_EQ(app.GetMode(1), 3);
  EXPECT_EQ(recorder.Count(8000000, 1), 2);
  // Without the editor's scene the reference-edit commands say so.
  const int reports = CdnMissingHookReports(CfckFacetorKernel::kReferenceEditHook);
  kernel.Server().ExecuteById(8000081);
  EXPECT_EQ(CdnMissingHookReports(CfckFacetorKernel::kReferenceEditHook), reports + 1);
}

TEST_F(AppKernel, BareMoviePathGoesToTheMoviesFolder) {
  CdnDataControl path;
  path.InitQuery(8000061);
  path.SetText(CdnString(u"clip.mov"));
  kernel.Server().Execute(path);
  EXPECT_EQ(app.GetMoviePath(), JoinPath(CfckFacetorKernel::DefaultMovieFolder(), CdnString(u"clip.mov")));
  path.SetText(CdnString(u"/tmp/elsewhere/clip.mov"));
  kernel.Server().Execute(path);
  EXPECT_EQ(app.GetMoviePath(), CdnString(u"/tmp/elsewhere/clip.mov"));
}

TEST_F(AppKernel, RemovingShotsIsOneUndoStep) {
  TempFolder folder;
  std::vector<std::int32_t> ids;
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
    ASSERT_TRUE(MakePhoto(folder.FsPath(name), 16, 12));
    ids.push_back(kernel.Shots().AddShot(MakePhotoShot(folder.Path(name), CdnString(name))));
  }
  app.RemoveShots(ids);
  const std::vector<CdnString> labels = kernel.UndoLabels();
  EXPECT_EQ(std::count(labels.begin(), labels.end(), CdnString(u"Remove Shots")), 1);
  for (std::int32_t id : ids) {
    EXPECT_EQ(kernel.Db().GetShot(id), nullptr);
  }
  kernel.Undo();  // one step brings all three back
  for (std::int32_t id : ids) {
    EXPECT_NE(kernel.Db().GetShot(id), nullptr);
  }
}

TEST_F(AppKernel, PrepareOutputFileAsksBeforeReplacing) {
  TempFolder folder;
  const CdnString path = folder.Path("out.mov");
  bool confirmed = false;
  EXPECT_TRUE(app.PrepareOutputFile(path, confirmed));  // nothing there
  std::ofstream(folder.FsPath("out.mov")) << "old";
  NotificationRecorder recorder({1000010});
  EXPECT_FALSE(app.PrepareOutputFile(path, confirmed));  // answer 0 keeps it
  EXPECT_TRUE(QFileInfo::exists(path.ToQString()));
  recorder.answer = [](CdnNotifier* n) { static_cast<CdnPromptOverwriteFileNotifier*>(n)->answer = true; };
  EXPECT_TRUE(app.PrepareOutputFile(path, confirmed));
  EXPECT_TRUE(confirmed);
  EXPECT_FALSE(QFileInfo::exists(path.ToQString()));
}

namespace {
class AppImages : public AppKernel {
protected:
  void SetUp() override {
    AppKernel::SetUp();
    app.SetLinks(&kernel.Main(), &kernel.Shots(), &kernel.Sg(), &kernel.Progress());
  }
  int ShotCount() { return kernel.Db().GetShotIterator().Count(); }
  TempFolder folder;
};
}  // namespace

TEST_F(AppImages, NinetyDegreesOnATwoThousandPixelPhotoGivesFocalThousand) {
  ASSERT_TRUE(MakePhoto(folder.FsPath("wide.jpg"), 2000, 20));
  std::int32_t device = -1;
  const std::int32_t shot =
      app.AddShotFromFile(folder.Path("wide.jpg"), 0, nullptr, device, CdnString(u"Camera"), 90.0);
  ASSERT_NE(shot, -1);
  EXPECT_NE(device, -1);
  CdnCamParam camera;
  ASSERT_TRUE(kernel.Db().GetShot(shot)->GetCamera().GetCamParam(camera, 0));
  EXPECT_NEAR(camera.focal, 1000.0, 1e-9);
  EXPECT_EQ(camera.principalX, 1000.0);
  EXPECT_EQ(kernel.Db().GetShot(shot)->GetCamera().GetCameraDeviceId(), device);
}

TEST_F(AppImages, AListIsOneStepAndAFailureLeavesNone) {
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
    ASSERT_TRUE(MakePhoto(folder.FsPath(name), 40, 30));
  std::ofstream(folder.FsPath("bad.jpg")) << "not a photo";
  NotificationRecorder recorder({0, 1000005});
  const std::vector<CdnString> good{folder.Path("a.jpg"), folder.Path("b.jpg"), folder.Path("c.jpg")};
  ASSERT_TRUE(app.LoadImages(good, 0, nullptr, -1, CdnString(u"Camera"), 60.0));
  EXPECT_EQ(ShotCount(), 3);
  EXPECT_EQ(recorder.Count(1000005, 1), 3);  // one status per file
  kernel.Undo();
  EXPECT_EQ(ShotCount(), 0);

  const std::vector<CdnString> broken{folder.Path("a.jpg"), folder.Path("bad.jpg"), folder.Path("c.jpg")};
  EXPECT_FALSE(app.LoadImages(broken, 0, nullptr, -1, CdnString(u"Camera"), 60.0));
  EXPECT_EQ(ShotCount(), 0);
  EXPECT_EQ(recorder.Count(0), 1);  // load aborted
  EXPECT_FALSE(app.LoadImages({}, 0, nullptr, -1, CdnString(u"Camera"), 60.0));
}

TEST_F(AppImages, AStopRequestAbortsTheList) {
  for (const char* name : {"a.jpg", "b.jpg"})
    ASSERT_TRUE(MakePhoto(folder.FsPath(name), 40, 30));
  NotificationRecorder recorder({0, 1000005});
  int asked = 0;
  recorder.answer = [&asked](CdnNotifier* n) {
    if (auto* progress = dynamic_cast<CdnProgressNotifier*>(n); progress && ++asked == 3) progress->continueFlag = 0;
  };
  EXPECT_FALSE(app.LoadImages({folder.Path("a.jpg"), folder.Path("b.jpg")}, 0, nullptr, -1, CdnString(u"Cam"), 60.0));
  EXPECT_EQ(ShotCount(), 0);
  EXPECT_EQ(recorder.Count(0), 1);
  kernel.Progress().ResetContinue();
}
