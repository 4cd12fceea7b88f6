#pragma once
// The desktop's proxy configuration and automatic proxy discovery, in the place of the
// platform's per-user proxy settings and discovery service. The user's configuration
// comes from the environment (http_proxy, https_proxy, no_proxy, in either letter
// case); discovery asks Qt's system proxy query (which also reads the desktop's proxy
// settings). Nothing here reports a failure: what cannot be read is simply absent.

#include <string>

namespace zp {
inline namespace storage {

namespace cloud {

// The current user's proxy configuration.
struct CkvProxyConfig {
  std::string autoConfigUrl;  // address of a configuration script; empty: none
  std::string proxyList;      // "http=host:port;https=host:port" or one proxy for all
  std::string bypassList;     // hosts reached without the proxy, as configured
};

class CkvSystemProxy {
public:
  virtual ~CkvSystemProxy() = default;

  // Fills config; false when no configuration could be read (config untouched).
  virtual bool ReadUserConfig(CkvProxyConfig& config);
  // The proxy for url as discovered automatically (scriptAddress: the configuration
  // script to use, may be empty). True with the proxy list and bypass list when a
  // proxy was found; false, leaving both untouched, when none was.
  virtual bool DiscoverProxyForUrl(const std::string& url, const std::string& scriptAddress, std::string& proxyList,
                                   std::string& bypassList);
};

// The proxy of a proxy list: the text behind "http=" up to the next ";" or the end,
// or, when the list has no "http=", the whole list.
std::string ProxyFromProxyList(const std::string& proxyList);

}  // namespace cloud

}  // namespace storage
}  // namespace zp
