// A capture computed by the service, through the wizard against the service
// program zp-service on 127.0.0.1, its jobs run by the real batch program
// over the engine's stand-in (a small textured bowl in a second): the wizard
// downloads the computed project and opens it; the project names its model
// as a compact mesh whose package the client fetches from the service by its
// content key while opening, so that the editor shows the textured model and
// the package lands in the project's data folder.
#include "WizardTestSupport.h"

#if defined(DN_SERVICE_PROGRAM) && defined(DN_HAVE_STANDINS)

#include "QtTestSupport.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "database/elements/CdnXreference.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcScene.h"
#include "preferences/CdnProductionFlag.h"
#include "processing/CkvVexholmWebBlackBox.h"
#include "cloud/storage/CkvCloudConnection.h"
#include "WizardFixture.h"
#include "WizardServiceSupport.h"
#include "processing/service/tests/ServiceTestSupport.h"
#include "scenegraph/meshes/CsgCompactMesh.h"
#include "scenegraph/meshes/CsgMesh.h"
#include "thumbnails/CdnThumbnailStore.h"
#include "webpanel/CjsPorts.h"
#include "webpanel/jsinterop.h"
#include "commands/CfcCommandHandler.h"
#include "commands/IfcCommandWizard.h"
#include "editor/CfcJsInteropHost.h"
#include "wizard/CdnKVClientHooks.h"
#include "wizard/CdnKVCommandWizard.h"
#include "wizard/CdnKVWizard.h"
#include "wizard/CdnKvStopWaitConfirmDlg.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTextEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace zp;

namespace {

constexpr const char* kResultEmail = "ann@example.org";
constexpr const char* kResultPassword = "service-result-31";

}  // namespace

class WizardServiceResult : public ::testing::Test {
protected:
  void TearDown() override {
    CdnKVWizard::SetCloudClientSetup(nullptr);
    if (m_started) { EXPECT_EQ(m_service.stop(), 0); }
    RestoreTemporaryFolder(m_savedTemp);
  }

  // zp-service on a data folder under root, its jobs run by the real batch
  // program with the engine given (VEXHOLM_COLMAP), the client pointed at it
  // and signed in, and the wizard in cloud mode on the photo page of the
  // photos made by makePhotos in <root>/photos.
  void StartServiceAndWizard(const QString& root, const QString& engine,
                             const std::function<QStringList(const QString&)>& makePhotos) {
    QDir(root).removeRecursively();
    m_savedTemp = UseTemporaryFolderIn(root);
    ASSERT_TRUE(WriteFixtureFile(root + QStringLiteral("/password"), QByteArray(kResultPassword) + "\n"));
    ASSERT_TRUE(m_service.start(BatchProgramServiceArguments(root + QStringLiteral("/data"), root, kResultEmail),
                                {QStringLiteral("VEXHOLM_COLMAP=") + engine}))
        << m_service.output.toStdString() << m_service.errors.toStdString();
    m_started = true;

    PointClientAtMember(m_service, kResultEmail, QStringLiteral("Ann"));
    UseServiceClient();
    m_wizard = QuietTestWizard();
    ASSERT_NE(m_wizard, nullptr);
    ASSERT_TRUE(SignInTheClient(m_service, kResultEmail, kResultPassword));
    ResetTestCapture();
    auto& form = m_wizard->Form();
    ASSERT_TRUE(ChooseCloudProcessing(*m_wizard));
    m_photoFolder = root + QStringLiteral("/photos");
    QDir().mkpath(m_photoFolder);
    const QStringList photos = makePhotos(m_photoFolder);
    ASSERT_EQ(photos.size(), 3);
    ASSERT_TRUE(m_wizard->AddPhotos(photos));
    form.m_pLESceneName->setText(QStringLiteral("Bowl"));
    form.m_pMainStackedWidget->setCurrentIndex(1);
    m_wizard->show();
  }

  // The submit dialog's fields as it opened, then its answer: typed (the
  // fields set and Create pressed) or cancelled.
  struct SubmitFields {
    QString name, tags, category, description;
    bool operator==(const SubmitFields&) const = default;
  };
  SubmitFields PressCreateProject(const SubmitFields* typed) {
    SubmitFields shown;
    auto answered = AnswerModal([&](QWidget* modal) {
      auto* dialog = qobject_cast<CdnKvStopWaitConfirmDlg*>(modal);
      if (!dialog || !dialog->isVisible()) return false;
      auto& submit = dialog->Form();
      shown = {submit.m_pLeProjectName->text(), submit.m_pLeTags->text(), submit.m_pCoCategory->currentText(),
               submit.m_pTeDescription->toPlainText()};
      if (!typed) {
        submit.m_pPBCancel->click();
        return true;
      }
      submit.m_pLeProjectName->setText(typed->name);
      submit.m_pLeTags->setText(typed->tags);
      submit.m_pTeDescription->setPlainText(typed->description);
      submit.m_pCoCategory->setCurrentIndex(submit.m_pCoCategory->findText(typed->category));
      submit.m_pPBWait->click();
      return true;
    });
    m_wizard->on_m_pBLaunchStitch_clicked();
    EXPECT_EQ(*answered, 1);
    return shown;
  }

  service_test::ServiceProcess m_service;
  bool m_started = false;
  QByteArray m_savedTemp;
  CdnKVWizard* m_wizard = nullptr;
  QString m_photoFolder;
};

TEST_F(WizardServiceResult, TheComputedCaptureOpensWithItsCompactMeshFetchedFromTheService) {
  TestApp();
  if (!HasDisplay()) GTEST_SKIP() << "no X display";
  ASSERT_NO_FATAL_FAILURE(StartServiceAndWizard(
      TestRoot().path() + QStringLiteral("/service-result"),
      QStringLiteral(DN_SOURCE_DIR "/localbatch/tests/fake_colmap.sh"),
      [](const QString& folder) { return MakeTestPhotos(folder, QStringLiteral("b"), 3, 64, 48); }));
  CdnKVWizard* wizard = m_wizard;
  service_test::ServiceProcess& service = m_service;
  const QString photoFolder = m_photoFolder;

  // Create Project, the submit dialog answered Create.
  ModalRecorder boxes;
  std::vector<std::pair<std::string, std::string>> records;  // item, attribute=value
  cloud::CkvCloudConnection::SetAttributeWriteWatch(
      [&records](const std::string&, const std::string& item, const std::string& attribute, const std::string& value) {
        records.emplace_back(item, attribute + "=" + value);
      });
  // The web panel's page: what it would read of the capture's details each
  // time it is told to fill its publish form.
  struct Page : CjsPanelPort {
    void RunJavaScript(const QString& script) override {
      if (script.contains(QStringLiteral("panelProjectChanged")) ||
          script.contains(QStringLiteral("panelFillCaptureDetails")))
        read << ClientBridge()->CaptureDetailsJson();
    }
    void LoadUrl(const QUrl&) override {}
    bool OpenExternalUrl(const QUrl&) override { return true; }
    QString ChooseOpenFile(const QString&, const QString&, const QString&) override { return {}; }
    QStringList read;
  } page;
  ClientBridge()->SetPanel(&page);
  wizard::InstallCaptureNameSource();
  CfcJsInteropHost host(GetMainWindow());
  struct Uninstall {
    ~Uninstall() { ClientBridge()->SetPanel(nullptr); }
  } uninstall;
  const SubmitFields bowl{QStringLiteral("Bowl"), QStringLiteral("bowl"), QStringLiteral("Industrial"),
                          QStringLiteral("A bowl")};
  PressCreateProject(&bowl);

  // The job runs, the result is downloaded and opened in the editor, and its
  // compact mesh reads its package fetched from the service.
  CfcApp* window = GetMainWindow();
  ASSERT_TRUE(WaitFor(
      [&] {
        CsgCompactMesh* mesh = window->GetKernel()->Scene().GetCompactMesh();
        return !wizard->isVisible() && mesh && mesh->GetTriangleCount() > 0;
      },
      60000))
      << "the computed capture did not open with its mesh; service: "
      << (service.readOutput(), service.output).toStdString();
  EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text.toStdString();
  cloud::CkvCloudConnection::SetAttributeWriteWatch(nullptr);
  // Right after the capture opened, the publish form reads the details it
  // was created with.
  ASSERT_FALSE(page.read.isEmpty());
  EXPECT_EQ(page.read.back(), QStringLiteral("{\"category\":\"920268\",\"description\":\"A bowl\",\"tags\":\"bowl\"}"))
      << page.read.join(QLatin1Char(' ')).toStdString();
  // The publish form's pictures of the first photos are files when the page
  // asks for them: a thumbnail file missing on disk (removed here) is made
  // then, from the thumbnail in memory or from the photo.
  CdnThumbnailStore* store = window->GetThumbnailStore();
  ASSERT_NE(store, nullptr);
  for (const bool inMemory : {true, false}) {
    SCOPED_TRACE(inMemory);
    for (CdnMapIterator<CdnShot*> it = window->GetKernel()->Database()->GetShotIterator(); !it.IsDone(); it.Next())
      QFile::remove(store->GetPath(*it.Current()).ToQString());
    if (!inMemory) store->ReleaseAll();
    const QStringList thumbnails = ClientBridge()->GetShotsFilePaths().split(QLatin1Char(';'), Qt::SkipEmptyParts);
    EXPECT_EQ(thumbnails.size(), 3);
    for (const QString& thumbnail : thumbnails)
      EXPECT_TRUE(QFileInfo(thumbnail).isFile()) << thumbnail.toStdString();
  }
  // The loaded result is recorded on the item of this run of the client.
  const std::string instance = CkvVexholmWebBlackBox::GetInstanceKey(false).toStdString();
  EXPECT_EQ(std::count(records.begin(), records.end(), std::make_pair(instance, std::string("alreadyLoaded=true"))), 1);
  // The service's version, asked once of the web bridge, prefixes the
  // cross-reference urls the editor's notification handling writes.
  {
    CdnKVCommandWizard commands(*wizard);
    EXPECT_EQ(IfcCommandWizard::Get()->GetServiceVersion(), QStringLiteral("3.1.7"));
    EXPECT_EQ(wizard->GetServiceVersion(), QStringLiteral("3.1.7"));
  }
  CdnDatabase* database = TestDatabase();
  ASSERT_NE(database, nullptr);
  EXPECT_EQ(database->GetShotIterator().Count(), 3);
  // The downloaded capture is not saved by the user yet: marked changed, the
  // title showing it, so that closing would ask to save it.
  EXPECT_TRUE(database->IsModified());
  EXPECT_TRUE(window->windowTitle().endsWith(QLatin1Char('*'))) << window->windowTitle().toStdString();
  const std::size_t shownBefore = boxes.boxes.size();
  ASSERT_NE(GetCommandHandler(), nullptr);
  EXPECT_FALSE(GetCommandHandler()->AskSaveChanges()) << "answered No";
  ASSERT_EQ(boxes.boxes.size(), shownBefore + 1);
  EXPECT_TRUE(boxes.boxes.back().text.startsWith(QStringLiteral("Do you want to save the changes to")))
      << boxes.boxes.back().text.toStdString();
  CsgCompactMesh* mesh = window->GetKernel()->Scene().GetCompactMesh();
  EXPECT_EQ(mesh->GetTriangleCount(), 50);
  EXPECT_EQ(mesh->GetQuality(), 0);
  int editable = 0;
  for (auto it = database->GetEntityIterator(); !it.IsDone(); it.Next())
    if (dynamic_cast<CsgMesh*>(it.Current())) ++editable;
  EXPECT_EQ(editable, 0) << "the computed model has an inline copy";
  // The package now lies in the opened project's data folder under its key.
  CdnXreference* xref = database->GetXreference(mesh->GetXrefId());
  ASSERT_NE(xref, nullptr);
  EXPECT_EQ(xref->GetKind(), 4);
  const QFileInfo document(window->GetKernel()->GetDocumentName().ToQString());
  const QString package = document.absoluteDir().filePath(document.completeBaseName() + QLatin1Char('/') +
                                                          xref->GetRefProject().ToQString());
  QStringList beside;
  for (QDirIterator it(photoFolder, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
       it.hasNext();)
    beside << it.next().mid(photoFolder.size() + 1);
  EXPECT_TRUE(QFileInfo(package).isFile())
      << package.toStdString() << "; beside the photos: " << beside.join(QLatin1Char(' ')).toStdString();
  EXPECT_EQ(xref->GetRefProject().ToQString().size(), 40);
  window->grab().save(TestOutputFolder() + QStringLiteral("/wizard-service-result.png"));
}

// Three unrelated photos through the service, computed by the real batch
// program and engine, which cannot join them: the box passes on the
// service's reason in the user's terms (not joined, none of the three
// placed, what to try); the photo page keeps the capture, and Create Project
// opens the submit dialog again with the name, tags, category and
// description given before.
TEST_F(WizardServiceResult, UnrelatedPhotosEndWithTheServicesReasonAndTheRetryKeepsTheDetails) {
  TestApp();
  if (!HasDisplay()) GTEST_SKIP() << "no X display";
  ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("colmap")).isEmpty())
      << "the photogrammetry engine colmap is not installed (scripts/install-deps.sh installs it)";
  ASSERT_NO_FATAL_FAILURE(StartServiceAndWizard(
      TestRoot().path() + QStringLiteral("/service-unrelated"), QStringLiteral("colmap"),
      [](const QString& folder) { return MakeUnrelatedTestPhotos(folder, QStringLiteral("u"), 3); }));
  const SubmitFields bowl{QStringLiteral("Bowl"), QStringLiteral("bowl clay"), QStringLiteral("Containers"),
                          QStringLiteral("A clay bowl")};
  {
    ModalRecorder boxes;
    PressCreateProject(&bowl);
    ASSERT_TRUE(WaitFor([&] { return !boxes.boxes.empty(); }, 60000))
        << "the job did not end; service: " << (m_service.readOutput(), m_service.output).toStdString();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text,
              QStringLiteral("The service could not compute the capture \"Bowl\": the photos could not be joined "
                             "into one model, too few of them overlap: none of the 3 photos could be placed. Take "
                             "photos that each overlap the next by more than half, going round the object in small "
                             "steps, and try again.\n\nNothing is lost: the capture's photos are kept. Press Create "
                             "Project to submit it again."));
    EXPECT_EQ(boxes.boxes[0].icon, static_cast<int>(QMessageBox::Critical));
  }
  m_service.readOutput();
  EXPECT_TRUE(m_service.output.contains(QStringLiteral(": failed: the photos could not be joined")))
      << m_service.output.toStdString();
  EXPECT_EQ(m_wizard->Form().m_pMainStackedWidget->currentIndex(), 1);
  EXPECT_EQ(TestDatabase()->GetShotIterator().Count(), 3);
  EXPECT_TRUE(m_wizard->AreCaptureDetailsKept());

  // The retry: the dialog shows what was given (cancelled here).
  EXPECT_EQ(PressCreateProject(nullptr), bowl);
}

#endif
