// The flight to the bird's eye view in an editor window with two stitched
// photos (xvfb-run): on the first calibrated camera view and on unstitching
// the photo the view is locked on; unstitching and removing photos empty the
// thumbnail strip's selection.
#include "EditorWindowFixture.h"

#include "commands/CfcCommandHandler.h"
#include "commands/CfcSilenceableQuestion.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcThumbnailsView.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgShotCamEditor.h"
#include "tools/CfcThumbnailTool.h"
#include "tools/CfcToolController.h"
#include "toolcore/CfcViewTransition.h"

#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace zp;

namespace {

class BirdsEyeWindow : public editor_window_fixture::EditorWindowTest {
protected:
  void SetUp() override {
    EditorWindowTest::SetUp();
    if (!window) return;
    handler = std::make_unique<CfcCommandHandler>(window->GetEditorContext());
    db = window->GetKernel()->Database();
    view = window->GetView();
    for (int i = 0; i < 2; ++i) {
      auto* shot = new CdnShot;
      shot->SetImageSize(640, 480);
      CdnCamParam record;
      record.valid = true;
      record.position = {double(i), 0, 5};
      record.focal = 800;
      record.principalX = 320;
      record.principalY = 240;
      record.width = 640;
      record.height = 480;
      db->AddShot(shot, false);
      shot->GetCamera().SetFrameParam(kFirstElementId, record);
      auto* camera = new CsgCamera;
      CsgShotCamEditor(camera).BindShot(*shot);
      camera->SetCalibrated(true);
      db->AddEntity(camera, false);
      shots[i] = shot->GetId();
      cameras[i] = camera;
    }
  }
  void TearDown() override {
    CfcViewTransition::Get().Stop();
    if (view) {
      view->StopTimer(99);
      view->BindShotCamera(nullptr);
    }
    handler.reset();
    EditorWindowTest::TearDown();
  }
  // Drives the flight's timer by hand until it ends; the number of ticks.
  int RunFlight() {
    view->StopTimer(99);
    int ticks = 0;
    while (CfcViewTransition::Get().IsRunning() && ticks < 100) {
      view->OnTimer(99);
      ++ticks;
    }
    return ticks;
  }
  void LockOn(int index) {
    view->BindShotCamera(cameras[index]);
    view->EnterShot();
    view->Refresh();
    QTest::qWait(20);
  }
  CfcThumbnailTool* Thumbnails() const {
    auto* tools = dynamic_cast<CfcToolController*>(window->GetEditorTools());
    return tools ? tools->GetThumbnailTool() : nullptr;
  }
  // A Ctrl-click on photo `index`'s thumbnail in the strip; false when no
  // thumbnail of it is shown.
  bool CtrlClickThumbnail(int index) {
    QPoint at(-1, -1);
    std::vector<int> hits;
    for (int y = view->height() - 2; y > view->height() - 240 && y > 0 && at.x() < 0; y -= 2)
      for (int x = 2; x < view->width() - 1 && at.x() < 0; x += 3)
        if (view->PickThumbnails(x, y, hits) == shots[index]) at = QPoint(x, y);
    if (at.x() < 0) return false;
    for (int aside : {2, 1, 0}) {
      MouseMove(view, at + QPoint(aside, 0));
      QTest::qWait(20);
    }
    QTest::mouseClick(view, Qt::LeftButton, Qt::ControlModifier, at);
    QTest::qWait(20);
    return true;
  }

  std::unique_ptr<CfcCommandHandler> handler;
  CdnDatabase* db = nullptr;
  Cfc3DView* view = nullptr;
  std::int32_t shots[2] = {};
  CsgCamera* cameras[2] = {};
};

// Unstitching the photo the view is locked on flies from that photo to the
// bird's eye view on a free camera, and empties the strip's selection.
TEST_F(BirdsEyeWindow, UnstitchingTheLockedPhotoFliesToTheBirdsEyeView) {
  LockOn(0);
  ASSERT_NE(Thumbnails(), nullptr);
  ASSERT_TRUE(CtrlClickThumbnail(1));
  ASSERT_EQ(Thumbnails()->GetSelectedShots(), std::vector<int>{shots[1]});
  const CdnVect3<double> photoEye = cameras[0]->PointToWorld({0, 0, 0});
  handler->UnstitchPhotos({shots[0]});
  CfcViewTransition& flight = CfcViewTransition::Get();
  ASSERT_TRUE(flight.IsRunning());
  EXPECT_EQ(flight.GetTarget(), nullptr) << "towards the bird's eye view, not a photo";
  EXPECT_EQ(view->GetShotCamera(), nullptr);
  EXPECT_FALSE(view->IsOnShot());
  EXPECT_TRUE(Thumbnails()->GetSelectedShots().empty());
  EXPECT_GT(RunFlight(), 1);
  // The bird's eye view stands back from the photo's viewpoint.
  EXPECT_GT((view->GetCamera()->PointToWorld({0, 0, 0}) - photoEye).Length(), 1e-3);
  EXPECT_FALSE(view->IsOnShot());
}

// The first calibrated camera's view flies to the bird's eye view unless a
// stitch is selected: then the view stays locked on the photo.
TEST_F(BirdsEyeWindow, FirstCalibratedCameraViewFliesUnlessAStitchIsSelected) {
  CfcViewTransition& flight = CfcViewTransition::Get();
  handler->LookThroughFirstCalibratedCamera(true);
  EXPECT_TRUE(flight.IsRunning());
  EXPECT_EQ(view->GetShotCamera(), cameras[0]);
  RunFlight();

  view->BindShotCamera(nullptr);
  db->AddToSelection((std::int32_t(2) << 24) | 5);
  handler->LookThroughFirstCalibratedCamera(true);
  EXPECT_FALSE(flight.IsRunning());
  EXPECT_TRUE(view->IsOnShot());
  handler->LookThroughFirstCalibratedCamera(false);
  EXPECT_TRUE(view->IsOnShot()) << "a selected stitch keeps the view on the photo";
  db->ClearSelection(2);

  handler->LookThroughFirstCalibratedCamera(false);
  EXPECT_FALSE(flight.IsRunning());
  EXPECT_FALSE(view->IsOnShot());
}

// A new project during the flight ends it: the photo camera it flies from
// goes with the old project, and the view draws on.
TEST_F(BirdsEyeWindow, ANewProjectEndsTheFlight) {
  handler->LookThroughFirstCalibratedCamera(true);
  ASSERT_TRUE(CfcViewTransition::Get().IsRunning());
  ASSERT_EQ(CfcViewTransition::Get().GetContextCamera(), cameras[0]) << "the flight fades out the first photo";
  ASSERT_TRUE(handler->NewProject(false));
  EXPECT_FALSE(CfcViewTransition::Get().IsRunning());
  EXPECT_EQ(CfcViewTransition::Get().GetContextCamera(), nullptr);
  view->repaint();
}

// Removing a photo empties the strip's selection, so that no removed photo
// stays picked for the next Ctrl-click.
TEST_F(BirdsEyeWindow, RemovingPhotosResetsTheStripsPick) {
  SetQuestionSilenced(QStringLiteral("removeShotConfirm"), true);
  LockOn(0);
  ASSERT_TRUE(CtrlClickThumbnail(1));
  ASSERT_EQ(Thumbnails()->GetSelectedShots(), std::vector<int>{shots[1]});
  handler->RemovePhotos(shots[1], {shots[1]});
  EXPECT_EQ(db->GetShot(shots[1]), nullptr);
  EXPECT_TRUE(Thumbnails()->GetSelectedShots().empty());
  SetQuestionSilenced(QStringLiteral("removeShotConfirm"), false);
}

}  // namespace
