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

#include <algorithm>
#include <memory>
#include <vector>

using namespace zp;

namespace {

class BirdsEyeWindow : public editor_window_fixture::EditorWindowTest {
protected:
  void SetUp() override {
    EditorWindowTest::SetUp();
    if (!window) return;
    m_handler = std::make_unique<CfcCommandHandler>(window->GetEditorContext());
    m_db = window->GetKernel()->Database();
    m_view = window->GetView();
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
      m_db->AddShot(shot, false);
      shot->GetCamera().SetFrameParam(kFirstElementId, record);
      auto* camera = new CsgCamera;
      CsgShotCamEditor(camera).BindShot(*shot);
      camera->SetCalibrated(true);
      m_db->AddEntity(camera, false);
      m_shots[i] = shot->GetId();
      m_cameras[i] = camera;
    }
  }
  void TearDown() override {
    CfcViewTransition::Get().Stop();
    if (m_view) {
      m_view->StopTimer(99);
      m_view->BindShotCamera(nullptr);
    }
    m_handler.reset();
    EditorWindowTest::TearDown();
  }
  // Drives the flight's timer by hand until it ends; the number of ticks.
  int RunFlight() {
    m_view->StopTimer(99);
    int ticks = 0;
    while (CfcViewTransition::Get().IsRunning() && ticks < 100) {
      m_view->OnTimer(99);
      ++ticks;
    }
    return ticks;
  }
  void LockOn(int index) {
    m_view->BindShotCamera(m_cameras[index]);
    m_view->EnterShot();
    m_view->Refresh();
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
    for (int y = m_view->height() - 2; y > m_view->height() - 240 && y > 0 && at.x() < 0; y -= 2)
      for (int x = 2; x < m_view->width() - 1 && at.x() < 0; x += 3)
        if (m_view->PickThumbnails(x, y, hits) == m_shots[index]) at = QPoint(x, y);
    if (at.x() < 0) return false;
    for (int aside : {2, 1, 0}) {
      MouseMove(m_view, at + QPoint(aside, 0));
      QTest::qWait(20);
    }
    QTest::mouseClick(m_view, Qt::LeftButton, Qt::ControlModifier, at);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          const std::vector<int> selected = Thumbnails() ? Thumbnails()->GetSelectedShots() : std::vector<int>();
          return std::find(selected.begin(), selected.end(), m_shots[index]) != selected.end();
        },
        kHangGuardMs))
        << "the click picks the photo";
    return true;
  }

  std::unique_ptr<CfcCommandHandler> m_handler;
  CdnDatabase* m_db = nullptr;
  Cfc3DView* m_view = nullptr;
  std::int32_t m_shots[2] = {};
  CsgCamera* m_cameras[2] = {};
};

// Unstitching the photo the view is locked on flies from that photo to the
// bird's eye view on a free camera, and empties the strip's selection.
TEST_F(BirdsEyeWindow, UnstitchingTheLockedPhotoFliesToTheBirdsEyeView) {
  LockOn(0);
  ASSERT_NE(Thumbnails(), nullptr);
  ASSERT_TRUE(CtrlClickThumbnail(1));
  ASSERT_EQ(Thumbnails()->GetSelectedShots(), std::vector<int>{m_shots[1]});
  const CdnVect3<double> photoEye = m_cameras[0]->PointToWorld({0, 0, 0});
  m_handler->UnstitchPhotos({m_shots[0]});
  CfcViewTransition& flight = CfcViewTransition::Get();
  ASSERT_TRUE(flight.IsRunning());
  EXPECT_EQ(flight.GetTarget(), nullptr) << "towards the bird's eye m_view, not a photo";
  EXPECT_EQ(m_view->GetShotCamera(), nullptr);
  EXPECT_FALSE(m_view->IsOnShot());
  EXPECT_TRUE(Thumbnails()->GetSelectedShots().empty());
  EXPECT_GT(RunFlight(), 1);
  // The bird's eye view stands back from the photo's viewpoint.
  EXPECT_GT((m_view->GetCamera()->PointToWorld({0, 0, 0}) - photoEye).Length(), 1e-3);
  EXPECT_FALSE(m_view->IsOnShot());
}

// The first calibrated camera's view flies to the bird's eye view unless a
// stitch is selected: then the view stays locked on the photo.
TEST_F(BirdsEyeWindow, FirstCalibratedCameraViewFliesUnlessAStitchIsSelected) {
  CfcViewTransition& flight = CfcViewTransition::Get();
  m_handler->LookThroughFirstCalibratedCamera(true);
  EXPECT_TRUE(flight.IsRunning());
  EXPECT_EQ(m_view->GetShotCamera(), m_cameras[0]);
  RunFlight();

  m_view->BindShotCamera(nullptr);
  m_db->AddToSelection((std::int32_t(2) << 24) | 5);
  m_handler->LookThroughFirstCalibratedCamera(true);
  EXPECT_FALSE(flight.IsRunning());
  EXPECT_TRUE(m_view->IsOnShot());
  m_handler->LookThroughFirstCalibratedCamera(false);
  EXPECT_TRUE(m_view->IsOnShot()) << "a selected stitch keeps the m_view on the photo";
  m_db->ClearSelection(2);

  m_handler->LookThroughFirstCalibratedCamera(false);
  EXPECT_FALSE(flight.IsRunning());
  EXPECT_FALSE(m_view->IsOnShot());
}

// A new project during the flight ends it: the photo camera it flies from
// goes with the old project, and the view draws on.
TEST_F(BirdsEyeWindow, ANewProjectEndsTheFlight) {
  m_handler->LookThroughFirstCalibratedCamera(true);
  ASSERT_TRUE(CfcViewTransition::Get().IsRunning());
  ASSERT_EQ(CfcViewTransition::Get().GetContextCamera(), m_cameras[0]) << "the flight fades out the first photo";
  ASSERT_TRUE(m_handler->NewProject(false));
  EXPECT_FALSE(CfcViewTransition::Get().IsRunning());
  EXPECT_EQ(CfcViewTransition::Get().GetContextCamera(), nullptr);
  m_view->repaint();
}

// A photo locked while the flight runs stays locked: the flight ends.
TEST_F(BirdsEyeWindow, APhotoLockedDuringTheFlightStaysLocked) {
  m_handler->LookThroughFirstCalibratedCamera(true);
  ASSERT_TRUE(CfcViewTransition::Get().IsRunning());
  m_view->OnTimer(99);
  m_handler->SelectAndLockPhoto(m_shots[1]);
  EXPECT_FALSE(CfcViewTransition::Get().IsRunning());
  RunFlight();
  QTest::qWait(50);
  EXPECT_TRUE(m_view->IsOnShot());
  EXPECT_EQ(m_view->GetShotCamera(), m_cameras[1]);
}

// Removing a photo empties the strip's selection, so that no removed photo
// stays picked for the next Ctrl-click.
TEST_F(BirdsEyeWindow, RemovingPhotosResetsTheStripsPick) {
  SetQuestionSilenced(QStringLiteral("removeShotConfirm"), true);
  LockOn(0);
  ASSERT_TRUE(CtrlClickThumbnail(1));
  ASSERT_EQ(Thumbnails()->GetSelectedShots(), std::vector<int>{m_shots[1]});
  m_handler->RemovePhotos(m_shots[1], {m_shots[1]});
  EXPECT_EQ(m_db->GetShot(m_shots[1]), nullptr);
  EXPECT_TRUE(Thumbnails()->GetSelectedShots().empty());
  SetQuestionSilenced(QStringLiteral("removeShotConfirm"), false);
}

}  // namespace
