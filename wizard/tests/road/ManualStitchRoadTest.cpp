// Manual stitching through the client against the service stand-in zp-service
// (started as a user starts it, its jobs computed by the real batch program),
// behind relays that record the requests in order:
// - signed out, the service refuses its notices and the wizard waits; signed
//   in (the stand-in's sign-in page, the session file the sign-in program
//   writes, the bridge reading it) the notices are read at once;
// - seven photos of the orbit set (localbatch/tests/data/orbit) become a
//   capture computed by the service and opened in the editor;
// - one photo is unstitched, a double-click on its thumbnail opens the manual
//   stitch window, five points are placed in it and in the two placed photos
//   beside it through the panes' own mouse and magnifier input (their
//   positions from the rendering's truth), the photo is placed by the engine;
// - Submit resubmits the project: the service receives a refined tavelore
//   naming the capture's tavelore, the photos, the project document as its
//   source and the start; it computes it and the client opens the result.
// Then out of the service's reach and signed out, the double-click opens
// nothing and asks for no sign-in: the photo strip says why. With
// DN_ROAD_SHOTS naming a folder, the windows are saved there as road-*.png.
#include "WizardTestSupport.h"

#include "QtTestSupport.h"
#include "commands/CfcCommandHandler.h"
#include "commands/IfcCommandWizard.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcCommandIds.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcScene.h"
#include "editor/CfcThumbnailsView.h"
#include "editor/CfcViewMenu.h"
#include "editor/CkvMsDNSA.h"
#include "framework/qt/CdnQMenus.h"
#include "manualstitch/CkvMsMagnifier.h"
#include "manualstitch/CkvMsView.h"
#include "manualstitch/CkvMsWindow.h"
#include "processing/CkvVexholmWebBlackBox.h"
#include "processing/service/tests/ServiceTestSupport.h"
#include "processing/standin/ProcessingRelay.h"
#include "scenegraph/meshes/CsgCompactMesh.h"
#include "scenegraph/meshes/CsgMesh.h"
#include "webpanel/jsinterop.h"
#include "wizard/CdnKVCommandWizard.h"
#include "wizard/CdnKVWizard.h"
#include "wizard/CdnKvStopWaitConfirmDlg.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTextStream>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtGui/QMouseEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTextEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace zp;

namespace manual_stitch_road {

constexpr int kJobTimeoutMs = 180000;
constexpr const char* kStitchEmail = "ann@example.org";
constexpr const char* kStitchPassword = "stitch-by-hand-7";
// The photo stitched by hand and the placed photos the window shows beside it.
const QString kTarget = QStringLiteral("orbit_03.jpg");
const QString kTop = QStringLiteral("orbit_02.jpg");
const QString kBottom = QStringLiteral("orbit_04.jpg");

QString StitchOrbitFolder() { return QStringLiteral(DN_SOURCE_DIR "/localbatch/tests/data/orbit"); }

// A camera of the rendering's truth: centre, camera-to-world rotation (rows;
// the camera looks along +z with y down) and focal length in pixels.
struct TruthCamera {
  std::array<double, 3> centre{};
  std::array<double, 9> rotation{};
  double focal = 0;
};

std::map<QString, TruthCamera> ReadTruth() {
  std::map<QString, TruthCamera> cameras;
  QFile file(StitchOrbitFolder() + QStringLiteral("/truth.txt"));
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return cameras;
  QTextStream in(&file);
  while (!in.atEnd()) {
    const QStringList words = in.readLine().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() != 14 || words[0].startsWith(QLatin1Char('#'))) continue;
    TruthCamera camera;
    for (int i = 0; i < 3; ++i)
      camera.centre[i] = words[1 + i].toDouble();
    for (int i = 0; i < 9; ++i)
      camera.rotation[i] = words[4 + i].toDouble();
    camera.focal = words[13].toDouble();
    cameras[words[0]] = camera;
  }
  return cameras;
}

// Where a 640 x 480 photo of the camera shows the world point.
QPointF Project(const TruthCamera& camera, const std::array<double, 3>& point) {
  double d[3], c[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i)
    d[i] = point[i] - camera.centre[i];
  for (int k = 0; k < 3; ++k)
    for (int r = 0; r < 3; ++r)
      c[k] += camera.rotation[r * 3 + k] * d[r];
  return {camera.focal * c[0] / c[2] + 320.0, camera.focal * c[1] / c[2] + 240.0};
}

// Points that the three photos see, in the order they are placed: the first
// four (ground left and right of the sphere, the sphere's top, the ground in
// front of it) span the photos, so that the photo they place predicts the
// fifth, on the sphere between them, within the window's tolerance.
const std::vector<std::array<double, 3>> kPoints = {
    {1.3383, -1.4863, -1.0}, {-1.4863, 1.3383, -1.0},   {0.3107, 0.7619, 0.5736},
    {1.1375, 1.2633, -1.0},  {0.6464, 0.7179, -0.2588},
};

QStringList CopyPhotos(const QString& folder, int count) {
  QStringList copies;
  QDir().mkpath(folder);
  for (int i = 0; i < count; ++i) {
    const QString name = QStringLiteral("orbit_%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
    if (QFile::copy(StitchOrbitFolder() + QLatin1Char('/') + name, folder + QLatin1Char('/') + name))
      copies << folder + QLatin1Char('/') + name;
  }
  return copies;
}

void SaveStitchShot(QWidget* window, const char* name) {
  const QString folder = qEnvironmentVariable("DN_ROAD_SHOTS");
  if (folder.isEmpty() || !window) return;
  QDir().mkpath(folder);
  // The thumbnails load in the background.
  WaitFor([] { return false; }, 500);
  // As the X display shows it: the web panel and the texts drawn over the
  // 3D view included.
  window->screen()->grabWindow(window->winId()).save(folder + QStringLiteral("/road-%1.png").arg(QLatin1String(name)));
}

CdnShot* ShotOfFile(const QString& fileName, std::int32_t* id = nullptr) {
  CdnDatabase* database = TestDatabase();
  if (!database) return nullptr;
  for (auto it = database->GetShotIterator(); !it.IsDone(); it.Next())
    if (QFileInfo(it.Current()->GetImageFile().ToQString()).fileName() == fileName) {
      if (id) *id = it.CurrentId();
      return it.Current();
    }
  return nullptr;
}

void Send(QWidget* widget, QEvent::Type type, const QPoint& at, Qt::MouseButton button, Qt::MouseButtons buttons,
          QPointF global = {}) {
  if (global.isNull()) global = widget->mapToGlobal(QPointF(at));
  QMouseEvent event(type, QPointF(at), global, button, buttons, Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

// One placement as the user makes it: the mouse enters the pane and rests on
// the point, the press opens the magnifier, the magnifier's fine movement
// (1/zoom of the mouse's) brings its centre onto the photo pixel, the release
// places the point.
bool PlaceInPane(CkvMsWindow& window, CkvMsView* pane, QPointF shotPixel) {
  for (CkvMsView* other : {window.Ui().m_pLeftView, window.Ui().m_pRightTopView, window.Ui().m_pRightBottomView})
    if (other != pane) {
      QEvent leave(QEvent::Leave);
      QApplication::sendEvent(other, &leave);
    }
  const QPoint at = pane->ShotToPane(shotPixel.x(), shotPixel.y());
  QEnterEvent enter{QPointF(at), QPointF(at), pane->mapToGlobal(QPointF(at))};
  QApplication::sendEvent(pane, &enter);
  Send(pane, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
  const QPointF pressGlobal = pane->mapToGlobal(QPointF(at));
  Send(pane, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, pressGlobal);
  CkvMsMagnifier* magnifier = pane->GetMagnifier();
  if (!magnifier || !magnifier->isVisible()) return false;
  const QPointF offset = (shotPixel - magnifier->GetImagePoint()) * magnifier->GetZoom();
  Send(pane, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton, pressGlobal + offset);
  Send(pane, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, pressGlobal + offset);
  return !magnifier->isVisible();
}

// The window position of a photo's thumbnail in the view's strip; (-1, -1)
// when it is not shown.
QPoint ThumbnailOf(Cfc3DView* view, std::int32_t shotId) {
  std::vector<int> hits;
  for (int y = view->height() - 4; y > view->height() / 2; y -= 6)
    for (int x = 4; x < view->width(); x += 6) {
      hits.clear();
      if (view->PickThumbnails(x, y, hits) == shotId) return {x + 6, y - 6};
    }
  return {-1, -1};
}

void DoubleClick(QWidget* widget, const QPoint& at) {
  Send(widget, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
  Send(widget, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
  Send(widget, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
  Send(widget, QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
  Send(widget, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

// Answers the do-not-show-again boxes of the manual stitch, noting their
// titles: "All Images Located" with "Continue" (the points go on to the last
// one; the window's Submit sends the project), every other box with its first
// button.
class StitchBoxes {
public:
  StitchBoxes() {
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      auto* box = dynamic_cast<CkvMsDNSA*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible()) box = nullptr;
      if (!box)
        for (QWidget* widget : QApplication::topLevelWidgets())
          if (auto* shown = dynamic_cast<CkvMsDNSA*>(widget); shown && shown->isVisible()) box = shown;
      if (!box) return;
      titles << box->windowTitle();
      if (box->windowTitle() == QStringLiteral("All Images Located") && box->GetGoBackButton()->isVisible())
        box->GetGoBackButton()->click();
      else
        box->GetProceedButton()->click();
    });
    m_timer.start(10);
  }
  QStringList titles;

private:
  QTimer m_timer;
};

bool SignInAsTheSignInProgram(const QString& webBase) {
  const auto [session, secure] =
      service_test::SignIn(webBase, QString::fromLatin1(kStitchEmail), QString::fromLatin1(kStitchPassword));
  if (session.isEmpty()) {
    ADD_FAILURE() << "the stand-in's sign-in page refused the member";
    return false;
  }
  const QString folder = CjsDefaultPrivateFolder();
  QDir().mkpath(folder);
  QFile file(folder + QStringLiteral("/PindleSession.txt"));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  file.write((session + QLatin1Char(' ') + secure + QLatin1Char('\n')).toUtf8());
  file.close();
  jsinterop* bridge = GetMainWindow() ? GetMainWindow()->GetJsInterop() : nullptr;
  if (!bridge) return false;
  bridge->LoadSession();
  if (!bridge->IsSignedIn())
    ADD_FAILURE() << "the bridge did not take the session of " << file.fileName().toStdString();
  return bridge->IsSignedIn();
}

// What the service wrote so far, read now.
std::string ServiceSaid(service_test::ServiceProcess& service) {
  service.readOutput();
  return service.output.toStdString();
}

std::vector<std::string> Subjects(const std::vector<processing::standin::RelayedRequest>& entries) {
  std::vector<std::string> subjects;
  for (const auto& e : entries)
    subjects.push_back(e.service + " " + e.method + " " +
                       QUrl::fromPercentEncoding(QByteArray::fromStdString(e.path)).toStdString());
  return subjects;
}

std::size_t CountStarting(const std::vector<std::string>& subjects, const std::string& prefix) {
  std::size_t n = 0;
  for (const std::string& s : subjects)
    if (s.rfind(prefix, 0) == 0) ++n;
  return n;
}

// The photo strip's menu on a photo: the entry bound to manual stitching,
// whether it is enabled and its tool tip; found false without one.
struct StitchEntry {
  bool found = false, enabled = false;
  QString toolTip;
};
StitchEntry StripStitchEntry(CfcApp* window, Cfc3DView* view, int shot) {
  StitchEntry entry;
  CfcViewMenu::SetExecHook([&entry](QMenu* menu, const QPoint&) {
    for (QAction* action : menu->actions())
      if (auto* bound = qobject_cast<CdnQAction*>(action); bound && bound->GetCommandId() == kCmdManualStitch) {
        entry = {true, action->isEnabled(), action->toolTip()};
      }
  });
  // The photo a right click on its thumbnail highlights.
  CfcThumbnailsView* strip = view->GetThumbnailsView();
  const int highlighted = strip->GetHighlightedShot();
  strip->SetHighlightedShot(shot);
  window->GetViewMenu().Popup(nullptr, 3, -1);
  strip->SetHighlightedShot(highlighted);
  CfcViewMenu::SetExecHook({});
  return entry;
}

}  // namespace manual_stitch_road

using namespace manual_stitch_road;

TEST(ManualStitchRoad, SignedInAPhotoIsStitchedByHandAndTheServiceComputesTheResubmission) {
  const std::map<QString, TruthCamera> truth = ReadTruth();
  ASSERT_EQ(truth.size(), 16u);
  qputenv("VEXHOLM_BATCH_FEATURES", "1000");
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString password = folder.filePath(QStringLiteral("password"));
  {
    QFile file(password);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(kStitchPassword) + "\n");
  }
  service_test::ServiceProcess service;
  ASSERT_TRUE(service.start({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"),
                             folder.filePath(QStringLiteral("data")), QStringLiteral("--batch"),
                             QStringLiteral(DN_LOCAL_BATCH_PROGRAM), QStringLiteral("--member-email"),
                             QString::fromLatin1(kStitchEmail), QStringLiteral("--password-file"), password}))
      << service.output.toStdString() << service.errors.toStdString();
  auto log = std::make_shared<processing::standin::RelayLog>();
  processing::standin::Relay web("web", log), storage("storage", log);
  ASSERT_TRUE(web.start(service.webPort));
  ASSERT_TRUE(storage.start(service.storagePort));

  // The client's settings as the README gives them, pointing at the relays;
  // its private folder (session file) in the test's own folder.
  const QString temporary = TestRoot().path() + QStringLiteral("/tmp");
  QDir().mkpath(temporary);
  qputenv("TMPDIR", temporary.toLocal8Bit());
  TestApp();
  const QString base = QString::fromStdString(web.base());
  const QString p = QStringLiteral("WebPanel/Production/");
  SetClientSetting(QStringLiteral("ADT_CONFIG"), p + QStringLiteral("SiteHost"), base);
  SetClientSetting(QStringLiteral("ADT_CONFIG"), p + QStringLiteral("ApiHost"), base);
  SetClientSetting(QStringLiteral("ADT_CONFIG"), p + QStringLiteral("UploadUrl"),
                   base + QStringLiteral("/Upload/index.php"));
  SetClientSetting(QStringLiteral("ADT_CONFIG"), p + QStringLiteral("TaveloreApiBase"),
                   base + QStringLiteral("/3.1/API"));
  SetClientSetting(QStringLiteral("ADT_CONFIG"), QStringLiteral("WebPanel/EventLogUrl"),
                   base + QStringLiteral("/Event/v1/Log"));
  SetClientSetting(QStringLiteral("ADT_CONFIG"), QStringLiteral("WebPanel/ClientIpProbe"),
                   QStringLiteral("127.0.0.1:%1").arg(web.port()));
  SetClientSetting(QStringLiteral("ADT_CONFIG"), QStringLiteral("WebPanel/AllowPlainLoopback"), true);
  SetClientSetting(QStringLiteral("ADT_CONFIG"), QStringLiteral("Storage/Endpoint"),
                   QString::fromStdString(storage.base()));
  SetClientSetting(QStringLiteral("ADT_AGR"), QStringLiteral("UserSettings/EMail"), QString::fromLatin1(kStitchEmail));
  SetClientSetting(QStringLiteral("ADT_AGR"), QStringLiteral("UserSettings/UserName"), QStringLiteral("Ann"));
  CdnKVWizard::SetCloudClientSetup([](CkvVexholmWebBlackBox& client) { client.SetPollInterval(200); });
  SetTestWizardOnline(true);
  CdnKVWizard* wizard = TestWizard();
  if (!wizard) GTEST_SKIP() << "no X display";
  // The wizard as the commands see it, as the program's main installs it.
  std::unique_ptr<CdnKVCommandWizard> installed;
  if (!IfcCommandWizard::Get()) installed = std::make_unique<CdnKVCommandWizard>(*wizard);
  IfcCommandWizard* commands = IfcCommandWizard::Get();
  ASSERT_NE(commands, nullptr);

  // Signed out the service answers no notices: the cloud commands wait for
  // the sign-in, which the start page offers, as "Create a New Capture" does.
  EXPECT_FALSE(commands->IsSignedIn());
  EXPECT_EQ(wizard->GetProcessingMode(), CdnKVWizard::kModeCloud);
  EXPECT_FALSE(commands->IsReady());
  EXPECT_TRUE(wizard->IsSignInNeeded());
  EXPECT_TRUE(wizard->Form().m_pBCreateScene->isEnabled());
  // Signed in after the start, the notices are read at once.
  ASSERT_TRUE(SignInAsTheSignInProgram(base));
  EXPECT_TRUE(commands->IsReady());
  EXPECT_TRUE(wizard->Form().m_pBCreateScene->isEnabled());

  // Seven photos computed by the service and opened in the editor.
  const QStringList photos = CopyPhotos(folder.filePath(QStringLiteral("photos")), 7);
  ASSERT_EQ(photos.size(), 7);
  auto answered = AnswerModal([](QWidget* modal) {
    auto* dialog = qobject_cast<CdnKvStopWaitConfirmDlg*>(modal);
    if (!dialog || !dialog->isVisible()) return false;
    auto& form = dialog->Form();
    form.m_pLeProjectName->setText(QStringLiteral("Orbit"));
    form.m_pLeTags->setText(QStringLiteral("orbit"));
    form.m_pTeDescription->setPlainText(QStringLiteral("A sphere on a disc"));
    form.m_pCoCategory->setCurrentIndex(form.m_pCoCategory->findText(QStringLiteral("Aircraft")));
    form.m_pPBWait->click();
    return true;
  });
  wizard->show();
  CfcApp* window = GetMainWindow();
  {
    // The computed capture holds a draft mesh: opened, it shows the notice
    // that says so, answered OK here.
    StitchBoxes notices;
    wizard->AddCommandLinePhotos(photos);
    ASSERT_TRUE(WaitFor(
        [&] {
          return !wizard->isVisible() && window->isVisible() && TestDatabase() &&
                 TestDatabase()->GetShotIterator().Count() == 7 &&
                 notices.titles.contains(QStringLiteral("Draft Mesh"));
        },
        kJobTimeoutMs))
        << "the capture did not come back with its draft mesh: " << notices.titles.join(u',').toStdString() << " "
        << ServiceSaid(service);
  }
  const QString first = window->GetKernel()->GetDocumentName().ToQString();
  service.readOutput();
  const QString firstTavelore = QRegularExpression(QStringLiteral("tavelore (T\\d+): 7 photos, processing started"))
                                    .match(service.output)
                                    .captured(1);
  EXPECT_FALSE(firstTavelore.isEmpty()) << service.output.toStdString();
  for (auto it = TestDatabase()->GetShotIterator(); !it.IsDone(); it.Next())
    ASSERT_TRUE(it.Current()->GetCamera().IsValid()) << it.Current()->GetImageFile().ToUtf8();

  // The photo is unstitched as from the strip's menu, the view off the photos.
  std::int32_t targetId = -1, topId = -1, bottomId = -1;
  ASSERT_NE(ShotOfFile(kTarget, &targetId), nullptr);
  ASSERT_NE(ShotOfFile(kTop, &topId), nullptr);
  ASSERT_NE(ShotOfFile(kBottom, &bottomId), nullptr);
  Cfc3DView* view = window->GetView();
  ASSERT_NE(view, nullptr);
  view->LeaveShot();
  GetCommandHandler()->UnstitchPhotos({targetId});
  ASSERT_FALSE(ShotOfFile(kTarget)->GetCamera().IsValid());
  view->update();
  WaitFor([] { return false; }, 300);
  const QPoint thumbnail = ThumbnailOf(view, targetId);
  ASSERT_GE(thumbnail.x(), 0) << "the photo's thumbnail is not shown";
  SaveStitchShot(window, "manual-stitch-editor");

  // The double-click opens the window; the points go in through its panes.
  StitchBoxes boxes;
  log->clear();
  bool opened = false, panesShowPhotos = false;
  int matched = 0;
  bool targetPlaced = false;
  QString placing;
  auto stitched = AnswerModal([&](QWidget* modal) {
    auto* stitch = qobject_cast<CkvMsWindow*>(modal);
    if (!stitch || !stitch->isVisible()) return false;
    opened = true;
    WaitFor([] { return false; }, 300);
    const auto& ui = stitch->Ui();
    panesShowPhotos = ui.m_pLeftView->GetShot() == targetId && ui.m_pRightTopView->GetShot() == topId &&
                      ui.m_pRightBottomView->GetShot() == bottomId && !ui.m_pLeftView->GetPixmap().isNull() &&
                      !ui.m_pRightTopView->GetPixmap().isNull() && !ui.m_pRightBottomView->GetPixmap().isNull();
    if (!panesShowPhotos) {
      stitch->close();
      return true;
    }
    for (std::size_t i = 0; i < kPoints.size() && placing.isEmpty(); ++i) {
      const std::pair<CkvMsView*, QString> panes[] = {
          {ui.m_pLeftView, kTarget}, {ui.m_pRightTopView, kTop}, {ui.m_pRightBottomView, kBottom}};
      for (const auto& [pane, name] : panes)
        if (!PlaceInPane(*stitch, pane, Project(truth.at(name), kPoints[i])))
          placing = QStringLiteral("point %1 in %2").arg(i + 1).arg(name);
      QApplication::processEvents();
    }
    matched = stitch->GetMatchedCount();
    // Located by the window: its camera is the service's to compute.
    targetPlaced = (ShotOfFile(kTarget)->GetLoadFlags() & kMsShotLocated) != 0;
    stitch->update();
    SaveStitchShot(stitch, "manual-stitch");
    ui.m_pPBStitch->click();
    return true;
  });
  ModalRecorder messages;
  DoubleClick(view, thumbnail);
  EXPECT_TRUE(opened) << "the double-click opened no manual stitch window";
  EXPECT_TRUE(panesShowPhotos);
  EXPECT_TRUE(placing.isEmpty()) << "no placement: " << placing.toStdString();
  EXPECT_EQ(matched, 5);
  EXPECT_TRUE(targetPlaced) << "the engine did not place the photo";
  EXPECT_TRUE(boxes.titles.contains(QStringLiteral("Confirm Submission"))) << boxes.titles.join(u',').toStdString();
  EXPECT_FALSE(boxes.titles.contains(QStringLiteral("Possible Error Detected")))
      << boxes.titles.join(u',').toStdString();

  // The resubmission comes back computed and opens in the editor.
  ASSERT_TRUE(WaitFor(
                  [&] {
                    return !messages.boxes.empty() || (window->isVisible() && !wizard->isVisible() &&
                                                           window->GetKernel()->GetDocumentName().ToQString() != first);
                  },
                  kJobTimeoutMs) ||
              !messages.boxes.empty())
      << ServiceSaid(service);
  for (const auto& box : messages.boxes)
    ADD_FAILURE() << box.title.toStdString() << ": " << box.text.toStdString();

  service.readOutput();
  const std::vector<std::string> subjects = Subjects(log->entries());
  std::string all;
  for (const std::string& s : subjects)
    all += s + "\n";
  // A refined tavelore naming the capture's, the photos and the project as its
  // source, the start, the progress and the result.
  EXPECT_EQ(std::count(subjects.begin(), subjects.end(), "web POST /3.1/API/tavelore"), 1) << all;
  EXPECT_EQ(CountStarting(subjects, "web POST /3.1/API/tavelore/"), 1u) << all;
  EXPECT_GE(CountStarting(subjects, "storage PUT /photos/IMAGES/"), 1u) << all;
  EXPECT_EQ(CountStarting(subjects, "storage PUT /photos/3.0.0/IN/"), 1u) << all;
  EXPECT_GE(CountStarting(subjects, "web POST /3.1/API/file"), 2u) << all;
  EXPECT_GE(CountStarting(subjects, "web GET /3.1/API/tavelore/"), 1u) << all;
  EXPECT_TRUE(service.output.contains(QStringLiteral("refining ") + firstTavelore)) << service.output.toStdString();
  EXPECT_TRUE(service.output.contains(QStringLiteral(", processing started"))) << service.output.toStdString();
  EXPECT_FALSE(service.output.contains(QStringLiteral("failed"))) << service.output.toStdString();

  EXPECT_EQ(TestDatabase()->GetShotIterator().Count(), 7);
  ASSERT_NE(ShotOfFile(kTarget), nullptr);
  EXPECT_TRUE(ShotOfFile(kTarget)->GetCamera().IsValid());
  // The refined capture's model: its compact mesh, read from the package the
  // client fetched from the service while opening it; no inline copy.
  CsgCompactMesh* compact = window->GetKernel()->Scene().GetCompactMesh();
  EXPECT_TRUE(WaitFor([compact] { return compact && compact->GetTriangleCount() >= 300; }, 30000))
      << (compact ? compact->GetTriangleCount() : -1);
  int meshes = 0;
  for (auto it = TestDatabase()->GetEntityIterator(); !it.IsDone(); it.Next())
    if (dynamic_cast<CsgMesh*>(it.Current()) || dynamic_cast<CsgCompactMesh*>(it.Current())) ++meshes;
  EXPECT_EQ(meshes, 1);
  SaveStitchShot(window, "manual-stitch-result");
  // In reach, the photo's menu offers manual stitching.
  const StitchEntry online = StripStitchEntry(window, window->GetView(), targetId);
  EXPECT_TRUE(online.found && online.enabled) << online.toolTip.toStdString();
  CdnKVWizard::SetCloudClientSetup(nullptr);
  EXPECT_EQ(service.stop(), 0);

  // Out of the service's reach and signed out, a double-click on a photo asks
  // for no sign-in and opens no window: the photo strip says why.
  web.stop();
  storage.stop();
  GetMainWindow()->GetJsInterop()->DoLogout();
  view = window->GetView();
  ASSERT_NE(view, nullptr);
  ASSERT_NE(view->GetThumbnailsView(), nullptr);
  view->LeaveShot();
  ASSERT_NE(ShotOfFile(kTarget, &targetId), nullptr);
  GetCommandHandler()->UnstitchPhotos({targetId});
  view->update();
  WaitFor([] { return false; }, 300);
  const QPoint offlineThumbnail = ThumbnailOf(view, targetId);
  ASSERT_GE(offlineThumbnail.x(), 0) << "the photo's thumbnail is not shown";
  bool openedOffline = false;
  auto offlineWindow = AnswerModal([&](QWidget* modal) {
    auto* stitch = qobject_cast<CkvMsWindow*>(modal);
    if (!stitch) return false;
    openedOffline = true;
    stitch->close();
    return true;
  });
  ModalRecorder offlineBoxes;
  DoubleClick(view, offlineThumbnail);
  WaitFor([] { return false; }, 300);
  EXPECT_FALSE(openedOffline);
  for (const auto& box : offlineBoxes.boxes)
    ADD_FAILURE() << box.title.toStdString() << ": " << box.text.toStdString();
  EXPECT_EQ(view->GetThumbnailsView()->GetMessageText(), QStringLiteral("Offline: "));
  EXPECT_TRUE(view->GetThumbnailsView()->GetMessageDetail().contains(QStringLiteral("cannot be reached")))
      << view->GetThumbnailsView()->GetMessageDetail().toStdString();
  // Its menu entry is disabled and says why.
  const StitchEntry offline = StripStitchEntry(window, view, targetId);
  EXPECT_TRUE(offline.found);
  EXPECT_FALSE(offline.enabled);
  EXPECT_TRUE(offline.toolTip.contains(QStringLiteral("cannot be reached"))) << offline.toolTip.toStdString();
  SaveStitchShot(window, "manual-stitch-offline");
}
