// Queue operations against the stand-in service.

#include "cloud/aws/AWSText.h"
#include "cloud/tests/StandInFixture.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace zp;

namespace zp::inline storage::cloud::test {
namespace {

class QueueTest : public StandInFixture {};

TEST_F(QueueTest, CreateListSendReceiveDelete) {
  auto sqs = queue();
  aws::CreateQueueResponse created(sqs->createQueue("jobs-Prod", -1).release());
  const std::string url = created.getResponse()->queueUrl;
  EXPECT_EQ(url, "http://127.0.0.1:" + std::to_string(service.port()) + "/jobs-Prod");
  // A time-out of -1 means none was given, so the parameter is left out. Zero is a real value and
  // is sent, as the next queue shows.
  EXPECT_EQ(service.requests().back().query.count("DefaultVisibilityTimeout"), 0u);
  sqs->createQueue("jobs-Prod-2", 0);
  EXPECT_EQ(service.requests().back().query.at("DefaultVisibilityTimeout"), "0");
  sqs->createQueue("other", -1);

  aws::ListQueuesResponse listed(sqs->listQueues("jobs").release());
  std::vector<std::string> urls;
  std::string each;
  listed.open();
  while (listed.next(each))
    urls.push_back(each);
  // The prefix keeps out "other". The second URL is the first with "-2" added because the queue
  // names differ in just that way.
  EXPECT_EQ(urls, (std::vector<std::string>{url, url + "-2"}));
  EXPECT_FALSE(listed.next(each));
  sqs->listQueues("");
  // An empty prefix is left out of the query, not sent as an empty value.
  EXPECT_EQ(service.requests().back().query.count("QueueNamePrefix"), 0u);

  const std::string first = "STITCH a b c d e";
  // Holds characters with a meaning in a query string or in XML, so it comes back unchanged only
  // if both directions escape and unescape it.
  const std::string second = "needs & escaping <xml> = +";
  aws::SendMessageResponse sent(sqs->sendMessage(url, first, false).release());
  EXPECT_FALSE(sent.getResponse()->messageId.empty());
  // An MD5 digest written in hexadecimal has 32 digits.
  EXPECT_EQ(sent.getResponse()->md5OfMessageBody.size(), 32u);
  EXPECT_GT(sent.getRequestKilobytes(), 0.0);
  sqs->sendMessage(url, second, false);
  EXPECT_EQ(service.queueMessages("jobs-Prod"), (std::vector<std::string>{first, second}));

  // The 60 seconds keep both messages hidden for the rest of the test; the empty receive further
  // down depends on that.
  auto received = sqs->receiveMessage(url, 10, 60, false);
  ASSERT_EQ(received->messages.size(), 2u);
  EXPECT_EQ(received->messages[0].body, first);
  EXPECT_EQ(received->messages[0].bodyLength, static_cast<int>(first.size()));
  EXPECT_EQ(received->messages[1].body, second);
  EXPECT_NE(received->messages[0].receiptHandle, received->messages[1].receiptHandle);
  EXPECT_EQ(received->messages[0].md5OfBody, sent.getResponse()->md5OfMessageBody);
  // The record's cursor walks the messages in reply order, once.
  aws::sqs::QueueMessage each_message;
  // Before open() the cursor yields nothing, even though the messages are already there.
  EXPECT_FALSE(received->next(each_message));
  received->open();
  ASSERT_TRUE(received->next(each_message));
  EXPECT_EQ(each_message.body, first);
  ASSERT_TRUE(received->next(each_message));
  EXPECT_EQ(each_message.body, second);
  EXPECT_FALSE(received->next(each_message));
  EXPECT_FALSE(received->next(each_message));
  // A next() that returns false leaves its argument alone, so the last message is still in it.
  EXPECT_EQ(each_message.body, second);
  // Invisible for the time-out just asked for.
  EXPECT_TRUE(sqs->receiveMessage(url, 10, -1, false)->messages.empty());

  // Deletion goes by the receipt handle from the receive, not by the message id, and works while
  // the message is hidden.
  sqs->deleteMessage(url, received->messages[0].receiptHandle);
  EXPECT_EQ(service.queueMessages("jobs-Prod"), (std::vector<std::string>{second}));
  sqs->deleteQueue(url);
  EXPECT_THROW(sqs->sendMessage(url, "late", false), aws::SendMessageException);
}

TEST_F(QueueTest, ReceiveSendsOnlyTheLimitsGiven) {
  auto sqs = queue();
  const std::string url = sqs->createQueue("limits", -1)->queueUrl;
  struct Case {
    int maximum;
    int timeout;
    const char* sentMaximum;  // null: not sent
    const char* sentTimeout;
  };
  // The two limits mark "not given" differently: 0 for the maximum, -1 for the time-out. So {5, 0}
  // sends both, {0, 7} sends the time-out alone, and -3 goes out as it is, because the client does
  // not check the range.
  const Case cases[] = {{0, -1, nullptr, nullptr}, {5, 0, "5", "0"}, {-3, 30, "-3", "30"}, {0, 7, nullptr, "7"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.maximum << " / " << c.timeout);
    try {
      sqs->receiveMessage(url, c.maximum, c.timeout, false);
    } catch (const aws::ReceiveMessageException&) {
      // The service refuses a negative maximum; what was sent is what counts here.
    }
    // The log is held in a variable because query refers into it through the checks below.
    const auto log = service.requests();
    const auto& query = log.back().query;
    // The count is asserted first, since at() would throw on a missing key.
    ASSERT_EQ(query.count("MaxNumberOfMessages"), c.sentMaximum ? 1u : 0u);
    if (c.sentMaximum) EXPECT_EQ(query.at("MaxNumberOfMessages"), c.sentMaximum);
    ASSERT_EQ(query.count("VisibilityTimeout"), c.sentTimeout ? 1u : 0u);
    if (c.sentTimeout) EXPECT_EQ(query.at("VisibilityTimeout"), c.sentTimeout);
  }
}

TEST_F(QueueTest, ParametersGoInCaseInsensitiveKeyOrderAndSignatureLast) {
  auto sqs = queue();
  sqs->createQueue("ordered", 30);
  const auto log = service.requests();
  const std::string target = log.back().target;
  ASSERT_EQ(target.rfind("/?", 0), 0u) << target;
  std::vector<std::string> keys;
  std::size_t at = 2;
  while (at < target.size()) {
    // For the last pair find returns npos, which min turns into the end of the target; at then
    // moves past the end and the loop stops.
    const std::size_t end = std::min(target.find('&', at), target.size());
    const std::string pair = target.substr(at, end - at);
    keys.push_back(pair.substr(0, pair.find('=')));
    at = end + 1;
  }
  // Action precedes AWSAccessKeyId because case is ignored (c before w). Signature stands after
  // Version, outside the sorted order, as it is computed from the other parameters.
  EXPECT_EQ(keys, (std::vector<std::string>{"Action", "AWSAccessKeyId", "DefaultVisibilityTimeout", "QueueName",
                                            "SignatureVersion", "Timestamp", "Version", "Signature"}));
  EXPECT_TRUE(log.back().signatureValid);
}

TEST_F(QueueTest, MessageSizeLimitBeforeAnyRequest) {
  auto sqs = queue();
  const std::string url = sqs->createQueue("limits", -1)->queueUrl;
  // Drops the queue's creation from the log, so that the count at the end covers the sends alone.
  service.clearLog();

  const std::string largest(aws::sqs::SQSConnection::kMaxMessageBytes, 'm');
  sqs->sendMessage(url, largest, false);
  EXPECT_EQ(service.queueMessages("limits").back(), largest);
  try {
    // The limit itself is allowed and one byte more is refused. The message gives whole kilobytes,
    // so it still reads 32.
    sqs->sendMessage(url, largest + "m", false);
    FAIL() << "a message above the limit was sent";
  } catch (const aws::SendMessageException& e) {
    EXPECT_STREQ(e.what(), "Message larger than 32kB : 32 kb");
    EXPECT_EQ(e.getCode(), "1");
    EXPECT_EQ(e.getErrorKind(), 52);
  }
  // With encoding the limit applies to the base64 text.
  const std::string binary(24576, '\xfe');
  // Base64 turns 3 bytes into 4 characters: 24576 bytes become 32768, while one more byte starts
  // another group and makes 32772.
  sqs->sendMessage(url, binary, true);
  EXPECT_THROW(sqs->sendMessage(url, binary + "x", true), aws::SendMessageException);
  // Four sends were tried and two arrived: the oversized ones failed in the client.
  EXPECT_EQ(service.requests().size(), 2u);

  auto received = sqs->receiveMessage(url, 10, 30, true);
  ASSERT_EQ(received->messages.size(), 2u);
  // The whole decoded body arrives, not just its first 8192 bytes.
  EXPECT_EQ(received->messages[1].body, binary);
  // The length counts the decoded bytes, not the 32768 characters that were transferred.
  EXPECT_EQ(received->messages[1].bodyLength, 24576);
}

TEST_F(QueueTest, ServiceErrorsCarryKindAndCode) {
  auto sqs = queue();
  sqs->createQueue("q", 30);
  try {
    // The queue exists with a time-out of 30, so asking for 45 under the same name clashes. The
    // later call with -1 names no time-out and gets the existing queue.
    sqs->createQueue("q", 45);
    FAIL() << "a clashing queue was created";
  } catch (const aws::CreateQueueException& e) {
    EXPECT_EQ(e.getCode(), "AWS.SimpleQueueService.QueueNameExists");
    EXPECT_EQ(e.getErrorKind(), 5);
    EXPECT_FALSE(e.getRequestId().empty());
  }
  const std::string url = sqs->createQueue("q", -1)->queueUrl;
  try {
    sqs->receiveMessage(url, 11, -1, false);
    FAIL() << "eleven messages were asked for";
  } catch (const aws::ReceiveMessageException& e) {
    EXPECT_EQ(e.getErrorKind(), 51);
  }
  try {
    // The key id is known but the secret differs, so the service computes another signature and
    // refuses.
    queue("wrong secret")->listQueues("");
    FAIL() << "a wrongly signed request was answered";
  } catch (const aws::ListQueuesException& e) {
    EXPECT_EQ(e.getCode(), "SignatureDoesNotMatch");
  }
}

TEST_F(QueueTest, QueueUrlOfAnotherHostIsNotSigned) {
  auto sqs = queue();
  // Emptied so that the check at the end proves that this send never reached the service.
  service.clearLog();
  try {
    sqs->sendMessage("http://elsewhere.example/q", "x", false);
    FAIL() << "a signed request went to another host";
  } catch (const aws::SendMessageException& e) {
    EXPECT_NE(std::string(e.what()).find("elsewhere.example"), std::string::npos);
  }
  EXPECT_TRUE(service.requests().empty());
}

}  // namespace
}  // namespace zp::storage::cloud::test
