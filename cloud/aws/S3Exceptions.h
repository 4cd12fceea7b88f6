#pragma once
// Failures of the object-store operations: one class per operation, each carrying the
// reply's error code (with its text), message, request id and host id. what()
// is the message.

#include "cloud/aws/AWSExceptions.h"
#include "cloud/aws/S3Records.h"

#include <string>

namespace zp {
inline namespace storage {

namespace aws {

class S3Exception : public AWSException {
public:
  explicit S3Exception(const S3Error& error)
      : code(error.code),
        message(error.message),
        requestId(error.requestId),
        hostId(error.hostId),
        codeText(error.codeText),
        httpStatus(error.httpStatus),
        reason(error.reason) {}
  S3Exception(S3ErrorCode code_, std::string message_, std::string requestId_, std::string hostId_)
      : code(code_), message(std::move(message_)), requestId(std::move(requestId_)), hostId(std::move(hostId_)) {}
  const char* what() const noexcept override { return message.c_str(); }

  S3ErrorCode getErrorCode() const { return code; }
  const std::string& getMessage() const { return message; }
  const std::string& getRequestId() const { return requestId; }
  const std::string& getHostId() const { return hostId; }

  S3ErrorCode code;
  std::string message;
  std::string requestId;
  std::string hostId;
  std::string codeText;  // the error document's Code as sent
  int httpStatus = 0;    // the reply's status (0: none came)
  std::string reason;    // the service's reason for the user (S3Error::reason)
};

#define DN_S3_EXCEPTION(Name)       \
  class Name : public S3Exception { \
  public:                           \
    using S3Exception::S3Exception; \
  };

DN_S3_EXCEPTION(GetException)
DN_S3_EXCEPTION(PutException)
DN_S3_EXCEPTION(HeadException)
DN_S3_EXCEPTION(DeleteException)
DN_S3_EXCEPTION(CreateBucketException)
DN_S3_EXCEPTION(DeleteBucketException)
DN_S3_EXCEPTION(ListAllBucketsException)
DN_S3_EXCEPTION(ListBucketException)
DN_S3_EXCEPTION(DeleteAllException)
DN_S3_EXCEPTION(BucketLoggingStatusException)

#undef DN_S3_EXCEPTION

}  // namespace aws

}  // namespace storage
}  // namespace zp
