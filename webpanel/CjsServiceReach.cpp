#include "webpanel/CjsServiceReach.h"

#include "webpanel/CjsInternetStatus.h"
#include "webpanel/jsinterop.h"

#include <QtCore/QUrl>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpSocket>

namespace zp {
inline namespace webpanel {

namespace {
bool HostAccepts(const QUrl& address) {
  if (address.host().isEmpty()) return false;
  QTcpSocket socket;
  socket.connectToHost(address.host(), static_cast<quint16>(address.port(address.scheme() == u"http" ? 80 : 443)));
  return socket.waitForConnected(2000);
}
}  // namespace

bool CjsServiceAnswers(jsinterop& bridge) {
  return bridge.CheckInternetQuickly(false) && HostAccepts(QUrl(bridge.GetWebSettings().siteHost));
}

bool CjsHostAnswers(const QUrl& address) {
  const QString host = address.host();
  const bool local = host.compare(u"localhost", Qt::CaseInsensitive) == 0 || QHostAddress(host).isLoopback();
  return (local || CjsInternetStatus::IsConnected()) && HostAccepts(address);
}

}  // namespace webpanel
}  // namespace zp
