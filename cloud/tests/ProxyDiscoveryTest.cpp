// Proxy discovery of the cloud connection and its application to the pools.

#include "cloud/storage/CkvCloudConnection.h"
#include "cloud/tests/StandInFixture.h"

#include <cstdlib>
#include <optional>

using namespace zp;

namespace zp::inline storage::cloud::test {
namespace {

// A desktop whose configuration and discovery answers are given by the test.
class ScriptedProxy : public CkvSystemProxy {
public:
  // Empty means that the desktop has no configuration: ReadUserConfig then returns false and
  // leaves its output alone.
  std::optional<CkvProxyConfig> config;
  std::optional<std::pair<std::string, std::string>> discovered;  // proxy list, bypass list
  // The arguments of the latest discovery query, for the test to check afterwards.
  std::string askedUrl, askedScript;

  bool ReadUserConfig(CkvProxyConfig& out) override {
    if (!config) return false;
    out = *config;
    return true;
  }
  bool DiscoverProxyForUrl(const std::string& url, const std::string& script, std::string& proxyList,
                           std::string& bypassList) override {
    // Noted before the early return, so a query that finds nothing can be checked too.
    askedUrl = url;
    askedScript = script;
    if (!discovered) return false;
    proxyList = discovered->first;
    bypassList = discovered->second;
    return true;
  }
};

TEST(ProxyListTest, HttpEntryOrWholeList) {
  struct Case {
    const char* list;
    const char* proxy;
  };
  // The http entry is taken wherever it stands in the list. Without one the text comes back whole,
  // so "https=secure.lan:8443" keeps its "https=".
  for (const Case& c :
       {Case{"http=proxy.lan:8080;https=secure.lan:8443", "proxy.lan:8080"},
        Case{"https=secure.lan:8443;http=proxy.lan:3128", "proxy.lan:3128"}, Case{"ftp=f:21;http=last:1", "last:1"},
        Case{"https=secure.lan:8443", "https=secure.lan:8443"}, Case{"plain.lan:80", "plain.lan:80"}, Case{"", ""}}) {
    EXPECT_EQ(ProxyFromProxyList(c.list), c.proxy) << c.list;
  }
}

class ProxyDiscoveryTest : public StandInFixture {
protected:
  void SetUp() override {
    StandInFixture::SetUp();
    cloud = std::make_unique<CkvCloudConnection>(0, kKeyId, kSecret, CdnString("photos"), CdnString("Files"),
                                                 CdnString(), service.connectionSettings());
    auto source = std::make_unique<ScriptedProxy>();
    // The bare pointer is taken before the move, because source is empty afterwards. The
    // connection owns the object, so desktop is valid only while the connection keeps it.
    desktop = source.get();
    cloud->SetSystemProxy(std::move(source));
  }
  // The order is storage, queue, database. The automatic mode test relies on it when it reads the
  // entries by index.
  std::vector<aws::ProxySettings> settings() const {
    return {cloud->GetStoragePool()->GetProxySettings(), cloud->GetQueuePool()->GetProxySettings(),
            cloud->GetDatabasePool()->GetProxySettings()};
  }

  std::unique_ptr<CkvCloudConnection> cloud;
  ScriptedProxy* desktop = nullptr;
};

TEST_F(ProxyDiscoveryTest, ModesGiveThePoolsTheirProxy) {
  const aws::ProxySettings none;
  const aws::ProxySettings manual{{"URL", "manual:81"}, {"LOGIN", "u"}, {"PASSWD", "p"}};
  struct Case {
    int mode;
    const char* server;
    aws::ProxySettings expected;
  };
  // Modes 4 and 5 add a SOCKS version to what mode 3 sets. An empty server clears everything, the
  // login and password included, although both are passed in.
  const Case cases[] = {
      {3, "manual:81", manual},
      {3, "", none},
      {4, "manual:81", {{"URL", "manual:81"}, {"LOGIN", "u"}, {"PASSWD", "p"}, {"SOCKS", "4"}}},
      {5, "manual:81", {{"URL", "manual:81"}, {"LOGIN", "u"}, {"PASSWD", "p"}, {"SOCKS", "5"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    // Starts from a known proxy, so that the case expecting none proves the old one was removed
    // and not merely never set.
    cloud->DetectProxy(3, CdnString("before:1"), CdnString(), CdnString());
    EXPECT_EQ(cloud->DetectProxy(c.mode, CdnString(c.server), CdnString("u"), CdnString("p")), 0);
    EXPECT_EQ(settings(), std::vector<aws::ProxySettings>(3, c.expected));
  }
  // Modes 0 and 6 change nothing.
  cloud->DetectProxy(3, CdnString("kept:2"), CdnString(), CdnString());
  // The proxy set just before must remain in all three pools. -1 stands for a mode out of range
  // and is ignored without an error.
  for (int mode : {0, 6, -1}) {
    EXPECT_EQ(cloud->DetectProxy(mode, CdnString("other:3"), CdnString(), CdnString()), 0);
    EXPECT_EQ(settings(), std::vector<aws::ProxySettings>(3, {{"URL", "kept:2"}}));
  }
}

TEST_F(ProxyDiscoveryTest, AutomaticModeTakesConfigurationThenDiscovery) {
  const std::string storageHost = cloud->GetStorageHost();
  struct Case {
    const char* name;
    std::optional<CkvProxyConfig> config;
    std::optional<std::pair<std::string, std::string>> discovered;
    std::string expectedProxy;
    std::string expectedScript;
    bool storageBypassed;
  };
  // A script named in the configuration replaces "given.pac" in the query. In the last case
  // discovery brings its own proxy and its own bypass list: the configured list names the storage
  // host, but the discovered one, "intranet", replaces it, so storage uses found:3128 as well.
  const Case cases[] = {
      {"nothing found", std::nullopt, std::nullopt, "", "given.pac", false},
      {"configured list", CkvProxyConfig{"", "http=conf:8080;https=conf:8443", ""}, std::nullopt, "conf:8080",
       "given.pac", false},
      {"configured script and bypass", CkvProxyConfig{"http://wpad/proxy.pac", "conf:1", "localhost;" + storageHost},
       std::nullopt, "conf:1", "http://wpad/proxy.pac", true},
      {"discovery wins", CkvProxyConfig{"", "conf:1", storageHost},
       std::make_pair(std::string("http=found:3128"), std::string("intranet")), "found:3128", "given.pac", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    desktop->config = c.config;
    desktop->discovered = c.discovered;
    cloud->DetectProxy(3, CdnString("before:1"), CdnString(), CdnString());
    // In mode 1 the server argument is the address of a script, not of a proxy.
    EXPECT_EQ(cloud->DetectProxy(1, CdnString("given.pac"), CdnString(), CdnString()), 0);
    EXPECT_EQ(desktop->askedUrl, "http://" + storageHost);
    EXPECT_EQ(desktop->askedScript, c.expectedScript);
    // An empty proxy stands for empty settings: when nothing is found, the proxy set before is
    // removed rather than kept.
    const aws::ProxySettings expected =
        c.expectedProxy.empty() ? aws::ProxySettings() : aws::ProxySettings{{"URL", c.expectedProxy}};
    const auto applied = settings();
    const aws::ProxySettings kept{{"URL", "before:1"}};
    // A bypassed storage host means that its pool is left untouched and still has before:1, while
    // the queue and database pools take the new proxy.
    EXPECT_EQ(applied[0], c.storageBypassed ? kept : expected);
    EXPECT_EQ(applied[1], expected);
    EXPECT_EQ(applied[2], expected);
  }
}

// The desktop's own configuration: the environment and Qt's system proxy query.
TEST(SystemProxyTest, EnvironmentConfigurationAndDiscovery) {
  const char* names[] = {"http_proxy",  "https_proxy", "no_proxy",  "HTTP_PROXY",
                         "HTTPS_PROXY", "NO_PROXY",    "all_proxy", "ALL_PROXY"};
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
  for (const char* name : names) {
    const char* value = std::getenv(name);
    // The value is copied before unsetenv, since the pointer from getenv need not stay valid after
    // that. An empty optional records that the variable was not set.
    saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    unsetenv(name);
  }
  CkvSystemProxy desktop;
  CkvProxyConfig config;
  EXPECT_FALSE(desktop.ReadUserConfig(config));

  setenv("http_proxy", "http://envproxy.test:3128", 1);
  // One name is in lower case and one in upper case, to show that both spellings are read.
  setenv("HTTPS_PROXY", "http://secure.test:3129", 1);
  setenv("no_proxy", "localhost,bypassed.test", 1);
  ASSERT_TRUE(desktop.ReadUserConfig(config));
  EXPECT_EQ(config.proxyList, "http=http://envproxy.test:3128;https=http://secure.test:3129");
  EXPECT_EQ(config.bypassList, "localhost,bypassed.test");
  EXPECT_EQ(ProxyFromProxyList(config.proxyList), "http://envproxy.test:3128");

  std::string list = "unchanged", bypass = "unchanged";
  // Discovery goes through Qt, and the test accepts either outcome. If a proxy is found it comes
  // as host and port without a scheme; if not, the output strings must stay as they were.
  if (desktop.DiscoverProxyForUrl("http://storage.test", "", list, bypass)) {
    EXPECT_EQ(list, "envproxy.test:3128");
  } else {
    EXPECT_EQ(list, "unchanged");
  }
  EXPECT_EQ(bypass, "unchanged");
  list = "unchanged";
  // This host is listed in no_proxy, so no proxy may be reported for it.
  EXPECT_FALSE(desktop.DiscoverProxyForUrl("http://bypassed.test", "", list, bypass));
  EXPECT_EQ(list, "unchanged");

  // Restores the environment for later tests in the same process. Variables that were not set
  // before are removed again, not left as empty strings.
  for (const auto& [name, value] : saved) {
    if (value)
      setenv(name.c_str(), value->c_str(), 1);
    else
      unsetenv(name.c_str());
  }
}

}  // namespace
}  // namespace zp::storage::cloud::test
