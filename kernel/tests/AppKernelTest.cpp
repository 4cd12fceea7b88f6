// The application sub-kernel: its item ranges, the tool option items over
// the tool records, the command items, the movie path and the removal of
// shots as one undo step.
#include "SgKernelFixture.h"

#include "database/elements/CdnCameraDevice.h"
#include "database/elements/CdnCubicShot.h"
#include "framework/CdnDataControl.h"
#include "framework/CdnMissingHook.h"
#include "kernel/app/CfckFacetorKernel.h"
#include "scenegraph/cameras/CsgCamera.h"

#include "framework/CdnPath.h"
#include "framework/qt/CdnApplicationNotifiers.h"

#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

using namespace zp;

namespace {
// Drives the application sub-kernel and judges it by its tool records, the database, the
// notifications sent and the undo stack. SetUp links the sub-kernel to the main, shot and scene
// graph kernels and connects it to the server, so item ids sent through Query and Apply reach it.
// The item tests go through that server, while the tests of shots, panoramas and output files call
// the sub-kernel directly. Tests that change the project compare ids, counts and undo labels
// before and after, often undoing to see the earlier state return. AppImages builds on the same
// set-up for the tests that read photos.
class AppKernel : public ::testing::Test {
protected:
  void SetUp() override {
    app.SetLinks(&kernel.Main(), &kernel.Shots(), &kernel.Sg());
    app.Connect(&kernel.Main(), &kernel.Server(), nullptr);
  }
  // The server fills the record in place. InitQuery takes the parameter before the tool, the
  // reverse of this helper: Query(8000015, 2, 0) asks for parameter 0 of tool 2.
  CdnDataControl Query(std::int32_t id, std::int32_t tool, std::int32_t parameter = -1) {
    CdnDataControl record;
    record.InitQuery(id, -1, parameter, tool);
    kernel.Server().Query(record);
    return record;
  }
  // Nothing comes back from an edit, so tests read its effect from the tool record or with a
  // second Query. Only the checked state is set here; number and text items build their own
  // record.
  void Apply(std::int32_t id, std::int32_t tool, std::int32_t parameter, bool checked) {
    CdnDataControl record;
    record.InitQuery(id, -1, parameter, tool);
    record.SetChecked(checked);
    kernel.Server().Execute(record);
  }
  // Declared before the sub-kernel, which is given pointers to its parts: members are destroyed in
  // reverse order, so those parts outlive their user.
  SgTestKernel kernel;
  CfckFacetorKernel app;
};
}  // namespace

TEST_F(AppKernel, ToolRecordsByTypeId) {
  // Having a record is not a matter of range alone: 14 lies between 1 and 21, which have one, and
  // has none.
  const struct {
    std::int32_t id;
    bool present;
  } cases[] = {{-1, false}, {0, false}, {1, true}, {14, false}, {21, true}, {22, false}, {25, false}, {99, false}};
  for (const auto& c : cases)
    EXPECT_EQ(app.GetToolProperties(c.id) != nullptr, c.present) << c.id;
  // The cast gives null for a missing record as well as for one of another type, so one check
  // covers both.
  EXPECT_NE(dynamic_cast<CfckToolRulerProperties*>(app.GetToolProperties(12)), nullptr);
}

TEST_F(AppKernel, ItemRangesAndNoRecordDisables) {
  // Data items 8000003-8000061 and command items 8000064-8000083 answer.
  EXPECT_TRUE(Query(8000003, 1).IsUnanswered());
  // 8000062 falls in the gap between the last data item, 8000061, and the first command, 8000064.
  EXPECT_TRUE(Query(8000062, 1).IsUnanswered());
  EXPECT_TRUE(kernel.Server().IsEnabledById(8000064));
  EXPECT_TRUE(kernel.Server().IsEnabledById(8000083));
  // Lying inside the command range does not make an item enabled.
  EXPECT_FALSE(kernel.Server().IsEnabledById(8000074));
  // No record for the tool type id: disabled, and edits are ignored.
  EXPECT_FALSE(Query(8000010, 14).IsEnabled());
  // There is no record to read back for tool 14; the edit only has to return and leave the item
  // usable for tool 3.
  Apply(8000010, 14, -1, true);
  EXPECT_TRUE(Query(8000010, 3).IsEnabled());
}

TEST_F(AppKernel, ChoiceItemFollowsThePlaneKind) {
  // The selection tool has no plane kind: disabled.
  EXPECT_FALSE(Query(8000015, 8, 0).IsEnabled());
  CfckToolProperties* face = app.GetToolProperties(2);
  face->SetPlaneKind(0);
  // The parameter counts the choices from 0, so 1 means the second choice. Checking it clears the
  // other two, as with radio buttons.
  Apply(8000015, 2, 1, true);
  EXPECT_FALSE(face->GetChoice1());
  EXPECT_TRUE(face->GetChoice2());
  EXPECT_FALSE(face->GetChoice3());
  // Turned on through the record, so that unchecking the second choice has another one it could
  // wrongly disturb.
  face->SetChoice1(true);
  Apply(8000015, 2, 1, false);
  EXPECT_TRUE(face->GetChoice1());  // unchecking leaves the others
  EXPECT_FALSE(face->GetChoice2());
  EXPECT_TRUE(Query(8000015, 2, 0).IsChecked());
  face->SetPlaneKind(2);
  // The same choice was enabled and checked under plane kind 0; kind 2 alone disables the item.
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
  // Three items were executed since the recorder started (8000045, 8000078 and 8000064) but two
  // matching notifications are expected, so a change does not always add one to this count.
  EXPECT_EQ(recorder.Count(8000000, 1), 2);
  // Without the editor's scene the reference-edit commands say so.
  const int reports = CdnMissingHookReports(CfckFacetorKernel::kReferenceEditHook);
  kernel.Server().ExecuteById(8000081);
  // Compared with the count taken just before, so reports made earlier in the same process do not
  // matter.
  EXPECT_EQ(CdnMissingHookReports(CfckFacetorKernel::kReferenceEditHook), reports + 1);
}

TEST_F(AppKernel, BareMoviePathGoesToTheMoviesFolder) {
  CdnDataControl path;
  path.InitQuery(8000061);
  path.SetText(CdnString(u"clip.mov"));
  kernel.Server().Execute(path);
  EXPECT_EQ(app.GetMoviePath(), JoinPath(CfckFacetorKernel::DefaultMovieFolder(), CdnString(u"clip.mov")));
  // The record is reused: only its text changes, and it still addresses item 8000061. A path that
  // names a folder is kept as given.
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
  // Adding the shots may leave labels of its own, so only the removal's label is counted: one for
  // three shots.
  EXPECT_EQ(std::count(labels.begin(), labels.end(), CdnString(u"Remove Shots")), 1);
  for (std::int32_t id : ids) {
    EXPECT_EQ(kernel.Db().GetShot(id), nullptr);
  }
  kernel.Undo();  // one step brings all three back
  for (std::int32_t id : ids) {
    // Looked up by the old ids: undo must restore each shot under the id it had, or whatever
    // refers to it would lose it.
    EXPECT_NE(kernel.Db().GetShot(id), nullptr);
  }
}

// A new camera device becomes the only selected device within its undo
// step: undo gives back the earlier device selection and the current kind,
// redo selects the device again.
TEST_F(AppKernel, NewCameraDeviceSelectionIsUndoneWithIt) {
  CdnDatabase& db = kernel.Db();
  auto* first = new CdnCameraDevice;
  first->SetName(CdnString(u"First"));
  const std::int32_t firstId = db.AddCameraDevice(first, false);
  auto* second = new CdnCameraDevice;
  second->SetName(CdnString(u"Second"));
  const std::int32_t secondId = db.AddCameraDevice(second, false);
  db.AddToSelection(firstId);
  db.AddToSelection(secondId);
  auto* shot = new CdnShot;
  const std::int32_t shotId = db.AddShot(shot, false);
  // Selecting the shot leaves both devices selected but makes shots the current kind, so undo has
  // two separate things to restore.
  db.SelectOnly(shotId);  // the current kind is the shots'
  auto selection = [&db] {
    std::vector<std::int32_t> ids;
    for (auto it = db.GetSelection(KindCameraDevice); !it.IsDone(); it.Next())
      ids.push_back(it.Current());
    return ids;
  };
  const std::vector<std::int32_t> before = selection();
  // The iterator gives the latest addition first: the second device was selected last and comes
  // out ahead of the first.
  ASSERT_EQ(before, (std::vector<std::int32_t>{secondId, firstId}));
  const int steps = static_cast<int>(kernel.UndoLabels().size());

  const std::int32_t added = app.AddCameraDevice(CdnString(u"Camera"), 60.0);
  ASSERT_NE(added, -1);
  EXPECT_EQ(selection(), std::vector<std::int32_t>{added});
  EXPECT_EQ(db.GetCurrentSelectionKind(), KindCameraDevice);
  // Adding the device and selecting it share one step; a second step would let one undo leave the
  // device in place with the wrong selection.
  EXPECT_EQ(static_cast<int>(kernel.UndoLabels().size()), steps + 1);

  kernel.Undo();
  EXPECT_EQ(db.GetCameraDevice(added), nullptr);
  // Vectors are compared, so the order of the earlier selection has to return as well as its
  // members.
  EXPECT_EQ(selection(), before);
  EXPECT_EQ(db.GetCurrentSelectionKind(), KindShot);
  kernel.Main().GetActionManager().Redo();
  // Redo has to bring the device back under the same id, since later steps in the history may name
  // it.
  EXPECT_NE(db.GetCameraDevice(added), nullptr);
  EXPECT_EQ(selection(), std::vector<std::int32_t>{added});
}

TEST_F(AppKernel, PrepareOutputFileAsksBeforeReplacing) {
  TempFolder folder;
  const CdnString path = folder.Path("out.mov");
  bool confirmed = false;
  EXPECT_TRUE(app.PrepareOutputFile(path, confirmed));  // nothing there
  std::ofstream(folder.FsPath("out.mov")) << "old";
  // Created without an answer, so the first question is left at its default, which counts as a
  // refusal.
  NotificationRecorder recorder({1000010});
  EXPECT_FALSE(app.PrepareOutputFile(path, confirmed));  // answer 0 keeps it
  EXPECT_TRUE(QFileInfo::exists(path.ToQString()));
  // The plain cast holds because this recorder listens to the overwrite question's type only; with
  // more types it would need a checked cast.
  recorder.answer = [](CdnNotifier* n) { static_cast<CdnPromptOverwriteFileNotifier*>(n)->answer = true; };
  EXPECT_TRUE(app.PrepareOutputFile(path, confirmed));
  EXPECT_TRUE(confirmed);
  // Agreement removes the old file within the call, so the name is free when it returns.
  EXPECT_FALSE(QFileInfo::exists(path.ToQString()));
}

// A link at the output name, dangling or not, is replaced as a name: the
// file it names is neither created nor touched, and it goes only when the
// user agrees.
TEST_F(AppKernel, PrepareOutputFileReplacesALinkNotWhatItNames) {
  TempFolder folder;
  const CdnString path = folder.Path("out.mov");
  NotificationRecorder recorder({1000010});
  for (const bool dangling : {true, false}) {
    SCOPED_TRACE(dangling ? "dangling link" : "link to a file");
    const std::string target = folder.FsPath(dangling ? "missing.rc" : "kept.rc");
    if (!dangling) std::ofstream(target) << "mine";
    // Both rounds use the same output name, and symlink fails on a name already taken, so the
    // second round also relies on the first having removed its link.
    ASSERT_EQ(::symlink(target.c_str(), folder.FsPath("out.mov").c_str()), 0);
    // The recorder outlives the round; without this reset the second round would start with the
    // first round's agreement.
    recorder.answer = nullptr;
    bool confirmed = false;
    EXPECT_FALSE(app.PrepareOutputFile(path, confirmed));  // not agreed: all stays
    EXPECT_TRUE(QFileInfo(path.ToQString()).isSymLink());
    recorder.answer = [](CdnNotifier* n) { static_cast<CdnPromptOverwriteFileNotifier*>(n)->answer = true; };
    EXPECT_TRUE(app.PrepareOutputFile(path, confirmed));
    EXPECT_TRUE(confirmed);
    // Both checks are needed: exists follows links, so for a dangling link it is false even while
    // the link is still there.
    EXPECT_FALSE(QFileInfo(path.ToQString()).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(path.ToQString()));
    // For the dangling case this stream does not open and the text stays empty, which matches the
    // expected value below.
    std::ifstream kept(target);
    std::string text((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
    EXPECT_EQ(QFileInfo::exists(QString::fromStdString(target)), !dangling);
    EXPECT_EQ(text, dangling ? "" : "mine");
  }
}

// Another user's link on the way to the output (its folder) is not gone
// through: the user is told the file cannot be overwritten, and the file of
// the user's that the name would reach stays.
TEST_F(AppKernel, PrepareOutputFileDoesNotGoThroughAnotherUsersFolderLink) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
  TempFolder folder;
  ASSERT_EQ(::mkdir(folder.FsPath("mine").c_str(), 0700), 0);
  std::ofstream(folder.FsPath("mine/out.mov")) << "mine";
  ASSERT_EQ(::symlink(folder.FsPath("mine").c_str(), folder.FsPath("dir").c_str()), 0);
  // lchown changes the owner of the link itself, where chown would follow it to the folder. The id
  // only has to differ from root's, under which the test runs.
  ASSERT_EQ(::lchown(folder.FsPath("dir").c_str(), 12345, 12345), 0);
  NotificationRecorder recorder({1000010, kMessagePromptNotifierType});
  recorder.answer = [](CdnNotifier* n) {
    // Two notifier types arrive here, so the cast is checked: the question would be agreed to, and
    // the message passes unanswered. A refusal therefore cannot come from a missing agreement.
    if (auto* question = dynamic_cast<CdnPromptOverwriteFileNotifier*>(n)) question->answer = true;
  };
  bool confirmed = false;
  EXPECT_FALSE(app.PrepareOutputFile(folder.Path("dir/out.mov"), confirmed));
  EXPECT_FALSE(confirmed);
  ASSERT_EQ(recorder.prompts.size(), 1u);
  EXPECT_EQ(recorder.prompts[0].ToUtf8(), "Cannot overwrite file :" + folder.FsPath("dir/out.mov"));
  // Read through the real folder, so the check does not depend on the link.
  std::ifstream kept(folder.FsPath("mine/out.mov"));
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>()), "mine");
}

namespace {
// Adds a folder for photos and links the sub-kernel a second time, now with the progress kernel,
// which the image loading tests listen to and stop through.
class AppImages : public AppKernel {
protected:
  void SetUp() override {
    AppKernel::SetUp();
    app.SetLinks(&kernel.Main(), &kernel.Shots(), &kernel.Sg(), &kernel.Progress());
  }
  // Counts the face shots of a cubic shot too, so one panorama adds seven.
  int ShotCount() { return kernel.Db().GetShotIterator().Count(); }
  TempFolder folder;
};
}  // namespace

TEST_F(AppImages, NinetyDegreesOnATwoThousandPixelPhotoGivesFocalThousand) {
  ASSERT_TRUE(MakePhoto(folder.FsPath("wide.jpg"), 2000, 20));
  // Passed by reference: -1 goes in and the id of the new camera device comes out.
  std::int32_t device = -1;
  const std::int32_t shot =
      app.AddShotFromFile(folder.Path("wide.jpg"), 0, nullptr, device, CdnString(u"Camera"), 90.0);
  ASSERT_NE(shot, -1);
  EXPECT_NE(device, -1);
  CdnCamParam camera;
  ASSERT_TRUE(kernel.Db().GetShot(shot)->GetCamera().GetCamParam(camera, 0));
  // Focal in pixels is half the width over the tangent of half the angle: 1000 / tan(45°) = 1000.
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

  // The bad file stands in the middle, so a shot made from a.jpg before the failure would show up
  // in the count.
  const std::vector<CdnString> broken{folder.Path("a.jpg"), folder.Path("bad.jpg"), folder.Path("c.jpg")};
  EXPECT_FALSE(app.LoadImages(broken, 0, nullptr, -1, CdnString(u"Camera"), 60.0));
  EXPECT_EQ(ShotCount(), 0);
  // The recorder has run since before the good load, so this also shows that the good load sent no
  // abort.
  EXPECT_EQ(recorder.Count(0), 1);  // load aborted
  EXPECT_FALSE(app.LoadImages({}, 0, nullptr, -1, CdnString(u"Camera"), 60.0));
}

TEST_F(AppImages, AStopRequestAbortsTheList) {
  for (const char* name : {"a.jpg", "b.jpg"})
    ASSERT_TRUE(MakePhoto(folder.FsPath(name), 40, 30));
  NotificationRecorder recorder({0, 1000005});
  int asked = 0;
  recorder.answer = [&asked](CdnNotifier* n) {
    // The counter moves for progress notifiers only, since the cast is tested first; the third one
    // asks for the stop.
    if (auto* progress = dynamic_cast<CdnProgressNotifier*>(n); progress && ++asked == 3) progress->continueFlag = 0;
  };
  EXPECT_FALSE(app.LoadImages({folder.Path("a.jpg"), folder.Path("b.jpg")}, 0, nullptr, -1, CdnString(u"Cam"), 60.0));
  EXPECT_EQ(ShotCount(), 0);
  EXPECT_EQ(recorder.Count(0), 1);
  kernel.Progress().ResetContinue();
}

// A shot added without a GL context still binds its camera node, so that
// removing the shot removes the node and one undo brings both back.
TEST_F(AppImages, CameraNodesBoundWithoutGLGoWithTheirShots) {
  std::vector<std::int32_t> ids;
  std::int32_t device = -1;
  for (const char* name : {"a.jpg", "b.jpg"}) {
    ASSERT_TRUE(MakePhoto(folder.FsPath(name), 40, 30));
    // The first call replaces -1 with the new device's id, and the second call passes that id on.
    ids.push_back(app.AddShotFromFile(folder.Path(name), 0, nullptr, device, CdnString(u"Camera"), 60.0));
    ASSERT_NE(ids.back(), -1);
  }
  for (std::int32_t id : ids) {
    CsgCamera* node = FindCameraOfShot(id, kernel.Db());
    ASSERT_NE(node, nullptr) << id;
    EXPECT_TRUE(node->IsOnShot());
    EXPECT_EQ(node->GetImageWidth(), 40);
  }
  // The id is kept rather than the node, because the pointer must not be used once the node is
  // removed.
  const std::int32_t firstNode = FindCameraOfShot(ids[0], kernel.Db())->GetId();
  app.RemoveShots(ids);
  EXPECT_EQ(ShotCount(), 0);
  EXPECT_EQ(kernel.Db().GetEntity(firstNode), nullptr);
  EXPECT_EQ(FindCameraOfShot(ids[1], kernel.Db()), nullptr);
  EXPECT_EQ(kernel.UndoLabels().back(), CdnString(u"Remove Shots"));
  kernel.Main().GetActionManager().Undo();
  EXPECT_EQ(ShotCount(), 2);
  EXPECT_NE(kernel.Db().GetEntity(firstNode), nullptr);
  EXPECT_NE(FindCameraOfShot(ids[1], kernel.Db()), nullptr);
}

// A spherical panorama becomes a cubic shot with six 90-degree face shots
// and a "Panorama Device"; its bracketed face suffix is cut from the name.
TEST_F(AppImages, PanoramaShotWithSixFaces) {
  ASSERT_TRUE(MakePhoto(folder.FsPath("hall [123456].jpg"), 64, 32));
  const std::int32_t id = app.AddPanoramaShot(3, folder.Path("hall [123456].jpg"), CdnString(), -1);
  ASSERT_NE(id, -1);
  auto* cubic = dynamic_cast<CdnCubicShot*>(kernel.Db().GetShot(id));
  ASSERT_NE(cubic, nullptr);
  EXPECT_EQ(cubic->GetName(), CdnString(u"hall"));
  // The cubic shot itself and its six faces: 1 + 6 = 7.
  EXPECT_EQ(ShotCount(), 7);
  CdnCamParam camera;
  ASSERT_TRUE(cubic->GetCamera().GetCamParam(camera, kFirstElementId));
  // The 64 pixels span 360 degrees, so a 90-degree face is 16 wide, and its focal is half of that,
  // 8.
  EXPECT_EQ(camera.focal, 64 / 8.0);
  CdnCameraDevice* device = kernel.Db().GetCameraDevice(cubic->GetCamera().GetCameraDeviceId());
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->GetName(), CdnString(u"Panorama Device"));
  EXPECT_EQ(device->GetCameraType(), 19);
  for (int i = 0; i < 6; ++i) {
    CdnShot* face = cubic->GetFace(i);
    ASSERT_NE(kernel.Db().GetShot(face->GetId()), nullptr) << i;
    ASSERT_TRUE(face->GetCamera().GetCamParam(camera, kFirstElementId));
    EXPECT_EQ(camera.focal, face->GetWidth() / 2.0) << i;
  }
  // One undo step takes the seven shots and the device back.
  kernel.Main().GetActionManager().Undo();
  EXPECT_EQ(ShotCount(), 0);
  EXPECT_EQ(kernel.Db().GetCameraDeviceIterator().Count(), 0);
}

// Refusals leave nothing: an unreadable file, a float (HDR) image, and a
// kind whose faces cannot be cut (a plane image).
TEST_F(AppImages, PanoramaRefusalsLeaveNothing) {
  std::ofstream(folder.FsPath("bad.jpg")) << "not a photo";
  // Needs ImageMagick's convert; without it the command returns non-zero and the test stops here.
  ASSERT_EQ(std::system(("convert -size 64x32 gradient: '" + folder.FsPath("light.hdr") + "' 2>/dev/null").c_str()), 0);
  ASSERT_TRUE(MakePhoto(folder.FsPath("flat.jpg"), 64, 32));
  NotificationRecorder recorder({1000003});
  const struct {
    const char* file;
    std::int32_t type;
  } cases[] = {{"bad.jpg", 3}, {"light.hdr", 3}, {"flat.jpg", 1}};
  for (const auto& c : cases) {
    // Taken anew for each case, so a refusal that left even an empty step would be tied to its
    // file.
    const int steps = static_cast<int>(kernel.UndoLabels().size());
    EXPECT_EQ(app.AddPanoramaShot(c.type, folder.Path(c.file), CdnString(), -1), -1) << c.file;
    EXPECT_EQ(ShotCount(), 0) << c.file;
    EXPECT_EQ(static_cast<int>(kernel.UndoLabels().size()), steps) << c.file;
  }
  // One message per refusal, in the order of the cases: index 1 belongs to light.hdr and index 2
  // to flat.jpg.
  ASSERT_EQ(recorder.prompts.size(), 3u);
  EXPECT_EQ(recorder.prompts[1], CdnString(u"HDR images are not supported"));
  EXPECT_EQ(recorder.prompts[2], CdnString(u"Memory error: cannot construct cubical shots!"));
}

// Items 8000054-8000056 over the calibration shot: the 35 mm focal and k1
// shown and written through the shot kernel; hidden until calibrated.
TEST_F(AppImages, SinglePhotoCalibrationItems) {
  ASSERT_TRUE(MakePhoto(folder.FsPath("room.jpg"), 60, 40));
  std::int32_t device = -1;
  const std::int32_t id = app.AddShotFromFile(folder.Path("room.jpg"), 0, nullptr, device, CdnString(u"C"), 90.0);
  ASSERT_NE(id, -1);
  auto query = [&](std::int32_t item) { return Query(item, 20); };
  auto apply = [&](std::int32_t item, double value) {
    CdnDataControl record;
    record.InitQuery(item, -1, -1, 20);
    record.SetDoubleValue(value);
    kernel.Server().Execute(record);
  };
  // No calibration shot: enabled only.
  EXPECT_TRUE(query(8000054).IsEnabled());
  EXPECT_FALSE(query(8000054).HasDoubleValue());
  // With 0 as the second argument the shot counts as not yet calibrated, which hides the items; 1
  // below shows them.
  app.SetCalibrationShot(id, 0);
  EXPECT_FALSE(query(8000054).IsVisible());
  EXPECT_TRUE(query(8000054).IsUnanswered());
  EXPECT_FALSE(query(8000056).IsVisible());
  app.SetCalibrationShot(id, 1);
  EXPECT_TRUE(query(8000056).IsVisible());
  CdnDataControl focal = query(8000054);
  // Pixels become millimetres over a 24 mm film height: 30 * 24 / 40 = 18.
  EXPECT_NEAR(focal.GetDoubleValue(), 30.0 * 24.0 / 40.0, 1e-12);  // focal 30 px on a 40 px high photo
  EXPECT_FALSE(focal.IsEnabled());                                 // the camera node is not calibrated

  NotificationRecorder recorder({8000000});
  const int steps = static_cast<int>(kernel.UndoLabels().size());
  apply(8000054, 9.0);  // ignored
  EXPECT_EQ(static_cast<int>(kernel.UndoLabels().size()), steps);
  apply(8000054, 48.0);
  CdnCamParam camera;
  ASSERT_TRUE(kernel.Db().GetShot(id)->GetCamera().GetCamParam(camera, kernel.Db().GetCurrentFrame()));
  // The way back from millimetres to pixels: 40 * 48 / 24 = 80.
  EXPECT_DOUBLE_EQ(camera.focal, 40.0 * 48.0 / 24.0);
  // The tool's own record has to follow the camera, so the value is stored in both places.
  EXPECT_EQ(dynamic_cast<CfckToolMonoCalibrationProperties*>(app.GetToolProperties(20))->reals[1], 48.0);
  apply(8000055, -0.1);
  ASSERT_TRUE(kernel.Db().GetShot(id)->GetCamera().GetCamParam(camera, kernel.Db().GetCurrentFrame()));
  EXPECT_EQ(camera.k[0], -0.1);
  EXPECT_EQ(query(8000055).GetDoubleValue(), -0.1);
  // One step for the focal and one for k1; the ignored 9.0 added neither a step nor a
  // notification.
  EXPECT_EQ(static_cast<int>(kernel.UndoLabels().size()), steps + 2);
  EXPECT_EQ(recorder.Count(8000000, 1), 2);
  kernel.Main().GetActionManager().Undo();
  kernel.Main().GetActionManager().Undo();
  ASSERT_TRUE(kernel.Db().GetShot(id)->GetCamera().GetCamParam(camera, kernel.Db().GetCurrentFrame()));
  // The first undo takes back k1 and the second the focal, from 80 to the 30 it had when the photo
  // was added.
  EXPECT_DOUBLE_EQ(camera.focal, 30.0);
  // A removed shot is no longer the calibration shot.
  app.RemoveShots({id});
  EXPECT_EQ(app.GetCalibrationShot(), nullptr);
  // The item is back to how it was before a calibration shot was set, not hidden as for an
  // uncalibrated one.
  EXPECT_TRUE(query(8000054).IsEnabled());
}
