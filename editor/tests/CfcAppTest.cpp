// The editor window under a real X display (xvfb-run): start-up notice and
// usage events, title, window state on close, the routing of real QTest
// events to a recording tool, the cursor table, the view splitter's deferred
// repaint, drops, the 3D view's per-id timers and its first paint.
#include "EditorTestSupport.h"

#include "database/elements/CdnDatabase.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcJsInteropHost.h"
#include "editor/CfcMagnifier.h"
#include "editor/CfcMenuBar.h"
#include "imaging/model/CdnPixelConversion.h"
#include "kernel/main/CdnKernelNotifiers.h"
#include "editor/CfcWebPanel.h"
#include "editor/CfcScene.h"
#include "editor/CfcThumbnailsView.h"
#include "editor/CfcViewSplitter.h"
#include "preferences/CdnPreferences.h"
#include "preferences/CdnPreferencesNotifiers.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/halfedge/CdnTopoMeshAPI.h"
#include "scenegraph/meshes/CsgMesh.h"
#include "toolcore/CfcViewTransition.h"
#include "webpanel/CjsPorts.h"
#include "webpanel/jsinterop.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtGui/QCursor>
#include <QtGui/QDropEvent>
#include <QtGui/QFocusEvent>
#include <QtGui/QFontMetrics>
#include <QtGui/QRegion>
#include <QtTest/QTest>
#include <QtWidgets/QDockWidget>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QProgressDialog>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSplashScreen>

#include <gtest/gtest.h>

#include <optional>

using namespace zp;

namespace {

bool WaitUntil(const std::function<bool()>& done, int ms = 3000) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < ms)
    QTest::qWait(10);
  return done();
}

class CfcAppTest : public ::testing::Test {
protected:
  void SetUp() override {
    TestApp();
    if (!HasDisplay()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    PrepareWarmStart();
    routed = InstallRecordingTools();
    usage = RecordUsage();
  }
  void TearDown() override {
    window.reset();
    IfcEditorTools::SetFactory({});
    CfcApp::SetUsagePoster({});
    while (QApplication::overrideCursor())
      QApplication::restoreOverrideCursor();
  }
  CfcApp& Build() {
    window = std::make_unique<CfcApp>();
    window->showNormal();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    return *window;
  }
  Cfc3DView* View() const { return window->GetView(); }
  // The editor shown in a normal frame (not maximised), its floating tool
  // bar shown.
  void ShowEditorInAFrame(CfcMenuBar** strip) {
    SetEditorSetting(QStringLiteral("ADT_UI"), QStringLiteral("MainWindow/maximized"), false);
    window = std::make_unique<CfcApp>();
    *strip = window->GetMenuBar();
    ASSERT_NE(*strip, nullptr);
    window->ShowEditor();
    window->showNormal();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_TRUE((*strip)->isVisible());
  }
  // The view's background one colour, the sky dome's horizon and pole alike.
  void PaintBackground(int red, int green, int blue) {
    CdnPreferences* preferences = window->GetEditorContext().Preferences();
    ASSERT_NE(preferences, nullptr);
    preferences->Set3DBackgroundColor(CdnPreferences::Rgb(red, green, blue));
    preferences->Set3DBackgroundColorTop(CdnPreferences::Rgb(red, green, blue));
    preferences->Set3DBackgroundColorBottom(CdnPreferences::Rgb(red, green, blue));
    Cdn3DPrefsChangeNotifier colours;
    CdnPublisher::Publish(&colours);
  }
  RecordingTools* Tools() const { return dynamic_cast<RecordingTools*>(window->GetEditorTools()); }
  std::size_t Count(const std::string& name) const { return Tools()->Calls(name).size(); }

  std::unique_ptr<CfcApp> window;
  std::shared_ptr<std::vector<RoutedCall>> routed;
  std::shared_ptr<std::vector<UsageEvent>> usage;
};

TEST_F(CfcAppTest, ColdStartShowsTheNoticeOnceAndPostsItsEvents) {
  const QVariant working = EditorSetting(QStringLiteral("ADT_PREF"), QStringLiteral("PrefKernel/WorkingDir"));
  ClearEditorSettings();
  SetEditorSetting(QStringLiteral("ADT_PREF"), QStringLiteral("PrefKernel/WorkingDir"), working);
  auto answered = AnswerModal([](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (!box) return false;
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Analytics"));
    EXPECT_TRUE(box->button(QMessageBox::Cancel)->isHidden());
    EXPECT_EQ(box->button(QMessageBox::Ignore)->text(), QStringLiteral("Learn More"));
    box->button(QMessageBox::Ok)->click();
    return true;
  });
  Build();
  EXPECT_EQ(*answered, 1);
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Brinmark Zelvo Pindle - Untitled"));
  const std::vector<UsageEvent> first = {
      {"app.command", "AnalyticsShowAlert", "Clicked=1"}, {"app.command", "AnalyticsOK", ""}, {"app.open", "", ""}};
  EXPECT_EQ(*usage, first);
  EXPECT_TRUE(
      EditorSetting(QStringLiteral("ADT_ANALYTICS"), QStringLiteral("UserSettings/ShowAnalyticsAlert")).toBool());

  window.reset();
  usage->clear();
  Build();  // the next start: no notice
  EXPECT_EQ(*usage, (std::vector<UsageEvent>{{"app.open", "", ""}}));
}

TEST_F(CfcAppTest, TitleNamesTheDocumentWithoutFolderAndExtension) {
  Build();
  window->GetKernel()->Main().SetDocumentName(CdnString(QStringLiteral("/some/folder/house.3dp")));
  window->UpdateTitle(true);
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Brinmark Zelvo Pindle - house*"));
  window->UpdateTitle(false);
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Brinmark Zelvo Pindle - house"));
}

TEST_F(CfcAppTest, CloseWritesTheWindowStateAndACancelledCloseWritesNothing) {
  RecordingCommands commands;
  Build();
  window->resize(1024, 768);
  window->move(128, 128);
  QTest::qWait(20);
  const QString uiFile = QSettings(QSettings::IniFormat, QSettings::UserScope,
                                   CdnApplication::GetSettingsOrganization(), QStringLiteral("ADT_UI"))
                             .fileName();
  QFile::remove(uiFile);
  commands.cancelClose = true;
  EXPECT_FALSE(window->close());
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(QFileInfo::exists(uiFile));

  commands.cancelClose = false;
  EXPECT_TRUE(window->close());
  EXPECT_EQ(EditorSetting(QStringLiteral("ADT_UI"), QStringLiteral("MainWindow/size")).toSize(), QSize(1024, 768));
  EXPECT_EQ(EditorSetting(QStringLiteral("ADT_UI"), QStringLiteral("MainWindow/pos")).toPoint(), QPoint(128, 128));
  EXPECT_FALSE(EditorSetting(QStringLiteral("ADT_UI"), QStringLiteral("MainWindow/fullscreen")).toBool());
  // The recording controller's Escape target: the rectangle selection.
  EXPECT_TRUE(EditorSetting(QStringLiteral("ADT_UI"), QStringLiteral("defaultIsRect")).toBool());
}

TEST_F(CfcAppTest, ResetOnExitDeletesOnlyTheClientSettingsFiles) {
  Build();
  const QString folder = QFileInfo(QSettings(QSettings::IniFormat, QSettings::UserScope,
                                             CdnApplication::GetSettingsOrganization(), QStringLiteral("ADT_UI"))
                                       .fileName())
                             .absolutePath();
  QFile other(folder + QStringLiteral("/other.ini"));
  ASSERT_TRUE(other.open(QIODevice::WriteOnly));
  other.close();
  window->SetResetOnExit(true);
  EXPECT_TRUE(window->close());
  EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/ADT_PREF.ini")));
  EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/ADT_ANALYTICS.ini")));
  EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/ADT_UI.ini"))) << "nothing saved after the reset";
  EXPECT_TRUE(QFileInfo::exists(other.fileName()));
  QFile::remove(other.fileName());
}

// A damaged shortcut file is kept as it is at the close, and the user is
// told once, with the file's name and what to do.
QSplashScreen* FindSplash() {
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* splash = qobject_cast<QSplashScreen*>(top)) return splash;
  return nullptr;
}

// Records whether the splash was still shown when a window's show event came
// (before the window is mapped).
class SplashAtShow : public QObject {
public:
  explicit SplashAtShow(QSplashScreen* splash) : m_splash(splash) {}
  std::optional<bool> shown;

protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Show && !shown) shown = m_splash->isVisible();
    return false;
  }

private:
  QSplashScreen* m_splash;
};

// The start-up splash says what it is: the product's name and version over
// its picture, and a step of the start-up on its band.
TEST_F(CfcAppTest, TheSplashNamesTheProgramAndItsStep) {
  Build();
  QSplashScreen* splash = FindSplash();
  ASSERT_NE(splash, nullptr);
  const QImage plain = QImage(QStringLiteral(":/ui/init_splash.png")).convertToFormat(QImage::Format_RGB32);
  const QImage shown = splash->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(shown.size(), plain.size());
  // The lettering lies in the dark part, above the band.
  int lettered = 0;
  for (int y = 0; y < plain.height() * 8 / 10; ++y)
    for (int x = 0; x < plain.width(); ++x)
      if (shown.pixel(x, y) != plain.pixel(x, y)) ++lettered;
  EXPECT_GT(lettered, 500) << "nothing written over the picture";
  for (int x = 0; x < plain.width(); ++x)
    EXPECT_EQ(shown.pixel(x, plain.height() - 1), plain.pixel(x, plain.height() - 1)) << x;
  EXPECT_FALSE(splash->message().isEmpty()) << "no step on the band";
}

// A box, a progress window or a modal window that comes up while the splash
// shows finds it closed as its show begins; a plain window leaves it.
TEST_F(CfcAppTest, TheSplashClosesBeforeABoxOrAProgressWindow) {
  Build();
  QSplashScreen* splash = FindSplash();
  ASSERT_NE(splash, nullptr);
  struct Case {
    const char* what;
    std::function<QDialog*()> make;
    bool closes;
  } cases[] = {
      {"box",
       [] { return new QMessageBox(QMessageBox::Warning, QStringLiteral("Error Loading Mesh"), QStringLiteral("x")); },
       true},
      {"progress", [] { return new QProgressDialog(QStringLiteral("Loading"), QString(), 0, 10); }, true},
      {"modal",
       [] {
         auto* dialog = new QDialog;
         dialog->setModal(true);
         return dialog;
       },
       true},
      {"plain window", [] { return new QDialog; }, false},
  };
  for (const Case& c : cases) {
    // Shown again, as it is for the first seconds however long the start.
    splash->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(splash)) << c.what;
    std::unique_ptr<QDialog> dialog(c.make());
    SplashAtShow seen(splash);
    dialog->installEventFilter(&seen);
    dialog->show();
    ASSERT_TRUE(seen.shown.has_value()) << c.what;
    EXPECT_EQ(*seen.shown, !c.closes) << c.what;
    EXPECT_EQ(splash->isVisible(), !c.closes) << c.what;
    dialog->removeEventFilter(&seen);
    dialog->hide();
  }
  splash->close();
}

TEST_F(CfcAppTest, TheCloseSaysOnceThatADamagedShortcutFileKeepsNoChange) {
  Build();
  const QString path = QSettings(QSettings::IniFormat, QSettings::UserScope, CdnApplication::GetSettingsOrganization(),
                                 QStringLiteral("ADT_SHORTCUT"))
                           .fileName();
  const QByteArray damaged("firstUse=true\n[unclosed\n");
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(damaged);
  }
  std::vector<QString> told;
  auto answered = AnswerModal([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (!box) return false;
    told.push_back(box->text());
    box->button(QMessageBox::Ok)->click();
    return true;
  });
  EXPECT_TRUE(window->close());
  EXPECT_EQ(*answered, 1);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_TRUE(told[0].contains(QDir::toNativeSeparators(path))) << told[0].toStdString();
  EXPECT_TRUE(told[0].contains(QStringLiteral("delete it"))) << told[0].toStdString();
  QFile kept(path);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), damaged);
  kept.close();
  QFile::remove(path);
}

TEST_F(CfcAppTest, SecondButtonWhileTheFirstIsHeldGivesOnePressAndOneRelease) {
  Build();
  Cfc3DView* view = View();
  routed->clear();
  QTest::mousePress(view, Qt::LeftButton, {}, QPoint(40, 40));
  QTest::mousePress(view, Qt::RightButton, {}, QPoint(40, 40));
  QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(40, 40));
  QTest::mouseRelease(view, Qt::RightButton, {}, QPoint(40, 40));
  EXPECT_EQ(Count("down"), 1u);
  EXPECT_EQ(Count("up"), 1u);
  EXPECT_EQ(window->GetViewMenu().GetPopupCount(), 0);
  EXPECT_FALSE(window->IsButtonDown());
}

TEST_F(CfcAppTest, PlainRightClickOpensTheViewMenuAndReachesNoTool) {
  Build();
  routed->clear();
  // The menu is read, not run modally.
  CfcViewMenu::SetExecHook([](QMenu*, const QPoint&) {});
  QTest::mouseClick(View(), Qt::RightButton, {}, QPoint(30, 30));
  CfcViewMenu::SetExecHook({});
  EXPECT_EQ(Count("down"), 0u);
  EXPECT_EQ(Count("up"), 0u);
  EXPECT_EQ(window->GetViewMenu().GetPopupCount(), 1);
  EXPECT_EQ(window->GetViewMenu().GetLastMode(), 0);

  // With Shift the right button is a tool press.
  QTest::mousePress(View(), Qt::RightButton, Qt::ShiftModifier, QPoint(30, 30));
  QTest::mouseRelease(View(), Qt::RightButton, Qt::ShiftModifier, QPoint(30, 30));
  ASSERT_EQ(Count("down"), 1u);
  EXPECT_EQ(Tools()->Calls("down")[0].flags & (kToolRightButton | kToolShift | kToolMouseEvent),
            kToolRightButton | kToolShift | kToolMouseEvent);
  EXPECT_EQ(Count("up"), 1u);
  EXPECT_EQ(window->GetViewMenu().GetPopupCount(), 1);
}

TEST_F(CfcAppTest, TabStaysInTheViewAndReachesTheTool) {
  Build();
  View()->setFocus();
  routed->clear();
  QTest::keyClick(View(), Qt::Key_Tab);
  auto keys = Tools()->Calls("keydown");
  ASSERT_FALSE(keys.empty());
  EXPECT_EQ(keys[0].key, int(Qt::Key_Tab));
  EXPECT_EQ(window->focusWidget(), View());

  // Losing the focus to Tab keeps it and hands the tools a Tab press.
  routed->clear();
  QFocusEvent tabOut(QEvent::FocusOut, Qt::TabFocusReason);
  QCoreApplication::sendEvent(View(), &tabOut);
  keys = Tools()->Calls("keydown");
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].key, int(Qt::Key_Tab));
  EXPECT_EQ(View()->GetFocusOutReason(), Qt::TabFocusReason);
  EXPECT_EQ(window->focusWidget(), View());
}

TEST_F(CfcAppTest, WheelAndKeyEventsCarryTheirDeltaAndPosition) {
  Build();
  routed->clear();
  QTest::keyClick(View(), Qt::Key_A);  // before any mouse event: position 0, 0
  QWheelEvent wheel(QPointF(12, 14), View()->mapToGlobal(QPointF(12, 14)), QPoint(), QPoint(0, 70000), Qt::NoButton,
                    Qt::ControlModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(View(), &wheel);
  ASSERT_EQ(Count("wheel"), 1u);
  EXPECT_EQ(Tools()->Calls("wheel")[0].flags & (kToolWheel | kToolCtrl), kToolWheel | kToolCtrl);
  EXPECT_EQ(Tools()->Calls("wheel")[0].wheelDelta, 70000 - 65536) << "cut to 16 bits";
  EXPECT_FALSE(window->GetPreviousPosition().has_value()) << "a wheel before any move keeps no position";
  ASSERT_FALSE(Tools()->Calls("keydown").empty());
}

TEST_F(CfcAppTest, CursorTable) {
  Build();
  while (QApplication::overrideCursor())
    QApplication::restoreOverrideCursor();
  window->SetCursorById(8);
  const QCursor* orbit = QApplication::overrideCursor();
  ASSERT_NE(orbit, nullptr);
  EXPECT_FALSE(orbit->pixmap().isNull());
  EXPECT_EQ(orbit->hotSpot(), QPoint(16, 16));
  window->SetCursorById(35);
  EXPECT_EQ(window->GetCursorIdApplied(), 8) << "35 is ignored";
  EXPECT_NE(QApplication::overrideCursor(), nullptr);
  window->SetCursorById(25);
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BlankCursor);
  window->SetCursorById(34);
  window->SetCursorById(34);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(CfcAppTest, SplitterDefersTheRepaintUntilTheViewHasPainted) {
  window = std::make_unique<CfcApp>();
  window->HideEditor();
  CfcViewSplitter* splitter = window->GetEditorContext().Splitter();
  ASSERT_NE(splitter, nullptr);
  View()->SetPainted(false);  // as while the view paints
  splitter->OnTimer(0);
  EXPECT_TRUE(splitter->IsTimerActive(0)) << "re-armed while the view has not painted";
  splitter->StopTimer(0);

  window->showNormal();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  EXPECT_EQ(splitter->handleWidth(), 1) << "after the first show";
  View()->repaint();
  ASSERT_TRUE(WaitUntil([&] { return View()->IsPainted(); }));
  splitter->OnTimer(0);
  EXPECT_FALSE(splitter->IsTimerActive(0));
  // Entering the view that is already current arms nothing.
  splitter->OnViewEnter(View());
  EXPECT_FALSE(splitter->IsTimerActive(0));
}

TEST_F(CfcAppTest, DroppedProjectFilesOpenAndOtherFilesDoNot) {
  RecordingCommands commands;
  Build();
  struct DropCase {
    const char* path;
    bool opens;
  };
  const DropCase cases[] = {{"/data/HOUSE.3DP", true},
                            {"/data/house.jpg", false},
                            {"/data/notes.txt", false},
                            {"/data/old.dni", true},
                            {"/data/photo.TIFF", false}};
  for (const DropCase& c : cases) {
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromLatin1(c.path))});
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    drop.setAccepted(false);
    View()->HandleDrag(&drop, true);
    EXPECT_EQ(drop.isAccepted(), c.opens) << c.path;
  }
  EXPECT_EQ(commands.opened,
            (std::vector<QString>{QStringLiteral("/data/HOUSE.3DP"), QStringLiteral("/data/old.dni")}));
  QMimeData empty;
  QDropEvent none(QPointF(10, 10), Qt::CopyAction, &empty, Qt::LeftButton, Qt::NoModifier);
  EXPECT_FALSE(View()->HandleDrag(&none, true));
  EXPECT_EQ(commands.opened.size(), 2u);
}

TEST_F(CfcAppTest, EveryTimerIdRunsOnItsOwn) {
  Build();
  Cfc3DView* view = View();
  CfcScene& scene = window->GetKernel()->Scene();
  // The fade of the message: 7, then 2, then -3, then the timer stops.
  scene.SetMessage(QStringLiteral("message"), 7);
  view->StartTimer(11, 100000);
  view->OnTimer(11);
  EXPECT_EQ(scene.GetMessageFade(), 2);
  view->OnTimer(11);
  EXPECT_EQ(scene.GetMessageFade(), -3);
  EXPECT_TRUE(view->IsTimerRunning(11));
  view->OnTimer(11);
  EXPECT_FALSE(view->IsTimerRunning(11));

  // A flight with the fade started after it: the flight still lands.
  CfcViewTransition& flight = CfcViewTransition::Get();
  flight.Start(*view->GetCamera(), nullptr, {0.0, 0.0, 5.0});
  view->StartTimer(99, 10);
  scene.SetMessage(QStringLiteral("message"), 100);
  view->StartTimer(11, 10);
  EXPECT_TRUE(view->IsTimerRunning(99));
  ASSERT_TRUE(WaitUntil([&] { return !flight.IsRunning(); }));
  EXPECT_FALSE(view->IsTimerRunning(99));
  EXPECT_DOUBLE_EQ(view->GetCamera()->GetTransform().GetTranslation().z, 5.0);
  view->StopTimer(11);
}

TEST_F(CfcAppTest, RedrawResumesOnlyAfterASuspension) {
  Build();
  Cfc3DView* view = View();
  CdnNotifier resume(kRedrawSuspendNotification, RedrawResumed), suspend(kRedrawSuspendNotification, RedrawSuspended);
  view->OnNotify(&resume);
  EXPECT_FALSE(view->IsRedrawSuspended());
  view->OnNotify(&suspend);
  EXPECT_TRUE(view->IsRedrawSuspended());
  view->OnNotify(&resume);
  EXPECT_FALSE(view->IsRedrawSuspended());
}

// The view paints the background colour (stored blue, green, red) and the
// scene graph's cube at the centre. From the second paint on the sky dome
// covers the background: its horizon and pole colours are set alike.
TEST_F(CfcAppTest, ViewPaintsTheBackgroundAndTheSceneCube) {
  Build();
  ASSERT_NO_FATAL_FAILURE(PaintBackground(200, 60, 20));
  CdnDatabase* db = window->GetKernel()->Database();
  ASSERT_NE(db, nullptr);
  auto* cube = new CsgMesh;
  CdnTopoMeshCreator(&cube->GetTopoMesh()).CreateBox(1.0f, 1, 1, 1);
  db->AddEntity(cube, false);
  window->GetKernel()->Scene().InvalidateAll();
  QImage frame = View()->grabFramebuffer();
  ASSERT_FALSE(frame.isNull());
  // The clear alpha is 0: read the colour channels as they are.
  if (frame.format() == QImage::Format_RGBA8888_Premultiplied || frame.format() == QImage::Format_RGBA8888)
    frame.reinterpretAsFormat(QImage::Format_RGBX8888);
  else
    frame.reinterpretAsFormat(QImage::Format_RGB32);
  const QColor corner = frame.pixelColor(2, 2);
  EXPECT_EQ(corner.red(), 200);
  EXPECT_EQ(corner.green(), 60);
  EXPECT_EQ(corner.blue(), 20);
  EXPECT_NE(frame.pixelColor(frame.width() / 2, frame.height() / 2), corner) << "the cube at the centre";
}

// The tool's position readout: near the view's top left, and below the
// floating tool bar while the bar covers that place, as the bar centred
// beside the docked web panel does; the text is drawn where it is placed.
TEST_F(CfcAppTest, ToolStatusTextIsDrawnClearOfTheFloatingToolBar) {
  Build();
  ASSERT_NO_FATAL_FAILURE(PaintBackground(200, 60, 20));
  const QString text = QStringLiteral(" [Pos :   1.5 \t   -2 \t  0.25] ");
  Tools()->statusText = text;
  window->ShowEditor(true);
  CfcMenuBar* bar = window->GetMenuBar();
  ASSERT_NE(bar, nullptr);
  Cfc3DView* view = View();
  ASSERT_TRUE(WaitUntil([&] { return bar->isVisible(); }));
  QTest::qWait(50);
  const double own = 2 + 2.5 * QFontMetrics(view->GetFont()).height();
  auto barInView = [&] { return QRect(view->mapFromGlobal(bar->mapToGlobal(QPoint(0, 0))), bar->size()); };
  auto shown = [&] {
    const double baseline = view->ToolStatusTextBaseline(text);
    return view->TopLeftTextRect(2, baseline, text).united(view->TopLeftTextRect(3, baseline + 1, text));
  };
  // White text with its black shadow inside the rectangle, on the view's
  // painted frame.
  auto drawnIn = [&](const QRect& rect) {
    QImage frame = view->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    int white = 0, black = 0;
    for (int y = std::max(rect.top(), 0); y <= std::min(rect.bottom(), frame.height() - 1); ++y)
      for (int x = std::max(rect.left(), 0); x <= std::min(rect.right(), frame.width() - 1); ++x) {
        const QRgb c = frame.pixel(x, y);
        white += qRed(c) > 235 && qGreen(c) > 235 && qBlue(c) > 235;
        black += qRed(c) < 20 && qGreen(c) < 20 && qBlue(c) < 20;
      }
    return white > 10 && black > 10;
  };
  const QRect ownPlace = view->TopLeftTextRect(2, own, text).united(view->TopLeftTextRect(3, own + 1, text));

  // Where the bar comes, centred beside the docked web panel, in a window
  // 1280 pixels wide: over the readout's own place.
  bar->move(view->mapToGlobal(QPoint(70, ownPlace.top() - 20)));
  QTest::qWait(50);
  ASSERT_TRUE(barInView().intersects(ownPlace));
  EXPECT_FALSE(barInView().intersects(shown()));
  EXPECT_GT(shown().top(), barInView().bottom());
  EXPECT_LE(shown().top(), barInView().bottom() + 4);
  EXPECT_EQ(shown().left(), ownPlace.left());
  EXPECT_TRUE(drawnIn(shown())) << "no readout below the bar";

  // Dragged down the view, the bar leaves the readout at its own place.
  bar->move(bar->pos() + QPoint(0, 200));
  QTest::qWait(50);
  EXPECT_DOUBLE_EQ(view->ToolStatusTextBaseline(text), own);
  EXPECT_TRUE(drawnIn(ownPlace)) << "no readout at its own place";
  // Hidden, the bar covers nothing.
  bar->move(bar->pos() - QPoint(0, 200));
  bar->hide();
  EXPECT_DOUBLE_EQ(view->ToolStatusTextBaseline(text), own);
}

// The view paints its readout anew whenever the floating tool bar moves (a
// drag, the window's placement after Toggle Full Screen): the readout left
// at its place under the bar stayed hidden until something else repainted.
TEST_F(CfcAppTest, TheViewRepaintsWhenTheFloatingToolBarMoves) {
  Build();
  Tools()->statusText = QStringLiteral(" [Pos :   1.5 \t   -2 \t  0.25] ");
  window->ShowEditor(true);
  CfcMenuBar* bar = window->GetMenuBar();
  ASSERT_NE(bar, nullptr);
  Cfc3DView* view = View();
  ASSERT_TRUE(WaitUntil([&] { return bar->isVisible() && view->isVisible(); }));
  QTest::qWait(100);
  struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) ++paints;
      return false;
    }
  } counter;
  view->installEventFilter(&counter);
  for (const QPoint& offset : {QPoint(0, 200), QPoint(0, -200), QPoint(30, 0)}) {
    counter.paints = 0;
    bar->move(bar->pos() + offset);
    EXPECT_TRUE(WaitUntil([&] { return counter.paints > 0; }, 1000)) << "moved by " << offset.x() << ", " << offset.y();
  }
  view->removeEventFilter(&counter);
}

// A new project and another project opened reach the web panel's page:
// the editor's bridge host tells the bridge, which has the page drop what it
// showed of the former project; a save changes no project, a save under
// another name tells the page the project's new name.
TEST_F(CfcAppTest, ANewOrAnotherProjectTellsTheWebPanelsPage) {
  Build();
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
  const QString changed = QStringLiteral("if (window.panelProjectChanged) panelProjectChanged();");
  const QString renamed = QStringLiteral("if (window.panelProjectRenamed) panelProjectRenamed();");
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString path = folder.filePath(QStringLiteral("first.3dp"));
  {
    CfcJsInteropHost host(window.get());
    ASSERT_TRUE(window->GetKernel()->Main().SaveAs(CdnString(path), nullptr));
    EXPECT_FALSE(panel.scripts.contains(changed));
    EXPECT_EQ(panel.scripts.count(renamed), 1);

    panel.scripts.clear();
    ASSERT_TRUE(window->GetKernel()->Main().SaveAs(CdnString(folder.filePath(QStringLiteral("second.3dp"))), nullptr));
    EXPECT_EQ(panel.scripts, QStringList{renamed}) << "the form's name follows; the rest stays";
    ASSERT_TRUE(window->GetKernel()->Main().SaveAs(CdnString(path), nullptr));

    panel.scripts.clear();
    window->GetKernel()->Kernel().Empty();
    EXPECT_EQ(panel.scripts.count(changed), 1);

    panel.scripts.clear();
    ASSERT_TRUE(window->GetKernel()->Main().Load(CdnString(path)));
    EXPECT_GE(panel.scripts.count(changed), 1);
    EXPECT_EQ(panel.scripts.back(), changed) << "the page is told once the project is loaded";
  }
  // Without the host nothing tells the page.
  panel.scripts.clear();
  window->GetKernel()->Kernel().Empty();
  EXPECT_FALSE(panel.scripts.contains(changed));
  bridge->SetPanel(nullptr);
}

}  // namespace

// The menu-bar strip: placed at the stored "DockPos", else centred over the
// 3D view 60 pixels below the window's top; it follows the window's moves,
// is re-centred on a resize, shows and hides with the editor, and its
// position is saved.
// The 3D view fills the central area at every window size: the whole
// width beside the Marketplace dock, the whole window without it.
TEST_F(CfcAppTest, ViewFillsTheCentralAreaAtEverySize) {
  Build();
  QDockWidget* dock = window->GetDock();
  ASSERT_NE(dock, nullptr);
  Cfc3DView* view = View();
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(window->centralWidget(), window->GetEditorContext().Splitter());
  for (const QSize size : {QSize(1024, 768), QSize(1280, 900)}) {
    for (const bool docked : {true, false}) {
      dock->setVisible(docked);
      window->resize(size);
      ASSERT_TRUE(WaitUntil([&] { return window->size() == size; })) << size.width();
      QTest::qWait(50);
      const QRect central = window->centralWidget()->geometry();
      const QRect shown(view->mapTo(window.get(), QPoint(0, 0)), view->size());
      EXPECT_EQ(shown, central) << size.width() << " docked " << docked;
      EXPECT_EQ(central.left(), 0);
      EXPECT_EQ(central.bottom(), window->height() - 1);
      if (docked) {
        EXPECT_GE(dock->width(), 300) << size.width();
        EXPECT_EQ(dock->geometry().right(), window->width() - 1);
        EXPECT_GE(dock->x() - central.right(), 1) << size.width();
        EXPECT_LE(dock->x() - central.right(), 10) << size.width();
      } else {
        EXPECT_EQ(central.width(), window->width()) << size.width();
      }
    }
  }
  dock->show();
}

TEST_F(CfcAppTest, MenuBarStripIsPlacedFromDockPosAndFollowsTheWindow) {
  const QString dockKey = QStringLiteral("MainWindow/DockPos");
  SetEditorSetting(QStringLiteral("ADT_UI"), dockKey, QPoint(300, 200));
  window = std::make_unique<CfcApp>();
  ASSERT_NE(window->GetMenuBar(), nullptr);
  EXPECT_EQ(window->GetMenuBar()->parentWidget(), window.get());
  EXPECT_EQ(window->GetMenuBar()->pos(), QPoint(300, 200));
  window.reset();

  OpenClientSettings(QStringLiteral("ADT_UI"))->remove(dockKey);
  // Left in the normal state: the editor shows so again (the test display
  // has no window manager to maximize it).
  SetEditorSetting(QStringLiteral("ADT_UI"), QStringLiteral("MainWindow/maximized"), false);
  window = std::make_unique<CfcApp>();
  CfcMenuBar* strip = window->GetMenuBar();
  ASSERT_NE(strip, nullptr);
  // Over the 3D view, clear of the dock beside it.
  EXPECT_EQ(strip->pos(), QPoint(window->x() + (window->width() - window->GetDock()->width() - strip->width()) / 2,
                                 window->y() + 60));

  window->HideEditor();
  EXPECT_FALSE(strip->isVisible());
  window->ShowEditor();
  EXPECT_TRUE(strip->isVisible());
  window->showNormal();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  QTest::qWait(50);

  // A resize re-centres it: over the whole width without the dock, left of
  // a visible dock, whose minimum width then drops to 300.
  window->GetDock()->hide();
  window->resize(1000, 700);
  ASSERT_TRUE(WaitUntil([&] { return window->width() == 1000; }));
  QTest::qWait(50);
  const QPoint centred(window->x() + (window->width() - strip->width()) / 2, window->y() + 60);
  EXPECT_EQ(strip->pos(), centred);
  window->GetDock()->show();
  window->resize(1100, 700);
  ASSERT_TRUE(WaitUntil([&] { return window->width() == 1100; }));
  QTest::qWait(50);
  EXPECT_EQ(strip->y(), window->y() + 60);
  EXPECT_LT(strip->x(), window->x() + (window->width() - strip->width()) / 2);
  EXPECT_EQ(window->GetDock()->minimumWidth(), 300);

  // A move carries it by the same offset.
  const QPoint before = strip->pos();
  const QPoint from = window->pos();
  window->move(from + QPoint(40, 30));
  ASSERT_TRUE(WaitUntil([&] { return window->pos() != from; }));
  EXPECT_EQ(strip->pos() - before, window->pos() - from);

  // Closing saves where the user left it and hides it (once the window's
  // own placement after the move has run).
  QTest::qWait(20);
  RecordingCommands commands;
  strip->move(333, 222);
  EXPECT_TRUE(window->close());
  EXPECT_EQ(EditorSetting(QStringLiteral("ADT_UI"), dockKey).toPoint(), QPoint(333, 222));
  EXPECT_FALSE(strip->isVisible());
  OpenClientSettings(QStringLiteral("ADT_UI"))->remove(dockKey);
}

// At 800 x 600 the floating tool bar stays over the 3D view, off the web
// panel beside it.
TEST_F(CfcAppTest, AtEightHundredBySixHundredTheToolBarLeavesTheWebPanelFree) {
  CfcMenuBar* strip = nullptr;
  ASSERT_NO_FATAL_FAILURE(ShowEditorInAFrame(&strip));
  window->resize(800, 600);
  ASSERT_TRUE(WaitUntil([&] { return window->width() == 800; }));
  QTest::qWait(100);
  QDockWidget* dock = window->GetDock();
  ASSERT_TRUE(dock->isVisible());
  const QRect panel(dock->mapToGlobal(QPoint(0, 0)), dock->size());
  const QRect bar(strip->pos(), strip->size());
  EXPECT_FALSE(bar.intersects(panel));
}

// In a window too small for the floating tool bar its part past the 3D
// view's right edge is cut off: it covers neither the web panel nor what
// lies beside the window; at 800 x 600 it is whole.
TEST_F(CfcAppTest, TheToolBarIsCutOffAtTheViewsEdgeInASmallWindow) {
  CfcMenuBar* strip = nullptr;
  ASSERT_NO_FATAL_FAILURE(ShowEditorInAFrame(&strip));
  for (const QSize size : {QSize(480, 320), QSize(800, 600)}) {
    window->resize(size);
    ASSERT_TRUE(WaitUntil([&] { return window->size() == size; })) << size.width();
    QTest::qWait(100);
    QWidget* view = window->GetView();
    const QRect area(view->mapToGlobal(QPoint(0, 0)), view->size());
    const QRect shown = strip->mask().boundingRect().translated(strip->pos());
    ASSERT_FALSE(shown.isEmpty()) << size.width();
    EXPECT_GE(shown.left(), area.left()) << size.width();
    EXPECT_LE(shown.right(), area.right()) << size.width() << ": the tool bar stays over the view";
    if (size.width() == 800)
      EXPECT_EQ(shown.width(), strip->width()) << "whole where the view holds it";
    else
      EXPECT_LT(shown.width(), strip->width()) << "the view is narrower than the tool bar";
  }
}

// A strip the user never moved is not kept where a narrow window put it:
// closed at 800 x 600 (the strip pushed to the view's left edge), the
// editor next started wider places it as at any start, centred over the
// view beside the dock.
TEST_F(CfcAppTest, AStripLeftWhereANarrowWindowPutItIsCentredAtTheNextStart) {
  const QString dockKey = QStringLiteral("MainWindow/DockPos");
  OpenClientSettings(QStringLiteral("ADT_UI"))->remove(dockKey);
  SetEditorSetting(QStringLiteral("ADT_UI"), QStringLiteral("MainWindow/maximized"), false);
  window = std::make_unique<CfcApp>();
  ASSERT_NE(window->GetMenuBar(), nullptr);
  window->ShowEditor();
  window->showNormal();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  window->resize(800, 600);
  ASSERT_TRUE(WaitUntil([&] { return window->width() == 800; }));
  QTest::qWait(100);
  RecordingCommands commands;
  EXPECT_TRUE(window->close());
  EXPECT_FALSE(EditorSetting(QStringLiteral("ADT_UI"), dockKey).isValid()) << "no place of the user's to keep";
  window.reset();

  SetEditorSetting(QStringLiteral("ADT_UI"), QStringLiteral("MainWindow/size"), QSize(1200, 800));
  window = std::make_unique<CfcApp>();
  CfcMenuBar* strip = window->GetMenuBar();
  ASSERT_NE(strip, nullptr);
  ASSERT_EQ(window->width(), 1200);
  EXPECT_EQ(strip->pos(), QPoint(window->x() + (window->width() - window->GetDock()->width() - strip->width()) / 2,
                                 window->y() + 60));
}

TEST_F(CfcAppTest, StripMessageGoesToTheActiveViewsThumbnailStrip) {
  Build();
  ASSERT_EQ(GetActive3DView(), View());
  window->ShowStripMessage(QStringLiteral("side:"), QStringLiteral("Double-click to stitch"), true);
  CfcThumbnailsView* strip = View()->GetThumbnailsView();
  EXPECT_EQ(strip->GetMessageText() + strip->GetMessageDetail(), QStringLiteral("side: Double-click to stitch"));
  EXPECT_EQ(strip->GetMessageAlpha(), 255);
  strip->StopTimer(CfcThumbnailsView::kHoldTimer);
}

// The window hands its tools and the registered command handler what they
// work on: the context names the window, its kernel, scene, document,
// shortcut table and 3D view; the handler learns of the window when it is
// built and forgets it when it goes. A context without a window answers
// null and says so once.
TEST_F(CfcAppTest, GivesItsToolsAndCommandsTheEditorContext) {
  struct AttachRecorder : RecordingCommands {
    void AttachEditor(const CfcEditorContext& editor) override { attached.push_back(editor); }
    std::vector<CfcEditorContext> attached;
  };
  AttachRecorder commands;
  std::optional<CfcEditorContext> given;
  auto holder = routed;
  IfcEditorTools::SetFactory([&given, holder](const CfcEditorContext& editor) {
    given = editor;
    return std::unique_ptr<IfcEditorTools>(new RecordingTools(holder));
  });
  Build();
  ASSERT_TRUE(given.has_value());
  ASSERT_EQ(commands.attached.size(), 1u);
  for (const CfcEditorContext& editor : {*given, commands.attached.front()}) {
    EXPECT_EQ(editor.Window(), window.get());
    EXPECT_EQ(editor.DialogParent(), window.get());
    EXPECT_EQ(editor.Kernel(), window->GetKernel());
    EXPECT_EQ(editor.Scene(), &window->GetKernel()->Scene());
    EXPECT_EQ(editor.Database(), window->GetKernel()->Database());
    EXPECT_EQ(editor.Shortcuts(), window->GetShortcutManager());
    EXPECT_EQ(editor.ToolController(), window->GetToolController());
    EXPECT_EQ(editor.View(), View());
  }
  window.reset();
  ASSERT_EQ(commands.attached.size(), 2u);
  EXPECT_FALSE(commands.attached.back().HasWindow());

  static QStringList warnings;
  warnings.clear();
  const QtMessageHandler previous =
      qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtWarningMsg) warnings << text;
      });
  const CfcEditorContext none;
  EXPECT_EQ(none.Window(), nullptr);
  EXPECT_EQ(none.Kernel(), nullptr);
  EXPECT_EQ(none.Scene(), nullptr);
  EXPECT_EQ(none.Shortcuts(), nullptr);
  EXPECT_EQ(none.DialogParent(), nullptr);
  none.SetCursorById(3);
  qInstallMessageHandler(previous);
  ASSERT_EQ(warnings.size(), 1) << "said once";
  EXPECT_TRUE(warnings.front().contains(QStringLiteral("no editor window was given")));
}

// The magnifier enlarges the photo at the exposure level the editor's view
// shows it with.
TEST_F(CfcAppTest, TheMagnifierShowsThePhotoAtTheViewsExposure) {
  CfcApp& app = Build();
  CdnImageColor photo(10, 10, 1);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x)
      photo.At(x, y) = {10, 20, 30};
  const struct {
    float level;
    QRgb shown;
  } rows[] = {{1.0f, qRgb(30, 20, 10)}, {2.0f, qRgb(60, 40, 20)}, {10.0f, qRgb(255, 200, 100)}};
  for (const auto& row : rows) {
    View()->GetDrawContext()->SetExpoLevel(row.level);
    CfcMagnifier m(nullptr, nullptr, &photo, nullptr, 5, 5, 2, 20, false, app.GetEditorContext());
    EXPECT_EQ(m.GetViewImage()->pixel(5, 5), row.shown) << row.level;
  }
  View()->GetDrawContext()->SetExpoLevel(1.0f);
}
