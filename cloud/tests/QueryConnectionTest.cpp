// The signed query protocol shared by the queue and the database.

#include "cloud/aws/AWSText.h"
#include "cloud/tests/StandInFixture.h"

#include <set>

using namespace zp;

namespace zp::inline storage::cloud::test {
namespace {

TEST(QueryParameters, CaseInsensitiveOrderAndFirstValueWins) {
  aws::QueryParameters params;
  params.emplace("Attribute.2.Name", "x");
  params.emplace("Attribute.10.Name", "y");
  params.emplace("action", "first");
  params.emplace("Action", "second");
  params.emplace("AWSAccessKeyId", "k");
  std::vector<std::string> keys;
  for (const auto& entry : params)
    keys.push_back(entry.first);
  // Keys compare without regard to case, so "Attribute" sorts before "AWSAccessKeyId" (t before
  // w), where byte order would put the capital W first. Digits compare as characters, not as
  // numbers: 10 comes before 2.
  EXPECT_EQ(keys, (std::vector<std::string>{"action", "Attribute.10.Name", "Attribute.2.Name", "AWSAccessKeyId"}));
  // "Action" equals the "action" already present, so the second emplace changed nothing and either
  // spelling finds "first".
  EXPECT_EQ(params.at("Action"), "first");
}

TEST(QueryConnection, SignedQueryEncodesValuesButSignsThemPlain) {
  aws::sqs::SQSConnection connection("AKID", "secret", "queue.example", {});
  aws::QueryParameters params;
  params.emplace("MessageBody", "a b&c=d+e\xc3\xa9");
  params.emplace("Empty", "");
  std::string textToSign;
  const std::string query = connection.signedQuery(params, &textToSign);
  // The signed text is each key followed directly by its raw value, in map order and without
  // separators; Empty adds its name alone.
  EXPECT_EQ(textToSign, "EmptyMessageBodya b&c=d+e\xc3\xa9");
  EXPECT_EQ(query.rfind("/?Empty=&MessageBody=a%20b%26c%3Dd%2Be%C3%A9&Signature=", 0), 0u);
  // 11 is the length of "&Signature=". What follows must be the escaped signature of exactly the
  // text returned above.
  EXPECT_EQ(query.substr(query.find("&Signature=") + 11), aws::curlEscape(aws::signHmacSha1("secret", textToSign)));
}

TEST(QueryConnection, ServiceUrlAndSecureDefaults) {
  aws::sdb::SDBConnection secure("AKID", "secret", "", {});
  EXPECT_EQ(secure.serviceUrl(), "https://sdb.amazonaws.com:443");
  // Port -1 leaves the port out of the URL, and false selects http.
  aws::sqs::SQSConnection plain("AKID", "secret", "q.example", -1, false, {});
  EXPECT_EQ(plain.serviceUrl(), "http://q.example");
  aws::ConnectionSettings settings;
  settings.endpoint = {"http", "127.0.0.1", 8080};
  // With an empty host the endpoint of the settings takes effect, port included.
  aws::sqs::SQSConnection overridden("AKID", "secret", "", {}, settings);
  EXPECT_EQ(overridden.serviceUrl(), "http://127.0.0.1:8080");
}

class QueryProtocolTest : public StandInFixture {};

TEST_F(QueryProtocolTest, EveryThirtiethRequestOpensAFreshConnection) {
  auto sdb = database();
  for (int i = 0; i < 61; ++i)
    sdb->listDomains(0, "");
  const auto log = service.requests();
  ASSERT_EQ(log.size(), 61u);
  // Only the first, the 30th and the 60th request open a connection.
  std::set<std::uint64_t> seen;
  for (int i = 0; i < 61; ++i) {
    // insert reports true only for a connection id not met before, which marks the request that
    // opened it.
    const bool opened = seen.insert(log[i].connectionId).second;
    EXPECT_EQ(opened, i == 0 || (i + 1) % 30 == 0) << "request " << i + 1;
  }
  // The count is no running total: after 61 requests it stands at 1, one past the reopening at
  // request 60.
  EXPECT_EQ(sdb->getRequestCount(), 1);
}

TEST_F(QueryProtocolTest, HttpStatusWithoutErrorDocument) {
  auto sdb = database();
  for (int status : {404, 503}) {
    standin::Fault fault;
    fault.kind = standin::Fault::Kind::RawReply;
    fault.match = "ListDomains";
    fault.status = status;
    fault.body = "<html><body>unavailable</body></html>";
    service.inject(fault);
    try {
      sdb->listDomains(0, "");
      FAIL() << status;
    } catch (const aws::ListDomainsException& e) {
      // Without an error document the code is made from the status, 404 for example, and the
      // message repeats it.
      EXPECT_EQ(e.getCode(), "Errorneous HTTP status code " + std::to_string(status));
      EXPECT_EQ(e.getMessage(), e.getCode());
      EXPECT_TRUE(e.getRequestId().empty());
    }
  }
}

TEST_F(QueryProtocolTest, ErrorDocumentUnderStatus200) {
  standin::Fault fault;
  fault.kind = standin::Fault::Kind::ErrorReply;
  fault.match = "ListQueues";
  fault.status = 200;
  fault.code = "InternalError";
  fault.message = "try later";
  service.inject(fault);
  try {
    // Status 200 must not be enough for success: the error document in the body decides, and its
    // code and message reach the exception.
    queue()->listQueues("");
    FAIL() << "an error document was taken for a reply";
  } catch (const aws::ListQueuesException& e) {
    EXPECT_EQ(e.getCode(), "InternalError");
    EXPECT_STREQ(e.what(), "try later");
  }
}

}  // namespace
}  // namespace zp::storage::cloud::test
