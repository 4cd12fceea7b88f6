// A cloud job followed through the proxy of the preferences, through the
// wizard against the service program zp-service on 127.0.0.1 (its jobs run
// by the stand-in batch program, held while the test says). The proxy ends
// during the job while the service runs on: the progress page says that the
// service cannot be reached through the proxy, naming it and its failure,
// not that the service may have stopped; once the polls reach the service
// again the job is followed to its result. Nobody signed in, opening a
// capture asks for the storage's credentials once for each need.
#include "WizardTestSupport.h"

#if defined(DN_SERVICE_PROGRAM) && defined(DN_HAVE_STANDINS) && defined(DN_FAKE_BATCH_PROGRAM)

#include "QtTestSupport.h"
#include "editor/CfcApp.h"
#include "commands/CfcCommandHandler.h"
#include "editor/CfcEditorKernel.h"
#include "framework/qt/CdnApplication.h"
#include "preferences/CdnPreferences.h"
#include "WizardFixture.h"
#include "WizardProxyFixture.h"
#include "WizardServiceSupport.h"
#include "webpanel/tests/ProxyTestSupport.h"
#include "webpanel/tests/TestHttpProxy.h"
#include "webpanel/jsinterop.h"
#include "wizard/CdnKVWizard.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QStackedWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace zp;
using zp::test::TestHttpProxy;

namespace {

constexpr const char* kProxyJobEmail = "ann@example.org";
constexpr const char* kProxyJobPassword = "proxy-job-205";

}  // namespace

class WizardProxyJob : public WizardServiceFixture {
protected:
  WizardProxyJob() : WizardServiceFixture("proxy-job", kProxyJobEmail, kProxyJobPassword) {}
  void TearDown() override {
    if (CdnPreferences* preferences = CdnApplication::GetPreferences()) zp::test::SetProxy(*preferences, QString(), 0);
    CdnKVWizard::SetServiceSilenceLimit(0);
    WizardServiceFixture::TearDown();
  }
};

TEST_F(WizardProxyJob, AProxyThatEndsDuringAJobIsNamedAndTheJobIsFollowedOnceTheServiceAnswers) {
  ASSERT_NO_FATAL_FAILURE(StartServiceAndSignIn({}, DN_FAKE_BATCH_PROGRAM));
  CdnKVWizard::SetServiceSilenceLimit(1500);
  CdnPreferences* preferences = CdnApplication::GetPreferences();
  ASSERT_NE(preferences, nullptr);
  auto proxy = std::make_unique<TestHttpProxy>(TestHttpProxy::Mode::forward);
  const quint16 port = proxy->port();
  ASSERT_NE(port, 0);
  zp::test::SetProxy(*preferences, QStringLiteral("127.0.0.1"), port);

  const QString photos = m_root + QStringLiteral("/photos");
  QDir().mkpath(photos);
  const QStringList files = MakeTestPhotos(photos, QStringLiteral("p"), 3, 64, 48);
  ASSERT_EQ(files.size(), 3);
  ASSERT_TRUE(m_wizard->AddPhotos(files));
  auto& form = m_wizard->Form();
  form.m_pMainStackedWidget->setCurrentIndex(1);
  m_wizard->show();

  // The job held at the service, followed through the proxy.
  ASSERT_TRUE(QFile::remove(m_go));
  {
    ModalRecorder boxes;
    PressCreateProject(QStringLiteral("Vase"));
    ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(m_root + QStringLiteral("/batch.pid")); }, 30000))
        << (m_service.readOutput(), m_service.output).toStdString();
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text.toStdString();
  }
  ASSERT_TRUE(m_wizard->IsFollowingJob());
  ASSERT_TRUE(WaitFor([&] {
    for (const TestHttpProxy::Seen& seen : proxy->seen())
      if (seen.line.contains(QStringLiteral("/progress"))) return true;
    return false;
  })) << "the job was not followed through the proxy";

  // The proxy ends; the service runs on.
  proxy.reset();
  ASSERT_TRUE(WaitFor([&] { return m_wizard->IsServiceSilent(); })) << "the page did not say that nothing answers";
  EXPECT_EQ(form.m_pMainStackedWidget->currentIndex(), 2);
  EXPECT_EQ(form.m_pLaCreate->text(), QStringLiteral("No Answer through the Proxy"));
  const QString note = form.m_pLaJobNote->text();
  EXPECT_TRUE(note.startsWith(QStringLiteral("The service cannot be reached through the proxy since ")))
      << note.toStdString();
  EXPECT_TRUE(note.contains(QStringLiteral(": the proxy 127.0.0.1:%1 refused the connection; check the proxy "
                                           "settings.\n")
                                .arg(port)))
      << note.toStdString();
  EXPECT_FALSE(note.contains(QStringLiteral("it may have stopped"))) << note.toStdString();
  EXPECT_FALSE(form.m_pProgressCreation->isEnabled());
  m_wizard->grab().save(TestOutputFolder() + QStringLiteral("/wizard-proxy-job-silent.png"));

  // The proxy taken out of the preferences: the polls reach the service
  // again, and the job, released, opens its result.
  ModalRecorder boxes;
  zp::test::SetProxy(*preferences, QString(), 0);
  ASSERT_TRUE(WaitFor([&] { return !m_wizard->IsServiceSilent(); })) << "the job was not followed again";
  EXPECT_TRUE(form.m_pLaJobNote->isHidden());
  ASSERT_TRUE(WriteFixtureFile(m_go, {}));
  EXPECT_TRUE(WaitFor(
      [&] {
        return GetMainWindow()->GetKernel()->GetDocumentName().ToQString() == photos + QStringLiteral("/Vase.3dp");
      },
      60000))
      << GetMainWindow()->GetKernel()->GetDocumentName().ToQString().toStdString();
  EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text.toStdString();
}

// Nobody signed in, a proxy that logs what goes through it: a capture
// computed on this computer opened in the editor asks the service for the
// storage's credentials once for each need of them, where each refused
// request was sent again at once, three more times.
class WizardProxyOpen : public WizardProxyFixture {
protected:
  WizardProxyOpen() : WizardProxyFixture("proxy-open", kProxyJobEmail, kProxyJobPassword) {}
};

TEST_F(WizardProxyOpen, NotSignedInACapturesOpenAsksForTheCredentialsOncePerNeed) {
  // A capture computed by the batch program: its mesh in its package.
  const QString project = m_root + QStringLiteral("/Bowl.3dp");
  ASSERT_EQ(ComputeSmallCapture(project, QStringLiteral("o")), "");

  TestHttpProxy logging(TestHttpProxy::Mode::forward);
  ASSERT_NE(logging.port(), 0);
  UseProxyAtStart(QStringLiteral("127.0.0.1"), logging.port());
  UseServiceClient();
  m_wizard = QuietTestWizard();
  ASSERT_NE(m_wizard, nullptr);
  jsinterop* bridge = ClientBridge();
  ASSERT_FALSE(bridge->IsSignedIn());
  const auto count = [&](const QString& call) {
    int n = 0;
    for (const TestHttpProxy::Seen& seen : logging.seen())
      n += seen.line.contains(call) ? 1 : 0;
    return n;
  };
  const int credentialsBefore = count(QStringLiteral("/service/credentials"));
  const int signingsBefore = count(QStringLiteral("/SignURL"));

  ModalRecorder boxes;
  GetCommandHandler()->OpenProject(CdnString(project), true, true);
  ASSERT_EQ(GetMainWindow()->GetKernel()->GetDocumentName().ToQString(), project);
  const int credentials = count(QStringLiteral("/service/credentials")) - credentialsBefore;
  const int signings = count(QStringLiteral("/SignURL")) - signingsBefore;
  QString seen;
  for (const TestHttpProxy::Seen& line : logging.seen())
    seen += line.line + QLatin1Char('\n');
  EXPECT_GT(credentials, 0) << "the open asked nothing: the case no longer shows the needs\n" << seen.toStdString();
  EXPECT_EQ(credentials, signings) << seen.toStdString();
  EXPECT_LE(credentials, 3) << seen.toStdString();
}

#endif
