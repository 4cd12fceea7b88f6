#pragma once
// Object-store reply records: what the header callback and the XML handlers of one
// request fill, and what the public reply wrappers read.

#include "cloud/aws/AWSConnection.h"
#include "cloud/aws/CurlStreamBuffer.h"
#include "cloud/aws/ReplyList.h"

#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zp {
inline namespace storage {

namespace aws {

enum S3ErrorCode : std::int32_t {
  BucketAlreadyExists = 5,
  InvalidAccessKeyId = 12,
  NotFound = 35,
  Other = 47,
};

// Code text of an error document to its number: exact, case-sensitive; unknown texts give Other.
S3ErrorCode errorCodeFromText(const std::string& text);

struct S3Error {
  S3ErrorCode code = Other;
  std::string codeText;  // the error document's Code as sent (empty without one)
  std::string message;
  std::string requestId;
  std::string hostId;
  int httpStatus = 0;  // of the reply's final status line (0: none came)
  // Why the service refused, for the user: the error document's Message, else
  // the text of an error reply that is no XML document (empty: neither).
  std::string reason;
};

struct BucketInfo {
  std::string name;
  std::string creationDate;
};

struct ObjectInfo {
  std::string key;
  std::string lastModified;
  std::string etag;
  std::int64_t size = 0;
};

// Inside-element bits of one reply: set when an element starts, flipped when it ends.
struct ElementState {
  std::uint32_t low = 0;
  std::uint32_t high = 0;
  bool test(std::uint32_t lowMask, std::uint32_t highMask = 0) const {
    return (low & lowMask) == lowMask && (high & highMask) == highMask;
  }
  void set(std::uint32_t mask) { low |= mask; }
  void flip(std::uint32_t mask) { low ^= mask; }
};

namespace s3 {

class S3Response : public aws::Response {
public:
  S3Error error;
  std::string requestId;
  std::string etag;
  std::string date;
  std::string hostId;
  std::map<std::string, std::string> metaData;
  std::string scratch;
};

class CreateBucketResponse : public S3Response {
public:
  explicit CreateBucketResponse(std::string bucket) : bucketName(std::move(bucket)) { isSuccessful = true; }
  std::string bucketName;
  std::string location;
};

class ListAllBucketsResponse : public S3Response {
public:
  std::string ownerId;
  std::string ownerDisplayName;
  ReplyList<BucketInfo> buckets;

  void open() { buckets.open(); }
  bool next(BucketInfo& out) { return buckets.next(out); }
  void close() { buckets.close(); }
};

class ListBucketResponse : public S3Response {
public:
  ListBucketResponse(std::string bucket, std::string prefix_, std::string marker_, std::int32_t maxKeys_)
      : bucketName(std::move(bucket)), prefix(std::move(prefix_)), marker(std::move(marker_)), maxKeys(maxKeys_) {}
  virtual void open() { objects.open(); }
  virtual bool next(ObjectInfo& out) { return objects.next(out); }
  virtual bool hasNext() const { return objects.hasNext(); }
  virtual void close() { objects.close(); }

  std::string bucketName;
  std::string prefix;
  std::string marker;
  std::string delimiter;
  std::int32_t maxKeys = -1;
  bool isTruncated = false;
  ReplyList<ObjectInfo> objects;
  std::vector<std::string> commonPrefixes;
};

class DeleteBucketResponse : public S3Response {
public:
  explicit DeleteBucketResponse(std::string bucket) : bucketName(std::move(bucket)) { isSuccessful = true; }
  std::string bucketName;
};

class PutResponse : public S3Response {
public:
  explicit PutResponse(std::string bucket) : bucketName(std::move(bucket)) {}
  std::string bucketName;
};

class GetResponse : public S3Response {
public:
  GetResponse(std::string bucket, std::string key_) : bucketName(std::move(bucket)), key(std::move(key_)) {}
  std::string bucketName;
  std::string key;
  std::int64_t contentLength = 0;
  // Declared before the stream so that the stream goes first on destruction.
  std::unique_ptr<CurlStreamBuffer> streamBuffer;
  std::unique_ptr<std::istream> inputStream;
  std::string contentType;
  std::int64_t lastModified = 0;  // seconds since 1970, UTC
  bool isModified = true;
};

class HeadResponse : public S3Response {
public:
  explicit HeadResponse(std::string bucket) : bucketName(std::move(bucket)) {}
  std::string bucketName;
  std::int64_t contentLength = 0;
  std::string contentType;
};

class DeleteResponse : public S3Response {
public:
  DeleteResponse(std::string bucket, std::string key_) : bucketName(std::move(bucket)), key(std::move(key_)) {}
  std::string bucketName;
  std::string key;
};

class DeleteAllResponse : public S3Response {
public:
  DeleteAllResponse(std::string bucket, std::string prefix_)
      : bucketName(std::move(bucket)), prefix(std::move(prefix_)) {}
  std::string bucketName;
  std::string prefix;
};

class BucketLoggingStatusResponse : public S3Response {
public:
  explicit BucketLoggingStatusResponse(std::string bucket) : bucketName(std::move(bucket)) {}
  std::string bucketName;
  std::string targetBucket;
  std::string targetPrefix;
};

}  // namespace s3
}  // namespace aws

}  // namespace storage
}  // namespace zp
