// The shot sub-kernel and its actions: the transformation table with the
// flips, a scripted sequence of edits undone and redone as a whole, the
// actions' edge cases, the commands and the selection items.
#include "KernelFixture.h"

#include "database/contours/CdnContour.h"
#include "database/elements/CdnMarkerDatabase.h"
#include "framework/qt/CdnApplicationNotifiers.h"
#include "kernel/main/CshotActions.h"
#include "kernel/main/CshotNotifiers.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace zp;

namespace {

// The polygon is allocated here and handed on to CreateContour. Once it is in, the shot's mask and
// the database refer to it; if it can't be inserted, the action deletes it.
CdnPolygon2D* Square(double x, double y, double side) {
  auto* p = new CdnPolygon2D;
  p->AddNode(CdnVect2<double>(x, y));
  p->AddNode(CdnVect2<double>(x + side, y));
  p->AddNode(CdnVect2<double>(x + side, y + side));
  p->AddNode(CdnVect2<double>(x, y + side));
  return p;
}

// The principal point 16, 12 is the centre of the 32 x 24 photos. Two cameras made here differ in
// x and focal alone, and the rotation keeps its default.
CdnCamParam CameraAt(double x, double focal) {
  CdnCamParam c;
  c.valid = true;
  c.position = CdnVect3<double>(x, 2, 3);
  c.focal = focal;
  c.principalX = 16;
  c.principalY = 12;
  return c;
}

// A project of two photo shots (A with a camera at frame 0, B with a
// contour mask holding one contour and markers) and one device.
struct ShotProject {
  TempFolder folder;
  TestApplicationKernel kernel;
  std::int32_t a = -1, b = -1, device = -1, contour = -1;

  // The order matters: the device comes before shot A, which stores its id, and B gets its mask
  // before the contour that goes into it. EXPECT is used because the fatal ASSERT macros can't be
  // used in a constructor.
  ShotProject() {
    EXPECT_TRUE(MakePhoto(folder.FsPath("a.jpg"), 32, 24));
    EXPECT_TRUE(MakePhoto(folder.FsPath("b.jpg"), 32, 24));
    device = kernel.Shots().AddCameraDevice(MakeDevice(CdnString(u"Cam"), 36, 24, 50));
    CdnShot* shotA = MakePhotoShot(folder.Path("a.jpg"), CdnString(u"A"));
    shotA->GetCamera().SetFrameParam(0, CameraAt(1, 30));
    shotA->GetCamera().SetCameraDeviceId(device);
    a = kernel.Shots().AddShot(shotA);
    CdnShot* shotB = MakePhotoShot(folder.Path("b.jpg"), CdnString(u"B"), false);
    shotB->SetMask(new CdnMaskContour);
    b = kernel.Shots().AddShot(shotB);
    auto* action = kernel.Shots().CreateContour(b, 0, Square(1, 1, 4));
    // The id is -1 when no action came back, so a failed setup shows up in the tests as a contour
    // that can't be found.
    contour = action ? action->GetContourId() : -1;
    CdnMarker marker;
    marker.SetPosition2D(5, 6);
    // The same locator is marked in both shots, so a test can tell whether deleting one shot
    // leaves the other's marker alone.
    kernel.Db().GetMarkerDatabase().Add(marker, 4, 0, b, MakeElementId(KindLocator, 1));
    kernel.Db().GetMarkerDatabase().Add(marker, 4, 0, a, MakeElementId(KindLocator, 1));
    // The setup made undo steps of its own; without this the step counts in the tests would
    // include them.
    kernel.Main().ClearUndo();
  }
};

TEST(ShotTransformations, RotationTableAndFlips) {
  // Rotations compose as angles: code -> quarter turns clockwise.
  const int turns[4] = {0, 1, 3, 2};
  // Codes 2 and 3 are swapped against their turns: code 2 is three quarter turns and code 3 is
  // two. The table is therefore its own inverse, and both arrays hold the same numbers.
  const int codeOfTurns[4] = {0, 1, 3, 2};
  // For example, code 1 followed by code 2 is (1 + 3) % 4 = 0 turns, which is code 0.
  for (int c = 0; c < 4; ++c)
    for (int op = 0; op < 4; ++op)
      EXPECT_EQ(CshotKernel::ComposeTransformation(c, op), codeOfTurns[(turns[c] + turns[op]) % 4]) << c << op;
  EXPECT_EQ(CshotKernel::ComposeTransformation(1, 1), 3);
  // Two turns plus three make five, and 5 % 4 leaves one quarter turn, code 1.
  EXPECT_EQ(CshotKernel::ComposeTransformation(3, 2), 1);
  // Every flip applied twice gives back the code.
  for (int c = 0; c < 6; ++c)
    for (int flip : {4, 5})
      EXPECT_EQ(CshotKernel::ComposeTransformation(CshotKernel::ComposeTransformation(c, flip), flip), c) << c << flip;
  // Exact products where they have a code.
  EXPECT_EQ(CshotKernel::ComposeTransformation(0, 4), 4);
  // Flips along the two axes together make a half turn, code 3. In the same way, a half turn and
  // one flip give the other flip, as the next two checks show.
  EXPECT_EQ(CshotKernel::ComposeTransformation(4, 5), 3);
  EXPECT_EQ(CshotKernel::ComposeTransformation(3, 4), 5);
  EXPECT_EQ(CshotKernel::ComposeTransformation(4, 3), 5);
  // Out of range leaves the code.
  EXPECT_EQ(CshotKernel::ComposeTransformation(2, 7), 2);
}

TEST(ShotTransformations, RotatingSelectedShotsIsOneStepWithNotifications) {
  ShotProject p;
  TestApplicationKernel& k = p.kernel;
  k.Main().SelectOnly(p.a);
  k.Main().AddToSelection(p.b);
  NotificationRecorder recorder({CdnShotNotifier::kType, CdnShotsTransformChangeNotifier::kType});
  k.Server().ExecuteById(4000100);  // 90° CW
  EXPECT_EQ(k.Db().GetShot(p.a)->GetRotation(), 1);
  EXPECT_EQ(k.Db().GetShot(p.b)->GetRotation(), 1);
  // Both shots report their own change, but the command as a whole is announced once.
  EXPECT_EQ(recorder.Count(CdnShotNotifier::kType, CdnShotNotifier::TransformationChange), 2);
  EXPECT_EQ(recorder.Count(CdnShotsTransformChangeNotifier::kType), 1);
  EXPECT_TRUE(k.Query(4000100).IsChecked());
  EXPECT_FALSE(k.Query(4000099).IsChecked());
  k.Server().ExecuteById(4000103);  // flip horizontally
  // A quarter turn with a flip has no code among the six, so the result is the opposite quarter
  // turn: 1 becomes 2. A second flip brings back 1, so flipping twice still changes nothing.
  EXPECT_EQ(k.Db().GetShot(p.a)->GetRotation(), 2);
  k.Server().ExecuteById(4000103);
  EXPECT_EQ(k.Db().GetShot(p.a)->GetRotation(), 1);
  std::vector<CdnString> labels;
  k.Main().GetActionManager().GetUndoLabels(labels);
  // Three commands on two shots make three labels, so the two shots of one command share a step.
  ASSERT_EQ(labels.size(), 3u);
  EXPECT_EQ(labels[0], CdnString(u"Image Transformation Change"));
  k.Main().UndoSteps(3);
  EXPECT_EQ(k.Db().GetShot(p.a)->GetRotation(), 0);
  // Nothing selected: the rotation items are disabled and unchecked.
  k.Main().ClearSelection(KindShot, false);
  const CdnDataControl none = k.Query(4000099);
  EXPECT_FALSE(none.IsEnabled());
  EXPECT_FALSE(none.IsChecked());
}

TEST(ShotEdits, ScriptedSequenceUndoesToTheStartAndRedoesToTheEnd) {
  ShotProject p;
  TestApplicationKernel& k = p.kernel;
  CshotKernel& shots = k.Shots();
  ASSERT_TRUE(MakePhoto(p.folder.FsPath("c.jpg"), 32, 24));
  ASSERT_TRUE(MakePhoto(p.folder.FsPath("overlay.jpg"), 32, 24));
  // The dump is taken after the photos are written and before the first edit, so it is the state
  // that a full undo has to reach.
  const std::string start = DumpDatabase(k.Db());

  const std::int32_t c = shots.AddShot(MakePhotoShot(p.folder.Path("c.jpg"), CdnString(u"C"), false));
  const std::int32_t e = shots.AddCameraDevice(MakeDevice(CdnString(u"Extra"), 24, 16, 40));
  shots.ChangeCamera(p.a, 0, CameraAt(9, 45));
  shots.ChangeCamera(c, 0, CameraAt(4, 20));  // a shot without parameters at the frame
  shots.ChangeFilmBackInfo(p.device, 1, 23.5, 15.6);
  shots.ChangeFocalInfo(p.device, 0, 63.0);
  shots.ChangeDistoType(p.device, 65);
  shots.ChangeDistoInfo(p.device, 0, 0.1, -0.02, 0.003);
  shots.ChangePPointInfo(p.device, 0, 0.48, 0.52);
  shots.ChangeScanInfo(p.device, 32, 24);
  shots.ChangeOverlay(p.a, 1, p.folder.Path("overlay.jpg"));
  shots.ChangeTransformation(p.b, 3);
  auto* created = shots.CreateContour(p.b, 0, Square(10, 10, 2));
  ASSERT_NE(created, nullptr);
  // The id is taken from the action now, because the removal and the move below refer to contours
  // by id.
  const std::int32_t second = created->GetContourId();
  ASSERT_NE(second, -1);
  shots.RemoveContours(p.b, 0, {p.contour});
  k.Main().SelectOnly(p.b);
  // A move takes three calls: Begin names the contours, Move gives the offset and End closes the
  // edit.
  shots.BeginMoveContours({second});
  shots.MoveContours(1.5, -2);
  shots.EndMoveContours();
  // Shot A goes after its camera and overlay were changed. Undo runs backwards, so it must bring A
  // back first, under the same id, or the earlier steps would find no shot.
  shots.DeleteShot(p.a);
  shots.DeleteCameraDevice(e);
  const std::string end = DumpDatabase(k.Db());
  // Without this check, edits that did nothing would pass the comparisons below.
  ASSERT_NE(start, end);
  EXPECT_EQ(k.Db().GetShot(p.a), nullptr);
  EXPECT_EQ(k.Db().GetCameraDevice(e), nullptr);

  // CanUndo gives a count, so passing it on takes back the whole history.
  k.Main().UndoSteps(k.Main().CanUndo());
  EXPECT_EQ(DumpDatabase(k.Db()), start);
  k.Main().RedoSteps(k.Main().CanRedo());
  EXPECT_EQ(DumpDatabase(k.Db()), end);
  // The second undo shows that the redo left the actions with all they need to go back once more.
  k.Main().UndoSteps(k.Main().CanUndo());
  EXPECT_EQ(DumpDatabase(k.Db()), start);
}

TEST(ShotActions, AddedShotKeepsItsIdThroughUndoAndRedo) {
  ShotProject p;
  TestApplicationKernel& k = p.kernel;
  ASSERT_TRUE(MakePhoto(p.folder.FsPath("c.jpg"), 32, 24));
  NotificationRecorder recorder({CdnShotNotifier::kType});
  const std::int32_t id = k.Shots().AddShot(MakePhotoShot(p.folder.Path("c.jpg"), CdnString(u"C")));
  ASSERT_NE(id, -1);
  k.Main().UndoSteps(1);
  EXPECT_EQ(k.Db().GetShot(id), nullptr);
  k.Main().RedoSteps(1);
  // The shot must return under its first id, because later steps in a history would refer to it by
  // that id.
  ASSERT_NE(k.Db().GetShot(id), nullptr);
  EXPECT_EQ(k.Db().GetShot(id)->GetName(), CdnString(u"C"));
  // The second number is the kind of change: 0 when the shot is added, 1 when undo takes it out,
  // and 0 again for the redo.
  const std::vector<std::pair<std::int32_t, std::int32_t>> expected{
      {CdnShotNotifier::kType, 0}, {CdnShotNotifier::kType, 1}, {CdnShotNotifier::kType, 0}};
  EXPECT_EQ(recorder.seen, expected);
}

TEST(ShotActions, DeletedShotComesBackWithItsContoursAndMarkers) {
  ShotProject p;
  TestApplicationKernel& k = p.kernel;
  auto* second = k.Shots().CreateContour(p.b, 0, Square(7, 7, 3));
  const std::int32_t secondId = second->GetContourId();
  const std::string before = DumpDatabase(k.Db());
  k.Shots().DeleteShot(p.b);
  EXPECT_EQ(k.Db().GetShot(p.b), nullptr);
  EXPECT_EQ(k.Db().GetContour(p.contour), nullptr);
  EXPECT_EQ(k.Db().GetContour(secondId), nullptr);
  // The marker of the deleted shot goes with it, while the same locator's marker in shot A must
  // stay.
  EXPECT_EQ(k.Db().GetMarkerDatabase().Get(4, 0, p.b, MakeElementId(KindLocator, 1)), nullptr);
  EXPECT_NE(k.Db().GetMarkerDatabase().Get(4, 0, p.a, MakeElementId(KindLocator, 1)), nullptr);
  k.Main().UndoSteps(1);
  ASSERT_NE(k.Db().GetShot(p.b), nullptr);
  EXPECT_NE(k.Db().GetContour(p.contour), nullptr);
  EXPECT_NE(k.Db().GetContour(secondId), nullptr);
  EXPECT_NE(k.Db().GetMarkerDatabase().Get(4, 0, p.b, MakeElementId(KindLocator, 1)), nullptr);
  // The single lookups above show that the elements are back; comparing the dumps also covers
  // their contents.
  EXPECT_EQ(DumpDatabase(k.Db()), before);
  // Redo and drop the history: the action deletes what it holds (the
  // sanitizer run checks that nothing leaks).
  k.Main().RedoSteps(1);
  k.Main().ClearUndo();
}

TEST(ShotActions, UndoingAFirstCameraChangeSetsTheDefaultRecord) {
  ShotProject p;
  TestApplicationKernel& k = p.kernel;
  // The test needs a shot without a record at frame 0. With an earlier record there, undo would
  // have old values to put back.
  ASSERT_FALSE(k.Db().GetShot(p.b)->GetCamera().HasFrame(0));
  NotificationRecorder recorder({CdnShotNotifier::kType});
  k.Shots().ChangeCamera(p.b, 0, CameraAt(3, 40));
  // One change while applying (final false) and the completed change.
  EXPECT_EQ(recorder.Count(CdnShotNotifier::kType, CdnShotNotifier::CameraChange), 2);
  k.Main().UndoSteps(1);
  CdnCamParam undone;
  // Undo does not take the record away again: frame 0 now has one, with default values and marked
  // as not valid.
  ASSERT_TRUE(k.Db().GetShot(p.b)->GetCamera().GetCamParam(undone, 0));
  EXPECT_EQ(undone.type, 113);
  EXPECT_EQ(undone.focal, 10.0);
  EXPECT_EQ(undone.aspect, 1.0);
  EXPECT_FALSE(undone.valid);
}

TEST(ShotActions, FilmBackUndoneAndRedoneTwiceEndsWithTheNewValues) {
  ShotProject p;
  TestApplicationKernel& k = p.kernel;
  k.Shots().ChangeFilmBackInfo(p.device, 2, 22.2, 14.8);
  // One round could hide an action that mixes up its old and new values while swapping them. The
  // second round would then end with the wrong size.
  for (int i = 0; i < 2; ++i) {
    k.Main().UndoSteps(1);
    EXPECT_EQ(k.Db().GetCameraDevice(p.device)->GetFilmBackWidth(), 36.0);
    k.Main().RedoSteps(1);
  }
  const CdnCameraDevice* d = k.Db().GetCameraDevice(p.device);
  EXPECT_EQ(d->GetFilmBackStatus(), 2);
  EXPECT_EQ(d->GetFilmBackWidth(), 22.2);
  EXPECT_EQ(d->GetFilmBackHeight(), 14.8);
}

TEST(ShotActions, RemovingTwoContoursAndUndoingPutsBothBackUnderTheirIds) {
  ShotProject p;
  TestApplicationKernel& k = p.kernel;
  const std::int32_t second = k.Shots().CreateContour(p.b, 0, Square(7, 7, 3))->GetContourId();
  NotificationRecorder recorder({CshotPolygon2DNotifier::kType});
  k.Shots().RemoveContours(p.b, 0, {p.contour, second});
  EXPECT_EQ(k.Db().GetContour(p.contour), nullptr);
  EXPECT_EQ(k.Db().GetContour(second), nullptr);
  // The two contours go in one step but are reported one by one.
  EXPECT_EQ(recorder.Count(CshotPolygon2DNotifier::kType), 2);
  k.Main().UndoSteps(1);
  EXPECT_NE(k.Db().GetContour(p.contour), nullptr);
  EXPECT_NE(k.Db().GetContour(second), nullptr);
  auto* mask = k.Shots().GetContourMask(k.Db().GetShot(p.b));
  ASSERT_NE(mask, nullptr);
  // A contour is held in two places, the database and the mask's map for the frame, so the undo is
  // checked in both.
  EXPECT_EQ(mask->FrameMap(0).size(), 2u);
}

TEST(ShotActions, ContourOfAShotWithoutAMaskIsNotInserted) {
  ShotProject p;
  TestApplicationKernel& k = p.kernel;
  // Shot A has no mask. The action is still created and returned, but its id of -1 tells the
  // caller that nothing was inserted.
  auto* action = k.Shots().CreateContour(p.a, 0, Square(0, 0, 1));
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->GetContourId(), -1);
  EXPECT_EQ(k.Db().GetContour(MakeElementId(KindContour, 2)), nullptr);
  k.Main().ClearUndo();  // the action deletes the polygon it still owns
}

TEST(ShotCommands, CameraCommandStopsAtTheFirstShotThatAlreadyMatches) {
  ShotProject p;
  TestApplicationKernel& k = p.kernel;
  k.Shots().ChangeCamera(p.b, 0, CameraAt(5, 30));
  CdnCamParam rotated = CameraAt(5, 30);
  // This is a quarter turn about the z axis. Its -1 in m01 is what the checks below use to see
  // whether B's rotation was replaced.
  rotated.rotation = CdnMatrix33(0, -1, 0, 1, 0, 0, 0, 0, 1);
  k.Shots().ChangeCamera(p.b, 0, rotated);
  k.Main().ClearUndo();
  // The buffer is filled from A (identity); B differs but comes after A.
  k.Main().SelectOnly(p.a);
  k.Server().BeginItem(4000002);
  // B joins after the buffer was filled from A, so the buffer still holds A's rotation.
  k.Main().AddToSelection(p.b);
  // The shots are visited in the order they were selected. A already matches the buffer, so the
  // command stops there; B keeps its rotation and no undo step is made.
  k.Server().CommitItem(4000002);
  EXPECT_EQ(k.Main().CanUndo(), 0);
  CdnCamParam b;
  ASSERT_TRUE(k.Db().GetShot(p.b)->GetCamera().GetCamParam(b, 0));
  EXPECT_EQ(b.rotation.m01, -1.0);

  // With B first the rotation is applied to B.
  k.Main().SelectOnly(p.b);
  k.Main().AddToSelection(p.a);
  // The buffer from the first BeginItem is still in use. B now comes first, differs and takes the
  // identity; A then matches, which leaves one step.
  k.Server().CommitItem(4000002);
  ASSERT_TRUE(k.Db().GetShot(p.b)->GetCamera().GetCamParam(b, 0));
  EXPECT_EQ(b.rotation.m01, 0.0);
  EXPECT_EQ(k.Main().CanUndo(), 1);
}

TEST(ShotCommands, OverlayKindOneWithoutAPathWarnsAndChangesNothing) {
  ShotProject p;
  TestApplicationKernel& k = p.kernel;
  k.Main().SelectOnly(p.a);
  k.Server().BeginItem(4000006);
  CdnDataControl kind;
  kind.InitQuery(4000060, -1, 1);
  k.Apply(kind);
  EXPECT_EQ(k.Query(4000061).GetText(), CdnString(u"[UNDEFINED]"));
  EXPECT_TRUE(k.Query(4000061).IsEnabled());
  // The recorder starts after the buffer edit, so the one prompt it counts comes from the commit.
  NotificationRecorder recorder({kMessagePromptNotifierType});
  k.Server().CommitItem(4000006);
  ASSERT_EQ(recorder.prompts.size(), 1u);
  EXPECT_EQ(recorder.prompts[0], CdnString(u"Inconsistent Overlay Data"));
  // The choice of kind 1 stayed in the buffer: the shot keeps mode 0, and the refused commit
  // leaves no undo step.
  EXPECT_EQ(k.Db().GetShot(p.a)->GetOverlayMode(), 0);
  EXPECT_EQ(k.Main().CanUndo(), 0);
}

TEST(ShotCommands, DeletingTwoSelectedShotsIsOneStep) {
  ShotProject p;
  TestApplicationKernel& k = p.kernel;
  k.Main().SelectOnly(p.b);
  k.Main().AddToSelection(p.a);
  EXPECT_TRUE(k.Query(4000096).IsEnabled());
  EXPECT_FALSE(k.Query(4000106).IsEnabled());  // two shots selected
  k.Server().ExecuteById(4000096);
  EXPECT_EQ(k.Db().GetShot(p.a), nullptr);
  EXPECT_EQ(k.Db().GetShot(p.b), nullptr);
  // CanUndo counts both deletions, while the single label below shows that they form one step for
  // the user.
  EXPECT_EQ(k.Main().CanUndo(), 2);
  std::vector<CdnString> labels;
  k.Main().GetActionManager().GetUndoLabels(labels);
  ASSERT_EQ(labels.size(), 1u);
  EXPECT_EQ(labels[0], CdnString(u"Delete shot"));
}

TEST(ShotCommands, RemovingSelectedContoursOfTheOneSelectedShot) {
  ShotProject p;
  TestApplicationKernel& k = p.kernel;
  // The contour selection is emptied first, so the check below sees a selected shot without a
  // selected contour, for which the command must be disabled.
  k.Main().ClearSelection(KindContour, false);
  k.Main().SelectOnly(p.b);
  EXPECT_FALSE(k.Query(4000106).IsEnabled());
  k.Main().AddToSelection(p.contour);
  EXPECT_TRUE(k.Query(4000106).IsEnabled());
  k.Server().ExecuteById(4000106);
  EXPECT_EQ(k.Db().GetContour(p.contour), nullptr);
}

TEST(ShotCommands, NothingHappensWithoutShots) {
  TestApplicationKernel k;
  // The commit comes without a BeginItem and without a shot, so it has to cope with an untouched
  // buffer and an empty selection.
  k.Server().CommitItem(4000002);
  k.Server().ExecuteById(4000096);
  EXPECT_EQ(k.Main().CanUndo(), 0);
  EXPECT_FALSE(k.Query(4000097).IsEnabled());
}

TEST(ShotContours, DeletingNodesReplacesTheContourInTheSelectedShot) {
  ShotProject p;
  TestApplicationKernel& k = p.kernel;
  k.Main().SelectOnly(p.b);
  CdnPolygon2D* contour = k.Shots().GetEditableContour(p.contour);
  ASSERT_NE(contour, nullptr);
  auto it = contour->GetNodesIterator();
  // The iterator points into the present polygon and is moved on by one node. It must be taken
  // from this contour, since the deletion uses it to find the node.
  it.Next();
  k.Shots().DeleteContourNodes(p.contour, {it});
  // The edit puts a new polygon in place of the old one, so the contour is fetched again by its id
  // and the earlier pointer is no longer used.
  CdnPolygon2D* now = k.Shots().GetEditableContour(p.contour);
  ASSERT_NE(now, nullptr);
  EXPECT_EQ(now->GetNodeCount(), 3);
  // The mask and the database must refer to the same polygon. If the replacement reached one of
  // them alone, they would show different outlines under one id.
  EXPECT_EQ(k.Shots().GetContourMask(k.Db().GetShot(p.b))->FrameMap(0).at(p.contour), now);
  k.Main().UndoSteps(1);
  EXPECT_EQ(k.Shots().GetEditableContour(p.contour)->GetNodeCount(), 4);
}

// Answers a missing-photo question with a fixed file.
class RelocateAnswer : public CdnSubscriber {
public:
  explicit RelocateAnswer(CdnString reply) : m_reply(std::move(reply)) { Subscribe(kShotNotFoundNotifierType); }
  // Unlike a user who may give up, this one reports a file for any question, and the counter shows
  // how often the kernel had to ask.
  void OnNotify(CdnNotifier* notifier) override {
    auto* request = static_cast<CdnShotNotFoundNotifier*>(notifier);
    ++asked;
    request->path = m_reply;
    request->found = true;
  }
  int asked = 0;

private:
  CdnString m_reply;
};

TEST(ShotImages, RelocatingAMissingPhoto) {
  ShotProject p;
  TestApplicationKernel& k = p.kernel;
  // Moving the file leaves shot A with a path that no longer exists, which is what makes the
  // command ask.
  ASSERT_TRUE(MoveFile(p.folder.FsPath("a.jpg"), p.folder.FsPath("moved.jpg")));
  RelocateAnswer user(p.folder.Path("moved.jpg"));
  NotificationRecorder recorder({CdnShotNotifier::kType});
  // The modified mark left by the setup is cleared here, so that the check further down shows the
  // mark set by the relocation itself.
  k.Db().NotifyChanged(false);
  k.Main().SelectOnly(p.a);
  EXPECT_TRUE(k.Query(4000097).IsEnabled());
  k.Server().ExecuteById(4000097);
  EXPECT_EQ(user.asked, 1);
  EXPECT_EQ(k.Db().GetShot(p.a)->GetImageFile(), p.folder.Path("moved.jpg"));
  EXPECT_EQ(recorder.Count(CdnShotNotifier::kType, CdnShotNotifier::SequenceChange), 1);
  EXPECT_TRUE(k.Db().IsModified());
  // A present photo is not asked for.
  EXPECT_TRUE(k.Shots().RelocateShotImage(k.Db().GetShot(p.b)));
  EXPECT_EQ(user.asked, 1);
}

TEST(ShotImages, TemporaryPanoramaFacesGoWithTheKernel) {
  TempFolder folder;
  const char* faces[] = {"pano_b.jpg", "pano_d.jpg", "pano_f.jpg", "pano_l.jpg", "pano_r.jpg", "pano_u.jpg"};
  for (const char* face : faces)
    ASSERT_TRUE(MakePhoto(folder.FsPath(face), 8, 8));
  ASSERT_TRUE(MakePhoto(folder.FsPath("pano_keep.jpg"), 8, 8));
  {
    // The inner block ends the kernel's life before the files are checked, because the faces are
    // removed when it is destroyed.
    TestApplicationKernel k;
    // The kernel gets the common start of the names and the number of faces, and builds the six
    // file names from them.
    k.Shots().SetPanoramaImageBase(folder.Path("pano"), 6);
  }
  for (const char* face : faces)
    EXPECT_NE(::access(folder.FsPath(face).c_str(), F_OK), 0) << face;
  // This file shares the start "pano_" but isn't a face. It must survive, so the clean-up has to
  // go by exact names and not by everything that begins alike.
  EXPECT_EQ(::access(folder.FsPath("pano_keep.jpg").c_str(), F_OK), 0);
}

}  // namespace
