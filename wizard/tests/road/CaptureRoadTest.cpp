// The whole capture road on the committed photo set (localbatch/tests/data/
// orbit, 16 photos of 640 x 480 with the rendering's truth), with the real
// batch program beside the client and the real engine (colmap):
// - the wizard in local mode, as a known user starts it with the launch
//   button; the result opens in the editor, whose 3D view draws the mesh,
//   and File > Export writes an OBJ that assimp reads;
// - the service stand-in zp-service computing a capture the processing
//   client submitted, with the same batch program; the downloaded project
//   opens in the editor and its view draws the mesh.
// Each result is measured by orbit_check: every photo placed, camera centres
// within 1 % of the object's size of the truth after a similarity, a mesh
// of a few hundred faces or more on the true surface. With DN_ROAD_SHOTS
// naming a folder, the windows of the road are saved there as road-*.png.
#include "WizardTestSupport.h"

#include "QtTestSupport.h"
#include "commands/CfcExportDialog.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "documents/scene/CdnmlDocument.h"
#include "documents/scene/generated/CdnmlMeshComponents.h"
#include "documents/scene/generated/CdnmlProjects.h"
#include "documents/scene/generated/CdnmlSceneObjects.h"
#include "framework/CdnFileCopy.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcScene.h"
#include "framework/qt/CdnQComboBox.h"
#include "framework/qt/CdnQLineEdit.h"
#include "processing/CkvVexholmWebBlackBox.h"
#include "processing/service/tests/ServiceTestSupport.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/drawing/CsgTexture.h"
#include "scenegraph/meshes/CsgCompactMesh.h"
#include "scenegraph/meshes/CsgMesh.h"
#include "webpanel/CjsInternetStatus.h"
#include "wizard/CdnKVPictureGroup.h"
#include "wizard/CdnKVPictureScene.h"
#include "wizard/CdnKVSceneManager.h"
#include "wizard/CdnKVWizard.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QScreen>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QApplication>
#include <QtCore/QTimer>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QProgressDialog>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace zp;

namespace {

// Up to 4 minutes for the engine on 16 photos (about 50 s on two cores).
constexpr int kEngineTimeoutMs = 240000;
constexpr const char* kOrganisation = "Brinmark/RoadTests";
constexpr const char* kEmail = "ann@example.org";
constexpr const char* kPassword = "orbit-of-sixteen-16";

QString OrbitFolder() { return QStringLiteral(DN_SOURCE_DIR "/localbatch/tests/data/orbit"); }

// Copies of the set's photos in folder, as a user's photos lie.
QStringList CopyOrbitPhotos(const QString& folder) {
  QStringList copies;
  QDir().mkpath(folder);
  for (const QString& name : QDir(OrbitFolder()).entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name)) {
    const QString copy = folder + QLatin1Char('/') + name;
    if (QFile::copy(OrbitFolder() + QLatin1Char('/') + name, copy)) copies << copy;
  }
  return copies;
}

// The key of the mesh package the project's compact mesh names (the id of
// its kind-4 cross-reference), read with the project's own reader.
QString PackageKeyOf(const QString& project) {
  CdnDatabase database(true);
  CdnmlDocument parsed;
  const QString plain = project + QStringLiteral(".xml");
  if (!GzipDecompressFile(CdnString(project), CdnString(plain)) || !database.ParseSceneFile(CdnString(plain), parsed) ||
      !parsed.GetProject())
    return QString();
  QFile::remove(plain);
  const CdnmlProject& root = *parsed.GetProject();
  for (std::size_t i = 0; i < root.GetSceneObjectCount(); ++i)
    if (const CdnmlCompactMesh* mesh = root.GetSceneObject(i)->GetCompactMesh()) return mesh->GetXrefId().ToQString();
  return QString();
}

struct Checked {
  int exitCode = -1;
  QString text;  // the figures and the missed tolerances
};

// orbit_check on a computed project.
Checked CheckOrbit(const QString& project) {
  QProcess check;
  check.start(QStringLiteral(DN_ORBIT_CHECK_PROGRAM), {project});
  Checked result;
  if (!check.waitForFinished(60000)) {
    check.kill();
    check.waitForFinished();
    return result;
  }
  result.exitCode = check.exitStatus() == QProcess::NormalExit ? check.exitCode() : -1;
  result.text = QString::fromLocal8Bit(check.readAllStandardOutput() + check.readAllStandardError());
  return result;
}

// The window as the X display shows it, saved as <DN_ROAD_SHOTS>/road-<name>.png.
void SaveShot(QWidget* window, const char* name) {
  const QString folder = qEnvironmentVariable("DN_ROAD_SHOTS");
  if (folder.isEmpty() || !window) return;
  QDir().mkpath(folder);
  QApplication::processEvents();
  const QPixmap shot = window->screen()->grabWindow(window->winId());
  shot.save(folder + QStringLiteral("/road-%1.png").arg(QLatin1String(name)));
}

QImage Frame(Cfc3DView* view) { return view->grabFramebuffer().convertToFormat(QImage::Format_RGB32); }

// Pixels that differ by more than a grey level of 24 in some channel.
int ChangedPixels(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return a.width() * a.height();
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      if (std::abs(qRed(p) - qRed(q)) > 24 || std::abs(qGreen(p) - qGreen(q)) > 24 ||
          std::abs(qBlue(p) - qBlue(q)) > 24)
        ++n;
    }
  return n;
}

// The opened capture's meshes (compact and inline) and the compact mesh's
// faces, once its package has been read (the read waits for the unpacked
// files).
std::pair<int, std::size_t> EditorMeshes() {
  CfcApp* window = GetMainWindow();
  CsgCompactMesh* compact = window ? window->GetKernel()->Scene().GetCompactMesh() : nullptr;
  WaitFor([compact] { return compact && compact->GetTriangleCount() > 0; }, 30000);
  int meshes = 0;
  std::size_t faces = 0;
  if (CdnDatabase* database = TestDatabase())
    for (auto it = database->GetEntityIterator(); !it.IsDone(); it.Next()) {
      if (dynamic_cast<CsgMesh*>(it.Current())) ++meshes;
      if (auto* mesh = dynamic_cast<CsgCompactMesh*>(it.Current())) {
        ++meshes;
        faces += static_cast<std::size_t>(mesh->GetTriangleCount());
      }
    }
  return {meshes, faces};
}

// The editor's view of the opened capture, off the first photo and zoomed
// out over the whole capture, draws its mesh: hiding the mesh takes pixels
// away, and the view differs from the empty one.
void ExpectTheViewDrawsTheMesh(const QImage& empty, const char* shot) {
  CfcApp* window = GetMainWindow();
  ASSERT_NE(window, nullptr);
  Cfc3DView* view = window->GetView();
  ASSERT_NE(view, nullptr);
  window->show();
  QApplication::processEvents();
  view->LeaveShot();
  const QPoint centre(view->width() / 2, view->height() / 2);
  QWheelEvent wheel(QPointF(centre), QPointF(view->mapToGlobal(centre)), QPoint(), QPoint(0, -120 * 3), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(view, &wheel);
  view->GetDrawContext()->MarkNeedsRebuild();
  Frame(view);
  const QImage drawn = Frame(view);
  const int pixels = drawn.width() * drawn.height();
  EXPECT_GT(ChangedPixels(empty, drawn), pixels / 100) << "the capture draws over the empty view";
  SaveShot(window, shot);
  CsgCompactMesh* mesh = window->GetKernel()->Scene().GetCompactMesh();
  ASSERT_NE(mesh, nullptr);
  // The view without 3D objects: the compact mesh is what they are here.
  view->GetDrawContext()->SetDraw3dObjects(false);
  view->GetDrawContext()->MarkNeedsRebuild();
  const QImage withoutMesh = Frame(view);
  view->GetDrawContext()->SetDraw3dObjects(true);
  view->GetDrawContext()->MarkNeedsRebuild();
  EXPECT_GT(ChangedPixels(withoutMesh, drawn), pixels / 200) << "the mesh is drawn";

  // The mesh is drawn with the photos' textures: every textured material has
  // its texture object with its image.
  EXPECT_TRUE(mesh->AreTexturesAvailable());
  int textured = 0;
  for (const auto& [index, texture] : mesh->GetTextures())
    if (texture && texture->HasImage()) ++textured;
  EXPECT_GT(textured, 0) << "the mesh is drawn textured";
}

}  // namespace

class CaptureRoad : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("colmap")).isEmpty())
        << "the photogrammetry engine colmap is not installed (scripts/install-deps.sh installs it)";
    // A thousand features a photo of 640 x 480 are plenty and keep matching short.
    qputenv("VEXHOLM_BATCH_FEATURES", "1000");
  }
  void TearDown() override { qunsetenv("VEXHOLM_BATCH_FEATURES"); }

  // The empty view, before a capture opens.
  QImage EmptyView() {
    CfcApp* window = GetMainWindow();
    if (!window || !window->GetView()) return {};
    window->show();
    QApplication::processEvents();
    return Frame(window->GetView());
  }
};

TEST_F(CaptureRoad, TheWizardInLocalModeComputesOpensAndExportsTheCapture) {
  TestApp();
  // A known user: the launch button submits without the account dialogs.
  SetClientSetting(QStringLiteral("ADT_AGR"), QStringLiteral("UserSettings/EMail"), QString::fromLatin1(kEmail));
  SetClientSetting(QStringLiteral("ADT_AGR"), QStringLiteral("UserSettings/UserName"), QStringLiteral("Ann"));
  CdnKVWizard* wizard = TestWizard();
  if (!wizard) GTEST_SKIP() << "no X display";
  ASSERT_TRUE(QFileInfo(CdnKVWizard::LocalBatchProgram()).isExecutable())
      << CdnKVWizard::LocalBatchProgram().toStdString();
  ResetTestCapture();
  const QImage empty = EmptyView();
  GetMainWindow()->hide();
  wizard->show();
  wizard->raise();
  SaveShot(wizard, "first-window");

  // Offline with the batch program installed, new captures are processed here.
  EXPECT_EQ(wizard->GetProcessingMode(), CdnKVWizard::kModeLocal);
  EXPECT_TRUE(wizard->Form().m_pCbLocal->isChecked());
  const QStringList photos = CopyOrbitPhotos(TestRoot().path() + QStringLiteral("/orbit"));
  ASSERT_EQ(photos.size(), 16);
  ASSERT_TRUE(wizard->AddPhotos(photos));
  wizard->Form().m_pLESceneName->setText(QStringLiteral("Orbit"));
  // The photo page opens with the board folded; "Organize Photos" unfolds it
  // and every photo's thumbnail is made.
  EXPECT_TRUE(wizard->Form().m_pWidgetIG->isHidden());
  wizard->Form().m_pPbOrganize->click();
  CdnKVPictureScene* board = wizard->GetBoard();
  EXPECT_TRUE(WaitFor([board] {
    board->update();
    return board->AllThumbnailsSettled();
  }));
  EXPECT_EQ(board->BoundThumbnails(), 16);
  std::size_t grouped = 0;
  for (const auto& [id, group] : board->Groups())
    grouped += group->Shots().size();
  EXPECT_EQ(grouped, 16u);
  SaveShot(wizard, "board");

  // Any dialog of the submission but the computation's progress is noted and cancelled.
  QStringList dialogs;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog || qobject_cast<QMessageBox*>(dialog) || qobject_cast<QProgressDialog*>(dialog) || !dialog->isVisible())
      return;
    dialogs << QString::fromLatin1(dialog->metaObject()->className());
    dialog->reject();
  });
  watch.start(10);
  ModalRecorder boxes;
  wizard->on_m_pBLaunchStitch_clicked();
  ASSERT_TRUE(WaitFor([&] { return !wizard->isVisible() && !wizard->IsLocalProgressShown(); }, kEngineTimeoutMs))
      << "the local computation did not end";
  watch.stop();
  EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join(QLatin1Char(' ')).toStdString();
  EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text.toStdString();
  const QString result = wizard->GetLocalResultPath();
  EXPECT_EQ(QFileInfo(result).fileName(), QStringLiteral("Orbit.3dp"));
  // The photos' folder holds the result and its data folder with the mesh
  // package, and nothing the run staged (the project saved for the program
  // stays out of it).
  const QStringList beside = QDir(QFileInfo(photos.front()).path())
                                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
  EXPECT_TRUE(beside.contains(QStringLiteral("Orbit.3dp")) && beside.contains(QStringLiteral("Orbit")))
      << beside.join(QLatin1Char(' ')).toStdString();
  for (const QString& name : beside)
    EXPECT_TRUE(!name.startsWith(QLatin1Char('.')) && !name.contains(QStringLiteral("partial"))) << name.toStdString();
  EXPECT_FALSE(QFileInfo::exists(wizard->GetLocalWorkPath()));
  const Checked check = CheckOrbit(result);
  std::printf("%s", qPrintable(check.text));
  EXPECT_EQ(check.exitCode, 0) << check.text.toStdString();

  // The editor holds the result: the photos and the batch program's mesh.
  ASSERT_TRUE(GetMainWindow()->isVisible());
  EXPECT_EQ(TestDatabase()->GetShotIterator().Count(), 16);
  const auto [meshes, faces] = EditorMeshes();
  EXPECT_EQ(meshes, 1);
  EXPECT_GE(faces, 300u);
  ExpectTheViewDrawsTheMesh(empty, "editor");

  // File > Export as OBJ; assimp reads it back with the mesh's triangles.
  CfcExportDialog dialog(GetMainWindow()->GetEditorContext());
  dialog.InitFromProject();
  int obj = -1;
  for (int i = 0; i < dialog.m_pCOFormat->count(); ++i)
    if (dialog.m_pCOFormat->itemText(i).endsWith(QStringLiteral("(obj)"))) obj = i;
  ASSERT_GE(obj, 0);
  dialog.m_pCOFormat->setCurrentIndex(obj);
  const QString target = TestRoot().path() + QStringLiteral("/export/Orbit.obj");
  QDir().mkpath(QFileInfo(target).path());
  dialog.m_pLEPath->setText(target);
  dialog.show();
  dialog.accept();
  EXPECT_FALSE(dialog.isVisible());
  ASSERT_TRUE(QFileInfo(target).isFile());
  QProcess assimp;
  assimp.start(QStringLiteral("assimp"), {QStringLiteral("info"), target});
  ASSERT_TRUE(assimp.waitForFinished(60000));
  const QString info = QString::fromLocal8Bit(assimp.readAllStandardOutput());
  EXPECT_EQ(assimp.exitCode(), 0) << info.toStdString();
  const QRegularExpressionMatch read = QRegularExpression(QStringLiteral("Faces:\\s+(\\d+)")).match(info);
  ASSERT_TRUE(read.hasMatch()) << info.toStdString();
  EXPECT_GE(read.captured(1).toInt(), 300) << info.toStdString();
}

TEST_F(CaptureRoad, TheServiceComputesTheSubmittedCaptureWithTheBatchProgram) {
  TestApp();
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString password = folder.filePath(QStringLiteral("password"));
  {
    QFile file(password);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(kPassword) + "\n");
  }
  // The service started as a user starts it, its jobs computed by the batch
  // program beside the client.
  service_test::ServiceProcess service;
  ASSERT_TRUE(service.start({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"),
                             folder.filePath(QStringLiteral("data")), QStringLiteral("--batch"),
                             QStringLiteral(DN_LOCAL_BATCH_PROGRAM), QStringLiteral("--member-email"),
                             QString::fromLatin1(kEmail), QStringLiteral("--password-file"), password}))
      << service.output.toStdString() << service.errors.toStdString();
  // The computed project is downloaded beside the photos, as the wizard
  // downloads it: it names them by their file names.
  const QString downloaded = folder.filePath(QStringLiteral("photos/Orbit.3dp"));
  CjsInternetStatus::SetOverride(true);
  {
    service_test::ServiceClient client(folder.path(), QString::fromLatin1(kOrganisation));
    const QString failed = client.connect(service, QString::fromLatin1(kEmail), QString::fromLatin1(kPassword));
    ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
    ASSERT_TRUE(client.addPhotos(CopyOrbitPhotos(folder.filePath(QStringLiteral("photos")))));
    ASSERT_EQ(client.client->CreateTavelore(client.database->GetShotIterator(), QStringLiteral("Orbit"), 6000000,
                                            QStringLiteral("Orbit"), QStringLiteral("A sphere on a disc"),
                                            QStringLiteral("orbit"), 920258, false),
              1);
    const QString id = client.client->m_currentTaveloreId;
    ASSERT_TRUE(client.waitForTheJob(kEngineTimeoutMs)) << "the service's job did not end";
    service.readOutput();
    ASSERT_EQ(client.finished.size(), 1) << service.output.toStdString() << service.errors.toStdString();
    ASSERT_TRUE(client.bridge->DownloadFile(client.bridge->GetTaveloreLink(id, QStringLiteral("3DP")), downloaded, 3));
    // The project names its mesh package by its key; the service hands it
    // out by that key, as the client fetches it while opening the project.
    const QString key = PackageKeyOf(downloaded);
    ASSERT_EQ(key.size(), 40) << key.toStdString();
    const QString package = folder.filePath(QStringLiteral("photos/Orbit/") + key);
    QDir().mkpath(QFileInfo(package).path());
    ASSERT_TRUE(client.bridge->DownloadFile(client.bridge->GetFileLink(key, QStringLiteral("xref")), package, 3));
  }
  CjsInternetStatus::SetOverride(std::nullopt);
  EXPECT_EQ(service.stop(), 0);
  const Checked check = CheckOrbit(downloaded);
  std::printf("%s", qPrintable(check.text));
  EXPECT_EQ(check.exitCode, 0) << check.text.toStdString();

  // The downloaded capture opened in the editor.
  if (!TestWizard()) GTEST_SKIP() << "no X display";
  ResetTestCapture();
  const QImage empty = EmptyView();
  GetSceneManager()->OpenProjectFile(CdnString(downloaded));
  WaitFor([] { return false; }, 100);
  EXPECT_EQ(TestDatabase()->GetShotIterator().Count(), 16);
  const auto [meshes, faces] = EditorMeshes();
  EXPECT_EQ(meshes, 1);
  EXPECT_GE(faces, 300u);
  ExpectTheViewDrawsTheMesh(empty, "editor-service");
}
