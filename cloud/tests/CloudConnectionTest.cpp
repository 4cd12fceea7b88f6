// The cloud connection against the stand-in service: uploads with verification and
// retries, downloads, sizes, deletes, existence, queue messages and database queries.

#include "cloud/aws/AWSText.h"
#include "cloud/aws/SDBQueryExpression.h"
#include "cloud/storage/CkvWizardProgress.h"
#include "cloud/tests/CloudConnectionFixture.h"
#include "framework/CdnFileCopy.h"

#include <sys/stat.h>

#include <ctime>
#include <numeric>

using namespace zp;

namespace zp::inline storage::cloud::test {
namespace {

namespace fs = std::filesystem;

class CloudConnectionTest : public CloudConnectionFixture {
protected:
  // Listings answer as if the bucket were empty: an uploaded object never appears.
  void hideListings() {
    // The reply is a well-formed listing with status 200, so the upload sees a valid answer that
    // lacks its key, not a failed request. The count of -1 keeps the fault in force for repeated
    // checks; the first case below needs it for six.
    standin::Fault fault;
    fault.kind = standin::Fault::Kind::RawReply;
    fault.match = "GET /photos/";
    fault.times = -1;
    fault.status = 200;
    fault.body =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ListBucketResult><Name>photos</Name>"
        "<IsTruncated>false</IsTruncated></ListBucketResult>";
    service.inject(fault);
  }
};

TEST_F(CloudConnectionTest, VerifiedUploadRetriesUntilTheObjectIsListed) {
  struct Case {
    const char* name;
    bool hidden;
    bool verify;
    int retries;
    int result;
    int puts;
    int checks;
    int waitedMs;
  };
  // Each round that never finds the object costs one PUT, two listings and 10000 ms of waiting.
  // With 2 retries there are three rounds: 3 puts, 6 checks, 30000 ms. An object found by the
  // first check costs no wait, and without verification no listing is asked for, so even a hidden
  // object counts as done.
  const Case cases[] = {
      {"never listed, 2 retries", true, true, 2, kTransferFailed, 3, 6, 30000},
      {"never listed, no retry", true, true, 0, kTransferFailed, 1, 2, 10000},
      {"listed at once", false, true, 2, kTransferDone, 1, 1, 0},
      {"not verified", true, false, 2, kTransferDone, 1, 0, 0},
  };
  const std::string path = writeFile("photo.jpg", std::string(1000, 'p'));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Faults, log and recorded pauses outlive a case, so each case starts by emptying them;
    // otherwise the hidden listings of one case would also fail the next.
    service.clearFaults();
    service.clearLog();
    pauses.clear();
    if (c.hidden) hideListings();
    auto cloud = connect();
    std::string error;
    EXPECT_EQ(cloud->UploadFile(CdnString(path), "IMAGES/photo.jpg", &error, nullptr, false, true, false, c.retries,
                                c.verify),
              c.result);
    // The slash inside the key is escaped in the request path. The listing goes to the bare bucket
    // path, so the exact comparison in countRequests keeps the two kinds of request apart.
    EXPECT_EQ(countRequests("PUT", "/photos/IMAGES%2Fphoto.jpg"), c.puts);
    EXPECT_EQ(countRequests("GET", "/photos/"), c.checks);
    // The fixture's pause hook records the milliseconds instead of sleeping, which is why 30
    // seconds of waiting can be checked at once.
    EXPECT_EQ(std::accumulate(pauses.begin(), pauses.end(), 0), c.waitedMs);
  }
}

TEST_F(CloudConnectionTest, UploadFailuresEndBeforeOrAtTheFailedRequest) {
  auto cloud = connect();
  // Cleared after connecting, so that the later check for an empty log judges the uploads alone.
  service.clearLog();
  const std::string missing = (folder / "missing.jpg").string();
  // Both ways of reading the source must notice the missing file before anything is sent; the gzip
  // way must also leave no compressed copy in the folder.
  for (const bool gzip : {false, true}) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(cloud->UploadFile(CdnString(missing), "k", nullptr, nullptr, gzip), kTransferLocalFileError);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("file not found or accessible: " + missing),
              std::string::npos);
  }
  EXPECT_TRUE(service.requests().empty());
  EXPECT_EQ(entries(folder), std::vector<std::string>{}) << "a temporary file was left behind";

  // A refused put ends the upload at once, whatever the retries.
  standin::Fault refused;
  refused.match = "PUT /photos/";
  refused.status = 403;
  refused.code = "AccessDenied";
  refused.message = "Access Denied";
  service.inject(refused);
  std::string error;
  ::testing::internal::CaptureStderr();
  // Three retries are allowed, yet one PUT is expected: retries repeat an upload whose object is
  // not listed, not one the store refused. The store's message goes both to the error stream and
  // to the caller's string.
  EXPECT_EQ(
      cloud->UploadFile(CdnString(writeFile("a.jpg", "abc")), "a.jpg", &error, nullptr, false, true, false, 3, true),
      kTransferFailed);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Access Denied\n");
  EXPECT_EQ(error, "Access Denied");
  EXPECT_EQ(countRequests("PUT", "/photos/a.jpg"), 1);
}

TEST_F(CloudConnectionTest, UploadOptionsReachTheStore) {
  auto cloud = connect();
  const std::string text = "plain text content\n";
  const std::string path = writeFile("notes.txt", text);

  // An empty key stores the object under the local path, and verification finds it there.
  EXPECT_EQ(cloud->UploadFile(CdnString(path), "", nullptr, nullptr, false, false, true, 0, true, true), kTransferDone);
  standin::StoredObject stored;
  ASSERT_TRUE(service.getObject("photos", path, stored));
  EXPECT_EQ(stored.data, text);
  EXPECT_EQ(stored.contentType, "text/plain");
  EXPECT_EQ(stored.storageClass, "REDUCED_REDUNDANCY");
  EXPECT_EQ(stored.serverSideEncryption, "AES256");
  // The object was listed at the first check, so no wait was recorded.
  EXPECT_TRUE(pauses.empty());

  // gzip: the compressed bytes go up as binary and their size is recorded.
  CkvFileRecord record;
  record.projectID = "P1";
  EXPECT_EQ(cloud->UploadFile(CdnString(path), "FILES/notes.gz", nullptr, &record, true, false), kTransferDone);
  ASSERT_TRUE(service.getObject("photos", "FILES/notes.gz", stored));
  EXPECT_EQ(stored.contentType, "application/octet-stream");
  ASSERT_GE(stored.data.size(), 2u);
  // These two bytes open every gzip stream, which shows that the compressed form was stored and
  // not the text.
  EXPECT_EQ(stored.data.substr(0, 2), "\x1f\x8b");
  // The record gets the size of the compressed object as stored, not the size of the local file.
  EXPECT_EQ(record.filesize, stored.data.size());
  EXPECT_EQ(record.key, "FILES/notes.gz");
  // The compressed intermediate file must be gone once the upload has ended.
  EXPECT_EQ(entries(folder), std::vector<std::string>{"notes.txt"});
}

TEST_F(CloudConnectionTest, DownloadReportsProgressAndLandsWhole) {
  // Over 3 MiB with an odd remainder, so the body arrives in several pieces and the last is not a
  // round size. The pattern starts 0, 131, 11 (262 % 251) and repeats every 251 bytes, which does
  // not line up with power-of-two buffers, so a lost or swapped block shows in the comparison.
  std::string body(3 * 1024 * 1024 + 17, '\0');
  for (std::size_t i = 0; i < body.size(); ++i)
    body[i] = static_cast<char>(i * 131 % 251);
  service.putObject("photos", "RESULTS/model.bin", body);
  std::vector<std::pair<std::int64_t, std::uint32_t>> progress;
  // The receiver is global and refers to the local vector, so it must be removed before the vector
  // goes out of scope. Removing it right after this download also keeps the later ones out of the
  // list.
  SetDownloadProgressReceiver([&](std::int64_t done, std::uint32_t total) { progress.emplace_back(done, total); });

  auto cloud = connect();
  // Neither "new" nor "sub" exists yet; the download has to create the missing folders itself.
  const fs::path target = folder / "new" / "sub" / "model.bin";
  EXPECT_EQ(cloud->DownloadFile("RESULTS/model.bin", CdnString(target.string())), kTransferDone);
  SetDownloadProgressReceiver(nullptr);
  EXPECT_EQ(readFile(target), body);
  EXPECT_EQ(entries(target.parent_path()), std::vector<std::string>{"model.bin"});
  // Must hold before back() is used, and proves that progress came in steps and not as one final
  // report.
  ASSERT_GT(progress.size(), 1u);
  EXPECT_EQ(progress.back().first, static_cast<std::int64_t>(body.size()));
  for (std::size_t i = 0; i < progress.size(); ++i) {
    EXPECT_EQ(progress[i].second, body.size());
    if (i > 0) {
      // The byte count is a running total, so it must grow strictly and end at the full size; a
      // repeated or per-piece count would fail here.
      EXPECT_GT(progress[i].first, progress[i - 1].first);
    }
  }

  // An empty object gives an empty file; an empty local path writes nothing.
  service.putObject("photos", "empty", std::string());
  EXPECT_EQ(cloud->DownloadFile("empty", CdnString((folder / "empty").string())), kTransferDone);
  EXPECT_TRUE(fs::exists(folder / "empty"));
  EXPECT_EQ(fs::file_size(folder / "empty"), 0u);
  service.clearLog();
  EXPECT_EQ(cloud->DownloadFile("RESULTS/model.bin", CdnString()), kTransferDone);
  // With an empty local path the object is still fetched once from the store; only the writing is
  // left out.
  EXPECT_EQ(countRequests("GET", "/photos/RESULTS%2Fmodel.bin"), 1);
  EXPECT_EQ(entries(folder), (std::vector<std::string>{"empty", "new"}));
}

TEST_F(CloudConnectionTest, FailedDownloadKeepsTheOldFile) {
  service.putObject("photos", "model.bin", std::string(200000, 'n'));
  const std::string target = writeFile("model.bin", "old content");
  auto cloud = connect();

  // Each case arranges its own failure and then downloads over an existing file. An empty error
  // text in the table means that the wording is left open but some message must be given.
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string key;
    int result;
    std::string error;
  };
  const Case cases[] = {
      {"cut-off body",
       [&] {
         standin::Fault fault;
         fault.kind = standin::Fault::Kind::TruncatedBody;
         fault.match = "GET /photos/model.bin";
         service.inject(fault);
       },
       "model.bin", kTransferFailed, ""},
      {"dropped connection",
       [&] {
         standin::Fault fault;
         fault.kind = standin::Fault::Kind::Drop;
         fault.match = "GET /photos/model.bin";
         // Set to last, so that a repeated request on a new connection would be dropped as well.
         fault.times = -1;
         service.inject(fault);
       },
       "model.bin", kTransferFailed, ""},
      {"missing object", [] {}, "absent.bin", kTransferFailed, "The specified key does not exist."},
      {"proxy wants credentials",
       [&] {
         // This case stands last because all cases share one connection, and its proxy setting
         // stays in force after the loop, where the download with credentials builds on it.
         service.requireProxyCredentials("proxyuser", "secret");
         cloud->DetectProxy(3, CdnString(service.proxyAddress()), CdnString(), CdnString());
       },
       "model.bin", kTransferProxyAuthNeeded, "AUTH NEEDED"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    service.clearFaults();
    c.arrange();
    std::string error;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(cloud->DownloadFile(c.key, CdnString(target), &error), c.result);
    ::testing::internal::GetCapturedStderr();
    if (!c.error.empty())
      EXPECT_EQ(error, c.error);
    else
      EXPECT_FALSE(error.empty());
    // Whatever the failure, the old content must survive and no second file may remain, so
    // incoming data must not touch the target before the download is complete.
    EXPECT_EQ(readFile(target), "old content");
    EXPECT_EQ(entries(folder), std::vector<std::string>{"model.bin"}) << "a partial file was left behind";
  }

  // With the proxy's credentials the same download goes through.
  cloud->DetectProxy(3, CdnString(service.proxyAddress()), CdnString("proxyuser"), CdnString("secret"));
  EXPECT_EQ(cloud->DownloadFile("model.bin", CdnString(target)), kTransferDone);
  EXPECT_EQ(readFile(target), std::string(200000, 'n'));
  // HTTP clients send the full address in the request line only when they talk to a proxy, so this
  // prefix shows that the last download really went through it.
  EXPECT_EQ(service.requests().back().target.rfind("http://", 0), 0u);
}

// A downloaded file gets the mode of any new file of the user (0666 less the
// umask), so that a private umask keeps it from the machine's other users.
TEST_F(CloudConnectionTest, DownloadedFileTakesTheUsersFileMode) {
  service.putObject("photos", "model.bin", std::string(5000, 'm'));
  const std::string content = "line of a project document\n";
  const std::string plain = writeFile("source.txt", content);
  ASSERT_TRUE(GzipCompressFile(CdnString(plain), CdnString((folder / "source.gz").string())));
  service.putObject("photos", "project.gz", readFile(folder / "source.gz"));
  auto cloud = connect();
  for (const mode_t mask : {mode_t(077), mode_t(022), mode_t(027)}) {
    SCOPED_TRACE(mask);
    // The umask belongs to the whole process, so it is changed only around the two downloads and
    // put back before the checks, which may then fail without leaving it changed for later tests.
    const mode_t before = ::umask(mask);
    // A new folder for each mask makes both files new; an existing file could keep the mode it
    // had. The name carries the mask in decimal: 077 gives "mask63".
    const fs::path out = folder / ("mask" + std::to_string(mask));
    const auto fresh = cloud->DownloadFile("model.bin", CdnString((out / "model.bin").string()));
    // The unpacked file is checked separately from the plain one, since unpacking writes its
    // output in a step of its own.
    const auto unpacked = cloud->DownloadFile("project.gz", CdnString((out / "project.xml").string()), nullptr, true);
    ::umask(before);
    EXPECT_EQ(fresh, kTransferDone);
    EXPECT_EQ(unpacked, kTransferDone);
    // For the three masks this gives 0600, 0644 and 0640.
    const auto expected = static_cast<fs::perms>(0666 & ~mask);
    EXPECT_EQ(fs::status(out / "model.bin").permissions(), expected);
    EXPECT_EQ(fs::status(out / "project.xml").permissions(), expected);
    EXPECT_EQ(readFile(out / "project.xml"), content);
    EXPECT_EQ(entries(out), (std::vector<std::string>{"model.bin", "project.xml"}));
  }
}

TEST_F(CloudConnectionTest, CompressedDownloadIsUnpacked) {
  const std::string content = "line of a project document\n";
  const std::string plain = writeFile("source.txt", content);
  ASSERT_TRUE(GzipCompressFile(CdnString(plain), CdnString((folder / "source.gz").string())));
  service.putObject("photos", "3.0.0/IN/project.gz", readFile(folder / "source.gz"));
  auto cloud = connect();
  const fs::path target = folder / "out" / "project.xml";
  EXPECT_EQ(cloud->DownloadFile("3.0.0/IN/project.gz", CdnString(target.string()), nullptr, true), kTransferDone);
  EXPECT_EQ(readFile(target), content);
  EXPECT_EQ(entries(target.parent_path()), std::vector<std::string>{"project.xml"});

  // Bytes that are not a gzip stream fail instead of landing as the document.
  service.putObject("photos", "broken.gz", std::string("\x1f\x8b\x08\x00garbage", 12));
  ::testing::internal::CaptureStderr();
  // The data begins with the gzip signature, so a look at the first bytes alone would accept it;
  // the failure has to come from unpacking. The length is passed explicitly because the data
  // contains a zero byte, at which a plain literal would end.
  EXPECT_EQ(cloud->DownloadFile("broken.gz", CdnString((folder / "out" / "broken.xml").string()), nullptr, true),
            kTransferFailed);
  ::testing::internal::GetCapturedStderr();
  // Neither broken.xml nor an intermediate file may appear beside the document from the first
  // download.
  EXPECT_EQ(entries(target.parent_path()), std::vector<std::string>{"project.xml"});
}

TEST_F(CloudConnectionTest, ExistenceSizesAndDeletesAskTheStore) {
  // One key is a prefix of the other, and "IMAGES/ab" below is a prefix of both without being
  // stored. An answer taken from the first match of a prefix listing would report a wrong size or
  // a false hit; only the exact key may count.
  service.putObject("photos", "IMAGES/abc", std::string(12, 'x'));
  service.putObject("photos", "IMAGES/abcdef", std::string(40, 'x'));
  auto cloud = connect();
  struct Case {
    const char* key;
    bool exists;
    std::int64_t size;
  };
  for (const Case& c : {Case{"IMAGES/abc", true, 12}, Case{"IMAGES/abcdef", true, 40}, Case{"IMAGES/ab", false, -1},
                        Case{"IMAGES/zzz", false, -1}}) {
    SCOPED_TRACE(c.key);
    service.clearLog();
    EXPECT_EQ(cloud->ObjectExists(c.key), c.exists);
    // Counted before the size is asked for, so the single HEAD belongs to the existence question.
    EXPECT_EQ(countRequests("HEAD", "/photos/" + aws::curlEscape(c.key)), 1);
    EXPECT_EQ(cloud->GetRemoteFileSize(c.key), c.size);
  }
  // An unanswered existence question counts as not stored.
  standin::Fault fault;
  fault.match = "HEAD /photos/";
  service.inject(fault);
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(cloud->ObjectExists("IMAGES/abc"));
  ::testing::internal::GetCapturedStderr();

  service.clearLog();
  // An empty key counts as deleted without asking the store.
  EXPECT_TRUE(cloud->DeleteFile(""));
  EXPECT_TRUE(service.requests().empty());
  EXPECT_TRUE(cloud->DeleteFile("IMAGES/abc"));
  EXPECT_FALSE(cloud->ObjectExists("IMAGES/abc"));
  EXPECT_EQ(cloud->GetRemoteFileSize("IMAGES/abc"), -1);
}

TEST_F(CloudConnectionTest, QueueIsOpenedOrCreatedAndMessagesSent) {
  auto first = connect(CdnString("jobs"));
  EXPECT_EQ(first->GetQueueUrl(), "http://127.0.0.1:" + std::to_string(service.port()) + "/jobs");
  auto created = [&] {
    // Counts the queue creations in the current log, so its result starts again from 0 after each
    // clearLog().
    int n = 0;
    for (const auto& request : service.requests())
      n += request.action == "CreateQueue";
    return n;
  };
  EXPECT_EQ(created(), 1);
  service.clearLog();
  ::testing::internal::CaptureStdout();
  auto second = connect(CdnString("jobs"));
  // Opening a queue that already exists prints its address and, as the next check shows, creates
  // nothing.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "   Queue Name: " + first->GetQueueUrl() + "\n");
  EXPECT_EQ(created(), 0);
  // A name that only prefixes a listed queue is created.
  ::testing::internal::CaptureStdout();
  connect(CdnString("job"));
  ::testing::internal::GetCapturedStdout();
  // The log was last cleared before the second connection, which created no queue, so this one
  // creation is that of "job".
  EXPECT_EQ(created(), 1);

  EXPECT_TRUE(second->SendMessage("STITCH a b c d e"));
  // A queue named in the call takes the place of the connection's own queue, which the message
  // before it used.
  EXPECT_TRUE(second->SendMessage("to job", CdnString("job")));
  EXPECT_EQ(service.queueMessages("jobs"), std::vector<std::string>{"STITCH a b c d e"});
  EXPECT_EQ(service.queueMessages("job"), std::vector<std::string>{"to job"});
  service.clearLog();
  EXPECT_TRUE(second->SendMessage("ignored", CdnString("none")));
  auto none = connect(CdnString("none"));
  service.clearLog();
  // On a connection opened with the queue name "none" a send succeeds without any request. The log
  // is cleared just before, so that only this call is judged.
  EXPECT_TRUE(none->SendMessage("ignored"));
  EXPECT_TRUE(service.requests().empty());
}

TEST_F(CloudConnectionTest, SelectPagesUpToTheMaximum) {
  auto sdb = database();
  sdb->createDomain("Files");
  // Twelve batches of 25 make 300 items, item000 to item299; 25 is the most SimpleDB takes in one
  // batch. The zero-padded names sort in the same order as their numbers.
  for (int batch = 0; batch < 12; ++batch) {
    aws::sdb::BatchItems items;
    for (int i = 0; i < 25; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "item%03d", batch * 25 + i);
      items[name] = {{"type", "image", true}, {"pos", std::to_string(batch * 25 + i), true}};
    }
    sdb->batchPutAttributes("Files", items);
  }
  auto cloud = connect();
  struct Case {
    int maximum;
    std::vector<std::string> pageSizes;  // "" when not sent
    std::size_t items;
  };
  // One request asks for at most 250 items, and the next for what is still missing, up to 250
  // again. A maximum of 260 gives 250 and 10; with 500 the second page brings the last 50 and ends
  // the query. A maximum of 0 means no limit: the first page brings 100 and the second the other
  // 200.
  const Case cases[] = {
      {500, {"250", "250"}, 300},
      {120, {"120"}, 120},
      {260, {"250", "10"}, 260},
      {0, {"", "250"}, 300},  // the service's own page size first (100 here)
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.maximum);
    service.clearLog();
    CkvCloudConnection::SelectResults results;
    EXPECT_TRUE(cloud->Select(results, aws::sdb::equalsPredicate("type", "image"), {"pos"}, c.maximum));
    std::vector<std::string> pageSizes;
    for (const auto& request : service.requests()) {
      const auto limit = request.query.find("MaxNumberOfItems");
      pageSizes.push_back(limit == request.query.end() ? "" : limit->second);
      // Select was given no domain, so the request must carry the one the connection was made
      // with.
      EXPECT_EQ(request.query.at("DomainName"), "Files");
    }
    EXPECT_EQ(pageSizes, c.pageSizes);
    EXPECT_EQ(results.size(), c.items);
    EXPECT_EQ(results["item007"]["pos"], "7");
  }

  // The token goes on where the last call stopped.
  CkvCloudConnection::SelectResults page;
  std::string token;
  // An empty token starts at the beginning. The first call takes 200 items and leaves a token; the
  // second adds the remaining 100 to the same map, giving 300, and empties the token because
  // nothing is left.
  EXPECT_TRUE(cloud->Select(page, "['type' = 'image']", {}, 200, "", &token));
  EXPECT_FALSE(token.empty());
  EXPECT_TRUE(cloud->Select(page, "['type' = 'image']", {}, 200, "", &token));
  EXPECT_EQ(page.size(), 300u);
  EXPECT_TRUE(token.empty());

  EXPECT_TRUE(cloud->DeleteItem("item000"));
  // With an attribute list only those attributes are deleted. The item keeps its type, so it still
  // matches the query below, whereas item000, deleted without a list, is gone altogether.
  const aws::sdb::AttributeList onlyPos{{"pos", "", false}};
  EXPECT_TRUE(cloud->DeleteItem("item001", &onlyPos, "Files"));
  CkvCloudConnection::SelectResults after;
  cloud->Select(after, "['type' = 'image']", {}, 0);
  EXPECT_EQ(after.count("item000"), 0u);
  EXPECT_EQ(after.at("item001").count("pos"), 0u);
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(cloud->Select(after, "['type' = ", {}, 0));
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("query expression"), std::string::npos);
}

TEST_F(CloudConnectionTest, PutItemWritesTheItemAndQueryFindsIt) {
  database()->createDomain("Users");
  auto cloud = connect();
  EXPECT_TRUE(cloud->PutItem("u1", {{"email", "ann@example.org", true}, {"userName", "Ann", true}}, "Users", true));
  // Only userName is written again. The email from the first call must stay, or the query by email
  // below would no longer find the item.
  EXPECT_TRUE(cloud->PutItem("u1", {{"userName", "Ann B", true}}, "Users", true));
  CkvCloudConnection::SelectResults found;
  EXPECT_TRUE(cloud->Query(found, "['email' = 'ann@example.org']", false, "Users", 0));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found.at("u1").at("userName"), "Ann B");  // replaced, not added
  CkvCloudConnection::SelectResults none;
  // A query without a match is a success with an empty result; false is kept for a request that
  // failed.
  EXPECT_TRUE(cloud->Query(none, "['email' = 'bob@example.org']", false, "Users", 0));
  EXPECT_TRUE(none.empty());
  // A domain the service does not have refuses the write.
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(cloud->PutItem("u2", {{"email", "bob@example.org", true}}, "Missing", true));
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("NoSuchDomain"), std::string::npos);
}

// The access test asks the store: it works, a clock the store finds too far
// off gives the store's message, an unreachable store and a connection
// without credentials fail.
TEST_F(CloudConnectionTest, TheAccessTestAsksTheStore) {
  auto cloud = connect();
  service.clearLog();
  std::string error;
  EXPECT_EQ(cloud->TestAccess(error), 0);
  // The test costs exactly one request to the store.
  EXPECT_EQ(service.requests().size(), 1u);
  EXPECT_TRUE(error.empty());

  // An hour is well beyond the 15 minutes S3 allows between the signed request time and its own
  // clock.
  service.setClock(std::time(nullptr) + 3600);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(cloud->TestAccess(error), 1);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(error, "The difference between the request time and the current time is too large.");
  // Zero returns the service to the real time; the same connection then works again without being
  // rebuilt.
  service.setClock(0);
  EXPECT_EQ(cloud->TestAccess(error), 0);

  CkvCloudConnection anonymous(0, "", "", CdnString("photos"), CdnString(), CdnString(), service.connectionSettings());
  ::testing::internal::CaptureStderr();
  // Tried while the store still runs, so the failure comes from the missing credentials and not
  // from an unreachable store.
  EXPECT_EQ(anonymous.TestAccess(error), 1);
  service.stop();
  // Emptied first, so that the text checked at the end can only come from the call against the
  // stopped service.
  error.clear();
  EXPECT_EQ(cloud->TestAccess(error), 1);
  ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(error.empty());
}

TEST_F(CloudConnectionTest, OperationsWithoutRequestsAndWithoutCredentials) {
  auto cloud = connect();
  service.clearLog();
  // The containers and strings start with content, so that a call which clears or fills them would
  // be noticed.
  CkvCloudConnection::SelectResults results{{"keep", {{"a", "1"}}}};
  std::map<std::string, std::string> attributes{{"x", "y"}};
  std::string value = "before", error = "untouched";
  EXPECT_TRUE(cloud->PutFileRecord(CkvFileRecord()));
  EXPECT_TRUE(cloud->PutItemAttributes("i", "a", "b", true, ""));
  EXPECT_TRUE(cloud->GetItemAttributes("i", "", attributes, ""));
  EXPECT_TRUE(cloud->GetItemAttribute("i", "a", value, ""));
  // The single-attribute call empties its output, while the call for all attributes leaves the
  // caller's map as it was.
  EXPECT_EQ(value, "");
  EXPECT_EQ(error, "untouched");
  EXPECT_EQ(results.size(), 1u);
  EXPECT_EQ(attributes.size(), 1u);
  EXPECT_TRUE(service.requests().empty());

  // Without key id and secret the connection has no storage pool, and each operation below must
  // report its own kind of failure, such as -1 for a size, instead of using the absent pool.
  CkvCloudConnection anonymous(0, "", "", CdnString("photos"), CdnString(), CdnString(), service.connectionSettings());
  EXPECT_EQ(anonymous.GetStoragePool(), nullptr);
  EXPECT_EQ(anonymous.DetectProxy(3, CdnString("127.0.0.1:1"), CdnString(), CdnString()), 0);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(anonymous.GetRemoteFileSize("k"), -1);
  EXPECT_EQ(anonymous.DownloadFile("k", CdnString((folder / "k").string())), kTransferFailed);
  // The source file really exists here, so the upload cannot fail for want of a local file.
  EXPECT_EQ(anonymous.UploadFile(CdnString(writeFile("u", "u")), "k"), kTransferFailed);
  EXPECT_FALSE(anonymous.SendMessage("m", CdnString("q")));
  EXPECT_FALSE(anonymous.Select(results, "", {}, 0));
  EXPECT_FALSE(anonymous.PutItem("i", {{"a", "b", true}}, "Users", false));
  EXPECT_FALSE(anonymous.Query(results, "['a' = '1']", false, "Users", 0));
  ::testing::internal::GetCapturedStderr();
  // The service was reachable throughout, so the empty log shows that these operations gave up
  // before sending anything.
  EXPECT_TRUE(service.requests().empty());
}

}  // namespace
}  // namespace zp::storage::cloud::test
