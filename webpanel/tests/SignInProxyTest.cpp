// The sign-in program's web engine follows the client's proxy rule for every
// host, the service on 127.0.0.1 included: through a proxy of the test's own
// that asks for its login, the sign-in page goes through the proxy, the login
// given as the engine asks for it; a proxy that refuses the page keeps the
// engine from the service; without a proxy the page is fetched directly.
#ifdef DN_SIGNIN_PROGRAM
#include "webpanel/tests/SignInProgramFixture.h"
#include "webpanel/tests/TestHttpProxy.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QThread>

using namespace zp;
using zp::test::TestHttpProxy;

namespace zp::inline webpanel::test {
namespace {

constexpr const char* kProxyLogin = "proxy-ann";
constexpr const char* kProxyPassword = "pr0xy pass:7";

class SignInProxyTest : public SignInProgramTest {
protected:
  void SetUp() override {
    SignInProgramTest::SetUp();
    // The bridge waits for the program's end: a page that never comes ends
    // it after two minutes rather than holding the test.
    QDir().mkpath(programFolder() + QStringLiteral("/CobaltinePackage"));
    QFile program(programFolder() + QStringLiteral("/CobaltinePackage/CobaltineSignIn"));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.write("#!/bin/sh\nexec timeout 120 '" + QByteArray(DN_SIGNIN_PROGRAM) + "' \"$@\"\n");
    program.close();
    ASSERT_TRUE(program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  }
  // A bridge whose preferences are `m_preferences` as they stand at each call.
  jsinterop& makeProxyBridge() {
    jsinterop::Options options;
    options.settings = std::make_shared<CjsWebSettings>(settings());
    options.panel = &panel;
    options.privateFolder = CjsDefaultPrivateFolder();
    options.organisation = QStringLiteral("Brinmark/WebTests");
    options.preferences = [this] { return m_preferences; };
    bridge = std::make_unique<jsinterop>(nullptr, programFolder(), options);
    return *bridge;
  }
  QString loginPage() const { return QString::fromStdString(web.base()) + QStringLiteral("/TokenAPI/login.cfm?"); }
  CdnPreferences m_preferences;
};

// Signed in through the bridge, as from the start page: with a proxy that
// asks for its login the page goes through it (a loopback host, which the
// engine would otherwise reach directly), after a first request without the
// login; without a proxy nothing goes to the proxy.
TEST_F(SignInProxyTest, TheSignInPageGoesThroughTheClientsProxy) {
  struct Case {
    const char* name;
    bool proxy;
  };
  const Case cases[] = {{"no proxy", false}, {"a proxy asking for its login", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestHttpProxy proxy(TestHttpProxy::Mode::forward, kProxyLogin, kProxyPassword);
    ASSERT_NE(proxy.port(), 0);
    m_preferences.SetProxyServer(c.proxy);
    m_preferences.SetProxyAuthentication(c.proxy);
    m_preferences.SetProxyServerAddress(CdnString(u"127.0.0.1"));
    m_preferences.SetProxyServerPort(proxy.port());
    m_preferences.SetProxyLogin(CdnString(QString::fromLatin1(kProxyLogin)));
    m_preferences.SetProxyPasswd(CdnString(QString::fromLatin1(kProxyPassword)));
    const std::size_t pages = web.requestsTo("/TokenAPI/login.cfm").size();
    jsinterop& b = makeProxyBridge();
    b.openLoginWindow();
    EXPECT_TRUE(b.IsSignedIn()) << b.SignInFailure().toStdString();
    EXPECT_EQ(b.SessionID().toStdString(), kSession);
    EXPECT_EQ(web.requestsTo("/TokenAPI/login.cfm").size(), pages + 1);
    const QList<TestHttpProxy::Seen> seen = proxy.seen();
    if (!c.proxy) {
      EXPECT_TRUE(seen.isEmpty()) << seen.value(0).line.toStdString();
      continue;
    }
    const QString page = QStringLiteral("GET ") + loginPage();
    const QByteArray login = "Basic " + QByteArray(kProxyLogin).append(':').append(kProxyPassword).toBase64();
    bool askedWithout = false, sentWith = false;
    for (const TestHttpProxy::Seen& s : seen) {
      if (!s.line.startsWith(page)) continue;
      askedWithout = askedWithout || (s.authorization.isEmpty() && !sentWith);
      sentWith = sentWith || s.authorization == login;
    }
    EXPECT_TRUE(askedWithout && sentWith) << "the page was not fetched through the proxy with its login; first seen: "
                                          << seen.value(0).line.toStdString();
  }
}

// A proxy that refuses the page: the engine asked it, not the service, and
// the window gave no session. The proxy login is said nowhere.
TEST_F(SignInProxyTest, AProxyThatRefusesKeepsTheEngineFromTheService) {
  TestHttpProxy proxy(TestHttpProxy::Mode::refuse);
  ASSERT_NE(proxy.port(), 0);
  const CjsWebSettings own = settings();
  const QString page = own.siteHost + QStringLiteral("/TokenAPI/login.cfm?afc=") + own.applicationCode;
  QProcess program;
  program.start(
      QStringLiteral(DN_SIGNIN_PROGRAM),
      {QStringLiteral("Zelvo Pindle"), page, QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("1"),
       QStringLiteral("127.0.0.1"), QString::number(proxy.port()), QString::fromLatin1(kProxyLogin), QString()});
  ASSERT_TRUE(program.waitForStarted(10000));
  program.write(QByteArray(kProxyPassword) + '\n');
  // Nothing runs the process's events below: the password is sent now.
  ASSERT_TRUE(program.waitForBytesWritten(10000));
  program.closeWriteChannel();
  const QDeadlineTimer deadline(120000);
  while (!proxy.sawRequestStartingWith(QStringLiteral("GET ") + page) && !deadline.hasExpired() &&
         program.state() == QProcess::Running)
    QThread::msleep(20);
  const bool asked = proxy.sawRequestStartingWith(QStringLiteral("GET ") + page);
  const bool running = program.state() == QProcess::Running;
  program.terminate();
  if (!program.waitForFinished(10000)) program.kill();
  program.waitForFinished(10000);
  const QByteArray said = program.readAllStandardError() + program.readAllStandardOutput();
  ASSERT_TRUE(asked) << "the proxy was not asked for the page (" << proxy.seen().size()
                     << " requests: " << proxy.seen().value(0).line.toStdString() << "); " << said.toStdString();
  EXPECT_TRUE(running) << said.toStdString();
  EXPECT_TRUE(web.requestsTo("/TokenAPI/login.cfm").empty()) << "the engine went to the service past the proxy";
  EXPECT_FALSE(QFileInfo::exists(CjsDefaultPrivateFolder() + QStringLiteral("/PindleSession.txt")));
  EXPECT_FALSE(said.contains(kProxyPassword)) << said.toStdString();
}

// A proxy host that would carry more than a host into the engine's switches
// is refused as a bad argument, before any page is shown.
TEST_F(SignInProxyTest, AProxyHostThatIsNoHostIsRefused) {
  const CjsWebSettings own = settings();
  const QString page = own.siteHost + QStringLiteral("/TokenAPI/login.cfm?afc=") + own.applicationCode;
  for (const char* host : {"127.0.0.1 --no-sandbox", "proxy;direct://", "", "a..b"}) {
    SCOPED_TRACE(host);
    EXPECT_EQ(
        runProgram({QStringLiteral("Zelvo Pindle"), page, QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("0"),
                    QString::fromLatin1(host), QStringLiteral("3128"), QString(), QString()}),
        2);
  }
  EXPECT_TRUE(web.requestsTo("/TokenAPI/login.cfm").empty());
}

}  // namespace
}  // namespace zp::inline webpanel::test
#endif
