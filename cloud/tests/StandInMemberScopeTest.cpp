// Members' credentials on the stand-in: as the second of two members, with its
// own credentials, every way to the first member's objects and records is
// refused or reaches the second member's own part only, and nothing of the
// first member's is read, changed or deleted.

#include "cloud/aws/S3Responses.h"
#include "cloud/aws/SDBConnection.h"
#include "cloud/aws/SDBQueryExpression.h"
#include "cloud/aws/QueryErrors.h"
#include "cloud/aws/S3Exceptions.h"
#include "cloud/standin/StandInText.h"
#include "cloud/tests/StandInFixture.h"

#include <curl/curl.h>

#include <ctime>
#include <functional>
#include <sstream>

using namespace zp;

namespace zp::inline storage::cloud::test {
namespace {

using aws::s3::S3Connection;
using aws::sdb::SDBConnection;
using standin::StorageScope;

constexpr const char* kAnnKeyId = "AKIDMEMBERANN0001";
constexpr const char* kAnnSecret = "ann+secret/0001";
constexpr const char* kBobKeyId = "AKIDMEMBERBOB0002";
constexpr const char* kBobSecret = "bob+secret/0002";
constexpr const char* kScopeUsers = "Vexholm.labs.Users-Prod";
constexpr const char* kScopeProjects = "Vexholm.labs.Projects-Prod";
// A photo key as the client makes it from the photo's content.
constexpr const char* kScopePhoto = "IMAGES/AbCd/EfGh/IjKlMnOpQrStUvWxYz0123456=-2048-6000000";
constexpr const char* kScopeAnnBytes = "ann's photo";

std::string ScopeRead(std::istream& in) {
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The status of a GET of the URL, and its body.
long ScopeFetch(const std::string& url, std::string& body) {
  body.clear();
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(
      curl, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* out) {
        static_cast<std::string*>(out)->append(data, size * count);
        return size * count;
      });
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  long status = 0;
  if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  return status;
}

// The status the stand-in answered and the Code of the error document the
// call raised ("" when it raised none).
struct ScopeAnswer {
  int status = 0;
  std::string code;
};

class MemberScopeTest : public StandInFixture {
protected:
  void SetUp() override {
    StandInFixture::SetUp();
    ann = connect(kAnnKeyId, kAnnSecret);
    bob = connect(kBobKeyId, kBobSecret);
    ASSERT_TRUE(service.setMemberCredentials("M1", kAnnKeyId, kAnnSecret));
    ASSERT_TRUE(service.setMemberCredentials("M2", kBobKeyId, kBobSecret));
    service.createBucket("photos");
    for (const char* member : {"M1", "M2"})
      for (const char* domain : {kScopeUsers, kScopeProjects})
        service.createDomain(StorageScope(member), domain);
    // The first member's capture, sent with its own credentials.
    std::istringstream photo(kScopeAnnBytes);
    ann.s3->put("photos", kScopePhoto, photo, "image/jpeg", nullptr);
    ann.sdb->putAttributes(kScopeUsers, "user-ann", {{"email", "ann@example.org", true}, {"userID", "user-ann", true}});
    ann.sdb->putAttributes(kScopeProjects, "project-ann", {{"userID", "user-ann", true}, {"status", "done", true}});
  }

  struct Member {
    std::unique_ptr<S3Connection> s3;
    std::unique_ptr<SDBConnection> sdb;
  };
  Member connect(const char* keyId, const char* secret) {
    return {std::make_unique<S3Connection>(keyId, secret, "", aws::ProxySettings{}, service.connectionSettings()),
            std::make_unique<SDBConnection>(keyId, secret, "", aws::ProxySettings{}, service.connectionSettings())};
  }

  // Runs the call; the answer the stand-in gave it.
  ScopeAnswer call(const std::function<void()>& request) {
    ScopeAnswer answer;
    try {
      request();
    } catch (const aws::S3Exception& e) {
      answer.code = e.codeText;
    } catch (const aws::QueryServiceException& e) {
      answer.code = e.getCode();
    } catch (const aws::AWSException&) {
      answer.code = "(no error document)";
    }
    answer.status = service.requests().back().status;
    return answer;
  }

  std::vector<std::string> listed(Member& member, const std::string& prefix, const std::string& marker = {}) {
    auto listing = member.s3->listBucket("photos", prefix, marker, -1);
    listing->open();
    std::vector<std::string> keys;
    for (aws::ObjectInfo info; listing->next(info);)
      keys.push_back(info.key);
    listing->close();
    return keys;
  }

  // The first member's state, read as stored.
  void expectAnnsUntouched() {
    standin::StoredObject photo;
    ASSERT_TRUE(service.getObject(StorageScope("M1"), "photos", kScopePhoto, photo));
    EXPECT_EQ(photo.data, kScopeAnnBytes);
    EXPECT_EQ(service.objectKeys(StorageScope("M1"), "photos"), std::vector<std::string>{kScopePhoto});
    EXPECT_EQ(service.itemNames(StorageScope("M1"), kScopeUsers), std::vector<std::string>{"user-ann"});
    EXPECT_EQ(service.itemAttributes(StorageScope("M1"), kScopeUsers, "user-ann"),
              (std::vector<std::pair<std::string, std::string>>{{"email", "ann@example.org"}, {"userID", "user-ann"}}));
    EXPECT_EQ(service.itemAttributes(StorageScope("M1"), kScopeProjects, "project-ann"),
              (std::vector<std::pair<std::string, std::string>>{{"userID", "user-ann"}, {"status", "done"}}));
  }

  // The first member still reaches all of its own.
  void expectAnnsOwnAnswered() {
    {
      // The reply holds the connection until it is released.
      aws::GetResponse get(ann.s3->get("photos", kScopePhoto).release());
      EXPECT_EQ(ScopeRead(get.getInputStream()), kScopeAnnBytes);
    }
    EXPECT_EQ(listed(ann, ""), std::vector<std::string>{kScopePhoto});
    EXPECT_EQ(listed(ann, "IMAGES/"), std::vector<std::string>{kScopePhoto});
    auto users = ann.sdb->query(kScopeUsers, aws::sdb::equalsPredicate("email", "ann@example.org"), 0, "");
    EXPECT_EQ(users->itemNames.entries, std::vector<std::string>{"user-ann"});
    auto attributes = ann.sdb->getAttributes(kScopeProjects, "project-ann", "status");
    ASSERT_EQ(attributes->attributes.entries.size(), 1u);
    EXPECT_EQ(attributes->attributes.entries[0].value, "done");
    auto domains = ann.sdb->listDomains(0, "");
    EXPECT_EQ(domains->domainNames.entries, (std::vector<std::string>{kScopeProjects, kScopeUsers}));
  }

  Member ann, bob;
};

TEST_F(MemberScopeTest, TheFirstMembersObjectsAreRefusedToTheSecondsCredentials) {
  // The first member's object as it is stored, and the whole members' area.
  const std::string stored = std::string("members/M1/") + kScopePhoto;
  struct Case {
    const char* name;
    std::function<void()> request;
  };
  const std::vector<Case> refused{
      {"get", [&] { bob.s3->get("photos", stored); }},
      {"head", [&] { bob.s3->head("photos", stored); }},
      {"put",
       [&] {
         std::istringstream bytes("bob's bytes");
         bob.s3->put("photos", stored, bytes, "image/jpeg", nullptr);
       }},
      {"delete", [&] { bob.s3->deleteObject("photos", stored); }},
      {"listing of its part", [&] { listed(bob, "members/M1/"); }},
      {"listing of the members' area", [&] { listed(bob, "members/"); }},
      {"listing from a marker in its part", [&] { listed(bob, "", stored); }},
      {"its own part named whole", [&] { bob.s3->get("photos", std::string("members/M2/") + kScopePhoto); }},
      {"bucket listing", [&] { bob.s3->listAllBuckets(); }},
      {"bucket creation", [&] { bob.s3->createBucket("bobs-bucket"); }},
      {"bucket deletion", [&] { bob.s3->deleteBucket("photos"); }},
      {"bucket logging", [&] { bob.s3->bucketLoggingStatus("photos"); }},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    const ScopeAnswer answer = call(c.request);
    EXPECT_EQ(answer.status, 403);
    // A head's answer has no body.
    if (std::string(c.name) != "head") EXPECT_EQ(answer.code, "AccessDenied");
  }
  // A link signed with the second member's credentials.
  const std::int64_t expires = std::time(nullptr) + 600;
  std::string body;
  EXPECT_EQ(ScopeFetch(bob.s3->getSignedUrl("photos", stored, expires), body), 403);
  EXPECT_NE(body.find("<Code>AccessDenied</Code>"), std::string::npos) << body;
  EXPECT_EQ(body.find(kScopeAnnBytes), std::string::npos);

  // The key the first member uploaded under names the second's own part,
  // which has no such photo: not read, not deleted, and a put makes the
  // second member's own copy.
  EXPECT_EQ(call([&] { bob.s3->get("photos", kScopePhoto); }).status, 404);
  EXPECT_EQ(call([&] { bob.s3->head("photos", kScopePhoto); }).status, 404);
  EXPECT_EQ(ScopeFetch(bob.s3->getSignedUrl("photos", kScopePhoto, expires), body), 404);
  EXPECT_EQ(body.find(kScopeAnnBytes), std::string::npos);
  EXPECT_TRUE(listed(bob, "").empty());
  EXPECT_TRUE(listed(bob, kScopePhoto).empty());
  bob.s3->deleteObject("photos", kScopePhoto);
  std::istringstream bytes("bob's copy");
  bob.s3->put("photos", kScopePhoto, bytes, "image/jpeg", nullptr);
  {
    aws::GetResponse own(bob.s3->get("photos", kScopePhoto).release());
    EXPECT_EQ(ScopeRead(own.getInputStream()), "bob's copy");
  }
  EXPECT_EQ(listed(bob, ""), std::vector<std::string>{kScopePhoto});
  EXPECT_EQ(ScopeFetch(bob.s3->getSignedUrl("photos", kScopePhoto, expires), body), 200);
  EXPECT_EQ(body, "bob's copy");

  expectAnnsUntouched();
  expectAnnsOwnAnswered();
}

TEST_F(MemberScopeTest, TheFirstMembersRecordsAreRefusedToTheSecondsCredentials) {
  const std::string stored = std::string("members.M1.") + kScopeUsers;
  struct Case {
    const char* name;
    std::function<void()> request;
  };
  const std::vector<Case> refused{
      {"query", [&] { bob.sdb->query(stored, "", 0, ""); }},
      {"query with attributes", [&] { bob.sdb->queryWithAttributes(stored, "", {}, 0, ""); }},
      {"get", [&] { bob.sdb->getAttributes(stored, "user-ann", ""); }},
      {"put", [&] { bob.sdb->putAttributes(stored, "user-ann", {{"email", "bob@example.org", true}}); }},
      {"batch put", [&] { bob.sdb->batchPutAttributes(stored, {{"user-ann", {{"email", "bob@example.org", true}}}}); }},
      {"delete", [&] { bob.sdb->deleteAttributes(stored, "user-ann", {}); }},
      {"delete domain", [&] { bob.sdb->deleteDomain(stored); }},
      {"domain metadata", [&] { bob.sdb->domainMetadata(stored); }},
      {"create domain", [&] { bob.sdb->createDomain(stored); }},
      {"its own domain named whole", [&] { bob.sdb->query(std::string("members.M2.") + kScopeUsers, "", 0, ""); }},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    const ScopeAnswer answer = call(c.request);
    EXPECT_EQ(answer.status, 403);
    EXPECT_EQ(answer.code, "AccessFailure");
  }

  // The domains and items as the first member names them are the second's
  // own: an empty query and the domain list name none of the first's.
  EXPECT_TRUE(bob.sdb->query(kScopeUsers, "", 0, "")->itemNames.entries.empty());
  EXPECT_TRUE(bob.sdb->query(kScopeUsers, aws::sdb::equalsPredicate("email", "ann@example.org"), 0, "")
                  ->itemNames.entries.empty());
  {
    aws::SDBQueryWithAttributesResponse all(bob.sdb->queryWithAttributes(kScopeProjects, "", {}, 0, "").release());
    all.open();
    aws::sdb::QueryItem item;
    EXPECT_FALSE(all.next(item));
  }
  EXPECT_TRUE(bob.sdb->getAttributes(kScopeUsers, "user-ann", "")->attributes.entries.empty());
  auto domains = bob.sdb->listDomains(0, "");
  EXPECT_EQ(domains->domainNames.entries, (std::vector<std::string>{kScopeProjects, kScopeUsers}));
  // One a page: the token pages through the second member's domains only.
  auto first = bob.sdb->listDomains(1, "");
  ASSERT_EQ(first->domainNames.entries, std::vector<std::string>{kScopeProjects});
  auto second = bob.sdb->listDomains(1, first->nextToken);
  EXPECT_EQ(second->domainNames.entries, std::vector<std::string>{kScopeUsers});
  EXPECT_TRUE(second->nextToken.empty());

  bob.sdb->putAttributes(kScopeUsers, "user-ann", {{"email", "bob@example.org", true}});
  EXPECT_EQ(bob.sdb->query(kScopeUsers, "", 0, "")->itemNames.entries, std::vector<std::string>{"user-ann"});
  bob.sdb->deleteAttributes(kScopeUsers, "user-ann", {});
  bob.sdb->deleteAttributes(kScopeProjects, "project-ann", {});
  bob.sdb->deleteDomain(kScopeUsers);
  EXPECT_EQ(bob.sdb->listDomains(0, "")->domainNames.entries, std::vector<std::string>{kScopeProjects});
  EXPECT_EQ(call([&] { bob.sdb->query(kScopeUsers, "", 0, ""); }).code, "NoSuchDomain");

  expectAnnsUntouched();
  expectAnnsOwnAnswered();
}

TEST_F(MemberScopeTest, EachKeyIdNamesOneMemberAndReplacedCredentialsAreRefused) {
  // A member id that could reach into another's part, an empty or taken key id.
  EXPECT_FALSE(service.setMemberCredentials("M1/x", "AKIDOTHER", "secret"));
  EXPECT_FALSE(service.setMemberCredentials("", "AKIDOTHER", "secret"));
  EXPECT_FALSE(service.setMemberCredentials("M3", "", "secret"));
  EXPECT_FALSE(service.setMemberCredentials("M3", "AKIDOTHER", ""));
  EXPECT_FALSE(service.setMemberCredentials("M3", kAnnKeyId, "secret"));
  EXPECT_FALSE(service.setMemberCredentials("M3", kKeyId, "secret"));
  // The second member's key id with the first member's secret.
  Member forged = connect(kBobKeyId, kAnnSecret);
  EXPECT_EQ(call([&] { forged.s3->get("photos", kScopePhoto); }).code, "SignatureDoesNotMatch");
  EXPECT_EQ(call([&] { forged.sdb->query(kScopeUsers, "", 0, ""); }).code, "SignatureDoesNotMatch");

  // New credentials for the first member: the old ones are refused, the new
  // reach the same part.
  ASSERT_TRUE(service.setMemberCredentials("M1", "AKIDMEMBERANN0003", "ann+secret/0003"));
  EXPECT_EQ(call([&] { ann.s3->get("photos", kScopePhoto); }).code, "InvalidAccessKeyId");
  EXPECT_EQ(call([&] { ann.sdb->query(kScopeUsers, "", 0, ""); }).code, "InvalidAccessKeyId");
  ann = connect("AKIDMEMBERANN0003", "ann+secret/0003");
  expectAnnsOwnAnswered();

  // The service's own credentials reach every part as stored.
  auto s3 = objectStore();
  aws::GetResponse get(s3->get("photos", std::string("members/M1/") + kScopePhoto).release());
  EXPECT_EQ(ScopeRead(get.getInputStream()), kScopeAnnBytes);
  auto sdb = database();
  EXPECT_EQ(sdb->query(std::string("members.M1.") + kScopeUsers, "", 0, "")->itemNames.entries,
            std::vector<std::string>{"user-ann"});
}

}  // namespace
}  // namespace zp::storage::cloud::test
