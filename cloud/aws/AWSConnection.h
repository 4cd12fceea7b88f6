#pragma once
// Base of every connection to the cloud services: credentials, endpoint and one
// libcurl easy handle set up for the user's proxy and the transport settings.

#include "cloud/aws/ConnectionSettings.h"

#include <curl/curl.h>

#include <cstdint>
#include <memory>
#include <string>

namespace zp {
inline namespace storage {

namespace aws {

// Base of every object-store reply record.
struct Response {
  virtual ~Response() = default;
  bool isSuccessful = false;
};

class AWSConnection {
public:
  // With an endpoint override in settings, its host, port and scheme replace host,
  // port and secure. Otherwise a secure connection uses port 443. A connection asked
  // to be secure never falls back to plain HTTP: without TLS in libcurl its requests fail.
  AWSConnection(std::string accessKeyId, std::string secretAccessKey, std::string host, int port, bool secure,
                const ProxySettings& proxy, const ConnectionSettings& settings = {});
  virtual ~AWSConnection();
  AWSConnection(const AWSConnection&) = delete;
  AWSConnection& operator=(const AWSConnection&) = delete;

  const std::string& getHost() const { return host; }
  int getPort() const { return port; }
  bool getIsSecure() const { return isSecure; }
  std::uint8_t getRequestCount() const { return requestCount; }
  CURL* getCurlHandle() const { return curlHandle; }

  // Size of the buffer handed to libcurl as CURLOPT_ERRORBUFFER.
  static constexpr std::size_t kErrorBufferSize = 10010;

protected:
  // Counts one request; true (and the counter back at 0) on every 30th, which
  // must open a fresh network connection.
  bool countRequest();

  std::string accessKeyId;
  std::string secretAccessKey;
  std::string host;
  std::unique_ptr<char[]> errorBuffer;
  bool isSecure = false;
  std::uint8_t requestCount = 0;
  int port = -1;
  CURL* curlHandle = nullptr;
};

}  // namespace aws

}  // namespace storage
}  // namespace zp
