// The road back to the service, through the wizard against the service
// program zp-service on 127.0.0.1, its jobs run by the real batch program over
// the engine's stand-in (a small textured bowl in a second), behind a wrapper
// that holds a job while a file exists. A client that stays signed in while the service restarts submits
// its next capture, which is computed and opened. A capture whose window was
// closed during its job (answering Close) is found again in the web panel's
// My corner: the member's assets list it as ready and a job still running as
// running, and Open downloads the computed capture and opens it in the editor.
#include "WizardTestSupport.h"

#if defined(DN_SERVICE_PROGRAM) && defined(DN_HAVE_STANDINS)

#include "QtTestSupport.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnXreference.h"
#include "commands/CfcCommandHandler.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcJsInteropHost.h"
#include "editor/CfcScene.h"
#include "preferences/CdnProductionFlag.h"
#include "processing/CkvVexholmWebBlackBox.h"
#include "WizardFixture.h"
#include "WizardServiceSupport.h"
#include "processing/service/tests/ServiceTestSupport.h"
#include "scenegraph/meshes/CsgCompactMesh.h"
#include "webpanel/jsinterop.h"
#include "wizard/CdnKVWizard.h"
#include "wizard/CdnKvStopWaitConfirmDlg.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTextEdit>

#include <gtest/gtest.h>

#include <map>
#include <memory>

using namespace zp;

namespace {

constexpr const char* kReturnEmail = "ann@example.org";
constexpr const char* kReturnPassword = "return-road-160";

}  // namespace

class WizardServiceReturn : public ::testing::Test {
protected:
  void SetUp() override {
    TestApp();
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    m_root = TestRoot().path() + QStringLiteral("/service-return-") +
             QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
    QDir(m_root).removeRecursively();
    m_savedTemp = UseTemporaryFolderIn(m_root);
    ASSERT_TRUE(WriteFixtureFile(m_root + QStringLiteral("/password"), QByteArray(kReturnPassword) + "\n"));
    ASSERT_TRUE(WriteFixtureFile(m_root + QStringLiteral("/held-batch.sh"), HeldBatchScript("RETURN"), true));
    UseServiceClient();
  }
  void TearDown() override {
    CdnKVWizard::SetCloudClientSetup(nullptr);
    QFile::remove(HoldFile());
    if (m_service) m_service->stop();
    RestoreTemporaryFolder(m_savedTemp);
  }

  QString HoldFile() const { return m_root + QStringLiteral("/hold"); }

  // The service, its storage credentials its own, on the ports of the first
  // start in this program (the editor window's bridge keeps the addresses it
  // read first); free ones at the first start.
  bool StartService() {
    static int webPort = 0, storagePort = 0;
    m_service = std::make_unique<service_test::ServiceProcess>();
    const bool started = m_service->start(
        {QStringLiteral("--port"), QString::number(webPort), QStringLiteral("--storage-port"),
         QString::number(storagePort), QStringLiteral("--data"), m_root + QStringLiteral("/data"),
         QStringLiteral("--batch"), m_root + QStringLiteral("/held-batch.sh"), QStringLiteral("--member-email"),
         QString::fromLatin1(kReturnEmail), QStringLiteral("--password-file"), m_root + QStringLiteral("/password")},
        {QStringLiteral("VEXHOLM_COLMAP=" DN_SOURCE_DIR "/localbatch/tests/fake_colmap.sh"),
         QStringLiteral("RETURN_BATCH=" DN_LOCAL_BATCH_PROGRAM), QStringLiteral("RETURN_HOLD=") + HoldFile()});
    if (started) {
      webPort = m_service->webPort;
      storagePort = m_service->storagePort;
    }
    return started;
  }

  // The client pointed at the service and signed in, the wizard in cloud mode.
  void StartClient() {
    PointClientAtMember(*m_service, kReturnEmail, QStringLiteral("Ann"));
    m_wizard = QuietTestWizard();
    ASSERT_NE(m_wizard, nullptr);
    ASSERT_TRUE(SignInTheClient(*m_service, kReturnEmail, kReturnPassword));
  }

  // A new capture of three photos on the wizard's photo page, in cloud mode.
  void NewCapture(const QString& prefix) {
    ResetTestCapture();
    auto& form = m_wizard->Form();
    ASSERT_TRUE(ChooseCloudProcessing(*m_wizard));
    const QString folder = m_root + QStringLiteral("/photos-") + prefix;
    QDir().mkpath(folder);
    const QStringList photos = MakeTestPhotos(folder, prefix, 3, 64, 48);
    ASSERT_EQ(photos.size(), 3);
    ASSERT_TRUE(m_wizard->AddPhotos(photos));
    form.m_pLESceneName->setText(prefix);
    form.m_pMainStackedWidget->setCurrentIndex(1);
    m_wizard->show();
  }

  // Create Project with the submit dialog answered Create; the capture's asset id.
  QString Submit(const QString& name) {
    auto answered = AnswerSubmitDialog(name);
    ModalRecorder boxes;
    m_wizard->on_m_pBLaunchStitch_clicked();
    EXPECT_EQ(*answered, 1);
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text.toStdString();
    CdnDatabase* database = TestDatabase();
    return database ? database->GetAssetId().ToQString() : QString();
  }

  // Waits for the computed capture of that name to be open in the editor with
  // its three photos and its model, the compact mesh whose package the client
  // fetches from the service by its key.
  bool WaitForTheOpenedCapture(const QString& name) {
    CfcApp* window = GetMainWindow();
    return WaitFor(
        [&] {
          CdnDatabase* database = TestDatabase();
          CsgCompactMesh* mesh = window->GetKernel()->Scene().GetCompactMesh();
          return !m_wizard->isVisible() && database && database->GetShotIterator().Count() == 3 &&
                 QFileInfo(window->GetKernel()->GetDocumentName().ToQString()).completeBaseName() == name && mesh &&
                 mesh->GetTriangleCount() > 0;
        },
        60000);
  }

  // The service started, the client signed in and the capture "Pot"
  // submitted, computed and opened.
  void OpenAComputedPot() {
    ASSERT_TRUE(StartService()) << m_service->errors.toStdString();
    ASSERT_NO_FATAL_FAILURE(StartClient());
    ASSERT_NO_FATAL_FAILURE(NewCapture(QStringLiteral("Pot")));
    EXPECT_FALSE(Submit(QStringLiteral("Pot")).isEmpty());
    ASSERT_TRUE(WaitForTheOpenedCapture(QStringLiteral("Pot")))
        << (m_service->readOutput(), m_service->output).toStdString();
  }

  // The member's assets as the web panel's My corner reads them: id to state.
  std::map<QString, QString> ListedAssets() {
    jsinterop* bridge = ClientBridge();
    const service_test::HttpReply reply =
        service_test::Fetch("GET", QUrl(m_service->webBase() + QStringLiteral("/Pindle/v1/GetMyAssets?afc=") +
                                        bridge->AFC() + QStringLiteral("&session=") + bridge->SessionID()));
    std::map<QString, QString> listed;
    for (const QJsonValue asset :
         QJsonDocument::fromJson(reply.body).object().value(QStringLiteral("ASSETS")).toArray())
      listed[asset.toObject().value(QStringLiteral("ASSET_ID")).toString()] =
          asset.toObject().value(QStringLiteral("STATUS")).toString();
    return listed;
  }

  QString m_root;
  QByteArray m_savedTemp;
  std::unique_ptr<service_test::ServiceProcess> m_service;
  CdnKVWizard* m_wizard = nullptr;
};

TEST_F(WizardServiceReturn, ACaptureSubmittedAfterTheServiceRestartedIsComputedAndOpened) {
  ASSERT_NO_FATAL_FAILURE(OpenAComputedPot());

  // The service stops and starts again on the same ports; the client stays
  // signed in and keeps the storage connection it made.
  ASSERT_EQ(m_service->stop(), 0);
  ASSERT_TRUE(StartService()) << m_service->errors.toStdString();
  ASSERT_TRUE(ClientBridge()->IsSignedIn());

  ASSERT_NO_FATAL_FAILURE(NewCapture(QStringLiteral("Jug")));
  ModalRecorder boxes;
  EXPECT_FALSE(Submit(QStringLiteral("Jug")).isEmpty());
  ASSERT_TRUE(WaitForTheOpenedCapture(QStringLiteral("Jug")))
      << "the second capture was not computed and opened; service: "
      << (m_service->readOutput(), m_service->output).toStdString();
  EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text.toStdString();
  EXPECT_EQ(m_service->stop(), 0);
}

// The service restarts with a new storage key for the member (its key file
// made again), as on a fresh data folder; the client stays signed in. The
// editor's fetch of a project's mesh package and the next capture's photos
// are refused for the old key once, the client asks for the new one and the
// same requests go through: the project opens with its mesh, the capture is
// computed and opened.
TEST_F(WizardServiceReturn, ARequestRefusedForTheStorageKeyAReStartReplacedGoesThroughWithTheNewKey) {
  ASSERT_NO_FATAL_FAILURE(OpenAComputedPot());
  CfcApp* window = GetMainWindow();
  const QString project = window->GetKernel()->GetDocumentName().ToQString();
  CsgCompactMesh* mesh = window->GetKernel()->Scene().GetCompactMesh();
  ASSERT_NE(mesh, nullptr);
  CdnXreference* xref = TestDatabase()->GetXreference(mesh->GetXrefId());
  ASSERT_NE(xref, nullptr);
  const QFileInfo document(project);
  const QString package = document.absoluteDir().filePath(document.completeBaseName() + QLatin1Char('/') +
                                                          xref->GetRefProject().ToQString());
  ASSERT_TRUE(QFileInfo(package).isFile()) << package.toStdString();

  // A new storage key at the restart; the old one is refused from then on.
  ASSERT_EQ(m_service->stop(), 0);
  const QString keyFile = m_root + QStringLiteral("/data/storage-key");
  QFile previous(keyFile);
  ASSERT_TRUE(previous.open(QIODevice::ReadOnly));
  const QByteArray oldKey = previous.readAll();
  previous.close();
  ASSERT_TRUE(QFile::remove(keyFile));
  ASSERT_TRUE(StartService()) << m_service->errors.toStdString();
  QFile made(keyFile);
  ASSERT_TRUE(made.open(QIODevice::ReadOnly));
  ASSERT_NE(made.readAll(), oldKey);
  ASSERT_TRUE(ClientBridge()->IsSignedIn());

  // The project opened again without its package: fetched with the new key.
  ModalRecorder boxes;
  ASSERT_TRUE(QFile::remove(package));
  ASSERT_NE(GetCommandHandler(), nullptr);
  ASSERT_TRUE(GetCommandHandler()->OpenProject(CdnString(project), true, false));
  ASSERT_TRUE(WaitFor(
      [&] {
        CsgCompactMesh* opened = window->GetKernel()->Scene().GetCompactMesh();
        return opened && opened->GetTriangleCount() > 0;
      },
      30000))
      << "the project opened without its mesh";
  EXPECT_TRUE(QFileInfo(package).isFile());
  for (const ModalRecorder::Box& box : boxes.boxes)
    if (!box.text.startsWith(QStringLiteral("Do you want to save the changes")))
      ADD_FAILURE() << "box: " << box.title.toStdString() << ": " << box.text.toStdString();

  // The next capture's photos go up with the new key.
  ASSERT_NO_FATAL_FAILURE(NewCapture(QStringLiteral("Jug")));
  EXPECT_FALSE(Submit(QStringLiteral("Jug")).isEmpty());
  ASSERT_TRUE(WaitForTheOpenedCapture(QStringLiteral("Jug")))
      << "the capture was not computed and opened; service: "
      << (m_service->readOutput(), m_service->output).toStdString();
  EXPECT_EQ(m_service->stop(), 0);
}

TEST_F(WizardServiceReturn, MyCornersOpenBringsBackACaptureWhoseWindowWasClosedDuringItsJob) {
  ASSERT_TRUE(StartService()) << m_service->errors.toStdString();
  ASSERT_NO_FATAL_FAILURE(StartClient());
  CfcJsInteropHost host(GetMainWindow());
  const auto closeAnsweringClose = [&] {
    QString question;
    auto answered = AnswerModal([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      if (!box || !box->isVisible() || !box->button(QMessageBox::Close)) return false;
      question = box->text();
      box->button(QMessageBox::Close)->click();
      return true;
    });
    m_wizard->close();
    return question;
  };

  // A capture submitted, its window closed while the service computes it.
  ASSERT_TRUE(WriteFixtureFile(HoldFile(), "held\n"));
  ASSERT_NO_FATAL_FAILURE(NewCapture(QStringLiteral("Pot")));
  const QString done = Submit(QStringLiteral("Pot"));
  ASSERT_FALSE(done.isEmpty());
  ASSERT_TRUE(WaitFor([&] { return m_wizard->IsFollowingJob(); }, 20000));
  EXPECT_TRUE(closeAnsweringClose().contains(QStringLiteral("Close the window?")));
  ASSERT_FALSE(m_wizard->isVisible());
  EXPECT_EQ(ListedAssets()[done], QStringLiteral("running"));
  // The job ends on the service.
  ASSERT_TRUE(QFile::remove(HoldFile()));
  ASSERT_TRUE(WaitFor([&] { return ListedAssets()[done] == QStringLiteral("done"); }, 60000))
      << (m_service->readOutput(), m_service->output).toStdString();

  // Another capture whose window is closed; its job is held running.
  ASSERT_TRUE(WriteFixtureFile(HoldFile(), "held\n"));
  ASSERT_NO_FATAL_FAILURE(NewCapture(QStringLiteral("Jug")));
  const QString running = Submit(QStringLiteral("Jug"));
  ASSERT_FALSE(running.isEmpty());
  ASSERT_TRUE(WaitFor([&] { return m_wizard->IsFollowingJob(); }, 20000));
  closeAnsweringClose();
  ASSERT_FALSE(m_wizard->isVisible());

  // My corner lists both, the second as running; the asset record says so too.
  const std::map<QString, QString> listed = ListedAssets();
  EXPECT_EQ(listed, (std::map<QString, QString>{{done, QStringLiteral("done")}, {running, QStringLiteral("running")}}));
  jsinterop* bridge = ClientBridge();
  EXPECT_EQ(jsinterop::JsonValue(bridge->GetAsset(running), QStringLiteral("ASSET.STATUS")), QStringLiteral("running"));

  // Open on the running one downloads and opens nothing.
  const QString before = GetMainWindow()->GetKernel()->GetDocumentName().ToQString();
  bridge->DownloadMyFile(running);
  EXPECT_EQ(GetMainWindow()->GetKernel()->GetDocumentName().ToQString(), before);

  // Open on the computed one: the capture is downloaded and opened in the editor.
  ModalRecorder boxes;
  bridge->DownloadMyFile(done);
  CfcApp* window = GetMainWindow();
  ASSERT_TRUE(WaitForTheOpenedCapture(QStringLiteral("Pot"))) << "the downloaded capture did not open";
  const QFileInfo opened(window->GetKernel()->GetDocumentName().ToQString());
  EXPECT_EQ(opened.dir().dirName(), done);
  // The only question is the editor's own, about the unsaved project it closes.
  for (const ModalRecorder::Box& box : boxes.boxes)
    if (!box.text.startsWith(QStringLiteral("Do you want to save the changes")))
      ADD_FAILURE() << "box: " << box.title.toStdString() << ": " << box.text.toStdString();
  window->grab().save(TestOutputFolder() + QStringLiteral("/wizard-service-return.png"));
  ASSERT_TRUE(QFile::remove(HoldFile()));
  EXPECT_EQ(m_service->stop(), 0);
}

#endif
