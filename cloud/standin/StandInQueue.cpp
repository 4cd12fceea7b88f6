// The message queue of the stand-in (API version 2008-01-01).

#include "cloud/standin/StandInState.h"
#include "cloud/standin/StandInText.h"

#include <charconv>

namespace zp {
inline namespace storage {

namespace cloud::standin {

namespace {

// Accepts 1 to 80 ASCII letters, digits, hyphens and underscores in the default C locale;
// "orders.new" fails on its dot.
bool validQueueName(const std::string& name) {
  if (name.empty() || name.size() > 80) return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
  return true;
}

// A missing parameter counts as success and leaves out alone, so callers preset their default
// there. The whole text must be a number that fits an int: "10" passes, while "10x", " 10", "+10"
// and an empty text fail. Range checks are left to the caller.
bool readInt(const std::map<std::string, std::string>& params, const char* name, int& out) {
  const auto it = params.find(name);
  if (it == params.end()) return true;
  const auto [end, ec] = std::from_chars(it->second.data(), it->second.data() + it->second.size(), out);
  return ec == std::errc() && end == it->second.data() + it->second.size();
}

// The result goes in as it is, so callers escape any text in it that could hold markup. The action
// forms the tag names and needs no escaping, because the callers have already matched it against a
// fixed name.
std::string wrapQueueReply(const std::string& action, const std::string& result, const std::string& requestId) {
  return "<?xml version=\"1.0\"?>\n<" + action + "Response xmlns=\"http://queue.amazonaws.com/doc/2008-01-01/\">" +
         result + "<ResponseMetadata><RequestId>" + requestId + "</RequestId></ResponseMetadata></" + action +
         "Response>";
}

}  // namespace

// Copies the bodies of all messages in the queue, those hidden by a visibility timeout included.
// An unknown queue gives an empty list and is not created. The mutex is not recursive, so a caller
// must not hold it already.
std::vector<std::string> CloudStandIn::queueMessages(const std::string& queueName) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> bodies;
  if (const auto it = queues_.find(queueName); it != queues_.end())
    for (const auto& message : it->second->messages)
      bodies.push_back(message.body);
  return bodies;
}

// Takes the key used in queues_ directly, without scope mapping or name check. A queue that exists
// keeps its messages and its timeout.
void CloudStandIn::createQueue(const std::string& queueName) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto& queue = queues_[queueName];
  if (!queue) queue = std::make_unique<Queue>();
}

// An empty path addresses the service (CreateQueue, ListQueues); otherwise the path names the
// queue that the action works on. The params must hold Action, as at() throws std::out_of_range
// without it.
HttpResponse CloudStandIn::handleQueue(const HttpRequest& request, const std::map<std::string, std::string>& params,
                                       LoggedRequest&, const StorageScope& scope) {
  const std::string requestId = nextRequestId();
  const std::string action = params.at("Action");
  auto fail = [&](int status, const std::string& code, const std::string& message) {
    return makeErrorReply("sqs", status, code, message, requestId);
  };
  // Gives the same empty string for a missing and for an empty parameter; where the difference
  // matters, the code asks params.count instead.
  auto param = [&](const char* name) {
    const auto it = params.find(name);
    return it == params.end() ? std::string() : it->second;
  };
  // Every queue name given is mapped by the scope; one outside it (another
  // member's, the members' area) is refused before it is looked up.
  auto refuse = [&](const std::string& named) {
    return fail(403, "AccessDenied", "Access to the resource " + queueUrl(named) + " is denied.");
  };
  HttpResponse response;
  response.headers.emplace_back("Content-Type", "text/xml");

  std::string queuePath = request.path;
  // Makes "/" an empty path and "/orders/" the same as "/orders".
  while (!queuePath.empty() && queuePath.back() == '/')
    queuePath.pop_back();
  if (queuePath.empty()) {
    if (action == "CreateQueue") {
      const std::string name = param("QueueName");
      std::string stored;
      // From here two names are in use: the stored one is the key in queues_, the one from the
      // request goes into replies.
      if (!scope.storedQueue(name, stored)) return refuse(name);
      if (!validQueueName(name)) return fail(400, "InvalidParameterValue", "Value for parameter QueueName is invalid.");
      int timeout = 30;
      if (!readInt(params, "DefaultVisibilityTimeout", timeout) || timeout < 0 || timeout > 7200)
        return fail(400, "InvalidParameterValue", "Value for parameter DefaultVisibilityTimeout is invalid.");
      auto& queue = queues_[stored];
      if (!queue) {
        queue = std::make_unique<Queue>();
        queue->defaultVisibilityTimeout = timeout;
      } else if (params.count("DefaultVisibilityTimeout") && queue->defaultVisibilityTimeout != timeout) {
        return fail(400, "AWS.SimpleQueueService.QueueNameExists",
                    "A queue already exists with the same name and a different value for attribute "
                    "DefaultVisibilityTimeout");
      }
      response.body = wrapQueueReply(
          action, "<CreateQueueResult><QueueUrl>" + queueUrl(name) + "</QueueUrl></CreateQueueResult>", requestId);
      return response;
    }
    if (action == "ListQueues") {
      const std::string namedPrefix = param("QueueNamePrefix");
      std::string prefix;
      // The prefix is mapped like a name, so that it can be compared with the stored keys; an
      // unmapped one would be held against text of another form.
      if (!scope.storedQueue(namedPrefix, prefix)) return refuse(namedPrefix);
      std::string urls;
      // Queues for which the scope gives no name are left out of the list, even when their key has
      // the prefix.
      for (const auto& [stored, queue] : queues_)
        if (std::string name; stored.compare(0, prefix.size(), prefix) == 0 && scope.namedQueue(stored, name))
          urls += "<QueueUrl>" + queueUrl(name) + "</QueueUrl>";
      response.body = wrapQueueReply(action, "<ListQueuesResult>" + urls + "</ListQueuesResult>", requestId);
      return response;
    }
    return fail(400, "InvalidAction", "The action " + action + " is not valid for this endpoint.");
  }

  const std::string namedQueue = percentDecode(queuePath.substr(1));
  std::string stored;
  if (!scope.storedQueue(namedQueue, stored)) return refuse(namedQueue);
  // Uses find, as indexing would create an entry for an unknown queue. DeleteQueue uses the
  // iterator again.
  const auto found = queues_.find(stored);
  if (found == queues_.end())
    return fail(400, "AWS.SimpleQueueService.NonExistentQueue", "The specified queue does not exist.");
  Queue& queue = *found->second;

  if (action == "SendMessage") {
    if (!params.count("MessageBody"))
      return fail(400, "MissingParameter", "The request must contain the parameter MessageBody.");
    const std::string body = param("MessageBody");
    if (body.size() > maxMessageBytes_)
      return fail(400, "InvalidParameterValue",
                  "Value for parameter MessageBody is invalid. Reason: "
                  "Message body must be shorter than the limit.");
    QueueMessage message;
    // The counter is shared by all queues, so ids do not repeat from one queue to the next. If it
    // stood at 2, this message becomes msg-3 and its handle encodes "receipt:msg-3:23757".
    message.id = "msg-" + std::to_string(++messageCounter_);
    message.body = body;
    message.receiptHandle = base64("receipt:" + message.id + ":" + std::to_string(messageCounter_ * 7919));
    queue.messages.push_back(message);
    response.body =
        wrapQueueReply(action,
                       "<SendMessageResult><MD5OfMessageBody>" + md5Hex(body) + "</MD5OfMessageBody><MessageId>" +
                           message.id + "</MessageId></SendMessageResult>",
                       requestId);
    return response;
  }
  if (action == "ReceiveMessage") {
    int maximum = 1;
    // The queue's own timeout applies unless the request gives one.
    int timeout = queue.defaultVisibilityTimeout;
    if (!readInt(params, "MaxNumberOfMessages", maximum) || maximum < 1 || maximum > 10)
      return fail(400, "ReadCountOutOfRange",
                  "Value for parameter MaxNumberOfMessages is invalid. "
                  "Reason: Must be between 1 and 10.");
    if (!readInt(params, "VisibilityTimeout", timeout) || timeout < 0 || timeout > 7200)
      return fail(400, "InvalidParameterValue", "Value for parameter VisibilityTimeout is invalid.");
    std::string result;
    int taken = 0;
    for (auto& message : queue.messages) {
      if (taken == maximum) break;
      // A received message stays in the queue and is only hidden. Taken at time 1000 with a
      // timeout of 30, it is skipped until 1030 and can then be handed out again. A timeout of 0
      // leaves it available at once, and a new message starts at 0, so it is visible immediately.
      if (message.visibleAfter > now()) continue;
      message.visibleAfter = now() + timeout;
      ++taken;
      // The digest covers the raw body, before escaping. The receipt handle is the one made at
      // sending and is the same on each receive.
      result += "<Message><MessageId>" + message.id + "</MessageId><ReceiptHandle>" + message.receiptHandle +
                "</ReceiptHandle><MD5OfBody>" + md5Hex(message.body) + "</MD5OfBody><Body>" + xmlEscape(message.body) +
                "</Body></Message>";
    }
    response.body = wrapQueueReply(action, "<ReceiveMessageResult>" + result + "</ReceiveMessageResult>", requestId);
    return response;
  }
  if (action == "DeleteMessage") {
    const std::string handle = param("ReceiptHandle");
    if (handle.empty()) return fail(400, "MissingParameter", "The request must contain the parameter ReceiptHandle.");
    // A handle that matches nothing still gets a success reply, so deleting twice does no harm.
    std::erase_if(queue.messages, [&](const QueueMessage& m) { return m.receiptHandle == handle; });
    response.body = wrapQueueReply(action, "", requestId);
    return response;
  }
  if (action == "DeleteQueue") {
    // Destroys the queue with its messages; the reference queue dangles from here on and must not
    // be used.
    queues_.erase(found);
    response.body = wrapQueueReply(action, "", requestId);
    return response;
  }
  return fail(400, "InvalidAction", "The action " + action + " is not valid for this endpoint.");
}

}  // namespace cloud::standin

}  // namespace storage
}  // namespace zp
