// The service named by a host name that does not resolve, which only the
// proxy of the preferences reaches (the test's proxy routes the name to
// zp-service through a TLS front of the test's own): the client starts
// online through the proxy although the service's host cannot be reached
// directly, signs in through it and then reads the service's notices through
// it, the start page offering the creation. A proxy that cannot reach the
// service leaves the client offline, saying that the proxy closed the
// connection; one that never answers, that it did not answer in time, the
// window answering during the check.
#include "WizardTestSupport.h"

#if defined(DN_SERVICE_PROGRAM)

#include "QtTestSupport.h"
#include "WizardFixture.h"
#include "WizardProxyFixture.h"
#include "WizardServiceSupport.h"
#include "framework/qt/CdnApplication.h"
#include "webpanel/CjsServiceReach.h"
#include "webpanel/jsinterop.h"
#include "webpanel/tests/ProxyTestSupport.h"
#include "webpanel/tests/TestHttpProxy.h"
#include "wizard/CdnKVWizard.h"

#include <QtCore/QSemaphore>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtNetwork/QSslConfiguration>
#include <QtNetwork/QSslKey>
#include <QtNetwork/QSslServer>
#include <QtNetwork/QSslSocket>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtWidgets/QLabel>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

using namespace zp;
using zp::test::TestHttpProxy;

// Named apart from the other files of the unity build.
namespace wizard_proxy_route {

constexpr const char* kEmail = "ann@example.org";
constexpr const char* kPassword = "proxy-route-7";
constexpr const char* kServiceName = "zp-service.invalid";
constexpr const char* kSignInNeeded = "Signing in is needed to create captures with the service.";
constexpr const char* kOffline = "Offline: the service cannot be reached";
constexpr const char* kThroughTheProxy = "The service cannot be reached through the proxy: ";

// A certificate authority of the test's own, and the service name's
// certificate it signed (EC P-256, valid for a hundred years).
constexpr const char* kCaPem = R"(-----BEGIN CERTIFICATE-----
MIIBpDCCAUmgAwIBAgIUYCCxGNNVtSK6gi+bYTRamgmI+LQwCgYIKoZIzj0EAwIw
HjEcMBoGA1UEAwwTUHJveHkgcm91dGUgdGVzdCBDQTAgFw0yNzAxMDIwNzAzNTZa
GA8yMTI2MTIwOTA3MDM1NlowHjEcMBoGA1UEAwwTUHJveHkgcm91dGUgdGVzdCBD
QTBZMBMGByqGSM49AgEGCCqGSM49AwEHA0IABNOVXA4KzSrZ82HMOGNtbaEK867q
fwdpQhvjprgRFZQyR9hgWHy+rKnZCAry09TcXvSRntU8inkm5a9RFxOcAzKjYzBh
MB0GA1UdDgQWBBSoBZ7Vkis03KIyMx+qXWOVXmsyKTAfBgNVHSMEGDAWgBSoBZ7V
kis03KIyMx+qXWOVXmsyKTAPBgNVHRMBAf8EBTADAQH/MA4GA1UdDwEB/wQEAwIB
BjAKBggqhkjOPQQDAgNJADBGAiEA8ivGXkkgQbUUKlw1Cdzvhvwgroqgd877f8tN
hNayNhkCIQDtPVcTHByCkqovsjpGo7YZRbEZvQ48PgL4FuNDJnH7vA==
-----END CERTIFICATE-----
)";
constexpr const char* kServicePem = R"(-----BEGIN CERTIFICATE-----
MIIBwTCCAWegAwIBAgIUSVeJnDnVlYCUoNdEAIhKj/enhqswCgYIKoZIzj0EAwIw
HjEcMBoGA1UEAwwTUHJveHkgcm91dGUgdGVzdCBDQTAgFw0yNzAxMDIwNzAzNTZa
GA8yMTI2MTIwOTA3MDM1NlowHTEbMBkGA1UEAwwSenAtc2VydmljZS5pbnZhbGlk
MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEihJAfcGaHaQ3MlZJfaWGvFA92Vaq
NiuOvlceiXaKwxExrNqyqIpTEZDnpy61L5IxdgxRHIRLnYE4rXaMMCF7GaOBgTB/
MB0GA1UdEQQWMBSCEnpwLXNlcnZpY2UuaW52YWxpZDAJBgNVHRMEAjAAMBMGA1Ud
JQQMMAoGCCsGAQUFBwMBMB0GA1UdDgQWBBRG7LS6dXshBHZkDwPMps9h+8JP6TAf
BgNVHSMEGDAWgBSoBZ7Vkis03KIyMx+qXWOVXmsyKTAKBggqhkjOPQQDAgNIADBF
AiEAobRHnIuc7QITcFjoeuW8CzvtGayChqv02QPopYs+/9kCIAfNU5lCcMi5BmQK
WEhEFctGTbzuU41/gM/Wwn+34NS+
-----END CERTIFICATE-----
)";
constexpr const char* kServiceKey = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgiu/JDt14KJKIiKPW
TXrTZHYbTUAO8+upNABDeD12fsGhRANCAASKEkB9wZodpDcyVkl9pYa8UD3ZVqo2
K46+Vx6JdorDETGs2rKoilMRkOenLrUvkjF2DFEchEudgTitdowwIXsZ
-----END PRIVATE KEY-----
)";

// The service's name served over TLS on 127.0.0.1, in a thread of its own:
// each connection's plain bytes go to the service's port and back.
class TlsFront : public QThread {
public:
  explicit TlsFront(quint16 servicePort) : m_servicePort(servicePort) {
    start();
    m_ready.acquire();
  }
  ~TlsFront() override {
    quit();
    wait();
  }
  TlsFront(const TlsFront&) = delete;
  TlsFront& operator=(const TlsFront&) = delete;
  quint16 port() const { return m_port; }

protected:
  void run() override {
    QSslServer server;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificateChain(QSslCertificate::fromData(kServicePem, QSsl::Pem));
    configuration.setPrivateKey(QSslKey(QByteArray(kServiceKey), QSsl::Ec));
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    server.setSslConfiguration(configuration);
    QObject::connect(&server, &QTcpServer::pendingConnectionAvailable, &server, [this, &server] {
      while (QTcpSocket* client = server.nextPendingConnection())
        pass(client);
    });
    server.listen(QHostAddress::LocalHost);
    m_port = server.serverPort();
    m_ready.release();
    exec();
  }

private:
  void pass(QTcpSocket* client) {
    auto* service = new QTcpSocket(client);
    QObject::connect(client, &QTcpSocket::readyRead, service, [client, service] { service->write(client->readAll()); });
    QObject::connect(service, &QTcpSocket::readyRead, client, [client, service] { client->write(service->readAll()); });
    QObject::connect(client, &QTcpSocket::disconnected, client, [client, service] {
      service->disconnectFromHost();
      client->deleteLater();
    });
    QObject::connect(service, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
    service->connectToHost(QHostAddress::LocalHost, m_servicePort);
    service->write(client->readAll());
  }

  const quint16 m_servicePort;
  QSemaphore m_ready;
  quint16 m_port = 0;
};

class WizardProxyRoute : public WizardProxyFixture {
protected:
  WizardProxyRoute() : WizardProxyFixture("proxy-route", kEmail, kPassword) {}
  void SetUp() override {
    WizardProxyFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The service's web addresses by its name, which only the proxy knows
    // (its requests go over TLS: the name is not this machine's).
    PointClientWebAt(QStringLiteral("http://%1:%2").arg(QLatin1String(kServiceName)).arg(m_service.webPort));
    // The test's certificate authority trusted as the system's are.
    QSslConfiguration trust = QSslConfiguration::defaultConfiguration();
    trust.addCaCertificates(QSslCertificate::fromData(kCaPem, QSsl::Pem));
    QSslConfiguration::setDefaultConfiguration(trust);
    UseServiceClient();
  }
  // The proxy of the preferences at the program's start: 127.0.0.1:port.
  static void UseProxyAtStart(quint16 port) { WizardProxyFixture::UseProxyAtStart(QStringLiteral("127.0.0.1"), port); }
  // The service's name, as the client's requests name it to the proxy.
  QString ServiceAuthority() const {
    return QStringLiteral("%1:%2").arg(QLatin1String(kServiceName)).arg(m_service.webPort);
  }
};

TEST_F(WizardProxyRoute, TheServiceOnlyTheProxyReachesIsOnlineAndTheMemberSignsInThroughIt) {
  TlsFront front(static_cast<quint16>(m_service.webPort));
  ASSERT_NE(front.port(), 0);
  TestHttpProxy proxy(TestHttpProxy::Mode::forward);
  ASSERT_NE(proxy.port(), 0);
  proxy.route(QString::fromLatin1(kServiceName), QStringLiteral("127.0.0.1"), front.port());
  UseProxyAtStart(proxy.port());
  // Directly, the service's name leads nowhere.
  ASSERT_FALSE(CjsHostAcceptsWithin(QString::fromLatin1(kServiceName), static_cast<quint16>(m_service.webPort), 2000));

  CdnKVWizard* wizard = QuietTestWizard();
  ASSERT_NE(wizard, nullptr);
  ASSERT_NE(CdnApplication::GetPreferences(), nullptr);
  EXPECT_TRUE(CdnApplication::GetPreferences()->GetProxyServer());
  EXPECT_FALSE(wizard->IsOffline());
  EXPECT_TRUE(wizard->IsSignInNeeded());
  EXPECT_TRUE(wizard->CanReachService());
  const QString line = wizard->Form().m_pLaService->text();
  EXPECT_TRUE(line.startsWith(QLatin1String(kSignInNeeded))) << line.toStdString();
  EXPECT_FALSE(line.contains(QLatin1String(kThroughTheProxy))) << line.toStdString();
  EXPECT_TRUE(proxy.sawRequestStartingWith(QStringLiteral("CONNECT ") + ServiceAuthority()));

  // The sign-in window's and the web panel's check before they ask the
  // service passes through the proxy too.
  ASSERT_NE(ClientBridge(), nullptr);
  EXPECT_TRUE(CjsServiceAnswers(*ClientBridge()));

  // The member signs in: the sign-in page gives the session, the client
  // confirms it through the proxy, and once the sign-in is told the notices
  // are read through it.
  const qsizetype before = proxy.seen().size();
  ASSERT_TRUE(SignInTheClient(m_service, kEmail, kPassword));
  EXPECT_GT(proxy.seen().size(), before);
  const qsizetype signedIn = proxy.seen().size();
  emit ClientBridge()->signalSignedIn();
  EXPECT_GT(proxy.seen().size(), signedIn);
  EXPECT_FALSE(wizard->IsOffline());
  EXPECT_FALSE(wizard->IsSignInNeeded());
  EXPECT_TRUE(wizard->Form().m_pBCreateScene->isEnabled()) << wizard->Form().m_pBCreateScene->toolTip().toStdString();
  EXPECT_FALSE(wizard->Form().m_pLaService->text().contains(QLatin1String(kOffline)))
      << wizard->Form().m_pLaService->text().toStdString();
  for (const TestHttpProxy::Seen& seen : proxy.seen())
    EXPECT_TRUE(seen.line.startsWith(QStringLiteral("CONNECT ") + ServiceAuthority() + QLatin1Char(' ')))
        << seen.line.toStdString();
}

// The proxy answers, but knows no route to the service's name: the client
// starts offline and says that the proxy closed the connection. A suite of
// its own, for a program started afresh.
using WizardProxyNoRoute = WizardProxyRoute;

TEST_F(WizardProxyNoRoute, AProxyThatCannotReachTheServiceLeavesTheClientOffline) {
  TestHttpProxy proxy(TestHttpProxy::Mode::forward);
  ASSERT_NE(proxy.port(), 0);
  // The name leads the proxy to a port where nothing listens.
  proxy.route(QString::fromLatin1(kServiceName), QStringLiteral("127.0.0.1"), zp::test::ClosedPort());
  UseProxyAtStart(proxy.port());

  CdnKVWizard* wizard = QuietTestWizard();
  ASSERT_NE(wizard, nullptr);
  EXPECT_TRUE(wizard->IsOffline());
  EXPECT_FALSE(wizard->IsSignInNeeded());
  EXPECT_FALSE(wizard->CanReachService());
  const QString line = wizard->Form().m_pLaService->text();
  EXPECT_TRUE(line.startsWith(QLatin1String(kOffline))) << line.toStdString();
  EXPECT_TRUE(line.contains(QLatin1String(kThroughTheProxy) +
                            QStringLiteral("the proxy 127.0.0.1:%1 closed the connection").arg(proxy.port()) +
                            QStringLiteral("; check the proxy settings.")))
      << line.toStdString();
  EXPECT_TRUE(proxy.sawRequestStartingWith(QStringLiteral("CONNECT ") + ServiceAuthority()));
}

// A proxy that accepts connections and never answers: the check ends on its
// own time, the client offline saying that the proxy did not answer in time,
// and the window keeps answering meanwhile (it is closed by the user in the
// middle of a check). A suite of its own, for a program started afresh.
using WizardProxySilent = WizardProxyRoute;

TEST_F(WizardProxySilent, AProxyThatNeverAnswersHoldsNoWindowAndIsSaid) {
  QTcpServer silent;
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
  UseProxyAtStart(silent.serverPort());

  CdnKVWizard* wizard = QuietTestWizard();
  ASSERT_NE(wizard, nullptr);
  EXPECT_TRUE(wizard->IsOffline());
  const QString line = wizard->Form().m_pLaService->text();
  EXPECT_TRUE(line.startsWith(QLatin1String(kOffline))) << line.toStdString();
  EXPECT_TRUE(line.contains(QLatin1String(kThroughTheProxy) +
                            QStringLiteral("the proxy 127.0.0.1:%1 did not answer in time").arg(silent.serverPort()) +
                            QStringLiteral("; check the proxy settings.")))
      << line.toStdString();

  wizard->Form().m_pMainStackedWidget->setCurrentIndex(0);
  wizard->show();
  ASSERT_TRUE(WaitFor([&] { return wizard->isVisible(); }, 120000));
  bool closedMeanwhile = false;
  QTimer::singleShot(0, wizard, [&] {
    closedMeanwhile = true;
    wizard->close();
  });
  EXPECT_FALSE(wizard->CanReachService());
  EXPECT_TRUE(closedMeanwhile) << "the window was held during the check";
  EXPECT_FALSE(wizard->isVisible());
}

}  // namespace wizard_proxy_route

#endif
