// An HTTP proxy of a test's own on 127.0.0.1, run in a thread of its own (the
// bridge's sign-in waits for the sign-in program without taking events): it
// records the head of each request it is sent first on a connection and then
// either forwards the request to the host it names (a CONNECT is tunnelled)
// or refuses it with 403. With a login set, a request that does not carry it
// is answered 407 first, on the same connection. A route sends the requests
// for a host name to another host and port (a name only the proxy knows).
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QMutex>
#include <QtCore/QMutexLocker>
#include <QtCore/QSemaphore>
#include <QtCore/QStringList>
#include <QtCore/QThread>
#include <QtCore/QUrl>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <utility>

namespace zp::test {

class TestHttpProxy : public QThread {
public:
  enum class Mode { forward, refuse };
  // A request as the proxy saw it: its request line and its
  // Proxy-Authorization value ("" without one).
  struct Seen {
    QString line;
    QByteArray authorization;
  };

  explicit TestHttpProxy(Mode mode, const QByteArray& login = {}, const QByteArray& password = {})
      : m_mode(mode), m_expected(login.isEmpty() ? QByteArray() : "Basic " + (login + ':' + password).toBase64()) {
    start();
    m_ready.acquire();
  }
  ~TestHttpProxy() override {
    quit();
    wait();
  }
  TestHttpProxy(const TestHttpProxy&) = delete;
  TestHttpProxy& operator=(const TestHttpProxy&) = delete;

  quint16 port() const { return m_port; }
  // The requests for host (any port) go to toHost:toPort.
  void route(const QString& host, const QString& toHost, quint16 toPort) {
    QMutexLocker lock(&m_mutex);
    m_routes.insert(host.toLower(), {toHost, toPort});
  }
  QList<Seen> seen() const {
    QMutexLocker lock(&m_mutex);
    return m_seen;
  }
  // Whether a request line the proxy saw starts with prefix.
  bool sawRequestStartingWith(const QString& prefix) const {
    for (const Seen& s : seen())
      if (s.line.startsWith(prefix)) return true;
    return false;
  }

protected:
  void run() override {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    m_port = server.serverPort();
    QObject::connect(&server, &QTcpServer::newConnection, &server, [this, &server] {
      while (QTcpSocket* client = server.nextPendingConnection())
        serve(client);
    });
    m_ready.release();
    exec();
  }

private:
  void serve(QTcpSocket* client) {
    auto* pending = new QByteArray;
    auto* upstream = new QTcpSocket(client);
    QObject::connect(client, &QObject::destroyed, [pending] { delete pending; });
    QObject::connect(client, &QTcpSocket::disconnected, client, [client, upstream] {
      upstream->disconnectFromHost();
      client->deleteLater();
    });
    QObject::connect(upstream, &QTcpSocket::readyRead, client,
                     [client, upstream] { client->write(upstream->readAll()); });
    QObject::connect(upstream, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
    QObject::connect(upstream, &QTcpSocket::errorOccurred, client,
                     [client](QAbstractSocket::SocketError) { client->disconnectFromHost(); });
    QObject::connect(client, &QTcpSocket::readyRead, client, [this, client, upstream, pending] {
      if (upstream->state() != QAbstractSocket::UnconnectedState) {
        upstream->write(client->readAll());
        return;
      }
      pending->append(client->readAll());
      for (qsizetype end = pending->indexOf("\r\n\r\n"); end >= 0; end = pending->indexOf("\r\n\r\n")) {
        const QByteArray head = pending->left(end);
        const QList<QByteArray> lines = head.split('\n');
        QByteArray authorization;
        for (const QByteArray& line : lines)
          if (line.toLower().startsWith("proxy-authorization:")) authorization = line.mid(20).trimmed();
        const QByteArray requestLine = lines.value(0).trimmed();
        {
          QMutexLocker lock(&m_mutex);
          m_seen.push_back({QString::fromLatin1(requestLine), authorization});
        }
        if (!m_expected.isEmpty() && authorization != m_expected) {
          pending->remove(0, end + 4);
          client->write(
              "HTTP/1.1 407 Proxy Authentication Required\r\n"
              "Proxy-Authenticate: Basic realm=\"test\"\r\nContent-Length: 0\r\n\r\n");
          continue;
        }
        if (m_mode == Mode::refuse) {
          client->write("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
          client->disconnectFromHost();
          return;
        }
        const QList<QByteArray> parts = requestLine.split(' ');
        const bool tunnel = parts.value(0) == "CONNECT";
        const QUrl target(tunnel ? QStringLiteral("//") + QString::fromLatin1(parts.value(1))
                                 : QString::fromLatin1(parts.value(1)));
        if (target.host().isEmpty()) {
          client->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
          client->disconnectFromHost();
          return;
        }
        if (tunnel) {
          pending->remove(0, end + 4);
          QObject::connect(upstream, &QTcpSocket::connected, client,
                           [client] { client->write("HTTP/1.1 200 Connection established\r\n\r\n"); });
        }
        // Written while connecting, the bytes go out once connected; from
        // now on the connection is passed through as it is.
        std::pair<QString, quint16> to{target.host(), static_cast<quint16>(target.port(tunnel ? 443 : 80))};
        {
          QMutexLocker lock(&m_mutex);
          to = m_routes.value(target.host().toLower(), to);
        }
        upstream->connectToHost(to.first, to.second);
        upstream->write(*pending);
        pending->clear();
        return;
      }
    });
  }

  const Mode m_mode;
  const QByteArray m_expected;
  QSemaphore m_ready;
  quint16 m_port = 0;
  mutable QMutex m_mutex;
  QList<Seen> m_seen;
  QMap<QString, std::pair<QString, quint16>> m_routes;
};

}  // namespace zp::test
