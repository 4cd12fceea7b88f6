// What the tests of the proxy rule share, in the web panel's tests and in the
// wizard's: a port nobody listens on, and the proxy of a preference set.
#pragma once

#include "preferences/CdnPreferences.h"

#include <QtCore/QString>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpServer>

namespace zp::test {

// A port on this machine that nothing listens on.
inline quint16 ClosedPort() {
  QTcpServer server;
  if (!server.listen(QHostAddress::LocalHost)) return 9;
  const quint16 port = server.serverPort();
  server.close();
  return port;
}

// The proxy of preferences: host:port, none for an empty host.
inline void SetProxy(CdnPreferences& preferences, const QString& host, quint16 port) {
  preferences.SetProxyServer(!host.isEmpty());
  preferences.SetProxyServerAddress(CdnString(host));
  preferences.SetProxyServerPort(port);
}

}  // namespace zp::test
