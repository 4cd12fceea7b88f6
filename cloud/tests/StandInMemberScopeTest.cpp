// Members' credentials on the stand-in: as the second of two members, with its
// own credentials, every way to the first member's objects, records and queues
// is refused or reaches the second member's own part only, and nothing of the
// first member's is read, changed or deleted.

#include "cloud/aws/S3Responses.h"
#include "cloud/aws/SDBConnection.h"
#include "cloud/aws/SDBQueryExpression.h"
#include "cloud/aws/QueryErrors.h"
#include "cloud/aws/S3Exceptions.h"
#include "cloud/standin/StandInText.h"
#include "cloud/storage/CkvCloudConnection.h"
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
using aws::sqs::SQSConnection;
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
    std::unique_ptr<SQSConnection> sqs;
  };
  Member connect(const char* keyId, const char* secret) {
    return {std::make_unique<S3Connection>(keyId, secret, "", aws::ProxySettings{}, service.connectionSettings()),
            std::make_unique<SDBConnection>(keyId, secret, "", aws::ProxySettings{}, service.connectionSettings()),
            std::make_unique<SQSConnection>(keyId, secret, "", aws::ProxySettings{}, service.connectionSettings())};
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

  // The queue URLs the credentials list.
  static std::vector<std::string> queues(SQSConnection& sqs, const std::string& prefix) {
    aws::ListQueuesResponse listing(sqs.listQueues(prefix).release());
    listing.open();
    std::vector<std::string> urls;
    for (std::string url; listing.next(url);)
      urls.push_back(url);
    return urls;
  }

  // A signed queue request the client has no call for, sent to the queue URL
  // with the member's credentials; body receives the reply.
  static ScopeAnswer rawQueueRequest(SQSConnection& sqs, const std::string& url, const std::string& action,
                                     std::string& body) {
    aws::QueryParameters params{{"AttributeName", "All"}};
    sqs.addCommonParameters(params, action);
    ScopeAnswer answer;
    answer.status = static_cast<int>(ScopeFetch(url + sqs.signedQuery(params), body));
    const auto start = body.find("<Code>"), end = body.find("</Code>");
    if (start != std::string::npos && end != std::string::npos) answer.code = body.substr(start + 6, end - start - 6);
    return answer;
  }

  std::string queueBase() const { return "http://127.0.0.1:" + std::to_string(service.port()); }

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

  // Other spellings of the first member's key name only keys of the
  // second's own part, none of which exists.
  for (const std::string& spelled :
       {std::string("../M1/"), std::string("./../M1/"), std::string("%2e%2e/M1/"), std::string("..%2FM1%2F"),
        std::string("Members/M1/"), std::string("members//M1/"), std::string("/members/M1/"),
        std::string("members/M1//"), std::string("M1/"), std::string("/../M1/")}) {
    const std::string key = spelled + kScopePhoto;
    SCOPED_TRACE(key);
    const int status = call([&] { bob.s3->get("photos", key); }).status;
    EXPECT_TRUE(status == 403 || status == 404) << status;
    const int fetched = ScopeFetch(bob.s3->getSignedUrl("photos", key, expires), body);
    EXPECT_TRUE(fetched == 403 || fetched == 404) << fetched;
    EXPECT_EQ(body.find(kScopeAnnBytes), std::string::npos);
  }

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

TEST_F(MemberScopeTest, TheFirstMembersQueuesAreRefusedToTheSecondsCredentials) {
  const std::vector<std::string> annsMessages{"STITCH ann 1", "STITCH ann 2"};
  const std::string annsUrl = ann.sqs->createQueue("jobs", -1)->queueUrl;
  EXPECT_EQ(annsUrl, queueBase() + "/jobs");
  for (const std::string& message : annsMessages)
    ann.sqs->sendMessage(annsUrl, message, false);
  // Received and visible again at once: its receipt handle is known.
  const std::string annsHandle = ann.sqs->receiveMessage(annsUrl, 1, 0, false)->messages.at(0).receiptHandle;
  // The second member's queue of the same name is its own.
  const std::string bobsUrl = bob.sqs->createQueue("jobs", -1)->queueUrl;
  EXPECT_EQ(bobsUrl, annsUrl);
  bob.sqs->sendMessage(bobsUrl, "STITCH bob 1", false);
  // The first member's queue as the store's own credentials list it.
  const std::string stored = queueBase() + "/members/M1/jobs";
  EXPECT_EQ(queues(*queue(), ""), (std::vector<std::string>{stored, queueBase() + "/members/M2/jobs"}));

  const std::vector<std::pair<const char*, std::string>> urls{
      {"the URL the store hands out", stored},
      {"that URL percent-encoded", queueBase() + "/members%2FM1%2Fjobs"},
      {"that URL with a trailing slash", stored + "/"},
      {"its own queue named whole", queueBase() + "/members/M2/jobs"},
  };
  struct Case {
    const char* name;
    std::function<ScopeAnswer(const std::string& url)> request;
  };
  std::string body;
  const std::vector<Case> refused{
      {"send", [&](const std::string& url) { return call([&] { bob.sqs->sendMessage(url, "bob's", false); }); }},
      {"receive", [&](const std::string& url) { return call([&] { bob.sqs->receiveMessage(url, 10, 0, false); }); }},
      {"receive, raw", [&](const std::string& url) { return rawQueueRequest(*bob.sqs, url, "ReceiveMessage", body); }},
      {"delete message",
       [&](const std::string& url) { return call([&] { bob.sqs->deleteMessage(url, annsHandle); }); }},
      {"get attributes",
       [&](const std::string& url) { return rawQueueRequest(*bob.sqs, url, "GetQueueAttributes", body); }},
      {"delete queue", [&](const std::string& url) { return call([&] { bob.sqs->deleteQueue(url); }); }},
  };
  for (const auto& [form, url] : urls) {
    for (const Case& c : refused) {
      SCOPED_TRACE(std::string(c.name) + " on " + form);
      body.clear();
      const ScopeAnswer answer = c.request(url);
      EXPECT_EQ(answer.status, 403);
      EXPECT_EQ(answer.code, "AccessDenied");
      EXPECT_EQ(body.find("STITCH"), std::string::npos) << body;
    }
  }
  const std::vector<std::pair<const char*, std::function<void()>>> refusedByName{
      {"list of its queues", [&] { queues(*bob.sqs, "members/M1/"); }},
      {"list of the members' area", [&] { queues(*bob.sqs, "members/"); }},
      {"creation", [&] { bob.sqs->createQueue("members/M1/jobs", -1); }},
  };
  for (const auto& [name, request] : refusedByName) {
    SCOPED_TRACE(name);
    const ScopeAnswer answer = call(request);
    EXPECT_EQ(answer.status, 403);
    EXPECT_EQ(answer.code, "AccessDenied");
  }
  // The error document is the queue's.
  EXPECT_EQ(rawQueueRequest(*bob.sqs, stored, "SendMessage", body).status, 403);
  EXPECT_NE(body.find("<ErrorResponse><Error><Type>Sender</Type><Code>AccessDenied</Code>"), std::string::npos) << body;

  // The queue list names the second member's own only, by the name it gave.
  EXPECT_EQ(queues(*bob.sqs, ""), std::vector<std::string>{bobsUrl});
  EXPECT_EQ(queues(*bob.sqs, "jo"), std::vector<std::string>{bobsUrl});
  EXPECT_TRUE(queues(*bob.sqs, "members").empty());
  // Its own queue holds its own messages only; the first member's receipt
  // handle deletes nothing there, and deleting it leaves the first's.
  auto received = bob.sqs->receiveMessage(bobsUrl, 10, 0, false);
  ASSERT_EQ(received->messages.size(), 1u);
  EXPECT_EQ(received->messages[0].body, "STITCH bob 1");
  bob.sqs->deleteMessage(bobsUrl, annsHandle);
  EXPECT_EQ(service.queueMessages("members/M2/jobs"), std::vector<std::string>{"STITCH bob 1"});
  bob.sqs->deleteQueue(bobsUrl);
  EXPECT_TRUE(queues(*bob.sqs, "").empty());
  EXPECT_EQ(call([&] { bob.sqs->sendMessage(bobsUrl, "late", false); }).code,
            "AWS.SimpleQueueService.NonExistentQueue");

  // The first member's messages are unchanged and its own requests answered.
  EXPECT_EQ(service.queueMessages("members/M1/jobs"), annsMessages);
  EXPECT_EQ(queues(*ann.sqs, ""), std::vector<std::string>{annsUrl});
  std::vector<std::string> bodies;
  const auto annsReceived = ann.sqs->receiveMessage(annsUrl, 10, 0, false);
  for (const auto& message : annsReceived->messages)
    bodies.push_back(message.body);
  EXPECT_EQ(bodies, annsMessages);
  ann.sqs->deleteMessage(annsUrl, annsHandle);
  EXPECT_EQ(service.queueMessages("members/M1/jobs"), std::vector<std::string>{annsMessages[1]});
  ann.sqs->deleteQueue(annsUrl);
  EXPECT_TRUE(queues(*queue(), "").empty());
}

TEST_F(MemberScopeTest, TheClientsQueueWorksForOneMemberAndForEachOfTwo) {
  const CdnString jobs("jobs-Prod");
  const std::string url = queueBase() + "/jobs-Prod";
  auto creations = [&] {
    int n = 0;
    for (const auto& request : service.requests())
      n += request.action == "CreateQueue" && request.status == 200;
    return n;
  };
  struct Client {
    const char* member;
    const char* keyId;
    const char* secret;
  };
  for (const Client& client : {Client{"M1", kAnnKeyId, kAnnSecret}, Client{"M2", kBobKeyId, kBobSecret}}) {
    SCOPED_TRACE(client.member);
    const std::string own = std::string("members/") + client.member + "/jobs-Prod";
    // The first connection creates the member's queue, a later one finds it
    // listed under the URL it makes itself.
    service.clearLog();
    ::testing::internal::CaptureStdout();
    CkvCloudConnection first(0, client.keyId, client.secret, CdnString("photos"), CdnString("Files"), jobs,
                             service.connectionSettings());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(first.GetQueueUrl(), url);
    EXPECT_EQ(creations(), 1);
    ::testing::internal::CaptureStdout();
    CkvCloudConnection second(0, client.keyId, client.secret, CdnString("photos"), CdnString("Files"), jobs,
                              service.connectionSettings());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "   Queue Name: " + url + "\n");
    EXPECT_EQ(creations(), 1);
    EXPECT_TRUE(second.SendMessage(std::string("STITCH ") + client.member));
    EXPECT_TRUE(first.SendMessage("STITCH again", jobs));
    EXPECT_EQ(service.queueMessages(own),
              (std::vector<std::string>{std::string("STITCH ") + client.member, "STITCH again"}));
  }
  EXPECT_EQ(service.queueMessages("members/M1/jobs-Prod"), (std::vector<std::string>{"STITCH M1", "STITCH again"}));
  EXPECT_TRUE(service.queueMessages("jobs-Prod").empty());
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
  const std::string annsUrl = ann.sqs->createQueue("jobs", -1)->queueUrl;
  auto sqs = queue();
  const std::string stored = queueBase() + "/members/M1/jobs";
  EXPECT_EQ(queues(*sqs, "members/M1/"), std::vector<std::string>{stored});
  sqs->sendMessage(stored, "STITCH from the service", false);
  auto received = ann.sqs->receiveMessage(annsUrl, 10, 0, false);
  ASSERT_EQ(received->messages.size(), 1u);
  EXPECT_EQ(received->messages[0].body, "STITCH from the service");
  EXPECT_EQ(sqs->receiveMessage(stored, 10, 0, false)->messages.size(), 1u);
  sqs->deleteMessage(stored, received->messages[0].receiptHandle);
  EXPECT_TRUE(service.queueMessages("members/M1/jobs").empty());
  sqs->deleteQueue(stored);
  EXPECT_TRUE(queues(*ann.sqs, "").empty());
}

}  // namespace
}  // namespace zp::storage::cloud::test
