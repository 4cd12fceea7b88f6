// Transport failures, slow and dropped replies and a proxy that wants credentials.

#include "cloud/aws/S3Responses.h"
#include "cloud/tests/StandInFixture.h"

#include <sstream>

using namespace zp;

namespace zp::inline storage::cloud::test {
namespace {

class FailureTest : public StandInFixture {
protected:
  void SetUp() override {
    StandInFixture::SetUp();
    service.createBucket("photos");
    service.putObject("photos", "a.jpg", std::string("abc"));
  }
  void inject(standin::Fault::Kind kind, const std::string& match, int delayMs = 0) {
    standin::Fault fault;
    fault.kind = kind;
    fault.match = match;
    fault.delayMs = delayMs;
    service.inject(fault);
  }
};

TEST_F(FailureTest, HeaderTextIsNotTakenForSuccess) {
  standin::Fault fault;
  fault.match = "PUT /photos/";
  fault.status = 503;
  fault.code = "SlowDown";
  fault.message = "Please reduce your request rate.";
  fault.extraHeaders = {{"x-amz-meta-note", "200 OK"}};
  service.inject(fault);
  std::istringstream source("new");
  try {
    objectStore()->put("photos", "a.jpg", source, "text/plain", nullptr);
    FAIL() << "a refused put was reported as done";
  } catch (const aws::PutException& e) {
    EXPECT_STREQ(e.what(), "Please reduce your request rate.");
  }
}

TEST_F(FailureTest, DroppedConnectionsSurfaceAsTransportFailures) {
  inject(standin::Fault::Kind::Drop, "GET /photos/a.jpg");
  EXPECT_THROW(objectStore()->get("photos", "a.jpg"), aws::AWSConnectionException);
  auto sqs = queue();
  const std::string url = sqs->createQueue("q", -1)->queueUrl;
  // libcurl retries once on a fresh connection when a reused one was closed: drop every try.
  standin::Fault drop;
  drop.kind = standin::Fault::Kind::Drop;
  drop.match = "SendMessage";
  drop.times = -1;
  service.inject(drop);
  EXPECT_THROW(sqs->sendMessage(url, "x", false), aws::SendMessageException);
  service.clearFaults();
  // The connection is usable again afterwards.
  EXPECT_NO_THROW(sqs->sendMessage(url, "y", false));
  auto get = objectStore()->get("photos", "a.jpg");
  EXPECT_EQ(get->contentLength, 3);
}

TEST_F(FailureTest, TruncatedBodies) {
  inject(standin::Fault::Kind::TruncatedBody, "GET /photos/a.jpg");
  EXPECT_THROW(objectStore()->get("photos", "a.jpg"), aws::AWSConnectionException);
  inject(standin::Fault::Kind::TruncatedBody, "GET /photos/");
  EXPECT_THROW(objectStore()->listBucket("photos", "", "", -1), aws::AWSConnectionException);
  // A head announces the object's length and sends no body: it is judged by its status line.
  inject(standin::Fault::Kind::TruncatedBody, "HEAD /photos/a.jpg");
  auto head = objectStore()->head("photos", "a.jpg");
  EXPECT_EQ(head->contentLength, 3);
  EXPECT_TRUE(head->isSuccessful);
}

TEST_F(FailureTest, SlowRepliesHitTheStallTimeout) {
  aws::ConnectionSettings settings = service.connectionSettings();
  settings.stallTimeoutSeconds = 1;
  aws::s3::S3Connection s3(kKeyId, kSecret, "", {}, settings);
  inject(standin::Fault::Kind::Delay, "GET /photos/a.jpg", 4000);
  EXPECT_THROW(s3.get("photos", "a.jpg"), aws::AWSConnectionException);

  aws::sdb::SDBConnection sdb(kKeyId, kSecret, "", {}, settings);
  inject(standin::Fault::Kind::Delay, "ListDomains", 4000);
  try {
    sdb.listDomains(0, "");
    FAIL() << "a stalled reply did not time out";
  } catch (const aws::ListDomainsException& e) {
    EXPECT_NE(e.getMessage().find("too slow"), std::string::npos) << e.getMessage();
  }
}

TEST_F(FailureTest, ProxyDemandingAuthentication) {
  service.requireProxyCredentials("proxyuser", "p:ss word");
  const aws::ProxySettings anonymous{{"URL", service.proxyAddress()}};
  try {
    objectStore(kSecret, anonymous)->get("photos", "a.jpg");
    FAIL() << "the proxy let an anonymous request through";
  } catch (const aws::GetException& e) {
    EXPECT_STREQ(e.what(), "AUTH NEEDED");
  }
  EXPECT_EQ(service.requests().back().service, "proxy");
  try {
    queue(kSecret, anonymous)->listQueues("");
    FAIL() << "the proxy let an anonymous query through";
  } catch (const aws::ListQueuesException& e) {
    EXPECT_EQ(e.getCode(), "Errorneous HTTP status code 407");
  }

  const aws::ProxySettings withLogin{
      {"URL", service.proxyAddress()}, {"LOGIN", "proxyuser"}, {"PASSWD", "p:ss word"}, {"AUTH", "BASIC"}};
  auto get = objectStore(kSecret, withLogin)->get("photos", "a.jpg");
  EXPECT_EQ(get->contentLength, 3);
  EXPECT_EQ(service.requests().back().service, "s3");
  EXPECT_TRUE(service.requests().back().signatureValid);
  EXPECT_NO_THROW(queue(kSecret, withLogin)->listQueues(""));
}

TEST_F(FailureTest, SecureEndpointNeverFallsBackToPlainHttp) {
  // The stand-in speaks plain HTTP only and hangs up on a TLS greeting.
  aws::ConnectionSettings settings = service.connectionSettings();
  settings.endpoint.scheme = "https";
  aws::s3::S3Connection s3(kKeyId, kSecret, "", {}, settings);
  EXPECT_TRUE(s3.getIsSecure());
  EXPECT_THROW(s3.listAllBuckets(), aws::AWSConnectionException);
  EXPECT_TRUE(service.requests().empty());
}

}  // namespace
}  // namespace zp::storage::cloud::test
