#pragma once
// Connection to the object store: one transport handle, one key pair, one host, one
// request at a time. Every operation returns its reply record (owned by the caller)
// or throws the operation's S3Exception subclass for a failed reply, and
// AWSConnectionException for a transport failure.

#include "cloud/aws/AWSConnection.h"
#include "cloud/aws/HeaderMap.h"
#include "cloud/aws/S3Exceptions.h"
#include "cloud/aws/S3Records.h"

#include <cstdint>
#include <functional>
#include <istream>
#include <map>
#include <memory>
#include <string>

namespace zp {
inline namespace storage {

namespace aws::s3 {

struct S3ParseContext;

// Body of one put: a memory block or a stream.
struct PutSource {
  std::string contentType = "text/plain";
  std::int64_t size = 0;
  std::map<std::string, std::string> metaData;
  const char* data = nullptr;
  std::istream* stream = nullptr;
  std::int64_t position = 0;
};

class S3Connection : public AWSConnection {
public:
  // Public object-store host used with an empty host and by getSignedUrl.
  static constexpr const char* kDefaultHost = "s3.amazonaws.com";

  S3Connection(const std::string& accessKeyId, const std::string& secretAccessKey, const std::string& host,
               const ProxySettings& proxy, const ConnectionSettings& settings = {});

  using Metadata = std::map<std::string, std::string>;

  std::unique_ptr<CreateBucketResponse> createBucket(const std::string& bucket);
  std::unique_ptr<ListAllBucketsResponse> listAllBuckets();
  std::unique_ptr<DeleteBucketResponse> deleteBucket(const std::string& bucket, const HeaderMap* headers = nullptr);
  // maxKeys -1: no limit sent. Empty prefix, marker or delimiter: not sent.
  std::unique_ptr<ListBucketResponse> listBucket(const std::string& bucket, const std::string& prefix,
                                                 const std::string& marker, std::int32_t maxKeys);
  std::unique_ptr<ListBucketResponse> listBucket(const std::string& bucket, const std::string& prefix,
                                                 const std::string& marker, const std::string& delimiter,
                                                 std::int32_t maxKeys);
  // Each metadata entry is sent as "x-amz-meta-" + name.
  std::unique_ptr<PutResponse> put(const std::string& bucket, const std::string& key, const char* data,
                                   const std::string& contentType, const Metadata* metadata, std::int64_t size);
  // Header entries whose name contains "x-amz" are sent as given (storage class,
  // server-side encryption); others as "x-amz-meta-" + name. size -1: the stream's
  // whole length, measured and rewound first.
  std::unique_ptr<PutResponse> put(const std::string& bucket, const std::string& key, std::istream& stream,
                                   const std::string& contentType, const Metadata* headers, std::int64_t size = -1);
  // The whole body is held in the reply. Release the reply before the next request
  // of this connection and before the connection itself: its stream buffer holds
  // the connection's transfer handle.
  std::unique_ptr<GetResponse> get(const std::string& bucket, const std::string& key,
                                   const Metadata* metadata = nullptr);
  // Receives the body of a successful get piece by piece as it arrives; the record
  // already holds the status and headers (content length). Returning false aborts the
  // transfer, which then fails with AWSConnectionException.
  using BodySink = std::function<bool(const char* data, std::size_t size, const GetResponse& reply)>;
  // A get whose body goes to the sink instead of the reply, so that no more than one
  // piece is held at a time; the reply's input stream is empty. An error reply is
  // read as for get and never reaches the sink.
  std::unique_ptr<GetResponse> getInto(const std::string& bucket, const std::string& key, const BodySink& sink,
                                       const Metadata* metadata = nullptr);
  // With "If-None-Match": an unchanged object answers not modified (isModified false).
  std::unique_ptr<GetResponse> get(const std::string& bucket, const std::string& key, const std::string& etag);
  std::unique_ptr<HeadResponse> head(const std::string& bucket, const std::string& key);
  std::unique_ptr<DeleteResponse> deleteObject(const std::string& bucket, const std::string& key);
  // Deletes every object under the prefix, page by page.
  std::unique_ptr<DeleteAllResponse> deleteAll(const std::string& bucket, const std::string& prefix);
  std::unique_ptr<BucketLoggingStatusResponse> bucketLoggingStatus(const std::string& bucket);
  // A URL that reads the object until expires (seconds since 1970, UTC); no request is made.
  std::string getSignedUrl(const std::string& bucket, const std::string& key, std::int64_t expires) const;

  // libcurl callbacks.
  static std::size_t onHeaderLine(char* data, std::size_t size, std::size_t count, void* context);
  static std::size_t onBodyData(char* data, std::size_t size, std::size_t count, void* context);
  static std::size_t readPutSource(char* buffer, std::size_t size, std::size_t count, void* source);
  static std::size_t onSinkData(char* data, std::size_t size, std::size_t count, void* target);

private:
  void makeRequest(const std::string& bucket, RequestType type, S3ParseContext& context,
                   const std::map<std::string, std::string>* query, HeaderMap* headers, const std::string& escapedKey,
                   PutSource* putSource, const BodySink* sink = nullptr);
  void makeBucketRequest(const std::string& bucket, RequestType type, S3ParseContext& context,
                         const std::map<std::string, std::string>* query, HeaderMap* headers);
  void setupMethod(RequestType type);

  template <class Exception, class Record> std::unique_ptr<Record> finish(std::unique_ptr<Record> reply);
  std::unique_ptr<PutResponse> putSource(const std::string& bucket, const std::string& key, PutSource& source,
                                         HeaderMap& headers);
  std::unique_ptr<GetResponse> getWith(const std::string& bucket, const std::string& key, HeaderMap& headers,
                                       const BodySink* sink = nullptr);

  ConnectionSettings settings_;
};

}  // namespace aws::s3

}  // namespace storage
}  // namespace zp
