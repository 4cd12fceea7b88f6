// A stand-in of the video service for tests: sign-in, upload and favourites
// endpoints on one loopback TLS listener, with a test certificate authority
// made by the openssl program. Shared by the upload client's tests and the
// dialogs that publish through it.
#pragma once

#include "processing/CkvVexholmYoutubeUpload.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrlQuery>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslConfiguration>
#include <QtNetwork/QSslKey>
#include <QtNetwork/QSslServer>
#include <QtNetwork/QSslSocket>

#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace zp::storage::cloud::video_service_standin {

// The sign-in answer hands out this token and the upload endpoint demands it back in the
// Authorization header, which ties the two requests together.
inline constexpr const char* kToken = "DQAAAHoAAAB-token";
// Serves both sides: settings() gives it to the client as the address to look for, and the
// upload's answer puts it in front of the video id.
inline constexpr const char* kWatch = "http://www.videoservice.example/watch?v=";

inline bool WaitUntil(const std::function<bool()>& done, int milliseconds = 10000) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < milliseconds)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

// A test certificate authority and a certificate for 127.0.0.1 signed by it,
// made once per run with the openssl program.
struct TestCertificates {
  // Removed together with the object, so the files last as long as the certificates are in use.
  // The paths stay empty and ok stays false when openssl is not found or the folder cannot be
  // made.
  QTemporaryDir dir;
  QString caFile, certFile, keyFile;
  bool ok = false;

  TestCertificates() {
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty() || !dir.isValid()) return;
    const QString d = dir.path() + QLatin1Char('/');
    caFile = d + "ca.pem";
    certFile = d + "server.pem";
    keyFile = d + "server.key";
    QFile ext(d + "san.ext");
    ext.open(QIODevice::WriteOnly);
    // The address is listed as an IP alternative name, where TLS clients look when they connect to
    // an address and not to a host name.
    ext.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n");
    ext.close();
    // True only if the program ended by itself within a minute with exit code 0. A program that
    // could not be started makes waitForFinished() false as well.
    const auto run = [&](const QStringList& args) {
      QProcess p;
      p.start(openssl, args);
      return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    };
    // The order matters: first the authority's key and certificate, then the server's key and
    // request, then the signing, which needs files from both. The first failure stops the chain.
    // The keys are left without a passphrase (-nodes), so the constructor below can load the
    // server's without asking for one.
    ok = run({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", d + "ca.key", "-out", caFile, "-days", "2",
              "-subj", "/CN=Video Test CA"}) &&
         run({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", keyFile, "-out", d + "server.csr", "-subj",
              "/CN=127.0.0.1"}) &&
         run({"x509", "-req", "-in", d + "server.csr", "-CA", caFile, "-CAkey", d + "ca.key", "-CAcreateserial", "-out",
              certFile, "-days", "2", "-extfile", d + "san.ext"});
  }
};

inline TestCertificates& Certificates() {
  static TestCertificates certificates;
  return certificates;
}

// The video service's three endpoints on one TLS listener.
class VideoServiceStandIn : public QObject {
public:
  struct Request {
    QByteArray method, path;
    std::map<QByteArray, QByteArray> headers;  // names in lower case
    QByteArray body;
  };
  struct Reply {
    int status = 200;
    QByteArray body;
  };

  QString account = QStringLiteral("maker@example.org");
  QString password;
  bool failUpload = false;
  bool holdUploads = false;  // the upload's reply waits for release()
  // In order of arrival, including requests that were redirected or refused, so tests can count
  // attempts and look at the latest with back().
  QList<Request> requests;
  std::map<QByteArray, QUrl> redirects;  // request path: answered redirectStatus to this address
  int redirectStatus = 307;

  explicit VideoServiceStandIn(const TestCertificates& certificates) {
    QFile certFile(certificates.certFile), keyFile(certificates.keyFile);
    certFile.open(QIODevice::ReadOnly);
    keyFile.open(QIODevice::ReadOnly);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(&certFile, QSsl::Pem));
    tls.setPrivateKey(QSslKey(&keyFile, QSsl::Rsa, QSsl::Pem));
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    server_.setSslConfiguration(tls);
    QObject::connect(&server_, &QTcpServer::pendingConnectionAvailable, this, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection())
        QObject::connect(socket, &QIODevice::readyRead, this, [this, socket] { read(socket); });
    });
    server_.listen(QHostAddress::LocalHost, 0);
  }

  QUrl address(const char* path) const {
    return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(server_.serverPort()).arg(QLatin1String(path)));
  }
  // Starts from the program's defaults, so the developer key stays the built-in one. Without the
  // test authority the client has no ground to accept the certificate, and the connection fails
  // during the TLS handshake.
  zp::CkvVideoServiceSettings settings(bool trustTestAuthority = true) const {
    zp::CkvVideoServiceSettings s = zp::CkvVideoServiceSettings::Defaults();
    s.signInAddress = address("/accounts/ClientLogin");
    s.uploadAddress = address("/feeds/api/users/default/uploads");
    s.apiAddress = address("/feeds/api/users/default/favorites");
    s.watchAddress = QString::fromLatin1(kWatch);
    if (trustTestAuthority) s.certificateAuthorities = Certificates().caFile;
    return s;
  }
  // Compares the end of the path, so "/uploads" also counts
  // "/moved/feeds/api/users/default/uploads": a followed redirect counts twice.
  int count(const QByteArray& pathEnd) const {
    int n = 0;
    for (const Request& r : requests)
      n += r.path.endsWith(pathEnd) ? 1 : 0;
    return n;
  }
  void release() {
    for (auto& [socket, reply] : held_)
      respond(socket, reply);
    held_.clear();
  }
  bool holding() const { return !held_.empty(); }

private:
  // Runs on each arrival of data and returns early until the request is complete; the part
  // received so far waits in buffers_. With a Content-Length of 10 and 4 body bytes present it
  // returns and goes on at the next readyRead.
  void read(QTcpSocket* socket) {
    QByteArray& buffer = buffers_[socket];
    buffer += socket->readAll();
    const int headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) return;
    Request request;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.path = first.value(1);
    for (int i = 1; i < lines.size(); ++i) {
      const int colon = lines[i].indexOf(':');
      // Cuts at the first colon only, so a Host value keeps its port.
      if (colon > 0) request.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
    }
    // A request without the header yields an empty value, read as 0, and is complete as soon as
    // the blank line has arrived.
    const qint64 length = request.headers["content-length"].toLongLong();
    if (buffer.size() - headerEnd - 4 < length) return;
    request.body = buffer.mid(headerEnd + 4, int(length));
    // Ends the life of the text that buffer refers to, so the body has to be copied before this
    // line.
    buffers_.erase(socket);
    requests.append(request);
    // Matches the full path, and comes before any check of password or token.
    if (const auto to = redirects.find(request.path); to != redirects.end()) {
      socket->write("HTTP/1.1 " + QByteArray::number(redirectStatus) + " Moved\r\nLocation: " + to->second.toEncoded() +
                    "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      socket->disconnectFromHost();
      return;
    }
    const Reply reply = answer(request);
    // The answer is already worked out at this point; a later change of failUpload does not alter
    // a held reply.
    if (holdUploads && request.path.endsWith("/uploads"))
      held_.emplace_back(socket, reply);
    else
      respond(socket, reply);
  }

  Reply answer(const Request& request) {
    if (request.path.endsWith("/ClientLogin")) {
      // The form is split at "&" and "=" before its values are decoded, so a password holding such
      // characters matches only if the client escaped them.
      const QUrlQuery form{QString::fromLatin1(request.body)};
      const bool match = form.queryItemValue(QStringLiteral("Email"), QUrl::FullyDecoded) == account &&
                         form.queryItemValue(QStringLiteral("Passwd"), QUrl::FullyDecoded) == password &&
                         form.queryItemValue(QStringLiteral("service")) == QLatin1String("youtube");
      if (!match) return {403, "Error=BadAuthentication\n"};
      return {200, QByteArray("SID=s1\nLSID=l1\nAuth=") + kToken + "\n"};
    }
    if (request.path.endsWith("/uploads")) {
      if (failUpload || request.headers.at("authorization") != QByteArray("GoogleLogin auth=") + kToken)
        return {500, "failed"};
      // The id is followed by an escaped "&amp;feature=…", which the client has to cut off to
      // arrive at Zx9_aB3.
      return {201, QByteArray("<entry><link rel='alternate' href='") + kWatch +
                       "Zx9_aB3&amp;feature=youtube_gdata'/></entry>"};
    }
    return {404, {}};
  }

  // The connection is closed after each reply, so a socket carries a single request;
  // disconnectFromHost() still sends the pending bytes first.
  static void respond(QTcpSocket* socket, const Reply& reply) {
    QByteArray text = "HTTP/1.1 " + QByteArray::number(reply.status) + (reply.status < 400 ? " OK" : " Error") +
                      "\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(reply.body.size()) +
                      "\r\nConnection: close\r\n\r\n" + reply.body;
    socket->write(text);
    socket->disconnectFromHost();
  }

  QSslServer server_;
  std::map<QTcpSocket*, QByteArray> buffers_;
  std::vector<std::pair<QTcpSocket*, Reply>> held_;
};

}  // namespace zp::storage::cloud::video_service_standin
