#pragma once
// The two URL forms of object-store requests: bucket in the path, or bucket as host.

#include <map>
#include <string>

namespace zp {
inline namespace storage {

namespace aws {

class CallingFormat {
public:
  virtual ~CallingFormat() = default;

  // server + ":" + port; the bucket plays no part.
  std::string getEndpoint(const std::string& server, int port, const std::string& bucket) const;
  // Path of a bucket and an (escaped) key.
  virtual std::string getPathBase(const std::string& bucket, const std::string& key) const = 0;
  // Scheme (kept when the server text already has one), server, ":" port when > 0,
  // path and query string.
  std::string getUrl(bool secure, const std::string& server, int port, const std::string& bucket,
                     const std::string& key, const std::map<std::string, std::string>* parameters) const;

  static const CallingFormat& getRegularInstance();
  static const CallingFormat& getHostInstance();
};

// "/bucket/key", or "/" without a bucket.
class RegularCallingFormat : public CallingFormat {
public:
  std::string getPathBase(const std::string& bucket, const std::string& key) const override;
};

// "/key" (the bucket is the host), or "/" without a bucket.
class HostCallingFormat : public CallingFormat {
public:
  std::string getPathBase(const std::string& bucket, const std::string& key) const override;
};

}  // namespace aws

}  // namespace storage
}  // namespace zp
