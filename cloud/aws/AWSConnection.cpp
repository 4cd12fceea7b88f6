/*
 * Sets up one libcurl easy handle for requests to a host and releases it with the object. The
 * constructor settles host, port and scheme first, then creates the handle and puts the proxy and
 * transport options on it. If libcurl gives no handle, construction still completes and curlHandle
 * stays null. A counter tells the caller when thirty requests have been counted.
 */
#include "cloud/aws/AWSConnection.h"

#include <cstring>

namespace zp {
inline namespace storage {

namespace aws {

namespace {
// Absent keys leave libcurl's defaults in place. libcurl copies string options, so the map need
// not outlive this call.
void applyProxy(CURL* handle, const ProxySettings& proxy) {
  if (const auto url = proxy.find("URL"); url != proxy.end())
    curl_easy_setopt(handle, CURLOPT_PROXY, url->second.c_str());
  if (const auto login = proxy.find("LOGIN"); login != proxy.end()) {
    // Name and password go separately so that a ":" in either survives.
    const auto password = proxy.find("PASSWD");
    curl_easy_setopt(handle, CURLOPT_PROXYUSERNAME, login->second.c_str());
    curl_easy_setopt(handle, CURLOPT_PROXYPASSWORD, password != proxy.end() ? password->second.c_str() : "");
    curl_easy_setopt(handle, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_ANY));
  }
  if (const auto socks = proxy.find("SOCKS"); socks != proxy.end()) {
    if (socks->second == "4")
      curl_easy_setopt(handle, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_SOCKS4));
    else if (socks->second == "5")
      curl_easy_setopt(handle, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_SOCKS5));
  }
  // Must follow the LOGIN step, so that a named method replaces the CURLAUTH_ANY set there. An
  // unknown name leaves method at 0 and the earlier setting stands.
  if (const auto auth = proxy.find("AUTH"); auth != proxy.end()) {
    long method = 0;
    if (auth->second == "BASIC")
      method = CURLAUTH_BASIC;
    else if (auth->second == "DIGEST")
      method = CURLAUTH_DIGEST;
    else if (auth->second == "GSSNEGOTIATE")
      method = CURLAUTH_NEGOTIATE;
    else if (auth->second == "NTLM")
      method = CURLAUTH_NTLM;
    else if (auth->second == "DIGEST_IE")
      method = CURLAUTH_DIGEST_IE;
    if (method) curl_easy_setopt(handle, CURLOPT_PROXYAUTH, method);
  }
}

void applyTransportSettings(CURL* handle, const ConnectionSettings& settings) {
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!settings.caFile.empty()) curl_easy_setopt(handle, CURLOPT_CAINFO, settings.caFile.c_str());
  if (settings.connectTimeoutMs > 0) curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, settings.connectTimeoutMs);
  if (settings.transferTimeoutMs > 0) curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, settings.transferTimeoutMs);
  // Ends a transfer that stays below 1 byte per second for this long, which catches a dead
  // connection without limiting a long but moving transfer.
  if (settings.stallTimeoutSeconds > 0) {
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, settings.stallTimeoutSeconds);
  }
  // Requests run on worker threads: no signals for name look-ups.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  // Only the two web schemes, also after a redirect.
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
}
}  // namespace

AWSConnection::AWSConnection(std::string accessKeyId_, std::string secretAccessKey_, std::string host_, int port_,
                             bool secure, const ProxySettings& proxy, const ConnectionSettings& settings)
    : accessKeyId(std::move(accessKeyId_)),
      secretAccessKey(std::move(secretAccessKey_)),
      host(std::move(host_)),
      port(port_) {
  // A set endpoint overrides the host, port and secure arguments, and its port falls back to 443
  // or 80 by scheme. Without one, port 8080 is kept for a plain connection but becomes 443 for a
  // secure one.
  if (settings.endpoint.isSet()) {
    host = settings.endpoint.host;
    isSecure = settings.endpoint.isSecure();
    port = settings.endpoint.port > 0 ? settings.endpoint.port : (isSecure ? 443 : 80);
  } else {
    isSecure = secure;
    if (isSecure) port = 443;
  }
  errorBuffer.reset(new char[kErrorBufferSize]);
  errorBuffer[0] = '\0';
  curlHandle = curl_easy_init();
  if (curlHandle) {
    applyProxy(curlHandle, proxy);
    applyTransportSettings(curlHandle, settings);
  }
}

AWSConnection::~AWSConnection() {
  if (curlHandle) curl_easy_cleanup(curlHandle);
}

// Starting from a count of 0, calls 1 to 29 return false; the 30th returns true and starts the
// count again.
bool AWSConnection::countRequest() {
  if (++requestCount >= 30) {
    requestCount = 0;
    return true;
  }
  return false;
}

}  // namespace aws

}  // namespace storage
}  // namespace zp
