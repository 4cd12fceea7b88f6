#pragma once
// Failures of the queue and database operations.

#include "cloud/aws/AWSExceptions.h"
#include "cloud/aws/QueryCallBack.h"

#include <string>

namespace zp {
inline namespace storage {

namespace aws {

// Error kinds read from an error's code text.
enum QueryErrorKind : int {
  QueueDeletedRecently = 4,
  QueueNameExists = 5,
  InvalidAccessKey = 9,
  ReadCountOutOfRange = 51,
  OtherError = 52,
};

// The queue's kinds: "InvalidAccessKeyId" 9, "ReadCountOutOfRange" 51,
// "AWS.SimpleQueueService.QueueDeletedRecently" 4, "AWS.SimpleQueueService.QueueNameExists"
// and "QueueAlreadyExists" 5, anything else 52.
int queueErrorKind(const std::string& code);

// Fields shared by the queue and database failures.
class QueryServiceException : public AWSException {
public:
  QueryServiceException(const QueryError& error, int kind)
      : message(error.message), code(error.code), errorKind(kind), requestId(error.requestId) {}
  virtual const std::string& getMessage() const { return message; }
  virtual int getErrorKind() const { return errorKind; }
  virtual const std::string& getCode() const { return code; }
  virtual const std::string& getRequestId() const { return requestId; }

protected:
  std::string message;
  std::string code;
  int errorKind;
  std::string requestId;
};

// Queue failure: what() is the message alone.
class SQSException : public QueryServiceException {
public:
  explicit SQSException(const QueryError& error) : QueryServiceException(error, queueErrorKind(error.code)) {}
  const char* what() const noexcept override { return message.c_str(); }
};

// Database failure: kind always 52; what() is "Code:<code> Message:<message> RequestId:<id>".
class SDBException : public QueryServiceException {
public:
  explicit SDBException(const QueryError& error)
      : QueryServiceException(error, OtherError),
        whatText("Code:" + code + " Message:" + message + " RequestId:" + requestId) {}
  const char* what() const noexcept override { return whatText.c_str(); }

private:
  std::string whatText;
};

#define DN_QUERY_EXCEPTION(Name, Base) \
  class Name : public Base {           \
  public:                              \
    using Base::Base;                  \
  };

DN_QUERY_EXCEPTION(CreateQueueException, SQSException)
DN_QUERY_EXCEPTION(DeleteQueueException, SQSException)
DN_QUERY_EXCEPTION(ListQueuesException, SQSException)
DN_QUERY_EXCEPTION(SendMessageException, SQSException)
DN_QUERY_EXCEPTION(ReceiveMessageException, SQSException)
DN_QUERY_EXCEPTION(DeleteMessageException, SQSException)

DN_QUERY_EXCEPTION(CreateDomainException, SDBException)
DN_QUERY_EXCEPTION(DeleteDomainException, SDBException)
DN_QUERY_EXCEPTION(DomainMetadataException, SDBException)
DN_QUERY_EXCEPTION(ListDomainsException, SDBException)
DN_QUERY_EXCEPTION(PutAttributesException, SDBException)
DN_QUERY_EXCEPTION(BatchPutAttributesException, SDBException)
DN_QUERY_EXCEPTION(DeleteAttributesException, SDBException)
DN_QUERY_EXCEPTION(GetAttributesException, SDBException)
DN_QUERY_EXCEPTION(QueryException, SDBException)

#undef DN_QUERY_EXCEPTION

}  // namespace aws

}  // namespace storage
}  // namespace zp
