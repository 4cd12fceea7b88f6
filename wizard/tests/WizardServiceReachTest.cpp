// The wizard's check whether the service answers (CanReachService, asked by
// the start page, Create Project and the editor's cloud commands), with the
// service named by a host name: the name's lookup holds no window, the check
// ends on its own time when the resolver does not answer, also with the
// window closed meanwhile, a program that ends while a lookup is still
// unanswered ends cleanly, and the service's notices are asked for only once
// its host answers.
#include "WizardTestSupport.h"

#include "QtTestSupport.h"
#include "editor/CfcApp.h"
#include "webpanel/CjsServiceReach.h"
#include "webpanel/jsinterop.h"
#include "wizard/CdnKVWizard.h"

#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtWidgets/QStackedWidget>

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace zp;

namespace {

constexpr const char* kServiceName = "service.reach.test";

// The service: a port that accepts on 127.0.0.1, for the whole process.
QTcpServer& ReachService() {
  static QTcpServer* server = [] {
    auto* s = new QTcpServer;
    s->listen(QHostAddress::LocalHost);
    return s;
  }();
  return *server;
}

// The notices' site: a port on 127.0.0.1 that counts the connections it is
// asked for and closes each, so that a request to it fails at once.
struct NoticeSite {
  QTcpServer server;
  int connections = 0;
};

NoticeSite& Notices() {
  static NoticeSite* site = [] {
    auto* s = new NoticeSite;
    s->server.listen(QHostAddress::LocalHost);
    QObject::connect(&s->server, &QTcpServer::newConnection, [s] {
      while (QTcpSocket* socket = s->server.nextPendingConnection()) {
        ++s->connections;
        socket->abort();
        socket->deleteLater();
      }
    });
    return s;
  }();
  return *site;
}

// The resolver the test holds: while closed it answers nothing; open, it
// gives the service's name 127.0.0.1. It lives as long as the process, as
// the checks' threads that wait in it may.
struct HeldResolver {
  std::mutex mutex;
  std::condition_variable changed;
  bool open = true;
  int asked = 0;
  int answered = 0;
};

HeldResolver& Resolver() {
  static auto* resolver = new HeldResolver;
  return *resolver;
}

std::vector<std::string> HeldResolve(const std::string& host) {
  HeldResolver& r = Resolver();
  std::unique_lock lock(r.mutex);
  ++r.asked;
  r.changed.wait(lock, [&] { return r.open; });
  ++r.answered;
  r.changed.notify_all();
  return host == kServiceName ? std::vector<std::string>{"127.0.0.1"} : std::vector<std::string>{};
}

void SetResolverOpen(bool open) {
  std::lock_guard lock(Resolver().mutex);
  Resolver().open = open;
  Resolver().changed.notify_all();
}

std::pair<int, int> ResolverCounts() {
  std::lock_guard lock(Resolver().mutex);
  return {Resolver().asked, Resolver().answered};
}

class WizardServiceReach : public ::testing::Test {
protected:
  void SetUp() override {
    TestApp();
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    ASSERT_TRUE(ReachService().isListening());
    CjsSetNameResolver(HeldResolve);
    SetResolverOpen(true);
    const QString api =
        QStringLiteral("http://%1:%2").arg(QLatin1String(kServiceName)).arg(ReachService().serverPort());
    SetClientSetting(QStringLiteral("ADT_CONFIG"), QStringLiteral("WebPanel/Production/ApiHost"), api);
    ASSERT_TRUE(Notices().server.isListening());
    const QString site = QStringLiteral("http://127.0.0.1:%1").arg(Notices().server.serverPort());
    SetClientSetting(QStringLiteral("ADT_CONFIG"), QStringLiteral("WebPanel/Production/SiteHost"), site);
    SetClientSetting(QStringLiteral("ADT_CONFIG"), QStringLiteral("WebPanel/Production/TaveloreApiBase"),
                     site + QStringLiteral("/3.1/API"));
    SetClientSetting(QStringLiteral("ADT_CONFIG"), QStringLiteral("WebPanel/AllowPlainLoopback"), true);
    SetTestWizardOnline(true);
    {
      ModalRecorder constructionBoxes;
      m_wizard = TestWizard();
    }
    ASSERT_NE(m_wizard, nullptr);
    jsinterop* bridge = GetMainWindow() ? GetMainWindow()->GetJsInterop() : nullptr;
    ASSERT_NE(bridge, nullptr);
    ASSERT_EQ(QUrl(bridge->GetWebSettings().apiHost).host(), QLatin1String(kServiceName))
        << "the wizard was made before this test named the service";
  }
  void TearDown() override { CjsSetNameResolver(nullptr); }

  CdnKVWizard* m_wizard = nullptr;
};

TEST_F(WizardServiceReach, TheServiceNamedByItsHostAnswers) {
  const auto [asked, answered] = ResolverCounts();
  EXPECT_TRUE(m_wizard->CanReachService());
  EXPECT_EQ(ResolverCounts(), std::make_pair(asked + 1, answered + 1));
}

// The resolver does not answer: the window keeps answering (it is closed by
// the user in the middle of the check), the check says the service is out of
// reach once its time is up, the resolver still silent, and the answer that
// comes afterwards finds no one waiting.
TEST_F(WizardServiceReach, AnUnansweredLookupHoldsNoWindowAndTheClosedWindowIsNotWaitedFor) {
  m_wizard->Form().m_pMainStackedWidget->setCurrentIndex(0);
  m_wizard->show();
  ASSERT_TRUE(WaitFor([&] { return m_wizard->isVisible(); }, 120000));
  SetResolverOpen(false);
  const int asked = ResolverCounts().first;
  const int answered = ResolverCounts().second;
  bool closedMeanwhile = false;
  QTimer::singleShot(0, m_wizard, [&] {
    closedMeanwhile = true;
    m_wizard->close();
  });
  EXPECT_FALSE(m_wizard->CanReachService());
  EXPECT_TRUE(closedMeanwhile) << "the window was held during the lookup";
  EXPECT_FALSE(m_wizard->isVisible());
  EXPECT_EQ(ResolverCounts(), std::make_pair(asked + 1, answered)) << "the check waited for the resolver";

  SetResolverOpen(true);
  ASSERT_TRUE(WaitFor([&] { return ResolverCounts().second == answered + 1; }, 120000));
  EXPECT_TRUE(m_wizard->CanReachService());
}

// The program ends while a check's lookup is still unanswered (the resolver
// is never opened again): the test program must end without a crash.
TEST_F(WizardServiceReach, AProgramThatEndsDuringAnUnansweredLookupEndsCleanly) {
  SetResolverOpen(false);
  EXPECT_FALSE(m_wizard->CanReachService());
  EXPECT_EQ(ResolverCounts().second, ResolverCounts().first - 1);
}

// The notices are asked for only of a service that answers: with its name's
// lookup unanswered the start finds it offline once the reach check's time is
// up, and no request goes to the notices' site to wait out its time-out.
TEST_F(WizardServiceReach, NoNoticeIsAskedOfAServiceOutOfReach) {
  ModalRecorder boxes;
  const int before = Notices().connections;
  m_wizard->CheckServerNotices();
  EXPECT_GT(Notices().connections, before) << "the notices of a service that answers were not asked for";

  SetResolverOpen(false);
  const int asked = Notices().connections;
  const int answered = ResolverCounts().second;
  m_wizard->CheckServerNotices();
  EXPECT_TRUE(m_wizard->IsOffline());
  EXPECT_FALSE(m_wizard->IsSignInNeeded());
  EXPECT_EQ(Notices().connections, asked) << "the notices were asked of a service out of reach";

  SetResolverOpen(true);
  ASSERT_TRUE(WaitFor([&] { return ResolverCounts().second == answered + 1; }, 120000));
}

}  // namespace
