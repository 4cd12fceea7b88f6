#include "cloud/storage/CkvSystemProxy.h"

#include <QtNetwork/QNetworkProxy>
#include <QtNetwork/QNetworkProxyFactory>
#include <QtNetwork/QNetworkProxyQuery>
#include <QtCore/QUrl>

#include <cstdlib>

namespace zp {
inline namespace storage {

namespace cloud {

namespace {
// The variable in lower case, else in upper case; empty when neither is set.
std::string environment(const char* lower, const char* upper) {
  for (const char* name : {lower, upper})
    if (const char* value = std::getenv(name); value && *value) return value;
  return std::string();
}
}  // namespace

bool CkvSystemProxy::ReadUserConfig(CkvProxyConfig& config) {
  const std::string http = environment("http_proxy", "HTTP_PROXY");
  const std::string https = environment("https_proxy", "HTTPS_PROXY");
  const std::string bypass = environment("no_proxy", "NO_PROXY");
  if (http.empty() && https.empty() && bypass.empty()) return false;
  std::string list;
  if (!http.empty()) list = "http=" + http;
  if (!https.empty()) {
    if (!list.empty()) list += ';';
    list.append("https=").append(https);
  }
  config.autoConfigUrl.clear();
  config.proxyList = list;
  config.bypassList = bypass;
  return true;
}

bool CkvSystemProxy::DiscoverProxyForUrl(const std::string& url, const std::string&, std::string& proxyList,
                                         std::string&) {
  // Qt asks the desktop's settings (and the environment) for this URL; the bypass
  // rules are already applied to the answer, so no bypass list comes back.
  const QList<QNetworkProxy> proxies =
      QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(QUrl(QString::fromStdString(url))));
  for (const QNetworkProxy& proxy : proxies) {
    const std::string address = proxy.hostName().toStdString() + ":" + std::to_string(proxy.port());
    if (proxy.type() == QNetworkProxy::HttpProxy && !proxy.hostName().isEmpty()) {
      proxyList = address;
      return true;
    }
    if (proxy.type() == QNetworkProxy::Socks5Proxy && !proxy.hostName().isEmpty()) {
      proxyList = "socks5://" + address;
      return true;
    }
  }
  return false;
}

std::string ProxyFromProxyList(const std::string& proxyList) {
  static constexpr std::string_view kHttp = "http=";
  const auto start = proxyList.find(kHttp);
  if (start == std::string::npos) return proxyList;
  const auto from = start + kHttp.size();
  const auto end = proxyList.find(';', from);
  return proxyList.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

}  // namespace cloud

}  // namespace storage
}  // namespace zp
