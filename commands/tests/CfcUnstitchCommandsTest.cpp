// Unstitching photos, deleting the selection and point matches, renaming
// points, in an editor window with two stitched photos (xvfb-run).
#include "EditorWindowFixture.h"

#include "commands/CfcCommandHandler.h"
#include "commands/CfcSilenceableQuestion.h"
#include "database/elements/CdnCameraDevice.h"
#include "database/elements/CdnConstraint.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnLocator.h"
#include "database/elements/CdnShot.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcCommandIds.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcJsInteropHost.h"
#include "editor/CfcScene.h"
#include "editor/CfcThumbnailsView.h"
#include "editor/CfcViewMenu.h"
#include "kernel/application/CfckKernel.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "scenegraph/cameras/CsgShotCamEditor.h"
#include "scenegraph/cameras/CsgWorldSpace.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/drawing/CsgSplatDraw.h"
#include "scenegraph/nodes/CsgNotifiers.h"
#include "tools/CfcToolController.h"
#include "webpanel/CjsPorts.h"
#include "webpanel/jsinterop.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QAction>
#include <QtGui/QImage>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <thread>

using namespace zp;

namespace {

// Records the ids of removal notifications.
struct RemovalRecorder : CdnSubscriber {
  RemovalRecorder() { Subscribe(CsgNotifier::kType); }
  void OnNotify(CdnNotifier* notifier) override {
    if (auto* removed = dynamic_cast<CsgRemoveEntityNotifier*>(notifier))
      ids.insert(removed->GetIds().begin(), removed->GetIds().end());
  }
  std::set<std::int32_t> ids;
};

class UnstitchWindow : public editor_window_fixture::EditorWindowTest {
protected:
  void SetUp() override {
    EditorWindowTest::SetUp();
    if (!window) return;
    handler = std::make_unique<CfcCommandHandler>(window->GetEditorContext());
    kernel = window->GetKernel();
    db = kernel->Database();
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
    if (window && window->GetView()) window->GetView()->BindShotCamera(nullptr);
    handler.reset();
    EditorWindowTest::TearDown();
  }
  // A point of the type with markers in the photos listed (by index).
  CsgLocator* AddPoint(std::int32_t type, int origin, std::initializer_list<int> photos) {
    auto* point = new CdnLocator;
    point->SetPosition({0, 0, 0});
    point->type = type;
    point->origin = origin;
    const std::int32_t id = db->AddLocator(point, false);
    for (int photo : photos) {
      CdnMarker marker;
      marker.SetPosition2D(100 + photo, 100);
      marker.is3D = false;
      db->AddMarker(marker, 4, 0, shots[photo], id);
    }
    db->GetMarkerDatabase().Sort();
    auto* node = new CsgLocator(db);
    node->SetLocatorId(id);
    kernel->Kernel().SceneGraph().AddObject(node, false, false);
    return node;
  }
  void Select(std::vector<CdnEntity*> entities) { kernel->Kernel().SceneGraph().NewObjectsSelection(entities); }
  bool Exists(CsgLocator* node) const { return db->GetEntity(node->GetId()) == node; }
  std::int32_t AddConstraint(std::initializer_list<CsgLocator*> points) {
    auto* constraint = new CdnPointConstraint(5);
    for (CsgLocator* p : points)
      constraint->AddLocator(p->GetId());
    return kernel->Kernel().Locator().AddGeometricConstraint(constraint);
  }
  int Constraints() const {
    int n = 0;
    for (auto it = db->GetGeometricConstraintIterator(); !it.IsDone(); it.Next())
      ++n;
    return n;
  }
  // Answers the next question box with `button`, recording its text.
  std::shared_ptr<int> Answer(QMessageBox::StandardButton button, QString* text = nullptr) {
    return AnswerModal([button, text](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (!box) return false;
      if (text) *text = box->text();
      box->button(button)->click();
      return true;
    });
  }

  // Ends a watch that found no question: a box of our own takes its answer.
  void EndUnusedWatch(const std::shared_ptr<int>& watch) {
    if (*watch != 0) return;
    QMessageBox box(QMessageBox::Question, QString(), QStringLiteral("drain"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel | QMessageBox::Ok);
    box.exec();
    *watch = 0;
  }

  // The view on the first photo; a right click on the second one's
  // thumbnail and the entry; false when the menu had no such entry.
  bool RightClickEntry(const QString& text, QStringList* entries = nullptr) {
    Cfc3DView* view = window->GetView();
    view->BindShotCamera(cameras[0]);
    view->EnterShot();
    view->Refresh();
    QTest::qWait(20);
    EXPECT_EQ(view->GetThumbnailsView()->GetCurrentShot(), shots[0]);
    QPoint at(-1, -1);
    std::vector<int> hits;
    for (int y = view->height() - 2; y > view->height() - 240 && y > 0 && at.x() < 0; y -= 2)
      for (int x = 2; x < view->width() - 1 && at.x() < 0; x += 3)
        if (view->PickThumbnails(x, y, hits) == shots[1]) at = QPoint(x, y);
    if (at.x() < 0) return false;
    for (int aside : {2, 1, 0}) {
      MouseMove(view, at + QPoint(aside, 0));
      QTest::qWait(20);
    }
    bool triggered = false, shown = false;
    CfcViewMenu::SetExecHook([&](QMenu* menu, const QPoint&) {
      shown = true;
      for (QAction* action : menu->actions())
        if (entries && !action->text().isEmpty()) *entries << action->text();
      for (QAction* action : menu->actions())
        if (action->text() == text && action->isEnabled()) {
          action->trigger();
          triggered = true;
        }
    });
    QTest::mousePress(view, Qt::RightButton, {}, at);
    QTest::mouseRelease(view, Qt::RightButton, {}, at);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown; }, kHangGuardMs)) << "the thumbnail's menu comes up";
    CfcViewMenu::SetExecHook({});
    return triggered;
  }

  std::unique_ptr<CfcCommandHandler> handler;
  CfcEditorKernel* kernel = nullptr;
  CdnDatabase* db = nullptr;
  std::int32_t shots[2] = {};
  CsgCamera* cameras[2] = {};
};

TEST_F(UnstitchWindow, TwoPointsOfOneConstraintAskOnceAndDeleteItOnce) {
  CsgLocator* a = AddPoint(2, 2, {0});
  CsgLocator* b = AddPoint(2, 2, {0});
  AddConstraint({a, b});
  Select({a, b});
  auto declined = Answer(QMessageBox::No);
  handler->DeleteSelection();
  EXPECT_EQ(*declined, 1);
  EXPECT_TRUE(Exists(a) && Exists(b)) << "a declined question deletes nothing";
  EXPECT_EQ(Constraints(), 1);

  QString text;
  auto asked = Answer(QMessageBox::Yes, &text);
  handler->DeleteSelection();
  EXPECT_EQ(*asked, 1) << "asked once for both points";
  EXPECT_TRUE(text.startsWith(QStringLiteral("You are attempting to delete a point")));
  EXPECT_EQ(Constraints(), 0);
  EXPECT_FALSE(Exists(a) || Exists(b));
}

TEST_F(UnstitchWindow, APointOfTheWorldSpaceResetsItWithoutAsking) {
  CsgLocator* a = AddPoint(2, 2, {0});
  auto* space = new CsgWorldSpace;
  kernel->Kernel().SceneGraph().AddObject(space, false, false);
  space->SetOrigin(a->GetId());
  space->SetFirstAxis(a->GetId(), -1, -1);
  kernel->Kernel().SceneGraph().SetCurrentWorldSpace(space);
  Select({a});
  auto asked = Answer(QMessageBox::Yes);
  handler->DeleteSelection();
  EXPECT_EQ(*asked, 0);
  EndUnusedWatch(asked);
  EXPECT_EQ(space->GetOrigin(), -1);
  EXPECT_FALSE(space->UsesLocator(a->GetId()));
  EXPECT_FALSE(Exists(a));
}

TEST_F(UnstitchWindow, UnstitchingDropsOnlyAutomaticMatchesAndOrphans) {
  struct Row {
    const char* name;
    std::int32_t type;
    int origin;
    std::vector<int> photos;
    bool keepsMarker, survives;
  } rows[] = {{"manual", 2, 2, {0, 1}, true, true},
              {"computed, not matched", 1, 0, {0, 1}, true, true},
              {"computed, matched", 1, 1, {0, 1}, false, true},
              {"computed, matched, last marker", 3, 1, {0}, false, false}};
  std::vector<CsgLocator*> points;
  for (const Row& row : rows) {
    CsgLocator* p = AddPoint(row.type, row.origin, {});
    for (int photo : row.photos) {
      CdnMarker marker;
      marker.SetPosition2D(50, 50);
      db->AddMarker(marker, 4, 0, shots[photo], p->GetLocatorId());
    }
    points.push_back(p);
  }
  db->GetMarkerDatabase().Sort();
  RemovalRecorder removed;
  handler->UnstitchPhotos({shots[0], 12345});
  EXPECT_FALSE(db->GetShot(shots[0])->GetCamera().IsValid());
  EXPECT_FALSE(cameras[0]->IsCalibrated());
  for (std::size_t i = 0; i < points.size(); ++i) {
    EXPECT_EQ(Exists(points[i]), rows[i].survives) << rows[i].name;
    if (rows[i].survives) {
      EXPECT_EQ(points[i]->GetMarker(shots[0]) != nullptr, rows[i].keepsMarker) << rows[i].name;
    }
  }
  EXPECT_EQ(removed.ids.count(points[3]->GetId()), 1u);

  // A photo that is not stitched is left alone.
  CsgLocator* matched = points[2];
  handler->UnstitchPhotos({shots[0]});
  EXPECT_TRUE(Exists(matched));
}

// The fault mended: a declined question keeps the points and no longer
// announces them as removed.
TEST_F(UnstitchWindow, DeclinedQuestionWhileUnstitchingAnnouncesNoRemoval) {
  CsgLocator* orphan = AddPoint(1, 1, {0});
  CsgLocator* other = AddPoint(2, 2, {1});
  AddConstraint({orphan, other});
  Select({orphan});
  ASSERT_TRUE(orphan->IsSelected());
  ASSERT_EQ(Constraints(), 1);
  RemovalRecorder removed;
  auto declined = Answer(QMessageBox::Cancel);
  handler->RemoveUnstitchedMatches({shots[0]});
  EXPECT_EQ(*declined, 1);
  EXPECT_TRUE(Exists(orphan));
  EXPECT_EQ(orphan->GetMarker(shots[0]), nullptr) << "its marker in the photo is gone already";
  EXPECT_TRUE(removed.ids.empty());
}

TEST_F(UnstitchWindow, UnstitchingTheLockedPhotoFreesTheViewFirst) {
  Cfc3DView* view = window->GetView();
  view->BindShotCamera(cameras[0]);
  view->EnterShot();
  ASSERT_TRUE(view->IsOnShot());
  handler->UnstitchPhotos({shots[0]});
  EXPECT_FALSE(view->IsOnShot());
  EXPECT_EQ(view->GetShotCamera(), nullptr);
}

// The strip's context menu on a thumbnail that is not the photo the view
// looks through: its photo entries take the thumbnail right-clicked.
TEST_F(UnstitchWindow, TheStripMenuActsOnTheThumbnailRightClicked) {
  Cfc3DView* view = window->GetView();
  const auto rightClickEntry = [this](const QString& text) { return RightClickEntry(text); };
  ASSERT_TRUE(rightClickEntry(QStringLiteral("Select and Lock Photo")));
  EXPECT_EQ(view->GetShotCamera(), cameras[1]) << "the view looks through the photo clicked";

  ASSERT_TRUE(rightClickEntry(QStringLiteral("Unstitch Photo")));
  EXPECT_FALSE(db->GetShot(shots[1])->GetCamera().IsValid()) << "the thumbnail clicked is unstitched";
  EXPECT_TRUE(db->GetShot(shots[0])->GetCamera().IsValid()) << "the photo the view shows keeps its camera";
  EXPECT_TRUE(view->IsOnShot());

  // The confirmation answered OK.
  SetQuestionRunner([](const CfcQuestion&, bool*) { return 1; });
  const bool removed = rightClickEntry(QStringLiteral("Remove Photo from Scene"));
  SetQuestionRunner(nullptr);
  ASSERT_TRUE(removed);
  EXPECT_EQ(db->GetShot(shots[1]), nullptr) << "the thumbnail clicked is removed";
  EXPECT_NE(db->GetShot(shots[0]), nullptr) << "the photo the view shows stays";
}

// A photo removed through the strip reaches the web panel's page: it is told
// once that the capture changed (not that another project opened, which
// would empty its publish form), and the photos it then asks for are the
// ones left.
TEST_F(UnstitchWindow, APhotoRemovedFromTheStripTellsTheWebPanelWhichPhotosAreLeft) {
  struct Panel : CjsPanelPort {
    void RunJavaScript(const QString& script) override { scripts << script; }
    void LoadUrl(const QUrl&) override {}
    bool OpenExternalUrl(const QUrl&) override { return true; }
    QString ChooseOpenFile(const QString&, const QString&, const QString&) override { return QString(); }
    QStringList scripts;
  } panel;
  jsinterop* bridge = window->GetJsInterop();
  ASSERT_NE(bridge, nullptr);
  bridge->SetPanel(&panel);
  const QString changed = QStringLiteral("if (window.panelCaptureChanged) panelCaptureChanged();");
  {
    CfcJsInteropHost host(window.get());
    QTemporaryDir photos;
    ASSERT_TRUE(photos.isValid());
    for (int i = 0; i < 2; ++i) {
      const QString file = photos.filePath(QStringLiteral("photo%1.png").arg(i));
      QImage photo(64, 48, QImage::Format_RGB32);
      photo.fill(Qt::gray);
      ASSERT_TRUE(photo.save(file));
      CdnShot* shot = db->GetShot(shots[i]);
      ASSERT_TRUE(shot->SetImageFile(CdnString(file), 0));
      shot->SetImageSize(640, 480);
    }
    const QStringList before = bridge->GetShotsFilePaths().split(QLatin1Char(';'), Qt::SkipEmptyParts);
    ASSERT_EQ(before.size(), 2);

    SetQuestionRunner([](const CfcQuestion&, bool*) { return 1; });
    const bool removed = RightClickEntry(QStringLiteral("Remove Photo from Scene"));
    SetQuestionRunner(nullptr);
    ASSERT_TRUE(removed);
    ASSERT_EQ(db->GetShot(shots[1]), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.scripts.contains(changed); }, kHangGuardMs))
        << "the page is not told";
    QTest::qWait(20);
    EXPECT_EQ(panel.scripts.count(changed), 1);
    EXPECT_FALSE(panel.scripts.contains(QStringLiteral("if (window.panelProjectChanged) panelProjectChanged();")));
    EXPECT_EQ(bridge->GetShotsFilePaths(), before[0] + QLatin1Char(';')) << "the photo left";
  }
  // Without the host nothing tells the page.
  panel.scripts.clear();
  kernel->App().RemoveShots({shots[0]});
  ASSERT_EQ(db->GetShot(shots[0]), nullptr);
  QTest::qWait(20);
  EXPECT_FALSE(panel.scripts.contains(changed));
  bridge->SetPanel(nullptr);
}

// Unstitch Photo changes the photo outside the undo history; the project is
// marked modified all the same (title mark, save question), and a photo that
// was not stitched changes nothing.
TEST_F(UnstitchWindow, UnstitchPhotoFromTheStripMarksTheProjectModifiedWithoutAnUndoStep) {
  db->NotifyChanged(false);
  window->UpdateTitle(false);
  ASSERT_FALSE(window->windowTitle().endsWith(QLatin1Char('*')));
  const int undoSteps = kernel->Main().CanUndo();
  ASSERT_TRUE(RightClickEntry(QStringLiteral("Unstitch Photo")));
  ASSERT_FALSE(db->GetShot(shots[1])->GetCamera().IsValid());
  EXPECT_TRUE(db->IsModified());
  EXPECT_TRUE(window->windowTitle().endsWith(QLatin1Char('*'))) << window->windowTitle().toStdString();
  EXPECT_EQ(kernel->Main().CanUndo(), undoSteps) << "no undo step";

  db->NotifyChanged(false);
  handler->UnstitchPhotos({shots[1], 12345});
  EXPECT_FALSE(db->IsModified());

  // Unstitch Selected Camera(s) on the other photo's camera: changed too.
  Select({cameras[0]});
  db->NotifyChanged(false);
  window->UpdateTitle(false);
  const int selectedSteps = kernel->Main().CanUndo();
  handler->ExecuteCommand(kCmdUnstitchCameras, -1);
  EXPECT_FALSE(cameras[0]->IsCalibrated());
  EXPECT_TRUE(db->IsModified());
  EXPECT_TRUE(window->windowTitle().endsWith(QLatin1Char('*'))) << window->windowTitle().toStdString();
  EXPECT_EQ(kernel->Main().CanUndo(), selectedSteps) << "no undo step";
}

TEST_F(UnstitchWindow, DeletingPhotosAsksNothingAndTheLastGivesTheModellingStep) {
  db->SelectOnly(shots[0]);
  db->AddToSelection(shots[1]);
  db->SetCurrentSelectionKind(1);
  kernel->Kernel().Application().SetStep(2);
  auto asked = Answer(QMessageBox::Yes);
  handler->DeleteSelection();
  EXPECT_EQ(*asked, 0);
  EndUnusedWatch(asked);
  EXPECT_EQ(db->GetShotIterator().Count(), 0);
  EXPECT_EQ(kernel->Kernel().Application().GetStep(), 5);
}

TEST_F(UnstitchWindow, DeleteDropsThePendingManipulation) {
  auto* tools = dynamic_cast<CfcToolController*>(window->GetEditorTools());
  ASSERT_NE(tools, nullptr);
  ASSERT_NE(tools->GetThumbnailTool(), nullptr);
  tools->SetPriorityTool(tools->GetThumbnailTool());
  handler->DeleteSelection();
  EXPECT_EQ(tools->GetPriorityTool(), nullptr);
}

TEST_F(UnstitchWindow, ADeviceInUseIsRefusedWithItsText) {
  auto* used = new CdnCameraDevice;
  auto* unused = new CdnCameraDevice;
  const std::int32_t usedId = db->AddCameraDevice(used, false), unusedId = db->AddCameraDevice(unused, false);
  db->GetShot(shots[0])->GetCamera().SetCameraDeviceId(usedId);
  db->SelectOnly(usedId);
  db->AddToSelection(unusedId);
  db->SetCurrentSelectionKind(3);
  QString text;
  auto warned = Answer(QMessageBox::Ok, &text);
  handler->DeleteSelection();
  EXPECT_EQ(*warned, 1);
  EXPECT_EQ(text, QStringLiteral("You can't erase cameras used by a shot"));
  EXPECT_NE(db->GetCameraDevice(usedId), nullptr);
  EXPECT_EQ(db->GetCameraDevice(unusedId), nullptr);
}

TEST_F(UnstitchWindow, TwoPointsRenamedPGetTwoNamesAndMatchesGoFromTheShownPhoto) {
  CsgLocator* a = AddPoint(2, 2, {0, 1});
  CsgLocator* b = AddPoint(2, 2, {0});
  Select({a, b});
  auto typed = AnswerModal([](QWidget* w) {
    auto* dialog = qobject_cast<QInputDialog*>(w);
    if (!dialog) return false;
    EXPECT_EQ(dialog->labelText(), QStringLiteral("Enter Label:"));
    dialog->setTextValue(QStringLiteral("P"));
    dialog->accept();
    return true;
  });
  EXPECT_TRUE(handler->RenamePoints());
  EXPECT_EQ(*typed, 1);
  EXPECT_NE(a->GetLabel(), b->GetLabel());
  EXPECT_TRUE(a->GetLabel().ToQString().startsWith(QStringLiteral("P")));
  EXPECT_EQ(a->GetName(), a->GetLabel());

  // Delete Current Point Match: the photo the view shows.
  Cfc3DView* view = window->GetView();
  view->BindShotCamera(cameras[0]);
  view->EnterShot();
  handler->DeletePointMatches();
  EXPECT_EQ(a->GetMarker(shots[0]), nullptr);
  EXPECT_NE(a->GetMarker(shots[1]), nullptr);
  kernel->Main().UndoSteps(1);
  EXPECT_NE(a->GetMarker(shots[0]), nullptr) << "one undo step";
}

// Splats drawn over 16 manual points, half of them seen in each photo (each
// splat textured by the camera that sees its point): a photo camera that
// leaves the calibration takes its splats along, the other keeps its own.
class UnstitchSplats : public UnstitchWindow {
protected:
  void SetUp() override {
    UnstitchWindow::SetUp();
    if (!window) return;
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j)
        AddPoint(2, 2, {i < 2 ? 0 : 1})->GetTransform().SetTranslation({-0.4 + 0.25 * i, -0.4 + 0.25 * j, 10});
    auto drawer = std::make_unique<CsgSplatDraw>(db);
    splats = drawer.get();
    splats->SetNeighbourVisibility(false);
    splats->StartExtraction(true);
    // Polls of 5 ms for up to two minutes: only a hang ends the wait.
    for (int i = 0; i < 24000 && !splats->IsDone(); ++i) {
      splats->Poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kernel->Scene().SetSplatDrawer(std::move(drawer));
    window->GetView()->GetDrawContext()->SetDrawSplats(true);
  }
  std::multiset<std::int32_t> CameraIds() const {
    std::multiset<std::int32_t> ids;
    for (const CsgSplat& s : splats->GetSplats())
      ids.insert(s.cameraId);
    return ids;
  }
  // Runs `leave` on the first photo; its camera's splats go, the second
  // camera's stay.
  void ExpectSplatsOfCameraGo(const std::function<void(int photo)>& leave) {
    ASSERT_TRUE(splats->IsDone());
    const std::int32_t gone = cameras[0]->GetId(), kept = cameras[1]->GetId();
    const std::multiset<std::int32_t> before = CameraIds();
    ASSERT_EQ(before.count(gone), 8u);
    ASSERT_EQ(before.count(kept), 8u);
    leave(0);
    const std::multiset<std::int32_t> after = CameraIds();
    EXPECT_EQ(after.count(gone), 0u);
    EXPECT_EQ(after.count(kept), 8u);
    EXPECT_EQ(after.size(), 8u);
  }

  CsgSplatDraw* splats = nullptr;
};

TEST_F(UnstitchSplats, UnstitchingAPhotoTakesItsCamerasSplats) {
  ExpectSplatsOfCameraGo([&](int photo) { handler->UnstitchPhotos({shots[photo]}); });
}

TEST_F(UnstitchSplats, DeletingAPhotoCameraTakesItsSplats) {
  ExpectSplatsOfCameraGo([&](int photo) {
    Select({cameras[photo]});
    auto asked = Answer(QMessageBox::Yes);
    handler->DeleteSelection();
    EndUnusedWatch(asked);
  });
}

// A new world space (origin moved, scale doubled) on a capture without a
// mesh: the splats are extracted again where the points now are.
TEST_F(UnstitchSplats, AWorldSpaceChangeExtractsTheSplatsAgainInTheNewFrame) {
  ASSERT_TRUE(splats->IsDone());
  std::map<std::int32_t, CdnVect3<double>> before;
  for (const CsgSplat& s : splats->GetSplats())
    before[s.locatorId] = s.centre;
  ASSERT_EQ(before.size(), 16u);
  const CdnVect3<double> origin(0.5, -0.25, 1.0);
  auto* space = new CsgWorldSpace;
  kernel->Kernel().SceneGraph().AddObject(space, false, false);
  space->GetTransform().SetTranslation(origin);
  space->SetValidatedDistance(1.0);
  space->SetReferenceDistance(2.0);
  kernel->Kernel().SceneGraph().SetCurrentWorldSpace(space);
  kernel->Kernel().SceneGraph().ValidateWorldSpace();
  EXPECT_FALSE(splats->IsDone()) << "the extraction starts again";
  // Polls of 5 ms for up to two minutes: only a hang ends the wait.
  for (int i = 0; i < 24000 && !splats->IsDone(); ++i) {
    splats->Poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(splats->IsDone());
  const std::vector<CsgSplat> after = splats->GetSplats();
  ASSERT_EQ(after.size(), before.size());
  for (const CsgSplat& s : after) {
    ASSERT_EQ(before.count(s.locatorId), 1u);
    const CdnVect3<double> expected = (before[s.locatorId] - origin) * 2.0;
    EXPECT_NEAR((s.centre - expected).Length(), 0.0, 1e-9) << s.locatorId;
  }
}

// The strip menu offers to check the points of a photo whose camera is
// valid, and to stitch by hand any other, one placed by hand and pending
// among them.
TEST_F(UnstitchWindow, TheStripMenuOffersToCheckThePointsOfEveryStitchedPhoto) {
  CdnShot* photo = db->GetShot(shots[1]);
  const auto entries = [&] {
    QStringList texts;
    EXPECT_FALSE(RightClickEntry(QStringLiteral("no such entry"), &texts));
    return texts;
  };
  struct Row {
    const char* state;
    bool valid;
    std::uint32_t flags;
    const char* entry;
    const char* absent;
  };
  const Row rows[] = {
      {"stitched", true, 0, "Check Manual Points", "Manually Stitch Photo"},
      {"placed by hand, pending", false, 2, "Manually Stitch Photo", "Check Manual Points"},
      {"unstitched", false, 0, "Manually Stitch Photo", "Check Manual Points"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.state);
    CdnCamParam record;
    ASSERT_TRUE(photo->GetCamera().GetCamParam(record, kFirstElementId));
    record.valid = row.valid;
    photo->GetCamera().SetFrameParam(kFirstElementId, record);
    photo->SetLoadFlags(row.flags);
    const QStringList texts = entries();
    EXPECT_TRUE(texts.contains(QLatin1String(row.entry))) << texts.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(texts.contains(QLatin1String(row.absent)));
    EXPECT_EQ(texts.contains(QStringLiteral("Unstitch Photo")), row.valid);
  }
}

}  // namespace

// A view that looks through a photo being removed ends on a photo that
// stays, never on the camera of one that goes (which only its undo step
// then holds): whichever photo of the removal it showed, through "Remove
// Photo from Scene" or through Delete of the photos or of their cameras.
TEST_F(UnstitchWindow, AViewOnARemovedPhotoEndsOnAPhotoThatStays) {
  enum Road { RemoveCommand, DeletePhotos, DeleteCameras };
  struct Case {
    const char* what;
    Road road;
    int shown;                 // the photo the view looks through
    std::vector<int> removed;  // the photos that go
  };
  const Case cases[] = {
      {"remove the photo shown, the first calibrated", RemoveCommand, 0, {0}},
      {"remove a selection holding the photo shown", RemoveCommand, 1, {0, 1}},
      {"delete the photo shown", DeletePhotos, 0, {0}},
      {"delete the camera of the photo shown", DeleteCameras, 0, {0}},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    if (!window) GTEST_SKIP();
    Cfc3DView* view = window->GetView();
    view->BindShotCamera(cameras[c.shown]);
    view->EnterShot();
    CsgCamera* const left = cameras[1];
    std::set<CsgCamera*> gone;
    std::vector<std::int32_t> ids;
    std::vector<CdnEntity*> nodes;
    for (int i : c.removed) {
      gone.insert(cameras[i]);
      ids.push_back(shots[i]);
      nodes.push_back(cameras[i]);
    }
    switch (c.road) {
      case RemoveCommand:
        SetQuestionRunner([](const CfcQuestion&, bool*) { return 1; });
        handler->RemovePhotos(ids.front(), ids.size() > 1 ? ids : std::vector<std::int32_t>());
        SetQuestionRunner(nullptr);
        break;
      case DeletePhotos:
        db->SelectOnly(ids.front());
        for (std::int32_t id : ids)
          db->AddToSelection(id);
        db->SetCurrentSelectionKind(1);
        handler->DeleteSelection();
        break;
      case DeleteCameras:
        Select(nodes);
        handler->DeleteSelection();
        break;
    }
    for (std::int32_t id : ids)
      ASSERT_EQ(db->GetShot(id), nullptr) << c.what;
    EXPECT_EQ(gone.count(view->GetShotCamera()), 0u) << c.what << ": the view keeps a removed photo's camera";
    if (c.removed.size() == 1) {
      EXPECT_EQ(view->GetShotCamera(), left) << c.what << ": the photo left";
    }
    QTest::qWait(20);
  }
}

// A rename frees the name the point had: renaming a point to the name it has
// keeps it, and a name a point gave up can be given to another.
TEST_F(UnstitchWindow, ARenamedPointGivesUpItsFormerName) {
  CsgLocator* a = AddPoint(2, 2, {0});
  CsgLocator* b = AddPoint(2, 2, {0});
  const auto rename = [&](CsgLocator* point, const char* text) {
    Select({point});
    auto typed = AnswerModal([text](QWidget* w) {
      auto* dialog = qobject_cast<QInputDialog*>(w);
      if (!dialog) return false;
      dialog->setTextValue(QString::fromLatin1(text));
      dialog->accept();
      return true;
    });
    EXPECT_TRUE(handler->RenamePoints());
    EXPECT_EQ(*typed, 1);
    return point->GetLabel().ToQString();
  };
  EXPECT_EQ(rename(a, "P"), QStringLiteral("P"));
  EXPECT_EQ(rename(a, "P"), QStringLiteral("P")) << "its own name again";
  EXPECT_EQ(rename(b, "P"), QStringLiteral("P_2")) << "taken by the other point";
  EXPECT_EQ(rename(a, "Q"), QStringLiteral("Q"));
  EXPECT_EQ(rename(b, "P"), QStringLiteral("P")) << "given up by the other point";
  EXPECT_EQ(a->GetLocator()->GetName().ToQString(), QStringLiteral("Q"));
  EXPECT_EQ(b->GetLocator()->GetName().ToQString(), QStringLiteral("P"));
}

// A point that unstitching deletes (its last match gone) takes its
// constraints along only when the user agrees, as a deleted point does,
// although it is not selected: no constraint is left naming a deleted point.
TEST_F(UnstitchWindow, AConstraintOfAPointUnstitchingDeletesIsAskedAbout) {
  for (QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
    TearDown();
    SetUp();
    if (!window) GTEST_SKIP();
    CsgLocator* orphan = AddPoint(3, 1, {0});
    CsgLocator* other = AddPoint(2, 2, {0, 1});
    AddConstraint({orphan, other});
    Select({other});
    QString asked;
    auto watch = Answer(answer, &asked);
    handler->UnstitchPhotos({shots[0]});
    EndUnusedWatch(watch);
    EXPECT_TRUE(asked.startsWith(QStringLiteral("You are attempting to delete a point"))) << asked.toStdString();
    EXPECT_EQ(Exists(orphan), answer == QMessageBox::No);
    EXPECT_TRUE(Exists(other));
    EXPECT_EQ(Constraints(), answer == QMessageBox::No ? 1 : 0);
  }
}
