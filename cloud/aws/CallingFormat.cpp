#include "cloud/aws/CallingFormat.h"

#include "cloud/aws/AWSText.h"

namespace zp {
inline namespace storage {

namespace aws {

std::string CallingFormat::getEndpoint(const std::string& server, int port, const std::string&) const {
  return server + ":" + std::to_string(port);
}

std::string CallingFormat::getUrl(bool secure, const std::string& server, int port, const std::string& bucket,
                                  const std::string& key, const std::map<std::string, std::string>* parameters) const {
  std::string url;
  if (server.find("http://") != std::string::npos || server.find("https://") != std::string::npos)
    url = server;
  else
    url = (secure ? "https://" : "http://") + server;
  if (port > 0) url.append(":").append(std::to_string(port));
  url += getPathBase(bucket, key);
  url += buildQueryString(parameters);
  return url;
}

const CallingFormat& CallingFormat::getRegularInstance() {
  static const RegularCallingFormat instance;
  return instance;
}

const CallingFormat& CallingFormat::getHostInstance() {
  static const HostCallingFormat instance;
  return instance;
}

std::string RegularCallingFormat::getPathBase(const std::string& bucket, const std::string& key) const {
  return bucket.empty() ? std::string("/") : "/" + bucket + "/" + key;
}

std::string HostCallingFormat::getPathBase(const std::string& bucket, const std::string& key) const {
  return bucket.empty() ? std::string("/") : "/" + key;
}

}  // namespace aws

}  // namespace storage
}  // namespace zp
