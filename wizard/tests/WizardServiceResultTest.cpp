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
#include "database/elements/CdnXreference.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcScene.h"
#include "preferences/CdnProductionFlag.h"
#include "processing/CkvVexholmWebBlackBox.h"
#include "WizardServiceSupport.h"
#include "processing/service/tests/ServiceTestSupport.h"
#include "scenegraph/meshes/CsgCompactMesh.h"
#include "scenegraph/meshes/CsgMesh.h"
#include "webpanel/jsinterop.h"
#include "wizard/CdnKVWizard.h"
#include "wizard/CdnKvStopWaitConfirmDlg.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTextEdit>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace zp;

namespace {

constexpr const char* kResultEmail = "ann@example.org";
constexpr const char* kResultPassword = "service-result-31";

jsinterop* ResultBridge() { return GetMainWindow() ? GetMainWindow()->GetJsInterop() : nullptr; }

}  // namespace

class WizardServiceResult : public ::testing::Test {
protected:
  void TearDown() override { CdnKVWizard::SetCloudClientSetup(nullptr); }
};

TEST_F(WizardServiceResult, TheComputedCaptureOpensWithItsCompactMeshFetchedFromTheService) {
  TestApp();
  if (!HasDisplay()) GTEST_SKIP() << "no X display";
  const QString root = TestRoot().path() + QStringLiteral("/service-result");
  QDir(root).removeRecursively();
  const QString temporary = root + QStringLiteral("/tmp");
  QDir().mkpath(temporary + QStringLiteral("/ZelvoPindle-") + QString::number(::getuid()));
  const QByteArray savedTemp = qgetenv("TMPDIR");
  qputenv("TMPDIR", temporary.toLocal8Bit());
  const QString password = root + QStringLiteral("/password");
  {
    QFile file(password);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(kResultPassword) + "\n");
  }
  service_test::ServiceProcess service;
  ASSERT_TRUE(service.start(
      {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), root + QStringLiteral("/data"),
       QStringLiteral("--batch"), QStringLiteral(DN_LOCAL_BATCH_PROGRAM), QStringLiteral("--member-email"),
       QString::fromLatin1(kResultEmail), QStringLiteral("--password-file"), password},
      {QStringLiteral("VEXHOLM_COLMAP=" DN_SOURCE_DIR "/localbatch/tests/fake_colmap.sh")}))
      << service.output.toStdString() << service.errors.toStdString();

  PointClientAtService(service);
  SetClientSetting(QStringLiteral("ADT_AGR"), QStringLiteral("UserSettings/EMail"), QString::fromLatin1(kResultEmail));
  SetClientSetting(QStringLiteral("ADT_AGR"), QStringLiteral("UserSettings/UserName"), QStringLiteral("Ann"));
  CdnKVWizard::SetCloudClientSetup([](CkvVexholmWebBlackBox& client) { client.SetPollInterval(50); });
  SetTestWizardOnline(true);
  SetProductionVersion(true);
  CdnKVWizard* wizard = nullptr;
  {
    ModalRecorder constructionBoxes;
    wizard = TestWizard();
  }
  ASSERT_NE(wizard, nullptr);
  jsinterop* bridge = ResultBridge();
  ASSERT_NE(bridge, nullptr);
  const auto [session, secure] =
      service_test::SignIn(service.webBase(), QString::fromLatin1(kResultEmail), QString::fromLatin1(kResultPassword));
  ASSERT_FALSE(session.isEmpty());
  bridge->SetSessionID(session);
  bridge->SetSecureSessionID(secure);
  ASSERT_TRUE(bridge->DoQueryMemberInfo() && bridge->IsSignedIn());
  ResetTestCapture();
  auto& form = wizard->Form();
  form.m_pCbLocal->setChecked(false);
  wizard->on_m_pCbLocal_clicked();
  ASSERT_EQ(wizard->GetProcessingMode(), CdnKVWizard::kModeCloud);
  const QString photoFolder = root + QStringLiteral("/photos");
  QDir().mkpath(photoFolder);
  const QStringList photos = MakeTestPhotos(photoFolder, QStringLiteral("b"), 3, 64, 48);
  ASSERT_EQ(photos.size(), 3);
  ASSERT_TRUE(wizard->AddPhotos(photos));
  form.m_pLESceneName->setText(QStringLiteral("Bowl"));
  form.m_pMainStackedWidget->setCurrentIndex(1);
  wizard->show();

  // Create Project, the submit dialog answered Create.
  auto answered = AnswerModal([&](QWidget* modal) {
    auto* dialog = qobject_cast<CdnKvStopWaitConfirmDlg*>(modal);
    if (!dialog || !dialog->isVisible()) return false;
    auto& submit = dialog->Form();
    submit.m_pLeProjectName->setText(QStringLiteral("Bowl"));
    submit.m_pLeTags->setText(QStringLiteral("bowl"));
    submit.m_pTeDescription->setPlainText(QStringLiteral("A bowl"));
    submit.m_pCoCategory->setCurrentIndex(submit.m_pCoCategory->findText(QStringLiteral("Aircraft")));
    submit.m_pPBWait->click();
    return true;
  });
  ModalRecorder boxes;
  wizard->on_m_pBLaunchStitch_clicked();
  EXPECT_EQ(*answered, 1);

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
  CdnDatabase* database = TestDatabase();
  ASSERT_NE(database, nullptr);
  EXPECT_EQ(database->GetShotIterator().Count(), 3);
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

  EXPECT_EQ(service.stop(), 0);
  if (savedTemp.isNull())
    qunsetenv("TMPDIR");
  else
    qputenv("TMPDIR", savedTemp);
}

#endif
