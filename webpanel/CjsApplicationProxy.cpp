#include "webpanel/CjsApplicationProxy.h"

namespace zp {
inline namespace webpanel {

bool CjsApplicationProxyFor(const CdnPreferences& preferences, QNetworkProxy& out) {
  QNetworkProxy proxy;
  if (preferences.GetProxyServer()) {
    proxy.setType(QNetworkProxy::HttpProxy);
    proxy.setHostName(preferences.GetProxyServerAddress().ToQString());
    proxy.setPort(static_cast<quint16>(preferences.GetProxyServerPort()));
  }
  if (preferences.GetProxyAuthentication()) {
    proxy.setUser(preferences.GetProxyLogin().ToQString());
    proxy.setPassword(preferences.GetProxyPasswd().ToQString());
  } else if (!preferences.GetProxyServer()) {
    return false;
  }
  out = proxy;
  return true;
}

void CjsApplyApplicationProxy(const CdnPreferences& preferences) {
  QNetworkProxy proxy;
  if (CjsApplicationProxyFor(preferences, proxy)) QNetworkProxy::setApplicationProxy(proxy);
}

}  // namespace webpanel
}  // namespace zp
