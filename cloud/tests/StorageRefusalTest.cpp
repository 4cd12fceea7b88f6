// A refused upload hands the service's status and reason to its caller: a
// member past its share of the bodies being received (answered in plain
// text before the body is read) and an error document; the other member's
// upload meanwhile goes up, and a success is what it was.

#include "cloud/aws/S3Exceptions.h"
#include "cloud/tests/CloudConnectionFixture.h"

#include <sstream>

using namespace zp;

namespace zp::inline storage::cloud::test {
namespace {

constexpr const char* kAnnKeyId = "AKIDREFUSEDANN01";
constexpr const char* kAnnSecret = "ann+refused/01";
constexpr const char* kBobKeyId = "AKIDREFUSEDBOB02";
constexpr const char* kBobSecret = "bob+refused/02";
constexpr std::uint64_t kShare = std::uint64_t{1} << 20;
constexpr const char* kShareReason = "one sender may be sending at this service";

class StorageRefusalTest : public CloudConnectionFixture {
protected:
  void SetUp() override {
    service.setBodyBytesPerMember(kShare);
    CloudConnectionFixture::SetUp();
    ASSERT_TRUE(service.setMemberCredentials("M1", kAnnKeyId, kAnnSecret));
    ASSERT_TRUE(service.setMemberCredentials("M2", kBobKeyId, kBobSecret));
  }
  std::unique_ptr<CkvCloudConnection> member(const char* keyId, const char* secret) {
    auto connection = std::make_unique<CkvCloudConnection>(0, keyId, secret, CdnString("photos"), CdnString("Files"),
                                                           CdnString(), service.connectionSettings());
    connection->SetPause([](int) {});
    return connection;
  }
};

TEST_F(StorageRefusalTest, AnUploadPastTheMembersShareSaysTheReasonWhileAnotherMembersUploadGoesUp) {
  const std::string large = writeFile("large.jpg", std::string(2 * kShare, 'a'));
  const std::string small = writeFile("small.jpg", std::string(200 << 10, 'b'));
  auto ann = member(kAnnKeyId, kAnnSecret);
  auto bob = member(kBobKeyId, kBobSecret);

  // Twice: the refusal leaves the connection pool usable for the next one.
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::string error;
    CkvStorageRefusal refusal{1, "stale"};
    EXPECT_EQ(ann->UploadFile(CdnString(large), "IMAGES/large.jpg", &error, nullptr, false, true, false, 0, false,
                              false, &refusal),
              kTransferFailed)
        << attempt;
    EXPECT_EQ(refusal.status, 429) << attempt;
    EXPECT_NE(refusal.reason.find(kShareReason), std::string::npos) << refusal.reason;
    EXPECT_NE(refusal.reason.find(std::to_string(kShare)), std::string::npos) << refusal.reason;
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(ann->CredentialsRefused());
  }

  CkvFileRecord record;
  CkvStorageRefusal refusal{1, "stale"};
  EXPECT_EQ(bob->UploadFile(CdnString(small), "IMAGES/small.jpg", nullptr, &record, false, true, false, 0, false,
                            false, &refusal),
            kTransferDone);
  EXPECT_EQ(record.filesize, 200u << 10);
  EXPECT_EQ(refusal.status, 0);
  EXPECT_TRUE(refusal.reason.empty());
  EXPECT_EQ(bob->GetRemoteFileSize("IMAGES/small.jpg"), 200 << 10);
  // Ann's own photo within the share goes up too.
  EXPECT_EQ(ann->UploadFile(CdnString(small), "IMAGES/small.jpg"), kTransferDone);
}

// What the object store's put throws, by the reply's kind.
TEST_F(StorageRefusalTest, ThePutsFailureCarriesTheStatusAndTheReason) {
  struct Case {
    const char* name;
    int status;  // of an injected error document; 0: none, the put past the share
    const char* message;
    std::size_t bytes;
    const char* reason;
  };
  const Case cases[] = {
      {"share", 0, nullptr, 2 * kShare, kShareReason},
      {"error document", 503, "Please reduce your request rate.", 10, "Please reduce your request rate."},
      {"error document without a message", 500, "", 10, ""},
  };
  const auto store = std::make_unique<aws::s3::S3Connection>(kAnnKeyId, kAnnSecret, "", aws::ProxySettings{},
                                                             service.connectionSettings());
  for (const Case& c : cases) {
    service.clearFaults();
    if (c.status) {
      standin::Fault fault;
      fault.match = "PUT /photos/";
      fault.status = c.status;
      fault.code = "SlowDown";
      fault.message = c.message;
      service.inject(fault);
    }
    std::istringstream source(std::string(c.bytes, 'x'));
    try {
      store->put("photos", "IMAGES/put.jpg", source, "image/jpeg", nullptr);
      ADD_FAILURE() << c.name << ": a refused put was reported as done";
    } catch (const aws::PutException& e) {
      EXPECT_EQ(e.httpStatus, c.status ? c.status : 429) << c.name;
      EXPECT_NE(e.reason.find(c.reason), std::string::npos) << c.name << ": " << e.reason;
      if (!*c.reason) EXPECT_TRUE(e.reason.empty()) << c.name << ": " << e.reason;
    }
  }
  service.clearFaults();
  std::istringstream source("stored");
  EXPECT_NO_THROW(store->put("photos", "IMAGES/put.jpg", source, "image/jpeg", nullptr));
}

}  // namespace
}  // namespace zp::storage::cloud::test
