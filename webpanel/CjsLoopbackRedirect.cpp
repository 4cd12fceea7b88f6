#include "webpanel/CjsLoopbackRedirect.h"

#include <QtCore/QFile>
#include <QtCore/QRandomGenerator>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpSocket>

#include <unistd.h>

namespace zp {
inline namespace webpanel {

namespace {
// A request head longer than this is no browser's.
constexpr qsizetype kMaxRequestHead = 16 * 1024;

QByteArray RandomPath() {
  static const char digits[] = "0123456789abcdef";
  QByteArray path("/");
  for (int i = 0; i < 32; ++i)
    path += digits[QRandomGenerator::system()->bounded(16)];
  return path;
}

// "0100007F:1F90" gives 0x1F90; -1 when there is no port.
long PortOf(const QByteArray& address) {
  const qsizetype colon = address.lastIndexOf(':');
  bool ok = false;
  const long port = colon < 0 ? -1 : address.mid(colon + 1).toLong(&ok, 16);
  return ok ? port : -1;
}
}  // namespace

long CjsLoopbackConnectionUid(quint16 localPort, quint16 remotePort) {
  // The kernel lists the table a page at a time; connections that open and
  // close meanwhile can shift a row past the page boundary, so a row missed
  // in one pass is looked for in another before the connection counts as
  // nobody's.
  for (int pass = 0; pass < 4; ++pass) {
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly)) return -1;
    const QList<QByteArray> rows = table.readAll().split('\n');
    for (qsizetype i = 1; i < rows.size(); ++i) {  // row 0 is the heading
      // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid ...
      const QList<QByteArray> fields = rows[i].simplified().split(' ');
      if (fields.size() < 8) continue;
      if (PortOf(fields[1]) != localPort || PortOf(fields[2]) != remotePort) continue;
      bool ok = false;
      const long uid = fields[7].toLong(&ok);
      return ok ? uid : -1;
    }
  }
  return -1;
}

CjsLoopbackRedirect::CjsLoopbackRedirect(QObject* parent) : QObject(parent) {
  m_lifetime.setSingleShot(true);
  connect(&m_lifetime, &QTimer::timeout, this, &CjsLoopbackRedirect::Finish);
  connect(&m_server, &QTcpServer::newConnection, this, [this] {
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
      socket->setParent(this);
      connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Read(socket); });
      connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
  });
}

CjsLoopbackRedirect::~CjsLoopbackRedirect() = default;

QUrl CjsLoopbackRedirect::Start(const QUrl& target, int lifetimeMs) {
  if (!target.isValid() || !m_server.listen(QHostAddress::LocalHost, 0)) return QUrl();
  m_target = target;
  m_path = RandomPath();
  m_lifetime.start(lifetimeMs);
  return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()) + QString::fromLatin1(m_path));
}

void CjsLoopbackRedirect::Read(QTcpSocket* socket) {
  if (m_served || socket->property("answered").toBool()) return;
  QByteArray head = socket->property("head").toByteArray() + socket->readAll();
  if (!head.contains("\r\n\r\n") && head.size() <= kMaxRequestHead) {
    socket->setProperty("head", head);
    return;
  }
  socket->setProperty("answered", true);
  const QList<QByteArray> line = head.left(head.indexOf("\r\n")).split(' ');
  // Only this user's programs (the browser it started) are sent on: another
  // user who read the address from the command line gets nothing.
  const bool wanted =
      line.size() == 3 && line[0] == "GET" && line[1] == m_path &&
      CjsLoopbackConnectionUid(socket->peerPort(), socket->localPort()) == static_cast<long>(::geteuid());
  if (wanted) {
    m_served = true;
    m_server.close();
    socket->write("HTTP/1.1 303 See Other\r\nLocation: " + m_target.toEncoded() +
                  "\r\nCache-Control: no-store\r\nReferrer-Policy: no-referrer\r\nContent-Length: 0\r\n"
                  "Connection: close\r\n\r\n");
    connect(socket, &QTcpSocket::disconnected, this, &CjsLoopbackRedirect::Finish);
  } else {
    socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  }
  socket->disconnectFromHost();
}

void CjsLoopbackRedirect::Finish() {
  m_lifetime.stop();
  m_server.close();
  deleteLater();
}

}  // namespace webpanel
}  // namespace zp
