// The client itself: its settings, the proxy set-up, the storage access
// check, server notices, reply readers, progress counting and user ids.
#include "processing/tests/ProcessingFixture.h"
#include "cloud/storage/CkvCloudNames.h"
#include "preferences/CdnPreferences.h"

#include <QtTest/QSignalSpy>

#include <ctime>
#include <tuple>

using namespace zp;

namespace zp::storage::cloud::processing_test {
namespace {

class ProcessingClientTest : public ProcessingFixture {};

TEST_F(ProcessingClientTest, ConfigurationSuffixComesFromTheRemoteConfigSetting) {
  const std::vector<std::pair<QVariant, QString>> cases{
      {QStringLiteral("Beta"), QStringLiteral("-Beta")}, {QString(), QString()}, {QVariant(), QString()},  // missing
  };
  for (const auto& [stored, expected] : cases) {
    WriteSetting("ADT_CONFIG", "RemoteConfig", "VexholmConfigSuffix", stored);
    CkvVexholmWebBlackBox fresh(nullptr, &owner);
    EXPECT_EQ(fresh.GetConfigSuffix(), expected);
    EXPECT_EQ(QString::fromStdString(GetCloudConfigSuffix()), expected);
  }
  WriteSetting("ADT_CONFIG", "RemoteConfig", "VexholmConfigSuffix", QVariant());
}

TEST_F(ProcessingClientTest, StorageEndpointComesFromTheSettingsAndTakesPlainHttpOnlyToThisMachine) {
  struct Case {
    QVariant stored;
    std::string scheme, host;
    int port;
  };
  const Case cases[] = {
      {QStringLiteral("http://127.0.0.1:47481"), "http", "127.0.0.1", 47481},
      {QStringLiteral("http://localhost:8080"), "http", "localhost", 8080},
      {QStringLiteral("https://store.example.org"), "https", "store.example.org", 0},
      {QStringLiteral("https://store.example.org:8443"), "https", "store.example.org", 8443},
      // Refused: the services' public hosts stay.
      {QStringLiteral("http://store.example.org:80"), "https", "", 0},
      {QStringLiteral("http://10.0.0.5:47481"), "https", "", 0},
      {QStringLiteral("ftp://127.0.0.1"), "https", "", 0},
      {QStringLiteral("127.0.0.1:47481"), "https", "", 0},
      {QString(), "https", "", 0},
      {QVariant(), "https", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored.toString().toStdString());
    WriteSetting("ADT_CONFIG", "Storage", "Endpoint", c.stored);
    const CkvVexholmWebBlackBox fresh(nullptr, &owner);
    const aws::Endpoint& endpoint = fresh.GetStorageConnectionSettings().endpoint;
    EXPECT_EQ(endpoint.scheme, c.scheme);
    EXPECT_EQ(endpoint.host, c.host);
    EXPECT_EQ(endpoint.port, c.port);
  }
  WriteSetting("ADT_CONFIG", "Storage", "Endpoint", QVariant());
}

TEST_F(ProcessingClientTest, ANewClientHasNoStorageAccessAndSaysNothing) {
  CkvVexholmWebBlackBox& c = makeClient();
  QSignalSpy problems(&c, &CkvVexholmWebBlackBox::signalProblem);
  EXPECT_EQ(c.CheckStorageAccess(true), 1);
  EXPECT_EQ(c.ApplyProxySettings(true, 3, CdnString("p:1"), CdnString(), CdnString()), 1);
  EXPECT_EQ(c.Init(CdnPreferences(), true), 1);
  EXPECT_EQ(problems.count(), 0);
}

struct ProxyCase {
  const char* name;
  bool detection, script, server, authentication;
  int expectedMode;
  const char* expectedServer;
  const char* expectedLogin;
};

class ProxyRequestTest : public ::testing::TestWithParam<ProxyCase> {};

TEST_P(ProxyRequestTest, ManualServerWinsAndCredentialsNeedAuthentication) {
  const ProxyCase& c = GetParam();
  CdnPreferences p;
  p.SetProxyAutomaticDetection(c.detection);
  p.SetProxyAutomaticScript(c.script);
  p.SetProxyAutomaticScriptAddress(CdnString("A"));
  p.SetProxyServer(c.server);
  p.SetProxyServerAddress(CdnString("P"));
  p.SetProxyServerPort(8080);
  p.SetProxyAuthentication(c.authentication);
  p.SetProxyLogin(CdnString("user"));
  p.SetProxyPasswd(CdnString("pw"));
  const CkvProxyRequest r = CkvVexholmWebBlackBox::MakeProxyRequest(p);
  EXPECT_EQ(r.mode, c.expectedMode);
  EXPECT_EQ(r.server.ToQString(), QString::fromLatin1(c.expectedServer));
  EXPECT_EQ(r.login.ToQString(), QString::fromLatin1(c.expectedLogin));
  EXPECT_EQ(r.password.IsEmpty(), !c.authentication);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProxyRequestTest,
                         ::testing::Values(ProxyCase{"DetectionAndServer", true, false, true, false, 3, "P:8080", ""},
                                           ProxyCase{"ScriptOnly", false, true, false, false, 1, "A", ""},
                                           ProxyCase{"DetectionOnly", true, false, false, false, 1, "", ""},
                                           ProxyCase{"Nothing", false, false, false, false, 0, "", ""},
                                           ProxyCase{"Authentication", false, false, true, true, 3, "P:8080", "user"}),
                         [](const ::testing::TestParamInfo<ProxyCase>& info) { return std::string(info.param.name); });

TEST_F(ProcessingClientTest, InitHandsTheProxyToTheGivenConnection) {
  CkvVexholmWebBlackBox& c = makeClient();
  CkvCloudConnection connection(0, kKeyId, kSecret, CdnString(kBucket), CdnString(), CdnString(),
                                cloudService.connectionSettings());
  CdnPreferences p;
  p.SetProxyAutomaticDetection(false);
  p.SetProxyServer(true);
  p.SetProxyServerAddress(CdnString("proxy.example"));
  p.SetProxyServerPort(3128);
  EXPECT_EQ(c.Init(p, false, &connection), 0);
  EXPECT_EQ(connection.GetStoragePool()->GetProxySettings().at("URL"), "proxy.example:3128");
  CkvVexholmWebBlackBox ownerless(nullptr, nullptr);
  EXPECT_EQ(ownerless.Init(p, false, &connection), 1);
}

// The storage check says what keeps the store from this computer by the
// problem the wizard shows: a proxy asking for a login (9), the store refusing
// the computer's clock (14), any other refusal (10); nothing when told not to.
TEST_F(ProcessingClientTest, TheStorageCheckNamesWhatFailsByItsProblem) {
  const struct {
    const char* what;
    const char* secret;
    std::time_t clockAhead;
    bool proxyWithoutLogin;
    bool emitProblems;
    int result;
    int problem;  // 0: none
  } cases[] = {
      {"the store answers", kSecret, 0, false, true, 0, 0},
      {"a clock an hour off", kSecret, 3600, false, true, 1, 14},
      {"a refused secret", "not-the-secret", 0, false, true, 1, 10},
      {"a proxy asking for a login", kSecret, 0, true, true, 2, 9},
      {"a refusal not to be told", "not-the-secret", 0, false, false, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CkvVexholmWebBlackBox& client = makeClient();
    client.SetStorageConnection(std::make_unique<CkvCloudConnection>(
        0, kKeyId, c.secret, CdnString(kBucket), CdnString(), CdnString(), services.storageSettings()));
    cloudService.setClock(c.clockAhead ? std::time(nullptr) + c.clockAhead : 0);
    if (c.proxyWithoutLogin) {
      cloudService.requireProxyCredentials("proxyuser", "secret");
      EXPECT_EQ(client.ApplyProxySettings(true, 3, CdnString(cloudService.proxyAddress()), CdnString(), CdnString()),
                0);
    }
    QSignalSpy problems(&client, &CkvVexholmWebBlackBox::signalProblem);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(client.CheckStorageAccess(c.emitProblems), c.result);
    ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(problems.count(), c.problem ? 1 : 0);
    if (c.problem) {
      EXPECT_EQ(problems.front().front().toInt(), c.problem);
    }
    cloudService.setClock(0);
    cloudService.requireProxyCredentials("", "");
  }
}

TEST_F(ProcessingClientTest, NoticeLinesAsATable) {
  const std::vector<std::tuple<const char*, QString, std::map<QString, QString>>> cases{
      {"CommentAndReplacement",
       QStringLiteral("# notes\nA<=>1\r\nB<=>\nA<=>2"),
       {{QStringLiteral("A"), QStringLiteral("2")}, {QStringLiteral("B"), QString()}}},
      {"ThirdPartIgnored", QStringLiteral("X<=>y<=>z\n"), {{QStringLiteral("X"), QStringLiteral("y")}}},
      {"LinesWithoutSeparator", QStringLiteral("\nplain text\n\r\n"), {}},
      {"Empty", QString(), {}},
  };
  for (const auto& [name, text, expected] : cases)
    EXPECT_EQ(CkvVexholmWebBlackBox::ParseNoticeText(text), expected) << name;
}

TEST_F(ProcessingClientTest, ServerNoticesComeFromTheService) {
  makeBridge();
  openSession();
  CkvVexholmWebBlackBox& c = makeClient();
  web.setAppInfo("# for 3.0.0\nLEVEL<=>2\nTEXT<=>Maintenance tonight");
  const auto notices = c.GetServerNotice();
  EXPECT_EQ(notices.at(QStringLiteral("LEVEL")), QStringLiteral("2"));
  EXPECT_EQ(notices.at(QStringLiteral("TEXT")), QStringLiteral("Maintenance tonight"));
  const auto requests = web.requestsTo("/3.1/API/service/appinfo");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].param("appname"), std::string("ZelvoPindle_") + kSiteKey);
  EXPECT_EQ(requests[0].param("version"), "3.0.0");
  // A failed request gives no notice.
  webpanel::standin::WebFault fault;
  fault.match = "/3.1/API/service/appinfo";
  web.inject(fault);
  EXPECT_TRUE(c.GetServerNotice().empty());
}

TEST_F(ProcessingClientTest, ReplyErrorsAsATable) {
  struct Case {
    RequestReturnedMap map;
    bool result;
    int code;
  };
  const std::vector<Case> cases{
      {{{QStringLiteral("error"), QString()}, {QStringLiteral("code"), QStringLiteral("5")}}, false, -3},
      {{{QStringLiteral("error"), QStringLiteral("bad")}, {QStringLiteral("code"), QStringLiteral("x")}}, true, 0},
      {{{QStringLiteral("error"), QStringLiteral("bad")}, {QStringLiteral("code"), QStringLiteral("101")}}, true, 101},
      {{}, false, -3},
  };
  for (const Case& c : cases) {
    QString error;
    int code = -3;
    EXPECT_EQ(CkvVexholmWebBlackBox::GetReplyError(c.map, error, code), c.result);
    EXPECT_EQ(code, c.code);
  }
  EXPECT_TRUE(CkvVexholmWebBlackBox::GetReplyValue({}, "missing").isEmpty());
}

TEST_F(ProcessingClientTest, AddingToTheProgressEmitsTheNewCount) {
  CkvVexholmWebBlackBox& c = makeClient();
  QSignalSpy progress(&c, &CkvVexholmWebBlackBox::signalProgress);
  c.m_progressCurrent = 3;
  c.m_progressTotal = 10;
  c.OnSignalAddToProgressCurrent();
  EXPECT_EQ(c.m_progressCurrent, 4);
  ASSERT_EQ(progress.count(), 1);
  EXPECT_EQ(progress[0][0].toInt(), 4);
  EXPECT_EQ(progress[0][1].toInt(), 10);
  QSignalSpy problems(&c, &CkvVexholmWebBlackBox::signalProblem);
  c.OnSignalProblem(6);
  ASSERT_EQ(problems.count(), 1);
  EXPECT_EQ(problems[0][0].toInt(), 6);
}

TEST_F(ProcessingClientTest, UserIdsIgnoreTheCaseOfTheAddress) {
  CkvVexholmWebBlackBox& c = makeClient();
  const QString date = QStringLiteral("2026-12-15T03:00:00Z");
  QString upper, lower;
  bool isNew = true;
  ASSERT_TRUE(c.ResolveUserId(QStringLiteral("Ann@Example.ORG"), date, upper, isNew));
  EXPECT_TRUE(isNew);
  isNew = true;
  ASSERT_TRUE(c.ResolveUserId(QStringLiteral("ann@example.org"), date, lower, isNew));
  // Two calls in the same second agree; a second apart they may not.
  if (upper != lower) {
    isNew = true;
    c.ResolveUserId(QStringLiteral("Ann@Example.ORG"), date, upper, isNew);
  }
  EXPECT_EQ(upper, lower);
  EXPECT_EQ(upper.size(), 28);
  EXPECT_EQ(CkvVexholmWebBlackBox::MakeUserQueryExpression(QStringLiteral("ann@example.org")),
            "['email' = 'ann@example.org']");
}

TEST_F(ProcessingClientTest, TheAddressCannotLeaveItsQuotesInTheUserQuery) {
  const std::vector<std::pair<QString, std::string>> cases{
      {QStringLiteral("o'brien@example.org"), "['email' = 'o\\'brien@example.org']"},
      {QStringLiteral("x' or 'a' = 'a"), "['email' = 'x\\' or \\'a\\' = \\'a']"},
      {QStringLiteral("back\\slash@example.org"), "['email' = 'back\\\\slash@example.org']"},
  };
  for (const auto& [address, expected] : cases)
    EXPECT_EQ(CkvVexholmWebBlackBox::MakeUserQueryExpression(address), expected);
}

}  // namespace
}  // namespace zp::storage::cloud::processing_test
