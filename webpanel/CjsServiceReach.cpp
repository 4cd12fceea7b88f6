#include "webpanel/CjsServiceReach.h"

#include "webpanel/jsinterop.h"

#include <QtCore/QUrl>
#include <QtNetwork/QTcpSocket>

namespace zp {
inline namespace webpanel {

bool CjsServiceAnswers(jsinterop& bridge) {
  if (!bridge.CheckInternetQuickly(false)) return false;
  const QUrl site(bridge.GetWebSettings().siteHost);
  if (site.host().isEmpty()) return false;
  QTcpSocket socket;
  socket.connectToHost(site.host(), static_cast<quint16>(site.port(site.scheme() == u"http" ? 80 : 443)));
  return socket.waitForConnected(2000);
}

}  // namespace webpanel
}  // namespace zp
