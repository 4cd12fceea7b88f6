// A cloud capture submitted from the wizard while the service cannot be
// reached, then again once it can, against the service program zp-service on
// 127.0.0.1 (stopped: its ports refuse connections). The first submission
// takes the registration and says at once, in one box, that the service
// cannot be reached and that nothing is lost; a service lost while the submit
// dialog is open fails the launch with the same promise. Either way the
// wizard is back on its photo page with the photos, the registration and the
// capture's details kept, and the retry with the service running submits the
// capture without asking for anything again. The preferences' Test
// Connection says whether the service answers. Each case is a fresh program.
#include "WizardTestSupport.h"

#if defined(DN_SERVICE_PROGRAM) && defined(DN_HAVE_STANDINS)

#include "QtTestSupport.h"
#include "database/elements/CdnDatabase.h"
#include "editor/CfcApp.h"
#include "editor/CfcPrefDialog.h"
#include "editor/CfcPrefPages.h"
#include "framework/qt/CdnQLineEdit.h"
#include "framework/qt/CdnQValueWidgets.h"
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
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QUrl>
#include <QtNetwork/QTcpServer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTextEdit>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

using namespace zp;

namespace {

constexpr const char* kMemberEmail = "ann@example.org";
constexpr const char* kMemberPassword = "offline-capture-31";

// What the user typed into the submit dialog.
struct Details {
  QString name, tags, category, description;
  bool operator==(const Details&) const = default;
};

void PrintTo(const Details& d, std::ostream* out) {
  *out << '{' << d.name.toStdString() << " | " << d.tags.toStdString() << " | " << d.category.toStdString() << " | "
       << d.description.toStdString() << '}';
}

const Details kVase{QStringLiteral("Vase"), QStringLiteral("vase clay"), QStringLiteral("Containers"),
                    QStringLiteral("A clay vase")};

Details ReadDetails(CdnKvStopWaitConfirmDlg& dialog) {
  auto& form = dialog.Form();
  return {form.m_pLeProjectName->text(), form.m_pLeTags->text(), form.m_pCoCategory->currentText(),
          form.m_pTeDescription->toPlainText()};
}

// The service program on fixed ports: started, stopped and started again,
// the storage credentials those the client got at its first start.
class OfflineService {
public:
  explicit OfflineService(const QString& root) : m_root(root) {
    QDir().mkpath(root);
    Write(root + QStringLiteral("/password"), QByteArray(kMemberPassword) + "\n");
    Write(root + QStringLiteral("/secret"), "offline/capture+secret=31\n");
  }
  bool Start() {
    m_process = std::make_unique<service_test::ServiceProcess>();
    const QStringList arguments{QStringLiteral("--port"),          QString::number(m_webPort),
                                QStringLiteral("--storage-port"),  QString::number(m_storagePort),
                                QStringLiteral("--data"),          m_root + QStringLiteral("/data"),
                                QStringLiteral("--batch"),         QStringLiteral(DN_FAKE_BATCH_PROGRAM),
                                QStringLiteral("--member-email"),  QString::fromLatin1(kMemberEmail),
                                QStringLiteral("--password-file"), m_root + QStringLiteral("/password"),
                                QStringLiteral("--key-id"),        QStringLiteral("AKIDOFFLINECAPTURE31"),
                                QStringLiteral("--secret-file"),   m_root + QStringLiteral("/secret")};
    if (!m_process->start(arguments)) return false;
    m_webPort = m_process->webPort;
    m_storagePort = m_process->storagePort;
    return true;
  }
  int Stop() { return m_process ? m_process->stop() : -1; }
  service_test::ServiceProcess& Process() { return *m_process; }

  // The client's settings naming the ports.
  void PointClientAtIt() const { PointClientAtService(*m_process); }

  // The bridge signed in as the member, as the sign-in window leaves it.
  bool SignIn() const { return static_cast<bool>(SignInTheClient(*m_process, kMemberEmail, kMemberPassword)); }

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

// What one press of "Create Project" showed.
struct Press {
  int registrations = 0;
  int submitDialogs = 0;
  Details shown;  // the submit dialog's fields as it opened
  bool created = false;
  std::vector<ModalRecorder::Box> boxes;
  qint64 ms = 0;
};

// Presses "Create Project": a registration form is filled in and confirmed,
// a submit dialog is read, given the details when asked, then beforeCreate
// runs and Create is pressed; every message box is recorded and confirmed.
// A dialog that did not come is not answered later.
Press PressCreateProject(CdnKVWizard* wizard, const Details* typed, const std::function<void()>& beforeCreate = {}) {
  Press press;
  auto pressing = std::make_shared<bool>(true);
  auto registration = AnswerModal([&, pressing](QWidget* modal) {
    if (!*pressing) return true;
    auto* dialog = qobject_cast<CdnRegistrationDialog*>(modal);
    if (!dialog || !dialog->isVisible()) return false;
    auto& form = dialog->Form();
    form.m_pLeName->setText(QStringLiteral("Ann"));
    form.m_pLeMail->setText(QString::fromLatin1(kMemberEmail));
    form.m_pCbTou->click();
    form.m_pPbOk->click();
    return true;
  });
  auto submit = AnswerModal([&, pressing](QWidget* modal) {
    if (!*pressing) return true;
    auto* dialog = qobject_cast<CdnKvStopWaitConfirmDlg*>(modal);
    if (!dialog || !dialog->isVisible()) return false;
    press.shown = ReadDetails(*dialog);
    if (typed) {
      auto& form = dialog->Form();
      form.m_pLeProjectName->setText(typed->name);
      form.m_pLeTags->setText(typed->tags);
      form.m_pCoCategory->setCurrentIndex(form.m_pCoCategory->findText(typed->category));
      form.m_pTeDescription->setPlainText(typed->description);
    }
    if (beforeCreate) beforeCreate();
    // A disabled Create (signed out) or a refused one leaves only Cancel.
    auto& form = dialog->Form();
    if (form.m_pPBWait->isEnabled()) form.m_pPBWait->click();
    press.created = !dialog->isVisible();
    if (!press.created) form.m_pPBCancel->click();
    return true;
  });
  ModalRecorder boxes;
  // The boxes as the user sees them, left beside the test.
  boxes.onBox = [&boxes] {
    const char* test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    if (QWidget* box = QApplication::activeModalWidget())
      box->grab().save(TestOutputFolder() +
                       QStringLiteral("/wizard-offline-%1-%2.png").arg(QLatin1String(test)).arg(boxes.boxes.size()));
  };
  QElapsedTimer clock;
  clock.start();
  wizard->on_m_pBLaunchStitch_clicked();
  press.ms = clock.elapsed();
  *pressing = false;
  press.registrations = *registration;
  press.submitDialogs = *submit;
  press.boxes = boxes.boxes;
  return press;
}

int OfflineShotCount() {
  CdnDatabase* database = TestDatabase();
  return database ? database->GetShotIterator().Count() : -1;
}

class WizardOffline : public ::testing::Test {
protected:
  void SetUp() override {
    TestApp();
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    m_root = TestRoot().path() + QStringLiteral("/offline");
    UseTemporaryFolderIn(m_root);
    m_service = std::make_unique<OfflineService>(m_root + QStringLiteral("/service"));
    // The ports the service takes, closed again before the client starts.
    ASSERT_TRUE(m_service->Start()) << m_service->Process().errors.toStdString();
    m_service->PointClientAtIt();
    ASSERT_EQ(m_service->Stop(), 0);

    CdnKVWizard::SetCloudClientSetup([](CkvVexholmWebBlackBox& client) { client.SetPollInterval(20); });
    SetTestWizardOnline(true);
    SetProductionVersion(true);
    {
      ModalRecorder constructionBoxes;
      m_wizard = TestWizard();
      EXPECT_TRUE(constructionBoxes.boxes.empty()) << constructionBoxes.boxes.front().text.toStdString();
    }
    ASSERT_NE(m_wizard, nullptr);
    ASSERT_TRUE(m_wizard->IsOffline());
    // The cloud road, as without local processing.
    auto& form = m_wizard->Form();
    ASSERT_TRUE(ChooseCloudProcessing(*m_wizard));
    QDir().mkpath(m_root + QStringLiteral("/photos"));
    const QStringList photos = MakeTestPhotos(m_root + QStringLiteral("/photos"), QStringLiteral("v"), 3, 64, 48);
    ASSERT_EQ(photos.size(), 3);
    ASSERT_TRUE(m_wizard->AddPhotos(photos));
    form.m_pMainStackedWidget->setCurrentIndex(1);
    m_wizard->show();
  }
  void TearDown() override { CdnKVWizard::SetCloudClientSetup(nullptr); }

  // The wizard back on its photo page with the capture as it was.
  void ExpectCaptureKept() {
    EXPECT_TRUE(m_wizard->isVisible());
    EXPECT_EQ(m_wizard->Form().m_pMainStackedWidget->currentIndex(), 1);
    EXPECT_EQ(OfflineShotCount(), 3);
    auto agreement = OpenClientSettings(QStringLiteral("ADT_AGR"));
    EXPECT_EQ(agreement->value(QStringLiteral("UserSettings/UserName")).toString(), QStringLiteral("Ann"));
    EXPECT_EQ(agreement->value(QStringLiteral("UserSettings/EMail")).toString(), QString::fromLatin1(kMemberEmail));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  }

  // Starts the service again on its ports and signs in; then the capture is
  // submitted without a question, and the service computes it. The submit
  // dialog's fields as it opened.
  Details RetrySucceeds(const Details* typed) {
    Details shown;
    [&] {
      ASSERT_TRUE(m_service->Start()) << m_service->Process().errors.toStdString();
      ASSERT_TRUE(m_service->SignIn());
      shown = Retry(typed);
    }();
    return shown;
  }
  Details Retry(const Details* typed) {
    const Press retry = PressCreateProject(m_wizard, typed);
    EXPECT_EQ(retry.registrations, 0);
    EXPECT_EQ(retry.submitDialogs, 1);
    EXPECT_TRUE(retry.created);
    EXPECT_TRUE(retry.boxes.empty()) << retry.boxes.front().text.toStdString();
    EXPECT_EQ(m_wizard->GetCaptureDetails().name, kVase.name);
    // The result comes back and opens in the editor; the details were kept
    // until then.
    EXPECT_TRUE(retry.created && WaitFor([&] { return !m_wizard->isVisible(); }, 30000))
        << "the capture was not computed";
    EXPECT_FALSE(m_wizard->AreCaptureDetailsKept());
    EXPECT_EQ(m_service->Stop(), 0);
    return retry.shown;
  }

  QString m_root;
  std::unique_ptr<OfflineService> m_service;
  CdnKVWizard* m_wizard = nullptr;
};

}  // namespace

TEST_F(WizardOffline, AFirstSubmissionWithoutTheServiceSaysSoAtOnceAndTheRetrySubmitsIt) {
  const Press offline = PressCreateProject(m_wizard, &kVase);
  EXPECT_EQ(offline.registrations, 1);
  // No submit dialog: neither signing in nor the upload could succeed.
  EXPECT_EQ(offline.submitDialogs, 0);
  // Said at once: without waiting out a request's time-out.
  ASSERT_NE(ClientBridge(), nullptr);
  EXPECT_LT(offline.ms, ClientBridge()->GetRequestTimeout());
  ASSERT_EQ(offline.boxes.size(), 1u);
  const QString text = offline.boxes[0].text;
  EXPECT_TRUE(
      text.startsWith(QStringLiteral("The capture cannot be submitted: the Zelvo Pindle service cannot be "
                                     "reached.")))
      << text.toStdString();
  EXPECT_TRUE(
      text.contains(QStringLiteral("Nothing is lost: the photos stay in this capture and your registration "
                                   "is kept.")))
      << text.toStdString();
  ExpectCaptureKept();

  // Online: no registration again; the dialog opens as for any new capture.
  const Details shown = RetrySucceeds(&kVase);
  EXPECT_TRUE(shown.name.startsWith(QStringLiteral("Capture_"))) << shown.name.toStdString();
  EXPECT_EQ(shown, (Details{shown.name, QString(), QStringLiteral("Aircraft"), QString()}));
}

TEST_F(WizardOffline, AServiceLostWhileTheSubmitDialogIsOpenKeepsTheCaptureDetailsForTheRetry) {
  ASSERT_TRUE(m_service->Start()) << m_service->Process().errors.toStdString();
  ASSERT_TRUE(m_service->SignIn());
  const Press lost = PressCreateProject(m_wizard, &kVase, [&] { EXPECT_EQ(m_service->Stop(), 0); });
  EXPECT_EQ(lost.registrations, 1);
  EXPECT_EQ(lost.submitDialogs, 1);
  EXPECT_TRUE(lost.created);
  ASSERT_NE(ClientBridge(), nullptr);
  EXPECT_LT(lost.ms, ClientBridge()->GetRequestTimeout());
  ASSERT_EQ(lost.boxes.size(), 1u);
  const QString text = lost.boxes[0].text;
  EXPECT_TRUE(text.startsWith(QStringLiteral("The application is unable to access the remote server.")))
      << text.toStdString();
  EXPECT_TRUE(
      text.contains(QStringLiteral("The capture was not submitted, and nothing is lost: its photos, name, "
                                   "tags and description are kept.")))
      << text.toStdString();
  ExpectCaptureKept();
  EXPECT_TRUE(m_wizard->AreCaptureDetailsKept());

  // Online again: the submit dialog shows what was typed, and Create alone submits it.
  EXPECT_EQ(RetrySucceeds(nullptr), kVase);
}

// The preferences' Test Connection on the Connection page says whether the
// service answers: not while its ports refuse connections (the start page
// says offline; also before the processing client's storage check ever
// passed), yes once it runs, and not again once it stopped. A failure says
// why on a line of its own; through a proxy typed on the page that fails,
// the proxy is named: one whose host does not resolve, one where nothing
// listens.
TEST_F(WizardOffline, TestConnectionSaysWhetherTheServiceAnswers) {
  const QString unable =
      QStringLiteral("The application is unable to connect. Check your connection settings and try again.\n");
  const QString working = QStringLiteral("Success! Your connection is working properly.");
  ASSERT_NE(ClientBridge(), nullptr);
  const QString stopped =
      unable +
      QStringLiteral("The service %1 does not answer.").arg(QUrl(ClientBridge()->GetWebSettings().apiHost).authority());
  const auto expectTestSays = [](const QString& text, const QString& proxyHost = QString(), int proxyPort = 0) {
    ModalRecorder boxes;
    CfcPrefDialog dialog(GetMainWindow());
    dialog.SetCurrentPage(CfcPrefDialog::kConnectionPage);
    CfcPrefProxyPage* page = dialog.GetProxyPage();
    if (!proxyHost.isEmpty()) {
      page->GetAutomaticDetection()->setChecked(false);
      page->GetProxyServerGroup()->setChecked(true);
      page->GetProxyAddress()->setText(proxyHost);
      page->GetProxyPort()->setText(QString::number(proxyPort));
    }
    page->GetConnectionTestButton()->click();
    ASSERT_EQ(boxes.boxes.size(), 1u) << text.toStdString();
    EXPECT_EQ(boxes.boxes[0].title, QStringLiteral("Test Connection"));
    EXPECT_EQ(boxes.boxes[0].text.toStdString(), text.toStdString());
  };
  expectTestSays(stopped);
  ASSERT_TRUE(m_service->Start()) << m_service->Process().errors.toStdString();
  expectTestSays(working);
  expectTestSays(unable + QStringLiteral("The proxy noproxy.invalid:3128 could not be found."),
                 QStringLiteral("noproxy.invalid"), 3128);
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
  const quint16 port = closed.serverPort();
  closed.close();
  expectTestSays(unable + QStringLiteral("The proxy 127.0.0.1:%1 refused the connection.").arg(port),
                 QStringLiteral("127.0.0.1"), port);
  expectTestSays(working);
  ASSERT_EQ(m_service->Stop(), 0);
  expectTestSays(stopped);
}

#endif
