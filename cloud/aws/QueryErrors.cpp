#include "cloud/aws/QueryErrors.h"

namespace zp {
inline namespace storage {

namespace aws {

int queueErrorKind(const std::string& code) {
  if (code == "InvalidAccessKeyId") return InvalidAccessKey;
  if (code == "ReadCountOutOfRange") return ReadCountOutOfRange;
  if (code == "AWS.SimpleQueueService.QueueDeletedRecently") return QueueDeletedRecently;
  if (code == "AWS.SimpleQueueService.QueueNameExists" || code == "QueueAlreadyExists") return QueueNameExists;
  return OtherError;
}

}  // namespace aws

}  // namespace storage
}  // namespace zp
