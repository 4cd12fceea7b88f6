/*
 * Gives callers typed getters over the reply records of aws::s3, with a wrapper class for each
 * kind of request. A template base holds the record and serves the fields that replies have in
 * common; the derived classes add getters for their own record type. String getters return
 * references into the wrapped object, so a caller must keep the wrapper alive while using them.
 * The two listing wrappers also pass open, next and close through to the record, so calling them
 * changes shared state. Replies to logging changes wrap no record at all.
 */
#pragma once
// Public object-store replies: reference-counted wrappers that own one reply record
// and answer the caller's questions about it.

#include "cloud/aws/S3Records.h"
#include "cloud/aws/SmartObject.h"

#include <memory>

namespace zp {
// Being inline, this namespace can be left out by callers: zp::aws and zp::storage::aws name the
// same scope.
inline namespace storage {

namespace aws {

template <class Record> class S3Response : public SmartObject {
public:
  // Takes ownership of the record (which may be null for the wrappers that hold none).
  explicit S3Response(Record* record) : record_(record) {}

  // This getter and the next three dereference record_ unchecked, so they need a wrapper built
  // with a record.
  virtual const std::string& getRequestId() const { return record_->requestId; }
  virtual const std::string& getETag() const { return record_->etag; }
  virtual const std::string& getDate() const { return record_->date; }
  virtual const std::string& getHostId() const { return record_->hostId; }
  // Lends the record without giving it up: the wrapper still deletes it, so the caller must not. A
  // wrapper without a record returns null here.
  virtual Record* getResponse() const { return record_.get(); }

protected:
  std::unique_ptr<Record> record_;
};

// The s3:: qualifier matters: the record has the same name as this wrapper, and an unqualified
// name here would mean the wrapper itself. The same holds for the other wrappers below.
class CreateBucketResponse : public S3Response<s3::CreateBucketResponse> {
public:
  using S3Response::S3Response;
  virtual const std::string& getBucketName() const { return record_->bucketName; }
  virtual const std::string& getLocation() const { return record_->location; }
};

class ListAllBucketsResponse : public S3Response<s3::ListAllBucketsResponse> {
public:
  using S3Response::S3Response;
  // The walk runs on the record itself, so everyone holding this wrapper shares one position.
  virtual void open() { record_->open(); }
  virtual bool next(BucketInfo& out) { return record_->next(out); }
  virtual void close() { record_->close(); }
  virtual const std::string& getOwnerId() const { return record_->ownerId; }
  virtual const std::string& getOwnerDisplayName() const { return record_->ownerDisplayName; }
};

class DeleteBucketResponse : public S3Response<s3::DeleteBucketResponse> {
public:
  using S3Response::S3Response;
  virtual const std::string& getBucketName() const { return record_->bucketName; }
};

class ListBucketResponse : public S3Response<s3::ListBucketResponse> {
public:
  using S3Response::S3Response;
  virtual void open() { record_->open(); }
  virtual bool next(ObjectInfo& out) { return record_->next(out); }
  virtual bool hasNext() const { return record_->hasNext(); }
  virtual void close() { record_->close(); }
  virtual const std::string& getBucketName() const { return record_->bucketName; }
  virtual const std::string& getPrefix() const { return record_->prefix; }
  virtual const std::string& getMarker() const { return record_->marker; }
  virtual const std::string& getDelimiter() const { return record_->delimiter; }
  virtual const std::vector<std::string>& getCommonPrefixes() const { return record_->commonPrefixes; }
  virtual std::int32_t getMaxKeys() const { return record_->maxKeys; }
  virtual bool isTruncated() const { return record_->isTruncated; }
};

class PutResponse : public S3Response<s3::PutResponse> {
public:
  using S3Response::S3Response;
  virtual const std::string& getBucketName() const { return record_->bucketName; }
};

// The body stream is reached through the record, so hold the wrapper until reading is done.
class GetResponse : public S3Response<s3::GetResponse> {
public:
  using S3Response::S3Response;
  virtual const std::string& getKey() const { return record_->key; }
  virtual const std::string& getBucketName() const { return record_->bucketName; }
  // The body, readable once to its end.
  virtual std::istream& getInputStream() const { return *record_->inputStream; }
  virtual std::int64_t getContentLength() const { return record_->contentLength; }
  virtual const std::string& getContentType() const { return record_->contentType; }
  virtual std::int64_t getLastModified() const { return record_->lastModified; }
  // A 304 status counts as success for a get, so a reply that raised no error may still bring no
  // new body. Check this before reading.
  virtual bool isModified() const { return record_->isModified; }
};

// A head reply describes the object without carrying its body, hence a length and type but no
// stream.
class HeadResponse : public S3Response<s3::HeadResponse> {
public:
  using S3Response::S3Response;
  virtual const std::string& getBucketName() const { return record_->bucketName; }
  virtual const std::map<std::string, std::string>& getMetaData() const { return record_->metaData; }
  virtual std::int64_t getContentLength() const { return record_->contentLength; }
  virtual const std::string& getContentType() const { return record_->contentType; }
};

class DeleteResponse : public S3Response<s3::DeleteResponse> {
public:
  using S3Response::S3Response;
  virtual const std::string& getKey() const { return record_->key; }
  virtual const std::string& getBucketName() const { return record_->bucketName; }
};

class DeleteAllResponse : public S3Response<s3::DeleteAllResponse> {
public:
  using S3Response::S3Response;
  virtual const std::string& getPrefix() const { return record_->prefix; }
  virtual const std::string& getBucketName() const { return record_->bucketName; }
};

class BucketLoggingStatusResponse : public S3Response<s3::BucketLoggingStatusResponse> {
public:
  using S3Response::S3Response;
  virtual const std::string& getBucketName() const { return record_->bucketName; }
  virtual const std::string& getTargetBucket() const { return record_->targetBucket; }
  virtual const std::string& getTargetPrefix() const { return record_->targetPrefix; }
  // Derived, not stored: a reply that named no target bucket leaves the field empty and reads as
  // disabled, while a target of "logs" reads as enabled.
  virtual bool isLoggingEnabled() const { return !record_->targetBucket.empty(); }
};

// Built around no record: the logging changes send no request. Only getBucketName
// may be called, and it answers an empty name.
class NoRecordResponse : public S3Response<s3::S3Response> {
public:
  NoRecordResponse() : S3Response(nullptr) {}
  virtual const std::string& getBucketName() const { return m_noName; }

private:
  // Never assigned. It exists because getBucketName returns a reference, which needs a string that
  // lives as long as the wrapper.
  std::string m_noName;
};

class SetBucketLoggingResponse : public NoRecordResponse {};

class DisableBucketLoggingResponse : public NoRecordResponse {};

}  // namespace aws

}  // namespace storage
}  // namespace zp
