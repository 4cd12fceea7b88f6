// The reach check of the service the way the bridge's requests go
// (CjsServiceReachableWithin): without a proxy, the service's host; with a
// proxy server set, the proxy's host and then the service through it, a
// failure named as the requests' own failures name the proxy.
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

}  // namespace service_route
}  // namespace zp::inline webpanel::test
