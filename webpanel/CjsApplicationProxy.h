// The application-wide proxy the web panel sets from the preferences before
// anything goes on the network; every network access that sets no proxy of
// its own (the panel's page loads among them) uses it.
#pragma once

#include "preferences/CdnPreferences.h"

#include <QtNetwork/QNetworkProxy>

class QNetworkReply;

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
// Why a request that got no HTTP answer failed, as a clause ("the proxy
// host:port could not be found"): a proxy's error, and through an HTTP proxy
// (the only host the request connects to) a failure to connect, names the
// proxy; anything else is the reply's own error text. proxy: the one the
// request was sent with (DefaultProxy: the application's).
QString CjsTransferFailure(const QNetworkReply& reply, const QNetworkProxy& proxy);
// True when CjsTransferFailure names the proxy: the request failed there.
bool CjsFailedAtProxy(const QNetworkReply& reply, const QNetworkProxy& proxy);

// A proxy's failure, as a clause in CjsTransferFailure's words ("the proxy
// host:port could not be found").
enum class CjsProxyFailure { notFound, refused, closed, timedOut, login };
QString CjsProxyFailureText(CjsProxyFailure failure, const QNetworkProxy& proxy);

}  // namespace webpanel
}  // namespace zp
