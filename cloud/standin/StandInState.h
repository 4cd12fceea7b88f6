#pragma once
// What the stand-in keeps for the queue and the database, shared by its source files.

#include "cloud/standin/CloudStandIn.h"

#include <ctime>
#include <string>
#include <utility>
#include <vector>

namespace zp {
inline namespace storage {

namespace cloud::standin {

struct CloudStandIn::QueueMessage {
  std::string id;
  std::string body;
  std::string receiptHandle;
  std::time_t visibleAfter = 0;
};

struct CloudStandIn::Queue {
  int defaultVisibilityTimeout = 30;
  std::vector<QueueMessage> messages;
};

// Attributes in the order they were put; a name may hold several values.
struct CloudStandIn::Item {
  std::vector<std::pair<std::string, std::string>> attributes;
};

struct CloudStandIn::Domain {
  std::map<std::string, Item> items;
};

// The error document of a service ("s3", "sqs" or "sdb") with its status.
HttpResponse makeErrorReply(const std::string& service, int status, const std::string& code, const std::string& message,
                            const std::string& requestId);

}  // namespace cloud::standin

}  // namespace storage
}  // namespace zp
