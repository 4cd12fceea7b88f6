// The command handler's table: enabled and checked rules before a project
// and in a real editor window (xvfb-run), the tool and navigation commands,
// the selection filter and the display toggles.
#include "QtTestSupport.h"
#include "commands/tests/EditorWindowFixture.h"

#include "commands/CdnFileWatcher.h"
#include "commands/CdnQFeedback.h"
#include "commands/CfcCommandHandler.h"
#include "commands/CfcCommandTable.h"
#include "commands/CfcProjectInfoDlg.h"
#include "commands/CfcProjectSync.h"
#include "commands/CfcKeyPointJob.h"
#include "commands/CfcMeshControlDlg.h"
#include "commands/CfcMovieRenderer.h"
#include "commands/CfcSilenceableQuestion.h"
#include "commands/CkvDisplaySubMenu.h"
#include "commands/IfcCommandWizard.h"
#include "cloud/standin/CloudStandIn.h"
#include "cloud/storage/CkvCloudConnection.h"
#include "commands/CkvNoElementPopup.h"
#include "database/elements/CdnKeyFrame.h"
#include "database/elements/CdnShot.h"
#include "database/elements/CdnStitch.h"
#include "database/elements/CdnDatabase.h"
#include "database/io/CdnReferencedFile.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "framework/qt/CdnApplication.h"
#include "editor/CfcCommandIds.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcScene.h"
#include "editor/CfcThumbnailsView.h"
#include "editor/CfcViewSplitter.h"
#include "editor/CfcMenuBar.h"
#include "editor/CfcPrefDialog.h"
#include "editor/CfcPrefPages.h"
#include "framework/qt/CdnQMenus.h"
#include "framework/qt/CdnQToolButton.h"
#include "framework/qt/CdnQValueWidgets.h"
#include "database/elements/CdnXreference.h"
#include "scenegraph/meshes/CsgCompactMesh.h"
#include "scenegraph/meshes/CsgMesh.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/nodes/CsgNotifiers.h"
#include "framework/qt/CdnPreferencesPort.h"
#include "geometry/camera/CdnCamParam.h"
#include "imaging/model/CdnImageT.h"
#include "kernel/animation/CdnAnimationKernel.h"
#include "kernel/calibration/CdnCalibrationKernel.h"
#include "kernel/app/CfckFacetorKernel.h"
#include "kernel/base/CdnPreferencesKernelPort.h"
#include "kernel/main/CdnProjectFileCheck.h"
#include "preferences/CdnPreferences.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/drawing/CsgMaterial.h"
#include "scenegraph/drawing/CsgSplatDraw.h"
#include "scenegraph/drawing/CsgTexture.h"
#include "tools/CfcTool.h"
#include "tools/CfcToolController.h"
#include "tools/CfcTools.h"
#include "toolcore/CfcViewTransition.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtGui/QImage>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QSlider>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QProgressDialog>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <functional>
#include <map>
#include <typeinfo>

using namespace zp;

namespace {

struct IdSub {
  std::int32_t id;
  std::int32_t sub;
};

// Entries offered before any project exists.
const IdSub kAlwaysEnabled[] = {{100000, -1}, {100024, -1}, {100025, -1}, {100026, -1}, {100027, -1}, {100028, -1},
                                {100029, -1}, {100030, -1}, {100031, -1}, {100061, -1}, {100062, -1}, {100066, -1},
                                {100073, -1}, {100091, -1}, {100111, -1}, {100118, -1}, {100136, -1}, {100147, -1},
                                {100155, -1}, {100160, -1}, {100161, -1}, {100163, -1}};
// Entries of the workflow evaluation: off without kernel, viewport, scene
// and tool controller.
const IdSub kWorkflow[] = {{100021, 0},
                           {100021, 9},
                           {100095, -1},
                           {100103, -1},
                           {100104, -1},
                           {100105, -1},
                           {100106, -1},
                           {100107, -1},
                           {100115, -1},
                           {100150, -1},
                           {100151, -1},
                           {CfckFacetorKernel::kCmdToolChoice, 100034},
                           {CfckFacetorKernel::kCmdSelectionFilter, 1},
                           {CfckFacetorKernel::kCmdSelectionFilter, 11}};

TEST(CfcCommandHandlerBeforeProject, AlwaysEnabledEntriesStayOnAndTheRestIsOff) {
  TestApp();
  CfcCommandHandler handler;
  for (const IdSub& c : kAlwaysEnabled)
    EXPECT_TRUE(handler.IsCommandEnabled(c.id, c.sub)) << c.id;
  for (const IdSub& c : kWorkflow) {
    EXPECT_FALSE(handler.IsCommandEnabled(c.id, c.sub)) << c.id << "/" << c.sub;
    EXPECT_FALSE(handler.IsCommandChecked(c.id, c.sub)) << c.id << "/" << c.sub;
  }
  EXPECT_FALSE(handler.IsCommandEnabled(100072, -1));  // never offered
  EXPECT_FALSE(handler.IsCommandEnabled(100159, -1));
  EXPECT_FALSE(handler.IsCommandEnabled(123456, -1));
  // Unknown ids and rows without their target object run only the tail.
  EXPECT_FALSE(handler.ExecuteCommand(123456, -1));
  EXPECT_FALSE(handler.ExecuteCommand(100103, -1));
  EXPECT_FALSE(handler.ExecuteCommand(CfckFacetorKernel::kCmdSelectionFilter, 10));
}

TEST(CfcCommandTable, SelectionFilterValuesAndTicks) {
  const struct {
    std::int32_t sub, value;
  } writes[] = {{1, 8}, {4, 32}, {7, 512}, {8, 1024}, {9, 2048}, {10, 3112}, {11, -1}, {0, -1}, {42, -1}, {-1, -1}};
  for (const auto& w : writes)
    EXPECT_EQ(SelectionFilterForSub(w.sub), w.value) << w.sub;

  const struct {
    std::int32_t sub, filter;
    bool checked;
  } ticks[] = {{1, 8, true},      {1, 40, false},   {4, 32, true},     {7, 512, true}, {8, 1024, true},
               {9, 2048, true},   {10, 3112, true}, {10, 1064, true},  // distance bit clear still ticks
               {10, 1576, false},                                      // cameras bit set
               {10, 40, false},   {11, -1, true},   {11, 3112, false}, {2, 8, false}};
  for (const auto& t : ticks)
    EXPECT_EQ(IsSelectionFilterChecked(t.sub, t.filter), t.checked) << t.sub << " " << t.filter;
}

TEST(CfcCommandTable, RowsForEverySubAndExactSubs) {
  ASSERT_NE(FindCommandRow(CfckFacetorKernel::kCmdSelectionFilter, 99), nullptr);
  EXPECT_EQ(FindCommandRow(CfckFacetorKernel::kCmdSelectionFilter, 99),
            FindCommandRow(CfckFacetorKernel::kCmdSelectionFilter, 1));
  EXPECT_NE(FindCommandRow(100021, 5), nullptr);
  EXPECT_EQ(FindCommandRow(100103, 3), nullptr);
  EXPECT_EQ(FindCommandRow(100000, -1)->action, nullptr);
}

void CommandsTestSetting(const QString& file, const QString& key, const QVariant& value) {
  QSettings settings(QSettings::IniFormat, QSettings::UserScope, CdnApplication::GetSettingsOrganization(), file);
  settings.setValue(key, value);
}

class CfcCommandHandlerWindow : public ::testing::Test {
protected:
  void SetUp() override {
    TestApp();
    if (!HasDisplay()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    static QTemporaryDir work;
    editor_window_fixture::PrepareEditorWindowSettings(work.path());
    // The program builds the handler first; most tests build the window
    // first (the menu entries then have no target).
    if (HandlerFirst()) handler = std::make_unique<CfcCommandHandler>();
    window = std::make_unique<CfcApp>();
    if (!handler) handler = std::make_unique<CfcCommandHandler>(window->GetEditorContext());
    window->showNormal();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), kHangGuardMs));
    controller = dynamic_cast<CfcToolController*>(window->GetEditorTools());
    ASSERT_NE(controller, nullptr);
    context = window->GetView()->GetDrawContext();
    ASSERT_NE(context, nullptr);
  }
  void TearDown() override {
    // The project goes while its views live: a drawn texture releases its
    // GL texture through the view that uploaded it.
    if (handler) handler->NewProject(false);
    // The menu entries target the handler: it outlives the window it was
    // built before.
    if (HandlerFirst()) window.reset();
    handler.reset();
    window.reset();
    IfcEditorTools::SetFactory({});
    CfcViewTransition::Get().Stop();
  }
  // Two grey photos "a.jpg" and "b.jpg" written to dir and loaded.
  bool LoadGrayPhotos(const QTemporaryDir& dir) {
    std::vector<CdnString> files;
    for (const char* name : {"a.jpg", "b.jpg"}) {
      QImage image(32, 24, QImage::Format_RGB32);
      image.fill(Qt::gray);
      if (!image.save(dir.filePath(QString::fromLatin1(name)), "JPEG")) return false;
      files.emplace_back(dir.filePath(QString::fromLatin1(name)));
    }
    return handler->LoadPhotos(files, 0, -1, CdnString(QStringLiteral("Camera Device")), 49.1343);
  }
  // The gray photos loaded, the view with its strip and the first photo's
  // camera in the scene.
  struct StripPhotos {
    CdnDatabase* db = nullptr;
    Cfc3DView* view = nullptr;
    CfcThumbnailsView* strip = nullptr;
    std::int32_t first = -1;
    CsgCamera* camera = nullptr;
  };
  void LoadStripPhotos(const QTemporaryDir& dir, StripPhotos& photos) {
    ASSERT_TRUE(LoadGrayPhotos(dir));
    photos.db = window->GetKernel()->Database();
    photos.view = window->GetView();
    photos.strip = photos.view->GetThumbnailsView();
    ASSERT_NE(photos.strip, nullptr);
    photos.first = photos.db->GetShotIterator().CurrentId();
    photos.camera = handler->FindSceneCameraOfShot(photos.first);
    ASSERT_NE(photos.camera, nullptr);
  }
  // The two gray photos saved as the project dir/name: its path, empty when
  // the photos or the save failed.
  QString SaveGrayProject(const QTemporaryDir& dir, const QString& name) {
    const QString project = dir.filePath(name);
    return LoadGrayPhotos(dir) && handler->SaveProject(false, project, 1) ? project : QString();
  }
  virtual bool HandlerFirst() const { return false; }
  // As a bound action does: execute only when enabled.
  void Trigger(std::int32_t id, std::int32_t sub = -1) {
    ASSERT_TRUE(handler->IsCommandEnabled(id, sub)) << id << "/" << sub;
    handler->ExecuteCommand(id, sub);
  }
  bool ActiveIs(const std::type_info& type) const {
    return controller->GetActiveTool() && typeid(*controller->GetActiveTool()) == type;
  }

  std::unique_ptr<CfcApp> window;
  std::unique_ptr<CfcCommandHandler> handler;
  CfcToolController* controller = nullptr;
  CsgDrawContext* context = nullptr;
};

TEST_F(CfcCommandHandlerWindow, NavigationCommandsToggleBackAndTickTheirEntries) {
  for (const IdSub& c : kWorkflow)
    EXPECT_TRUE(handler->IsCommandEnabled(c.id, c.sub)) << c.id << "/" << c.sub;
  Trigger(100150);
  EXPECT_TRUE(handler->IsCommandChecked(100150, -1));
  EXPECT_FALSE(handler->IsCommandEnabled(100159, -1));

  const struct {
    std::int32_t id;
    const std::type_info& tool;
    std::int32_t alsoChecked;
    bool togglesBack;
  } rows[] = {{100103, typeid(CfcPanTool), -1, true},
              {100104, typeid(CfcFreeOrbitTool), -1, true},
              {100106, typeid(CfcDollyTool), -1, true},
              {100105, typeid(CfcZoomTool), 100106, false},
              {100107, typeid(CfcRollTool), -1, false}};
  for (const auto& row : rows) {
    Trigger(row.id);
    EXPECT_TRUE(ActiveIs(row.tool)) << row.id;
    EXPECT_TRUE(handler->IsCommandChecked(row.id, -1)) << row.id;
    if (row.alsoChecked != -1) {
      EXPECT_TRUE(handler->IsCommandChecked(row.alsoChecked, -1)) << row.id;
    }
    EXPECT_FALSE(handler->IsCommandChecked(100150, -1)) << row.id;
    EXPECT_TRUE(handler->IsCommandEnabled(100159, -1)) << row.id;
    Trigger(row.id);
    if (row.togglesBack) {
      EXPECT_TRUE(ActiveIs(typeid(CfcSelectTool))) << row.id;
    } else {
      EXPECT_TRUE(ActiveIs(row.tool)) << row.id;
      Trigger(100159);
      EXPECT_TRUE(ActiveIs(typeid(CfcSelectTool))) << row.id;
    }
  }
  // The lasso and the ruler are editing tools.
  Trigger(100151);
  EXPECT_TRUE(ActiveIs(typeid(CfcStrokeTool)));
  EXPECT_TRUE(handler->IsCommandChecked(100151, -1));
  Trigger(CfckFacetorKernel::kCmdToolChoice, 100034);
  EXPECT_TRUE(handler->IsCommandChecked(CfckFacetorKernel::kCmdToolChoice, 100034));
  EXPECT_TRUE(handler->IsCommandEnabled(100033, -1));
  EXPECT_FALSE(handler->IsCommandEnabled(100146, -1));
}

TEST_F(CfcCommandHandlerWindow, SelectionFilterReachesDrawContextAndScene) {
  const struct {
    std::int32_t sub, value;
  } cases[] = {{1, 8}, {4, 32}, {7, 512}, {8, 1024}, {9, 2048}, {10, 3112}, {11, -1}, {5, -1}};
  for (const auto& c : cases) {
    Trigger(CfckFacetorKernel::kCmdSelectionFilter, c.sub);
    EXPECT_EQ(context->GetSelectionMode(), c.value) << c.sub;
    EXPECT_EQ(window->GetKernel()->Scene().GetSelectionMode(), c.value) << c.sub;
    if (c.sub != 5) {
      EXPECT_TRUE(handler->IsCommandChecked(CfckFacetorKernel::kCmdSelectionFilter, c.sub)) << c.sub;
    }
  }
}

TEST_F(CfcCommandHandlerWindow, DisplayTogglesFlipTheirFlagAndMirrorIt) {
  const struct {
    std::int32_t id;
    bool (CsgDrawContext::*get)() const;
  } rows[] = {{100024, &CsgDrawContext::GetDrawManualLocators}, {100025, &CsgDrawContext::GetDrawCameras},
              {100026, &CsgDrawContext::GetDrawSplats},         {100027, &CsgDrawContext::GetDrawGrid},
              {100029, &CsgDrawContext::GetDrawDimensions},     {100030, &CsgDrawContext::GetDrawBackgroundImage},
              {100031, &CsgDrawContext::GetDrawGuidingLines},   {100032, &CsgDrawContext::GetDrawLocatorLabels},
              {100163, &CsgDrawContext::GetDrawAnimationPath}};
  for (const auto& row : rows) {
    const bool before = (context->*row.get)();
    EXPECT_EQ(handler->IsCommandChecked(row.id, -1), before) << row.id;
    Trigger(row.id);
    EXPECT_EQ((context->*row.get)(), !before) << row.id;
    EXPECT_EQ(handler->IsCommandChecked(row.id, -1), !before) << row.id;
  }
  // "Labels" is offered only while locators are drawn.
  context->SetDrawLocators(false);
  EXPECT_FALSE(handler->IsCommandEnabled(100032, -1));
}

TEST_F(CfcCommandHandlerWindow, ProjectInformationOpensModallyWithTheEmptyProjectsCounts) {
  QString faces, title;
  bool pointsShown = false, durationShown = true;
  QTimer::singleShot(0, [&] {
    auto* dialog = dynamic_cast<CfcProjectInfoDlg*>(QApplication::activeModalWidget());
    if (!dialog) return;
    title = dialog->windowTitle();
    faces = dialog->ui.m_pLaNumberOfFaces->text();
    pointsShown = dialog->ui.m_pLaNumberOfAuto->isVisible();
    durationShown = dialog->ui.m_pLaComputingTime->isVisible();
    QTest::keyClick(dialog, Qt::Key_Escape);
  });
  Trigger(100028);
  EXPECT_EQ(title, QStringLiteral("Project Information"));
  EXPECT_EQ(faces, QStringLiteral("0"));
  EXPECT_TRUE(pointsShown);
  EXPECT_FALSE(durationShown);
}

void WriteHandlerTestFile(const QString& path, const QByteArray& data) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(data);
}

// Saves a capture of one plain photo of the colour as dir/capture.3dp through
// the handler's script commands; an empty name when it was not saved.
QString SaveOnePhotoCapture(CfcCommandHandler& handler, const QTemporaryDir& dir, QColor colour) {
  QImage image(64, 48, QImage::Format_RGB32);
  image.fill(colour);
  const QString photo = dir.filePath(QStringLiteral("a.jpg"));
  if (!image.save(photo, "JPEG")) return {};
  const QString capture = dir.filePath(QStringLiteral("capture.3dp"));
  const QString script = dir.filePath(QStringLiteral("make.scp"));
  WriteHandlerTestFile(script, QStringLiteral("new\nopenImage %1\nsaveProject %2\n").arg(photo, capture).toUtf8());
  handler.RunScript(script);
  return QFileInfo(capture).isFile() ? capture : QString();
}

// Accepts the next modal message box, keeping "title|text" in shown.
void AcceptNextMessageBox(QString& shown) {
  QTimer::singleShot(0, [&shown] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      shown = box->windowTitle() + QLatin1Char('|') + box->text();
      box->accept();
    }
  });
}

// sha1("x"): a key file no reference names.
const QString kStaleKey = QStringLiteral("11f6ad8ec52a2984abaafd7c3b516503785c2072");
// A file of the user's whose name merely looks like a key.
const QString kLookalikeKey = QStringLiteral("fedcba9876543210fedcba9876543210fedcba98");

// The user's "Documents" folder: a letter, an unreferenced key file and a
// file named like one.
QString MakeDocumentsFolder(const QTemporaryDir& dir) {
  const QString folder = dir.filePath(QStringLiteral("Documents"));
  QDir().mkpath(folder);
  WriteHandlerTestFile(folder + QStringLiteral("/letter.txt"), "mine");
  WriteHandlerTestFile(folder + QLatin1Char('/') + kStaleKey, "x");
  WriteHandlerTestFile(folder + QLatin1Char('/') + kLookalikeKey, "mine too");
  return folder;
}

// A project saved as "Documents.3dp" beside the user's "Documents" folder.
TEST_F(CfcCommandHandlerWindow, AFailedSaveAnswersFalseAndDeletesNothing) {
  QTemporaryDir dir;
  const QString folder = MakeDocumentsFolder(dir);
  // The project path is taken by a folder: the write fails.
  ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("Documents.3dp"))));
  // The kernel reports the failed write in a message box.
  QStringList shown;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&shown] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      shown << box->text();
      box->accept();
    }
  });
  closer.start(20);
  EXPECT_FALSE(handler->SaveProject(false, dir.filePath(QStringLiteral("Documents.3dp")), 0));
  closer.stop();
  ASSERT_EQ(shown.size(), 1);
  EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Documents.3dp"))) << shown[0].toStdString();
  EXPECT_EQ(handler->GetSaveMode(), 0);
  EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/letter.txt")));
  EXPECT_TRUE(QFile::exists(folder + QLatin1Char('/') + kStaleKey));
  EXPECT_TRUE(QFile::exists(folder + QLatin1Char('/') + kLookalikeKey));
}

TEST_F(CfcCommandHandlerWindow, SavePurgesOnlyKeyFilesAndTheViewStateComesBack) {
  QTemporaryDir dir;
  const QString folder = MakeDocumentsFolder(dir);
  // A project opens only with a photo.
  ASSERT_TRUE(LoadGrayPhotos(dir));
  context->SetDrawNormals(true);
  context->SetDrawingMode(0, false);
  context->SetAlphaLevel(33);
  const QString path = dir.filePath(QStringLiteral("Documents.3dp"));
  ASSERT_TRUE(handler->SaveProject(false, dir.filePath(QStringLiteral("Documents")), 0));
  EXPECT_TRUE(QFile::exists(path));
  EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/letter.txt")));
  EXPECT_FALSE(QFile::exists(folder + QLatin1Char('/') + kStaleKey));
  EXPECT_TRUE(QFile::exists(folder + QLatin1Char('/') + kLookalikeKey));

  // Save As under another name, then reopen both: the same preferences.
  const QString other = dir.filePath(QStringLiteral("Other.3dp"));
  ASSERT_TRUE(handler->SaveProject(false, other, 0));
  for (const QString& project : {path, other}) {
    context->SetDrawNormals(false);
    context->SetDrawingMode(2, false);
    context->SetAlphaLevel(100);
    ASSERT_TRUE(handler->OpenProject(CdnString(project), false, false)) << project.toStdString();
    EXPECT_TRUE(context->GetDrawNormals());
    EXPECT_EQ(context->GetDrawingMode(), 0);
    EXPECT_EQ(context->GetAlphaLevel(), 33);
  }
}

// A command run while a project opens (the open lets events through once
// the project is read) is the user's change: the open does not clear its
// mark, and the title keeps showing it once the open's later work has run.
TEST_F(CfcCommandHandlerWindow, AChangeMadeWhileTheProjectOpensKeepsItsMark) {
  QTemporaryDir dir;
  const QString project = SaveGrayProject(dir, QStringLiteral("Early.3dp"));
  ASSERT_FALSE(project.isEmpty());
  ASSERT_TRUE(handler->OpenProject(CdnString(project), false, false));
  EXPECT_FALSE(window->GetKernel()->Database()->IsModified()) << "an open without a change";

  int removed = -1;
  QTimer early;
  early.setInterval(0);
  QObject::connect(&early, &QTimer::timeout, [&] {
    CdnDatabase* open = window->GetKernel()->Database();
    if (!open || window->GetKernel()->GetDocumentName().ToQString() != project || open->GetShotIterator().Count() != 2)
      return;
    early.stop();
    open->SelectOnly(open->GetShotIterator().Current()->GetId());
    open->SetCurrentSelectionKind(1);
    handler->ExecuteCommand(kCmdDelete, -1);
    removed = 2 - open->GetShotIterator().Count();
  });
  // The document is left first, so that the open reads it again.
  handler->NewProject(false);
  early.start();
  ASSERT_TRUE(handler->OpenProject(CdnString(project), false, false));
  ASSERT_EQ(removed, 1) << "the photo was not deleted during the open";
  QTest::qWait(50);
  EXPECT_TRUE(window->GetKernel()->Database()->IsModified());
  EXPECT_TRUE(window->windowTitle().endsWith(QLatin1Char('*'))) << window->windowTitle().toStdString();
}

TEST_F(CfcCommandHandlerWindow, ForbiddenNamesAreRefusedWithTheirMessage) {
  QTemporaryDir dir;
  QString shown;
  AcceptNextMessageBox(shown);
  EXPECT_FALSE(handler->SaveProject(false, dir.filePath(QStringLiteral("a+b")), 0));
  EXPECT_EQ(shown,
            QStringLiteral(
                "Invalid name|Tave Lore names containing '+','%','#' are invalid.\n\nPlease use another file name."));
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("a+b.3dp"))));
  ASSERT_TRUE(handler->SaveProject(false, dir.filePath(QStringLiteral("a.b")), 0));
  EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("a.b.3dp"))));
}

// The reader's request for missing files, answered by the handler: a
// closed popup asks again, an answer holds for the rest of the open.
TEST_F(CfcCommandHandlerWindow, MissingSourceImagesThroughTheNotification) {
  static int asked = 0;
  asked = 0;
  SetPopupRunner([](QWidget*, const QString& title, const QString&, const QString&, const QString&, const QString&) {
    EXPECT_EQ(title, QStringLiteral("Missing source images"));
    return ++asked == 1 ? 0 : 3;
  });
  for (int i = 0; i < 4; ++i) {
    CdnGetFromS3Notifier request;
    request.requests[CdnString(QStringLiteral("IMAGES/p%1").arg(i))] = CdnString(QStringLiteral("/nowhere/p.jpg"));
    request.askFirst = 1;
    request.fetchKind = 1;
    CdnPublisher::Publish(&request);
    EXPECT_EQ(request.reply, i == 0 ? 0 : 3) << i;
    EXPECT_FALSE(request.answered);
  }
  EXPECT_EQ(asked, 2);
  SetPopupRunner(nullptr);
}

// A script over the editor's kernels: photos, selection, save, open,
// export, with the exact log and the files it leaves.
TEST_F(CfcCommandHandlerWindow, ScriptRunsOverTheKernels) {
  QTemporaryDir dir;
  for (const char* name : {"a.jpg", "b.jpg"}) {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(200, 120, 40));
    ASSERT_TRUE(image.save(dir.filePath(QString::fromLatin1(name)), "JPEG"));
  }
  const QString a = dir.filePath(QStringLiteral("a.jpg")), b = dir.filePath(QStringLiteral("b.jpg"));
  const QString log = dir.filePath(QStringLiteral("run.log"));
  const QString project = dir.filePath(QStringLiteral("p.3dp"));
  const QString obj = dir.filePath(QStringLiteral("x.obj"));
  const QString script = dir.filePath(QStringLiteral("sample.scp"));
  WriteHandlerTestFile(script, QStringLiteral("logFile %1\nnew\nopenImage %2 %3\nselect 1\nsave %4\nopenProject %4\n"
                                              "flushLog\nexit\nnew\n")
                                   .arg(log, b, a, project)
                                   .toUtf8());
  const std::optional<int> status = handler->RunScript(script);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 0);
  QFile file(log);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(file.readAll()),
            QStringLiteral("------------\nBegin script \t\t: %1\nNew document...\nOpen Images \t\t: %2 %3 \n"
                           "  ==> Success\nSave project \t\t: %4\n  ==> Success\nOpen project \t\t: %4\n"
                           "  ==> Success\nFlush log...\n")
                .arg(script, b, a, project));
  EXPECT_TRUE(QFile::exists(project));
  CdnDatabase* db = window->GetKernel()->Database();
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(db->GetShotIterator().Count(), 2);
}

int DeclineQuestion(const CfcQuestion&, bool*) { return 0; }

// Photos load through the active 3D view's draw context: with another kind
// of view active nothing loads and the answer says so.
TEST_F(CfcCommandHandlerWindow, PhotosLoadOnlyWithAnActive3DView) {
  QTemporaryDir dir;
  QImage image(32, 24, QImage::Format_RGB32);
  image.fill(Qt::gray);
  ASSERT_TRUE(image.save(dir.filePath(QStringLiteral("a.jpg")), "JPEG"));
  CfcPhotoLoadRequest request{
      {CdnString(dir.filePath(QStringLiteral("a.jpg")))}, 0, -1, CdnString(QStringLiteral("Camera Device")), 49.1343};
  CfcViewSplitter* splitter = GetViewSplitter();
  ASSERT_NE(splitter, nullptr);
  CfcViewport* viewport = splitter->GetCurrentViewport();
  ASSERT_NE(viewport, nullptr);
  QWidget* view3d = viewport->GetView();
  ASSERT_NE(qobject_cast<Cfc3DView*>(view3d), nullptr);
  QWidget other;
  viewport->SetView(&other);
  ASSERT_EQ(GetActive3DView(), nullptr);
  EXPECT_FALSE(handler->LoadPhotos(request));
  CdnDatabase* db = window->GetKernel()->Database();
  EXPECT_TRUE(db->GetShotIterator().IsDone());
  viewport->SetView(view3d);
  ASSERT_NE(GetActive3DView(), nullptr);
  EXPECT_TRUE(handler->LoadPhotos(request));
  EXPECT_EQ(db->GetShotIterator().Count(), 1);
}

TEST_F(CfcCommandHandlerWindow, PhotosLoadSortedAndRemovalAsksUnlessSilenced) {
  QTemporaryDir dir;
  std::vector<CdnString> files;
  for (const char* name : {"c.jpg", "a.jpg", "b.jpg"}) {
    QImage image(32, 24, QImage::Format_RGB32);
    image.fill(Qt::gray);
    ASSERT_TRUE(image.save(dir.filePath(QString::fromLatin1(name)), "JPEG"));
    files.emplace_back(dir.filePath(QString::fromLatin1(name)));
  }
  ASSERT_TRUE(handler->LoadPhotos(files, 0, -1, CdnString(QStringLiteral("Camera Device")), 49.1343));
  CdnDatabase* db = window->GetKernel()->Database();
  std::vector<std::int32_t> ids;
  QStringList names;
  for (auto it = db->GetShotIterator(); !it.IsDone(); it.Next()) {
    ids.push_back(it.CurrentId());
    names << QFileInfo(it.Current()->GetImageFile().ToQString()).fileName();
  }
  ASSERT_EQ(ids.size(), 3u);
  EXPECT_EQ(names, (QStringList{"a.jpg", "b.jpg", "c.jpg"}));

  // Declined: nothing goes. Silenced: no question, the selection holding
  // the current photo goes; one missing it takes the current photo alone.
  SetQuestionSilenced(QStringLiteral("removeShotConfirm"), false);
  SetQuestionRunner(DeclineQuestion);
  handler->RemovePhotos(ids[0], {});
  EXPECT_EQ(db->GetShotIterator().Count(), 3);
  SetQuestionRunner(nullptr);
  SetQuestionSilenced(QStringLiteral("removeShotConfirm"), true);
  handler->RemovePhotos(ids[2], {ids[0]});
  EXPECT_EQ(db->GetShotIterator().Count(), 2);
  EXPECT_NE(db->GetShot(ids[0]), nullptr);
  handler->RemovePhotos(ids[0], {ids[0], ids[1]});
  EXPECT_EQ(db->GetShotIterator().Count(), 0);
  SetQuestionSilenced(QStringLiteral("removeShotConfirm"), false);
}

TEST_F(CfcCommandHandlerWindow, ManualStitchWithoutStitchedPhotosWarns) {
  QTemporaryDir dir;
  ASSERT_TRUE(LoadGrayPhotos(dir));
  const std::int32_t first = window->GetKernel()->Database()->GetShotIterator().CurrentId();
  QString shown;
  AcceptNextMessageBox(shown);
  const CfcManualStitchLists lists = handler->ManualStitch(first);
  EXPECT_TRUE(lists.references.empty());
  EXPECT_EQ(shown, QStringLiteral("Warning|None of the photos have been stitched, unable to open the tool."));
}

// The wizard's side of a new-mesh request, recorded.
class RecordingMeshWizard : public IfcCommandWizard {
public:
  bool ConfirmDevelopmentLaunch() override { return true; }
  bool IsSignedIn() override { return signedIn; }
  void ReportSignInNeeded() override { calls << QStringLiteral("sign in"); }
  bool IsLocalMode() override { return local; }
  bool SaveIntermediateProject(const QString& path) override {
    calls << QStringLiteral("intermediate ") + QFileInfo(path).fileName();
    if (saveFails) return false;
    // A copy: the document keeps its name.
    return GetMainWindow()->GetKernel()->Main().SaveTo(CdnString(path), -1, nullptr, false);
  }
  QString GetLocalProgram() override { return program; }
  void ShowJobProgress(const CfcJobProgress& p) override {
    calls << QStringLiteral("progress %1/%2").arg(p.current).arg(p.total);
  }
  bool SubmitMeshRegeneration(const QString& name, int quality, bool selectionOnly, const QString& box) override {
    calls << QStringLiteral("regenerate %1 %2 %3 [%4]").arg(name).arg(quality).arg(selectionOnly).arg(box);
    return true;
  }
  QString GetUpdateLink() override { return QString(); }
  void ShowEditor() override { calls << QStringLiteral("show editor"); }
  bool IsReady() override { return ready; }
  void SubmitCapture(const QString& name, const QStringList& files) override {
    calls << QStringLiteral("submit %1 %2").arg(name).arg(files.size());
  }

  bool ready = true;
  bool signedIn = true;
  bool local = false;
  bool saveFails = false;
  QString program;
  QStringList calls;
};

int AcceptQuestion(const CfcQuestion&, bool*) { return 1; }

// Picks a quality in the next quality dialog and confirms it.
void ChooseMeshQuality(int choice) {
  QTimer::singleShot(0, [choice] {
    if (auto* dialog = qobject_cast<CfcMeshControlDlg*>(QApplication::activeModalWidget())) {
      dialog->RadioButton(choice)->click();
      dialog->accept();
    }
  });
}

// Command 100140 acts on the strip's active photo, else its highlighted
// one, and is offered only with a wizard and a photo whose image is there.
TEST_F(CfcCommandHandlerWindow, ManualStitchCommandActsOnThePointedPhoto) {
  QTemporaryDir dir;
  ASSERT_TRUE(LoadGrayPhotos(dir));
  CdnDatabase* db = window->GetKernel()->Database();
  auto it = db->GetShotIterator();
  const std::int32_t first = it.CurrentId();
  it.Next();
  const std::int32_t second = it.CurrentId();
  CfcThumbnailsView* strip = window->GetView()->GetThumbnailsView();
  ASSERT_NE(strip, nullptr);
  RecordingMeshWizard wizard;
  struct Unregister {
    ~Unregister() { IfcCommandWizard::Register(nullptr); }
  } unregister;

  struct Case {
    const char* name;
    bool wizard;
    std::int32_t active;
    std::int32_t highlighted;
    bool imageMissing;
    bool enabled;
  };
  const Case cases[] = {
      {"no wizard", false, first, -1, false, false},     {"no pointed photo", true, -1, -1, false, false},
      {"active photo", true, first, -1, false, true},    {"highlighted photo", true, -1, second, false, true},
      {"image not found", true, first, -1, true, false},
  };
  for (const Case& c : cases) {
    IfcCommandWizard::Register(c.wizard ? &wizard : nullptr);
    strip->SetCurrentShot(c.active);
    if (c.highlighted == -1)
      strip->ClearHighlightedShot();
    else
      strip->SetHighlightedShot(c.highlighted);
    db->GetShot(first)->SetImagePresent(!c.imageMissing);
    EXPECT_EQ(handler->IsCommandEnabled(100140, -1), c.enabled) << c.name;
  }
  db->GetShot(first)->SetImagePresent(true);

  IfcCommandWizard::Register(&wizard);
  strip->SetCurrentShot(first);
  QString shown;
  AcceptNextMessageBox(shown);
  handler->ExecuteCommand(100140, -1);
  EXPECT_EQ(shown, QStringLiteral("Warning|None of the photos have been stitched, unable to open the tool."));
}

// Every selected material with a file texture reads its file again, one
// undo step each; a selected material without one is passed over.
// A 4 x 2 PNG file texture of a new material, both added to the scene.
CsgFileTexture* AddFileTexture(CsgKernel& sg, const QString& path) {
  QImage image(4, 2, QImage::Format_RGBA8888);
  image.fill(QColor(99, 0, 0));
  EXPECT_TRUE(image.save(path, "PNG"));
  auto* texture = new CsgFileTexture;
  texture->SetFileName(CdnString(path));
  sg.AddObject(texture, false, false);
  auto* material = new CsgTexturableColorMaterial;
  material->SetTexture(texture);
  sg.AddMaterial(material);
  return texture;
}

TEST_F(CfcCommandHandlerWindow, ReloadSelectedTexturesReadsEveryFileTexture) {
  QTemporaryDir dir;
  CfcEditorKernel* kernel = window->GetKernel();
  CsgKernel& sg = kernel->Kernel().SceneGraph();
  CdnDatabase* db = kernel->Database();
  auto textured = [&](const char* name) { return AddFileTexture(sg, dir.filePath(QString::fromLatin1(name))); };
  CsgFileTexture* wall = textured("wall.png");
  db->AddToSelection(wall->GetOwner()->GetId());
  auto* plain = new CsgTexturableColorMaterial;
  sg.AddMaterial(plain);
  db->AddToSelection(plain->GetId());
  CsgFileTexture* roof = textured("roof.png");
  db->AddToSelection(roof->GetOwner()->GetId());
  CsgFileTexture* unselected = textured("floor.png");
  ASSERT_FALSE(wall->HasImage());

  const int steps = kernel->Main().CanUndo();
  // A changed texture repaints the views, and drawing reads a texture
  // file by itself: hidden, the views leave the unselected one unread.
  window->hide();
  // Through the scene, as the scene graph's kernel asks for it.
  kernel->Scene().ReloadSelectedTextures();
  EXPECT_EQ(kernel->Main().CanUndo(), steps + 2);
  EXPECT_TRUE(wall->HasImage());
  EXPECT_TRUE(roof->HasImage());
  EXPECT_FALSE(unselected->HasImage());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

class CfcNewMeshWindow : public CfcCommandHandlerWindow {
protected:
  void SetUp() override {
    CfcCommandHandlerWindow::SetUp();
    if (IsSkipped()) return;
    IfcCommandWizard::Register(&wizard);
    SetQuestionRunner(AcceptQuestion);
    // A project opens only with a photo (the job's result is opened).
    ASSERT_TRUE(LoadGrayPhotos(dir));
    ASSERT_TRUE(handler->SaveProject(false, dir.filePath(QStringLiteral("scene.3dp")), 1));
  }
  void TearDown() override {
    SetQuestionRunner(nullptr);
    IfcCommandWizard::Register(nullptr);
    CfcCommandHandlerWindow::TearDown();
  }
  QTemporaryDir dir;
  RecordingMeshWizard wizard;
};

TEST_F(CfcNewMeshWindow, CloudRouteHandsTheWizardNameQualityAndBox) {
  wizard.signedIn = false;
  handler->RequestNewMesh();
  EXPECT_EQ(wizard.calls, QStringList{QStringLiteral("sign in")});
  wizard.signedIn = true;
  wizard.calls.clear();
  // Without a cloud connection the request ends silently.
  ChooseMeshQuality(3);
  handler->RequestNewMesh();
  EXPECT_TRUE(wizard.calls.isEmpty());
  handler->GetCloudAccess().Adopt(std::make_unique<cloud::CkvCloudConnection>(
      0, std::string("id"), std::string("secret"), CdnString(QStringLiteral("bucket")), CdnString(), CdnString()));
  ChooseMeshQuality(3);
  handler->RequestNewMesh();
  // No mesh and no locators: the whole scene, an empty box.
  EXPECT_EQ(wizard.calls, QStringList{QStringLiteral("regenerate scene 9 0 []")});
}

// The scene closes for the new mesh: an unsaved animation path is asked
// about first. Cancel requests nothing, Don't save goes on, Save writes the
// project first.
TEST_F(CfcNewMeshWindow, AnUnsavedAnimationPathIsAskedAboutBeforeTheSceneCloses) {
  handler->GetCloudAccess().Adopt(std::make_unique<cloud::CkvCloudConnection>(
      0, std::string("id"), std::string("secret"), CdnString(QStringLiteral("bucket")), CdnString(), CdnString()));
  CdnDatabase* db = window->GetKernel()->Database();
  const QString project = dir.filePath(QStringLiteral("scene.3dp"));
  struct Row {
    QMessageBox::StandardButton answer;
    int requests;
    bool savedAfter;
  };
  const auto contents = [&] {
    QFile file(project);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  };
  double time = 0;
  for (const Row& row :
       {Row{QMessageBox::Cancel, 0, false}, Row{QMessageBox::No, 1, false}, Row{QMessageBox::Yes, 1, true}}) {
    SCOPED_TRACE(int(row.answer));
    wizard.calls.clear();
    time += 100;
    window->GetKernel()->Kernel().Animation().AddKeyFrame(new CdnKeyFrame(time, {time, 0, 10}, 35, {0, 0, 0, 1}));
    ASSERT_TRUE(db->IsModified()) << "a new key frame is a change";
    const QByteArray written = contents();
    ASSERT_FALSE(written.isEmpty());
    QString question;
    auto answered = AnswerModal([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      if (!box || !box->button(row.answer)) return false;
      question = box->text();
      box->button(row.answer)->click();
      return true;
    });
    ChooseMeshQuality(2);
    handler->RequestNewMesh();
    EXPECT_EQ(*answered, 1);
    EXPECT_EQ(question, QStringLiteral("Do you want to save the changes to scene.3dp?"));
    EXPECT_EQ(wizard.calls.size(), row.requests) << wizard.calls.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(db->IsModified(), !row.savedAfter);
    EXPECT_EQ(contents() != written, row.savedAfter) << "the project file";
  }
}

TEST_F(CfcNewMeshWindow, LocalJobOpensTheTildeProjectAndTheNextSaveMovesIt) {
  wizard.local = true;
  // The batch program: records its command line, reports its last stage.
  wizard.program = dir.filePath(QStringLiteral("batch.sh"));
  const QString arguments = dir.filePath(QStringLiteral("arguments.txt"));
  WriteHandlerTestFile(wizard.program,
                       QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1'\nprintf '10\\n10\\ndone\\n' > \"$8\"\n")
                           .arg(arguments)
                           .toUtf8());
  QFile::setPermissions(wizard.program, QFile::permissions(wizard.program) | QFileDevice::ExeOwner);
  handler->GetKeyPointJob().SetPollInterval(20);
  ChooseMeshQuality(2);
  handler->RequestNewMesh();
  const QString tilde = dir.filePath(QStringLiteral("scene~.3dp"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return wizard.calls.contains(QStringLiteral("show editor")); }, kHangGuardMs));
  QFile recorded(arguments);
  ASSERT_TRUE(recorded.open(QIODevice::ReadOnly));
  QStringList argv = QString::fromUtf8(recorded.readAll()).split(QLatin1Char('\n'));
  if (!argv.isEmpty() && argv.last().isEmpty()) argv.removeLast();
  ASSERT_EQ(argv.size(), 8);
  EXPECT_EQ(argv.mid(0, 6), (QStringList{"--runkp", tilde, "--kpquality", "8", "--kpbbox", ""}));
  EXPECT_EQ(argv[6], QStringLiteral("--progress"));
  EXPECT_TRUE(argv[7].endsWith(QStringLiteral(".progressKP.txt")));
  EXPECT_EQ(window->GetKernel()->GetDocumentName().ToQString(), tilde);
  // The next save moves the "~" project into the working folder.
  ASSERT_TRUE(handler->SaveProject(false, QString(), 1));
  EXPECT_FALSE(QFile::exists(tilde));
  EXPECT_TRUE(QFile::exists(window->GetWorkingFolder() + QStringLiteral("/scene~.3dp")));
}
// An intermediate project that cannot be written (the wizard says so)
// starts no program: it would compute the copy an earlier run left, and its
// result would open as the project.
TEST_F(CfcNewMeshWindow, LocalJobIsNotStartedWhenTheProjectCopyCannotBeWritten) {
  wizard.local = true;
  wizard.saveFails = true;
  // The batch program would report its last stage at once.
  wizard.program = dir.filePath(QStringLiteral("batch.sh"));
  WriteHandlerTestFile(wizard.program, "#!/bin/sh\nprintf '10\\n10\\ndone\\n' > \"$8\"\n");
  QFile::setPermissions(wizard.program, QFile::permissions(wizard.program) | QFileDevice::ExeOwner);
  const QString tilde = dir.filePath(QStringLiteral("scene~.3dp"));
  WriteHandlerTestFile(tilde, "an earlier run's copy");
  const CdnString document = window->GetKernel()->GetDocumentName();
  ChooseMeshQuality(2);
  handler->RequestNewMesh();
  // The earlier copy keeps its name: this run's copy takes the next free
  // one, which goes again with the failed write.
  EXPECT_EQ(wizard.calls, QStringList{QStringLiteral("intermediate scene~~.3dp")});
  EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("scene~~.3dp"))));
  EXPECT_TRUE(QFileInfo(tilde).isFile());
  // Started, the job would be running (its program and its poll) now.
  EXPECT_FALSE(handler->IsKeyPointJobRunning());
  EXPECT_EQ(handler->GetKeyPointJob().GetProgressDialog(), nullptr);
  EXPECT_EQ(window->GetKernel()->GetDocumentName().ToQString(), document.ToQString());
}
}  // namespace

namespace {

TEST(CfcProjectInfoDlg, FillsTheCountsAndHidesTheRowsThatDoNotApply) {
  TestApp();
  const struct {
    std::int64_t faces;
    bool pointsShown;
  } cases[] = {{0, true}, {12, false}};
  for (const auto& c : cases) {
    CfcProjectInfoDlg dialog;
    CfcProjectCounts counts;
    counts.shotsInScene = 5;
    counts.calibratedShots = 3;
    counts.computedPoints = 120;
    counts.manualPoints = 2;
    counts.lines = 1;
    counts.measures = 1;
    counts.meshFaces = c.faces;
    FillProjectInfo(dialog, counts);
    dialog.show();
    const CfcProjectInfoUI& ui = dialog.ui;
    EXPECT_EQ(ui.m_pLaNumberOfAuto->isVisible(), c.pointsShown);
    EXPECT_EQ(ui.label->isVisible(), c.pointsShown);
    if (c.pointsShown) {
      EXPECT_EQ(ui.m_pLaNumberOfAuto->text(), QStringLiteral("120"));
    }
    EXPECT_FALSE(ui.m_pLaComputingTime->isVisible());
    EXPECT_FALSE(ui.label_3->isVisible());
    EXPECT_EQ(ui.m_pLaNumberOfManual->text(), QStringLiteral("2"));
    EXPECT_EQ(ui.m_pLaLines->text(), QStringLiteral("1"));
    EXPECT_EQ(ui.m_pLaMeasures->text(), QStringLiteral("1"));
    EXPECT_EQ(ui.m_pLaNumberOfFaces->text(), QString::number(c.faces));
    EXPECT_EQ(ui.m_pProgressNumberOfStitched->maximum(), 5);
    EXPECT_EQ(ui.m_pProgressNumberOfStitched->value(), 3);
    EXPECT_EQ(ui.m_pProgressNumberOfStitched->text(), QStringLiteral("3 on 5 (60%)"));
    // Hidden rows keep the grid positions of the others.
    int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
    ui.gridLayout->getItemPosition(ui.gridLayout->indexOf(ui.m_pLaNumberOfManual), &row, &column, &rowSpan,
                                   &columnSpan);
    EXPECT_EQ(row, 3);
    ui.gridLayout->getItemPosition(ui.gridLayout->indexOf(ui.m_pLaMeasures), &row, &column, &rowSpan, &columnSpan);
    EXPECT_EQ(row, 7);
    // Not resizable.
    EXPECT_EQ(dialog.minimumSize(), QSize(300, 200));
    EXPECT_EQ(dialog.maximumSize(), QSize(300, 200));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Project Information"));
  }
  // Without a photo in the scene the bar is empty and says so, instead of
  // the toolkit's busy indicator of a bar whose maximum is 0.
  CfcProjectInfoDlg empty;
  FillProjectInfo(empty, CfcProjectCounts());
  const QProgressBar* bar = empty.ui.m_pProgressNumberOfStitched;
  EXPECT_LT(bar->minimum(), bar->maximum());
  EXPECT_EQ(bar->value(), 0);
  EXPECT_EQ(bar->text(), QStringLiteral("0 on 0 (0%)"));
}

}  // namespace

// ---- The mesh package and opening --------------------------------------

namespace {
// A textured two-triangle OBJ mesh "<name>.obj" with its library and image
// in folder; the OBJ path.
QString WriteTexturedMesh(const QString& folder, const QString& name) {
  QDir().mkpath(folder);
  QImage texture(8, 8, QImage::Format_RGB32);
  texture.fill(QColor(10, 200, 30));
  EXPECT_TRUE(texture.save(folder + QStringLiteral("/tex0.jpg"), "JPEG"));
  WriteHandlerTestFile(folder + QLatin1Char('/') + name + QStringLiteral(".mtl"),
                       "newmtl m0\nKd 1 1 1\nmap_Kd tex0.jpg\n");
  const QString obj = folder + QLatin1Char('/') + name + QStringLiteral(".obj");
  WriteHandlerTestFile(obj, QStringLiteral("mtllib %1.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\n"
                                           "vt 0 1\nusemtl m0\nf 1/1 2/2 3/3\nf 1/1 3/3 4/4\n")
                                .arg(name)
                                .toUtf8());
  return obj;
}

QString FileSha1(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QString();
  return QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex());
}

// The refprojects of the kind-4 cross-references and their urls.
QStringList MeshReferences(CdnDatabase& db) {
  QStringList out;
  for (auto it = db.GetXreferenceIterator(); !it.IsDone(); it.Next())
    if (it.Current()->GetKind() == 4)
      out << it.Current()->GetRefProject().ToQString() + QLatin1Char(' ') + it.Current()->GetUrl().ToQString();
  return out;
}

// The wizard's first page, recorded.
class RecordingFirstPageWizard : public RecordingMeshWizard {
public:
  bool ShowFirstPage() override {
    calls << QStringLiteral("first page");
    return true;
  }
  void SetAncestorId(const QString& id) override { calls << QStringLiteral("ancestor ") + id; }
  bool IsOnline() override { return online; }
  bool AddPhotos(const QStringList& files) override {
    calls << QStringLiteral("add %1").arg(files.size());
    return addsPhotos;
  }
  void SubmitCapture(const QString& name, const QStringList& files) override {
    calls << QStringLiteral("submit %1 %2").arg(name).arg(files.size());
  }
  bool online = true;
  bool addsPhotos = true;
};
}  // namespace

// A mesh read into the scene is packed at the first save under its content
// key, kept by an unedited save, packed anew after an edit (the old package
// purged) and unpacked into the scene when the project opens again.
TEST_F(CfcCommandHandlerWindow, MeshPackageIsKeyedKeptRepackedAndLoadedBack) {
  QTemporaryDir dir;
  ASSERT_TRUE(LoadGrayPhotos(dir));
  handler->SetFileWaitInterval(5);
  handler->LoadMeshFile(WriteTexturedMesh(dir.filePath(QStringLiteral("src")), QStringLiteral("mesh")));
  CfcEditorKernel* kernel = window->GetKernel();
  CsgCompactMesh* mesh = kernel->Scene().GetCompactMesh();
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->GetTriangleCount(), 2);
  EXPECT_EQ(mesh->model.modified, 0);

  const QString project = dir.filePath(QStringLiteral("p.3dp"));
  ASSERT_TRUE(handler->SaveProject(false, project, 0));
  CdnDatabase* db = kernel->Database();
  QStringList refs = MeshReferences(*db);
  ASSERT_EQ(refs.size(), 1);
  const QString key = refs[0].section(QLatin1Char(' '), 0, 0);
  EXPECT_EQ(refs[0], key + QStringLiteral(" 2.1.0/XREF/") + key);
  const QString package = dir.filePath(QStringLiteral("p/")) + key;
  EXPECT_EQ(FileSha1(package), key);

  // Unedited: the same package and references.
  ASSERT_TRUE(handler->SaveProject(false, project, 0));
  EXPECT_EQ(MeshReferences(*db), refs);
  EXPECT_TRUE(QFile::exists(package));

  // Edited: a new package under a new key, the old one purged.
  CommandsTestSetting(QStringLiteral("ADT_UI"), QStringLiteral("DoNotShowAgain/MeshModifFirst"), false);
  mesh->model.groups.front()->selection.insert(0);
  ASSERT_TRUE(mesh->DeleteSelectedTriangles());
  ASSERT_TRUE(handler->SaveProject(false, project, 0));
  refs = MeshReferences(*db);
  ASSERT_EQ(refs.size(), 1);
  const QString edited = refs[0].section(QLatin1Char(' '), 0, 0);
  EXPECT_NE(edited, key);
  EXPECT_EQ(FileSha1(dir.filePath(QStringLiteral("p/")) + edited), edited);
  EXPECT_FALSE(QFile::exists(package));

  // Opened again: the package is unpacked and its OBJ read into the node.
  // The project descends from no cloud record.
  // The window's floating tool bar (one is made when the window has none).
  CfcMenuBar* bar = window->findChild<CfcMenuBar*>();
  if (!bar) bar = new CfcMenuBar(window.get());
  RecordingFirstPageWizard wizard;
  IfcCommandWizard::Register(&wizard);
  ASSERT_TRUE(handler->OpenProject(CdnString(project), false, false));
  IfcCommandWizard::Register(nullptr);
  EXPECT_EQ(wizard.calls, QStringList{QStringLiteral("ancestor ")});
  mesh = kernel->Scene().GetCompactMesh();
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->GetTriangleCount(), 1);
  // The database keeps the folder the package was unpacked into.
  const QString unpacked = kernel->Database()->GetResultFolder().ToQString();
  EXPECT_FALSE(unpacked.isEmpty());
  EXPECT_EQ(QDir(unpacked).entryList({QStringLiteral("*.obj")}, QDir::Files).size(), 1) << unpacked.toStdString();
  EXPECT_EQ(kernel->Scene().GetSplatDrawer(), nullptr);
  EXPECT_TRUE(context->GetDraw3dObjects());
  EXPECT_FALSE(context->GetDrawSplats());
  // Two photos without cameras: no mesh can be generated.
  EXPECT_FALSE(bar->GetGenerateButton()->isEnabled());
  EXPECT_EQ(bar->GetGenerateButton()->toolTip(),
            QStringLiteral("This scene does not contain enough images to generate a detailed mesh"));
}

// Help > Online Contents (F1, 100115) without an address says so instead
// of doing nothing.
TEST_F(CfcCommandHandlerWindow, OnlineContentsWithoutAnAddressSaysSo) {
  editor_window_fixture::SetTestSetting(QStringLiteral("ADT_CONFIG"), QStringLiteral("WebPages/OnlineContents"),
                                        QString());
  QString shown;
  AcceptNextMessageBox(shown);
  ASSERT_TRUE(handler->IsCommandEnabled(100115, -1));
  handler->ExecuteCommand(100115, -1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !shown.isEmpty(); }, kHangGuardMs));
  EXPECT_EQ(shown, CdnApplication::GetProductName().ToQString() +
                       QStringLiteral("|No address of the online contents is set."));
}

// A fetched mesh file starting with "end" means the project's own OBJ
// file; a package that cannot be unpacked is reported and loads nothing.
TEST_F(CfcCommandHandlerWindow, FetchedMeshFileEndMarkerAndDamagedPackage) {
  QTemporaryDir dir;
  CfcEditorKernel* kernel = window->GetKernel();
  WriteHandlerTestFile(dir.filePath(QStringLiteral("damaged")), QByteArray(600, 'x'));
  QString shown;
  AcceptNextMessageBox(shown);
  CdnFileUpdatedNotifier damaged;
  damaged.files.insert(CdnString(dir.filePath(QStringLiteral("damaged"))));
  damaged.code = 99;
  CdnPublisher::Publish(&damaged);
  EXPECT_EQ(shown, QStringLiteral("Error Loading Mesh|An error occurred while loading the project mesh and it cannot "
                                  "be displayed.\n\nIf this problem continues, try recalculating the mesh for this "
                                  "project.\n\n") +
                       dir.filePath(QStringLiteral("damaged")) +
                       QStringLiteral(": the mesh package is damaged or cut short (600 bytes)"));
  EXPECT_EQ(kernel->Scene().GetCompactMesh(), nullptr);

  kernel->Main().SetDocumentName(CdnString(dir.filePath(QStringLiteral("scene.3dp"))));
  WriteTexturedMesh(dir.path(), QStringLiteral("scene"));
  WriteHandlerTestFile(dir.filePath(QStringLiteral("marker")), "end of mesh");
  CdnFileUpdatedNotifier marker;
  marker.files.insert(CdnString(dir.filePath(QStringLiteral("marker"))));
  marker.code = 99;
  CdnPublisher::Publish(&marker);
  CsgCompactMesh* mesh = kernel->Scene().GetCompactMesh();
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->GetTriangleCount(), 2);
  EXPECT_EQ(mesh->GetName().ToQString(), QStringLiteral("scene"));
}

// A mesh file that is not there yet is waited for on a timer and read
// once it appears.
TEST_F(CfcCommandHandlerWindow, MeshFileIsWaitedForOnATimer) {
  QTemporaryDir dir;
  handler->SetFileWaitInterval(5);
  const QString source = WriteTexturedMesh(dir.filePath(QStringLiteral("src")), QStringLiteral("late"));
  const QString obj = dir.filePath(QStringLiteral("src/later.obj"));
  handler->LoadMeshFile(obj);
  EXPECT_EQ(window->GetKernel()->Scene().GetCompactMesh(), nullptr);
  QTest::qWait(30);
  ASSERT_TRUE(QFile::copy(source, obj));
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->GetKernel()->Scene().GetCompactMesh() != nullptr; }, kHangGuardMs));
  EXPECT_EQ(window->GetKernel()->Scene().GetCompactMesh()->GetTriangleCount(), 2);
}

// Each failed interactive open reports its text, leaves an empty project
// and goes back to the wizard's first page.
TEST_F(CfcCommandHandlerWindow, FailedOpensReportAndGoBackToTheWizard) {
  QTemporaryDir dir;
  CfcEditorKernel* kernel = window->GetKernel();
  const QString empty = dir.filePath(QStringLiteral("empty.3dp"));
  ASSERT_TRUE(kernel->Main().SaveTo(CdnString(empty), -1, nullptr, false));
  const QString damaged = dir.filePath(QStringLiteral("damaged.3dp"));
  WriteHandlerTestFile(damaged, "not a project");
  const struct {
    QString path;
    QString shown;
  } rows[] = {
      {dir.filePath(QStringLiteral("missing.3dp")), QStringLiteral("Loading Error|The file does not exist.")},
      {empty,
       QStringLiteral("Loading Error|This file cannot be loaded because it does not contain any Source Photos.")},
      // One message: the file and the kernel's reason.
      {damaged,
       QStringLiteral("Loading Error|A problem occurs with the loading the file\n %1\n\nit is not a project file")
           .arg(damaged)},
  };
  RecordingFirstPageWizard wizard;
  IfcCommandWizard::Register(&wizard);
  for (const auto& row : rows) {
    window->showNormal();
    context->SetSelectionMode(-1);
    if (CdnDatabase* db = kernel->Database()) db->NotifyChanged(false);
    QStringList shown;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&shown] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        EXPECT_EQ(box->icon(), QMessageBox::Critical) << box->text().toStdString();
        shown << box->windowTitle() + QLatin1Char('|') + box->text();
        box->accept();
      }
    });
    closer.start(20);
    EXPECT_FALSE(handler->OpenProject(CdnString(row.path), true, true));
    closer.stop();
    ASSERT_EQ(shown.size(), 1) << shown.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(shown.last(), row.shown);
    EXPECT_EQ(wizard.calls, QStringList{QStringLiteral("first page")}) << row.path.toStdString();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(kernel->Database()->GetShotIterator().Count(), 0);
    // The empty project picks every kind but cameras.
    EXPECT_EQ(context->GetSelectionMode(), 3112);
    EXPECT_EQ(kernel->Scene().GetSelectionMode(), 3112);
    wizard.calls.clear();
  }
  IfcCommandWizard::Register(nullptr);
}

// File > Open of a user who has chosen no folder yet starts in the pictures
// folder, or in the home folder when the user has none, its file name field
// empty; the project chosen there opens, and its folder is the next start.
TEST_F(CfcCommandHandlerWindow, FileOpenOfANewUserStartsInThePicturesOrHomeFolder) {
  QTemporaryDir withPictures, withoutPictures, projects;
  ASSERT_TRUE(QDir(withPictures.path()).mkdir(QStringLiteral("Pictures")));
  const QString project = SaveGrayProject(projects, QStringLiteral("jug.3dp"));
  ASSERT_FALSE(project.isEmpty());
  handler->NewProject(false);
  const QByteArray userHome = qgetenv("HOME");
  const struct {
    QString home, start;
  } rows[] = {
      {withPictures.path(), withPictures.filePath(QStringLiteral("Pictures"))},
      {withoutPictures.path(), withoutPictures.path()},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.home.toStdString());
    for (const char* key : {"Projects", "defaultPathID"})
      editor_window_fixture::SetTestSetting(QStringLiteral("ADT_FOLDER"), QString::fromLatin1(key), QString());
    qputenv("HOME", QFile::encodeName(row.home));
    QString startedIn, named = QStringLiteral("unread");
    auto answer = AnswerFileDialog(project, [&](QFileDialog* dialog) {
      startedIn = dialog->directory().absolutePath();
      if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) named = name->text();
    });
    Trigger(100066);
    qputenv("HOME", userHome);
    EXPECT_EQ(answer->problem, "");
    EXPECT_EQ(startedIn, QDir(row.start).absolutePath());
    EXPECT_EQ(named, QString());
    EXPECT_EQ(window->GetKernel()->GetDocumentName().ToQString(), project);
    EXPECT_EQ(QDir(QSettings(QSettings::IniFormat, QSettings::UserScope, CdnApplication::GetSettingsOrganization(),
                             QStringLiteral("ADT_FOLDER"))
                       .value(QStringLiteral("Projects"))
                       .toString())
                  .absolutePath(),
              QDir(projects.path()).absolutePath());
    handler->NewProject(false);
  }
}

// The question whether to save the changes, which is given no title, is
// titled with the product's name as the other boxes are, not with the
// program file's.
TEST_F(CfcCommandHandlerWindow, TheSaveChangesQuestionIsTitledWithTheProductName) {
  QTemporaryDir dir;
  ASSERT_TRUE(LoadGrayPhotos(dir));
  ASSERT_TRUE(window->GetKernel()->Database()->IsModified());
  editor_window_fixture::ModalWatch watch;
  watch.Start();
  EXPECT_FALSE(handler->NewProject(true));
  watch.Stop();
  EXPECT_EQ(watch.noted, QStringList{QStringLiteral("Zelvo Pindle|Do you want to save the changes to Untitled.3dp?")});
  EXPECT_EQ(window->GetKernel()->Database()->GetShotIterator().Count(), 2) << "Cancel dropped the project";
}

// A file that does not open while a capture is open in the editor (a
// project cut in half, a missing file, a file that is no project, one whose
// content does not load) closes that capture as any open does: one box says
// why, the editor is emptied and hidden, the start page comes back, and the
// file leaves the recent files. The capture's own file stays as it was.
TEST_F(CfcCommandHandlerWindow, AFailedOpenEmptiesTheEditorAndGoesBackToTheWizard) {
  QTemporaryDir dir;
  CfcEditorKernel* kernel = window->GetKernel();
  const QString capture = SaveOnePhotoCapture(*handler, dir, QColor(40, 120, 200));
  ASSERT_FALSE(capture.isEmpty());
  window->showNormal();
  ASSERT_TRUE(handler->OpenProject(CdnString(capture), false, false));
  ASSERT_EQ(kernel->Database()->GetShotIterator().Count(), 1);
  QFile whole(capture);
  ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
  const QByteArray bytes = whole.readAll();
  const QString cut = dir.filePath(QStringLiteral("cut.3dp"));
  WriteHandlerTestFile(cut, bytes.left(bytes.size() / 2));
  const QString damaged = dir.filePath(QStringLiteral("damaged.3dp"));
  WriteHandlerTestFile(damaged, "not a project");
  // The whole saved document, its header and text sound, with its photo's
  // block broken: the shot after the camera description lost its image
  // plane. It reads as a project; only loading its content fails.
  QByteArray text = bytes;
  if (text.startsWith("\x1f\x8b")) {
    gzFile gz = gzopen(QFile::encodeName(capture).constData(), "rb");
    ASSERT_NE(gz, nullptr);
    text.clear();
    char buffer[1 << 14];
    for (int n; (n = gzread(gz, buffer, sizeof buffer)) > 0;)
      text.append(buffer, n);
    gzclose(gz);
  }
  ASSERT_TRUE(text.startsWith(QByteArray("<\0?\0x\0m\0l\0", 10))) << "the document is not UTF-16 text";
  QString document = QString::fromUtf16(reinterpret_cast<const char16_t*>(text.constData()), text.size() / 2);
  const qsizetype shotAt = document.indexOf(QStringLiteral("<SHOT"));
  const qsizetype planeAt = document.indexOf(QStringLiteral("<IPLN"), shotAt);
  ASSERT_TRUE(shotAt > document.indexOf(QStringLiteral("<CINF")) && planeAt > shotAt) << document.toStdString();
  document.remove(planeAt, document.indexOf(QStringLiteral("/>"), planeAt) + 2 - planeAt);
  const QString later = dir.filePath(QStringLiteral("broken-later.3dp"));
  WriteHandlerTestFile(later, QByteArray(reinterpret_cast<const char*>(document.utf16()), document.size() * 2));
  ASSERT_TRUE(DescribeProjectFileProblem(CdnString(later)).IsEmpty()) << "the broken file does not read as a project";
  const struct {
    QString path;
    QString said;
    bool chosen;  // can be chosen in File > Open's dialog
  } rows[] = {
      {cut, QStringLiteral("the file ends early"), true},
      {dir.filePath(QStringLiteral("missing.3dp")), QStringLiteral("The file does not exist."), false},
      {damaged, QStringLiteral("it is not a project file"), true},
      {later,
       QStringLiteral("A problem occurs with the loading the file\n ") + later +
           QStringLiteral("\n\nits content could not be read"),
       true},
  };
  RecordingFirstPageWizard wizard;
  IfcCommandWizard::Register(&wizard);
  // A path handed to the editor from the recent files, and File > Open with
  // the file typed in its dialog.
  for (const bool fileOpen : {false, true})
    for (const auto& row : rows) {
      if (fileOpen && !row.chosen) continue;
      SCOPED_TRACE((fileOpen ? "File > Open: " : "opened: ") + row.path.toStdString());
      window->showNormal();
      ASSERT_TRUE(handler->OpenProject(CdnString(capture), false, false));
      ASSERT_EQ(kernel->Database()->GetShotIterator().Count(), 1);
      ASSERT_FALSE(kernel->Database()->IsModified());
      wizard.calls.clear();
      QStringList shown;
      int dialogs = 0;
      QTimer closer;
      QObject::connect(&closer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
          shown << box->windowTitle() + QLatin1Char('|') + box->text();
          box->accept();
        } else if (auto* files = qobject_cast<QFileDialog*>(modal)) {
          auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
          if (!name || dialogs++ > 0) {
            files->reject();
            return;
          }
          name->setText(row.path);
          static_cast<QDialog*>(files)->accept();
        }
      });
      // Opened from File > Recent Projects.
      const auto recentFiles = [this] {
        QStringList files;
        for (int i = 0; i < 10; ++i)
          if (QAction* action = window->GetRecentAction(i); action && action->isVisible())
            files << action->data().toString();
        return files;
      };
      QAction* recent = nullptr;
      if (!fileOpen) {
        window->AddRecentFile(row.path, false);
        ASSERT_EQ(recentFiles().value(0).toStdString(), row.path.toStdString());
        recent = window->GetRecentAction(0);
      }
      closer.start(20);
      if (fileOpen)
        Trigger(kCmdOpenCapture);
      else
        recent->trigger();
      closer.stop();
      EXPECT_EQ(dialogs, fileOpen ? 1 : 0);
      // The file is no longer offered among the recent files.
      EXPECT_FALSE(recentFiles().contains(row.path)) << recentFiles().join(QLatin1Char(' ')).toStdString();
      ASSERT_EQ(shown.size(), 1) << shown.join(QLatin1Char('\n')).toStdString();
      EXPECT_TRUE(shown.last().startsWith(QStringLiteral("Loading Error|"))) << shown.last().toStdString();
      EXPECT_TRUE(shown.last().contains(row.said)) << shown.last().toStdString();
      // Back to the start page with an empty project.
      EXPECT_EQ(wizard.calls, QStringList{QStringLiteral("first page")});
      EXPECT_FALSE(window->isVisible());
      EXPECT_EQ(kernel->Database()->GetShotIterator().Count(), 0);
      EXPECT_TRUE(kernel->GetDocumentName().IsEmpty()) << kernel->GetDocumentName().ToUtf8();
      EXPECT_FALSE(kernel->Database()->IsModified());
      EXPECT_EQ(context->GetSelectionMode(), 3112);
    }
  IfcCommandWizard::Register(nullptr);
  EXPECT_EQ(QFileInfo(capture).size(), bytes.size()) << "the open capture's file is as it was";
}

// A project whose mesh numbers its corners from 0 (written by hand or by
// another program) opens through File > Open with its photo and the corners
// that name points; one box names the file, the mesh and what was left out.
// Saved twice and opened again, it opens as it was shown, with no box.
TEST_F(CfcCommandHandlerWindow, AMeshWithCornersNamingNoPointOpensAndSaysWhatWasLeftOut) {
  QTemporaryDir dir;
  CfcEditorKernel* kernel = window->GetKernel();
  const QString capture = SaveOnePhotoCapture(*handler, dir, QColor(200, 120, 40));
  ASSERT_FALSE(capture.isEmpty());
  window->showNormal();
  ASSERT_TRUE(handler->OpenProject(CdnString(capture), false, false));
  QByteArray text;
  {
    gzFile gz = gzopen(QFile::encodeName(capture).constData(), "rb");
    ASSERT_NE(gz, nullptr);
    char buffer[1 << 14];
    for (int n; (n = gzread(gz, buffer, sizeof buffer)) > 0;)
      text.append(buffer, n);
    gzclose(gz);
  }
  ASSERT_TRUE(text.startsWith(QByteArray("<\0?\0x\0m\0l\0", 10))) << "the document is not UTF-16 text";
  QString document = QString::fromUtf16(reinterpret_cast<const char16_t*>(text.constData()), text.size() / 2);
  // A unit box whose faces number its eight points 0 to 7.
  QString box = QStringLiteral("<SOBJ i=\"77\" n=\"Box\"><MESH>");
  for (int k = 0; k < 8; ++k)
    box += QStringLiteral("<V x=\"%1\" y=\"%2\" z=\"%3\"/>").arg((k + 1) / 2 % 2).arg(k / 2 % 2).arg(k / 4);
  for (const char* corners : {"0 3 2 1", "4 5 6 7", "0 1 5 4", "2 3 7 6", "3 0 4 7", "1 2 6 5"})
    box += QStringLiteral("<F v=\"%1\"/>").arg(QLatin1String(corners));
  box += QStringLiteral("</MESH></SOBJ>");
  const qsizetype end = document.lastIndexOf(QStringLiteral("</DNML>"));
  ASSERT_GT(end, 0);
  document.insert(end, box);
  const QString damaged = dir.filePath(QStringLiteral("from elsewhere é.3dp"));
  WriteHandlerTestFile(damaged, QByteArray(reinterpret_cast<const char*>(document.utf16()), document.size() * 2));
  const auto box3d = [kernel]() -> const CsgMesh* {
    for (auto it = kernel->Database()->GetEntityIterator(); !it.IsDone(); it.Next())
      if (auto* mesh = dynamic_cast<const CsgMesh*>(it.Current()); mesh && mesh->GetName() == CdnString(u"Box"))
        return mesh;
    return nullptr;
  };
  RecordingFirstPageWizard wizard;
  IfcCommandWizard::Register(&wizard);
  for (const bool again : {false, true}) {
    SCOPED_TRACE(again ? "saved twice and opened again" : "opened");
    QStringList shown;
    int dialogs = 0;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      if (auto* message = qobject_cast<QMessageBox*>(modal)) {
        shown << message->text();
        message->accept();
      } else if (auto* files = qobject_cast<QFileDialog*>(modal)) {
        auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!name || dialogs++ > 0) {
          files->reject();
          return;
        }
        name->setText(damaged);
        static_cast<QDialog*>(files)->accept();
      }
    });
    closer.start(20);
    Trigger(kCmdOpenCapture);
    closer.stop();
    EXPECT_EQ(dialogs, 1);
    if (again) {
      EXPECT_TRUE(shown.isEmpty()) << shown.join(QLatin1Char('\n')).toStdString();
    } else {
      ASSERT_EQ(shown.size(), 1) << shown.join(QLatin1Char('\n')).toStdString();
      EXPECT_TRUE(shown[0].startsWith(damaged)) << shown[0].toStdString();
      EXPECT_TRUE(shown[0].contains(QStringLiteral(
          "mesh \"Box\": 3 of 6 faces lost corners that name no point of the mesh (face 1: point 0 of 8, face 3: "
          "point 0 of 8, face 5: point 0 of 8)")))
          << shown[0].toStdString();
    }
    EXPECT_FALSE(wizard.calls.contains(QStringLiteral("first page")));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(kernel->GetDocumentName().ToQString(), damaged);
    // The rest of the project came in whole.
    EXPECT_EQ(kernel->Database()->GetShotIterator().Count(), 1);
    const CsgMesh* mesh = box3d();
    ASSERT_NE(mesh, nullptr);
    // Points 1 to 7 make the faces; the faces that named point 0 lost it.
    EXPECT_EQ(mesh->GetFaceCount(), 6);
    EXPECT_EQ(mesh->GetVertices().size(), 7u);
    int triangles = 0;
    for (const CdnFace* face : mesh->GetFaces())
      triangles += face->sideCount == 3;
    EXPECT_EQ(triangles, 3);
    if (!again) {
      Trigger(kCmdSave);
      Trigger(kCmdSave);
      EXPECT_FALSE(kernel->Database()->IsModified());
    }
  }
  IfcCommandWizard::Register(nullptr);
}

namespace {
QStringList g_meshQuestions;
int RecordMeshQuestion(const CfcQuestion& question, bool*) {
  g_meshQuestions << question.key + QLatin1Char('|') + question.text;
  return 1;
}

}  // namespace

// With an edited mesh the request warns that edits may be lost; with
// selected faces it refines only them, boxed by those faces.
TEST_F(CfcNewMeshWindow, EditedMeshWarnsAndSelectedFacesBoxTheRequest) {
  QTemporaryDir meshDir;
  handler->SetFileWaitInterval(5);
  handler->LoadMeshFile(WriteTexturedMesh(meshDir.path(), QStringLiteral("mesh")));
  CsgCompactMesh* mesh = window->GetKernel()->Scene().GetCompactMesh();
  ASSERT_NE(mesh, nullptr);
  handler->GetCloudAccess().Adopt(std::make_unique<cloud::CkvCloudConnection>(
      0, std::string("id"), std::string("secret"), CdnString(QStringLiteral("bucket")), CdnString(), CdnString()));
  g_meshQuestions.clear();
  SetQuestionRunner(RecordMeshQuestion);
  // The loaded mesh is an unsaved change: the save question is answered
  // Don't save.
  QTimer dontSave;
  dontSave.setInterval(5);
  QObject::connect(&dontSave, &QTimer::timeout, [] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box && box->isVisible() && box->button(QMessageBox::No)) box->button(QMessageBox::No)->click();
  });
  dontSave.start();

  // Unedited, nothing selected: the whole mesh.
  ChooseMeshQuality(2);
  handler->RequestNewMesh();
  ASSERT_EQ(g_meshQuestions.size(), 1);
  EXPECT_TRUE(g_meshQuestions[0].startsWith(QStringLiteral("MeshSelection|No selection was made on the mesh.")));
  ASSERT_EQ(wizard.calls.size(), 1);
  EXPECT_TRUE(wizard.calls[0].startsWith(QStringLiteral("regenerate scene 8 0 [-0.050000,-0.050000,")))
      << wizard.calls[0].toStdString();
  EXPECT_TRUE(wizard.calls[0].contains(QStringLiteral(",1.050000,1.050000,"))) << wizard.calls[0].toStdString();

  // Edited (one face left), that face selected.
  g_meshQuestions.clear();
  wizard.calls.clear();
  CommandsTestSetting(QStringLiteral("ADT_UI"), QStringLiteral("DoNotShowAgain/MeshModifFirst"), false);
  mesh->model.groups.front()->selection.insert(1);
  ASSERT_TRUE(mesh->DeleteSelectedTriangles());
  mesh->model.groups.front()->selection.insert(0);
  ChooseMeshQuality(1);
  handler->RequestNewMesh();
  ASSERT_EQ(g_meshQuestions.size(), 2);
  EXPECT_TRUE(g_meshQuestions[0].startsWith(QStringLiteral("looseMeshModif|You are about to request a new mesh")));
  EXPECT_TRUE(g_meshQuestions[1].startsWith(QStringLiteral("MeshSelection|The selected portion of your mesh")));
  ASSERT_EQ(wizard.calls.size(), 1);
  EXPECT_TRUE(wizard.calls[0].startsWith(QStringLiteral("regenerate scene 7 1 [-0.050000,-0.050000,")))
      << wizard.calls[0].toStdString();
}

// New photo cameras put the view on the first photo; after a calibration
// the view looks through the first photo's camera again; a project without
// photos keeps its view when a camera appears.
TEST_F(CfcCommandHandlerWindow, CamerasAndCalibrationPutTheViewOnTheFirstPhoto) {
  Cfc3DView* view = window->GetView();
  CfcEditorKernel* kernel = window->GetKernel();
  auto* free = new CsgCamera;
  kernel->Kernel().SceneGraph().AddObject(free, false, false);
  EXPECT_EQ(view->GetShotCamera(), nullptr);

  QTemporaryDir dir;
  ASSERT_TRUE(LoadGrayPhotos(dir));
  CdnDatabase* db = kernel->Database();
  const std::int32_t first = db->GetShotIterator().CurrentId();
  CsgCamera* camera = handler->FindSceneCameraOfShot(first);
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(view->GetShotCamera(), camera);
  EXPECT_TRUE(view->IsOnShot());

  view->BindShotCamera(nullptr);
  CsgCalibrationNotifier calibrated;
  CdnPublisher::Publish(&calibrated);
  EXPECT_EQ(view->GetShotCamera(), camera);
  EXPECT_TRUE(view->IsOnShot());
}

// Select and lock: nothing for a photo whose camera is not calibrated; a
// calibrated one becomes the only selected photo and the view locks onto it
// with the photo navigation tools.
TEST_F(CfcCommandHandlerWindow, SelectAndLockPhotoNeedsACalibratedCamera) {
  QTemporaryDir dir;
  ASSERT_TRUE(LoadGrayPhotos(dir));
  CfcEditorKernel* kernel = window->GetKernel();
  CdnDatabase* db = kernel->Database();
  auto it = db->GetShotIterator();
  it.Next();
  const std::int32_t second = it.CurrentId();
  CsgCamera* camera = handler->FindSceneCameraOfShot(second);
  ASSERT_NE(camera, nullptr);
  Cfc3DView* view = window->GetView();
  view->BindShotCamera(nullptr);
  handler->SelectAndLockPhoto(second);
  EXPECT_EQ(view->GetShotCamera(), nullptr);

  camera->SetCalibrated(true);
  Trigger(100150);
  controller->SetModalToolByType(typeid(CfcDollyTool));
  handler->SelectAndLockPhoto(second);
  EXPECT_EQ(view->GetShotCamera(), camera);
  EXPECT_TRUE(view->IsOnShot());
  std::vector<std::int32_t> selected;
  for (auto s = db->GetSelection(1); !s.IsDone(); s.Next())
    selected.push_back(s.Current());
  EXPECT_EQ(selected, std::vector<std::int32_t>{second});
  EXPECT_TRUE(ActiveIs(typeid(CfcZoomTool)));
}

// Photos added from the editor go to the wizard's capture; online, "Process
// Capture" submits it again under the project's name and hides the editor,
// "Return to Capture" leaves it; offline or with nothing added, no popup.
TEST_F(CfcCommandHandlerWindow, AddedPhotosGoToTheCaptureAndMaySubmitIt) {
  window->GetKernel()->Main().SetDocumentName(CdnString(QStringLiteral("/p/scene.3dp")));
  RecordingFirstPageWizard wizard;
  IfcCommandWizard::Register(&wizard);
  const QStringList files{QStringLiteral("/p/a.jpg"), QStringLiteral("/p/b.jpg")};
  const struct {
    bool online, adds;
    const char* button;  // the popup's button clicked ("m_pB2" process, "m_pB3" return), or none
    QStringList calls;
    bool editorShown;
  } rows[] = {
      {true, true, "m_pB2", {"add 2", "submit scene 2"}, false},
      {true, true, "m_pB3", {"add 2"}, true},
      {false, true, nullptr, {"add 2"}, true},
      {true, false, nullptr, {"add 2"}, true},
  };
  for (const auto& row : rows) {
    window->showNormal();
    wizard.calls.clear();
    wizard.online = row.online;
    wizard.addsPhotos = row.adds;
    int popups = 0;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
      if (auto* popup = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        ++popups;
        if (auto* button = popup->findChild<QPushButton*>(QString::fromLatin1(row.button ? row.button : "m_pB3")))
          button->click();
      }
    });
    answer.start(20);
    handler->AddPhotosToCapture(files);
    answer.stop();
    EXPECT_EQ(wizard.calls, row.calls);
    EXPECT_EQ(popups, row.button ? 1 : 0);
    EXPECT_EQ(window->isVisible(), row.editorShown);
  }
  IfcCommandWizard::Register(nullptr);
}

// A texture file edited outside the program, as the handler's watcher
// reports it: "No" keeps the texture; "Yes" gives the texture the file's
// picture as an RGBA image in one undo step "Reload Texture from PSD",
// leaving the file as the user wrote it; a file that does not read changes
// nothing. The question is asked once per change.
TEST_F(CfcCommandHandlerWindow, ChangedTextureFileAsksBeforeReloading) {
  QTemporaryDir dir;
  CfcEditorKernel* kernel = window->GetKernel();
  const QString path = dir.filePath(QStringLiteral("wall.png"));
  CsgFileTexture* texture = AddFileTexture(kernel->Kernel().SceneGraph(), path);
  ASSERT_NE(texture->GetImage(), nullptr);
  handler->GetFileWatcher().Watch(CdnString(path), CdnString(), true, texture->GetId());
  const struct {
    QMessageBox::StandardButton answer;
    int grey;  // -1: the file is no image
    int red;   // the texture's red afterwards
    bool step;
  } rows[] = {{QMessageBox::No, 40, 99, false}, {QMessageBox::Yes, -1, 99, false}, {QMessageBox::Yes, 170, 170, true}};
  int row = 0;
  for (const auto& r : rows) {
    ++row;
    if (r.grey < 0) {
      WriteHandlerTestFile(path, "not a picture");
    } else {
      QImage grey(4, 2, QImage::Format_Grayscale8);
      grey.fill(QColor(r.grey, r.grey, r.grey));
      ASSERT_TRUE(grey.save(path, "PNG"));
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(60 * row), QFileDevice::FileModificationTime));
    const QByteArray written = file.readAll();
    file.close();
    const int steps = kernel->Main().CanUndo();
    QStringList shown;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&shown, &r] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        shown << box->text();
        box->button(r.answer)->click();
      }
    });
    closer.start(20);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shown.isEmpty(); }, kHangGuardMs));
    QTest::qWait(50);
    closer.stop();
    EXPECT_EQ(shown,
              QStringList{QStringLiteral("Image file has changed on disk. Do you want to reload it ? \n wall.png")})
        << row;
    EXPECT_EQ(kernel->Main().CanUndo(), steps + (r.step ? 1 : 0)) << row;
    std::vector<CdnString> labels;
    kernel->Main().GetActionManager().GetUndoLabels(labels);
    if (r.step && !labels.empty()) {
      EXPECT_EQ(labels.back().ToQString(), QStringLiteral("Reload Texture from PSD")) << row;
    }
    CdnImage* image = texture->GetImage();
    ASSERT_NE(image, nullptr) << row;
    auto* rgba = dynamic_cast<CdnImageT<CdnRGBA>*>(image);
    ASSERT_NE(rgba, nullptr) << row;
    EXPECT_EQ(rgba->At(0, 0).red, r.red) << row;
    EXPECT_EQ(rgba->At(3, 1).green, r.step ? r.red : 0) << row;
    QFile after(path);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), written) << "the edited file is left as it is, " << row;
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << row;
  }
  // Undo puts the former picture back.
  kernel->Main().GetActionManager().Undo();
  auto* rgba = dynamic_cast<CdnImageT<CdnRGBA>*>(texture->GetImage());
  ASSERT_NE(rgba, nullptr);
  EXPECT_EQ(rgba->At(0, 0).red, 99);
}

// The rules that read the stitch selection, the workflow step, the photo
// camera and the scene's selection, in one table per question.
TEST_F(CfcCommandHandlerWindow, StitchSelectionStepAndSceneQuestionsGateTheirEntries) {
  QTemporaryDir dir;
  ASSERT_TRUE(LoadGrayPhotos(dir));
  CfcEditorKernel* kernel = window->GetKernel();
  CdnDatabase* db = kernel->Database();
  Cfc3DView* view = window->GetView();
  const std::int32_t first = db->GetShotIterator().CurrentId();
  CsgCamera* camera = handler->FindSceneCameraOfShot(first);
  ASSERT_NE(camera, nullptr);
  camera->SetCalibrated(true);
  view->BindShotCamera(camera);
  view->EnterShot();
  ASSERT_TRUE(view->IsOnShot());

  // Stitch selection: off, then on.
  const struct {
    std::int32_t id, sub;
    bool withoutStitch, withStitch;
  } stitchRows[] = {{100036, -1, true, false},
                    {100038, -1, true, false},
                    {100134, -1, false, true},
                    {100133, -1, false, true},
                    {100142, -1, false, true},
                    {100092, -1, true, false},
                    {100096, -1, true, false},
                    {CfckFacetorKernel::kCmdToolChoice, 100008, true, false},
                    {CfckFacetorKernel::kCmdToolChoice, 100010, true, false},
                    {CfckFacetorKernel::kCmdToolChoice, 100050, true, false}};
  for (const auto& r : stitchRows)
    EXPECT_EQ(handler->IsCommandEnabled(r.id, r.sub), r.withoutStitch) << r.id << "/" << r.sub;
  const std::int32_t stitch = db->AddStitch(new CdnStitch, false);
  db->SelectOnly(stitch);
  for (const auto& r : stitchRows)
    EXPECT_EQ(handler->IsCommandEnabled(r.id, r.sub), r.withStitch) << r.id << "/" << r.sub << " stitched";
  // Off the photo, point creation needs the stitch selection.
  view->LeaveShot();
  EXPECT_TRUE(handler->IsCommandEnabled(100130, -1));
  db->ClearSelection(2);
  EXPECT_FALSE(handler->IsCommandEnabled(100130, -1));
  view->EnterShot();
  EXPECT_TRUE(handler->IsCommandEnabled(100130, -1));

  // Workflow step.
  const struct {
    std::int32_t step;
    bool filter, photoLock, calibrating;
  } steps[] = {{5, true, true, false}, {2, true, false, true}, {6, true, true, false}, {4, false, true, false}};
  for (const auto& st : steps) {
    kernel->App().SetStep(st.step);
    EXPECT_EQ(handler->IsCommandEnabled(CfckFacetorKernel::kCmdSelectionFilter, 4), st.filter) << st.step;
    EXPECT_EQ(handler->IsCommandEnabled(100092, -1), st.photoLock) << st.step;
    EXPECT_EQ(handler->IsCommandEnabled(100017, -1), st.calibrating) << st.step;
  }
  kernel->App().SetStep(5);

  // An uncalibrated view camera is not usable: only a selected point lets
  // the view look at the selection.
  camera->SetCalibrated(false);
  view->BindShotCamera(camera);
  view->EnterShot();
  EXPECT_FALSE(handler->IsCommandEnabled(100092, -1));
  EXPECT_FALSE(handler->IsCommandEnabled(100099, -1));
  kernel->Kernel().SceneGraph().NewObjectsSelection({camera});
  EXPECT_FALSE(handler->IsCommandEnabled(100099, -1));
  camera->SetCalibrated(true);
  view->BindShotCamera(camera);
  view->LeaveShot();
  EXPECT_TRUE(handler->IsCommandEnabled(100099, -1));  // a camera, off the photo
  view->EnterShot();
  EXPECT_FALSE(handler->IsCommandEnabled(100099, -1));  // a camera, on the photo
  EXPECT_FALSE(handler->IsCommandEnabled(100020, -1));
}

// "Generate Mesh" needs a ready wizard, no missing photo and more than two
// valid photos; refused for lack of photos, its button says why.
TEST_F(CfcCommandHandlerWindow, GenerateMeshTipAndTheWizardRules) {
  QTemporaryDir dir;
  ASSERT_TRUE(LoadGrayPhotos(dir));
  CdnDatabase* db = window->GetKernel()->Database();
  CdnQToolButton* button = window->GetMenuBar()->GetGenerateButton();
  RecordingMeshWizard wizard;
  IfcCommandWizard::Register(&wizard);
  struct Unregister {
    ~Unregister() { IfcCommandWizard::Register(nullptr); }
  } unregister;
  const QString tip = QStringLiteral("This scene does not contain enough images to generate a detailed mesh");

  button->setToolTip(QStringLiteral("before"));
  db->GetShotIterator().Current()->SetImagePresent(false);
  EXPECT_FALSE(handler->IsCommandEnabled(100158, -1));
  EXPECT_EQ(button->toolTip(), QStringLiteral("before"));  // missing photo: kept
  EXPECT_FALSE(handler->IsCommandEnabled(100154, -1));
  EXPECT_FALSE(handler->IsCommandEnabled(100141, -1));
  EXPECT_TRUE(handler->IsCommandEnabled(100070, -1));
  db->GetShotIterator().Current()->SetImagePresent(true);
  EXPECT_FALSE(handler->IsCommandEnabled(100070, -1));
  EXPECT_TRUE(handler->IsCommandEnabled(100154, -1));

  wizard.ready = false;
  EXPECT_FALSE(handler->IsCommandEnabled(100158, -1));
  EXPECT_FALSE(handler->IsCommandEnabled(100141, -1));
  EXPECT_EQ(button->toolTip(), QStringLiteral("before"));
  wizard.ready = true;
  EXPECT_FALSE(handler->IsCommandEnabled(100158, -1));  // two photos
  EXPECT_EQ(button->toolTip(), tip);

  // Resubmission: confirmed, the wizard takes the capture again and the
  // editor hides.
  CommandsTestSetting(QStringLiteral("ADT_UI"), QStringLiteral("DoNotShowAgain/showContinueToStitch"), false);
  Trigger(100141);
  EXPECT_TRUE(wizard.calls.contains(QStringLiteral("submit  0"))) << wizard.calls.join(u',').toStdString();
  EXPECT_FALSE(window->isVisible());
  CommandsTestSetting(QStringLiteral("ADT_UI"), QStringLiteral("DoNotShowAgain/showContinueToStitch"), true);
}

// The strip's photo filters, its shown state, the photo lock and the fit.
TEST_F(CfcCommandHandlerWindow, StripFiltersPhotoLockAndFit) {
  QTemporaryDir dir;
  StripPhotos photos;
  ASSERT_NO_FATAL_FAILURE(LoadStripPhotos(dir, photos));
  auto [db, view, strip, first, camera] = photos;

  EXPECT_FALSE(handler->IsCommandEnabled(100137, -1));  // nothing stitched
  EXPECT_TRUE(handler->IsCommandEnabled(100138, -1));
  camera->SetCalibrated(true);
  EXPECT_TRUE(handler->IsCommandEnabled(100137, -1));
  for (const auto& [id, filter] : {std::pair{100137, 1}, std::pair{100138, 2}, std::pair{100136, 0}}) {
    Trigger(id);
    EXPECT_EQ(strip->GetPhotoFilter(), filter) << id;
    EXPECT_TRUE(handler->IsCommandChecked(id, -1)) << id;
  }
  // "Hide Thumbnails" is ticked while the strip is hidden.
  const bool shown = strip->IsExpanded();
  EXPECT_EQ(handler->IsCommandChecked(100111, -1), !shown);
  Trigger(100111);
  EXPECT_EQ(strip->IsExpanded(), !shown);
  EXPECT_EQ(handler->IsCommandChecked(100111, -1), shown);
  Trigger(100111);

  // Photo lock: off the photo with the free navigation tools, then back on
  // it with the photo ones.
  view->BindShotCamera(camera);
  view->EnterShot();
  Trigger(100150);
  controller->SetModalToolByType(typeid(CfcZoomTool));
  EXPECT_TRUE(handler->IsCommandChecked(100092, -1));
  Trigger(100092);
  EXPECT_FALSE(view->IsOnShot());
  EXPECT_TRUE(ActiveIs(typeid(CfcDollyTool)));
  EXPECT_TRUE(handler->IsCommandChecked(100096, -1));
  CfcViewTransition::Get().Stop();
  Trigger(100092);
  EXPECT_TRUE(view->IsOnShot());
  EXPECT_TRUE(ActiveIs(typeid(CfcZoomTool)));

  // Fit on the photo: the view is back on its photo's camera.
  view->GetCamera()->GetTransform().SetTranslation({5, 6, 7});
  Trigger(100095);
  EXPECT_NEAR((view->GetCamera()->GetTransform().GetTranslation() - camera->GetTransform().GetTranslation()).Length(),
              0.0, 1e-9);
  EXPECT_TRUE(handler->IsCommandEnabled(100040, -1));
  handler->ExecuteCommand(100040, -1);
  handler->ExecuteCommand(100041, -1);
  EXPECT_TRUE(view->IsOnShot());
}

// The strip over a view bound to a photo is drawn unless the project's
// state is 5.
TEST_F(CfcCommandHandlerWindow, StripIsNotDrawnInState5) {
  QTemporaryDir dir;
  StripPhotos photos;
  ASSERT_NO_FATAL_FAILURE(LoadStripPhotos(dir, photos));
  auto [db, view, strip, first, camera] = photos;
  view->BindShotCamera(camera);
  ASSERT_TRUE(view->GetDrawContext()->GetDrawThumbnails());
  for (const std::int32_t kind : {CdnDatabase::kVirtualTourDocument, 0, 4, CdnDatabase::kVirtualTourDocument}) {
    db->SetDocumentKind(kind);
    EXPECT_EQ(handler->IsProjectInState5(), kind == 5) << kind;
    strip->SetCurrentShot(-1);
    view->grabFramebuffer();
    // Drawing the strip makes it show the view's photo.
    EXPECT_EQ(strip->GetCurrentShot(), kind == 5 ? -1 : first) << kind;
  }
  view->BindShotCamera(nullptr);
}

// Navigation tips go to the strip; the constraint entries reach the
// polyline tool.
TEST_F(CfcCommandHandlerWindow, NavigationTipsAndPolylineConstraintEntries) {
  CfcThumbnailsView* strip = window->GetView()->GetThumbnailsView();
  ASSERT_NE(strip, nullptr);
  Trigger(100150);
  const struct {
    std::int32_t id;
    const char* tip;
  } tips[] = {{100103, "Press mouse wheel to pan at any time"},
              {100104, "Alt+Drag to orbit at any time"},
              {100106, "Use the mouse wheel to zoom at any time"}};
  for (const auto& t : tips) {
    Trigger(t.id);
    EXPECT_EQ(strip->GetMessageText(), QStringLiteral("TIP: ")) << t.id;
    EXPECT_EQ(strip->GetMessageDetail(), QString::fromLatin1(t.tip)) << t.id;
    EXPECT_FALSE(strip->GetMessageEmphasis());
    Trigger(t.id);
  }

  controller->SelectToolByType(typeid(CfcCreatePolylineTool));
  auto* polyline = dynamic_cast<CfcCreatePolylineTool*>(controller->GetActiveTool());
  ASSERT_NE(polyline, nullptr);
  EXPECT_FALSE(handler->IsCommandChecked(100021, 3));
  Trigger(100021, 9);
  EXPECT_TRUE(polyline->GetAxisSnapping());
  EXPECT_TRUE(handler->IsCommandChecked(100021, 3));
  Trigger(100021, 9);
  EXPECT_FALSE(polyline->GetAxisSnapping());
  // 100022: the projection pass over the calibrated photos.
  const bool solve = polyline->GetAutoSolve();
  EXPECT_EQ(handler->IsCommandChecked(100022, -1), solve);
  Trigger(100022);
  EXPECT_EQ(polyline->GetAutoSolve(), !solve);
  EXPECT_EQ(handler->IsCommandChecked(100022, -1), !solve);
}

// The progress adaptor: the value in percent of the announced total, 0
// without a positive total, and nothing at all without a dialog.
TEST(CdnQFeedback, PercentOfTheTotalAndNoTotal) {
  TestApp();
  CdnQFeedback none(nullptr);
  none.Begin(3);
  EXPECT_TRUE(none.Step(1));
  none.End();

  QProgressDialog dialog;
  dialog.setRange(0, 100);
  CdnQFeedback feedback(&dialog);
  EXPECT_TRUE(feedback.Step(3));  // Begin not called
  EXPECT_EQ(dialog.value(), 0);
  const struct { int total, current, value; } cases[] = {{4, 2, 50}, {3, 1, 33}, {0, 5, 0}, {-2, 1, 0}, {8, 6, 75}};
  for (const auto& c : cases) {
    feedback.Begin(c.total);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(feedback.Step(c.current));
    EXPECT_EQ(dialog.value(), c.value) << c.total << " " << c.current;
  }
  EXPECT_TRUE(dialog.windowModality() == Qt::WindowModal);
  EXPECT_FALSE(dialog.isSizeGripEnabled());
  feedback.End();
  EXPECT_FALSE(dialog.isVisible());
}

// The display pop-up: its controls toggle the active view's options and
// mirror them, their enabled rules follow the drawn objects and locators,
// the splat slider scales the drawer's size about the reference, Escape
// closes it.
TEST_F(CfcCommandHandlerWindow, DisplayPopupTogglesMirrorsAndScalesSplats) {
  CkvDisplaySubMenu* popup = handler->GetDisplayPopup();
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->objectName(), QStringLiteral("DisplaySubMenuW"));
  const struct {
    QAbstractButton* control;
    bool (CsgDrawContext::*get)() const;
  } rows[] = {{popup->m_pTBDisplayBgImg, &CsgDrawContext::GetDrawBackgroundImage},
              {popup->m_pTBDisplayCam, &CsgDrawContext::GetDrawCameras},
              {popup->m_pTBDisplayAuto, &CsgDrawContext::GetDrawAutoLocators},
              {popup->m_pTBDisplayAnimPath, &CsgDrawContext::GetDrawAnimationPath},
              {popup->m_pTBDisplayGrid, &CsgDrawContext::GetDrawGrid},
              {popup->m_pTBDisplayRuler, &CsgDrawContext::GetDrawDimensions},
              {popup->m_pTBDisplayManual, &CsgDrawContext::GetDrawManualLocators},
              {popup->m_pTBDisplayLabel, &CsgDrawContext::GetDrawLocatorLabels},
              {popup->m_pTBDisplayGuidLines, &CsgDrawContext::GetDrawGuidingLines},
              {popup->m_pTBDisplaySplat, &CsgDrawContext::GetDrawSplats},
              {popup->m_pTbShowMesh, &CsgDrawContext::GetDraw3dObjects}};
  context->SetDrawLocators(true);
  popup->BindCommands();
  for (const auto& row : rows) {
    const bool before = (context->*row.get)();
    EXPECT_EQ(row.control->isChecked(), before) << row.control->objectName().toStdString();
    row.control->click();
    EXPECT_EQ((context->*row.get)(), !before) << row.control->objectName().toStdString();
    popup->BindCommands();
    EXPECT_EQ(row.control->isChecked(), !before) << row.control->objectName().toStdString();
  }
  // Hidden 3D objects disable the mesh controls; undrawn locators the
  // locator controls.
  context->SetDraw3dObjects(false);
  context->SetDrawLocators(false);
  popup->BindCommands();
  for (QWidget* w : std::initializer_list<QWidget*>{popup->m_pTbWire, popup->m_pTbWireText, popup->m_pTbText,
                                                    popup->m_pSMeshTrans, popup->m_pTbBackFace, popup->m_pTBDisplayAuto,
                                                    popup->m_pTBDisplayManual, popup->m_pTBDisplayLabel})
    EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
  context->SetDraw3dObjects(true);
  context->SetDrawLocators(true);
  popup->BindCommands();
  EXPECT_TRUE(popup->m_pTbWire->isEnabled());
  EXPECT_TRUE(popup->m_pTBDisplayLabel->isEnabled());

  // Splats: without a drawer nothing changes; with reference 2, 75 gives
  // 3 and 5 or 0 the floor 0.2.
  CfcScene& scene = window->GetKernel()->Scene();
  scene.SetSplatDrawer(nullptr);
  popup->m_pSliderSplat->setValue(10);
  scene.SetSplatDrawer(std::make_unique<CsgSplatDraw>(window->GetKernel()->Database()));
  CsgSplatDraw* drawer = scene.GetSplatDrawer();
  drawer->SetSplatSize(1.5f);
  popup->SyncSplatSlider();
  EXPECT_FLOAT_EQ(popup->GetSplatReference(), 1.5f);
  EXPECT_EQ(popup->m_pSliderSplat->value(), 50);
  EXPECT_FLOAT_EQ(drawer->GetSplatSize(), 1.5f);  // opening keeps the size
  popup->SetSplatReference(2.0f);
  for (const auto& [value, size] :
       {std::pair{75, 3.0f}, std::pair{5, 0.2f}, std::pair{0, 0.2f}, std::pair{100, 4.0f}}) {
    popup->m_pSliderSplat->setValue(value);
    EXPECT_FLOAT_EQ(drawer->GetSplatSize(), size) << value;
  }

  // Escape closes it, the options stay.
  const bool grid = context->GetDrawGrid();
  popup->show();
  QTest::keyClick(popup, Qt::Key_Escape);
  EXPECT_FALSE(popup->isVisible());
  EXPECT_EQ(context->GetDrawGrid(), grid);
}

// Built before the window, as the program does, the handler is the target
// of the real menu entries and tool-bar buttons, and the menu bar's display
// button opens the handler's pop-up.
class CfcHandlerBuiltFirst : public CfcCommandHandlerWindow {
protected:
  bool HandlerFirst() const override { return true; }
};

// File > Save writes the project and the texture its material uses in the
// texture folder; files the program did not write there, and folders, stay.
TEST_F(CfcHandlerBuiltFirst, FileSaveKeepsTheTextureFilesItsMaterialsUseAndTheUsersFiles) {
  QTemporaryDir dir;
  const QString project = dir.filePath(QStringLiteral("scene.3dp"));
  ASSERT_TRUE(handler->SaveProject(false, project, 1));
  const QString folder = dir.filePath(QStringLiteral("scene_TX"));
  ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/kept")));
  CsgFileTexture* texture =
      AddFileTexture(window->GetKernel()->Kernel().SceneGraph(), folder + QStringLiteral("/used.png"));
  for (const char* name : {"stray.png", "old.exr", "kept/inner.png"})
    WriteHandlerTestFile(folder + QLatin1Char('/') + QString::fromLatin1(name), "x");
  QAction* save = nullptr;
  for (QAction* action : window->GetFileMenu()->actions())
    if (action->text().remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0) == QStringLiteral("Save"))
      save = action;
  ASSERT_NE(save, nullptr);
  {
    // Dated an hour back: the save gives it a new modification time.
    QFile written(project);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    ASSERT_TRUE(written.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
  }
  const QDateTime before = QFileInfo(project).lastModified();
  save->trigger();
  EXPECT_NE(QFileInfo(project).lastModified(), before) << "the project was written";
  // The save stores the texture's image in the folder under its own name.
  const QFileInfo used(texture->GetFileName().ToQString());
  EXPECT_EQ(used.absolutePath(), QFileInfo(folder).absoluteFilePath());
  // Files the program did not write there stay, through a second save too:
  // the image the texture was read from among them.
  save->trigger();
  QStringList left = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
  left.sort();
  QStringList expected{QStringLiteral("kept"), used.fileName(), QStringLiteral("used.png"), QStringLiteral("stray.png"),
                       QStringLiteral("old.exr")};
  expected.sort();
  EXPECT_EQ(left, expected);
  EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/kept/inner.png")));
}

// Opening a project shows the display popup's point cloud control only
// while the preferences draw points, and a project without a mesh draws its
// points by camera or by depth as the preferences say ("SplatDrawMode").
TEST_F(CfcHandlerBuiltFirst, OpeningShowsThePointCloudControlWithThePointsPreference) {
  QTemporaryDir dir;
  const QString project = SaveGrayProject(dir, QStringLiteral("scene.3dp"));
  ASSERT_FALSE(project.isEmpty());
  CdnPreferences* preferences = window->GetEditorContext().Preferences();
  ASSERT_NE(preferences, nullptr);
  CkvDisplaySubMenu* popup = handler->GetDisplayPopup();
  ASSERT_NE(popup, nullptr);
  for (const auto& [points, drawMode] : {std::pair{false, 1}, std::pair{true, 0}, std::pair{false, 1}}) {
    preferences->SetDisplayPoints(points);
    preferences->SetSplatDrawMode(drawMode);
    ASSERT_TRUE(handler->OpenProject(CdnString(project), false, false));
    EXPECT_EQ(popup->m_pTBDisplayAuto->isHidden(), !points) << points;
    CsgSplatDraw* splats = window->GetKernel()->Scene().GetSplatDrawer();
    ASSERT_NE(splats, nullptr) << drawMode;
    EXPECT_EQ(splats->IsDrawByCamera(), drawMode != 0) << drawMode;
  }
  preferences->SetSplatDrawMode(0);
}

// A virtual tour's kind goes with it: the empty project, and an ordinary
// project opened after the tour, are no virtual tours.
TEST_F(CfcHandlerBuiltFirst, AVirtualToursKindEndsWithIt) {
  QTemporaryDir dir;
  ASSERT_TRUE(LoadGrayPhotos(dir));
  const QString project = dir.filePath(QStringLiteral("ordinary.3dp"));
  ASSERT_TRUE(handler->SaveProject(false, project, 1));
  CdnDatabase* db = window->GetKernel()->Database();
  db->SetDocumentKind(CdnDatabase::kVirtualTourDocument);
  ASSERT_TRUE(handler->NewProject(false));
  EXPECT_FALSE(db->IsVirtualTourDocument());
  db->SetDocumentKind(CdnDatabase::kVirtualTourDocument);
  ASSERT_TRUE(handler->OpenProject(CdnString(project), false, false));
  EXPECT_FALSE(window->GetKernel()->Database()->IsVirtualTourDocument());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// File > Save keeps the free view's camera in the project: reopened, the
// view stands at the same place (whatever its rotation pivot), looks the
// same way and keeps its angles of view.
TEST_F(CfcHandlerBuiltFirst, FileSaveKeepsTheFreeViewCameraForTheReopenedProject) {
  QTemporaryDir dir;
  ASSERT_TRUE(LoadGrayPhotos(dir));
  const QString project = dir.filePath(QStringLiteral("camera.3dp"));
  ASSERT_TRUE(handler->SaveProject(false, project, 1));
  Cfc3DView* view = window->GetView();
  view->BindShotCamera(nullptr);
  ASSERT_FALSE(view->IsOnShot());
  CsgCamera* camera = view->GetCamera();
  ASSERT_NE(camera, nullptr);
  camera->GetTransform().SetTranslation({1.5, -2.0, 7.25});
  // Turned about a pivot ahead of it, as orbiting does.
  camera->GetTransform().SetRotationPivotKeepingPosition({0.0, 0.0, -4.0});
  camera->GetTransform().SetRotation({0.3, -0.6, 1.1});
  camera->SetFieldOfView(62.0);
  const CdnMatrix44 placed = camera->GetLocalMatrix();
  // The window over the near distance: the angles of view and the axis.
  const auto windowSlopes = [](const CsgCamera& c) {
    double l, r, b, t, n, f;
    c.GetProjectionWindow(l, r, b, t, n, f);
    return std::array<double, 4>{l / n, r / n, b / n, t / n};
  };
  const std::array<double, 4> slopes = windowSlopes(*camera);
  QAction* save = nullptr;
  for (QAction* action : window->GetFileMenu()->actions())
    if (action->text().remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0) == QStringLiteral("Save"))
      save = action;
  ASSERT_NE(save, nullptr);
  save->trigger();
  ASSERT_TRUE(handler->NewProject(false));
  // As in a program started afresh: a camera without pivot, elsewhere.
  window->GetView()->GetCamera()->GetTransform().Reset();
  window->GetView()->GetCamera()->SetFieldOfView(40.0);
  ASSERT_TRUE(handler->OpenProject(CdnString(project), false, false));
  camera = window->GetView()->GetCamera();
  ASSERT_NE(camera, nullptr);
  EXPECT_FALSE(window->GetView()->IsOnShot());
  const CdnMatrix44 reopened = camera->GetLocalMatrix();
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 4; ++column)
      EXPECT_NEAR(reopened.m[row][column], placed.m[row][column], 1e-4) << row << "," << column;
  const std::array<double, 4> reopenedSlopes = windowSlopes(*camera);
  for (int edge = 0; edge < 4; ++edge)
    EXPECT_NEAR(reopenedSlopes[edge], slopes[edge], 1e-5) << edge;
}

// A project stored without a view camera leaves the view where it stands.
TEST_F(CfcHandlerBuiltFirst, AProjectWithoutAViewCameraKeepsTheView) {
  QTemporaryDir dir;
  ASSERT_TRUE(LoadGrayPhotos(dir));
  Cfc3DView* view = window->GetView();
  view->BindShotCamera(nullptr);
  CsgCamera* camera = view->GetCamera();
  ASSERT_NE(camera, nullptr);
  camera->GetTransform().SetTranslation({3.0, 1.0, -2.0});
  camera->GetTransform().SetRotation({0.2, 0.4, -0.1});
  const CdnMatrix44 placed = camera->GetLocalMatrix();
  CdnDocumentPreferences& preferences = window->GetKernel()->Database()->GetDocumentPreferences();
  preferences.Clear();
  preferences.SetString(CdnString(QStringLiteral("FC-Step")), CdnString(QStringLiteral("MeasuringStep")));
  handler->RestoreViewState(true);
  const CdnMatrix44 after = window->GetView()->GetCamera()->GetLocalMatrix();
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 4; ++column)
      EXPECT_EQ(after.m[row][column], placed.m[row][column]);
}

// A new empty project resets the calibration part of the kernel: it keeps
// no photo of the project that went.
TEST_F(CfcHandlerBuiltFirst, ANewProjectResetsTheCalibrationPart) {
  QTemporaryDir dir;
  ASSERT_TRUE(LoadGrayPhotos(dir));
  CdnCalibrationKernel& calibration = window->GetKernel()->Kernel().Calibration();
  CdnDatabase* db = window->GetKernel()->Database();
  ASSERT_FALSE(db->GetShotIterator().IsDone());
  calibration.referenceShot = db->GetShotIterator().Current();
  calibration.edgeLength = 3.0;
  ASSERT_TRUE(handler->NewProject(false));
  EXPECT_EQ(calibration.referenceShot, nullptr) << "no photo of the emptied project is kept";
  EXPECT_EQ(calibration.GetEdgeLength(), 1.0);
}

// An open reads the project through the application kernel, whose
// calibration part then measures the axes in the opened project's first
// photo: so on the handler's open and on a script's openProject.
TEST_F(CfcHandlerBuiltFirst, AnOpenedProjectIsTheCalibrationPartsProject) {
  QTemporaryDir dir;
  const QString project = SaveGrayProject(dir, QStringLiteral("scene.3dp"));
  ASSERT_FALSE(project.isEmpty());
  const QString script = dir.filePath(QStringLiteral("open.scp"));
  WriteHandlerTestFile(script, QStringLiteral("openProject %1\n").arg(project).toUtf8());
  CdnCalibrationKernel& calibration = window->GetKernel()->Kernel().Calibration();
  const std::vector<std::pair<const char*, std::function<void()>>> roads{
      {"handler", [&] { EXPECT_TRUE(handler->OpenProject(CdnString(project), false, false)); }},
      {"script", [&] { handler->RunScript(script); }}};
  for (const auto& [road, open] : roads) {
    ASSERT_TRUE(handler->NewProject(false));
    ASSERT_EQ(calibration.referenceShot, nullptr) << road;
    open();
    CdnDatabase* db = window->GetKernel()->Database();
    ASSERT_EQ(db->GetShotIterator().Count(), 2) << road;
    EXPECT_EQ(calibration.referenceShot, db->GetShotIterator().Current()) << road;
    EXPECT_EQ(window->GetKernel()->GetDocumentName().ToQString(), project) << road;
  }
}

// Save New Version of an unnamed project asks where in the remembered
// projects folder, remembers the folder chosen and writes the first version.
TEST_F(CfcHandlerBuiltFirst, SaveNewVersionOfAnUnnamedProjectAsksInTheProjectsFolder) {
  QTemporaryDir photos, projects, chosen;
  ASSERT_TRUE(LoadGrayPhotos(photos));
  ASSERT_TRUE(window->GetKernel()->GetDocumentName().IsEmpty());
  editor_window_fixture::SetTestSetting(QStringLiteral("ADT_FOLDER"), QStringLiteral("Projects"), projects.path());
  QString startedIn;
  editor_window_fixture::ModalWatch watch;
  watch.answer = [&](QDialog* dialog) {
    auto* files = qobject_cast<QFileDialog*>(dialog);
    auto* name = files ? files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
    if (!name || !startedIn.isEmpty()) return false;
    startedIn = files->directory().absolutePath();
    name->setText(chosen.filePath(QStringLiteral("house.3dp")));
    static_cast<QDialog*>(files)->accept();
    return true;
  };
  watch.Start();
  handler->SaveNewVersion();
  watch.Stop();
  EXPECT_EQ(watch.noted, QStringList());
  EXPECT_EQ(startedIn, QDir(projects.path()).absolutePath());
  EXPECT_TRUE(QFileInfo::exists(chosen.filePath(QStringLiteral("house_v0001.3dp"))));
  EXPECT_EQ(QSettings(QSettings::IniFormat, QSettings::UserScope, CdnApplication::GetSettingsOrganization(),
                      QStringLiteral("ADT_FOLDER"))
                .value(QStringLiteral("Projects"))
                .toString(),
            QDir(chosen.path()).absolutePath());
}

// Save New Version when the next version exists: Yes starts a new level of
// versions beside it, and a version of that level that exists too is not
// written over (the next free one of the level is); No writes over the
// existing version as asked.
TEST_F(CfcHandlerBuiltFirst, SaveNewVersionNeverOverwritesAnotherFileAfterYes) {
  QTemporaryDir dir;
  ASSERT_TRUE(LoadGrayPhotos(dir));
  const QString project = dir.filePath(QStringLiteral("proj_v0007.3dp"));
  ASSERT_TRUE(handler->SaveProject(false, project, 1));
  const QString next = dir.filePath(QStringLiteral("proj_v0008.3dp"));
  const QString level = dir.filePath(QStringLiteral("proj_v0008_v0001.3dp"));
  WriteHandlerTestFile(next, "the next version");
  WriteHandlerTestFile(level, "a version of the new level");
  const auto contentOf = [](const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  };
  const auto answer = [](QMessageBox::StandardButton button, QString* asked) {
    return [button, asked](QDialog* dialog) {
      auto* box = qobject_cast<QMessageBox*>(dialog);
      if (!box) return false;
      *asked = box->windowTitle();
      box->button(button)->click();
      return true;
    };
  };
  QString asked;
  editor_window_fixture::ModalWatch yes;
  yes.answer = answer(QMessageBox::Yes, &asked);
  yes.Start();
  Trigger(kCmdSaveNewVersion);
  yes.Stop();
  EXPECT_EQ(yes.noted, QStringList());
  EXPECT_EQ(asked, QStringLiteral("Version Already Exist"));
  EXPECT_EQ(contentOf(next), QByteArray("the next version"));
  EXPECT_EQ(contentOf(level), QByteArray("a version of the new level"));
  const QString written = dir.filePath(QStringLiteral("proj_v0008_v0002.3dp"));
  EXPECT_TRUE(QFileInfo::exists(written));
  EXPECT_EQ(window->GetKernel()->GetDocumentName().ToQString().toStdString(), written.toStdString());

  // Back at proj_v0007, the question answered No.
  ASSERT_TRUE(handler->SaveProject(false, project, 1));
  asked.clear();
  editor_window_fixture::ModalWatch no;
  no.answer = answer(QMessageBox::No, &asked);
  no.Start();
  Trigger(kCmdSaveNewVersion);
  no.Stop();
  EXPECT_EQ(asked, QStringLiteral("Version Already Exist"));
  EXPECT_NE(contentOf(next), QByteArray("the next version")) << "No writes over the next version";
  EXPECT_EQ(window->GetKernel()->GetDocumentName().ToQString().toStdString(), next.toStdString());
}

// A computed job's result (the open without messages) is shown with the
// display preferences; an open from the menus keeps the project's stored
// view display.
TEST_F(CfcHandlerBuiltFirst, AJobResultOpensWithTheDisplayPreferences) {
  QTemporaryDir dir;
  ASSERT_TRUE(LoadGrayPhotos(dir));
  CdnPreferences* preferences = window->GetEditorContext().Preferences();
  ASSERT_NE(preferences, nullptr);
  preferences->SetDisplayCameras(true);
  window->GetView()->GetDrawContext()->SetDrawCameras(false);
  const QString project = dir.filePath(QStringLiteral("scene.3dp"));
  ASSERT_TRUE(handler->SaveProject(false, project, 1));
  for (const bool interactive : {true, false, true}) {
    window->GetView()->GetDrawContext()->SetDrawCameras(interactive);
    ASSERT_TRUE(handler->OpenProject(CdnString(project), interactive, false)) << interactive;
    EXPECT_EQ(window->GetView()->GetDrawContext()->GetDrawCameras(), !interactive) << interactive;
  }
}

// A project that opens on its stored photo leaves the view out of the
// quick zoom it was in.
TEST_F(CfcHandlerBuiltFirst, OpeningOnAStoredPhotoEndsTheQuickZoom) {
  QTemporaryDir dir;
  ASSERT_TRUE(LoadGrayPhotos(dir));
  CdnDatabase* db = window->GetKernel()->Database();
  Cfc3DView* view = window->GetView();
  const std::int32_t first = db->GetShotIterator().CurrentId();
  // The photo is stitched: its camera is placed.
  CdnShot* shot = db->GetShot(first);
  CdnCamParam record;
  record.Init(0x11, 32, 24);
  record.position = CdnVect3<double>(0, 0, 5);
  record.focal = 30.0;
  record.valid = true;
  shot->GetCamera().SetFrameParam(shot->GetFirstFrame(), record);
  CsgCamera* camera = handler->FindSceneCameraOfShot(first);
  ASSERT_NE(camera, nullptr);
  camera->SetCalibrated(true);
  view->BindShotCamera(camera);
  view->EnterShot();
  const QString project = dir.filePath(QStringLiteral("scene.3dp"));
  ASSERT_TRUE(handler->SaveProject(false, project, 1));
  auto* tool = dynamic_cast<CfcTool*>(controller->GetActiveTool());
  ASSERT_NE(tool, nullptr);
  CdnToolEvent event(view, view->width() / 2, view->height() / 2, 0);
  tool->QuickZoom(event);
  ASSERT_TRUE(CfcTool::IsQuickZoomed(view));
  ASSERT_TRUE(handler->OpenProject(CdnString(project), false, false));
  ASSERT_TRUE(view->IsOnShot());
  EXPECT_FALSE(CfcTool::IsQuickZoomed(view));
}

TEST_F(CfcHandlerBuiltFirst, MenusToolBarAndShortcutsDriveTheHandler) {
  // The menu entries: "Grid" and "Cameras" flip their flags and tick.
  std::map<std::int32_t, CdnQAction*> actions;
  for (CdnQAction* action : window->findChildren<CdnQAction*>())
    if (action->GetTarget() == handler->GetCommandTarget()) actions[action->GetCommandId()] = action;
  for (std::int32_t id : {100027, 100025}) {
    ASSERT_TRUE(actions.count(id)) << id;
    const bool before = handler->IsCommandChecked(id, -1);
    actions[id]->trigger();
    EXPECT_EQ(handler->IsCommandChecked(id, -1), !before) << id;
    actions[id]->RefreshState();
    EXPECT_EQ(actions[id]->isChecked(), !before) << id;
  }
  EXPECT_EQ(context->GetDrawGrid(), handler->IsCommandChecked(100027, -1));
  // Its shortcut, G, does the same.
  const bool grid = context->GetDrawGrid();
  EXPECT_EQ(actions[100027]->shortcut(), QKeySequence(QStringLiteral("G")));
  // Shortcuts go to the application's active window: made so at once,
  // without waiting for the display server to agree.
  QApplication::setActiveWindow(window.get());
  ASSERT_EQ(QApplication::activeWindow(), window.get());
  QTest::keyClick(window.get(), Qt::Key_G);
  EXPECT_EQ(context->GetDrawGrid(), !grid);
  // The tool bar's pan button selects the pan tool and shows the tip.
  CfcMenuBar* bar = window->GetMenuBar();
  ASSERT_NE(bar, nullptr);
  bar->GetPanButton()->click();
  EXPECT_TRUE(controller->GetActiveTool() && typeid(*controller->GetActiveTool()) == typeid(CfcPanTool));
  bar->GetPanButton()->click();
  EXPECT_FALSE(typeid(*controller->GetActiveTool()) == typeid(CfcPanTool));
  // The display button's pop-up is the handler's.
  ASSERT_NE(handler->GetDisplayPopup(), nullptr);
  EXPECT_EQ(handler->GetDisplayPopup()->GetOwner(), bar->GetDisplayButton());
}

// "Reset All Preferences" answered Yes, then Cancel at the question whether
// to save the changed project: the editor stays and nothing is reset, then
// or at the next close, which saves the settings as usual.
TEST_F(CfcCommandHandlerWindow, AResetCancelledAtTheSaveQuestionIsNoReset) {
  QTemporaryDir dir;
  ASSERT_TRUE(LoadGrayPhotos(dir));
  CdnDatabase* db = window->GetKernel()->Database();
  db->NotifyChanged(true);
  ASSERT_TRUE(db->IsModified());
  QString uiFile;
  {
    auto ui = OpenClientSettings(QStringLiteral("ADT_UI"));
    ui->setValue(QStringLiteral("Other/kept"), 5);
    ui->sync();
    uiFile = ui->fileName();
  }
  CfcPrefDialog dialog(window.get());
  dialog.show();
  QStringList asked;
  std::shared_ptr<int> saveAnswered;
  const auto answered = AnswerModal([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (!box) return false;
    asked << box->text();
    // The save question comes once this answer has returned and its locals
    // are gone: the next answer keeps its own guarded pointer to the box.
    saveAnswered = AnswerModal([&asked, first = QPointer<QMessageBox>(box)](QWidget* next) {
      auto* question = qobject_cast<QMessageBox*>(next);
      if (!question || question == first) return false;
      asked << question->text();
      question->button(QMessageBox::Cancel)->click();
      return true;
    });
    box->button(QMessageBox::Yes)->click();
    return true;
  });
  dialog.GetGeneralPage()->GetResetAllButton()->click();
  EXPECT_EQ(*answered, 1);
  ASSERT_NE(saveAnswered, nullptr);
  EXPECT_EQ(*saveAnswered, 1);
  ASSERT_EQ(asked.size(), 2) << asked.join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(asked[0].startsWith(QStringLiteral("You are about to erase all your preferences.")));
  EXPECT_TRUE(asked[1].startsWith(QStringLiteral("Do you want to save the changes to ")));
  EXPECT_FALSE(window->IsResetOnExit());
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(dialog.isVisible()) << "the dialog stays with the editor";
  dialog.reject();

  db->NotifyChanged(false);
  ASSERT_FALSE(db->IsModified());
  EXPECT_TRUE(window->close());
  EXPECT_TRUE(QFileInfo::exists(uiFile)) << "the settings are kept at the next close";
  EXPECT_EQ(OpenClientSettings(QStringLiteral("ADT_UI"))->value(QStringLiteral("Other/kept")).toInt(), 5);
}

// A tool that, while stuck, cannot be deselected: the animation path tool
// cannot become the editing tool.
class StuckExportTool : public CdnTool {
public:
  bool IsEnabled() override { return !stuck; }
  bool stuck = true;
};

// The video export and the video-sharing upload open the strip's animation
// band first, which selects the animation path tool; when it cannot be
// chosen they end at once, without the band or the common tail (the title
// keeps no modified mark), and with a path of fewer than
// two key frames the strip says why, no dialog opens and the tail runs.
TEST_F(CfcCommandHandlerWindow, VideoExportsNeedThePathToolAndTwoKeyFrames) {
  if (!CfcMovieRenderer::PixelBuffersAvailable()) GTEST_SKIP() << "no offscreen buffers";
  auto* stuckTool = new StuckExportTool;
  ASSERT_TRUE(controller->AddTool(stuckTool));
  CfcThumbnailsView* strip = window->GetView()->GetThumbnailsView();
  ASSERT_NE(strip, nullptr);
  CdnDatabase* db = window->GetKernel()->Database();
  for (std::int32_t id : {100160, 100161}) {
    stuckTool->stuck = true;
    ASSERT_TRUE(controller->SelectTool(typeid(StuckExportTool)));
    window->UpdateTitle(false);
    const QString unchanged = window->windowTitle();
    db->NotifyChanged(true);
    ASSERT_TRUE(db->IsModified());
    // The title follows the modified state as it changes.
    const QString title = window->windowTitle();
    EXPECT_EQ(title, unchanged + QLatin1Char('*')) << id;
    strip->ShowMessage(QString(), QString(), false, 0);
    Trigger(id);
    EXPECT_EQ(controller->GetSelectedTool(), stuckTool) << id;
    EXPECT_FALSE(strip->IsKeyframeBandShown()) << id;
    EXPECT_EQ(window->windowTitle(), title) << id;
    EXPECT_TRUE(strip->GetMessageText().isEmpty()) << id;
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << id;

    stuckTool->stuck = false;
    Trigger(id);
    EXPECT_EQ(controller->GetSelectedTool(), controller->GetAnimationPathTool()) << id;
    EXPECT_TRUE(strip->IsKeyframeBandShown()) << id << ": the band where key frames are made";
    EXPECT_EQ(strip->GetMessageText(),
              QStringLiteral("You must define an Animation Path before you can export a video"))
        << id;
    EXPECT_EQ(window->windowTitle(), title) << id;
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << id;
  }
}

// "Unstitch Photo" acts on the pointed photo, or on the strip's selection
// when that holds it; the selection is emptied afterwards. The key-frame
// entries reach the animation path tool while it is the editing tool.
TEST_F(CfcCommandHandlerWindow, UnstitchPhotoListsAndKeyFrameEntries) {
  QTemporaryDir dir;
  ASSERT_TRUE(LoadGrayPhotos(dir));
  CdnDatabase* db = window->GetKernel()->Database();
  CfcThumbnailsView* strip = window->GetView()->GetThumbnailsView();
  ASSERT_NE(strip, nullptr);
  auto it = db->GetShotIterator();
  const std::int32_t first = it.CurrentId();
  it.Next();
  const std::int32_t second = it.CurrentId();
  const auto stitchBoth = [&] {
    for (std::int32_t id : {first, second})
      db->GetShot(id)->GetCamera().SetValid(true, kFirstElementId);
  };
  const auto valid = [&](std::int32_t id) { return db->GetShot(id)->GetCamera().IsValid(); };
  const struct {
    const char* name;
    std::vector<int> selection;
    bool firstAfter, secondAfter;
  } cases[] = {{"no selection", {}, false, true},
               {"selection holds it", {second, first}, false, false},
               {"selection without it", {second}, false, true}};
  for (const auto& c : cases) {
    stitchBoth();
    ASSERT_TRUE(valid(first)) << c.name;
    strip->SetCurrentShot(first);
    strip->SetSelectedShots(c.selection, false, false);
    Trigger(100152);
    EXPECT_EQ(valid(first), c.firstAfter) << c.name;
    EXPECT_EQ(valid(second), c.secondAfter) << c.name;
    EXPECT_TRUE(strip->GetSelectedShots().empty()) << c.name;
  }
  EXPECT_FALSE(handler->IsCommandEnabled(100152, -1));  // the pointed photo is unstitched

  // Key frames.
  for (std::int32_t id : {100164, 100165, 100166, 100167})
    EXPECT_FALSE(handler->IsCommandEnabled(id, -1)) << id;
  controller->SelectToolByType(typeid(CfcAnimationPathTool));
  CdnAnimationKernel& animation = window->GetKernel()->Kernel().Animation();
  Trigger(100164);
  Trigger(100164);
  EXPECT_EQ(animation.GetKeyFrameCount(), 2);
  EXPECT_TRUE(handler->IsCommandEnabled(100165, -1));  // the new key frame is the selected one
  Trigger(100167);
  EXPECT_EQ(animation.GetKeyFrameCount(), 0);
  // Video export with one key frame: the strip says why, no dialog.
  Trigger(100164);
  if (CfcMovieRenderer::PixelBuffersAvailable()) {
    Trigger(100160);
    EXPECT_EQ(strip->GetMessageText(),
              QStringLiteral("You must define an Animation Path before you can export a video"));
    EXPECT_TRUE(strip->GetMessageEmphasis());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  }
  // "Reset" clears the reference distance tool's pair.
  controller->SelectToolByType(typeid(CfcReferenceDistanceTool));
  Trigger(100147);
  // "Get Sources Images" without storage leaves the photo missing.
  db->GetShot(first)->SetImagePresent(false);
  Trigger(100070);
  EXPECT_FALSE(db->GetShot(first)->IsImagePresent());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// The handler built before the window works on it once the window is built,
// and on nothing after the window goes.
TEST_F(CfcHandlerBuiltFirst, TheWindowAttachesItselfToTheHandler) {
  EXPECT_EQ(handler->Editor().Window(), window.get());
  EXPECT_EQ(handler->Editor().Kernel(), window->GetKernel());
  EXPECT_EQ(GatherCommandState(handler->Editor()).window, window.get());
  handler->NewProject(false);
  window.reset();
  EXPECT_FALSE(handler->Editor().HasWindow());
  EXPECT_EQ(GatherCommandState(handler->Editor()).kernel, nullptr);
}

// A handler built after the window is given its context.
TEST_F(CfcCommandHandlerWindow, AHandlerBuiltAfterTheWindowIsGivenIt) {
  EXPECT_EQ(handler->Editor().Window(), window.get());
  EXPECT_EQ(IfcDocumentCommands::Get(), handler.get());
  handler->NewProject(false);
  window.reset();
  EXPECT_FALSE(handler->Editor().HasWindow()) << "the window detaches the registered handler";
}

namespace {
// Project storage that holds every file and names the project's stored
// file; records the keys asked about.
class RecordingProjectStorage : public IfcProjectStorage {
public:
  bool ReadProjectRecord(const std::string&, std::map<std::string, std::string>& attributes) override {
    attributes = {{"outFilename", "PROJECTS/p1/Stored.3dp"}};
    return true;
  }
  bool WriteProjectAttribute(const std::string&, const std::string&, const std::string&) override { return true; }
  bool IsFileStored(const std::string& key) override {
    asked.push_back(key);
    return true;
  }
  int Upload(const QString&, const std::string&, const std::string&, int) override { return 0; }
  std::string GetStorageHost() override { return "store.test"; }
  std::vector<std::string> asked;
};
}  // namespace

// A save with "SynchroOnSave" checks each photo under its shot's stored key;
// only a shot without one gets the key of its photo, which it keeps.
TEST_F(CfcCommandHandlerWindow, SynchronisationReusesAShotsStoredKey) {
  QTemporaryDir dir;
  ASSERT_TRUE(LoadGrayPhotos(dir));
  CdnDatabase* db = window->GetKernel()->Database();
  std::vector<CdnShot*> shots;
  for (auto it = db->GetShotIterator(); !it.IsDone(); it.Next())
    shots.push_back(it.Current());
  ASSERT_EQ(shots.size(), 2u);
  shots[0]->SetRemoteKey(CdnString(QStringLiteral("ab12/cd34-77-3200000")));
  shots[1]->SetRemoteKey(CdnString());
  RecordingProjectStorage storage;
  handler->SetProjectStorage(&storage);
  editor_window_fixture::SetTestSetting(QStringLiteral("ADT_PREF"), QStringLiteral("PrefKernel/SynchroOnSave"), true);
  // The keys are checked before the synchronisation's question, declined here.
  SetQuestionSilenced(QStringLiteral("synchronizedatawithserver"), false);
  SetQuestionRunner(DeclineQuestion);
  const bool saved = handler->SaveProject(false, dir.filePath(QStringLiteral("Synchronised.3dp")), 0);
  SetQuestionRunner(nullptr);
  editor_window_fixture::SetTestSetting(QStringLiteral("ADT_PREF"), QStringLiteral("PrefKernel/SynchroOnSave"), false);
  handler->SetProjectStorage(nullptr);
  ASSERT_TRUE(saved);
  const QString derived = shots[1]->GetRemoteKey().ToQString();
  EXPECT_FALSE(derived.isEmpty());
  EXPECT_EQ(shots[0]->GetRemoteKey().ToQString(), QStringLiteral("ab12/cd34-77-3200000"));
  const auto asked = [&](const std::string& key) {
    return std::count(storage.asked.begin(), storage.asked.end(), key);
  };
  EXPECT_EQ(asked("IMAGES/ab12/cd34-77-3200000"), 1) << ::testing::PrintToString(storage.asked);
  EXPECT_EQ(asked("IMAGES/" + derived.toStdString()), 1) << ::testing::PrintToString(storage.asked);
}

// A script's saveProject and openProject put the project in File > Recent
// Projects (a project that did not open stays out); its openImage of one
// photo puts the views on the photo's camera in the modelling step and
// copies the remembered photo folder to the projects folder.
TEST_F(CfcCommandHandlerWindow, ScriptProjectsJoinTheRecentProjectsAndOneImageOpensForModelling) {
  QTemporaryDir dir;
  QImage image(64, 48, QImage::Format_RGB32);
  image.fill(QColor(200, 120, 40));
  const QString photo = dir.filePath(QStringLiteral("a.jpg"));
  ASSERT_TRUE(image.save(photo, "JPEG"));
  const QString first = dir.filePath(QStringLiteral("first.3dp"));
  const QString second = dir.filePath(QStringLiteral("second.3dp"));
  const QString missing = dir.filePath(QStringLiteral("missing.3dp"));
  editor_window_fixture::SetTestSetting(QStringLiteral("ADT_PREF"), QStringLiteral("recentFileList"), QStringList());
  editor_window_fixture::SetTestSetting(QStringLiteral("ADT_FOLDER"), QStringLiteral("Images"),
                                        QStringLiteral("/photos/remembered"));
  editor_window_fixture::SetTestSetting(QStringLiteral("ADT_FOLDER"), QStringLiteral("Projects"), QString());
  window->UpdateRecentFileActions();
  const QString opening = dir.filePath(QStringLiteral("image.scp"));
  WriteHandlerTestFile(opening, QStringLiteral("new\nopenImage %1\n").arg(photo).toUtf8());
  window->GetKernel()->App().SetStep(0);
  handler->RunScript(opening);
  EXPECT_EQ(window->GetKernel()->App().GetStep(), 5);
  EXPECT_EQ(QSettings(QSettings::IniFormat, QSettings::UserScope, CdnApplication::GetSettingsOrganization(),
                      QStringLiteral("ADT_FOLDER"))
                .value(QStringLiteral("Projects"))
                .toString(),
            QStringLiteral("/photos/remembered"));

  const QString script = dir.filePath(QStringLiteral("recent.scp"));
  WriteHandlerTestFile(
      script,
      QStringLiteral("save %1\nsaveProject %2\nopenProject %1\nopenProject %3\n").arg(first, second, missing).toUtf8());
  {
    // The project that does not open says so in a box.
    editor_window_fixture::ModalWatch watch;
    watch.Start();
    handler->RunScript(script);
  }
  QStringList recent;
  for (int i = 0; i < 10; ++i)
    if (QAction* action = window->GetRecentAction(i); action && action->isVisible())
      recent << action->data().toString();
  EXPECT_EQ(recent, (QStringList{first, second}));
  EXPECT_TRUE(window->GetRecentMenu()->isEnabled());
}

// "Get Sources Images" puts a missing photo back inside the project's folder:
// one whose stored path is there comes back at that path, one whose stored
// path leaves the folder (as a project from elsewhere may name it) comes
// back beside the project under its file name, the shot pointed at it, and
// nothing is written where the stored path points.
TEST_F(CfcCommandHandlerWindow, SourceImagesComeBackInsideTheProjectsFolder) {
  QTemporaryDir dir;
  QTemporaryDir elsewhere;
  ASSERT_TRUE(dir.isValid());
  ASSERT_TRUE(elsewhere.isValid());
  ASSERT_FALSE(SaveGrayProject(dir, QStringLiteral("scene.3dp")).isEmpty());
  CdnDatabase* db = window->GetKernel()->Database();
  QFile photo(dir.filePath(QStringLiteral("a.jpg")));
  ASSERT_TRUE(photo.open(QIODevice::ReadOnly));
  const QByteArray bytes = photo.readAll();
  photo.close();
  cloud::standin::CloudStandIn service("AKIDSOURCEPHOTOS1", "source-photos-secret");
  ASSERT_TRUE(service.start());
  service.createBucket("photos");
  handler->GetCloudAccess().Adopt(std::make_unique<cloud::CkvCloudConnection>(
      0, std::string("AKIDSOURCEPHOTOS1"), std::string("source-photos-secret"), CdnString(QStringLiteral("photos")),
      CdnString(QStringLiteral("Files")), CdnString(), service.connectionSettings()));
  const struct {
    const char* what;
    QString stored, expected;
  } cases[] = {
      {"inside", dir.filePath(QStringLiteral("sub/c.jpg")), dir.filePath(QStringLiteral("sub/c.jpg"))},
      {"elsewhere", elsewhere.filePath(QStringLiteral("d.jpg")), dir.filePath(QStringLiteral("d.jpg"))},
  };
  std::vector<CdnShot*> shots;
  for (auto it = db->GetShotIterator(); !it.IsDone(); it.Next())
    shots.push_back(it.Current());
  ASSERT_EQ(shots.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    // The stored path's photo was there once, and is gone.
    QDir().mkpath(QFileInfo(cases[i].stored).absolutePath());
    ASSERT_TRUE(QFile::copy(photo.fileName(), cases[i].stored));
    ASSERT_TRUE(shots[i]->SetImageFile(CdnString(cases[i].stored), shots[i]->GetKind()));
    ASSERT_TRUE(QFile::remove(cases[i].stored));
    shots[i]->SetImagePresent(false);
    const std::string key = "key-" + std::to_string(i);
    shots[i]->SetRemoteKey(CdnString(QString::fromStdString(key)));
    service.putObject("photos", "IMAGES/" + key, bytes.toStdString());
  }
  Trigger(kCmdGetSourceImages);
  service.stop();
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_TRUE(shots[i]->IsImagePresent());
    EXPECT_EQ(shots[i]->GetImageFile().ToQString().toStdString(), cases[i].expected.toStdString());
    QFile fetched(cases[i].expected);
    ASSERT_TRUE(fetched.open(QIODevice::ReadOnly));
    EXPECT_EQ(fetched.readAll(), bytes);
  }
  EXPECT_FALSE(QFile::exists(cases[1].stored));
  EXPECT_TRUE(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}
