// The commands without a menu binding, the constraint commands and dialogs,
// duplicate and import, the bookmark tool and the key-point job poll: the
// table before a project, then in a real editor window (xvfb-run) with the
// dialogs answered by the tests.
#include "QtTestSupport.h"
#include "commands/tests/EditorWindowFixture.h"

#include "commands/CfcCommandHandler.h"
#include "commands/CfcCommandTable.h"
#include "commands/CfcConstraintCommands.h"
#include "commands/CfcSceneContentCommands.h"
#include "commands/CfcTemporaryFiles.h"
#include "commands/CfcUnboundCommands.h"
#include "commands/IfcCommandWizard.h"
#include "commands/tests/NullCommandWizard.h"
#include "editor/CfcThumbnailsView.h"
#include "editor/CfcViewSplitter.h"
#include "database/elements/CdnCameraDevice.h"
#include "database/elements/CdnConstraint.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnLocator.h"
#include "database/elements/CdnMarker.h"
#include "database/elements/CdnShot.h"
#include "database/elements/CdnStitch.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcCommandIds.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcScene.h"
#include "framework/CdnTempFiles.h"
#include "framework/qt/CdnPreferencesPort.h"
#include "framework/qt/CdnQSpinBoxes.h"
#include "kernel/app/CfckFacetorKernel.h"
#include "kernel/application/CfckKernel.h"
#include "kernel/base/CdnPreferencesKernelPort.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "scenegraph/meshes/CsgCompactMesh.h"
#include "scenegraph/meshes/CsgPrimitives.h"
#include "scenegraph/nodes/CsgNotifiers.h"
#include "processing/CkvVexholmWebBlackBox.h"
#include "editor/CkvMsDNSA.h"
#include "tools/CfcToolController.h"
#include "tools/CfcTools.h"
#include "toolcore/CfcViewTransition.h"
#include "webpanel/jsinterop.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QDesktopServices>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <set>

using namespace zp;

// Catches the URLs the commands open.
class UnboundUrlCatcher : public QObject {
  Q_OBJECT

public:
  // Kept in the order in which the addresses were opened. The web page test reads the list by
  // index, so the order of its commands and the indexes it checks belong together.
  QList<QUrl> urls;

public slots:
  // QDesktopServices finds this slot by the name "Catch" given to setUrlHandler, so renaming it
  // means changing those strings too. The lookup goes through the meta-object, which is why the
  // class needs Q_OBJECT and the moc include further down.
  void Catch(const QUrl& url) { urls << url; }
};

namespace {

// Writes one value into the named ini file of the user scope, under the application's own
// organisation. The QSettings object ends with the call and writes its changes out as it goes, so
// a command run afterwards finds the new value. The value stays after the test, so a test that
// changes a setting has to put it back itself.
void UnboundTestSetting(const QString& file, const QString& key, const QVariant& value) {
  QSettings settings(QSettings::IniFormat, QSettings::UserScope, CdnApplication::GetSettingsOrganization(), file);
  settings.setValue(key, value);
}

// One row of the table below: a command with its sub choice, -1 for a command that has none, and
// whether it is to be enabled.
struct UnboundCase {
  std::int32_t id;
  std::int32_t sub;
  bool enabled;  // before any project or window
};

// The handler is built alone, with no window and no project behind it, so each answer has to come
// without a view, a scene or a selection to look at. A command added to the table that reads one
// of these unconditionally would crash here rather than in the editor's start.
TEST(CfcUnboundCommandTable, AnswersBeforeAProjectExists) {
  TestApp();
  CfcCommandHandler handler;
  // The layout commands 100036 to 100039 and the bookmark and selection set commands are enabled
  // even now. The constraint, duplicate, undo and tool commands wait for an editor. Sub choices
  // such as 123 and 999 check that a tool choice is refused as well.
  const UnboundCase cases[] = {
      {100036, -1, true},
      {100037, -1, true},
      {100038, -1, true},
      {100039, -1, true},
      {100110, -1, true},
      {100023, -1, true},
      {100093, -1, true},
      {100127, -1, true},
      {100128, -1, true},
      {100144, -1, true},
      {100145, -1, true},
      {CfckFacetorKernel::kCmdGoToCameraBookmark, 3, true},
      {CfckFacetorKernel::kCmdStoreCameraBookmark, 0, true},
      {CfckFacetorKernel::kCmdStoreSelectionSet, 1, true},
      {CfckFacetorKernel::kCmdRestoreSelectionSet, 5, true},
      {100069, -1, false},
      {100074, -1, false},
      {100075, -1, false},
      {100077, -1, false},
      {100078, -1, false},
      {100079, -1, false},
      {100080, -1, false},
      {100112, -1, false},
      {100113, -1, false},
      {100114, -1, false},
      {100116, -1, false},
      {100117, -1, false},
      {100119, -1, false},
      {100120, -1, false},
      {100121, -1, false},
      {100122, -1, false},
      {100123, -1, false},
      {100126, -1, false},
      {100129, -1, false},
      {100134, -1, false},
      {100142, -1, false},
      {CfckFacetorKernel::kCmdToolChoice, 100044, false},
      {CfckFacetorKernel::kCmdToolChoice, 100053, false},
      {CfckFacetorKernel::kCmdToolChoice, 123, false},
      {CfckFacetorKernel::kCmdCalibrationToolChoice, 100003, false},
      {CfckFacetorKernel::kCmdCalibrationToolChoice, 999, false},
      {100017, -1, false},
  };
  // No command may show as checked at this point, whether enabled or not. The id and the sub
  // choice are printed with a failure, since the loop would not otherwise tell which row it was.
  for (const UnboundCase& c : cases) {
    EXPECT_EQ(handler.IsCommandEnabled(c.id, c.sub), c.enabled) << c.id << "/" << c.sub;
    EXPECT_FALSE(handler.IsCommandChecked(c.id, c.sub)) << c.id << "/" << c.sub;
  }
  // Without a view, resetting the camera rotation returns at once.
  EXPECT_FALSE(handler.ExecuteCommand(100134, -1));
}

// The site gets the fixed page path, then the product, version, build and platform in the order of
// the arguments, and decl=ok at the end. An empty site gives an empty address whatever the other
// arguments hold, so a caller can test the result for emptiness to know that there is no page to
// open.
TEST(CfcUnboundCommandTable, PatchPageUrlCarriesTheProductInformation) {
  EXPECT_EQ(
      CfcUnboundCommands::PatchPageUrl(QStringLiteral("https://site.example"), QStringLiteral("fc"),
                                       QStringLiteral("2.1.0"), QStringLiteral("77"),
                                       QStringLiteral("WIN_6.1.7601_SP_1.0")),
      QStringLiteral("https://site.example/patches/index.php?pr=fc&ve=2.1.0&bu=77&pl=WIN_6.1.7601_SP_1.0&decl=ok"));
  EXPECT_TRUE(CfcUnboundCommands::PatchPageUrl(QString(), QStringLiteral("fc"), {}, {}, {}).isEmpty());
}

// Drives the poll by hand through the hooks of the shared command slots. A call of
// slotTimerKPCallback reads the record: "done" opens the result and ends the poll, while a status
// of work under way reports progress and arms the next call, which comes by itself once the event
// loop runs.
TEST(CfcUnboundCommandTable, KeyPointPollFollowsTheRecordStatus) {
  TestApp();
  // The underscore keeps the name apart from Qt's slots macro, which the preprocessor would
  // replace with nothing.
  CfcCommandSlots& slots_ = CfcCommandSlots::Get();
  std::map<std::string, std::string> record;
  int reads = 0, opened = 0;
  std::vector<std::tuple<int, int, QString>> progress;
  // The hook reads the record by reference, so changing the map changes what the next poll sees.
  // An attribute that is not in the map comes back as an empty string and still counts as read,
  // because the hook returns true in any case.
  slots_.readAttribute = [&](const std::string&, const std::string& attribute, const std::string&, std::string& value) {
    ++reads;
    value = record[attribute];
    return true;
  };
  slots_.openResult = [&](const QString&) { ++opened; };
  slots_.showProgress = [&](int current, int total, const QString& message) {
    progress.emplace_back(current, total, message);
  };
  // A short interval, so that the polls which the slots arm themselves arrive soon within the
  // waits below.
  slots_.pollInterval = 10;
  slots_.kpJobRecordName = QStringLiteral("job-1");

  record = {{"KPStatus", "done"}};
  slots_.slotTimerKPCallback();
  EXPECT_EQ(opened, 1);
  EXPECT_TRUE(progress.empty());

  // "Done" is another status: progress, and the poll goes on.
  record = {{"KPStatus", "Done"}, {"KPTotalStage", "4"}, {"KPCurrentStage", "2"}, {"KPMessage", "meshing"}};
  slots_.slotTimerKPCallback();
  ASSERT_EQ(progress.size(), 1u);
  // The current stage is passed on as it stands and the total is raised by one: a record with
  // stage 2 of 4 is shown as 2 of 5. The bar is thus not full while the last stage runs.
  EXPECT_EQ(progress[0], std::make_tuple(2, 5, QStringLiteral("meshing")));
  // The next poll is already armed but cannot fire before the event loop runs in qWaitFor.
  // Changing the record here therefore makes sure that it meets "done", and the unchanged progress
  // count below shows that it reported nothing on the way.
  record["KPStatus"] = "done";
  // The next poll, however late the load makes it, opens the result.
  ASSERT_TRUE(QTest::qWaitFor([&] { return opened == 2; }, kHangGuardMs));
  EXPECT_EQ(progress.size(), 1u);
  // A stage that is no number reads as 0.
  record = {{"KPStatus", "running"}, {"KPTotalStage", "x"}, {"KPCurrentStage", ""}};
  slots_.slotTimerKPCallback();
  // The total "x" reads as 0 and is raised by one, which gives 1, so even an unreadable record
  // never yields a total of 0.
  EXPECT_EQ(std::get<1>(progress.back()), 1);
  record["KPStatus"] = "done";
  ASSERT_TRUE(QTest::qWaitFor([&] { return opened == 3; }, kHangGuardMs));
  // One report came from the "Done" record and one from the "running" record. The three polls that
  // met "done" added none.
  EXPECT_EQ(progress.size(), 2u);
  // The slots object outlives this test, while the hooks refer to its local variables. Left in
  // place, they would be called with dangling references by a later poll.
  slots_.readAttribute = nullptr;
  slots_.openResult = nullptr;
  slots_.showProgress = nullptr;
}

// Gives each test a real editor window with its command handler. The controller, kernel and
// database pointers are borrowed from the window and must not be used after TearDown has closed
// it. Tests add points, set the selection and run commands through the helpers here, then read the
// outcome back from the database.
class CfcUnboundWindow : public ::testing::Test {
protected:
  void SetUp() override {
    TestApp();
    // A skip leaves SetUp at once and the test body does not run, but GoogleTest still calls
    // TearDown. The closing helper then gets a window and a handler that were never created.
    if (!HasDisplay()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    // Static, so the tests of this fixture share one settings folder, which is removed when the
    // program ends.
    static QTemporaryDir work;
    editor_window_fixture::PrepareEditorWindowSettings(work.path());
    // A fatal failure inside a helper only leaves that helper. The macro makes it leave SetUp too,
    // before the next lines use a window that may not be there.
    ASSERT_NO_FATAL_FAILURE(editor_window_fixture::ShowEditorWindowWithHandler(window, handler));
    controller = dynamic_cast<CfcToolController*>(window->GetEditorTools());
    kernel = window->GetKernel();
    db = kernel->Database();
  }
  void TearDown() override { editor_window_fixture::CloseEditorWindowWithHandler(window, handler); }
  // The locator goes into the database first, because the node refers to it by the id handed out
  // there. The position is set on both: on the locator and as the node's translation in the scene.
  // The node returned has two ids, its own from GetId and the locator's from GetLocatorId, and
  // markers are added with the second.
  CsgLocator* AddPoint(const CdnVect3<double>& p, std::int32_t type = 2) {
    auto* point = new CdnLocator;
    point->SetPosition(p);
    point->type = type;
    const std::int32_t id = db->AddLocator(point, false);
    auto* node = new CsgLocator(db);
    node->SetLocatorId(id);
    node->GetTransform().SetTranslation(p);
    kernel->Kernel().SceneGraph().AddObject(node, false, false);
    return node;
  }
  // Replaces the selection rather than adding to it: selecting one point after a pair leaves one
  // selected.
  void Select(std::initializer_list<CdnEntity*> entities) {
    kernel->Kernel().SceneGraph().NewObjectsSelection(std::vector<CdnEntity*>(entities));
  }
  // Runs a command as a user could, thus only while it is enabled. The assertion leaves this
  // helper alone, so a disabled command is reported and not run, and the test goes on. Tests that
  // want to run a command while it is disabled call ExecuteCommand directly.
  void Trigger(std::int32_t id, std::int32_t sub = -1) {
    ASSERT_TRUE(handler->IsCommandEnabled(id, sub)) << id << "/" << sub;
    handler->ExecuteCommand(id, sub);
  }
  // A grey photo "p.jpg" written into dir and loaded; false when it failed.
  bool LoadGrayPhoto(const QTemporaryDir& dir) {
    QImage photo(32, 24, QImage::Format_RGB32);
    photo.fill(Qt::gray);
    const QString path = dir.filePath(QStringLiteral("p.jpg"));
    return photo.save(path, "JPEG") &&
           handler->LoadPhotos({CdnString(path)}, 0, -1, CdnString(QStringLiteral("Camera Device")), 49.1343);
  }
  // Camera and point constraints share one list in the database, so the cast picks out the kind
  // wanted. The vector is built anew at each call and is in the order of the iterator, and the
  // tests take its last entry for the constraint added most recently.
  std::vector<CdnPointConstraint*> PointConstraints() {
    std::vector<CdnPointConstraint*> out;
    for (auto it = db->GetGeometricConstraintIterator(); !it.IsDone(); it.Next())
      if (auto* c = dynamic_cast<CdnPointConstraint*>(it.Current())) out.push_back(c);
    return out;
  }
  std::vector<CdnCameraConstraint*> CameraConstraints() {
    std::vector<CdnCameraConstraint*> out;
    for (auto it = db->GetGeometricConstraintIterator(); !it.IsDone(); it.Next())
      if (auto* c = dynamic_cast<CdnCameraConstraint*>(it.Current())) out.push_back(c);
    return out;
  }
  // Takes back one step of the same action manager that the undo command works on.
  void Undo() { kernel->Main().GetActionManager().Undo(); }

  std::unique_ptr<CfcApp> window;
  std::unique_ptr<CfcCommandHandler> handler;
  CfcToolController* controller = nullptr;
  CfcEditorKernel* kernel = nullptr;
  CdnDatabase* db = nullptr;
};

// Adds one constraint of each sort through its command and tells them apart by type: 5 for a
// distance, 3 for a plane, 4 for a survey point. The count after each step shows that a command
// adds exactly one constraint and that one undo takes exactly one away.
TEST_F(CfcUnboundWindow, PointConstraintsOneUndoEachAndKeptThroughSaveAndLoad) {
  CsgLocator* a = AddPoint({0, 0, 0});
  CsgLocator* b = AddPoint({1, 0, 0});
  Select({a, b});
  EXPECT_FALSE(handler->IsCommandEnabled(100122, -1));  // survey: exactly one point
  EXPECT_TRUE(handler->IsCommandEnabled(100123, -1));

  // Distance: the dialog opens on 0 (its decimals round the minimum), which
  // it refuses: OK is greyed and accepting leaves it open; a typed distance
  // is taken.
  double shown = -1;
  // Set up before the command runs, because the command does not return until its dialog is
  // closed. The callback gives false for a widget that is not its dialog and true once it has
  // answered, and the count it returns is checked to be 1 after the command.
  auto answered = AnswerModal([&](QWidget* w) {
    auto* dialog = qobject_cast<CfcDistanceDialog*>(w);
    if (!dialog) return false;
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Distance Constraint"));
    EXPECT_EQ(dialog->m_pSDDist->value(), dialog->m_pSDDist->minimum());
    EXPECT_EQ(dialog->m_pSDDist->value(), 0.0);
    // The ASSERT macros return nothing and so cannot be used in a callback that returns a bool.
    // The failure is added by hand and the callback left before the missing button would be used.
    if (!dialog->m_pOkButton) {
      ADD_FAILURE() << "no OK button";
      return true;
    }
    EXPECT_FALSE(dialog->m_pOkButton->isEnabled());
    // Calling accept directly goes round the greyed button, so it is the dialog's own accept that
    // has to refuse the 0. The result stays 0, as it is while a dialog has not been accepted.
    dialog->accept();
    EXPECT_TRUE(dialog->isVisible()) << "a distance of 0 was accepted";
    EXPECT_EQ(dialog->result(), 0);
    dialog->m_pSDDist->setValue(2.5);
    EXPECT_TRUE(dialog->m_pOkButton->isEnabled());
    shown = dialog->m_pSDDist->value();
    dialog->m_pOkButton->click();
    return true;
  });
  Trigger(100120);
  EXPECT_EQ(*answered, 1);
  ASSERT_EQ(PointConstraints().size(), 1u);
  CdnPointConstraint* distance = PointConstraints()[0];
  EXPECT_EQ(distance->GetType(), 5);
  EXPECT_EQ(distance->GetName().ToQString(), QStringLiteral("distance constraint"));
  EXPECT_EQ(shown, 2.5);
  EXPECT_EQ(distance->GetDistance(), 2.5);
  // The constraint names the points by their nodes' ids, in the order in which they were selected.
  EXPECT_EQ(distance->GetLocators(), (std::vector<std::int32_t>{a->GetId(), b->GetId()}));

  // Planar constraints on X, Y, Z: the plane through the origin.
  const int axes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  // The axis counts from 1, as the constraint stores it, which makes the commands 100123 to
  // 100125. For axis 2 this runs 100124 and expects the normal of row 1, (0, 1, 0).
  for (int axis = 1; axis <= 3; ++axis) {
    Trigger(100122 + axis);
    CdnPointConstraint* planar = PointConstraints().back();
    EXPECT_EQ(planar->GetType(), 3);
    EXPECT_EQ(planar->GetAxis(), axis);
    EXPECT_TRUE(planar->GetName().ToQString().startsWith(QStringLiteral("Planar constraint")));
    ASSERT_NE(planar->GetPlane(), nullptr);
    EXPECT_EQ(planar->GetPlane()->nx, axes[axis - 1][0]);
    EXPECT_EQ(planar->GetPlane()->ny, axes[axis - 1][1]);
    EXPECT_EQ(planar->GetPlane()->nz, axes[axis - 1][2]);
  }
  // One distance and three planes make four. The undo takes back the last one, the plane on Z.
  EXPECT_EQ(PointConstraints().size(), 4u);
  Undo();
  EXPECT_EQ(PointConstraints().size(), 3u);

  // A survey point with two selected points warns and adds nothing.
  QString warning;
  answered = AnswerModal([&](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    if (!box) return false;
    warning = box->text();
    box->accept();
    return true;
  });
  // Called directly, because the command is disabled with two points selected and Trigger would
  // not run it. The function therefore has to check the selection itself.
  CfcConstraintCommands::AddSurveyPoint(window->GetEditorContext());
  EXPECT_EQ(*answered, 1);
  EXPECT_EQ(warning, QStringLiteral("Select only one locator"));
  EXPECT_EQ(PointConstraints().size(), 3u);

  // With one point: its position from the dialog.
  Select({b});
  answered = AnswerModal([](QWidget* w) {
    auto* dialog = qobject_cast<CfcSurveyDialog*>(w);
    if (!dialog) return false;
    dialog->m_pSDX->setValue(1.5);
    dialog->m_pSDY->setValue(-2);
    dialog->m_pSDZ->setValue(3.25);
    dialog->accept();
    return true;
  });
  Trigger(100122);
  EXPECT_EQ(*answered, 1);
  CdnPointConstraint* survey = PointConstraints().back();
  EXPECT_EQ(survey->GetType(), 4);
  EXPECT_TRUE(survey->GetName().ToQString().startsWith(QStringLiteral("Survey Point")));
  EXPECT_EQ(survey->GetPoint(), CdnVect3<double>(1.5, -2, 3.25));
  EXPECT_EQ(survey->GetLocators(), std::vector<std::int32_t>{b->GetId()});

  // Saved and opened again, the four constraints are there (a project
  // opens only with a photo).
  QTemporaryDir dir;
  ASSERT_TRUE(LoadGrayPhoto(dir));
  const QString path = dir.filePath(QStringLiteral("constraints.3dp"));
  ASSERT_TRUE(kernel->Main().SaveTo(CdnString(path), -1, nullptr, false));
  ASSERT_TRUE(handler->OpenProject(CdnString(path), false, false));
  // Fetched again after the open, so that the constraints read below are those of the project just
  // opened.
  db = kernel->Database();
  const std::vector<CdnPointConstraint*> loaded = PointConstraints();
  ASSERT_EQ(loaded.size(), 4u);
  std::vector<int> kinds;
  for (CdnPointConstraint* c : loaded)
    kinds.push_back(c->GetType());
  // The order in which the constraints come back is not part of the check. Sorted, the kinds are
  // the planes on X and Y, the survey point and the distance, while the plane on Z stays undone.
  std::sort(kinds.begin(), kinds.end());
  EXPECT_EQ(kinds, (std::vector<int>{3, 3, 4, 5}));
}

// Pairs of a point's type before and after the command: 1 and 2 become 3, and 3 becomes 2. Running
// it twice does not always restore a point, as type 1 goes to 3 and then to 2. A point outside the
// selection keeps its type.
TEST_F(CfcUnboundWindow, PointKindToggleTable) {
  const std::pair<std::int32_t, std::int32_t> kinds[] = {{1, 3}, {2, 3}, {3, 2}};
  std::vector<CsgLocator*> nodes;
  for (const auto& k : kinds)
    nodes.push_back(AddPoint({double(k.first), 0, 0}, k.first));
  CsgLocator* untouched = AddPoint({9, 9, 9}, 2);
  Select({nodes[0], nodes[1], nodes[2]});
  Trigger(100126);
  for (std::size_t i = 0; i < nodes.size(); ++i)
    EXPECT_EQ(nodes[i]->GetLocator()->type, kinds[i].second) << i;
  EXPECT_EQ(untouched->GetLocator()->type, 2);
}

// The constraint dialog is not modal: AddCameraConstraint returns while it is open, so the test
// can change the selection or the undo history under it. The photo is the one selected when OK is
// pressed, and both the opening and OK check whether it already has a constraint.
TEST_F(CfcUnboundWindow, CameraConstraintDialogAndItsRefusalWithoutAPhoto) {
  QTemporaryDir dir;
  ASSERT_TRUE(LoadGrayPhoto(dir));
  const std::int32_t shotId = db->GetShotIterator().CurrentId();
  CdnShot* shot = db->GetShot(shotId);
  kernel->Main().SelectOnly(shotId);
  CfcConstraintCommands::AddCameraConstraint(window->GetEditorContext());
  CfcCamConstrDialog* dialog = CfcConstraintCommands::GetCameraConstraintDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->m_pConstraintName->text(), shot->GetName().ToQString() + QStringLiteral("_constraint"));
  EXPECT_EQ(dialog->m_pSDX->value(), 0.0);

  EXPECT_TRUE(dialog->m_pNoPhotoLabel->isHidden());

  // OK with no photo selected: refused, the dialog stays open and says why.
  auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
  // The standard button is reached through the box's object name, so renaming "buttonBox" in the
  // dialog breaks this lookup.
  ASSERT_NE(buttons, nullptr);
  kernel->Main().ClearSelection(1, true);
  dialog->m_pSDX->setValue(4);
  QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_TRUE(dialog->m_pNoPhotoLabel->isVisible());
  EXPECT_TRUE(dialog->m_pNoPhotoLabel->text().startsWith(QStringLiteral("No photo is selected")));
  EXPECT_TRUE(CameraConstraints().empty());

  kernel->Main().SelectOnly(shotId);
  dialog->m_pSDdz->setValue(0.5);
  QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_TRUE(dialog->m_pNoPhotoLabel->isHidden());
  ASSERT_EQ(CameraConstraints().size(), 1u);
  EXPECT_EQ(CameraConstraints()[0]->GetCameraId(), shotId);
  // The 4 was typed before the refused OK, so a refusal must keep what was entered. The value
  // typed into dz arrives as the third component of the direction.
  EXPECT_EQ(CameraConstraints()[0]->GetPosition(), CdnVect3<double>(4, 0, 0));
  EXPECT_EQ(CameraConstraints()[0]->GetUVector(), CdnVect3<double>(0, 0, 0.5));

  // Again for the same photo: the information box, nothing added.
  QString info;
  auto answered = AnswerModal([&](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    if (!box) return false;
    info = box->text();
    box->accept();
    return true;
  });
  // With a constraint on the photo the call shows a modal box instead of the dialog, so the answer
  // has to be set up before it.
  CfcConstraintCommands::AddCameraConstraint(window->GetEditorContext());
  EXPECT_EQ(*answered, 1);
  EXPECT_TRUE(info.startsWith(QStringLiteral("There is already a constraint for this camera.")));
  EXPECT_EQ(CameraConstraints().size(), 1u);
  Undo();
  EXPECT_TRUE(CameraConstraints().empty());

  // The dialog opened again while the photo has none; a redo brings the
  // constraint back before OK: the information box, no second constraint
  // for the photo, and the dialog stays open.
  CfcConstraintCommands::AddCameraConstraint(window->GetEditorContext());
  // This is still the pointer fetched at the first opening: the dialog is kept and shown again
  // rather than built anew.
  ASSERT_TRUE(dialog->isVisible());
  // The check at the opening has already passed here. Only a second check at OK can find the
  // constraint that the redo brought back.
  kernel->Main().GetActionManager().Redo();
  ASSERT_EQ(CameraConstraints().size(), 1u);
  info.clear();
  answered = AnswerModal([&](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    if (!box) return false;
    info = box->text();
    box->accept();
    return true;
  });
  QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
  EXPECT_EQ(*answered, 1);
  EXPECT_TRUE(info.startsWith(QStringLiteral("There is already a constraint for this camera.")));
  EXPECT_EQ(CameraConstraints().size(), 1u);
  EXPECT_TRUE(dialog->isVisible());
  // Closes the dialog, which would otherwise stay open after the test is over.
  dialog->reject();
}

// Both commands leave their new nodes selected and the old selection dropped, so the user can move
// the result at once. The import goes through a chooser function set by the test in place of a
// file dialog, and an empty path from it counts as cancelled.
TEST_F(CfcUnboundWindow, DuplicateSelectsTheCopiesAndImportSelectsTheImportedNodes) {
  auto* cube = new CsgCube(2.0f, 1, 1, 1);
  kernel->Kernel().SceneGraph().AddObject(cube, false, false);
  Select({cube});
  kernel->Scene().SetSelectionMode(16);
  Trigger(100077);
  std::vector<CsgMesh*> meshes;
  for (auto it = db->GetEntityIterator(); !it.IsDone(); it.Next())
    if (auto* m = dynamic_cast<CsgMesh*>(it.Current())) meshes.push_back(m);
  ASSERT_EQ(meshes.size(), 2u);
  // The order in which the database lists the two meshes is not relied on: the copy is the one
  // that is not the cube.
  CsgMesh* copy = meshes[0] == cube ? meshes[1] : meshes[0];
  EXPECT_TRUE(copy->IsSelected());
  EXPECT_FALSE(cube->IsSelected());
  Undo();
  EXPECT_EQ(db->GetEntity(copy->GetId()), nullptr);

  // Import of a saved scene: only the imported nodes are selected.
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("object.dni"));
  // The scene saved here holds the cube, so importing the file brings nodes into a scene that
  // already has the original.
  ASSERT_TRUE(kernel->Main().SaveTo(CdnString(path), -1, nullptr, false));
  Select({cube});
  int before = 0;
  for (auto it = db->GetEntityIterator(); !it.IsDone(); it.Next())
    ++before;
  // An empty path is what cancelling the file dialog yields. The cube's selection is the sign that
  // nothing was touched.
  CfcSceneContentCommands::SetImportFileChooser([] { return QString(); });
  CfcCommandSlots::Get().importObject();  // cancelled: nothing changes
  EXPECT_TRUE(cube->IsSelected());
  CfcSceneContentCommands::SetImportFileChooser([path] { return path; });
  // Called by name through the meta-object, as a connected signal would reach it, so the slot has
  // to stay invokable under this name.
  QMetaObject::invokeMethod(&CfcCommandSlots::Get(), "importObject");
  CfcSceneContentCommands::SetImportFileChooser(nullptr);
  int after = 0, selected = 0;
  for (auto it = db->GetEntityIterator(); !it.IsDone(); it.Next()) {
    ++after;
    if (it.Current()->IsSelected() && dynamic_cast<CsgTransformed*>(it.Current())) ++selected;
  }
  EXPECT_GT(after, before);
  EXPECT_FALSE(cube->IsSelected());
  // The number of selected nodes equals the number of entities added, so everything the import
  // brought in is a selected node. The cube, checked just above, is not among them.
  EXPECT_EQ(selected, after - before);
}

// Select All in a component mode selects every vertex, edge or face of the
// selected mesh only, the mesh's drawing of its selected faces follows at
// once, and both Select All and Deselect All drop the chosen mesh of the
// material's mesh list.
TEST_F(CfcUnboundWindow, SelectAllInAComponentModeShowsTheSelectionAndDropsTheMeshChoice) {
  auto* cube = new CsgCube(2.0f, 1, 1, 1);
  auto* other = new CsgCube(2.0f, 1, 1, 1);
  kernel->Kernel().SceneGraph().AddObject(cube, false, false);
  kernel->Kernel().SceneGraph().AddObject(other, false, false);
  CfcScene& scene = kernel->Scene();
  // The modes as the check below reads them: 2 for vertices, 4 for edges, 8 for faces.
  for (const int mode : {2, 4, 8}) {
    SCOPED_TRACE(mode);
    Select({cube});
    scene.SetSelectionMode(mode);
    // A mesh choice is set before each of the two commands. Without it the -1 expected afterwards
    // could be left over from earlier, and the check would prove nothing.
    scene.SetCurrentChoice(1);
    Trigger(kCmdSelectAllInMode);
    // Looks at the elements of the current mode only. A mesh with none of them would pass as
    // wholly selected, so the check relies on the cube having vertices, edges and faces.
    const auto allSelected = [mode](CsgMesh* mesh) {
      bool all = true;
      if (mode == 2)
        for (CdnVertex* v : mesh->GetVertices())
          all = all && v->selected;
      if (mode == 4)
        for (CdnEdge* e : mesh->GetEdges())
          all = all && e->selected;
      if (mode == 8)
        for (CdnFace* f : mesh->GetFaces())
          all = all && f->selected;
      return all;
    };
    EXPECT_TRUE(allSelected(cube));
    EXPECT_FALSE(allSelected(other));
    if (mode == 8) {
      EXPECT_GT(cube->GetSelectedFaceDrawer().GetCount(), 0);
    }
    EXPECT_EQ(scene.GetCurrentChoice(), -1);
    scene.SetCurrentChoice(1);
    Trigger(kCmdDeselectAllInMode);
    // Checked in each of the modes: after Deselect All no face may be left in the drawing, even
    // where vertices or edges were what was selected.
    EXPECT_EQ(cube->GetSelectedFaceDrawer().GetCount(), 0);
    EXPECT_EQ(scene.GetCurrentChoice(), -1);
    scene.SetSelectionMode(16);
  }
}

// Delete takes the selected faces of a selected mesh whatever marks its
// records carry: a mesh as opened has every stamp equal to the mesh's, which
// refused every face, so that Delete only cleared their selection. No vertex
// is left without an edge.
TEST_F(CfcUnboundWindow, DeleteTakesTheSelectedFacesOfAMeshAsOpened) {
  auto* cube = new CsgCube(2.0f, 1, 1, 1);
  kernel->Kernel().SceneGraph().AddObject(cube, false, false);
  CdnTopoMesh& topo = cube->GetTopoMesh();
  // The second round goes on with the cube as the first left it, two faces short. This is why the
  // face count is read again in each round and must still be at least 2.
  for (const std::int32_t stamp : {0, 7}) {
    SCOPED_TRACE(stamp);
    topo.stamp = stamp;
    // Vertices, edges and faces all get the mesh's own stamp, which is the state that has to be
    // told apart from faces already dealt with. Two different values show that the outcome does
    // not hang on the number itself.
    for (CdnVertex* v : cube->GetVertices())
      v->stamp = stamp;
    for (CdnEdge* e : cube->GetEdges())
      e->stamp = stamp;
    for (CdnFace* f : cube->GetFaces())
      f->stamp = stamp;
    const int before = cube->GetFaceCount();
    ASSERT_GE(before, 2);
    Select({cube});
    cube->SelectFace(0, true);
    cube->SelectFace(1, true);
    Trigger(kCmdDelete);
    EXPECT_EQ(cube->GetFaceCount(), before - 2);
    EXPECT_FALSE(cube->HasSelectedFaces());
    // Deleting faces must also remove the vertices that only they used. A vertex without half
    // edges would be such a leftover.
    for (CdnVertex* v : cube->GetVertices())
      EXPECT_FALSE(v->halfEdges.empty());
  }
}

TEST_F(CfcUnboundWindow, ShowHideUndoTfAndCameraDevice) {
  CsgLocator* a = AddPoint({0, 0, 0});
  CsgLocator* b = AddPoint({1, 0, 0});
  CsgLocator* c = AddPoint({2, 0, 0});
  for (CsgLocator* n : {a, b, c})
    n->SetHideable(true);
  Select({a, b});
  kernel->Scene().SetSelectionMode(32);
  // The command decides for the whole selection: when all the selected nodes are shown it hides
  // them, and when at least one is hidden it shows them all. It does not flip each node for
  // itself, as the mixed case below makes plain.
  Trigger(100078);  // two shown: hidden
  EXPECT_FALSE(a->IsShown());
  EXPECT_FALSE(b->IsShown());
  b->SetShown(true);
  Trigger(100078);  // mixed: shown
  EXPECT_TRUE(a->IsShown());
  EXPECT_TRUE(b->IsShown());
  // The point c is outside the selection and was shown until now, so its hiding is what this
  // command adds.
  Trigger(100079);  // only the selection
  EXPECT_FALSE(c->IsShown());
  EXPECT_TRUE(a->IsShown());
  kernel->Scene().SetSelectionMode(128);
  // The command depends on the selection mode as well as on the selection: the same two points are
  // still selected, yet mode 128 greys it.
  EXPECT_FALSE(handler->IsCommandEnabled(100078, -1));
  kernel->Scene().SetSelectionMode(32);

  // Undo and redo of the selection step.
  Trigger(100074);
  // One undo is enough to reach the selection step, although show and hide commands ran after it.
  // Those commands thus leave no undo step of their own on top.
  EXPECT_FALSE(b->IsSelected());
  Trigger(100075);
  EXPECT_TRUE(b->IsSelected());

  // Photos: the "tf" flag and the default camera device.
  QTemporaryDir dir;
  std::vector<CdnString> files;
  for (const char* name : {"a.jpg", "b.jpg"}) {
    QImage image(32, 24, QImage::Format_RGB32);
    image.fill(Qt::gray);
    ASSERT_TRUE(image.save(dir.filePath(QString::fromLatin1(name)), "JPEG"));
    files.emplace_back(dir.filePath(QString::fromLatin1(name)));
  }
  ASSERT_TRUE(handler->LoadPhotos(files, 0, -1, CdnString(QStringLiteral("Camera Device")), 49.1343));
  std::vector<std::int32_t> shots;
  for (auto it = db->GetShotIterator(); !it.IsDone(); it.Next())
    shots.push_back(it.CurrentId());
  db->GetShot(shots[1])->SetTfFlag(false);
  kernel->Main().SelectOnly(shots[0]);
  kernel->Main().AddToSelection(shots[1]);
  const bool firstChecked = handler->IsCommandChecked(100129, -1);
  Trigger(100129);
  // The flags still differ after the command, so it cannot have given both photos one common
  // value. The check mark in the menu has to change along with them.
  EXPECT_NE(db->GetShot(shots[0])->GetTfFlag(), db->GetShot(shots[1])->GetTfFlag());
  EXPECT_NE(handler->IsCommandChecked(100129, -1), firstChecked);

  // The ids known beforehand, so that only new devices are counted. Each run of the command adds a
  // device of its own, even when one with the same values is already there.
  std::set<std::int32_t> before;
  for (auto it = db->GetCameraDeviceIterator(); !it.IsDone(); it.Next())
    before.insert(it.CurrentId());
  Trigger(100119);
  Trigger(100119);
  int added = 0;
  for (auto it = db->GetCameraDeviceIterator(); !it.IsDone(); it.Next()) {
    if (before.count(it.CurrentId())) continue;
    ++added;
    EXPECT_TRUE(it.Current()->GetName().ToQString().startsWith(QStringLiteral("Camera Device")));
    EXPECT_NEAR(it.Current()->GetFocalLength(), 49.1343, 1e-6);
  }
  EXPECT_EQ(added, 2);
}

// Command 100080 leaves the editor without a selected tool. The bookmark and selection set
// commands stay enabled all the same, so they have to cope with finding no tool to do the work.
TEST_F(CfcUnboundWindow, ToolClassesTheControllerLacksAndBookmarks) {
  Trigger(100080);
  EXPECT_EQ(controller->GetSelectedTool(), nullptr);
  EXPECT_FALSE(handler->IsCommandEnabled(100146, -1));  // "Exit Tool" sees no tool
  // The bookmark commands do nothing without a bookmark tool.
  CsgLocator* a = AddPoint({0, 0, 0});
  Select({a});
  Trigger(CfckFacetorKernel::kCmdStoreSelectionSet, 1);
  // Clears the selection first, so that a set wrongly restored would show as the point being
  // selected again.
  kernel->Kernel().SceneGraph().ResetObjectsSelection();
  Trigger(CfckFacetorKernel::kCmdRestoreSelectionSet, 1);
  EXPECT_FALSE(a->IsSelected());
  // 100134 with a view: the camera rotation goes back to zero.
  window->GetView()->GetCamera()->GetTransform().SetRotation({0.3, 0.2, 0.1});
  handler->ExecuteCommand(100134, -1);
  EXPECT_EQ(window->GetView()->GetCamera()->GetTransform().GetRotation(), CdnVect3<double>(0, 0, 0));
}

// Uses the tool without the controller, with room for three camera bookmarks. Camera bookmarks
// count from 0 and selection sets from 1 to 5. Numbers outside these ranges are ignored when
// storing and give false when restoring.
TEST_F(CfcUnboundWindow, BookmarkToolOnItsOwn) {
  CfcBookmarkTool tool(3);
  tool.SetEditor(window->GetEditorContext());
  Cfc3DView* view = window->GetView();
  view->GetCamera()->GetTransform().SetTranslation({1, 2, 3});
  tool.StoreCameraBookmark(1, view);
  tool.StoreCameraBookmark(7, view);  // outside the list
  EXPECT_TRUE(tool.GetCameraBookmark(1).set);
  EXPECT_FALSE(tool.GetCameraBookmark(0).set);
  view->GetCamera()->GetTransform().SetTranslation({9, 9, 9});
  // The view flies to the bookmark.
  tool.GoToCameraBookmark(1, nullptr);
  EXPECT_TRUE(CfcViewTransition::Get().IsRunning());
  // The flight only moves the camera once the event loop runs. Directly after the call the camera
  // is still where it was, and the bookmark's place is reached after the wait.
  EXPECT_EQ(view->GetCamera()->GetTransform().GetTranslation(), CdnVect3<double>(9, 9, 9));
  EXPECT_TRUE(QTest::qWaitFor([] { return !CfcViewTransition::Get().IsRunning(); }, kHangGuardMs));
  EXPECT_NEAR((view->GetCamera()->GetTransform().GetTranslation() - CdnVect3<double>(1, 2, 3)).Length(), 0.0, 1e-9);

  CsgLocator* a = AddPoint({0, 0, 0});
  CsgLocator* b = AddPoint({1, 0, 0});
  Select({a, b});
  kernel->Scene().SetSelectionMode(32);
  for (int set = 1; set <= 5; ++set)
    tool.StoreSelectionSet(set);
  tool.StoreSelectionSet(6);
  EXPECT_EQ(tool.GetSelectionSet(5).nodes.size(), 2u);
  kernel->Kernel().SceneGraph().ResetObjectsSelection();
  // The stored sets still name the deleted point. Restoring has to find the nodes anew and leave
  // out those that no longer exist.
  kernel->Kernel().SceneGraph().DeleteObject(b->GetId());  // vanished: skipped
  kernel->Scene().SetSelectionMode(16);
  EXPECT_TRUE(tool.RestoreSelectionSet(3));
  // A set keeps the selection mode it was stored in. The scene was put into mode 16 just before,
  // so the 32 can only come from the set.
  EXPECT_EQ(kernel->Scene().GetSelectionMode(), 32);
  EXPECT_TRUE(a->IsSelected());
  EXPECT_FALSE(tool.RestoreSelectionSet(0));
  tool.ClearSelectionSet(3);
  EXPECT_TRUE(tool.GetSelectionSet(3).nodes.empty());
}

// With the catcher as handler of both schemes the pages do not reach a browser, and the addresses
// can be read back. The two configured pages come from the settings at each run of their command,
// so a value changed between two runs takes effect without a restart.
TEST_F(CfcUnboundWindow, WebPagesOpenTheirConfiguredAddresses) {
  UnboundUrlCatcher catcher;
  QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "Catch");
  QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "Catch");
  UnboundTestSetting(QStringLiteral("ADT_CONFIG"), QStringLiteral("WebPages/PatchPage"), QString());
  UnboundTestSetting(QStringLiteral("ADT_CONFIG"), QStringLiteral("WebPages/ProductCenter"), QString());
  handler->ExecuteCommand(100112, -1);  // empty address: nothing opens
  handler->ExecuteCommand(100116, -1);
  EXPECT_TRUE(catcher.urls.isEmpty());
  UnboundTestSetting(QStringLiteral("ADT_CONFIG"), QStringLiteral("WebPages/PatchPage"),
                     QStringLiteral("https://patch.example"));
  UnboundTestSetting(QStringLiteral("ADT_CONFIG"), QStringLiteral("WebPages/ProductCenter"),
                     QStringLiteral("https://product.example/page"));
  // The four commands fill the list in this order: the patch page, the product page, then the two
  // pages that come with the program.
  handler->ExecuteCommand(100112, -1);
  Trigger(100116);
  handler->ExecuteCommand(100113, -1);
  handler->ExecuteCommand(100114, -1);
  ASSERT_EQ(catcher.urls.size(), 4);
  EXPECT_TRUE(
      catcher.urls[0].toString().startsWith(QStringLiteral("https://patch.example/patches/index.php?pr=fc&ve=")));
  EXPECT_EQ(catcher.urls[1].toString(), QStringLiteral("https://product.example/page"));
  EXPECT_TRUE(catcher.urls[2].toString().endsWith(QStringLiteral("/Start/rez-v3d.html")));
  EXPECT_TRUE(catcher.urls[3].toString().endsWith(QStringLiteral("/Start/tutorials.html")));
  // The catcher lives on this test's stack, so both handlers must be taken away before it goes.
  QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
  QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
  UnboundTestSetting(QStringLiteral("ADT_CONFIG"), QStringLiteral("WebPages/PatchPage"), QString());
  UnboundTestSetting(QStringLiteral("ADT_CONFIG"), QStringLiteral("WebPages/ProductCenter"), QString());
}

// A wizard that records what the poll's follow-ups ask of it.
class UnboundPollWizard : public NullCommandWizard {
public:
  void ShowEditor() override { ++editorShown; }
  void ShowJobResult() override { ++results; }
  // Notes whether a client was ever asked for with leave to create one, and a later request
  // without it does not reset the note. It gives no client back, so the callers have to manage
  // without one.
  CkvVexholmWebBlackBox* GetCloudClient(bool create) override {
    created = created || create;
    return nullptr;
  }
  int editorShown = 0;
  int results = 0;
  bool created = false;
};

// Without hooks, an "error" record reports the error and gives the editor
// back through the wizard, a "done" one shows the wizard's result panel; the
// progress slot asks the wizard for its client.
TEST_F(CfcUnboundWindow, KeyPointFollowUpsAndProgressReachTheWizard) {
  UnboundPollWizard wizard;
  // Only a pointer to the local wizard is registered, so it has to be taken back at the end of the
  // test, before the wizard is destroyed.
  IfcCommandWizard::Register(&wizard);
  CfcCommandSlots& slots_ = CfcCommandSlots::Get();
  // Gives the status for one attribute and an empty text for the others, so this record carries no
  // message or stage.
  slots_.readAttribute = [](const std::string&, const std::string& attribute, const std::string&, std::string& value) {
    value = attribute == "KPStatus" ? "error" : "";
    return true;
  };
  QString text;
  auto answered = AnswerModal([&](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    if (!box) return false;
    text = box->windowTitle() + QLatin1Char('|') + box->text();
    box->accept();
    return true;
  });
  slots_.slotTimerKPCallback();
  EXPECT_EQ(*answered, 1);
  EXPECT_EQ(text, QStringLiteral("Tavelore Error|There was an error while computing Tavelore mesh"));
  EXPECT_EQ(wizard.editorShown, 1);
  slots_.OnSignalAddToProgressCurrent();
  EXPECT_TRUE(wizard.created);
  // "done": the wizard shows its result panel and the handler opens the
  // result (without cloud storage nothing opens).
  slots_.readAttribute = [](const std::string&, const std::string& attribute, const std::string&, std::string& value) {
    value = attribute == "KPStatus" ? "done" : "";
    return true;
  };
  slots_.slotTimerKPCallback();
  EXPECT_EQ(wizard.results, 1);
  // Still the one call from the error case: a finished job shows its result and does not give the
  // editor back.
  EXPECT_EQ(wizard.editorShown, 1);
  slots_.readAttribute = nullptr;
  IfcCommandWizard::Register(nullptr);
}

// An imported scene whose mesh numbers its corners from 0 comes in with the
// corners that name points, and one box names the file, the mesh and what
// was left out.
TEST_F(CfcUnboundWindow, ImportingAMeshWithCornersNamingNoPointSaysWhatWasLeftOut) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("böx.dni"));
  QByteArray text = "<?xml version=\"1.0\"?>\n<DNML v=\"1.4.10\">\n<SOBJ i=\"5\" n=\"Box\"><MESH>";
  // Walks round the unit square at z 0 and then at z 1. k = 1 gives (1, 0, 0), k = 2 gives (1, 1,
  // 0), k = 3 gives (0, 1, 0), and k = 4 starts again at (0, 0, 1).
  for (int k = 0; k < 8; ++k)
    text += QStringLiteral("<V x=\"%1\" y=\"%2\" z=\"%3\"/>").arg((k + 1) / 2 % 2).arg(k / 2 % 2).arg(k / 4).toUtf8();
  // The reader counts points from 1, so 0 names none. The first, third and fifth faces contain a 0
  // and lose that one corner, which leaves them as triangles. The other three keep their four
  // corners.
  for (const char* corners : {"0 3 2 1", "4 5 6 7", "0 1 5 4", "2 3 7 6", "3 0 4 7", "1 2 6 5"})
    text += QByteArray("<F v=\"") + corners + "\"/>";
  // A material group that also names a face past the six.
  text += "<MG m=\"0\" f=\"2 9\"/></MESH></SOBJ>\n";
  // A compact mesh whose file the project does not name.
  text += "<SOBJ i=\"6\" n=\"Far\"><CMESH xrefid=\"elsewhere\" q=\"1\"/></SOBJ>\n</DNML>\n";
  {
    // The block closes the file, and so writes it out, before the import reads it.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
  }
  std::set<CdnEntity*> before;
  for (auto it = db->GetEntityIterator(); !it.IsDone(); it.Next())
    before.insert(it.Current());
  QStringList shown;
  QTimer closer;
  // Unlike a single answer this timer keeps running and closes each message box that comes up,
  // keeping its text. A second box would therefore lengthen the list and not block the test.
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      shown << box->text();
      box->accept();
    }
  });
  closer.start(20);
  CfcSceneContentCommands::SetImportFileChooser([path] { return path; });
  QMetaObject::invokeMethod(&CfcCommandSlots::Get(), "importObject");
  CfcSceneContentCommands::SetImportFileChooser(nullptr);
  closer.stop();
  ASSERT_EQ(shown.size(), 1) << shown.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(shown[0].startsWith(path + QStringLiteral("\n\nPart of the 3D content of this file is damaged")))
      << shown[0].toStdString();
  EXPECT_TRUE(shown[0].contains(
      QStringLiteral("mesh \"Box\": 3 of 6 faces lost corners that name no point of the mesh (face 1: point 0 of 8, "
                     "face 3: point 0 of 8, face 5: point 0 of 8)")))
      << shown[0].toStdString();
  EXPECT_TRUE(
      shown[0].contains(QStringLiteral("mesh \"Box\": material group 1: 1 of 2 face numbers name no face of "
                                       "the mesh and were left out (face 9 of 6)")))
      << shown[0].toStdString();
  EXPECT_TRUE(shown[0].contains(
      QStringLiteral("compact mesh \"Far\": it names no mesh file of the project (\"elsewhere\") and was left out")))
      << shown[0].toStdString();
  std::vector<CsgMesh*> added;
  for (auto it = db->GetEntityIterator(); !it.IsDone(); it.Next())
    if (!before.count(it.Current()))
      if (auto* mesh = dynamic_cast<CsgMesh*>(it.Current())) added.push_back(mesh);
  // One mesh for two in the file: the compact mesh is reported and not added as an empty node.
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0]->GetFaceCount(), 6);
  // The faces name the points 1 to 7 and never the eighth, so that one does not come into the
  // mesh. No face is lost, since a triangle is left of each damaged one.
  EXPECT_EQ(added[0]->GetVertices().size(), 7u);
}

// An OBJ file is read by the program's own OBJ reader into one mesh node,
// named after the file, and only that node is selected afterwards.
TEST_F(CfcUnboundWindow, ImportingAnObjFileSelectsItsMeshOnly) {
  auto* cube = new CsgCube(2.0f, 1, 1, 1);
  kernel->Kernel().SceneGraph().AddObject(cube, false, false);
  Select({cube});
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("quad.obj"));
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Two triangles share the diagonal from point 1 to point 3, so four points have to come out
    // and not six. The material file named in the first line is never written, and the mesh has to
    // be read without it.
    file.write(
        "mtllib quad.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
        "usemtl skin\nf 1/1 2/2 3/3\nf 1/1 3/3 4/4\n");
  }
  std::set<CdnEntity*> before;
  for (auto it = db->GetEntityIterator(); !it.IsDone(); it.Next())
    before.insert(it.Current());
  CfcSceneContentCommands::SetImportFileChooser([path] { return path; });
  QMetaObject::invokeMethod(&CfcCommandSlots::Get(), "importObject");
  CfcSceneContentCommands::SetImportFileChooser(nullptr);
  std::vector<CsgMesh*> added;
  int selected = 0;
  for (auto it = db->GetEntityIterator(); !it.IsDone(); it.Next()) {
    if (!before.count(it.Current()))
      if (auto* mesh = dynamic_cast<CsgMesh*>(it.Current())) added.push_back(mesh);
    if (it.Current()->IsSelected() && dynamic_cast<CsgTransformed*>(it.Current())) ++selected;
  }
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0]->GetName().ToQString(), QStringLiteral("quad"));
  EXPECT_EQ(added[0]->GetTopoMesh().faces.size(), 2u);
  EXPECT_EQ(added[0]->GetTopoMesh().vertices.size(), 4u);
  // While importing, the scene gathers the new nodes under a group. Once the import is over the
  // node must stand on its own and the scene must have let go of the group.
  EXPECT_EQ(added[0]->GetParent(), nullptr);  // the import group is gone
  EXPECT_TRUE(added[0]->IsSelected());
  EXPECT_FALSE(cube->IsSelected());
  EXPECT_EQ(selected, 1);
  EXPECT_EQ(kernel->Scene().GetImportGroup(), nullptr);
}

// A photo left without a camera gets one from the scene during an import;
// the camera is gathered with the imported nodes and selected with them.
TEST_F(CfcUnboundWindow, APhotoWithoutCameraGetsOneSelectedWithTheImport) {
  QTemporaryDir dir;
  ASSERT_TRUE(LoadGrayPhoto(dir));
  const std::int32_t shot = db->GetShotIterator().CurrentId();
  CsgCamera* own = FindCameraOfShot(shot, *db);
  ASSERT_NE(own, nullptr);
  // RemoveEntity gives back the entity it took out, and the caller then has to delete it.
  delete db->RemoveEntity(own->GetId(), false);
  ASSERT_EQ(FindCameraOfShot(shot, *db), nullptr);
  const QString path = dir.filePath(QStringLiteral("tri.obj"));
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("v 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl a\nf 1 2 3\n");
  }
  CfcSceneContentCommands::SetImportFileChooser([path] { return path; });
  QMetaObject::invokeMethod(&CfcCommandSlots::Get(), "importObject");
  CfcSceneContentCommands::SetImportFileChooser(nullptr);
  CsgCamera* made = FindCameraOfShot(shot, *db);
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->IsSelected());
  // The new camera passed through the import group like the mesh and must have been taken out of
  // it in the same way.
  EXPECT_EQ(made->GetParent(), nullptr);
  int selectedMeshes = 0;
  for (auto it = db->GetEntityIterator(); !it.IsDone(); it.Next())
    if (it.Current()->IsSelected() && dynamic_cast<CsgMesh*>(it.Current())) ++selectedMeshes;
  EXPECT_EQ(selectedMeshes, 1);
  EXPECT_EQ(kernel->Scene().GetImportGroup(), nullptr);
}

// A wizard whose cloud client is a real one without a project: the
// deletion has nothing to remove.
class DeletionWizard : public NullCommandWizard {
public:
  // Lends out the member when withClient is set, so the wizard must live for as long as a caller
  // may use the client.
  CkvVexholmWebBlackBox* GetCloudClient(bool) override { return withClient ? &client : nullptr; }
  bool withClient = true;
  CkvVexholmWebBlackBox client{nullptr, nullptr};
};

// Deleting the project from the server makes the mesh's cloud copy stale:
// its synchronised flag is cleared once the confirmed deletion ran, and
// left as it was when refused or without a cloud client.
TEST_F(CfcUnboundWindow, DeleteFromServerClearsTheMeshSynchronisedFlag) {
  auto* mesh = new CsgCompactMesh;
  kernel->Kernel().SceneGraph().AddObject(mesh, true, false);
  // The scene has taken this mesh as its compact mesh, and that is the one whose flag the deletion
  // clears. Without this the rows below would watch the wrong mesh.
  ASSERT_EQ(kernel->Scene().GetCompactMesh(), mesh);
  DeletionWizard wizard;
  IfcCommandWizard::Register(&wizard);
  // True has the question asked. A false left over from an earlier run would answer it without a
  // box, and the callback would have nothing to click.
  UnboundTestSetting(QStringLiteral("ADT_UI"), QStringLiteral("DoNotShowAgain/deleteProjectConfirm"), true);
  // The rows are a refusal, a confirmation without a client and a confirmation with one. Only the
  // last clears the flag, so both the answer and the client are needed.
  const struct {
    bool confirm, withClient, synchronisedAfter;
  } rows[] = {{false, true, true}, {true, false, true}, {true, true, false}};
  for (const auto& row : rows) {
    // Set again for each row, so that a row does not inherit the outcome of the one before.
    mesh->SetSynchronised(true);
    wizard.withClient = row.withClient;
    QString title;
    auto answered = AnswerModal([&](QWidget* w) {
      auto* box = dynamic_cast<CkvMsDNSA*>(w);
      if (!box) return false;
      title = box->windowTitle();
      (row.confirm ? box->GetProceedButton() : box->GetGoBackButton())->click();
      return true;
    });
    Trigger(100073);
    EXPECT_EQ(*answered, 1) << row.confirm << row.withClient;
    EXPECT_EQ(title, QStringLiteral("Delete project Confirmation"));
    EXPECT_EQ(mesh->IsSynchronised(), row.synchronisedAfter) << row.confirm << row.withClient;
  }
  IfcCommandWizard::Register(nullptr);
}

// The view commands without a menu binding: layouts, the fit on the photo,
// the strip of the selected point's photos, the steps along the line of
// sight and the face view.
TEST_F(CfcUnboundWindow, ViewCommandsReachTheirTargets) {
  Cfc3DView* view = window->GetView();
  for (std::int32_t id : {100036, 100037, 100038, 100039}) {
    Trigger(id);
    EXPECT_TRUE(GetViewSplitter()->IsMainViewportVisible()) << id;
  }
  // A point marked in no photo offers no photo list.
  CsgLocator* a = AddPoint({0, 0, 0});
  Select({a});
  EXPECT_FALSE(handler->IsCommandEnabled(100139, -1));
  CfcThumbnailsView* strip = view->GetThumbnailsView();
  ASSERT_NE(strip, nullptr);
  // Run directly although it is disabled. The command's check mark follows the filter of the photo
  // strip, so setting the filter back to 0 by hand also takes the mark away.
  handler->ExecuteCommand(100139, -1);
  EXPECT_EQ(strip->GetPhotoFilter(), 3);
  EXPECT_TRUE(handler->IsCommandChecked(100139, -1));
  strip->SetPhotoFilter(0);
  EXPECT_FALSE(handler->IsCommandChecked(100139, -1));
  // Off a photo: no steps, no photo fit.
  EXPECT_FALSE(handler->IsCommandEnabled(100042, -1));
  EXPECT_FALSE(handler->IsCommandEnabled(100098, -1));
  // Both step commands are run with no photo in the view and have to return without doing anything
  // that needs one.
  handler->ExecuteCommand(100042, -1);
  handler->ExecuteCommand(100043, -1);
  // The face view looks at the selected face of a mesh against its normal.
  auto* cube = new CsgCube(2.0f, 1, 1, 1);
  kernel->Kernel().SceneGraph().AddObject(cube, false, false);
  Select({cube});
  EXPECT_TRUE(handler->IsCommandEnabled(100102, -1));
  kernel->Scene().SetSelectionMode(8);
  cube->GetFaces()[0]->selected = 1;
  // From aside: the view ends as far from the face's centre as it was,
  // looking at it.
  view->GetCamera()->GetTransform().SetTranslation({4, 1, 8});
  const CdnVect3<double> before = view->GetCamera()->GetTransform().GetTranslation();
  // The face's centre is in the mesh's own coordinates and the camera's place in the world's, so
  // it is converted before the two are compared.
  const CdnVect3<double> centre = cube->PointToWorld(cube->GetFaces()[0]->GetCenter());
  Trigger(100102);
  const CdnVect3<double> after = view->GetCamera()->GetTransform().GetTranslation();
  EXPECT_NE(after, before);
  EXPECT_NEAR((after - centre).Length(), (before - centre).Length(), 1e-9);
  EXPECT_NEAR((view->GetCamera()->GetTargetPoint() - centre).Length(), 0.0, 1e-9);
}

}  // namespace

#include "CfcUnboundCommandsTest.moc"

// Saves five photos with marked points, opens the project again and reads each photo's status from
// the strip. The strip thus has to work it out from the loaded markers, not from anything gathered
// while the points were added.
TEST_F(CfcUnboundWindow, AnOpenedProjectGivesTheStripEachPhotosStitchStatus) {
  QTemporaryDir dir;
  std::vector<CdnString> paths;
  for (int i = 0; i < 5; ++i) {
    QImage photo(32, 24, QImage::Format_RGB32);
    photo.fill(Qt::gray);
    const QString path = dir.filePath(QStringLiteral("p%1.jpg").arg(i));
    ASSERT_TRUE(photo.save(path, "JPEG"));
    paths.push_back(CdnString(path));
  }
  ASSERT_TRUE(handler->LoadPhotos(paths, 0, -1, CdnString(QStringLiteral("Camera Device")), 49.1343));
  std::vector<std::int32_t> shots;
  for (auto it = db->GetShotIterator(); !it.IsDone(); it.Next())
    shots.push_back(it.CurrentId());
  ASSERT_EQ(shots.size(), 5u);
  // A point of the origin with markers in the photos listed (by index).
  const auto point = [&](std::int32_t origin, std::initializer_list<int> photos) {
    CsgLocator* node = AddPoint({0, 0, 0});
    node->GetLocator()->origin = origin;
    for (int photo : photos) {
      CdnMarker marker;
      marker.SetPosition2D(10 + photo, 10);
      marker.is3D = false;
      // Markers refer to the locator's id and not to the id of its node in the scene.
      db->AddMarker(marker, 4, 0, shots[photo], node->GetLocatorId());
    }
    db->GetMarkerDatabase().Sort();
  };
  for (int i = 0; i < 4; ++i)
    point(CdnLocator::UserMade, {0, 1, 2});
  point(CdnLocator::UserMade, {2, 3, 4});
  point(CdnLocator::AutoMatched, {3, 4, 0});  // not the user's
  point(CdnLocator::UserMade, {1, 3});        // seen in two photos only
  const QString path = dir.filePath(QStringLiteral("stitched.3dp"));
  ASSERT_TRUE(kernel->Main().SaveTo(CdnString(path), -1, nullptr, false));
  ASSERT_TRUE(handler->OpenProject(CdnString(path), false, false));
  db = kernel->Database();
  CfcThumbnailsView* strip = window->GetView()->GetThumbnailsView();
  ASSERT_NE(strip, nullptr);
  std::vector<int> status;
  for (auto it = db->GetShotIterator(); !it.IsDone(); it.Next())
    status.push_back(strip->GetShotMarkerStatus(it.CurrentId()));
  // Photos 0 to 2 share four of the user's points, and photo 2 has a fifth, which gives status 2.
  // Photos 3 and 4 have one point that counts and get 1. If the two excluded points counted, photo
  // 3 would have three.
  EXPECT_EQ(status, (std::vector<int>{2, 2, 2, 1, 1}));
}

// Publishing the calibration is all the test does to start the colouring. Each point without a
// colour gets the photo's colour at its marker, or the preferred point colour when no photo shows
// it, and a colour once given is kept.
TEST_F(CfcUnboundWindow, ACalibrationColoursEachPointOnceFromTheFirstPhotoThatShowsIt) {
  QTemporaryDir dir;
  // Left half blue, right half red, 400 x 300.
  QImage photo(400, 300, QImage::Format_RGB32);
  photo.fill(QColor(0, 0, 255));
  for (int y = 0; y < 300; ++y)
    for (int x = 200; x < 400; ++x)
      photo.setPixelColor(x, y, QColor(255, 0, 0));
  const QString path = dir.filePath(QStringLiteral("halves.png"));
  // PNG keeps the two colours exact, where JPEG could mix them.
  ASSERT_TRUE(photo.save(path, "PNG"));
  ASSERT_TRUE(handler->LoadPhotos({CdnString(path)}, 0, -1, CdnString(QStringLiteral("Camera Device")), 49.1343));
  const std::int32_t shot = db->GetShotIterator().CurrentId();
  const auto withMarker = [&](double x) {
    CsgLocator* node = AddPoint({0, 0, 0});
    CdnMarker marker;
    marker.SetPosition2D(x, 150);
    marker.is3D = false;
    db->AddMarker(marker, 4, 0, shot, node->GetLocatorId());
    db->GetMarkerDatabase().Sort();
    return node;
  };
  // The halves meet at x 200, so the marker at 60 is well inside the blue half and the one at 330
  // well inside the red one.
  CsgLocator* left = withMarker(60);
  CsgLocator* right = withMarker(330);
  CsgLocator* unseen = AddPoint({1, 0, 0});
  CsgLocator* coloured = withMarker(60);
  coloured->GetLocator()->hasColour = true;
  // The locator stores its colour with blue first, while the node's colour is read as red, green
  // and blue. The bytes 10, 20, 30 are thus expected as 30, 20, 10.
  const std::uint8_t own[3] = {10, 20, 30};  // blue, green, red
  std::copy(own, own + 3, coloured->GetLocator()->colour);
  CdnPreferences* preferences = window->GetEditorContext().Preferences();
  ASSERT_NE(preferences, nullptr);
  const CdnColour locatorColour = preferences->GetLocatorColor();

  CsgCalibrationNotifier calibrated;
  CdnPublisher::Publish(&calibrated);
  const auto rgb = [](const CsgLocator* node) {
    const CdnColor& c = node->GetColor();
    return std::array<int, 3>{c.red, c.green, c.blue};
  };
  // Allows a difference of up to 16 in each channel, so the check does not demand the exact pixel
  // value.
  const auto near = [](std::array<int, 3> got, std::array<int, 3> want) {
    for (int i = 0; i < 3; ++i)
      if (std::abs(got[i] - want[i]) > 16) return false;
    return true;
  };
  EXPECT_TRUE(near(rgb(left), {0, 0, 255})) << rgb(left)[0] << "," << rgb(left)[1] << "," << rgb(left)[2];
  EXPECT_TRUE(near(rgb(right), {255, 0, 0})) << rgb(right)[0] << "," << rgb(right)[1] << "," << rgb(right)[2];
  EXPECT_EQ(rgb(unseen), (std::array<int, 3>{locatorColour.red, locatorColour.green, locatorColour.blue}));
  EXPECT_EQ(rgb(coloured), (std::array<int, 3>{30, 20, 10}));
  // The point seen in no photo is marked as coloured too. Its preferred colour is therefore as
  // lasting as a sampled one.
  for (CsgLocator* node : {left, right, unseen, coloured})
    EXPECT_TRUE(node->GetLocator()->hasColour);
  EXPECT_EQ(right->GetLocator()->colour[2], right->GetColor().red);

  // Once: a point keeps its colour at the next calibration.
  right->GetLocator()->colour[2] = 7;
  CdnPublisher::Publish(&calibrated);
  EXPECT_EQ(right->GetColor().red, 7);
}

TEST_F(CfcUnboundWindow, ASaveWhosePhotoLeftTheTemporaryFoldersNamesItAsksAndNeverPointsThere) {
  const QString capture = GetTempDirectory(false).ToQString() + QStringLiteral("/gone-photo-capture");
  // This folder is not removed by itself as a QTemporaryDir is, so what an interrupted run left
  // behind is cleared first.
  QDir(capture).removeRecursively();
  ASSERT_TRUE(QDir().mkpath(capture));
  std::vector<CdnString> paths;
  for (const char* name : {"kept.jpg", "gone.jpg"}) {
    QImage photo(32, 24, QImage::Format_RGB32);
    photo.fill(Qt::gray);
    const QString path = capture + QLatin1Char('/') + QLatin1String(name);
    ASSERT_TRUE(photo.save(path, "JPEG"));
    paths.push_back(CdnString(path));
  }
  ASSERT_TRUE(IsInProgramTemporaryFolder(capture));
  ASSERT_TRUE(handler->LoadPhotos(paths, 0, -1, CdnString(QStringLiteral("Camera Device")), 49.1343));
  // Removed after loading, so the project still names a photo whose file is gone.
  ASSERT_TRUE(QFile::remove(capture + QStringLiteral("/gone.jpg")));
  QTemporaryDir dir;
  const QString project = dir.filePath(QStringLiteral("saved.3dp"));
  // Answers one question with the given button and keeps its text. A box without that button is
  // passed over, so the wrong kind of message is not clicked away unnoticed. The text pointer has
  // to stay valid until the box was answered.
  const auto answer = [](QMessageBox::StandardButton button, QString* text) {
    return AnswerModal([button, text](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (!box || !box->button(button)) return false;
      *text = box->text();
      box->button(button)->click();
      return true;
    });
  };
  // Refused: nothing is saved and nothing is said after the question.
  QString asked;
  auto answered = answer(QMessageBox::No, &asked);
  EXPECT_FALSE(handler->SaveProject(false, project, 1));
  EXPECT_EQ(*answered, 1);
  EXPECT_TRUE(asked.contains(QDir::toNativeSeparators(capture + QStringLiteral("/gone.jpg")))) << asked.toStdString();
  EXPECT_FALSE(asked.contains(QStringLiteral("kept.jpg")));
  EXPECT_FALSE(QFileInfo::exists(project));
  // Saved without it: every photo is named beside the project.
  answered = answer(QMessageBox::Yes, &asked);
  EXPECT_TRUE(handler->SaveProject(false, project, 1));
  EXPECT_EQ(*answered, 1);
  for (auto it = db->GetShotIterator(); !it.IsDone(); it.Next()) {
    const QString photo = it.Current()->GetImageFile().ToQString();
    EXPECT_FALSE(IsInProgramTemporaryFolder(photo)) << photo.toStdString();
    // This holds for the missing photo too: its entry names a place beside the project although no
    // file is there. Only the photo that still exists is copied, which is checked next.
    EXPECT_EQ(QFileInfo(photo).absolutePath(), QFileInfo(project).absolutePath()) << photo.toStdString();
  }
  EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("kept.jpg"))));
  QDir(capture).removeRecursively();
}

// A panorama project opened, saved twice and opened again through the
// project commands: the cube faces the panorama is shown by (written in the
// program's temporary folder) are not copied beside the project at a save,
// and the project keeps the panorama in its mosaic.
TEST_F(CfcUnboundWindow, APanoramaProjectSavedAndOpenedAgainGainsNoFilesAndKeepsItsMosaic) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString project = dir.filePath(QStringLiteral("hall.3dp"));
  const QString image = dir.filePath(QStringLiteral("pano.png"));
  QImage pano(64, 32, QImage::Format_RGB32);
  pano.fill(QColor(200, 120, 40));
  ASSERT_TRUE(pano.save(image, "PNG"));
  auto* device = new CdnCameraDevice;
  device->SetImageSize(64, 32);
  // The device goes in first, because the shot's camera refers to it by the id it gets here.
  const std::int32_t deviceId = db->AddCameraDevice(device, false);
  auto* shot = new CdnShot;
  shot->SetKind(ShotSpherical);
  shot->SetName(CdnString(u"Hall"));
  shot->SetImageFile(CdnString(image), ShotSpherical);
  shot->GetCamera().SetCameraDeviceId(deviceId);
  shot->GetCamera().SetFrameParam(shot->GetFirstFrame(), CdnCamParam());
  const std::int32_t old = db->AddShot(shot, false);
  auto* stitch = new CdnStitch;
  // A mosaic of one photo, linked to itself, so that computing the groups has an entry to work on.
  stitch->shots[old] = shot;
  stitch->links[old][old] = true;
  stitch->ComputeGroups();
  db->AddStitch(stitch, false);
  ASSERT_TRUE(handler->SaveProject(false, project, 1));
  // The faces go to the working folder: the default one, as at a start
  // without a chosen one.
  const CdnString working = GetTempDirectory(false);
  SetTempDirectory(CdnString(CjsDefaultTempFolder()));
  // Puts the folder back when the test ends in whatever way, as a failed assertion returns from
  // the middle of it.
  struct Restore {
    CdnString folder;
    ~Restore() { SetTempDirectory(folder); }
  } restore{working};
  // Names relative to the project's folder, with subfolders, sorted and joined into one text. Two
  // states can then be compared directly, and a failure prints both lists.
  const auto files = [&dir] {
    QStringList names;
    for (QDirIterator it(dir.path(), QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
         it.hasNext();)
      names << QDir(dir.path()).relativeFilePath(it.next());
    names.sort();
    return names.join(u',').toStdString();
  };
  // Looks the mosaic up afresh at each call and also checks that the photo it names still exists.
  // A mosaic whose entry points to a photo no longer in the database does not count.
  const auto inMosaic = [this] {
    CdnStitch* mosaic = db->GetStitch(kFirstElementId);
    if (!mosaic || mosaic->shots.size() != 1) return false;
    return db->GetShot(mosaic->shots.begin()->first) != nullptr;
  };
  ASSERT_TRUE(handler->OpenProject(CdnString(project), false, false));
  EXPECT_TRUE(inMosaic());
  ASSERT_TRUE(handler->SaveProject(false, project, 1));
  const std::string saved = files();
  ASSERT_TRUE(handler->SaveProject(false, project, 1));
  EXPECT_EQ(files(), saved) << "the second save";
  ASSERT_TRUE(handler->OpenProject(CdnString(project), false, false));
  EXPECT_TRUE(inMosaic()) << "opened again";
  ASSERT_TRUE(handler->SaveProject(false, project, 1));
  EXPECT_EQ(files(), saved) << "opened again and saved";
  int faces = 0;
  for (auto it = db->GetShotIterator(); !it.IsDone(); it.Next())
    faces += IsInProgramTemporaryFolder(it.Current()->GetImageFile().ToQString()) ? 1 : 0;
  // A cube has six faces. They are still named in the temporary folder after the saves, so saving
  // has neither copied them nor changed their paths.
  EXPECT_EQ(faces, 6) << "the faces are the program's, where it made them";
}

TEST_F(CfcUnboundWindow, LeavingTheSplitLayoutBringsTheViewsPhotoIntoTheStrip) {
  QTemporaryDir dir;
  std::vector<CdnString> paths;
  for (int i = 0; i < 30; ++i) {
    QImage photo(32, 24, QImage::Format_RGB32);
    photo.fill(Qt::gray);
    const QString path = dir.filePath(QStringLiteral("p%1.jpg").arg(i, 2, 10, QLatin1Char('0')));
    ASSERT_TRUE(photo.save(path, "JPEG"));
    paths.push_back(CdnString(path));
  }
  ASSERT_TRUE(handler->LoadPhotos(paths, 0, -1, CdnString(QStringLiteral("Camera Device")), 49.1343));
  std::int32_t last = -1;
  for (auto it = db->GetShotIterator(); !it.IsDone(); it.Next())
    last = it.CurrentId();
  Cfc3DView* view = window->GetView();
  CfcThumbnailsView* strip = view->GetThumbnailsView();
  ASSERT_NE(strip, nullptr);
  CsgCamera* camera = handler->FindSceneCameraOfShot(last);
  ASSERT_NE(camera, nullptr);
  view->BindShotCamera(camera);
  strip->Layout(view->width(), view->height());
  // The row has to be much longer than the strip. If it fitted, the last photo would be in sight
  // from the start and the check at the end would say nothing.
  ASSERT_GT(strip->GetRowWidth(), 2 * view->width()) << "a row longer than the strip";
  // Puts the row at its beginning, far from the last photo that the view is bound to, so the move
  // has to come from leaving the split.
  strip->ScrollRowTo(16);
  ASSERT_EQ(strip->GetRowOffset(), 16);
  GetViewSplitter()->SetSplitMode(false);
  // The row's end, where the last photo is, comes into the strip.
  EXPECT_LT(strip->GetRowOffset(), view->width() - strip->GetRowWidth() + view->width() / 2);
}

// The layout commands act on the splitter by their own rule: the vertical
// split gives the hidden main viewport back its initial handle width; the
// single view and the primary view only show it.
TEST_F(CfcUnboundWindow, LayoutCommandsShowTheMainViewportEachByItsRule) {
  CfcViewSplitter* splitter = GetViewSplitter();
  ASSERT_NE(splitter, nullptr);
  // The handle is set to 1 before each command, so an initial width of 1 would make a restored
  // handle look like an untouched one.
  ASSERT_GT(splitter->GetInitialHandleWidth(), 1);
  const struct {
    std::int32_t id;
    bool restoresHandle;
  } rows[] = {{100036, false}, {100037, true}, {100038, false}, {100039, false}};
  for (const auto& row : rows) {
    // Hides the viewport and narrows the handle before each command, so that a row cannot pass on
    // what the previous one set up.
    splitter->GetMainViewport()->hide();
    splitter->setHandleWidth(1);
    Trigger(row.id);
    EXPECT_TRUE(splitter->IsMainViewportVisible()) << row.id;
    EXPECT_EQ(splitter->handleWidth(), row.restoresHandle ? splitter->GetInitialHandleWidth() : 1) << row.id;
  }
  // A project stored with the vertical split applies the same layout.
  db->GetDocumentPreferences().SetString(CdnString(QStringLiteral("FC-SplitterLayout")),
                                         CdnString(QStringLiteral("SplitOnTwoVertically")));
  splitter->GetMainViewport()->hide();
  splitter->setHandleWidth(1);
  // Reads the layout from the document preferences just written, and has to show the viewport and
  // widen the handle as command 100037 does.
  handler->RestoreViewState(false);
  EXPECT_TRUE(splitter->IsMainViewportVisible());
  EXPECT_EQ(splitter->handleWidth(), splitter->GetInitialHandleWidth());
}

// Free camera: the view lets go of its photo's camera and looks through a
// new free camera.
TEST_F(CfcUnboundWindow, FreeCameraUnbindsThePhotoCamera) {
  QTemporaryDir dir;
  ASSERT_TRUE(LoadGrayPhoto(dir));
  Cfc3DView* view = window->GetView();
  CsgCamera* camera = handler->FindSceneCameraOfShot(db->GetShotIterator().CurrentId());
  ASSERT_NE(camera, nullptr);
  view->BindShotCamera(camera);
  ASSERT_EQ(view->GetShotCamera(), camera);
  handler->ExecuteCommand(100097, -1);
  EXPECT_EQ(view->GetShotCamera(), nullptr);
  ASSERT_NE(view->GetCamera(), nullptr);
  // A shot id of -1 marks a camera that belongs to no photo.
  EXPECT_EQ(view->GetCamera()->GetShotId(), -1);
  EXPECT_FALSE(view->IsOnShot());
}

// Look at Selected in a free view turns the view camera towards the
// selected mesh, whether or not a photo camera was ever bound.
TEST_F(CfcUnboundWindow, LookAtSelectedTurnsAFreeViewTowardsTheSelection) {
  Cfc3DView* view = window->GetView();
  // Starts from a view without a photo camera, so the command has only the view's own camera to
  // turn.
  view->ResetView();
  ASSERT_EQ(view->GetShotCamera(), nullptr);
  auto* cube = new CsgCube(1.0f, 1, 1, 1);
  cube->GetTransform().SetTranslation({6.0, 0.0, 0.0});
  kernel->Kernel().SceneGraph().AddObject(cube, false, false);
  Select({cube});
  const CdnVect3<double> eye = view->GetCamera()->PointToWorld({0, 0, 0});
  Trigger(100099);
  // A camera looks along its negative z axis, so this is the line of sight in the world.
  CdnVect3<double> forward = view->GetCamera()->DirectionToWorld({0, 0, -1});
  CdnVect3<double> towards = CdnVect3<double>(6.0, 0.0, 0.0) - eye;
  forward = forward / forward.Length();
  towards = towards / towards.Length();
  // Both vectors have length 1, so the product is the cosine of the angle between them. Above
  // 0.999 they are less than about 2.6 degrees apart.
  EXPECT_GT(forward.Dot(towards), 0.999);
}
