#pragma once
// What a storage-client connection is opened with besides its credentials.

#include <map>
#include <string>

namespace zp {
inline namespace storage {

namespace aws {

// Proxy of every connection: "URL" (host:port), "LOGIN" with "PASSWD",
// "SOCKS" ("4" or "5"), "AUTH" ("BASIC", "DIGEST", "GSSNEGOTIATE", "NTLM", "DIGEST_IE").
using ProxySettings = std::map<std::string, std::string>;

// Where a connection sends its requests instead of the service's public host.
// An empty host means no override. The scheme is "https" or "http"; plain HTTP is
// used only when it is named here. A port of 0 or less means the scheme's default.
struct Endpoint {
  std::string scheme = "https";
  std::string host;
  int port = 0;

  bool isSet() const { return !host.empty(); }
  bool isSecure() const { return scheme != "http"; }
};

// Transport settings of one connection. Certificate verification is always on;
// caFile replaces the system's trust store when it is not empty.
struct ConnectionSettings {
  Endpoint endpoint;
  std::string caFile;
  long connectTimeoutMs = 30000;   // 0: libcurl's default
  long transferTimeoutMs = 0;      // whole request; 0: no limit (large objects)
  long stallTimeoutSeconds = 120;  // abort when nothing arrives for this long; 0: never
};

}  // namespace aws

}  // namespace storage
}  // namespace zp
