// The user's sign-in and registration on the way to the service, through the
// wizard against the service program zp-service on 127.0.0.1. A service that
// restarted without its sessions no longer knows the session the client
// signed in with: Create then says that the sign-in has ended (not that the
// service cannot be reached) and opens the submit dialog again, signed out, with the details
// typed; after signing in there, Create submits the capture. On a fresh
// client the first submission brings the registration form's answers (name,
// e-mail, agreement) to the service's user records. Each case is a fresh
// program.
#include "WizardTestSupport.h"

#if defined(DN_SERVICE_PROGRAM) && defined(DN_HAVE_STANDINS)

#include "QtTestSupport.h"
#include "cloud/storage/CkvCloudConnection.h"
#include "cloud/storage/CkvCloudNames.h"
#include "editor/CfcApp.h"
#include "preferences/CdnProductionFlag.h"
#include "processing/CkvVexholmWebBlackBox.h"
#include "WizardFixture.h"
#include "WizardServiceSupport.h"
#include "processing/service/tests/ServiceTestSupport.h"
#include "webpanel/jsinterop.h"
#include "wizard/CdnKVWizard.h"
#include "wizard/CdnKvStopWaitConfirmDlg.h"
#include "wizard/CdnRegistrationDialog.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTextEdit>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace zp;

namespace {

constexpr const char* kSessionEmail = "ann@example.org";
constexpr const char* kSessionPassword = "session-ended-17";
constexpr const char* kSessionKeyId = "AKIDSESSIONENDED17";
constexpr const char* kSessionSecret = "session/ended+secret=17";

// The service program on fixed ports, started again on the same ones.
class SessionService {
public:
  explicit SessionService(const QString& root) : m_root(root) {
    QDir().mkpath(root);
    Write(root + QStringLiteral("/password"), QByteArray(kSessionPassword) + "\n");
    Write(root + QStringLiteral("/secret"), QByteArray(kSessionSecret) + "\n");
  }
  bool Start() {
    m_process = std::make_unique<service_test::ServiceProcess>();
    const QStringList arguments{QStringLiteral("--port"),          QString::number(m_webPort),
                                QStringLiteral("--storage-port"),  QString::number(m_storagePort),
                                QStringLiteral("--data"),          m_root + QStringLiteral("/data"),
                                QStringLiteral("--batch"),         QStringLiteral(DN_FAKE_BATCH_PROGRAM),
                                QStringLiteral("--member-email"),  QString::fromLatin1(kSessionEmail),
                                QStringLiteral("--password-file"), m_root + QStringLiteral("/password"),
                                QStringLiteral("--key-id"),        QString::fromLatin1(kSessionKeyId),
                                QStringLiteral("--secret-file"),   m_root + QStringLiteral("/secret")};
    if (!m_process->start(arguments)) return false;
    m_webPort = m_process->webPort;
    m_storagePort = m_process->storagePort;
    return true;
  }
  int Stop() { return m_process ? m_process->stop() : -1; }
  // The service's sessions lost while it is stopped: started again, it knows
  // none of the sign-ins it gave.
  bool ForgetSessions() const { return QFile::remove(m_root + QStringLiteral("/data/session")); }
  service_test::ServiceProcess& Process() { return *m_process; }

  void PointClientAtIt() const { PointClientAtService(*m_process); }

  // Signs in as the sign-in window does: the session it leaves in the
  // session file, read by the bridge.
  bool SignInAsTheSignInProgram() const {
    jsinterop* bridge = ClientBridge();
    const auto [session, secure] = service_test::SignIn(m_process->webBase(), QString::fromLatin1(kSessionEmail),
                                                        QString::fromLatin1(kSessionPassword));
    if (!bridge || session.isEmpty()) return false;
    QFile file(bridge->GetSessionFilePath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    file.write((session + QLatin1Char(' ') + secure + QLatin1Char('\n')).toUtf8());
    file.close();
    bridge->LoadSession();
    return bridge->IsSignedIn();
  }

  // The service's user records with the address: attribute name to value.
  std::vector<std::map<std::string, std::string>> UserRecords(const char* email) const {
    const aws::ConnectionSettings settings =
        CkvVexholmWebBlackBox::ReadStorageSettings(m_process->storageBase(), QString());
    cloud::CkvCloudConnection storage(0, kSessionKeyId, kSessionSecret, CdnString("photos"), CdnString(), CdnString(),
                                      settings);
    cloud::CkvCloudConnection::SelectResults found;
    EXPECT_TRUE(storage.Select(found, "['email' = '" + std::string(email) + "']", {}, 0, cloud::GetUsersDomainName()));
    std::vector<std::map<std::string, std::string>> records;
    for (const auto& [item, attributes] : found)
      records.push_back(attributes);
    return records;
  }

private:
  static void Write(const QString& path, const QByteArray& content) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(content);
  }

  QString m_root;
  int m_webPort = 0;
  int m_storagePort = 0;
  std::unique_ptr<service_test::ServiceProcess> m_process;
};

// What one submit dialog showed as it opened.
struct SubmitDialogSeen {
  bool signInOffered = false;
  bool createEnabled = false;
  QString name, tags, description;
};

class WizardSession : public ::testing::Test {
protected:
  void SetUp() override {
    TestApp();
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    m_root = TestRoot().path() + QStringLiteral("/session");
    UseTemporaryFolderIn(m_root);
    m_service = std::make_unique<SessionService>(m_root + QStringLiteral("/service"));
    ASSERT_TRUE(m_service->Start()) << m_service->Process().errors.toStdString();
    m_service->PointClientAtIt();

    CdnKVWizard::SetCloudClientSetup([](CkvVexholmWebBlackBox& client) { client.SetPollInterval(20); });
    SetTestWizardOnline(true);
    SetProductionVersion(true);
    m_wizard = TestWizard();
    ASSERT_NE(m_wizard, nullptr);
    auto& form = m_wizard->Form();
    ASSERT_TRUE(ChooseCloudProcessing(*m_wizard));
    QDir().mkpath(m_root + QStringLiteral("/photos"));
    const QStringList photos = MakeTestPhotos(m_root + QStringLiteral("/photos"), QStringLiteral("s"), 3, 64, 48);
    ASSERT_EQ(photos.size(), 3);
    ASSERT_TRUE(m_wizard->AddPhotos(photos));
    form.m_pMainStackedWidget->setCurrentIndex(1);
    m_wizard->show();
  }
  void TearDown() override {
    CdnKVWizard::SetCloudClientSetup(nullptr);
    if (m_service) m_service->Stop();
  }

  // Presses "Create Project": the registration form is filled in (name Ann,
  // the member's address, the terms agreed); each submit dialog is read,
  // given to its step (which presses Create or Cancel); every message box is
  // recorded and confirmed.
  std::vector<SubmitDialogSeen> PressCreateProject(
      const std::vector<std::function<void(CdnKvStopWaitConfirmDlg&)>>& steps, std::vector<ModalRecorder::Box>& boxes,
      int& registrations) {
    std::vector<SubmitDialogSeen> seen;
    auto registration = AnswerModal([](QWidget* modal) {
      auto* dialog = qobject_cast<CdnRegistrationDialog*>(modal);
      if (!dialog || !dialog->isVisible()) return false;
      auto& form = dialog->Form();
      form.m_pLeName->setText(QStringLiteral("Ann"));
      form.m_pLeMail->setText(QString::fromLatin1(kSessionEmail));
      form.m_pCbTou->click();
      form.m_pPbOk->click();
      return true;
    });
    auto turn = std::make_shared<std::size_t>(0);
    std::vector<std::shared_ptr<int>> answered;
    for (std::size_t i = 0; i < steps.size(); ++i)
      answered.push_back(AnswerModal([&, turn, i](QWidget* modal) {
        auto* dialog = qobject_cast<CdnKvStopWaitConfirmDlg*>(modal);
        if (*turn != i || !dialog || !dialog->isVisible()) return false;
        auto& form = dialog->Form();
        seen.push_back({!form.m_pPBSignIn->isHidden(), form.m_pPBWait->isEnabled(), form.m_pLeProjectName->text(),
                        form.m_pLeTags->text(), form.m_pTeDescription->toPlainText()});
        ++*turn;
        steps[i](*dialog);
        return true;
      }));
    ModalRecorder recorder;
    m_wizard->on_m_pBLaunchStitch_clicked();
    boxes = recorder.boxes;
    registrations = *registration;
    return seen;
  }

  // Types a capture's details and presses Create.
  static void TypeAndCreate(CdnKvStopWaitConfirmDlg& dialog) {
    auto& form = dialog.Form();
    form.m_pLeProjectName->setText(QStringLiteral("Vase"));
    form.m_pLeTags->setText(QStringLiteral("vase clay"));
    form.m_pCoCategory->setCurrentIndex(form.m_pCoCategory->findText(QStringLiteral("Containers")));
    form.m_pTeDescription->setPlainText(QStringLiteral("A clay vase"));
    form.m_pPBWait->click();
  }
  // Signs in from the dialog as its Sign In button would, then presses Create.
  void SignInAndCreate(CdnKvStopWaitConfirmDlg& dialog) {
    EXPECT_TRUE(m_service->SignInAsTheSignInProgram());
    auto& form = dialog.Form();
    EXPECT_TRUE(form.m_pPBSignIn->isHidden());
    EXPECT_TRUE(form.m_pPBWait->isEnabled());
    if (form.m_pPBWait->isEnabled())
      form.m_pPBWait->click();
    else
      form.m_pPBCancel->click();
  }

  // The computed capture opens in the editor and the wizard closes.
  void ExpectTheCaptureComputed() {
    EXPECT_TRUE(WaitFor([&] { return !m_wizard->isVisible(); }, 30000)) << "the capture was not computed";
    EXPECT_FALSE(m_wizard->AreCaptureDetailsKept());
  }

  QString m_root;
  std::unique_ptr<SessionService> m_service;
  CdnKVWizard* m_wizard = nullptr;
};

}  // namespace

TEST_F(WizardSession, ARestartedServiceAsksForTheSignInAgainAndTheCaptureGoesAfterIt) {
  ASSERT_TRUE(m_service->SignInAsTheSignInProgram());
  // The service restarts without its sessions: the one the client holds is
  // unknown to it.
  ASSERT_EQ(m_service->Stop(), 0);
  ASSERT_TRUE(m_service->ForgetSessions());
  ASSERT_TRUE(m_service->Start()) << m_service->Process().errors.toStdString();
  ASSERT_TRUE(ClientBridge()->IsSignedIn());

  std::vector<ModalRecorder::Box> boxes;
  int registrations = 0;
  const std::vector<SubmitDialogSeen> seen = PressCreateProject(
      {TypeAndCreate, [&](CdnKvStopWaitConfirmDlg& dialog) { SignInAndCreate(dialog); }}, boxes, registrations);
  EXPECT_EQ(registrations, 1);
  ASSERT_EQ(seen.size(), 2u);
  // Signed in as far as the client knew; then signed out, with what was typed.
  EXPECT_FALSE(seen[0].signInOffered);
  EXPECT_TRUE(seen[0].createEnabled);
  EXPECT_TRUE(seen[1].signInOffered);
  EXPECT_FALSE(seen[1].createEnabled);
  EXPECT_EQ(seen[1].name, QStringLiteral("Vase"));
  EXPECT_EQ(seen[1].tags, QStringLiteral("vase clay"));
  EXPECT_EQ(seen[1].description, QStringLiteral("A clay vase"));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, QStringLiteral("Process Error"));
  EXPECT_TRUE(boxes[0].text.startsWith(
      QStringLiteral("The service ended your sign-in: unknown session: sign in.\n\nThe capture was not submitted.")))
      << boxes[0].text.toStdString();
  EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("Please sign in again"))) << boxes[0].text.toStdString();
  EXPECT_FALSE(boxes[0].text.contains(QStringLiteral("unable to access the remote server")));
  ExpectTheCaptureComputed();
}

TEST_F(WizardSession, AFirstSubmissionBringsTheRegistrationToTheService) {
  ASSERT_FALSE(ClientBridge()->IsSignedIn());
  EXPECT_TRUE(m_service->UserRecords(kSessionEmail).empty());
  std::vector<ModalRecorder::Box> boxes;
  int registrations = 0;
  const std::vector<SubmitDialogSeen> seen =
      PressCreateProject({[&](CdnKvStopWaitConfirmDlg& dialog) {
                           auto& form = dialog.Form();
                           form.m_pLeProjectName->setText(QStringLiteral("Vase"));
                           form.m_pLeTags->setText(QStringLiteral("vase clay"));
                           form.m_pTeDescription->setPlainText(QStringLiteral("A clay vase"));
                           SignInAndCreate(dialog);
                         }},
                         boxes, registrations);
  EXPECT_EQ(registrations, 1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(seen[0].signInOffered);
  EXPECT_TRUE(boxes.empty()) << boxes.front().text.toStdString();
  ExpectTheCaptureComputed();

  const auto records = m_service->UserRecords(kSessionEmail);
  ASSERT_EQ(records.size(), 1u);
  std::map<std::string, std::string> record = records[0];
  EXPECT_EQ(record["email"], kSessionEmail);
  EXPECT_EQ(record["userName"], "Ann");
  EXPECT_EQ(record["termsAccepted"], "true");
  EXPECT_FALSE(record["userID"].empty());
  EXPECT_FALSE(record["userCreationDate"].empty());
}

#endif
