#pragma once
// Common base of the queue and database connections: every operation is one HTTP GET
// whose query string carries the action and its parameters, signed with HMAC-SHA1
// (signature version 1), and whose XML reply a handler reads while it arrives.

#include "cloud/aws/AWSConnection.h"
#include "cloud/aws/QueryCallBack.h"

#include <string>

namespace zp {
inline namespace storage {

namespace aws {

class AWSQueryConnection : public AWSConnection {
public:
  AWSQueryConnection(const std::string& accessKeyId, const std::string& secretAccessKey, const std::string& host,
                     std::string version, int port, bool secure, const ProxySettings& proxy,
                     const ConnectionSettings& settings = {});
  ~AWSQueryConnection() override;

  // Scheme, host and ":" port (when above 0) of this connection.
  std::string serviceUrl() const;

  // To the service URL.
  virtual void sendQuery(const std::string& action, QueryParameters& params, QueryCallBack& handler);
  // To a full URL (a queue's URL as the service gave it). Its host must be this
  // connection's host, and the request keeps this connection's scheme and port;
  // another host fails the request without sending it.
  virtual void sendQueryTo(const std::string& url, const std::string& action, QueryParameters& params,
                           QueryCallBack& handler);
  // To the service URL + "/" + path.
  virtual void sendQueryOnPath(const std::string& path, const std::string& action, QueryParameters& params,
                               QueryCallBack& handler);
  virtual void addCommonParameters(QueryParameters& params, const std::string& action) const;
  virtual void copyTransferSizes(const QueryCallBack& handler, QueryReplyBase& record) const;

  // The signed query string ("/?" ... "&Signature=...") of the parameters, which must
  // already hold the common ones; textToSign receives the signed text.
  std::string signedQuery(const QueryParameters& params, std::string* textToSign = nullptr) const;

  const std::string& getVersion() const { return version; }

protected:
  std::string version;
  curl_slist* headers = nullptr;

private:
  static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* handler);
};

}  // namespace aws

}  // namespace storage
}  // namespace zp
