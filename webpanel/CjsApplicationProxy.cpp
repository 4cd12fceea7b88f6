/*
 * Turns the proxy preferences into Qt's application-wide proxy and words the failures of requests
 * sent through a proxy. CjsTransferFailure and CjsFailedAtProxy both resolve the proxy with
 * UsedProxy and classify the reply with ProxyReason, so the text names the proxy exactly when the
 * flag is true. CjsProxyFailureText builds the same clauses from an enum value, with no reply
 * needed.
 */
#include "webpanel/CjsApplicationProxy.h"

#include <QtCore/QCoreApplication>
#include <QtNetwork/QNetworkReply>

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
  // Written only on success: when the result is false, the caller's proxy keeps its old value.
  out = proxy;
  return true;
}

void CjsApplyApplicationProxy(const CdnPreferences& preferences) {
  QNetworkProxy proxy;
  if (CjsApplicationProxyFor(preferences, proxy)) QNetworkProxy::setApplicationProxy(proxy);
}

namespace {

// QT_TRANSLATE_NOOP only marks these texts for extraction; ProxyClause translates them on each
// call. The context "jsinterop" must be the same in both places or the lookup finds no
// translation.
const char* const kNotFound = QT_TRANSLATE_NOOP("jsinterop", "the proxy %1 could not be found");
const char* const kRefused = QT_TRANSLATE_NOOP("jsinterop", "the proxy %1 refused the connection");
const char* const kClosed = QT_TRANSLATE_NOOP("jsinterop", "the proxy %1 closed the connection");
const char* const kTimeout = QT_TRANSLATE_NOOP("jsinterop", "the proxy %1 did not answer in time");
const char* const kLogin = QT_TRANSLATE_NOOP("jsinterop", "the proxy %1 did not accept the login and password");

// For kRefused with host "localhost" and port 3128 the untranslated result is "the proxy
// localhost:3128 refused the connection".
QString ProxyClause(const char* reason, const QNetworkProxy& proxy) {
  return QCoreApplication::translate("jsinterop", reason)
      .arg(proxy.hostName() + QLatin1Char(':') + QString::number(proxy.port()));
}

}  // namespace

QString CjsProxyFailureText(CjsProxyFailure failure, const QNetworkProxy& proxy) {
  const char* reason = kLogin;
  switch (failure) {
    case CjsProxyFailure::notFound: reason = kNotFound; break;
    case CjsProxyFailure::refused: reason = kRefused; break;
    case CjsProxyFailure::closed: reason = kClosed; break;
    case CjsProxyFailure::timedOut: reason = kTimeout; break;
    case CjsProxyFailure::login: reason = kLogin; break;
  }
  return ProxyClause(reason, proxy);
}

namespace {

QNetworkProxy UsedProxy(const QNetworkProxy& proxy) {
  // DefaultProxy is a placeholder without a host to name, so the application proxy takes its
  // place. It is read at the time of this call, not when the request was sent.
  return proxy.type() == QNetworkProxy::DefaultProxy ? QNetworkProxy::applicationProxy() : proxy;
}

// The proxy's clause of the reply's failure; null when it did not fail there.
const char* ProxyReason(const QNetworkReply& reply, const QNetworkProxy& used) {
  const bool http = used.type() == QNetworkProxy::HttpProxy || used.type() == QNetworkProxy::HttpCachingProxy;
  // SOCKS5 passes this test for the proxy's own error codes only; the plain connection errors
  // below may then concern the target host. ConnectionRefusedError thus gives kRefused through an
  // HTTP proxy but null through SOCKS5.
  if (!http && used.type() != QNetworkProxy::Socks5Proxy) return nullptr;
  const char* reason = nullptr;
  switch (reply.error()) {
    case QNetworkReply::ProxyNotFoundError: reason = kNotFound; break;
    case QNetworkReply::ProxyConnectionRefusedError: reason = kRefused; break;
    case QNetworkReply::ProxyConnectionClosedError: reason = kClosed; break;
    case QNetworkReply::ProxyTimeoutError: reason = kTimeout; break;
    case QNetworkReply::ProxyAuthenticationRequiredError: reason = kLogin; break;
    // The connection's own errors: through an HTTP proxy it is the only host
    // connected to, whatever host the reply's text names.
    case QNetworkReply::HostNotFoundError: reason = http ? kNotFound : nullptr; break;
    case QNetworkReply::ConnectionRefusedError: reason = http ? kRefused : nullptr; break;
    case QNetworkReply::RemoteHostClosedError: reason = http ? kClosed : nullptr; break;
    case QNetworkReply::TimeoutError: reason = http ? kTimeout : nullptr; break;
    default: break;
  }
  return reason;
}

}  // namespace

QString CjsTransferFailure(const QNetworkReply& reply, const QNetworkProxy& proxy) {
  const QNetworkProxy used = UsedProxy(proxy);
  const char* reason = ProxyReason(reply, used);
  if (!reason) return reply.errorString();
  // Names the resolved proxy, since the one passed in may be the placeholder.
  return ProxyClause(reason, used);
}

bool CjsFailedAtProxy(const QNetworkReply& reply, const QNetworkProxy& proxy) {
  return ProxyReason(reply, UsedProxy(proxy)) != nullptr;
}

}  // namespace webpanel
}  // namespace zp
