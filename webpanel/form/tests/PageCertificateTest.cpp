// TLS errors of page loads are refused; a certificate authority named by the
// web settings is trusted beside the system's.
#include "webpanel/form/fcBrowser.h"
#include "webpanel/tests/BridgeFixture.h"

#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtNetwork/QSslConfiguration>
#include <QtNetwork/QSslKey>
#include <QtNetwork/QSslServer>
#include <QtNetwork/QSslSocket>
#include <QtWebEngineCore/QWebEnginePage>
#include <QtWebEngineWidgets/QWebEngineView>

using namespace zp;

namespace zp::inline webpanel::test {
namespace {

// Starts a TLS server on the local machine with a chosen certificate and key, points the panel's
// browser at it and decides from the text of the resulting page whether the load was let through.
// Each CertificateCase pairs a certificate with a trust setting and the expected outcome. The
// server must have started before its url() is used, because the port is known only then.
QString CertificateFixture(const char* name) { return QStringLiteral(DN_PANEL_TEST_DATA "/") + QLatin1String(name); }

// An https server on 127.0.0.1 that answers every request with one page.
class TlsPageServer {
public:
  bool start(const char* certificate, const char* key) {
    QFile keyFile(CertificateFixture(key));
    if (!keyFile.open(QIODevice::ReadOnly)) return false;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // fromPath gives an empty list for a missing or unreadable file, so that is tested here rather
    // than showing up later as a failed handshake.
    const QList<QSslCertificate> chain = QSslCertificate::fromPath(CertificateFixture(certificate));
    if (chain.isEmpty()) return false;
    configuration.setLocalCertificateChain(chain);
    configuration.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Ec));
    // The server asks the browser for no certificate; only the browser's check of the server is
    // under test.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    server_.setSslConfiguration(configuration);
    QObject::connect(&server_, &QTcpServer::pendingConnectionAvailable, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
          if (!socket->readAll().contains("\r\n\r\n")) return;
          // Content-Length counts the body's bytes: 12 for the opening tags, 11 for "secure page"
          // and 14 for the closing tags make 37. Change it together with the text.
          socket->write(
              "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 37\r\nConnection: close\r\n\r\n"
              "<html><body>secure page</body></html>");
          socket->disconnectFromHost();
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
    // Port 0 lets the system pick a free port, which url() reads back.
    return server_.listen(QHostAddress::LocalHost, 0);
  }
  QUrl url() const { return QUrl(QStringLiteral("https://127.0.0.1:%1/page.html").arg(server_.serverPort())); }

private:
  QSslServer server_;
};

struct CertificateCase {
  const char* name;
  const char* certificate;
  const char* key;
  bool trustTestCa;
  bool loads;
};

class PageCertificateTest : public BridgeFixture, public ::testing::WithParamInterface<CertificateCase> {};

TEST_P(PageCertificateTest, LoadsOnlyWhatVerifies) {
  const CertificateCase& c = GetParam();
  if (c.trustTestCa) trustedCaFile = CertificateFixture("ca.pem");
  makeBridge();
  fcBrowser browser(nullptr, programFolder(), bridge.get());
  TlsPageServer server;
  ASSERT_TRUE(server.start(c.certificate, c.key));

  QEventLoop loop;
  bool finished = false;
  // The load's result is ignored, since a refused load finishes too; finished only tells a
  // finished load from the timeout below.
  QObject::connect(browser.GetWebView(), &QWebEngineView::loadFinished, &loop, [&](bool) {
    finished = true;
    loop.quit();
  });
  QTimer::singleShot(30000, &loop, &QEventLoop::quit);
  browser.LoadUrl(server.url());
  loop.exec();
  ASSERT_TRUE(finished);

  QString text;
  QEventLoop read;
  browser.GetWebView()->page()->runJavaScript(QStringLiteral("document.body ? document.body.textContent : ''"),
                                              [&](const QVariant& v) {
                                                text = v.toString();
                                                read.quit();
                                              });
  QTimer::singleShot(10000, &read, &QEventLoop::quit);
  read.exec();
  // Compares two booleans: a refused page yields some other text, so false meets loads == false.
  // The text's start is printed on a mismatch.
  EXPECT_EQ(text == u"secure page", c.loads) << text.left(80).toStdString();
}

// The second case shows that adding an authority does not turn verification off: self.pem stays
// refused while leaf.pem loads. Names become test name suffixes, so they must be unique and free
// of blanks.
INSTANTIATE_TEST_SUITE_P(
    Certificates, PageCertificateTest,
    ::testing::Values(CertificateCase{"SelfSignedIsRefused", "self.pem", "self.key", false, false},
                      CertificateCase{"SelfSignedStaysRefusedWithTheTestCa", "self.pem", "self.key", true, false},
                      CertificateCase{"UnknownAuthorityIsRefused", "leaf.pem", "leaf.key", false, false},
                      CertificateCase{"TrustedTestCaLoads", "leaf.pem", "leaf.key", true, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zp::webpanel::test
