// The start page with a proxy set in the preferences and nobody ever signed
// in on this computer, against zp-service on 127.0.0.1: the service is
// reached the way the client's requests go. Through a proxy that does not
// exist (its host not found, or nothing listening) the client is offline,
// although the service answers directly, and the page says why, naming the
// proxy and what went wrong, as Test Connection does; through a proxy that
// works, or without one, the page says only that signing in is needed.
#include "WizardTestSupport.h"

#if defined(DN_SERVICE_PROGRAM)

#include "QtTestSupport.h"
#include "WizardFixture.h"
#include "WizardProxyFixture.h"
#include "framework/qt/CdnApplication.h"
#include "webpanel/jsinterop.h"
#include "webpanel/tests/ProxyTestSupport.h"
#include "webpanel/tests/TestHttpProxy.h"
#include "wizard/CdnKVWizard.h"

#include <QtWidgets/QLabel>

#include <gtest/gtest.h>

#include <memory>

using namespace zp;
using zp::test::TestHttpProxy;

namespace {

constexpr const char* kEmail = "ann@example.org";
constexpr const char* kPassword = "proxy-start-5";
constexpr const char* kSignInNeeded = "Signing in is needed to create captures with the service.";
constexpr const char* kOffline = "Offline: the service cannot be reached";
constexpr const char* kThroughTheProxy = "The service cannot be reached through the proxy: ";

class WizardProxyStart : public WizardProxyFixture {
protected:
  WizardProxyStart() : WizardProxyFixture("proxy-start", kEmail, kPassword) {}
  void SetUp() override {
    WizardProxyFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    UseServiceClient();
  }
  // The proxy of the preferences: before the program's start, in its
  // settings file; afterwards, in the preferences it holds.
  void UseProxy(const QString& host, quint16 port) {
    if (!m_wizard) {
      UseProxyAtStart(host, port);
      return;
    }
    zp::test::SetProxy(*m_preferences, host, port);
  }
  // The start page's line as the wizard says it now: at the program's start
  // the first time, then as after a sign-in (the notices read again).
  QString StartPageLine() {
    if (!m_wizard) {
      m_wizard = QuietTestWizard();
      if (!m_wizard) return QStringLiteral("no wizard");
      m_preferences = CdnApplication::GetPreferences();
    } else {
      m_wizard->CheckServerNotices();
      m_wizard->ShowCreationState();
    }
    return m_wizard->Form().m_pLaService->text();
  }

  CdnPreferences* m_preferences = nullptr;
};

TEST_F(WizardProxyStart, TheStartPageSaysWhyTheServiceCannotBeReachedThroughTheProxy) {
  TestHttpProxy working(TestHttpProxy::Mode::forward);
  ASSERT_NE(working.port(), 0);
  struct Case {
    const char* name;
    QString host;  // "" for no proxy
    quint16 port;
    QString reason;  // "" when the service is reached
  };
  // The case out of reach comes last: offline, new captures go to local
  // processing, and the notices are not asked for again in this run.
  const Case cases[] = {
      {"no proxy", QString(), 0, QString()},
      {"a proxy that works", QStringLiteral("127.0.0.1"), working.port(), QString()},
      {"a proxy whose host is not found", QStringLiteral("noproxy.invalid"), 3128,
       QStringLiteral("the proxy noproxy.invalid:3128 could not be found")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseProxy(c.host, c.port);
    const qsizetype seen = working.seen().size();
    const QString line = StartPageLine();
    ASSERT_NE(m_wizard, nullptr);
    ASSERT_NE(m_preferences, nullptr);
    EXPECT_EQ(m_preferences->GetProxyServer(), !c.host.isEmpty());
    if (c.reason.isEmpty()) {
      EXPECT_FALSE(m_wizard->IsOffline());
      EXPECT_TRUE(m_wizard->IsSignInNeeded());
      EXPECT_TRUE(line.startsWith(QLatin1String(kSignInNeeded))) << line.toStdString();
      EXPECT_TRUE(line.contains(QStringLiteral("href=\"signin\""))) << line.toStdString();
      EXPECT_FALSE(line.contains(QLatin1String(kThroughTheProxy))) << line.toStdString();
    } else {
      // The service answers directly, but not the way the requests go.
      EXPECT_TRUE(m_wizard->IsOffline());
      EXPECT_FALSE(m_wizard->IsSignInNeeded());
      EXPECT_TRUE(line.startsWith(QLatin1String(kOffline))) << line.toStdString();
      EXPECT_TRUE(line.contains(QLatin1String(kThroughTheProxy) + c.reason.toHtmlEscaped() +
                                QStringLiteral("; check the proxy settings.")))
          << line.toStdString();
      EXPECT_FALSE(line.contains(QStringLiteral("href=\"signin\""))) << line.toStdString();
    }
    // The working proxy carried the start's requests to the service.
    if (c.port == working.port()) {
      EXPECT_GT(working.seen().size(), seen);
    }
  }
}

// A proxy where nothing listens, at the program's start: offline, although
// the service answers directly, saying that the proxy refused the
// connection. A suite of its own, for a program started afresh.
using WizardProxyRefusedStart = WizardProxyStart;

TEST_F(WizardProxyRefusedStart, TheStartPageSaysThatTheProxyRefusedTheConnection) {
  const quint16 closed = zp::test::ClosedPort();
  UseProxy(QStringLiteral("127.0.0.1"), closed);
  const QString line = StartPageLine();
  ASSERT_NE(m_wizard, nullptr);
  EXPECT_TRUE(m_wizard->IsOffline());
  EXPECT_FALSE(m_wizard->IsSignInNeeded());
  EXPECT_FALSE(m_wizard->CanReachService());
  EXPECT_TRUE(line.startsWith(QLatin1String(kOffline))) << line.toStdString();
  EXPECT_TRUE(line.contains(QLatin1String(kThroughTheProxy) +
                            QStringLiteral("the proxy 127.0.0.1:%1 refused the connection").arg(closed) +
                            QStringLiteral("; check the proxy settings.")))
      << line.toStdString();
}

}  // namespace

#endif
