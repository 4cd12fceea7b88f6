#include "cloud/aws/ServiceConnections.h"

namespace zp {
inline namespace storage {

namespace aws {

namespace {
// The public reply object around a record the concrete connection returned.
template <class Reply, class Record> CountedRef<Reply> wrap(std::unique_ptr<Record> record) {
  return CountedRef<Reply>(new Reply(record.release()));
}
}  // namespace

// Object store.

S3ConnectionImpl::S3ConnectionImpl(const std::string& accessKeyId, const std::string& secretAccessKey,
                                   const std::string& host, const ProxySettings& proxy,
                                   const ConnectionSettings& settings)
    : connection_(std::make_unique<s3::S3Connection>(accessKeyId, secretAccessKey, host, proxy, settings)) {}

S3ConnectionImpl::~S3ConnectionImpl() = default;

CountedRef<CreateBucketResponse> S3ConnectionImpl::createBucket(const std::string& bucket) {
  return wrap<CreateBucketResponse>(connection_->createBucket(bucket));
}

CountedRef<ListAllBucketsResponse> S3ConnectionImpl::listAllBuckets() {
  return wrap<ListAllBucketsResponse>(connection_->listAllBuckets());
}

CountedRef<DeleteBucketResponse> S3ConnectionImpl::deleteBucket(const std::string& bucket) {
  return wrap<DeleteBucketResponse>(connection_->deleteBucket(bucket));
}

CountedRef<ListBucketResponse> S3ConnectionImpl::listBucket(const std::string& bucket, const std::string& prefix,
                                                            const std::string& marker, const std::string& delimiter,
                                                            std::int32_t maxKeys) {
  return wrap<ListBucketResponse>(connection_->listBucket(bucket, prefix, marker, delimiter, maxKeys));
}

CountedRef<PutResponse> S3ConnectionImpl::put(const std::string& bucket, const std::string& key, const char* data,
                                              const std::string& contentType, std::int64_t size,
                                              const Metadata* metadata) {
  return wrap<PutResponse>(connection_->put(bucket, key, data, contentType, metadata, size));
}

CountedRef<PutResponse> S3ConnectionImpl::put(const std::string& bucket, const std::string& key, std::istream& stream,
                                              const std::string& contentType, const Metadata* headers,
                                              std::int64_t size) {
  return wrap<PutResponse>(connection_->put(bucket, key, stream, contentType, headers, size));
}

std::string S3ConnectionImpl::getSignedUrl(const std::string& bucket, const std::string& key, std::int64_t expires) {
  return connection_->getSignedUrl(bucket, key, expires);
}

CountedRef<GetResponse> S3ConnectionImpl::get(const std::string& bucket, const std::string& key,
                                              const std::string& etag) {
  return wrap<GetResponse>(connection_->get(bucket, key, etag));
}

CountedRef<GetResponse> S3ConnectionImpl::get(const std::string& bucket, const std::string& key,
                                              const Metadata* metadata) {
  return wrap<GetResponse>(connection_->get(bucket, key, metadata));
}

CountedRef<DeleteResponse> S3ConnectionImpl::deleteObject(const std::string& bucket, const std::string& key) {
  return wrap<DeleteResponse>(connection_->deleteObject(bucket, key));
}

CountedRef<DeleteAllResponse> S3ConnectionImpl::deleteAll(const std::string& bucket, const std::string& prefix) {
  return wrap<DeleteAllResponse>(connection_->deleteAll(bucket, prefix));
}

CountedRef<HeadResponse> S3ConnectionImpl::head(const std::string& bucket, const std::string& key) {
  return wrap<HeadResponse>(connection_->head(bucket, key));
}

CountedRef<BucketLoggingStatusResponse> S3ConnectionImpl::bucketLoggingStatus(const std::string& bucket) {
  return wrap<BucketLoggingStatusResponse>(connection_->bucketLoggingStatus(bucket));
}

CountedRef<SetBucketLoggingResponse> S3ConnectionImpl::setBucketLogging(const std::string&, const std::string&,
                                                                        const std::string&) {
  return CountedRef<SetBucketLoggingResponse>(new SetBucketLoggingResponse());
}

CountedRef<DisableBucketLoggingResponse> S3ConnectionImpl::disableBucketLogging(const std::string&) {
  return CountedRef<DisableBucketLoggingResponse>(new DisableBucketLoggingResponse());
}

CountedRef<GetResponse> S3ConnectionImpl::getInto(const std::string& bucket, const std::string& key,
                                                  const s3::S3Connection::BodySink& sink) {
  return wrap<GetResponse>(connection_->getInto(bucket, key, sink));
}

// Message queue.

SQSConnectionImpl::SQSConnectionImpl(const std::string& accessKeyId, const std::string& secretAccessKey,
                                     const std::string& host, int port, bool secure, const ProxySettings& proxy,
                                     const ConnectionSettings& settings)
    : connection_(
          std::make_unique<sqs::SQSConnection>(accessKeyId, secretAccessKey, host, port, secure, proxy, settings)) {}

SQSConnectionImpl::SQSConnectionImpl(const std::string& accessKeyId, const std::string& secretAccessKey,
                                     const std::string& host, const ProxySettings& proxy,
                                     const ConnectionSettings& settings)
    : connection_(std::make_unique<sqs::SQSConnection>(accessKeyId, secretAccessKey, host, proxy, settings)) {}

SQSConnectionImpl::~SQSConnectionImpl() = default;

CountedRef<CreateQueueResponse> SQSConnectionImpl::createQueue(const std::string& queueName, int visibilityTimeout) {
  return wrap<CreateQueueResponse>(connection_->createQueue(queueName, visibilityTimeout));
}

CountedRef<DeleteQueueResponse> SQSConnectionImpl::deleteQueue(const std::string& queueUrl) {
  return wrap<DeleteQueueResponse>(connection_->deleteQueue(queueUrl));
}

CountedRef<ListQueuesResponse> SQSConnectionImpl::listQueues(const std::string& prefix) {
  return wrap<ListQueuesResponse>(connection_->listQueues(prefix));
}

CountedRef<SendMessageResponse> SQSConnectionImpl::sendMessage(const std::string& queueUrl, const std::string& body,
                                                               bool encode) {
  return wrap<SendMessageResponse>(connection_->sendMessage(queueUrl, body, encode));
}

CountedRef<ReceiveMessageResponse> SQSConnectionImpl::receiveMessage(const std::string& queueUrl, int maxMessages,
                                                                     int visibilityTimeout, bool decode) {
  return wrap<ReceiveMessageResponse>(connection_->receiveMessage(queueUrl, maxMessages, visibilityTimeout, decode));
}

CountedRef<DeleteMessageResponse> SQSConnectionImpl::deleteMessage(const std::string& queueUrl,
                                                                   const std::string& receiptHandle) {
  return wrap<DeleteMessageResponse>(connection_->deleteMessage(queueUrl, receiptHandle));
}

// Key-value database.

SDBConnectionImpl::SDBConnectionImpl(const std::string& accessKeyId, const std::string& secretAccessKey,
                                     const std::string& host, const ProxySettings& proxy,
                                     const ConnectionSettings& settings)
    : connection_(std::make_unique<sdb::SDBConnection>(accessKeyId, secretAccessKey, host, proxy, settings)) {}

SDBConnectionImpl::~SDBConnectionImpl() = default;

CountedRef<CreateDomainResponse> SDBConnectionImpl::createDomain(const std::string& domain) {
  return wrap<CreateDomainResponse>(connection_->createDomain(domain));
}

CountedRef<DeleteDomainResponse> SDBConnectionImpl::deleteDomain(const std::string& domain) {
  return wrap<DeleteDomainResponse>(connection_->deleteDomain(domain));
}

CountedRef<DomainMetadataResponse> SDBConnectionImpl::domainMetadata(const std::string& domain) {
  return wrap<DomainMetadataResponse>(connection_->domainMetadata(domain));
}

CountedRef<ListDomainsResponse> SDBConnectionImpl::listDomains(int maxDomains, const std::string& nextToken) {
  return wrap<ListDomainsResponse>(connection_->listDomains(maxDomains, nextToken));
}

CountedRef<PutAttributesResponse> SDBConnectionImpl::putAttributes(const std::string& domain,
                                                                   const std::string& itemName,
                                                                   const sdb::AttributeList& attributes) {
  return wrap<PutAttributesResponse>(connection_->putAttributes(domain, itemName, attributes));
}

CountedRef<BatchPutAttributesResponse> SDBConnectionImpl::batchPutAttributes(const std::string& domain,
                                                                             const sdb::BatchItems& items) {
  return wrap<BatchPutAttributesResponse>(connection_->batchPutAttributes(domain, items));
}

CountedRef<DeleteAttributesResponse> SDBConnectionImpl::deleteAttributes(const std::string& domain,
                                                                         const std::string& itemName,
                                                                         const sdb::AttributeList& attributes) {
  return wrap<DeleteAttributesResponse>(connection_->deleteAttributes(domain, itemName, attributes));
}

CountedRef<GetAttributesResponse> SDBConnectionImpl::getAttributes(const std::string& domain,
                                                                   const std::string& itemName,
                                                                   const std::string& attributeName) {
  return wrap<GetAttributesResponse>(connection_->getAttributes(domain, itemName, attributeName));
}

CountedRef<SDBQueryResponse> SDBConnectionImpl::query(const std::string& domain, const std::string& expression,
                                                      int maxItems, const std::string& nextToken) {
  return wrap<SDBQueryResponse>(connection_->query(domain, expression, maxItems, nextToken));
}

CountedRef<SDBQueryWithAttributesResponse> SDBConnectionImpl::queryWithAttributes(const std::string& domain,
                                                                                  const std::string& expression,
                                                                                  const sdb::AttributeNames& names,
                                                                                  int maxItems,
                                                                                  const std::string& nextToken) {
  return wrap<SDBQueryWithAttributesResponse>(
      connection_->queryWithAttributes(domain, expression, names, maxItems, nextToken));
}

}  // namespace aws

}  // namespace storage
}  // namespace zp
