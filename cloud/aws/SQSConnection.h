#pragma once
// Client of the cloud message queue (API version "2008-01-01"): queues are created,
// listed and deleted; messages sent, received and deleted. Each operation returns its
// reply record (owned by the caller) or throws its SQSException subclass.

#include "cloud/aws/AWSQueryConnection.h"
#include "cloud/aws/QueryErrors.h"
#include "cloud/aws/ReplyList.h"
#include "cloud/aws/SmartObject.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zp {
inline namespace storage {

namespace aws {
namespace sqs {

struct QueueMessage {
  std::string body;  // the body bytes (decoded when asked to)
  int bodyLength = 0;
  std::string md5OfBody;
  std::string messageId;
  std::uint64_t metaData = 0;
  std::string receiptHandle;
};

struct CreateQueueResponse : QueryReplyBase {
  std::string queueUrl;
};

struct DeleteQueueResponse : QueryReplyBase {};

struct ListQueuesResponse : QueryReplyBase {
  ReplyList<std::string> queueUrls;
};

struct SendMessageResponse : QueryReplyBase {
  std::string messageId;
  std::string md5OfMessageBody;
};

// The messages in reply order, with a read cursor (open, then next until false).
struct ReceiveMessageResponse : QueryReplyBase {
  ReplyList<QueueMessage> messages;
  void open() { messages.open(); }
  bool next(QueueMessage& out) { return messages.next(out); }
};

struct DeleteMessageResponse : QueryReplyBase {};

class SQSConnection : public AWSQueryConnection {
public:
  static constexpr const char* kDefaultHost = "queue.amazonaws.com";
  // Longest message text (after base64 when encoding) the service accepts.
  static constexpr std::size_t kMaxMessageBytes = 32768;

  SQSConnection(const std::string& accessKeyId, const std::string& secretAccessKey, const std::string& host,
                const ProxySettings& proxy, const ConnectionSettings& settings = {});
  SQSConnection(const std::string& accessKeyId, const std::string& secretAccessKey, const std::string& host, int port,
                bool secure, const ProxySettings& proxy, const ConnectionSettings& settings = {});

  // visibilityTimeout < 0: not sent.
  virtual std::unique_ptr<CreateQueueResponse> createQueue(const std::string& queueName, int visibilityTimeout);
  virtual std::unique_ptr<DeleteQueueResponse> deleteQueue(const std::string& queueUrl);
  // Empty prefix: every queue.
  virtual std::unique_ptr<ListQueuesResponse> listQueues(const std::string& prefix);
  virtual std::unique_ptr<SendMessageResponse> sendMessage(const std::string& queueUrl, QueryParameters& params);
  // The text (base64 of body when encode is set) may hold at most kMaxMessageBytes;
  // a longer one is refused without a request.
  virtual std::unique_ptr<SendMessageResponse> sendMessage(const std::string& queueUrl, const std::string& body,
                                                           bool encode);
  virtual std::unique_ptr<ReceiveMessageResponse> receiveMessage(const std::string& queueUrl, QueryParameters& params,
                                                                 bool decode);
  // maxMessages 0: not sent; visibilityTimeout < 0: not sent.
  virtual std::unique_ptr<ReceiveMessageResponse> receiveMessage(const std::string& queueUrl, int maxMessages,
                                                                 int visibilityTimeout, bool decode);
  virtual std::unique_ptr<DeleteMessageResponse> deleteMessage(const std::string& queueUrl,
                                                               const std::string& receiptHandle);
};

}  // namespace sqs

// Public queue replies: own one record, reference-counted.
template <class Record> class SQSResponse : public SmartObject {
public:
  explicit SQSResponse(Record* record) : record_(record) {}
  virtual const std::string& getRequestId() const { return record_->requestId; }
  virtual double getResponseKilobytes() const { return record_->bytesReceived / 1024.0; }
  virtual double getRequestKilobytes() const { return record_->requestLength / 1024.0; }
  virtual Record* getResponse() const { return record_.get(); }

protected:
  std::unique_ptr<Record> record_;
};

class CreateQueueResponse : public SQSResponse<sqs::CreateQueueResponse> {
public:
  using SQSResponse::SQSResponse;
};
class DeleteQueueResponse : public SQSResponse<sqs::DeleteQueueResponse> {
public:
  using SQSResponse::SQSResponse;
};
class ListQueuesResponse : public SQSResponse<sqs::ListQueuesResponse> {
public:
  using SQSResponse::SQSResponse;
  void open() { record_->queueUrls.open(); }
  bool next(std::string& url) { return record_->queueUrls.next(url); }
};
class SendMessageResponse : public SQSResponse<sqs::SendMessageResponse> {
public:
  using SQSResponse::SQSResponse;
};
class ReceiveMessageResponse : public SQSResponse<sqs::ReceiveMessageResponse> {
public:
  using SQSResponse::SQSResponse;
};
class DeleteMessageResponse : public SQSResponse<sqs::DeleteMessageResponse> {
public:
  using SQSResponse::SQSResponse;
};

}  // namespace aws

}  // namespace storage
}  // namespace zp
