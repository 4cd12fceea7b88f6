// CjsLoopbackRedirect: hands the system browser an address that carries
// secrets (the session of the premium page's transfer) without writing them
// on a command line, where every user of the machine could read them (the
// browser is started with the address as its argument). The browser is given
// a one-time address on 127.0.0.1 instead; its request, when it comes from a
// program of this user, is answered with a redirect to the real address.
// GUI thread only.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtNetwork/QTcpServer>

class QTcpSocket;

namespace zp {
inline namespace webpanel {

class CjsLoopbackRedirect : public QObject {
  Q_OBJECT

public:
  explicit CjsLoopbackRedirect(QObject* parent);
  ~CjsLoopbackRedirect() override;

  // Listens on 127.0.0.1 for the returned address (a random path) and answers
  // its first request from a program of this user with "303 See Other" to
  // target; any other request is answered "404 Not Found". Ends, and deletes
  // itself, once the redirect was given or lifetimeMs passed. An invalid URL
  // when it cannot listen (nothing is left then: the caller deletes it).
  QUrl Start(const QUrl& target, int lifetimeMs);

private:
  void Read(QTcpSocket* socket);
  void Finish();

  QTcpServer m_server;
  QTimer m_lifetime;
  QUrl m_target;
  QByteArray m_path;
  bool m_served = false;
};

// The user id of the program holding the TCP connection from 127.0.0.1 at
// localPort to 127.0.0.1 at remotePort, as the system's connection table
// (/proc/net/tcp) names it; -1 when the table does not hold it.
long CjsLoopbackConnectionUid(quint16 localPort, quint16 remotePort);

}  // namespace webpanel
}  // namespace zp
