// The application-wide proxy the web panel sets from the preferences before
// anything goes on the network; every network access that sets no proxy of
// its own (the panel's page loads among them) uses it.
#pragma once

#include "preferences/CdnPreferences.h"

#include <QtNetwork/QNetworkProxy>

namespace zp {
inline namespace webpanel {

// The proxy the preferences ask for, in out; false when they ask for none
// (the application proxy is then left alone). With ProxyServer an HTTP proxy
// of ProxyServerAddress:ProxyServerPort; with ProxyAuthentication the proxy
// carries ProxyLogin and ProxyPasswd (without ProxyServer a proxy of the
// default type with the credentials only).
bool CjsApplicationProxyFor(const CdnPreferences& preferences, QNetworkProxy& out);
// Sets the application proxy from the preferences (see above).
void CjsApplyApplicationProxy(const CdnPreferences& preferences);

}  // namespace webpanel
}  // namespace zp
