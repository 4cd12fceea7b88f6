// The connection factory and the public connection interfaces.

#include "cloud/aws/AWSConnectionFactory.h"
#include "cloud/aws/AWSExceptions.h"
#include "cloud/tests/LoopbackListener.h"
#include "cloud/tests/StandInFixture.h"

#include <sstream>
#include <thread>

using namespace zp;

namespace zp::inline storage::cloud::test {
namespace {

bool gReleased = false;
void failingSetUp() { throw aws::AWSConnectionException("Failed initialization"); }
void succeedingSetUp() {}
void recordRelease() { gReleased = true; }

TEST(ConnectionFactoryTest, OpenOperationsCheckTheCredentials) {
  aws::AWSConnectionFactory* factory = aws::AWSConnectionFactory::getInstance();
  ASSERT_NE(factory, nullptr);
  EXPECT_EQ(factory, aws::AWSConnectionFactory::getInstance());
  EXPECT_EQ(factory->versionText(), "0.9.3");

  auto expectMissing = [](auto open, const char* expected) {
    try {
      open();
      ADD_FAILURE() << "opened without " << expected;
    } catch (const aws::AuthenticationException& e) {
      EXPECT_STREQ(e.what(), expected);
    }
  };
  for (const char* which : {"key", "secret"}) {
    SCOPED_TRACE(which);
    const std::string key = std::string(which) == "key" ? "" : "AKID";
    const char* expected = key.empty() ? "AWSAccessKeyIdMissingException" : "AWSSecretAccessKeyMissingException";
    expectMissing([&] { factory->openS3Connection(key, "", "h", {}); }, expected);
    expectMissing([&] { factory->openSQSConnection(key, "", "h", {}); }, expected);
    expectMissing([&] { factory->openSQSConnection(key, "", "h", 80, false, {}); }, expected);
    expectMissing([&] { factory->openSDBConnection(key, "", "h", {}); }, expected);
  }
}

TEST(ConnectionFactoryTest, AFailedInitialisationIsRememberedForGood) {
  gReleased = false;
  {
    aws::AWSConnectionFactoryImpl factory(&failingSetUp, &recordRelease);
    try {
      factory.ensureInitialized();
      FAIL() << "a failed set-up went unnoticed";
    } catch (const aws::AWSConnectionException& e) {
      EXPECT_EQ(e.getMessage(), "Failed initialization");
    }
    EXPECT_TRUE(factory.hasInitFailed());
    for (int attempt = 0; attempt < 2; ++attempt) {
      try {
        factory.openS3Connection("AKID", "secret", "h", {});
        FAIL() << "opened after a failed set-up";
      } catch (const aws::AWSInitializationException& e) {
        EXPECT_EQ(e.getMessage(), "Failed initialization");
        EXPECT_STREQ(e.what(),
                     "The initialization of the client library failed during the first call of getInstance().");
      }
    }
    factory.shutDown();
  }
  EXPECT_FALSE(gReleased) << "libraries released although they never started";

  aws::AWSConnectionFactoryImpl healthy(&succeedingSetUp, &recordRelease);
  healthy.ensureInitialized();
  EXPECT_TRUE(healthy.isInitialized());
  healthy.shutDown();
  EXPECT_TRUE(gReleased);
  EXPECT_FALSE(healthy.isInitialized());
}

TEST(ConnectionFactoryTest, DroppingTheLastReferenceClosesTheConnectionsSocket) {
  LoopbackListener listener;
  ASSERT_TRUE(listener.listening());
  // The service end of one kept-alive connection: it answers every request
  // that comes on it and then waits for the client to close it.
  int answered = 0;
  bool closedByClient = false;
  std::thread service([&] {
    const int connection = listener.acceptOne();
    if (connection < 0) return;
    for (;;) {
      std::string head;
      if (!LoopbackListener::receiveUntil(
              connection, head, [](const std::string& text) { return text.find("\r\n\r\n") != std::string::npos; },
              &closedByClient))
        break;
      const std::string body = "<ListQueuesResponse></ListQueuesResponse>";
      const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                                "\r\nContent-Type: text/xml\r\n\r\n" + body;
      if (::send(connection, reply.data(), reply.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(reply.size())) break;
      ++answered;
    }
    ::close(connection);
  });

  aws::ConnectionSettings settings;
  settings.endpoint = {"http", "127.0.0.1", listener.port()};
  // A client that opened a second connection would wait for an answer; the
  // stall limit turns that fault into a failure.
  settings.stallTimeoutSeconds = 5;
  aws::CountedRef<aws::SQSConnection> sqs =
      aws::AWSConnectionFactory::getInstance()->openSQSConnection("AKID", "secret", "", {}, settings);
  EXPECT_EQ(sqs->refCount(), 1);
  {
    aws::CountedRef<aws::SQSConnection> second = sqs;
    EXPECT_EQ(sqs->refCount(), 2);
    EXPECT_NO_THROW(second->listQueues(""));
  }
  EXPECT_NO_THROW(sqs->listQueues(""));
  EXPECT_EQ(sqs->refCount(), 1);
  sqs.reset();
  service.join();
  // Both requests came on the one connection, and releasing the last reference
  // closed it (the service saw its end, not the guard).
  EXPECT_EQ(answered, 2);
  EXPECT_TRUE(closedByClient);
}

class ServiceInterfaceTest : public StandInFixture {};

TEST_F(ServiceInterfaceTest, InterfacesForwardAndWrapTheReplies) {
  service.createBucket("photos");
  auto* factory = aws::AWSConnectionFactory::getInstance();
  const auto settings = service.connectionSettings();

  aws::CountedRef<aws::S3Connection> s3 = factory->openS3Connection(kKeyId, kSecret, "", {}, settings);
  std::istringstream body("forwarded");
  aws::CountedRef<aws::PutResponse> put = s3->put("photos", "k", body, "text/plain");
  EXPECT_EQ(put->refCount(), 1);
  EXPECT_EQ(put->getETag().size(), 32u);
  {
    aws::CountedRef<aws::GetResponse> get = s3->get("photos", "k");
    std::ostringstream read;
    read << get->getInputStream().rdbuf();
    EXPECT_EQ(read.str(), "forwarded");
  }
  std::string streamed;
  auto into = s3->getInto("photos", "k", [&](const char* data, std::size_t size, const aws::s3::GetResponse& reply) {
    EXPECT_EQ(reply.contentLength, 9);
    streamed.append(data, size);
    return true;
  });
  EXPECT_EQ(streamed, "forwarded");
  into.reset();
  EXPECT_THROW(s3->head("photos", "absent"), aws::HeadException);

  service.clearLog();
  auto setLogging = s3->setBucketLogging("photos", "logs", "p/");
  auto disableLogging = s3->disableBucketLogging("photos");
  ASSERT_TRUE(setLogging && disableLogging);
  EXPECT_EQ(setLogging->refCount(), 1);
  EXPECT_EQ(setLogging->getResponse(), nullptr);
  EXPECT_EQ(disableLogging->getResponse(), nullptr);
  EXPECT_EQ(setLogging->getBucketName(), "");
  EXPECT_EQ(disableLogging->getBucketName(), "");
  EXPECT_TRUE(service.requests().empty());

  aws::CountedRef<aws::SQSConnection> sqs = factory->openSQSConnection(kKeyId, kSecret, "", {}, settings);
  const std::string url = sqs->createQueue("q", -1)->getResponse()->queueUrl;
  sqs->sendMessage(url, "hello", true);
  auto received = sqs->receiveMessage(url, 1, -1, true);
  ASSERT_EQ(received->getResponse()->messages.size(), 1u);
  EXPECT_EQ(received->getResponse()->messages[0].body, "hello");

  aws::CountedRef<aws::SDBConnection> sdb = factory->openSDBConnection(kKeyId, kSecret, "", {}, settings);
  sdb->createDomain("domain1");
  sdb->putAttributes("domain1", "item", {{"a", "1", true}});
  auto items = sdb->queryWithAttributes("domain1", "['a' = '1']", {}, 0, "");
  items->open();
  aws::sdb::QueryItem item;
  ASSERT_TRUE(items->next(item));
  EXPECT_EQ(item.name, "item");
  EXPECT_GT(sdb->domainMetadata("domain1")->getItemCount(), 0);
}

}  // namespace
}  // namespace zp::storage::cloud::test
