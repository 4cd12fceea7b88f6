// Key-value database operations against the stand-in service.

#include "cloud/aws/SDBQueryExpression.h"
#include "cloud/tests/StandInFixture.h"

#include <map>

using namespace zp;

namespace zp::inline storage::cloud::test {
namespace {

using aws::sdb::Attribute;
using aws::sdb::AttributeList;

std::vector<std::pair<std::string, std::string>> pairs(const aws::sdb::GetAttributesResponse& reply) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& pair : reply.attributes.entries)
    out.emplace_back(pair.name, pair.value);
  return out;
}

class DatabaseTest : public StandInFixture {
protected:
  void SetUp() override {
    StandInFixture::SetUp();
    sdb = database();
    sdb->createDomain(domain);
  }
  std::unique_ptr<aws::sdb::SDBConnection> sdb;
  const std::string domain = "Vexholm.labs.Files-Prod";
};

TEST_F(DatabaseTest, DomainOperations) {
  sdb->createDomain("Vexholm.labs.Users-Prod");
  aws::ListDomainsResponse all(sdb->listDomains(0, "").release());
  EXPECT_EQ(all.getResponse()->domainNames.entries,
            (std::vector<std::string>{"Vexholm.labs.Files-Prod", "Vexholm.labs.Users-Prod"}));
  EXPECT_GT(all.getBoxUsage(), 0.0);
  EXPECT_EQ(service.requests().back().query.count("MaxNumberOfDomains"), 0u);

  auto page = sdb->listDomains(1, "");
  ASSERT_EQ(page->domainNames.entries.size(), 1u);
  ASSERT_FALSE(page->nextToken.empty());
  auto rest = sdb->listDomains(1, page->nextToken);
  EXPECT_EQ(rest->domainNames.entries, (std::vector<std::string>{"Vexholm.labs.Users-Prod"}));
  EXPECT_TRUE(rest->nextToken.empty());

  sdb->putAttributes(domain, "item1", {{"a", "1", false}, {"a", "2", false}, {"bb", "333", false}});
  aws::DomainMetadataResponse metadata(sdb->domainMetadata(domain).release());
  EXPECT_EQ(metadata.getItemCount(), 1);
  EXPECT_EQ(metadata.getItemNamesSizeBytes(), 5);
  EXPECT_EQ(metadata.getAttributeNameCount(), 2);
  EXPECT_EQ(metadata.getAttributeNamesSizeBytes(), 3);
  EXPECT_EQ(metadata.getAttributeValueCount(), 3);
  EXPECT_EQ(metadata.getAttributeValuesSizeBytes(), 5);
  EXPECT_GT(metadata.getTimestamp(), 0);

  sdb->deleteDomain("Vexholm.labs.Users-Prod");
  try {
    sdb->domainMetadata("Vexholm.labs.Users-Prod");
    FAIL() << "a deleted domain answered";
  } catch (const aws::DomainMetadataException& e) {
    EXPECT_EQ(e.getCode(), "NoSuchDomain");
    EXPECT_EQ(e.getErrorKind(), 52);
    EXPECT_EQ(std::string(e.what()),
              "Code:NoSuchDomain Message:The specified domain does not exist. RequestId:" + e.getRequestId());
  }
}

TEST_F(DatabaseTest, PutGetDeleteKeepTheCallersOrder) {
  // Twelve attributes: the request numbers them 0..11 and the keys of 10 and 11 sort
  // before the key of 2, yet the stored order is the caller's.
  AttributeList attributes;
  for (int i = 0; i < 12; ++i)
    attributes.push_back({"attr" + std::to_string(i), "value " + std::to_string(i), false});
  sdb->putAttributes(domain, "item", attributes);
  auto got = sdb->getAttributes(domain, "item", "");
  ASSERT_EQ(got->attributes.entries.size(), 12u);
  for (int i = 0; i < 12; ++i)
    EXPECT_EQ(got->attributes.entries[i].name, "attr" + std::to_string(i));

  // A replace mark only on the marked attribute.
  sdb->putAttributes(domain, "item", {{"attr0", "second", false}, {"attr1", "replaced", true}});
  const auto query = service.requests().back().query;
  EXPECT_EQ(query.count("Attribute.0.Replace"), 0u);
  EXPECT_EQ(query.at("Attribute.1.Replace"), "true");
  auto one = sdb->getAttributes(domain, "item", "attr0");
  EXPECT_EQ(pairs(*one), (std::vector<std::pair<std::string, std::string>>{{"attr0", "value 0"}, {"attr0", "second"}}));
  EXPECT_EQ(pairs(*sdb->getAttributes(domain, "item", "attr1")),
            (std::vector<std::pair<std::string, std::string>>{{"attr1", "replaced"}}));

  sdb->deleteAttributes(domain, "item", {{"attr0", "second", true}});
  EXPECT_EQ(service.requests().back().query.count("Attribute.0.Replace"), 0u);
  EXPECT_EQ(pairs(*sdb->getAttributes(domain, "item", "attr0")),
            (std::vector<std::pair<std::string, std::string>>{{"attr0", "value 0"}}));
  sdb->deleteAttributes(domain, "item", {});
  EXPECT_TRUE(sdb->getAttributes(domain, "item", "")->attributes.entries.empty());
}

TEST_F(DatabaseTest, BatchPutAndQueryWithAttributesPaging) {
  aws::sdb::BatchItems items;
  for (int i = 0; i < 7; ++i) {
    const std::string id = "file" + std::to_string(i);
    items[id] = {
        {"projectID", i < 5 ? "P1" : "P2", true}, {"key", "IMAGES/" + id + " & <x>", true}, {"type", "photo", true}};
  }
  sdb->batchPutAttributes(domain, items);
  EXPECT_EQ(service.requests().back().query.at("Item.6.Attribute.2.Name"), "type");

  // Every page through the next token, asking for two attributes in a given order.
  std::map<std::string, std::map<std::string, std::string>> results;
  std::vector<std::string> order;
  std::string token;
  int pages = 0;
  do {
    aws::SDBQueryWithAttributesResponse page(
        sdb->queryWithAttributes(domain, aws::sdb::equalsPredicate("projectID", "P1"), {"key", "projectID"}, 2, token)
            .release());
    aws::sdb::QueryItem item;
    page.open();
    while (page.next(item)) {
      std::vector<std::string> names;
      for (const auto& pair : item.attributes) {
        results[item.name][pair.name] = pair.value;
        names.push_back(pair.name);
      }
      EXPECT_EQ(names, (std::vector<std::string>{"projectID", "key"}));
      order.push_back(item.name);
    }
    token = page.getNextToken();
    ++pages;
  } while (!token.empty() && pages < 10);
  EXPECT_EQ(pages, 3);
  EXPECT_EQ(order, (std::vector<std::string>{"file0", "file1", "file2", "file3", "file4"}));
  EXPECT_EQ(results["file3"]["key"], "IMAGES/file3 & <x>");

  auto names = sdb->query(domain, "", 0, "");
  EXPECT_EQ(names->itemNames.entries.size(), 7u);
  EXPECT_EQ(service.requests().back().query.at("QueryExpression"), "");
  EXPECT_EQ(service.requests().back().query.count("MaxNumberOfItems"), 0u);
}

TEST_F(DatabaseTest, QueryValuesCannotWidenTheSelection) {
  sdb->putAttributes(domain, "mine", {{"projectID", "P1", true}});
  sdb->putAttributes(domain, "theirs", {{"projectID", "P2", true}});
  sdb->putAttributes(domain, "quoted", {{"projectID", "O'Neil\\", true}});
  const std::string hostile = "P1'] union ['projectID' starts-with '";

  // Pasted in unescaped, the value rewrites the expression and selects every item.
  auto widened = sdb->query(domain, "['projectID' = '" + hostile + "']", 0, "");
  EXPECT_EQ(widened->itemNames.entries.size(), 3u);
  // Escaped, it is one value that no item holds.
  EXPECT_TRUE(sdb->query(domain, aws::sdb::equalsPredicate("projectID", hostile), 0, "")->itemNames.entries.empty());
  EXPECT_EQ(sdb->query(domain, aws::sdb::equalsPredicate("projectID", "O'Neil\\"), 0, "")->itemNames.entries,
            (std::vector<std::string>{"quoted"}));
}

TEST_F(DatabaseTest, ErrorsAndBadSignatures) {
  try {
    sdb->query(domain, "['unclosed' = 'x'", 0, "");
    FAIL() << "a broken expression was accepted";
  } catch (const aws::QueryException& e) {
    EXPECT_EQ(e.getCode(), "InvalidQueryExpression");
  }
  try {
    database("wrong")->putAttributes(domain, "x", {{"a", "b", false}});
    FAIL() << "a wrongly signed put was accepted";
  } catch (const aws::PutAttributesException& e) {
    EXPECT_EQ(e.getCode(), "SignatureDoesNotMatch");
    EXPECT_FALSE(service.requests().back().signatureValid);
  }
  EXPECT_TRUE(sdb->getAttributes(domain, "x", "")->attributes.entries.empty());
}

}  // namespace
}  // namespace zp::storage::cloud::test
