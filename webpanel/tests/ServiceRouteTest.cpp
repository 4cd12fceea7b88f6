// The reach check of the service the way the bridge's requests go
// (CjsServiceReachableWithin): without a proxy, the service's host; with a
// proxy server set, the proxy's host and then the service through it, a
// failure named as the requests' own failures name the proxy. Another
// service's host (CjsHostReachableWithin) goes by the same rule, through a
// tunnel of the proxy's.
#include "webpanel/tests/ProxyBridgeFixture.h"

#include "webpanel/CjsServiceReach.h"
#include "webpanel/tests/ProxyTestSupport.h"
#include "webpanel/tests/TestHttpProxy.h"

#include <QtCore/QUrl>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <string>
#include <vector>

using namespace zp;

namespace zp::inline webpanel::test {
namespace service_route {

constexpr const char* kUnknownProxy = "noproxy.route.test";

// The proxy's name is unknown; every other name is looked up as usual.
std::vector<std::string> ResolveWithoutProxy(const std::string& host) {
  if (host == kUnknownProxy) return {};
  return host == "localhost" ? std::vector<std::string>{"127.0.0.1"} : std::vector<std::string>{host};
}

class ServiceRouteTest : public ProxyBridgeFixture {
protected:
  void TearDown() override {
    CjsSetNameResolver(nullptr);
    ProxyBridgeFixture::TearDown();
  }
};

TEST_F(ServiceRouteTest, TheRouteTestedIsTheProxysWhenOneIsSet) {
  CjsSetNameResolver(ResolveWithoutProxy);
  zp::test::TestHttpProxy forwarding(zp::test::TestHttpProxy::Mode::forward);
  ASSERT_NE(forwarding.port(), 0);
  // Accepts connections and never answers them.
  QTcpServer silent;
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
  const quint16 closed = zp::test::ClosedPort();
  jsinterop& b = makeProxyBridge();
  const QUrl site(b.GetWebSettings().siteHost);

  struct Case {
    const char* name;
    QString proxyHost;  // "" for no proxy
    quint16 proxyPort;
    QUrl address;
    bool reachable;
    QString why;
  };
  QUrl closedSite = site;
  closedSite.setPort(closed);
  const Case cases[] = {
      {"no proxy", QString(), 0, site, true, QString()},
      {"no proxy, nothing listens at the service", QString(), 0, closedSite, false, QString()},
      {"a proxy that carries the request", QStringLiteral("127.0.0.1"), forwarding.port(), site, true, QString()},
      {"a proxy where nothing listens", QStringLiteral("127.0.0.1"), closed, site, false,
       QStringLiteral("the proxy 127.0.0.1:%1 refused the connection").arg(closed)},
      {"a proxy whose host is not found", QString::fromLatin1(kUnknownProxy), 3128, site, false,
       QStringLiteral("the proxy %1:3128 could not be found").arg(QLatin1String(kUnknownProxy))},
      {"a proxy that accepts and never answers", QStringLiteral("127.0.0.1"), silent.serverPort(), site, false,
       QStringLiteral("the proxy 127.0.0.1:%1 did not answer in time").arg(silent.serverPort())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    useProxy(c.proxyPort, c.proxyHost);
    const qsizetype carried = forwarding.seen().size();
    QString why = QStringLiteral("left over");
    EXPECT_EQ(CjsServiceReachableWithin(b, c.address, 2000, &why), c.reachable);
    EXPECT_EQ(why.toStdString(), c.why.toStdString());
    // Through the proxy, the service itself is asked.
    if (c.proxyPort == forwarding.port()) {
      ASSERT_EQ(forwarding.seen().size(), carried + 1);
      EXPECT_TRUE(forwarding.seen().back().line.startsWith(QStringLiteral("GET ") + site.toString() + QLatin1Char('/')))
          << forwarding.seen().back().line.toStdString();
    }
    // The bridge's own requests keep their time.
    EXPECT_EQ(b.GetRequestTimeout(), 30000);
  }
}

// The host's failures apart: not found, refused, out of time.
TEST_F(ServiceRouteTest, TheHostReachSaysHowTheHostFailed) {
  CjsSetNameResolver(ResolveWithoutProxy);
  QTcpServer listening;
  ASSERT_TRUE(listening.listen(QHostAddress::LocalHost));
  EXPECT_EQ(CjsHostReachWithin(QStringLiteral("127.0.0.1"), listening.serverPort(), 2000), CjsHostReach::accepted);
  EXPECT_EQ(CjsHostReachWithin(QStringLiteral("127.0.0.1"), zp::test::ClosedPort(), 2000), CjsHostReach::refused);
  EXPECT_EQ(CjsHostReachWithin(QString::fromLatin1(kUnknownProxy), 3128, 2000), CjsHostReach::notFound);
  EXPECT_EQ(CjsHostReachWithin(QString(), 3128, 2000), CjsHostReach::notFound);
  EXPECT_EQ(CjsHostReachWithin(QStringLiteral("127.0.0.1"), listening.serverPort(), 0), CjsHostReach::timedOut);
}

// Another service's host (the video-sharing service's) the way the client's
// own connections go: directly without a proxy server; with one, the proxy's
// host and a tunnel through it to the host, which only the proxy's route
// names here. Each failure is said as the proxy's.
TEST_F(ServiceRouteTest, AnotherServicesHostIsReachedThroughTheProxyRule) {
  CjsSetNameResolver(ResolveWithoutProxy);
  using zp::test::TestHttpProxy;
  TestHttpProxy forwarding(TestHttpProxy::Mode::forward);
  TestHttpProxy asking(TestHttpProxy::Mode::forward, "pat", "s3cret");
  TestHttpProxy refusing(TestHttpProxy::Mode::refuse);
  QTcpServer host, silent;
  ASSERT_TRUE(host.listen(QHostAddress::LocalHost));
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
  const quint16 closed = zp::test::ClosedPort();
  const QUrl routed(QStringLiteral("https://video.route.invalid/accounts/ClientLogin"));
  const QUrl gone(QStringLiteral("https://gone.route.invalid/accounts/ClientLogin"));
  for (TestHttpProxy* proxy : {&forwarding, &asking}) {
    proxy->route(routed.host(), QStringLiteral("127.0.0.1"), host.serverPort());
    proxy->route(gone.host(), QStringLiteral("127.0.0.1"), closed);
  }
  const QUrl direct(QStringLiteral("https://127.0.0.1:%1/accounts/ClientLogin").arg(host.serverPort()));
  const QUrl directClosed(QStringLiteral("https://127.0.0.1:%1/accounts/ClientLogin").arg(closed));
  const auto proxyName = [](quint16 port) { return QStringLiteral("127.0.0.1:%1").arg(port); };

  struct Case {
    const char* name;
    QString proxyHost;  // "" for no proxy
    quint16 proxyPort;
    const char* password;  // the proxy login's, nullptr for none
    QUrl address;
    bool reachable;
    QString why;
  };
  const Case cases[] = {
      {"no proxy", QString(), 0, nullptr, direct, true, QString()},
      {"no proxy, nothing listens", QString(), 0, nullptr, directClosed, false, QString()},
      {"a proxy that opens the tunnel", QStringLiteral("127.0.0.1"), forwarding.port(), nullptr, routed, true,
       QString()},
      {"a proxy that asks for the login given", QStringLiteral("127.0.0.1"), asking.port(), "s3cret", routed, true,
       QString()},
      {"a proxy that refuses the login given", QStringLiteral("127.0.0.1"), asking.port(), "wrong", routed, false,
       QStringLiteral("the proxy %1 did not accept the login and password").arg(proxyName(asking.port()))},
      {"a proxy that asks for a login, none given", QStringLiteral("127.0.0.1"), asking.port(), nullptr, routed, false,
       QStringLiteral("the proxy %1 did not accept the login and password").arg(proxyName(asking.port()))},
      {"a proxy that refuses the tunnel", QStringLiteral("127.0.0.1"), refusing.port(), nullptr, routed, false,
       QStringLiteral("the proxy %1 could not reach video.route.invalid:443").arg(proxyName(refusing.port()))},
      {"a proxy whose way to the host ends", QStringLiteral("127.0.0.1"), forwarding.port(), nullptr, gone, false,
       QStringLiteral("the proxy %1 closed the connection").arg(proxyName(forwarding.port()))},
      {"a proxy where nothing listens", QStringLiteral("127.0.0.1"), closed, nullptr, routed, false,
       QStringLiteral("the proxy %1 refused the connection").arg(proxyName(closed))},
      {"a proxy whose host is not found", QString::fromLatin1(kUnknownProxy), 3128, nullptr, routed, false,
       QStringLiteral("the proxy %1:3128 could not be found").arg(QLatin1String(kUnknownProxy))},
      {"a proxy that accepts and never answers", QStringLiteral("127.0.0.1"), silent.serverPort(), nullptr, routed,
       false, QStringLiteral("the proxy %1 did not answer in time").arg(proxyName(silent.serverPort()))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CdnPreferences preferences;
    zp::test::SetProxy(preferences, c.proxyHost, c.proxyPort);
    preferences.SetProxyAuthentication(c.password != nullptr);
    if (c.password) {
      preferences.SetProxyLogin(CdnString(u"pat"));
      preferences.SetProxyPasswd(CdnString(QString::fromLatin1(c.password)));
    }
    const qsizetype tunnelled = forwarding.seen().size() + asking.seen().size();
    QString why = QStringLiteral("left over");
    EXPECT_EQ(CjsHostReachableWithin(preferences, c.address, 2000, &why), c.reachable);
    EXPECT_EQ(why.toStdString(), c.why.toStdString());
    // The tunnel asked of the proxy names the host itself.
    if (c.reachable && !c.proxyHost.isEmpty()) {
      TestHttpProxy& used = c.proxyPort == asking.port() ? asking : forwarding;
      EXPECT_GT(forwarding.seen().size() + asking.seen().size(), tunnelled);
      EXPECT_EQ(used.seen().back().line, QStringLiteral("CONNECT video.route.invalid:443 HTTP/1.1"));
    }
  }
}

}  // namespace service_route
}  // namespace zp::inline webpanel::test
