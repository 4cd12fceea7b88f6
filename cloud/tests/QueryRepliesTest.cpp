// Queue and database replies that are odd, broken or out of order.

#include "cloud/tests/StandInFixture.h"

using namespace zp;

namespace zp::inline storage::cloud::test {
namespace {

class QueryRepliesTest : public StandInFixture {
protected:
  // Has to run before the request it is meant for. The status is fixed at 200, so a failure the
  // client reports can come only from the body.
  void reply(const std::string& action, const std::string& body) {
    standin::Fault fault;
    fault.kind = standin::Fault::Kind::RawReply;
    fault.match = action;
    fault.status = 200;
    fault.body = body;
    service.inject(fault);
  }
};

TEST_F(QueryRepliesTest, ElementsOutsideTheirParentsAreIgnored) {
  auto sdb = database();
  sdb->createDomain("domain");
  // The first Value and Attribute stand outside an Item and must leave no trace. Inside the Item
  // the two attributes share the name "a" and must stay two entries, not overwrite each other.
  reply("QueryWithAttributes",
        "<QueryWithAttributesResponse><QueryWithAttributesResult><Value>stray</Value>"
        "<Attribute><Name>no item</Name></Attribute>"
        "<Item><Name>i &amp; j</Name><Attribute><Name>a</Name><Value>1 &lt; 2</Value></Attribute>"
        "<Attribute><Name>a</Name><Value>second</Value></Attribute></Item>"
        "<NextToken>tok</NextToken></QueryWithAttributesResult>"
        "<ResponseMetadata><BoxUsage>0.5</BoxUsage></ResponseMetadata></QueryWithAttributesResponse>");
  // release() gives up the unique_ptr's ownership and passes the result to the page object, whose
  // cursor then walks it.
  aws::SDBQueryWithAttributesResponse page(sdb->queryWithAttributes("domain", "", {}, 0, "").release());
  aws::sdb::QueryItem item;
  page.open();
  ASSERT_TRUE(page.next(item));
  EXPECT_EQ(item.name, "i & j");
  ASSERT_EQ(item.attributes.size(), 2u);
  EXPECT_EQ(item.attributes[0].value, "1 < 2");
  EXPECT_EQ(item.attributes[1].value, "second");
  // A second item here would mean that the stray elements had been taken for one.
  EXPECT_FALSE(page.next(item));
  EXPECT_EQ(page.getNextToken(), "tok");
  EXPECT_DOUBLE_EQ(page.getBoxUsage(), 0.5);

  auto sqs = queue();
  const std::string url = sqs->createQueue("q", -1)->queueUrl;
  reply("ReceiveMessage",
        "<ReceiveMessageResponse><ReceiveMessageResult><Body>orphan</Body><MessageId>x</MessageId>"
        "<Message><MessageId>m1</MessageId><ReceiptHandle>r1</ReceiptHandle>"
        "<MetaData>0x10</MetaData><Body>a&amp;b</Body></Message>"
        "</ReceiveMessageResult></ReceiveMessageResponse>");
  auto received = sqs->receiveMessage(url, 1, -1, false);
  // The Body and MessageId ahead of the Message element make no entry of their own and do not leak
  // into m1.
  ASSERT_EQ(received->messages.size(), 1u);
  EXPECT_EQ(received->messages[0].messageId, "m1");
  // The text 0x10 is read as hexadecimal, hence 16.
  EXPECT_EQ(received->messages[0].metaData, 16u);
  EXPECT_EQ(received->messages[0].body, "a&b");
}

TEST_F(QueryRepliesTest, RepliesWithoutTheirResponseElementFail) {
  auto sdb = database();
  // An empty body, a foreign root, a result element without its enclosing response, and plain
  // text. The third shows that the inner element alone does not count as a reply.
  const char* const bodies[] = {"", "<Unexpected/>", "<ListDomainsResult/>", "not xml at all"};
  for (const char* body : bodies) {
    reply("ListDomains", body);
    try {
      sdb->listDomains(0, "");
      // ADD_FAILURE does not leave the test, so the remaining bodies are still tried; FAIL would
      // return here.
      ADD_FAILURE() << "accepted: " << body;
    } catch (const aws::ListDomainsException& e) {
      EXPECT_EQ(e.getCode(), "MissingResponse") << body;
    }
  }
  // A document cut short still yields what arrived before the cut.
  reply("ListDomains", "<ListDomainsResponse><ListDomainsResult><DomainName>a</DomainName><DomainName>b");
  // A name is taken only once its element is closed: "a" is complete, while "b" is still open at
  // the cut and is dropped.
  EXPECT_EQ(sdb->listDomains(0, "")->domainNames.entries, (std::vector<std::string>{"a"}));
}

TEST_F(QueryRepliesTest, QueueErrorsReadTheRequestIdOnlyAsRequestID) {
  auto sqs = queue();
  // Element names are matched by case. The same R7 is found under RequestID, but under RequestId
  // it is passed over and the id stays empty.
  const std::pair<const char*, const char*> cases[] = {{"RequestID", "R7"}, {"RequestId", ""}};
  for (const auto& [element, expected] : cases) {
    SCOPED_TRACE(element);
    reply("ListQueues",
          std::string("<ErrorResponse><Error><Code>Throttled</Code><Message>slow down</Message></Error><") + element +
              ">R7</" + element + "></ErrorResponse>");
    try {
      sqs->listQueues("");
      ADD_FAILURE() << "an error document was taken for a reply";
    } catch (const aws::ListQueuesException& e) {
      EXPECT_EQ(e.getCode(), "Throttled");
      EXPECT_EQ(e.getErrorKind(), 52);
      EXPECT_STREQ(e.what(), "slow down");
      EXPECT_EQ(e.getRequestId(), expected);
    }
  }
}

TEST_F(QueryRepliesTest, DatabaseErrorDocumentSwitchesToErrorMode) {
  // The database's error document has the root Response with an Errors list, unlike the queue's
  // ErrorResponse.
  reply("GetAttributes",
        "<Response><Errors><Error><Code>ServiceUnavailable</Code><Message>busy</Message>"
        "<BoxUsage>1</BoxUsage></Error></Errors><RequestID>R9</RequestID></Response>");
  try {
    database()->getAttributes("domain", "item", "");
    FAIL() << "an error document was taken for a reply";
  } catch (const aws::GetAttributesException& e) {
    // Here what() joins code, message and request id, whereas the queue exception above gives the
    // message alone. The BoxUsage inside the Error must not slip into the text.
    EXPECT_STREQ(e.what(), "Code:ServiceUnavailable Message:busy RequestId:R9");
  }
}

}  // namespace
}  // namespace zp::storage::cloud::test
