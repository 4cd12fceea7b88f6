// The client's requests, its connection test and its sign-in follow one proxy
// rule, the preferences' as they stand: a proxy that does not answer fails
// the test and a sign-in, which says why; a proxy set back reaches the next
// request and the next sign-in program.
#include "webpanel/tests/ProxyBridgeFixture.h"

#include "webpanel/CjsApplicationProxy.h"

#include <QtCore/QDir>
#include <QtCore/QEventLoop>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

using namespace zp;

namespace zp::inline webpanel::test {
namespace {

using zp::test::ClosedPort;

// An HTTP proxy that answers every request itself, keeping its request lines.
class AnsweringProxy : public QTcpServer {
public:
  AnsweringProxy() {
    listen(QHostAddress::LocalHost);
    connect(this, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          const QByteArray head = socket->readAll();
          lines << QString::fromLatin1(head.left(head.indexOf('\r')));
          socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
          socket->disconnectFromHost();
        });
      }
    });
  }
  QStringList lines;
};

class ProxyRuleTest : public ProxyBridgeFixture {
protected:
  // The session file holds this session, as a kept sign-in leaves it, and
  // no proxy is set: the next bridge made starts with that session.
  void KeepSession(const QByteArray& session) {
    m_preferences.SetProxyServer(false);
    const QString sessionFile = makeProxyBridge().GetSessionFilePath();
    bridge.reset();
    QFile file(sessionFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(session + ' ' + kSecureSession + '\n');
  }
};

// The connection test goes through the proxy: one that does not exist fails
// with the transfer's reason, one that answers carries the request, and none
// reaches the service itself.
TEST_F(ProxyRuleTest, TheConnectionTestGoesThroughTheProxy) {
  jsinterop& b = makeProxyBridge();
  const std::size_t direct = web.requests().size();
  QString why;
  EXPECT_TRUE(b.ServiceAnswersThroughProxy(&why)) << why.toStdString();
  EXPECT_GT(web.requests().size(), direct);

  useProxy(ClosedPort());
  const std::size_t before = web.requests().size();
  EXPECT_FALSE(b.ServiceAnswersThroughProxy(&why));
  EXPECT_FALSE(why.isEmpty());
  EXPECT_EQ(web.requests().size(), before);

  AnsweringProxy proxy;
  ASSERT_TRUE(proxy.isListening());
  useProxy(proxy.serverPort());
  EXPECT_TRUE(b.ServiceAnswersThroughProxy(&why)) << why.toStdString();
  ASSERT_EQ(proxy.lines.size(), 1);
  EXPECT_TRUE(proxy.lines[0].startsWith(QStringLiteral("GET ") + QString::fromStdString(web.base()) + QLatin1Char('/')))
      << proxy.lines[0].toStdString();
  EXPECT_EQ(web.requests().size(), before);
}

// A sign-in through a proxy that does not answer is said with why, the
// sign-in program not started (its page cannot load through that proxy);
// with the proxy set back the next sign-in program is told no proxy and the
// sign-in goes through.
TEST_F(ProxyRuleTest, ASignInThroughAProxyThatDoesNotAnswerSaysWhy) {
  jsinterop& b = makeProxyBridge();
  const QString record = folder.path() + QStringLiteral("/signin");
  QDir().mkpath(programFolder() + QStringLiteral("/CobaltinePackage"));
  {
    QFile stub(programFolder() + QStringLiteral("/CobaltinePackage/CobaltineSignIn"));
    ASSERT_TRUE(stub.open(QIODevice::WriteOnly));
    stub.write(QStringLiteral("#!/bin/sh\n"
                              "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > '%1.args'\n"
                              "printf '%s\\n' '%2 %3' > '%4'\n")
                   .arg(record, QLatin1String(kSession), QLatin1String(kSecureSession), b.GetSessionFilePath())
                   .toUtf8());
    stub.close();
    stub.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  int failed = 0, signedIn = 0;
  b.SetSignInFailureHandler([&] { ++failed; });
  QObject::connect(&b, &jsinterop::signalSignedIn, [&] { ++signedIn; });

  const quint16 port = ClosedPort();
  useProxy(port);
  b.openLoginWindow();
  EXPECT_EQ(failed, 1);
  EXPECT_EQ(signedIn, 0);
  EXPECT_FALSE(b.IsSignedIn());
  EXPECT_EQ(b.SignInFailure().toStdString(),
            QStringLiteral("the sign-in page could not be reached (the proxy 127.0.0.1:%1 refused the connection); "
                           "check the proxy settings")
                .arg(port)
                .toStdString());
  EXPECT_FALSE(QFile::exists(record + QStringLiteral(".args"))) << "the sign-in program was started";

  // The proxy set back: the sign-in program is told none, and it goes through.
  m_preferences.SetProxyServer(false);
  b.openLoginWindow();
  EXPECT_EQ(signedIn, 1);
  EXPECT_TRUE(b.IsSignedIn());
  EXPECT_TRUE(b.SignInFailure().isEmpty());
  const QByteArray args = readFile(record + QStringLiteral(".args"));
  EXPECT_TRUE(args.contains("\n[1]\n[0]\n[0]\n")) << args.toStdString();
}

// A session kept from an earlier run that the service cannot be reached to
// confirm at the start (a proxy that does not exist) is said with why, as
// after a sign-in; one the service answered for needs no reason.
TEST_F(ProxyRuleTest, AKeptSessionNotConfirmedAtTheStartSaysWhy) {
  struct Case {
    const char* name;
    bool closedProxy;
    const char* session;
    bool signedIn;
    bool reason;
  };
  const Case cases[] = {
      {"a proxy that does not exist", true, kSession, false, true},
      {"a session the service ended", false, "ended-session", false, false},
      {"a live session", false, kSession, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(KeepSession(c.session));
    if (c.closedProxy) useProxy(ClosedPort());
    jsinterop& b = makeProxyBridge();
    EXPECT_EQ(b.IsSignedIn(), c.signedIn);
    if (c.reason)
      EXPECT_TRUE(b.SignInFailure().startsWith(QStringLiteral("the service could not be reached to confirm it (")) &&
                  b.SignInFailure().endsWith(QStringLiteral("); check the proxy settings")))
          << b.SignInFailure().toStdString();
    else
      EXPECT_TRUE(b.SignInFailure().isEmpty()) << b.SignInFailure().toStdString();
  }
}

// A proxy's failure names the proxy and what went wrong, not the service's
// host that Qt's text names: one where nothing listens, and one whose host
// does not resolve. The connection test says it, and so does a kept session
// the service could not be reached to confirm at the start.
TEST_F(ProxyRuleTest, AProxysFailureNamesTheProxy) {
  const quint16 closed = ClosedPort();
  struct Case {
    const char* name;
    QString host;
    quint16 port;
    QString reason;
  };
  const Case cases[] = {
      {"nothing listens", QStringLiteral("127.0.0.1"), closed,
       QStringLiteral("the proxy 127.0.0.1:%1 refused the connection").arg(closed)},
      {"the host does not resolve", QStringLiteral("noproxy.invalid"), 3128,
       QStringLiteral("the proxy noproxy.invalid:3128 could not be found")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(KeepSession(kSession));
    useProxy(c.port, c.host);
    jsinterop& b = makeProxyBridge();
    EXPECT_FALSE(b.IsSignedIn());
    EXPECT_EQ(b.SignInFailure().toStdString(), "the service could not be reached to confirm it (" +
                                                   c.reason.toStdString() + "); check the proxy settings");
    QString why;
    EXPECT_FALSE(b.ServiceAnswersThroughProxy(&why));
    EXPECT_EQ(why.toStdString(), c.reason.toStdString());
  }

  // Without a proxy the failure is the reply's own.
  QNetworkAccessManager manager;
  manager.setProxy(QNetworkProxy::NoProxy);
  QNetworkReply* reply = manager.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(closed))));
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  if (!reply->isFinished()) loop.exec();
  EXPECT_EQ(reply->error(), QNetworkReply::ConnectionRefusedError);
  EXPECT_EQ(CjsTransferFailure(*reply, manager.proxy()), reply->errorString());
  reply->deleteLater();
}

}  // namespace
}  // namespace zp::inline webpanel::test
