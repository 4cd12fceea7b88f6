// The manual stitch window, its panes, magnifiers and step indicator under
// real events (xvfb-run; boxes answered by the tests).
#include "MsBoxScene.h"
#include "QtTestSupport.h"

#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnMarker.h"
#include "database/elements/CdnShot.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "framework/qt/ICaptureWizard.h"
#include <QtCore/QSettings>
#include "manualstitch/CkvMsHelpUi.h"
#include "manualstitch/CkvMsMagnifier.h"
#include "manualstitch/CkvMsView.h"
#include "manualstitch/CkvMsWindow.h"
#include "scenegraph/cameras/CsgLocator.h"

#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

using namespace zp;

namespace {

// Waits for the display server or a job end as soon as the state holds;
// the deadline only ends a hang, however loaded the machine.
constexpr int kHangGuardMs = 120000;

// Registers itself as the wizard for as long as it lives, so a test has to create it before it
// clicks Submit. The destructor registers null, and as a local it is gone before TearDown closes
// the window.
class RecordingCaptureWizard : public ICaptureWizard {
public:
  RecordingCaptureWizard() { Register(this); }
  ~RecordingCaptureWizard() override { Register(nullptr); }
  QWidget* GetWizardWindow() override { return &window; }
  void ShowStartPage() override {}
  void ShowDraftMeshNotice() override {}
  bool IsCreationAllowed() const override { return true; }
  // Records each call as one line of four fields, the two pointers reduced to 1 (given) or 0
  // (null). "0 1 garden 0" therefore reads: no name, resubmit, capture name garden, no added list.
  bool SubmitCapture(QString* name, bool resubmit, const QString& captureName, const QStringList* added) override {
    calls.push_back(
        QStringLiteral("%1 %2 %3 %4").arg(name ? 1 : 0).arg(resubmit ? 1 : 0).arg(captureName).arg(added ? 1 : 0));
    return true;
  }
  QWidget window;
  QStringList calls;
};

// A plain photo of the given size as a shot of the database.
int MsAddPhoto(CdnDatabase* db, const QString& dir, const QString& name, int w, int h) {
  // The plain fill gives a test one known colour to look for when it grabs a widget that shows the
  // photo.
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(QColor(30, 60, 90));
  const QString path = dir + QLatin1Char('/') + name;
  image.save(path, "PNG");
  auto* shot = new CdnShot;
  shot->SetName(CdnString(name));
  shot->SetImageFile(CdnString(path), ShotPlain);
  shot->SetImageSize(w, h);
  return db->AddShot(shot, false);
}

// A positive delta turns the wheel up, and 120 is one notch. sendEvent delivers the event before
// it returns, so the caller can check the result on the next line.
void MsSendWheel(QWidget* target, int delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  const QPointF local(target->width() / 2.0, target->height() / 2.0);
  QWheelEvent wheel(local, target->mapToGlobal(local), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(target, &wheel);
}

void MsSendMove(QWidget* target, const QPoint& local, const QPointF& global, Qt::MouseButtons buttons) {
  // A move is caused by no button, hence NoButton as the event's own button; the buttons held
  // during a drag go in the argument after it.
  QMouseEvent move(QEvent::MouseMove, QPointF(local), global, Qt::NoButton, buttons, Qt::NoModifier);
  QApplication::sendEvent(target, &move);
}

// The mouse enters one pane and leaves the other two (the display's pointer
// may rest over any of them).
void MsEnter(CkvMsWindow* window, QWidget* target) {
  // The leave events go out first, so a pane that the real pointer happens to rest over does not
  // still count as entered when the target gets its enter event.
  for (CkvMsView* pane : window->Panes()) {
    if (pane == target) continue;
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(pane, &leave);
  }
  QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), target->mapToGlobal(QPointF(1, 1)));
  QApplication::sendEvent(target, &enter);
}

// Every test gets its own editor window, database and folder. Open builds the scene and the stitch
// window over them, so nothing may use scene or window before it.
class CkvMsWindowGui : public ::testing::Test {
protected:
  void SetUp() override {
    app = MakeMsEditorWindow();
    // The skip leaves SetUp at once with db still null. The test body does not run, but TearDown
    // does, and resetting the empty pointers there does nothing.
    if (!app) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    db = app->GetKernel()->Database();
    ASSERT_TRUE(dir.isValid());
  }
  void TearDown() override {
    // The stitch window was built on the editor context of app, so it has to go first.
    window.reset();
    app.reset();
  }
  // Splits the photos between the two sides: the indices listed in uncalibrated go to the left,
  // the others to the right, both in photo order. Open(5, {4}) puts photos 0 to 3 right and photo
  // 4 left. The shots are handed over before Initialise runs.
  void Open(int photos, const std::vector<int>& uncalibrated, bool show = true) {
    scene = BuildMsBoxScene(db, photos, uncalibrated, dir.path());
    std::vector<int> right, left;
    for (int p = 0; p < photos; ++p)
      (std::count(uncalibrated.begin(), uncalibrated.end(), p) ? left : right).push_back(scene.shots[p]);
    window = std::make_unique<CkvMsWindow>(app->GetEditorContext(), Qt::WindowFlags(5));
    window->Ui().m_pTBAutoMatch->setChecked(false);
    window->SetRightShots(right, 0);
    window->SetLeftShots(left, 0);
    window->Initialise();
    if (show) {
      window->show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), kHangGuardMs));
    }
  }
  // Marks one box corner in several photos as a single new point. Clearing the current point first
  // is what starts a new one: two calls in a row give points 0 and 1. Only the first photo is
  // placed with the flag true, so the tests list the uncalibrated photo 4 first.
  void PlaceCorner(int corner, const std::vector<int>& photos) {
    window->ClearCurrentPoint();
    for (std::size_t i = 0; i < photos.size(); ++i) {
      const CdnVect2<double> p = scene.Project(photos[i], corner);
      window->PlacePointInShot(scene.shots[photos[i]], p.x, p.y, i == 0);
    }
  }

  // Members are destroyed in reverse order, so the folder with the photo files outlasts the scene,
  // the editor and the stitch window.
  QTemporaryDir dir;
  std::unique_ptr<CfcApp> app;
  CdnDatabase* db = nullptr;
  MsBoxScene scene;
  std::unique_ptr<CkvMsWindow> window;
};

TEST_F(CkvMsWindowGui, TheFormHoldsItsWidgetsAndTexts) {
  Open(5, {4});
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Manual Stitch"));
  EXPECT_EQ(window->metaObject()->className(), QStringLiteral("zp::manualstitch::CkvMsWindow"));
  // findChild searches by object name through the whole widget tree, so a widget renamed in the
  // form fails here with its name printed.
  for (const char* name : {"m_pGlobalFrame", "m_pTBLeftPrev", "m_pLeftView", "m_pTBLeftNext", "m_pTopRightFrame",
                           "m_pRightTopView", "m_pBottomRightFrame", "m_pRightBottomView", "m_pTBAutoMatch",
                           "m_pHelpUi", "m_pPBStitch", "m_pPBClose", "label_6", "label_7", "label_8"})
    EXPECT_NE(window->findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
  EXPECT_EQ(window->Ui().label_8->text(),
            QStringLiteral("Repeat steps 1 & 2 to define a total of four matched points"));
  EXPECT_EQ(window->Ui().m_pTBAutoMatch->text(), QStringLiteral("Suggest\n  Points"));
  EXPECT_EQ(window->Ui().m_pPBStitch->text(), QStringLiteral("Submit"));
  EXPECT_EQ(window->Ui().m_pPBClose->text(), QStringLiteral("Close"));
  EXPECT_EQ(window->Ui().m_pHelpUi->height(), 30);
  // Submit waits for a matched point.
  EXPECT_FALSE(window->Ui().m_pPBStitch->isEnabled());
  // One marker on the left and one on the right are not yet a match. The third marker, in a second
  // calibrated photo, turns Submit on.
  PlaceCorner(0, {4, 0});
  EXPECT_FALSE(window->Ui().m_pPBStitch->isEnabled());
  // Placed directly, since PlaceCorner would clear the current point and start a second one
  // instead of adding to the first.
  const CdnVect2<double> p = scene.Project(1, 0);
  window->PlacePointInShot(scene.shots[1], p.x, p.y, false);
  EXPECT_TRUE(window->Ui().m_pPBStitch->isEnabled());
  EXPECT_EQ(window->Ui().m_pHelpUi->GetText(), QStringLiteral("1 point matched"));
}

TEST_F(CkvMsWindowGui, SubmitWarnsUnderFourPointsConfirmsAndResubmitsThroughTheWizard) {
  RecordingCaptureWizard wizard;
  db->SetName(CdnString(dir.path() + QStringLiteral("/box-scene.v2.3dp")));
  Open(5, {4});
  PlaceCorner(0, {4, 0, 1});
  QStringList titles;
  // Set up before the click, because both boxes open and get their answer while mouseClick is
  // still running. The handler presses whichever of the two captions is visible, so it serves both
  // boxes, and it returns true only for the confirmation, the last one.
  auto answered = AnswerModal([&titles](QWidget* widget) {
    auto* box = qobject_cast<QDialog*>(widget);
    if (!box) return false;
    titles << box->windowTitle();
    for (QPushButton* button : box->findChildren<QPushButton*>())
      if (button->isVisible() &&
          (button->text() == QStringLiteral("Proceed") || button->text() == QStringLiteral("Continue"))) {
        button->click();
        break;
      }
    return box->windowTitle() == QStringLiteral("Confirm Submission");
  });
  QTest::mouseClick(window->Ui().m_pPBStitch, Qt::LeftButton);
  // The one point placed is under the four wanted, so the warning comes first and the confirmation
  // follows once Proceed or Continue is pressed.
  EXPECT_EQ(titles, QStringList({QStringLiteral("Manual Stitch Incomplete"), QStringLiteral("Confirm Submission")}));
  // The name keeps its inner dot: the wizard takes the open project for it.
  EXPECT_EQ(wizard.calls, QStringList({QStringLiteral("0 1 box-scene.v2 0")}));
  EXPECT_FALSE(window->isVisible());
}

TEST_F(CkvMsWindowGui, SilencedBoxesSubmitAtOnce) {
  RecordingCaptureWizard wizard;
  db->SetName(CdnString(QStringLiteral("/projects/garden.3dp")));
  {
    auto settings = OpenClientSettings(QStringLiteral("ADT_UI"));
    // With both keys false before Submit is clicked, a single matched point goes straight to the
    // wizard, and the test needs no handler for boxes.
    settings->setValue(QStringLiteral("DoNotShowAgain/showBadMatchNumberPopup"), false);
    settings->setValue(QStringLiteral("DoNotShowAgain/showContinueToStitch"), false);
  }
  Open(5, {4});
  PlaceCorner(0, {4, 0, 1});
  QTest::mouseClick(window->Ui().m_pPBStitch, Qt::LeftButton);
  EXPECT_EQ(wizard.calls, QStringList({QStringLiteral("0 1 garden 0")}));
  auto settings = OpenClientSettings(QStringLiteral("ADT_UI"));
  // Removes the whole group. A value left at false would silence the boxes for any later test that
  // reads the same settings and waits for them.
  settings->remove(QStringLiteral("DoNotShowAgain"));
}

TEST_F(CkvMsWindowGui, NavigationWrapsAndTwoRightPhotosStay) {
  // Three photos on the left leave two on the right, just enough to fill the top and bottom panes.
  Open(5, {2, 3, 4});
  const auto& left = window->GetLeftShots();
  ASSERT_EQ(left.size(), 3u);
  EXPECT_EQ(window->GetTargetShot(), left[0]);
  QTest::mouseClick(window->Ui().m_pTBLeftPrev, Qt::LeftButton);
  // One step back from the first photo lands on the last, index 2, and one step forward from there
  // returns to index 0.
  EXPECT_EQ(window->GetTargetShot(), left[2]);
  QTest::mouseClick(window->Ui().m_pTBLeftNext, Qt::LeftButton);
  EXPECT_EQ(window->GetTargetShot(), left[0]);
  const int top = window->GetTopShot(), bottom = window->GetBottomShot();
  // Both right photos are already on show, so neither direction has another one to bring in, and
  // each pane keeps its own.
  for (QToolButton* button : {window->Ui().m_pTBtopNext, window->Ui().m_pTBtopPrev, window->Ui().m_pTBbottomNext})
    QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(window->GetTopShot(), top);
  EXPECT_EQ(window->GetBottomShot(), bottom);
}

TEST_F(CkvMsWindowGui, TheLeftButtonsClearTheCurrentPointTheWheelKeepsIt) {
  // Two left photos, so one wheel step reaches the other photo and one click on Next wraps back to
  // the first.
  Open(5, {3, 4});
  PlaceCorner(0, {4, 0});
  ASSERT_EQ(window->GetCurrentPoint(), 0);
  const int first = window->GetTargetShot();
  // No loupe is open here, so the wheel changes the photo; during a loupe drag the same event
  // changes the zoom instead.
  MsSendWheel(window->Ui().m_pLeftView, 120);
  EXPECT_NE(window->GetTargetShot(), first);
  EXPECT_EQ(window->GetCurrentPoint(), 0);
  QTest::mouseClick(window->Ui().m_pTBLeftNext, Qt::LeftButton);
  EXPECT_EQ(window->GetTargetShot(), first);
  EXPECT_EQ(window->GetCurrentPoint(), -1);
}

TEST_F(CkvMsWindowGui, SpaceSelectsTheNextPoint) {
  Open(5, {4});
  PlaceCorner(0, {4});
  PlaceCorner(1, {4});
  ASSERT_EQ(window->GetCurrentPoint(), 1);
  MsEnter(window.get(), window->Ui().m_pLeftView);
  QTest::keyClick(window.get(), Qt::Key_Space);
  // Point 1 was the last of two, so the next one wraps round to 0.
  EXPECT_EQ(window->GetCurrentPoint(), 0);
}

TEST_F(CkvMsWindowGui, TheMenuDisablesBothActionsWithoutAPointAndShiftOpensNone) {
  Open(5, {4});
  std::vector<bool> enabled;
  int menus = 0;
  // Looks for an open popup on each timer tick, so it also works while a menu holds up the click
  // that opened it. Closing the menu at once keeps the next tick from counting it again.
  auto watch = [&] {
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
      ++menus;
      for (QAction* action : menu->actions())
        enabled.push_back(action->isEnabled());
      menu->close();
    }
  };
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, watch);
  timer.start(20);
  const QPoint inside(window->width() - 5, window->height() - 5);
  QTest::mouseClick(window.get(), Qt::RightButton, Qt::ShiftModifier, inside);
  // 100 ms leaves room for about five ticks of the 20 ms timer, so a menu opened in spite of Shift
  // would be noticed.
  QTest::qWait(100);
  EXPECT_EQ(menus, 0);
  QTest::mouseClick(window.get(), Qt::RightButton, Qt::NoModifier, inside);
  QTest::qWait(100);
  ASSERT_EQ(menus, 1);
  // No point has been placed, so there is none for the two actions to work on.
  EXPECT_EQ(enabled, std::vector<bool>({false, false}));
  EXPECT_FALSE(window->IsMenuOpen());
}

TEST_F(CkvMsWindowGui, PanesShowLargePhotosReducedAndSmallOnesAsTheyAre) {
  Open(2, {});
  const int large = MsAddPhoto(db, dir.path(), QStringLiteral("large.png"), 4000, 3000);
  const int tall = MsAddPhoto(db, dir.path(), QStringLiteral("tall.png"), 600, 800);
  CkvMsView* pane = window->Ui().m_pLeftView;
  pane->SetShot(large);
  // 4000 x 3000 is reduced by 0.2 to 800 x 600, while the 600 x 800 photo below keeps its size and
  // a scale of 1.
  EXPECT_EQ(pane->GetPixmap().size(), QSize(800, 600));
  EXPECT_DOUBLE_EQ(pane->GetDownScale(), 0.2);
  EXPECT_EQ(pane->GetMagnifier()->GetImage()->size(), QSize(4000, 3000)) << "the loupe keeps the full photo";
  pane->SetShot(tall);
  EXPECT_EQ(pane->GetPixmap().size(), QSize(600, 800));
  EXPECT_DOUBLE_EQ(pane->GetDownScale(), 1.0);
}

TEST_F(CkvMsWindowGui, ALoupeDragPlacesAtAZoomthOfTheMotionAndTheWheelAndKeysZoom) {
  Open(5, {4});
  CkvMsView* pane = window->Ui().m_pLeftView;
  QTest::qWait(50);
  MsEnter(window.get(), pane);
  const QPoint at(pane->width() / 2, pane->height() / 2);
  const QPointF global = pane->mapToGlobal(QPointF(at));
  // A move without a button makes the pane take note of the position under the pointer. That is
  // the photo point the drag starts from and the base of the expected values below.
  MsSendMove(pane, at, global, Qt::NoButton);
  const QPoint start = pane->GetLastPoint();
  QTest::mousePress(pane, Qt::LeftButton, Qt::NoModifier, at);
  CkvMsMagnifier* loupe = pane->GetMagnifier();
  ASSERT_TRUE(loupe->isVisible()) << "the reference pane places anywhere in the photo";
  const int zoom = loupe->GetZoom();
  MsSendMove(pane, at + QPoint(40, 0), global + QPointF(40, 0), Qt::LeftButton);
  // The loupe follows the mouse at one zoomth of its motion: at a zoom of 4, for example, 40
  // screen pixels would shift the point by 10 photo pixels.
  EXPECT_DOUBLE_EQ(loupe->GetImagePoint().x(), start.x() + 40.0 / zoom);
  // Wheel: 1 to 20; with Shift nothing.
  for (int i = 0; i < 30; ++i)
    MsSendWheel(pane, 120);
  EXPECT_EQ(loupe->GetZoom(), 20);
  // Turned down on purpose: at the upper limit of 20 a step up would change nothing even without
  // Shift.
  MsSendWheel(pane, -120, Qt::ShiftModifier);
  EXPECT_EQ(loupe->GetZoom(), 20);
  for (int i = 0; i < 30; ++i)
    MsSendWheel(pane, -120);
  EXPECT_EQ(loupe->GetZoom(), 1);
  // The key goes past the wheel's limit of 20, up to 50. Sixty strokes are more than the 49 single
  // steps from 1 to 50, so the limit itself is tested.
  for (int i = 0; i < 60; ++i)
    QTest::keyClick(window.get(), ']');
  EXPECT_EQ(loupe->GetZoom(), 50);
  // Back to the zoom of the drag, for which the expected marker is worked out. The release comes
  // at the spot of the last move and so adds no motion.
  loupe->SetZoom(zoom);
  QTest::mouseRelease(pane, Qt::LeftButton, Qt::NoModifier, at + QPoint(40, 0));
  EXPECT_FALSE(loupe->isVisible());
  ASSERT_EQ(window->GetPoints().size(), 1u);
  const CdnMarker* marker = window->GetPoints()[0]->GetMarker(window->GetTargetShot());
  ASSERT_NE(marker, nullptr);
  // The marker lands on a whole pixel in x: a start at 400 with a zoom of 3 would give 413.33 and
  // be stored as 413. The drag was level, so y is still the whole number it started from.
  EXPECT_DOUBLE_EQ(marker->x, std::round(start.x() + 40.0 / zoom));
  EXPECT_DOUBLE_EQ(marker->y, start.y());
}

TEST_F(CkvMsWindowGui, APressOnEmptySpaceOfARightPaneNeedsACurrentPointWithoutAMarkerThere) {
  Open(5, {4});
  CkvMsView* pane = window->Ui().m_pRightTopView;
  QTest::qWait(50);
  MsEnter(window.get(), pane);
  const QPoint at(pane->width() / 2, pane->height() / 2);
  QTest::mousePress(pane, Qt::LeftButton, Qt::NoModifier, at);
  EXPECT_FALSE(pane->GetMagnifier()->isVisible()) << "no current point";
  QTest::mouseRelease(pane, Qt::LeftButton, Qt::NoModifier, at);
  // The new point is current and has a marker in photo 4 only, so the same press now opens the
  // loupe and the release places a marker in this pane's photo.
  PlaceCorner(0, {4});
  QTest::mousePress(pane, Qt::LeftButton, Qt::NoModifier, at);
  EXPECT_TRUE(pane->GetMagnifier()->isVisible()) << "a current point without a marker here";
  QTest::mouseRelease(pane, Qt::LeftButton, Qt::NoModifier, at);
  ASSERT_NE(window->GetPoints()[0]->GetMarker(pane->GetShot()), nullptr);
  // Now the point has a marker here: a press beside it deselects it.
  window->SetHoveredPoint(0);
  window->SelectHoveredPoint();
  // Close to the pane's corner, far from the marker just placed around the middle, so the press
  // counts as one on empty space.
  QTest::mousePress(pane, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
  EXPECT_EQ(window->GetCurrentPoint(), -1);
  EXPECT_FALSE(pane->GetMagnifier()->isVisible());
  QTest::mouseRelease(pane, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
}

TEST_F(CkvMsWindowGui, APressOnAPointWithAMarkerHereStartsTheLoupeOnlyAfterMoreThanFivePixels) {
  Open(5, {4});
  CkvMsView* pane = window->Ui().m_pRightTopView;
  QTest::qWait(50);
  MsEnter(window.get(), pane);
  PlaceCorner(0, {4});
  const QPoint centre(pane->width() / 2, pane->height() / 2);
  // Press and release at the centre give the current point its marker in this pane, which the rest
  // of the test then presses on.
  QTest::mousePress(pane, Qt::LeftButton, Qt::NoModifier, centre);
  QTest::mouseRelease(pane, Qt::LeftButton, Qt::NoModifier, centre);
  const CdnMarker* marker = window->GetPoints()[0]->GetMarker(pane->GetShot());
  ASSERT_NE(marker, nullptr);
  // Without a current point, the press further down has to select the hovered one by itself.
  window->ClearCurrentPoint();
  const QPoint at = pane->ShotToPane(marker->x, marker->y);
  const QPointF global = pane->mapToGlobal(QPointF(at));
  // This move without a button is what makes the pane find the marker under the pointer; the press
  // then acts on that hovered point.
  MsSendMove(pane, at, global, Qt::NoButton);
  ASSERT_TRUE(pane->IsNearPoint());
  QTest::mousePress(pane, Qt::LeftButton, Qt::NoModifier, at);
  EXPECT_EQ(window->GetCurrentPoint(), 0) << "the hovered point becomes current";
  EXPECT_FALSE(pane->GetMagnifier()->isVisible());
  // The distance is the sum of both offsets: 3 + 2 = 5 is not enough, 4 + 2 = 6 is. In a straight
  // line the second move would be only about 4.5 pixels and would not start the loupe.
  MsSendMove(pane, at + QPoint(3, 2), global + QPointF(3, 2), Qt::LeftButton);
  EXPECT_FALSE(pane->GetMagnifier()->isVisible()) << "five pixels do not start a placement";
  MsSendMove(pane, at + QPoint(4, 2), global + QPointF(4, 2), Qt::LeftButton);
  EXPECT_TRUE(pane->GetMagnifier()->isVisible());
  QTest::mouseRelease(pane, Qt::LeftButton, Qt::NoModifier, at + QPoint(4, 2));
  EXPECT_FALSE(pane->GetMagnifier()->isVisible());
}

TEST_F(CkvMsWindowGui, APointSeenAlongNearlyParallelRaysIsDrawnYellow) {
  Open(5, {4});
  // Photo 1 moved next to photo 0: their rays to a corner are under 3 degrees apart.
  CdnCamParam near = scene.truth[0];
  // Photo 0 stands about 6.3 from the middle of the box, so a shift of 0.1 turns the ray by
  // roughly 0.9 degrees, well under 3.
  near.position = near.position + CdnVect3<double>(0.0, 0.0, 0.1);
  db->GetShot(scene.shots[1])->GetCamera().SetCamParam(near, kFirstElementId);
  window->ClearCurrentPoint();
  // PlaceCorner would project with the true cameras. Photo 1 now has a different one in the
  // database, so its marker has to come from near to fit.
  for (int p : {4, 0, 1}) {
    double pixel[2];
    (p == 1 ? near : scene.truth[p]).ProjectWorldPoint(&scene.corners[0].x, pixel);
    window->PlacePointInShot(scene.shots[p], pixel[0], pixel[1], p == 4);
  }
  CkvMsView* pane = window->Ui().m_pRightTopView;
  ASSERT_EQ(pane->GetShot(), scene.shots[0]);
  EXPECT_EQ(pane->PointColour(0), QColor(255, 255, 0, 160));
  window->ClearCurrentPoint();
  pane->repaint();
  const QImage grab = pane->grab().toImage();
  const CdnMarker* marker = window->GetPoints()[0]->GetMarker(scene.shots[0]);
  const QPoint mark = pane->ShotToPane(marker->x, marker->y);
  // Ten pixels above the mark's centre lies on its ring. The colour is translucent, hence limits
  // instead of exact values: (255, 255, 0, 160) over photo 0's (40, 90, 120) gives about (175,
  // 194, 45), while pure green would leave red near 15.
  const QColor ring = grab.pixelColor(mark + QPoint(0, -10));
  EXPECT_GT(ring.red(), 120) << "yellow, not green";
  EXPECT_GT(ring.green(), 120);
  EXPECT_LT(ring.blue(), 100);
}

TEST_F(CkvMsWindowGui, MagnifierCentresASmallPhotoOnBlackAndStopsAtTheEdges) {
  Open(2, {});
  const int small = MsAddPhoto(db, dir.path(), QStringLiteral("small.png"), 100, 80);
  CkvMsMagnifier loupe(nullptr);
  loupe.LoadShotImage(db, small);
  loupe.SetZoom(1);
  loupe.SetSize(256);
  loupe.SetRound(false);
  loupe.SetShowHelp(false);
  // The middle of the photo sits in the middle of the 256 pixel loupe. At zoom 1 the photo then
  // covers x from 78 to 178 and y from 88 to 168, so 60 and 195 fall on the black to either side
  // and 100 falls inside.
  loupe.SetImagePoint(50, 40);
  const QImage grab = loupe.grab().toImage();
  EXPECT_EQ(grab.pixelColor(60, 100), QColor(Qt::black));
  EXPECT_EQ(grab.pixelColor(100, 100), QColor(30, 60, 90)) << "the photo sits in the middle";
  EXPECT_EQ(grab.pixelColor(195, 100), QColor(Qt::black));
  loupe.SetZoom(4);
  loupe.SetLastMousePos(QPointF(500, 500));
  // At zoom 4 a motion of 500 is worth 125 photo pixels, more than the 50 and 40 left to the
  // edges, so the point stops at 0, 0. The far limit is the full size, 100 x 80, not the last
  // pixel.
  loupe.MoveBy(QPointF(-500, -500));
  EXPECT_EQ(loupe.GetImagePoint(), QPointF(0, 0));
  loupe.MoveBy(QPointF(5000, 5000));
  EXPECT_EQ(loupe.GetImagePoint(), QPointF(100, 80));
}

TEST_F(CkvMsWindowGui, TheStepIndicatorColoursItsDots) {
  TestApp();
  CkvMsHelpUi indicator;
  indicator.resize(300, 30);
  // The list decides the colour of each dot: an entry of 1 is green, an entry of 0 yellow, and the
  // fourth dot, which has no entry, grey.
  indicator.SetState(2, 1, {1, 1, 0}, QStringLiteral("2 points matched"));
  const QImage grab = indicator.grab().toImage();
  // The dots start 90 pixels from the right edge and are 25 apart; the sample is taken 6 pixels
  // into each, at x = 216, 241, 266 and 291.
  auto dot = [&](int i) { return grab.pixelColor(300 - 90 + 25 * i + 6, 10); };
  EXPECT_GT(dot(0).green(), 150);
  EXPECT_LT(dot(0).red(), 60);
  EXPECT_GT(dot(1).green(), 150);
  EXPECT_LT(dot(1).red(), 60);
  EXPECT_GT(dot(2).red(), 150);
  EXPECT_GT(dot(2).green(), 150);
  EXPECT_LT(dot(2).blue(), 60);
  EXPECT_GT(dot(3).blue(), 150) << "grey";
  // Dots past the state list stay grey whatever the counts.
  indicator.SetState(4, 0, {1}, QString());
  EXPECT_EQ(indicator.DotTopColour(1), QColor(254, 254, 254));
}

}  // namespace
