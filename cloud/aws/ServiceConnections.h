/*
 * Puts an abstract, reference-counted interface in front of each of three cloud services and pairs
 * it with an implementation class that owns the concrete connection. Callers keep a CountedRef to
 * the interface and call its virtual operations; most of them hand back a CountedRef to a reply
 * with a count of its own. When the last holder of a connection lets go, the virtual destructor
 * ends the implementation, and its unique_ptr ends the concrete connection with it. Because
 * release() deletes the object, an implementation has to be created with new, not on the stack or
 * as a member of another object.
 */
#pragma once
// Public connection interfaces of the three services, as the connection factory hands
// them out. Each operation forwards to the concrete connection of its service and
// returns the reply record wrapped in a reference-counted reply object; the concrete
// connection's exceptions pass to the caller unchanged and then no reply is made.
//
// A connection, and every reply made from it, belongs to one thread at a time. A get
// reply holds the connection's transfer handle: release it before the next request of
// that connection and before the connection itself is released.

#include "cloud/aws/S3Connection.h"
#include "cloud/aws/S3Responses.h"
#include "cloud/aws/SDBConnection.h"
#include "cloud/aws/SQSConnection.h"
#include "cloud/aws/SmartObject.h"

#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <string>

namespace zp {
// Inline, so zp::aws::S3Connection and zp::storage::aws::S3Connection name the same class and
// callers can leave storage out.
inline namespace storage {

namespace aws {

// Object store.
class S3Connection : public SmartObject {
public:
  using Metadata = std::map<std::string, std::string>;

  virtual CountedRef<CreateBucketResponse> createBucket(const std::string& bucket) = 0;
  virtual CountedRef<ListAllBucketsResponse> listAllBuckets() = 0;
  virtual CountedRef<DeleteBucketResponse> deleteBucket(const std::string& bucket) = 0;
  // maxKeys -1: no limit; empty prefix, marker or delimiter: not sent.
  virtual CountedRef<ListBucketResponse> listBucket(const std::string& bucket, const std::string& prefix,
                                                    const std::string& marker, const std::string& delimiter,
                                                    std::int32_t maxKeys) = 0;
  // The two put overloads are told apart by the third argument, a pointer or a stream, and their
  // tails differ in order: here size comes before the metadata and both must be given, while the
  // stream overload takes the map first and size last.
  virtual CountedRef<PutResponse> put(const std::string& bucket, const std::string& key, const char* data,
                                      const std::string& contentType, std::int64_t size, const Metadata* metadata) = 0;
  // headers: see s3::S3Connection::put; size -1: measured from the stream.
  virtual CountedRef<PutResponse> put(const std::string& bucket, const std::string& key, std::istream& stream,
                                      const std::string& contentType, const Metadata* headers = nullptr,
                                      std::int64_t size = -1) = 0;
  virtual std::string getSignedUrl(const std::string& bucket, const std::string& key, std::int64_t expires) = 0;
  // A string or a literal as third argument picks this overload. A Metadata pointer, nullptr or no
  // third argument picks the next one, because a pointer conversion ranks above building a
  // std::string. Passing nullptr for a missing etag therefore does not reach this function.
  virtual CountedRef<GetResponse> get(const std::string& bucket, const std::string& key, const std::string& etag) = 0;
  // Default arguments come from the static type used in the call. The override in S3ConnectionImpl
  // repeats none, so get(bucket, key) compiles through this interface but not through an
  // S3ConnectionImpl pointer. If a default is ever added there too, it must equal this one, or the
  // same call would mean two things.
  virtual CountedRef<GetResponse> get(const std::string& bucket, const std::string& key,
                                      const Metadata* metadata = nullptr) = 0;
  virtual CountedRef<DeleteResponse> deleteObject(const std::string& bucket, const std::string& key) = 0;
  virtual CountedRef<DeleteAllResponse> deleteAll(const std::string& bucket, const std::string& prefix) = 0;
  virtual CountedRef<HeadResponse> head(const std::string& bucket, const std::string& key) = 0;
  virtual CountedRef<BucketLoggingStatusResponse> bucketLoggingStatus(const std::string& bucket) = 0;
  // No request is made; the replies hold no record.
  virtual CountedRef<SetBucketLoggingResponse> setBucketLogging(const std::string& bucket,
                                                                const std::string& targetBucket,
                                                                const std::string& targetPrefix) = 0;
  virtual CountedRef<DisableBucketLoggingResponse> disableBucketLogging(const std::string& bucket) = 0;
  // The body goes to the sink as it arrives (s3::S3Connection::getInto).
  virtual CountedRef<GetResponse> getInto(const std::string& bucket, const std::string& key,
                                          const s3::S3Connection::BodySink& sink) = 0;
};

// Message queue.
class SQSConnection : public SmartObject {
public:
  // visibilityTimeout < 0: not sent.
  virtual CountedRef<CreateQueueResponse> createQueue(const std::string& queueName, int visibilityTimeout) = 0;
  // Sending, receiving and deleting take the queue's URL, not the name that was given to
  // createQueue. Both are plain strings, so the compiler does not catch a mix-up.
  virtual CountedRef<DeleteQueueResponse> deleteQueue(const std::string& queueUrl) = 0;
  virtual CountedRef<ListQueuesResponse> listQueues(const std::string& prefix) = 0;
  // encode here and decode in receiveMessage are chosen call by call and nothing in the signatures
  // ties them together, so the sender and the receiver of a queue have to agree on them.
  virtual CountedRef<SendMessageResponse> sendMessage(const std::string& queueUrl, const std::string& body,
                                                      bool encode) = 0;
  // Receiving does not remove a message: SQS hides it for the visibility timeout and then delivers
  // it again unless deleteMessage was called. Work on a message should end within that time or be
  // repeatable.
  virtual CountedRef<ReceiveMessageResponse> receiveMessage(const std::string& queueUrl, int maxMessages,
                                                            int visibilityTimeout, bool decode) = 0;
  // Takes the receipt handle that came with the received message, not the message id. SQS issues a
  // handle per receipt, so a message delivered twice is deleted with the handle of its latest
  // delivery.
  virtual CountedRef<DeleteMessageResponse> deleteMessage(const std::string& queueUrl,
                                                          const std::string& receiptHandle) = 0;
};

// Key-value database.
class SDBConnection : public SmartObject {
public:
  virtual CountedRef<CreateDomainResponse> createDomain(const std::string& domain) = 0;
  virtual CountedRef<DeleteDomainResponse> deleteDomain(const std::string& domain) = 0;
  virtual CountedRef<DomainMetadataResponse> domainMetadata(const std::string& domain) = 0;
  // Results come in pages: a reply may carry a token, and the next call passes it back as
  // nextToken to go on where that page stopped. The two query operations page in the same way.
  virtual CountedRef<ListDomainsResponse> listDomains(int maxDomains, const std::string& nextToken) = 0;
  virtual CountedRef<PutAttributesResponse> putAttributes(const std::string& domain, const std::string& itemName,
                                                          const sdb::AttributeList& attributes) = 0;
  // Writes several items in one request where putAttributes writes one. The domain is given once,
  // so items for different domains need separate calls.
  virtual CountedRef<BatchPutAttributesResponse> batchPutAttributes(const std::string& domain,
                                                                    const sdb::BatchItems& items) = 0;
  // For SimpleDB a delete request that names no attributes means the whole item, so a list that
  // happens to be empty is not a harmless call.
  virtual CountedRef<DeleteAttributesResponse> deleteAttributes(const std::string& domain, const std::string& itemName,
                                                                const sdb::AttributeList& attributes) = 0;
  // SimpleDB is eventually consistent by default: a read shortly after putAttributes may still
  // return the old values.
  virtual CountedRef<GetAttributesResponse> getAttributes(const std::string& domain, const std::string& itemName,
                                                          const std::string& attributeName) = 0;
  // Build values into the expression with sdb::quoteQueryValue / equalsPredicate.
  virtual CountedRef<SDBQueryResponse> query(const std::string& domain, const std::string& expression, int maxItems,
                                             const std::string& nextToken) = 0;
  // Brings the attributes along with the matching items. A plain query yields item names, and
  // reading the values would then cost one more getAttributes call per item.
  virtual CountedRef<SDBQueryWithAttributesResponse> queryWithAttributes(const std::string& domain,
                                                                         const std::string& expression,
                                                                         const sdb::AttributeNames& names, int maxItems,
                                                                         const std::string& nextToken) = 0;
};

// The implementations own their concrete connection, made with the same arguments.
class S3ConnectionImpl : public S3Connection {
public:
  S3ConnectionImpl(const std::string& accessKeyId, const std::string& secretAccessKey, const std::string& host,
                   const ProxySettings& proxy, const ConnectionSettings& settings);
  ~S3ConnectionImpl() override;

  CountedRef<CreateBucketResponse> createBucket(const std::string& bucket) override;
  CountedRef<ListAllBucketsResponse> listAllBuckets() override;
  CountedRef<DeleteBucketResponse> deleteBucket(const std::string& bucket) override;
  CountedRef<ListBucketResponse> listBucket(const std::string& bucket, const std::string& prefix,
                                            const std::string& marker, const std::string& delimiter,
                                            std::int32_t maxKeys) override;
  CountedRef<PutResponse> put(const std::string& bucket, const std::string& key, const char* data,
                              const std::string& contentType, std::int64_t size, const Metadata* metadata) override;
  CountedRef<PutResponse> put(const std::string& bucket, const std::string& key, std::istream& stream,
                              const std::string& contentType, const Metadata* headers, std::int64_t size) override;
  std::string getSignedUrl(const std::string& bucket, const std::string& key, std::int64_t expires) override;
  CountedRef<GetResponse> get(const std::string& bucket, const std::string& key, const std::string& etag) override;
  CountedRef<GetResponse> get(const std::string& bucket, const std::string& key, const Metadata* metadata) override;
  CountedRef<DeleteResponse> deleteObject(const std::string& bucket, const std::string& key) override;
  CountedRef<DeleteAllResponse> deleteAll(const std::string& bucket, const std::string& prefix) override;
  CountedRef<HeadResponse> head(const std::string& bucket, const std::string& key) override;
  CountedRef<BucketLoggingStatusResponse> bucketLoggingStatus(const std::string& bucket) override;
  CountedRef<SetBucketLoggingResponse> setBucketLogging(const std::string& bucket, const std::string& targetBucket,
                                                        const std::string& targetPrefix) override;
  CountedRef<DisableBucketLoggingResponse> disableBucketLogging(const std::string& bucket) override;
  CountedRef<GetResponse> getInto(const std::string& bucket, const std::string& key,
                                  const s3::S3Connection::BodySink& sink) override;

  // Not virtual and not part of S3Connection, so a caller needs the S3ConnectionImpl type to reach
  // it. The object keeps ownership: the reference ends with the last CountedRef and must not be
  // deleted or stored beyond it.
  s3::S3Connection& concrete() { return *connection_; }

private:
  // The s3:: prefix matters. Inside aws the bare name S3Connection is the abstract interface
  // above, and a unique_ptr to that would compile as a declaration but hold the wrong type.
  std::unique_ptr<s3::S3Connection> connection_;
};

class SQSConnectionImpl : public SQSConnection {
public:
  // The overloads differ by count, seven arguments against five. port and secure convert into each
  // other implicitly, so a swapped pair compiles: passing true, 443 gives port 1 and secure true.
  SQSConnectionImpl(const std::string& accessKeyId, const std::string& secretAccessKey, const std::string& host,
                    int port, bool secure, const ProxySettings& proxy, const ConnectionSettings& settings);
  // The queue connection's default port and scheme.
  SQSConnectionImpl(const std::string& accessKeyId, const std::string& secretAccessKey, const std::string& host,
                    const ProxySettings& proxy, const ConnectionSettings& settings);
  ~SQSConnectionImpl() override;

  CountedRef<CreateQueueResponse> createQueue(const std::string& queueName, int visibilityTimeout) override;
  CountedRef<DeleteQueueResponse> deleteQueue(const std::string& queueUrl) override;
  CountedRef<ListQueuesResponse> listQueues(const std::string& prefix) override;
  CountedRef<SendMessageResponse> sendMessage(const std::string& queueUrl, const std::string& body,
                                              bool encode) override;
  CountedRef<ReceiveMessageResponse> receiveMessage(const std::string& queueUrl, int maxMessages, int visibilityTimeout,
                                                    bool decode) override;
  CountedRef<DeleteMessageResponse> deleteMessage(const std::string& queueUrl,
                                                  const std::string& receiptHandle) override;

  // Requests made through this reference run on the same connection as those made through the
  // interface, so the one-thread rule covers both together.
  sqs::SQSConnection& concrete() { return *connection_; }

private:
  std::unique_ptr<sqs::SQSConnection> connection_;
};

class SDBConnectionImpl : public SDBConnection {
public:
  SDBConnectionImpl(const std::string& accessKeyId, const std::string& secretAccessKey, const std::string& host,
                    const ProxySettings& proxy, const ConnectionSettings& settings);
  ~SDBConnectionImpl() override;

  CountedRef<CreateDomainResponse> createDomain(const std::string& domain) override;
  CountedRef<DeleteDomainResponse> deleteDomain(const std::string& domain) override;
  CountedRef<DomainMetadataResponse> domainMetadata(const std::string& domain) override;
  CountedRef<ListDomainsResponse> listDomains(int maxDomains, const std::string& nextToken) override;
  CountedRef<PutAttributesResponse> putAttributes(const std::string& domain, const std::string& itemName,
                                                  const sdb::AttributeList& attributes) override;
  CountedRef<BatchPutAttributesResponse> batchPutAttributes(const std::string& domain,
                                                            const sdb::BatchItems& items) override;
  CountedRef<DeleteAttributesResponse> deleteAttributes(const std::string& domain, const std::string& itemName,
                                                        const sdb::AttributeList& attributes) override;
  CountedRef<GetAttributesResponse> getAttributes(const std::string& domain, const std::string& itemName,
                                                  const std::string& attributeName) override;
  CountedRef<SDBQueryResponse> query(const std::string& domain, const std::string& expression, int maxItems,
                                     const std::string& nextToken) override;
  CountedRef<SDBQueryWithAttributesResponse> queryWithAttributes(const std::string& domain,
                                                                 const std::string& expression,
                                                                 const sdb::AttributeNames& names, int maxItems,
                                                                 const std::string& nextToken) override;

  sdb::SDBConnection& concrete() { return *connection_; }

private:
  // Must be non-null from construction on, since concrete() dereferences it without a check.
  std::unique_ptr<sdb::SDBConnection> connection_;
};

}  // namespace aws

}  // namespace storage
}  // namespace zp
