// A request that the services refuse for its credentials (the service
// replaced them) asks for new ones once and is made once more with them, for
// every operation of the cloud connection; a refusal the new credentials do
// not cure fails the request with its reason, and renewal is not asked again
// for the same credentials.

#include "cloud/aws/SDBQueryExpression.h"
#include "cloud/tests/CloudConnectionFixture.h"

#include <functional>
#include <thread>

using namespace zp;

namespace zp::inline storage::cloud::test {
namespace {

constexpr const char* kNewKeyId = "AKIDRENEWED00002";
constexpr const char* kNewSecret = "renewed+secret/02";

class StorageRenewalTest : public CloudConnectionFixture {
public:
  // For the operations' table.
  using CloudConnectionFixture::folder;
  using CloudConnectionFixture::readFile;
  using CloudConnectionFixture::service;
  std::string source;

protected:
  void SetUp() override {
    CloudConnectionFixture::SetUp();
    service.putObject("photos", "IMAGES/kept.jpg", std::string(3000, 'k'));
    service.putObject("photos", "IMAGES/old.jpg", "old");
    service.createQueue("job");
    service.putItem("Files", "item1", {{"type", "image"}, {"pos", "1"}});
    source = writeFile("photo.jpg", std::string(2000, 'p'));
  }
  // A connection holding the first credentials, which the service then
  // replaces; renewal hands out issuedKeyId and issuedSecret.
  std::unique_ptr<CkvCloudConnection> staleConnection() {
    auto connection = connect();
    connection->SetRenewal([this](std::string& keyId, std::string& secret) {
      ++asked;
      keyId = issuedKeyId;
      secret = issuedSecret;
      return true;
    });
    service.setCredentials(kNewKeyId, kNewSecret);
    service.clearLog();
    return connection;
  }
  int refusedRequests() const {
    int n = 0;
    for (const auto& request : service.requests())
      n += request.status == 403 && !request.signatureValid;
    return n;
  }

  std::string issuedKeyId = kNewKeyId;
  std::string issuedSecret = kNewSecret;
  int asked = 0;
};

struct Operation {
  const char* name;
  // Runs the operation; true when it gave what it should.
  std::function<bool(StorageRenewalTest&, CkvCloudConnection&)> run;
  // Checks the service's state afterwards.
  std::function<bool(StorageRenewalTest&)> done;
};

const Operation kOperations[] = {
    {"Get",
     [](StorageRenewalTest& t, CkvCloudConnection& c) {
       return c.DownloadFile("IMAGES/kept.jpg", CdnString((t.folder / "got.jpg").string())) == kTransferDone;
     },
     [](StorageRenewalTest& t) {
       return StorageRenewalTest::readFile(t.folder / "got.jpg") == std::string(3000, 'k');
     }},
    {"Put",
     [](StorageRenewalTest& t, CkvCloudConnection& c) {
       CkvStorageRefusal refusal;
       return c.UploadFile(CdnString(t.source), "IMAGES/new.jpg", nullptr, nullptr, false, true, false, 0, true, false,
                           &refusal) == kTransferDone &&
              refusal.status == 0;
     },
     [](StorageRenewalTest& t) {
       standin::StoredObject object;
       return t.service.getObject("photos", "IMAGES/new.jpg", object) && object.data == std::string(2000, 'p');
     }},
    {"List", [](StorageRenewalTest&, CkvCloudConnection& c) { return c.GetRemoteFileSize("IMAGES/kept.jpg") == 3000; },
     nullptr},
    {"Head", [](StorageRenewalTest&, CkvCloudConnection& c) { return c.ObjectExists("IMAGES/kept.jpg"); }, nullptr},
    {"Delete", [](StorageRenewalTest&, CkvCloudConnection& c) { return c.DeleteFile("IMAGES/old.jpg"); },
     [](StorageRenewalTest& t) {
       standin::StoredObject object;
       return !t.service.getObject("photos", "IMAGES/old.jpg", object);
     }},
    {"QueueMessage",
     [](StorageRenewalTest&, CkvCloudConnection& c) { return c.SendMessage("STITCH", CdnString("job")); },
     [](StorageRenewalTest& t) { return t.service.queueMessages("job") == std::vector<std::string>{"STITCH"}; }},
    {"DatabaseSelect",
     [](StorageRenewalTest&, CkvCloudConnection& c) {
       CkvCloudConnection::SelectResults results;
       return c.Select(results, aws::sdb::equalsPredicate("type", "image"), {"pos"}, 0) && results.size() == 1 &&
              results["item1"]["pos"] == "1";
     },
     nullptr},
    {"DatabasePut",
     [](StorageRenewalTest&, CkvCloudConnection& c) {
       return c.PutItem("item2", {{"type", "xref", true}}, "", true);
     },
     [](StorageRenewalTest& t) { return !t.service.itemAttributes("Files", "item2").empty(); }},
    {"DatabaseDelete", [](StorageRenewalTest&, CkvCloudConnection& c) { return c.DeleteItem("item1"); },
     [](StorageRenewalTest& t) { return t.service.itemAttributes("Files", "item1").empty(); }},
    {"Access",
     [](StorageRenewalTest&, CkvCloudConnection& c) {
       std::string error;
       return c.TestAccess(error) == 0;
     },
     nullptr},
};

class StorageRenewalOperationTest : public StorageRenewalTest, public ::testing::WithParamInterface<Operation> {};

TEST_P(StorageRenewalOperationTest, TheRefusedRequestIsMadeOnceMoreWithTheNewCredentials) {
  const Operation& operation = GetParam();
  auto connection = staleConnection();
  EXPECT_TRUE(operation.run(*this, *connection));
  if (operation.done) EXPECT_TRUE(operation.done(*this));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(refusedRequests(), 1) << "one refusal, then the request with the new credentials";
  EXPECT_FALSE(connection->CredentialsRefused());
  // The new credentials are kept: the next request asks nothing.
  service.clearLog();
  EXPECT_TRUE(connection->ObjectExists("IMAGES/kept.jpg"));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(refusedRequests(), 0);
}

INSTANTIATE_TEST_SUITE_P(Operations, StorageRenewalOperationTest, ::testing::ValuesIn(kOperations),
                         [](const ::testing::TestParamInfo<Operation>& info) { return std::string(info.param.name); });

TEST_F(StorageRenewalTest, ARefusalTheRenewalDoesNotCureFailsWithItsReasonAndIsNotAskedAgain) {
  const struct {
    const char* name;
    const char* keyId;  // handed out by the renewal
    const char* secret;
    int refused;  // requests refused in all
  } cases[] = {
      {"SameCredentials", kKeyId, kSecret, 1},
      {"OthersAlsoRefused", "AKIDNOTKNOWN0003", "other/03", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    asked = 0;
    service.setCredentials(kKeyId, kSecret);
    issuedKeyId = c.keyId;
    issuedSecret = c.secret;
    auto connection = staleConnection();
    std::string error;
    CkvStorageRefusal refusal;
    EXPECT_EQ(connection->UploadFile(CdnString(source), "IMAGES/new.jpg", &error, nullptr, false, true, false, 0, false,
                                     false, &refusal),
              kTransferFailed);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(refusedRequests(), c.refused) << "never more than one repeat";
    EXPECT_EQ(refusal.status, 403);
    EXPECT_NE(refusal.reason.find("does not exist in our records"), std::string::npos) << refusal.reason;
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(connection->CredentialsRefused());
    if (std::string(c.keyId) == kKeyId) {
      // The same refused credentials: the next request does not ask again.
      EXPECT_EQ(connection->DownloadFile("IMAGES/kept.jpg", CdnString()), kTransferFailed);
      EXPECT_EQ(asked, 1);
    }
  }
}

TEST_F(StorageRenewalTest, OnlyTheRenewalsThreadAsksForNewCredentials) {
  auto connection = staleConnection();
  // Refused on another thread while no renewal is under way: it fails, and
  // the renewal's thread may still ask.
  bool stored = true;
  std::thread other([&] { stored = connection->ObjectExists("IMAGES/kept.jpg"); });
  other.join();
  EXPECT_FALSE(stored);
  EXPECT_EQ(asked, 0);
  EXPECT_TRUE(connection->ObjectExists("IMAGES/kept.jpg"));
  EXPECT_EQ(asked, 1);
  std::thread after([&] { stored = connection->ObjectExists("IMAGES/kept.jpg"); });
  after.join();
  EXPECT_TRUE(stored) << "the other threads take the new credentials";
}

}  // namespace
}  // namespace zp::inline storage::cloud::test
