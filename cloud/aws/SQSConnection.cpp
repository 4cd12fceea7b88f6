#include "cloud/aws/SQSConnection.h"

#include "cloud/aws/AWSText.h"
#include "cloud/aws/QueryHandlers.h"

#include <cstdlib>

namespace zp {
inline namespace storage {

namespace aws::sqs {

namespace {

constexpr std::uint64_t kQueueUrl = 0x10, kMessageId = 0x20, kMd5 = 0x40, kReceiptHandle = 0x80, kBody = 0x100,
                        kMetaData = 0x200;

template <class Record> class QueueErrorHandler : public RecordHandler<Record> {
public:
  explicit QueueErrorHandler(const char* responseElement) : RecordHandler<Record>(false, responseElement) {}
};

class CreateQueueHandler : public QueueErrorHandler<CreateQueueResponse> {
public:
  CreateQueueHandler() : QueueErrorHandler("CreateQueueResponse") {}
  void onStart(const std::string& name) override {
    if (name == "QueueUrl") setBit(kQueueUrl);
  }
  void onText(const std::string& text) override {
    if (isSet(kQueueUrl)) record->queueUrl = text;
  }
  void onEnd(const std::string& name) override {
    if (name == "QueueUrl") flipBit(kQueueUrl);
  }
};

class DeleteQueueHandler : public QueueErrorHandler<DeleteQueueResponse> {
public:
  DeleteQueueHandler() : QueueErrorHandler("DeleteQueueResponse") {}
};

class ListQueuesHandler : public QueueErrorHandler<ListQueuesResponse> {
public:
  ListQueuesHandler() : QueueErrorHandler("ListQueuesResponse") {}
  void onStart(const std::string& name) override {
    if (name == "QueueUrl") setBit(kQueueUrl);
  }
  void onText(const std::string& text) override {
    if (isSet(kQueueUrl)) record->queueUrls.entries.push_back(text);
  }
  void onEnd(const std::string& name) override {
    if (name == "QueueUrl") flipBit(kQueueUrl);
  }
};

class SendMessageHandler : public QueueErrorHandler<SendMessageResponse> {
public:
  SendMessageHandler() : QueueErrorHandler("SendMessageResponse") {}
  void onStart(const std::string& name) override {
    if (name == "MessageId")
      setBit(kMessageId);
    else if (name == "MD5OfMessageBody")
      setBit(kMd5);
  }
  void onText(const std::string& text) override {
    if (isSet(kMessageId))
      record->messageId = text;
    else if (isSet(kMd5))
      record->md5OfMessageBody = text;
  }
  void onEnd(const std::string& name) override {
    if (name == "MessageId")
      flipBit(kMessageId);
    else if (name == "MD5OfMessageBody")
      flipBit(kMd5);
  }
};

class ReceiveMessageHandler : public QueueErrorHandler<ReceiveMessageResponse> {
public:
  explicit ReceiveMessageHandler(bool decode) : QueueErrorHandler("ReceiveMessageResponse"), decode_(decode) {}

  void onStart(const std::string& name) override {
    if (name == "Message")
      record->messages.entries.emplace_back();
    else if (name == "MessageId")
      setBit(kMessageId);
    else if (name == "ReceiptHandle")
      setBit(kReceiptHandle);
    else if (name == "MD5OfBody")
      setBit(kMd5);
    else if (name == "MetaData")
      setBit(kMetaData);
    else if (name == "Body")
      setBit(kBody);
  }
  void onText(const std::string& text) override {
    if (record->messages.empty()) return;
    QueueMessage& message = record->messages.back();
    if (isSet(kMessageId))
      message.messageId = text;
    else if (isSet(kReceiptHandle))
      message.receiptHandle = text;
    else if (isSet(kMd5))
      message.md5OfBody = text;
    else if (isSet(kMetaData))
      message.metaData = std::strtoul(text.c_str(), nullptr, 0) & 0xFFFFFFFFu;
    else if (isSet(kBody))
      body_ += text;
  }
  void onEnd(const std::string& name) override {
    if (name == "MessageId")
      flipBit(kMessageId);
    else if (name == "ReceiptHandle")
      flipBit(kReceiptHandle);
    else if (name == "MD5OfBody")
      flipBit(kMd5);
    else if (name == "MetaData")
      flipBit(kMetaData);
    else if (name == "Body") {
      flipBit(kBody);
      if (!record->messages.empty()) {
        QueueMessage& message = record->messages.back();
        // The whole decoded body is kept, however long; undecodable text gives an empty body.
        if (decode_ && !base64Decode(body_, message.body))
          message.body.clear();
        else if (!decode_)
          message.body = body_;
        message.bodyLength = static_cast<int>(message.body.size());
      }
      body_.clear();
    }
  }

private:
  bool decode_;
  std::string body_;
};

class DeleteMessageHandler : public QueueErrorHandler<DeleteMessageResponse> {
public:
  DeleteMessageHandler() : QueueErrorHandler("DeleteMessageResponse") {}
};

}  // namespace

SQSConnection::SQSConnection(const std::string& accessKeyId_, const std::string& secretAccessKey_,
                             const std::string& host_, const ProxySettings& proxy, const ConnectionSettings& settings)
    : SQSConnection(accessKeyId_, secretAccessKey_, host_, 80, true, proxy, settings) {}

SQSConnection::SQSConnection(const std::string& accessKeyId_, const std::string& secretAccessKey_,
                             const std::string& host_, int port_, bool secure, const ProxySettings& proxy,
                             const ConnectionSettings& settings)
    : AWSQueryConnection(accessKeyId_, secretAccessKey_, host_.empty() ? kDefaultHost : host_, "2008-01-01", port_,
                         secure, proxy, settings) {}

std::unique_ptr<CreateQueueResponse> SQSConnection::createQueue(const std::string& queueName, int visibilityTimeout) {
  QueryParameters params;
  params.emplace("QueueName", queueName);
  if (visibilityTimeout >= 0) params.emplace("DefaultVisibilityTimeout", std::to_string(visibilityTimeout));
  CreateQueueHandler handler;
  return performQuery<CreateQueueException>(*this, std::string(), "CreateQueue", params, handler);
}

std::unique_ptr<DeleteQueueResponse> SQSConnection::deleteQueue(const std::string& queueUrl) {
  QueryParameters params;
  DeleteQueueHandler handler;
  return performQuery<DeleteQueueException>(*this, queueUrl, "DeleteQueue", params, handler);
}

std::unique_ptr<ListQueuesResponse> SQSConnection::listQueues(const std::string& prefix) {
  QueryParameters params;
  if (!prefix.empty()) params.emplace("QueueNamePrefix", prefix);
  ListQueuesHandler handler;
  return performQuery<ListQueuesException>(*this, std::string(), "ListQueues", params, handler);
}

std::unique_ptr<SendMessageResponse> SQSConnection::sendMessage(const std::string& queueUrl, QueryParameters& params) {
  SendMessageHandler handler;
  return performQuery<SendMessageException>(*this, queueUrl, "SendMessage", params, handler);
}

std::unique_ptr<SendMessageResponse> SQSConnection::sendMessage(const std::string& queueUrl, const std::string& body,
                                                                bool encode) {
  const std::string text = encode ? base64Encode(body.data(), body.size()) : body;
  if (text.size() > kMaxMessageBytes)
    throw SendMessageException(
        QueryError{"1", "Message larger than 32kB : " + std::to_string(text.size() / 1024) + " kb", ""});
  QueryParameters params;
  params.emplace("MessageBody", text);
  return sendMessage(queueUrl, params);
}

std::unique_ptr<ReceiveMessageResponse> SQSConnection::receiveMessage(const std::string& queueUrl,
                                                                      QueryParameters& params, bool decode) {
  ReceiveMessageHandler handler(decode);
  return performQuery<ReceiveMessageException>(*this, queueUrl, "ReceiveMessage", params, handler);
}

std::unique_ptr<ReceiveMessageResponse> SQSConnection::receiveMessage(const std::string& queueUrl, int maxMessages,
                                                                      int visibilityTimeout, bool decode) {
  QueryParameters params;
  if (maxMessages != 0) params.emplace("MaxNumberOfMessages", std::to_string(maxMessages));
  if (visibilityTimeout >= 0) params.emplace("VisibilityTimeout", std::to_string(visibilityTimeout));
  return receiveMessage(queueUrl, params, decode);
}

std::unique_ptr<DeleteMessageResponse> SQSConnection::deleteMessage(const std::string& queueUrl,
                                                                    const std::string& receiptHandle) {
  QueryParameters params;
  params.emplace("ReceiptHandle", receiptHandle);
  DeleteMessageHandler handler;
  return performQuery<DeleteMessageException>(*this, queueUrl, "DeleteMessage", params, handler);
}

}  // namespace aws::sqs

}  // namespace storage
}  // namespace zp
