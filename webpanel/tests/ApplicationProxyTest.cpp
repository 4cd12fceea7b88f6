// The application proxy of the web panel from the proxy preferences.
#include "webpanel/CjsApplicationProxy.h"

#include <gtest/gtest.h>

using namespace zp;

namespace {

struct ProxyCase {
  const char* name;
  bool server;
  bool authentication;
  bool set;  // the application proxy is replaced
  QNetworkProxy::ProxyType type;
  const char* host;
  const char* user;
};

class ApplicationProxyTest : public ::testing::TestWithParam<ProxyCase> {};

TEST_P(ApplicationProxyTest, FollowsTheProxyPreferences) {
  const ProxyCase& c = GetParam();
  CdnPreferences prefs;
  prefs.SetProxyServer(c.server);
  prefs.SetProxyAuthentication(c.authentication);
  prefs.SetProxyServerAddress(CdnString(u"proxy.example"));
  prefs.SetProxyServerPort(3128);
  prefs.SetProxyLogin(CdnString(u"pat"));
  prefs.SetProxyPasswd(CdnString(u"pw"));

  QNetworkProxy now;
  ASSERT_EQ(CjsApplicationProxyFor(prefs, now), c.set);
  // Applied: a proxy of the default type is Qt's "back to the default", so
  // the credentials-only proxy reaches the application as no proxy.
  const QNetworkProxy before(QNetworkProxy::Socks5Proxy, QStringLiteral("kept.example"), 1080);
  QNetworkProxy::setApplicationProxy(before);
  CjsApplyApplicationProxy(prefs);
  const QNetworkProxy applied = QNetworkProxy::applicationProxy();
  QNetworkProxy::setApplicationProxy(QNetworkProxy());
  if (!c.set) {
    EXPECT_EQ(applied, before);
    return;
  }
  if (c.type == QNetworkProxy::HttpProxy) EXPECT_EQ(applied, now);
  EXPECT_EQ(now.type(), c.type);
  EXPECT_EQ(now.hostName(), QString::fromLatin1(c.host));
  EXPECT_EQ(now.port(), c.server ? 3128 : 0);
  EXPECT_EQ(now.user(), QString::fromLatin1(c.user));
  EXPECT_EQ(now.password(), c.authentication ? QStringLiteral("pw") : QString());
}

INSTANTIATE_TEST_SUITE_P(
    Preferences, ApplicationProxyTest,
    ::testing::Values(ProxyCase{"NoneLeavesItAlone", false, false, false, QNetworkProxy::DefaultProxy, "", ""},
                      ProxyCase{"ServerOnly", true, false, true, QNetworkProxy::HttpProxy, "proxy.example", ""},
                      ProxyCase{"CredentialsWithoutHost", false, true, true, QNetworkProxy::DefaultProxy, "", "pat"},
                      ProxyCase{"ServerWithCredentials", true, true, true, QNetworkProxy::HttpProxy, "proxy.example",
                                "pat"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
