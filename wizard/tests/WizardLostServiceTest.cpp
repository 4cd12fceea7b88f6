// A cloud job whose service stops answering, through the wizard against the
// service program zp-service on 127.0.0.1 (its jobs run by the stand-in batch
// program, which hangs at half of its third step): the progress page says
// that the service does not answer and that the capture is followed again
// when it does; closing the window asks first, and Cancel keeps it; the
// service started again (the user signed in again) is followed to the job's
// end; Close in the question gives the job up and closes the window. With
// short polls and a short silence limit the case takes a few seconds.
#include "WizardTestSupport.h"

#if defined(DN_SERVICE_PROGRAM) && defined(DN_HAVE_STANDINS)

#include "QtTestSupport.h"
#include "commands/CfcCommandHandler.h"
#include "commands/IfcCommandWizard.h"
#include "database/elements/CdnDatabase.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "framework/qt/CdnApplication.h"
#include "preferences/CdnPreferences.h"
#include "preferences/CdnProductionFlag.h"
#include "processing/CkvVexholmWebBlackBox.h"
#include "WizardFixture.h"
#include "WizardServiceSupport.h"
#include "processing/service/tests/ServiceTestSupport.h"
#include "webpanel/jsinterop.h"
#include "wizard/CdnKVCommandWizard.h"
#include "wizard/CdnKVWizard.h"
#include "wizard/CdnKvStopWaitConfirmDlg.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTextEdit>

#include <gtest/gtest.h>

#include <memory>

using namespace zp;

namespace {

constexpr const char* kLostEmail = "ann@example.org";
constexpr const char* kLostPassword = "lost-service-22";

// The bridge signed in as the member, as the sign-in window leaves it.
::testing::AssertionResult SignInBridge(const service_test::ServiceProcess& service) {
  return SignInTheClient(service, kLostEmail, kLostPassword);
}

// The launch button with the submit dialog answered Create.
void LaunchFromTheButton(CdnKVWizard* wizard) {
  bool createEnabled = false;
  auto answered = AnswerModal([&](QWidget* modal) {
    auto* dialog = qobject_cast<CdnKvStopWaitConfirmDlg*>(modal);
    if (!dialog || !dialog->isVisible()) return false;
    createEnabled = dialog->Form().m_pPBWait->isEnabled();
    auto& form = dialog->Form();
    form.m_pLeProjectName->setText(QStringLiteral("Vase"));
    form.m_pLeTags->setText(QStringLiteral("vase"));
    form.m_pTeDescription->setPlainText(QStringLiteral("A clay vase"));
    form.m_pCoCategory->setCurrentIndex(form.m_pCoCategory->findText(QStringLiteral("Aircraft")));
    form.m_pPBWait->click();
    return true;
  });
  ModalRecorder boxes;
  wizard->on_m_pBLaunchStitch_clicked();
  EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text.toStdString();
  EXPECT_EQ(*answered, 1);
  EXPECT_TRUE(createEnabled);
}

// Closes the wizard with the question answered by the button; the question's text.
QString CloseAnswering(CdnKVWizard* wizard, QMessageBox::StandardButton answer) {
  QString question;
  auto answered = AnswerModal([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (!box || !box->isVisible() || !box->button(answer)) return false;
    question = box->text();
    box->button(answer)->click();
    return true;
  });
  wizard->close();
  return question;
}

}  // namespace

class WizardLostService : public ::testing::Test {
protected:
  void TearDown() override {
    CdnKVWizard::SetCloudClientSetup(nullptr);
    CdnKVWizard::SetServiceSilenceLimit(0);
  }

  // The service's files under root: the password, and a storage secret that
  // stays that of the first start (the client keeps the connection it made
  // from it); the client's temporary folder there too.
  void PrepareService(const QString& root, const QByteArray& storageSecret) {
    m_root = root;
    UseTemporaryFolderIn(root);
    ASSERT_TRUE(WriteFixtureFile(root + QStringLiteral("/password"), QByteArray(kLostPassword) + "\n"));
    ASSERT_TRUE(WriteFixtureFile(root + QStringLiteral("/secret"), storageSecret + "\n"));
  }
  QString DataFolder() const { return m_root + QStringLiteral("/data"); }
  QStringList ServiceArguments(int webPort, int storagePort, const QString& keyId) const {
    return {QStringLiteral("--port"),          QString::number(webPort),
            QStringLiteral("--storage-port"),  QString::number(storagePort),
            QStringLiteral("--data"),          DataFolder(),
            QStringLiteral("--batch"),         QStringLiteral(DN_FAKE_BATCH_PROGRAM),
            QStringLiteral("--member-email"),  QString::fromLatin1(kLostEmail),
            QStringLiteral("--password-file"), m_root + QStringLiteral("/password"),
            QStringLiteral("--key-id"),        keyId,
            QStringLiteral("--secret-file"),   m_root + QStringLiteral("/secret")};
  }
  // The batch program's environment: each job hangs at 50 % until the
  // service stops it.
  QStringList HangingJobs() const {
    return {QStringLiteral("FAKE_BATCH_MODE=hang"),
            QStringLiteral("FAKE_BATCH_PID=") + m_root + QStringLiteral("/batch.pid")};
  }
  // The client pointed at the service, with short polls and a short silence
  // limit (signed in when asked), then the wizard in cloud mode showing the
  // photo page of three new photos.
  void StartClient(const service_test::ServiceProcess& service, bool signIn, const QString& prefix) {
    PointClientAtService(service);
    SetClientSetting(QStringLiteral("ADT_AGR"), QStringLiteral("UserSettings/EMail"), QString::fromLatin1(kLostEmail));
    SetClientSetting(QStringLiteral("ADT_AGR"), QStringLiteral("UserSettings/UserName"), QStringLiteral("Ann"));
    CdnKVWizard::SetCloudClientSetup([](CkvVexholmWebBlackBox& client) { client.SetPollInterval(20); });
    CdnKVWizard::SetServiceSilenceLimit(2000);
    SetTestWizardOnline(true);
    SetProductionVersion(true);
    {
      ModalRecorder constructionBoxes;
      m_wizard = TestWizard();
    }
    ASSERT_NE(m_wizard, nullptr);
    if (signIn) {
      ASSERT_TRUE(SignInBridge(service));
    }
    ResetTestCapture();
    auto& form = m_wizard->Form();
    ASSERT_TRUE(ChooseCloudProcessing(*m_wizard));
    QDir().mkpath(m_root + QStringLiteral("/photos"));
    m_photos = MakeTestPhotos(m_root + QStringLiteral("/photos"), prefix, 3, 64, 48);
    ASSERT_EQ(m_photos.size(), 3);
    ASSERT_TRUE(m_wizard->AddPhotos(m_photos));
    form.m_pMainStackedWidget->setCurrentIndex(1);
    m_wizard->show();
  }

  QString m_root;
  CdnKVWizard* m_wizard = nullptr;
  QStringList m_photos;
};

TEST_F(WizardLostService, TheProgressPageSaysSoAndTheCaptureIsFollowedAgainWhenTheServiceAnswers) {
  TestApp();
  if (!HasDisplay()) GTEST_SKIP() << "no X display";
  ASSERT_NO_FATAL_FAILURE(PrepareService(TestRoot().path() + QStringLiteral("/lost"), "lost/service+secret=22"));
  const auto arguments = [&](int webPort, int storagePort) {
    return ServiceArguments(webPort, storagePort, QStringLiteral("AKIDLOSTSERVICE22"));
  };
  const QStringList hang = HangingJobs();
  service_test::ServiceProcess service;
  ASSERT_TRUE(service.start(arguments(0, 0), hang)) << service.output.toStdString() << service.errors.toStdString();
  ASSERT_NO_FATAL_FAILURE(StartClient(service, true, QStringLiteral("v")));
  CdnKVWizard* wizard = m_wizard;
  auto& form = wizard->Form();

  LaunchFromTheButton(wizard);
  ASSERT_TRUE(WaitFor([&] { return form.m_pProgressCreation->value() == 50; }, 20000))
      << "the job did not reach 50 %: " << form.m_pProgressCreation->value();
  EXPECT_TRUE(wizard->IsFollowingJob());
  EXPECT_EQ(form.m_pLaCreate->text(), QStringLiteral("In Progress"));
  EXPECT_TRUE(form.m_pLaJobNote->isHidden());

  // The service stops mid-job, and with it the job's batch program.
  EXPECT_EQ(service.stop(), 0);
  EXPECT_TRUE(
      service.output.contains(QStringLiteral(": cancelled: the service was stopped while it computed the capture")))
      << service.output.toStdString();
  ASSERT_TRUE(WaitFor([&] { return wizard->IsServiceSilent(); })) << "the page did not say that the service is silent";
  EXPECT_EQ(form.m_pMainStackedWidget->currentIndex(), 2);
  EXPECT_EQ(form.m_pLaCreate->text(), QStringLiteral("No Answer from the Service"));
  EXPECT_FALSE(form.m_pLaJobNote->isHidden());
  const QString note = form.m_pLaJobNote->text();
  EXPECT_TRUE(note.startsWith(QStringLiteral("The service has not answered since "))) << note.toStdString();
  EXPECT_TRUE(note.contains(QStringLiteral("the capture is followed again as soon as the service answers")))
      << note.toStdString();
  // The last percentage the service gave stays, greyed.
  EXPECT_EQ(form.m_pProgressCreation->value(), 50);
  EXPECT_FALSE(form.m_pProgressCreation->isEnabled());
  wizard->grab().save(TestOutputFolder() + QStringLiteral("/wizard-service-lost.png"));

  // Closing asks first; Cancel keeps the window and the job followed.
  const QString question = CloseAnswering(wizard, QMessageBox::Cancel);
  EXPECT_TRUE(question.contains(QStringLiteral("If you close the window, the capture is no longer followed.")))
      << question.toStdString();
  EXPECT_TRUE(wizard->isVisible());
  EXPECT_EQ(form.m_pMainStackedWidget->currentIndex(), 2);
  EXPECT_TRUE(wizard->IsFollowingJob());
  EXPECT_TRUE(wizard->IsServiceSilent());

  // The service again on the same ports, the user signed in again: the next
  // poll is answered and the wizard learns the job's end: the service's stop
  // cancelled it, which the box says (not a failed computation).
  service_test::ServiceProcess again;
  ASSERT_TRUE(again.start(arguments(service.webPort, service.storagePort), hang)) << again.errors.toStdString();
  {
    ModalRecorder boxes;
    ASSERT_TRUE(SignInBridge(again));
    ASSERT_TRUE(WaitFor([&] { return !boxes.boxes.empty(); })) << "the job was not followed again";
    EXPECT_EQ(boxes.boxes[0].text,
              QStringLiteral("The service's computation of the capture \"Vase\" was cancelled: the service was "
                             "stopped while it computed the capture.\n\nNothing is lost: the capture's photos are "
                             "kept. Press Create Project to submit it again."));
  }
  EXPECT_FALSE(wizard->IsServiceSilent());
  EXPECT_FALSE(wizard->IsFollowingJob());
  EXPECT_TRUE(form.m_pLaJobNote->isHidden());
  EXPECT_EQ(form.m_pMainStackedWidget->currentIndex(), 1);

  // A new job of the same photos; Close in the question gives it up.

  LaunchFromTheButton(wizard);
  ASSERT_TRUE(WaitFor([&] { return form.m_pProgressCreation->value() == 50; }, 20000));
  ASSERT_TRUE(wizard->IsFollowingJob());
  EXPECT_FALSE(CloseAnswering(wizard, QMessageBox::Close).isEmpty());
  EXPECT_FALSE(wizard->isVisible());
  EXPECT_FALSE(wizard->IsFollowingJob());
  EXPECT_EQ(again.stop(), 0);
}

// The service stops mid-job and starts again: with its records (the job
// cancelled by the stop), without the job's folder (the job is lost), or without
// its sessions (the user's sign-in is unknown). Each time the client, which
// kept polling, learns it at once: the box names what happened and the photo
// page keeps the photos.
TEST_F(WizardLostService, AServiceThatComesBackEndsTheJobWithABoxThatSaysWhatHappened) {
  TestApp();
  if (!HasDisplay()) GTEST_SKIP() << "no X display";
  ASSERT_NO_FATAL_FAILURE(PrepareService(TestRoot().path() + QStringLiteral("/back"), "back/service+secret=23"));
  const QString data = DataFolder();
  int webPort = 0;
  int storagePort = 0;
  const auto arguments = [&] { return ServiceArguments(webPort, storagePort, QStringLiteral("AKIDBACKSERVICE23")); };
  const QStringList hang = HangingJobs();
  auto service = std::make_unique<service_test::ServiceProcess>();
  ASSERT_TRUE(service->start(arguments(), hang)) << service->errors.toStdString();
  webPort = service->webPort;
  storagePort = service->storagePort;
  ASSERT_NO_FATAL_FAILURE(StartClient(*service, false, QStringLiteral("b")));
  CdnKVWizard* wizard = m_wizard;
  auto& form = wizard->Form();
  const QStringList photos = m_photos;

  struct Case {
    const char* name;
    const char* removed;  // what of the data folder the service starts again without
    QString text;         // how the box begins
  };
  const QString kept = QStringLiteral("\n\nNothing is lost: the capture's photos are kept. ");
  const Case cases[] = {
      {"the job cancelled by the stop", nullptr,
       QStringLiteral("The service's computation of the capture \"Vase\" was cancelled: the service was stopped "
                      "while it computed the capture.") +
           kept + QStringLiteral("Press Create Project to submit it again.")},
      {"the job lost", "jobs",
       QStringLiteral("The service no longer knows the capture \"Vase\": it answers again, but not about this "
                      "capture, whose computation is lost.") +
           kept + QStringLiteral("Press Create Project to submit it again.")},
      {"the sign-in lost", "session",
       QStringLiteral("The service answers again, but it has ended your sign-in: unknown session: sign in. The "
                      "capture \"Vase\" is not followed until you sign in again. The service may still be computing "
                      "it, or have finished it.") +
           kept + QStringLiteral("Sign in again: the capture is then followed again and its result opens here.")},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ASSERT_TRUE(SignInBridge(*service));
    // Recorded from the launch on: a box while the service is away is a
    // fault of its own, shown here rather than left up.
    ModalRecorder boxes;
    bool silentAtBox = true;
    int pageAtBox = -1;
    boxes.onBox = [&] {
      silentAtBox = wizard->IsServiceSilent() || !form.m_pLaJobNote->isHidden();
      pageAtBox = form.m_pMainStackedWidget->currentIndex();
    };
    const auto shown = [&] {
      std::string text;
      for (const auto& box : boxes.boxes)
        text += "\n[" + box.title.toStdString() + "] " + box.text.toStdString();
      return text;
    };
    LaunchFromTheButton(wizard);
    ASSERT_TRUE(WaitFor([&] { return form.m_pProgressCreation->value() == 50; }, 20000))
        << "the job did not reach 50 %: " << form.m_pProgressCreation->value() << shown();
    EXPECT_EQ(service->stop(), 0);
    ASSERT_TRUE(WaitFor([&] { return wizard->IsServiceSilent(); }))
        << "the page did not say that the service is silent" << shown();
    ASSERT_TRUE(boxes.boxes.empty()) << "a box while the service was away:" << shown();
    EXPECT_EQ(form.m_pLaCreate->text(), QStringLiteral("No Answer from the Service"));
    if (k.removed) {
      const QString gone = data + QLatin1Char('/') + QLatin1String(k.removed);
      if (QFileInfo(gone).isDir())
        ASSERT_TRUE(QDir(gone).removeRecursively());
      else
        ASSERT_TRUE(QFile::remove(gone));
    }
    service = std::make_unique<service_test::ServiceProcess>();
    ASSERT_TRUE(service->start(arguments(), hang)) << service->errors.toStdString();
    ASSERT_TRUE(WaitFor([&] { return !boxes.boxes.empty(); })) << "the service's return went unnoticed";
    EXPECT_EQ(boxes.boxes[0].text.toStdString(), k.text.toStdString());
    EXPECT_EQ(boxes.boxes[0].icon, static_cast<int>(QMessageBox::Critical));
    EXPECT_FALSE(silentAtBox);
    EXPECT_EQ(pageAtBox, 2);
    EXPECT_EQ(boxes.boxes.size(), 1u) << shown();
    EXPECT_FALSE(wizard->IsFollowingJob());
    EXPECT_FALSE(wizard->IsServiceSilent());
    EXPECT_EQ(form.m_pMainStackedWidget->currentIndex(), 1);
    EXPECT_TRUE(wizard->isVisible());
    EXPECT_EQ(TestDatabase()->GetShotIterator().Count(), 3);
    for (const QString& photo : photos)
      EXPECT_TRUE(QFileInfo::exists(photo)) << photo.toStdString();
  }
  EXPECT_EQ(service->stop(), 0);
}

// Mesh Quality of a computed capture cancelled by a stop of the service:
// once the service is back and says so, Create Project submits the same
// regeneration again, at the quality chosen and under the capture's name,
// and its result opens beside the capture.
TEST_F(WizardLostService, AMeshQualityJobCancelledByAStopIsRepeatedByCreateProject) {
  TestApp();
  if (!HasDisplay()) GTEST_SKIP() << "no X display";
  ASSERT_NO_FATAL_FAILURE(PrepareService(TestRoot().path() + QStringLiteral("/again"), "again/service+secret=31"));
  int webPort = 0;
  int storagePort = 0;
  const auto arguments = [&] { return ServiceArguments(webPort, storagePort, QStringLiteral("AKIDAGAINSERVICE31")); };
  // Each job waits for the file "batch.pid.go"; the batch program's last
  // command line is recorded.
  const QString pid = m_root + QStringLiteral("/batch.pid");
  const QString go = pid + QStringLiteral(".go");
  const QString record = m_root + QStringLiteral("/batch.args");
  const QStringList waiting = {QStringLiteral("FAKE_BATCH_MODE=wait"), QStringLiteral("FAKE_BATCH_PID=") + pid,
                               QStringLiteral("FAKE_BATCH_RECORD=") + record};
  const auto recorded = [&] {
    QFile file(record);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')) : QStringList();
  };
  auto service = std::make_unique<service_test::ServiceProcess>();
  ASSERT_TRUE(service->start(arguments(), waiting)) << service->errors.toStdString();
  webPort = service->webPort;
  storagePort = service->storagePort;
  ASSERT_NO_FATAL_FAILURE(StartClient(*service, true, QStringLiteral("a")));
  CdnKVWizard* wizard = m_wizard;
  auto& form = wizard->Form();
  {
    QFile released(go);
    ASSERT_TRUE(released.open(QIODevice::WriteOnly));
  }
  LaunchFromTheButton(wizard);
  ASSERT_TRUE(WaitFor([&] { return !wizard->isVisible() && GetMainWindow()->isVisible(); }, 60000))
      << "the capture did not open";
  const QString capture = GetMainWindow()->GetKernel()->GetDocumentName().ToQString();
  ASSERT_EQ(QFileInfo(capture).completeBaseName(), QStringLiteral("Vase"));
  const QString computed = TestDatabase()->GetProjectId().ToQString();
  ASSERT_FALSE(computed.isEmpty());

  // Mesh Quality at level 5, held by the batch program, then the stop.
  QFile::remove(go);
  QFile::remove(pid);
  wizard->show();
  GetMainWindow()->hide();
  form.m_pMainStackedWidget->setCurrentIndex(2);
  ASSERT_TRUE(wizard->RequestMeshRegeneration(QStringLiteral("Vase"), 5, false, QString()));
  ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(pid); }, 20000)) << "the regeneration did not start";
  EXPECT_TRUE(recorded().contains(QStringLiteral("5"))) << recorded().join(QLatin1Char(' ')).toStdString();
  EXPECT_EQ(service->stop(), 0);
  {
    ModalRecorder boxes;
    service = std::make_unique<service_test::ServiceProcess>();
    ASSERT_TRUE(service->start(arguments(), waiting)) << service->errors.toStdString();
    ASSERT_TRUE(WaitFor([&] { return !boxes.boxes.empty() && !wizard->IsFollowingJob(); }, 30000))
        << "the cancellation went unnoticed";
    EXPECT_TRUE(
        boxes.boxes[0].text.startsWith(QStringLiteral("The service's computation of the capture \"Vase\" was "
                                                      "cancelled")))
        << boxes.boxes[0].text.toStdString();
  }
  EXPECT_TRUE(wizard->IsRegenerationToRepeat());
  EXPECT_EQ(TestDatabase()->GetProjectId().ToQString(), computed);

  // Create Project: the same regeneration, released at once.
  QFile::remove(record);
  {
    QFile released(go);
    ASSERT_TRUE(released.open(QIODevice::WriteOnly));
  }
  ASSERT_TRUE(SignInBridge(*service));
  const QString expected = CdnKVWizard::FreeResultPath(capture);
  QString proposed;
  auto answered = AnswerNewMeshDialog(QString(), &proposed);
  ModalRecorder boxes;
  wizard->on_m_pBLaunchStitch_clicked();
  ASSERT_TRUE(WaitFor(
      [&] { return !wizard->isVisible() && GetMainWindow()->GetKernel()->GetDocumentName().ToQString() != capture; },
      60000))
      << "the repeated regeneration did not open";
  EXPECT_EQ(*answered, 1);
  EXPECT_EQ(proposed, QStringLiteral("Vase"));
  EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text.toStdString();
  EXPECT_EQ(GetMainWindow()->GetKernel()->GetDocumentName().ToQString(), expected);
  const QStringList again = recorded();
  const qsizetype at = again.indexOf(QStringLiteral("--meshquality"));
  ASSERT_GE(at, 0) << again.join(QLatin1Char(' ')).toStdString();
  EXPECT_EQ(again.value(at + 1), QStringLiteral("5"));
  EXPECT_EQ(TestDatabase()->GetShotIterator().Count(), 3);
  EXPECT_EQ(service->stop(), 0);
}

// Mesh Quality and a resubmission of a computed capture asked while the
// service is stopped, and a resubmission whose job the service says failed:
// the box says why and that Create Project asks again; the window is on the
// photo page, the project still referring to the computed capture, where
// Create Project, the service back, asks for the same new mesh (its own
// dialog, the details locked, at the quality chosen) or resubmits the
// capture (no new-capture form), and the result opens beside the capture.
TEST_F(WizardLostService, ARequestOutOfReachIsAskedAgainByCreateProject) {
  TestApp();
  if (!HasDisplay()) GTEST_SKIP() << "no X display";
  ASSERT_NO_FATAL_FAILURE(PrepareService(TestRoot().path() + QStringLiteral("/asked"), "asked/service+secret=41"));
  int webPort = 0;
  int storagePort = 0;
  const auto arguments = [&] { return ServiceArguments(webPort, storagePort, QStringLiteral("AKIDASKEDSERVICE41")); };
  const QString record = m_root + QStringLiteral("/batch.args");
  const QStringList recording = {QStringLiteral("FAKE_BATCH_RECORD=") + record};
  const auto recorded = [&] {
    QFile file(record);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')) : QStringList();
  };
  auto service = std::make_unique<service_test::ServiceProcess>();
  ASSERT_TRUE(service->start(arguments(), recording)) << service->errors.toStdString();
  webPort = service->webPort;
  storagePort = service->storagePort;
  ASSERT_NO_FATAL_FAILURE(StartClient(*service, true, QStringLiteral("r")));
  CdnKVWizard* wizard = m_wizard;
  auto& form = wizard->Form();
  LaunchFromTheButton(wizard);
  ASSERT_TRUE(WaitFor([&] { return !wizard->isVisible() && GetMainWindow()->isVisible(); }, 60000))
      << "the capture did not open";
  const struct {
    const char* what;
    bool newMesh;
    bool jobFails;
    const char* again;  // the out-of-reach box's last sentences
  } kCases[] = {
      {"Mesh Quality", true, false, "The new mesh was not requested. Press Create Project to request it again."},
      {"resubmission", false, false, "The capture was not submitted again. Press Create Project to submit it again."},
      {"resubmission whose job fails", false, true, nullptr},
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.what);
    const QString capture = GetMainWindow()->GetKernel()->GetDocumentName().ToQString();
    const QString computed = TestDatabase()->GetProjectId().ToQString();
    ASSERT_FALSE(computed.isEmpty());
    EXPECT_EQ(service->stop(), 0);
    if (k.jobFails) {
      service = std::make_unique<service_test::ServiceProcess>();
      ASSERT_TRUE(service->start(arguments(), {QStringLiteral("FAKE_BATCH_MODE=fail")}))
          << service->errors.toStdString();
    }
    {
      ModalRecorder boxes;
      if (k.newMesh) {
        // The editor's Mesh Quality once its questions were answered.
        auto answered = AnswerNewMeshDialog(QStringLiteral("Vase"));
        wizard->SubmitMeshRegeneration(QStringLiteral("Vase"), 5, false, QString());
        EXPECT_EQ(*answered, 1);
      } else {
        // The editor's Submit for Processing, its confirmation answered.
        std::unique_ptr<CdnKVCommandWizard> installed;
        if (!IfcCommandWizard::Get()) installed = std::make_unique<CdnKVCommandWizard>(*wizard);
        GetMainWindow()->HideEditor();
        IfcCommandWizard::Get()->SubmitCapture(QFileInfo(capture).completeBaseName(), QStringList());
      }
      if (k.jobFails) {
        ASSERT_TRUE(WaitFor([&] { return !boxes.boxes.empty() && !wizard->IsFollowingJob(); }, 60000));
      }
      ASSERT_EQ(boxes.boxes.size(), 1u);
      if (k.again)
        EXPECT_EQ(boxes.boxes[0].text.toStdString(),
                  std::string("The application is unable to access the remote server.\nPlease check your connection "
                              "and try again later.\n\n") +
                      k.again);
      else
        EXPECT_TRUE(boxes.boxes[0].text.endsWith(QStringLiteral("Press Create Project to submit it again.")))
            << boxes.boxes[0].text.toStdString();
    }
    EXPECT_TRUE(k.newMesh ? wizard->IsRegenerationToRepeat() : wizard->IsResubmissionToRepeat());
    EXPECT_TRUE(wizard->isVisible());
    EXPECT_EQ(form.m_pMainStackedWidget->currentIndex(), 1);
    EXPECT_FALSE(wizard->IsFollowingJob());
    EXPECT_EQ(GetMainWindow()->GetKernel()->GetDocumentName().ToQString(), capture);
    EXPECT_EQ(TestDatabase()->GetProjectId().ToQString(), computed);

    if (k.jobFails) {
      EXPECT_EQ(service->stop(), 0);
    }
    service = std::make_unique<service_test::ServiceProcess>();
    ASSERT_TRUE(service->start(arguments(), recording)) << service->errors.toStdString();
    QFile::remove(record);
    // Every submit dialog Create Project shows: whether its details are
    // locked (a new mesh's) and the name it proposes.
    std::vector<std::pair<bool, QString>> dialogs;
    auto answered = AnswerModal([&](QWidget* modal) {
      auto* dialog = qobject_cast<CdnKvStopWaitConfirmDlg*>(modal);
      if (!dialog || !dialog->isVisible()) return false;
      dialogs.emplace_back(!dialog->Form().m_pLeTags->isEnabled(), dialog->Form().m_pLeProjectName->text());
      dialog->Form().m_pPBWait->click();
      return true;
    });
    const QString expected = CdnKVWizard::FreeResultPath(capture);
    ModalRecorder boxes;
    wizard->on_m_pBLaunchStitch_clicked();
    ASSERT_TRUE(WaitFor(
        [&] { return !wizard->isVisible() && GetMainWindow()->GetKernel()->GetDocumentName().ToQString() != capture; },
        60000))
        << "the request asked again did not open";
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text.toStdString();
    EXPECT_EQ(GetMainWindow()->GetKernel()->GetDocumentName().ToQString(), expected);
    EXPECT_EQ(TestDatabase()->GetShotIterator().Count(), 3);
    if (k.newMesh) {
      ASSERT_EQ(dialogs.size(), 1u);
      EXPECT_TRUE(dialogs[0].first) << "the new-capture form";
      EXPECT_EQ(dialogs[0].second, QStringLiteral("Vase"));
      const QStringList again = recorded();
      const qsizetype at = again.indexOf(QStringLiteral("--meshquality"));
      ASSERT_GE(at, 0) << again.join(QLatin1Char(' ')).toStdString();
      EXPECT_EQ(again.value(at + 1), QStringLiteral("5"));
    } else {
      EXPECT_TRUE(dialogs.empty()) << "the new-capture form";
    }
    EXPECT_FALSE(wizard->IsRegenerationToRepeat());
    EXPECT_FALSE(wizard->IsResubmissionToRepeat());
  }
  EXPECT_EQ(service->stop(), 0);
}

// Photos added to a computed capture as Add Photos to Capture adds them, its
// Process Capture asked while the service is stopped: on the photo page the
// failure shows, Back asks before the unsaved photos are dropped (Cancel
// keeps them there), and Create Project, the service back, resubmits the
// capture with them; the result opens beside the capture.
TEST_F(WizardLostService, PhotosAddedToAResubmissionOutOfReachAreNotDroppedWithoutAQuestion) {
  TestApp();
  if (!HasDisplay()) GTEST_SKIP() << "no X display";
  ASSERT_NO_FATAL_FAILURE(PrepareService(TestRoot().path() + QStringLiteral("/added"), "added/service+secret=43"));
  int webPort = 0;
  int storagePort = 0;
  const auto arguments = [&] { return ServiceArguments(webPort, storagePort, QStringLiteral("AKIDADDEDSERVICE43")); };
  auto service = std::make_unique<service_test::ServiceProcess>();
  ASSERT_TRUE(service->start(arguments())) << service->errors.toStdString();
  webPort = service->webPort;
  storagePort = service->storagePort;
  ASSERT_NO_FATAL_FAILURE(StartClient(*service, true, QStringLiteral("d")));
  CdnKVWizard* wizard = m_wizard;
  auto& form = wizard->Form();
  LaunchFromTheButton(wizard);
  ASSERT_TRUE(WaitFor([&] { return !wizard->isVisible() && GetMainWindow()->isVisible(); }, 60000))
      << "the capture did not open";
  const QString capture = GetMainWindow()->GetKernel()->GetDocumentName().ToQString();
  ASSERT_TRUE(GetCommandHandler()->SaveProject(false, QString(), 0));
  const QString added = m_root + QStringLiteral("/added-photos");
  QDir().mkpath(added);
  const QStringList photos = MakeTestPhotos(added, QStringLiteral("n"), 2, 64, 48);
  ASSERT_EQ(photos.size(), 2);
  std::unique_ptr<CdnKVCommandWizard> installed;
  if (!IfcCommandWizard::Get()) installed = std::make_unique<CdnKVCommandWizard>(*wizard);
  EXPECT_EQ(service->stop(), 0);
  {
    ModalRecorder boxes;
    // What Add Photos to Capture does once the photos are added and its
    // Process Capture is chosen.
    ASSERT_TRUE(IfcCommandWizard::Get()->AddPhotos(photos));
    GetMainWindow()->HideEditor();
    IfcCommandWizard::Get()->SubmitCapture(QFileInfo(capture).completeBaseName(), photos);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_TRUE(boxes.boxes[0].text.endsWith(
        QStringLiteral("The capture was not submitted again. Press Create Project to submit it again.")))
        << boxes.boxes[0].text.toStdString();
  }
  EXPECT_TRUE(wizard->isVisible());
  EXPECT_EQ(form.m_pMainStackedWidget->currentIndex(), 1);
  EXPECT_EQ(TestDatabase()->GetShotIterator().Count(), 5);
  EXPECT_TRUE(TestDatabase()->IsModified());

  {
    ModalRecorder boxes;
    boxes.onBox = [] { ClickModalBoxButton(QMessageBox::Cancel); };
    form.m_pTbBack->click();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("Do you want to save the changes to ") +
                                       QFileInfo(capture).fileName() + QStringLiteral("?"));
  }
  EXPECT_EQ(form.m_pMainStackedWidget->currentIndex(), 1);
  EXPECT_EQ(GetMainWindow()->GetKernel()->GetDocumentName().ToQString(), capture);
  EXPECT_EQ(TestDatabase()->GetShotIterator().Count(), 5);
  EXPECT_TRUE(TestDatabase()->IsModified());

  service = std::make_unique<service_test::ServiceProcess>();
  ASSERT_TRUE(service->start(arguments())) << service->errors.toStdString();
  const QString expected = CdnKVWizard::FreeResultPath(capture);
  {
    ModalRecorder boxes;
    wizard->on_m_pBLaunchStitch_clicked();
    ASSERT_TRUE(WaitFor(
        [&] { return !wizard->isVisible() && GetMainWindow()->GetKernel()->GetDocumentName().ToQString() != capture; },
        60000))
        << "the resubmission did not open";
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text.toStdString();
  }
  EXPECT_EQ(GetMainWindow()->GetKernel()->GetDocumentName().ToQString(), expected);
  EXPECT_EQ(TestDatabase()->GetShotIterator().Count(), 5);
  EXPECT_EQ(service->stop(), 0);
}

// Mesh Quality of a computed capture asked with a proxy set that does not
// exist (the service itself answering): every request goes through it and
// fails, and the box says that the remote server cannot be reached and
// why, in the proxy's terms, as the start page's line does; the project
// keeps its computed tavelore.
TEST_F(WizardLostService, AMeshQualityOutOfReachThroughTheProxyNamesTheProxysFailure) {
  TestApp();
  if (!HasDisplay()) GTEST_SKIP() << "no X display";
  ASSERT_NO_FATAL_FAILURE(PrepareService(TestRoot().path() + QStringLiteral("/proxied"), "proxied/service+secret=7"));
  auto service = std::make_unique<service_test::ServiceProcess>();
  ASSERT_TRUE(service->start(ServiceArguments(0, 0, QStringLiteral("AKIDPROXIEDSERVICE7"))))
      << service->errors.toStdString();
  ASSERT_NO_FATAL_FAILURE(StartClient(*service, true, QStringLiteral("p")));
  CdnKVWizard* wizard = m_wizard;
  LaunchFromTheButton(wizard);
  ASSERT_TRUE(WaitFor([&] { return !wizard->isVisible() && GetMainWindow()->isVisible(); }, 60000))
      << "the capture did not open";
  const QString computed = TestDatabase()->GetProjectId().ToQString();
  CdnPreferences* preferences = CdnApplication::GetPreferences();
  ASSERT_NE(preferences, nullptr);
  const CdnPreferences kept = *preferences;
  preferences->SetProxyServer(true);
  preferences->SetProxyServerAddress(CdnString(u"noproxy.invalid"));
  preferences->SetProxyServerPort(3128);
  ModalRecorder boxes;
  EXPECT_TRUE(wizard->RequestMeshRegeneration(QStringLiteral("Vase"), 5, false, QString()));
  *preferences = kept;
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text.toStdString(),
            "The application is unable to access the remote server.\nPlease check your connection and try again "
            "later.\n\nThe service cannot be reached through the proxy: the proxy noproxy.invalid:3128 could not be "
            "found; check the proxy settings.\n\nThe new mesh was not requested. Press Create Project to request it "
            "again.");
  EXPECT_EQ(TestDatabase()->GetProjectId().ToQString(), computed);
  EXPECT_EQ(service->stop(), 0);
}

#endif
