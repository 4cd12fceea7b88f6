// Object-store operations against the stand-in service.

#include "cloud/aws/AWSText.h"
#include "cloud/aws/S3Responses.h"
#include "cloud/standin/StandInText.h"
#include "cloud/tests/StandInFixture.h"

#include <QtCore/QTemporaryDir>

#include <curl/curl.h>

#include <filesystem>
#include <sstream>

using namespace zp;

namespace zp::inline storage::cloud::test {
namespace {

using aws::s3::S3Connection;

// Copies from the stream's current position to its end. An empty stream sets the failbit of out
// alone, and the result is an empty string.
std::string readAll(std::istream& in) {
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

class ObjectStoreTest : public StandInFixture {
protected:
  void SetUp() override {
    // The base set-up has to come first, because the next line already uses the service.
    StandInFixture::SetUp();
    service.createBucket("photos");
  }
};

TEST_F(ObjectStoreTest, RoundTripOfKeysWithSlashesAndBlanks) {
  // The keys hold blanks, slashes, characters with a meaning in a query, and UTF-8 bytes. When
  // changing the last one, mind that a hex escape takes in every hex digit after it: a letter from
  // a to f straight after \xa9 would become part of the escape.
  const char* const keys[] = {"a b.jpg", "IMAGES/x y/z.jpg", "plus+and&amp=eq?", "caf\xc3\xa9 / d\xc3\xa9j\xc3\xa0"};
  auto s3 = objectStore();
  for (const char* key : keys) {
    SCOPED_TRACE(key);
    const std::string body = std::string("content of ") + key;
    std::istringstream source(body);
    // One map carries two kinds of entry. The x-amz- names end up as properties of the stored
    // object, while the plain name "owner" becomes user metadata, as the checks on stored show.
    const S3Connection::Metadata headers{
        {"x-amz-storage-class", "REDUCED_REDUNDANCY"}, {"x-amz-server-side-encryption", "AES256"}, {"owner", "tester"}};
    // release() gives up the returned pointer's ownership and passes the bare reply to the
    // wrapper, which is the one to use from then on.
    aws::CountedRef<aws::PutResponse> put(
        new aws::PutResponse(s3->put("photos", key, source, "image/jpeg", &headers).release()));
    // 32 is the length of an MD5 digest in hex. With its quotes left on, the tag would have 34
    // characters.
    EXPECT_EQ(put->getETag().size(), 32u);

    standin::StoredObject stored;
    // Read from the service and not through the client, so that an error made alike in sending and
    // receiving cannot cancel itself out.
    ASSERT_TRUE(service.getObject("photos", key, stored));
    EXPECT_EQ(stored.data, body);
    EXPECT_EQ(stored.storageClass, "REDUCED_REDUNDANCY");
    EXPECT_EQ(stored.serverSideEncryption, "AES256");
    EXPECT_EQ(stored.metaData.at("owner"), "tester");
    // The key travels escaped, "/" and blanks included.
    EXPECT_EQ(service.requests().back().path, "/photos/" + aws::curlEscape(key));

    {
      aws::GetResponse get(s3->get("photos", key).release());
      EXPECT_EQ(readAll(get.getInputStream()), body);
      EXPECT_EQ(get.getContentLength(), static_cast<std::int64_t>(body.size()));
      EXPECT_EQ(get.getContentType(), "image/jpeg");
      EXPECT_TRUE(get.isModified());
      // The header carries whole seconds and some time passes between the put and this check,
      // hence the tolerance of 5 seconds.
      EXPECT_NEAR(static_cast<double>(get.getLastModified()), static_cast<double>(std::time(nullptr)), 5.0);
    }
    aws::HeadResponse head(s3->head("photos", key).release());
    EXPECT_EQ(head.getContentLength(), static_cast<std::int64_t>(body.size()));
    EXPECT_EQ(head.getMetaData().at("owner"), "tester");

    // The whole key serves as the prefix. Each pass deletes its object further down, so the first
    // entry found is the one just stored.
    auto listing = s3->listBucket("photos", key, "", -1);
    aws::ObjectInfo info;
    listing->open();
    ASSERT_TRUE(listing->next(info));
    EXPECT_EQ(info.key, key);
    EXPECT_EQ(info.size, static_cast<std::int64_t>(body.size()));
    EXPECT_EQ(info.etag, put->getETag());

    s3->deleteObject("photos", key);
    EXPECT_FALSE(service.getObject("photos", key, stored));
    try {
      // A missing object is reported in two ways. The head has no error body and gives NotFound
      // with a fixed text; the get below reads the service's error document, so it gives Other
      // with the service's own message and a request id.
      s3->head("photos", key);
      FAIL() << "head of a deleted object succeeded";
    } catch (const aws::HeadException& e) {
      EXPECT_EQ(e.code, aws::NotFound);
      EXPECT_STREQ(e.what(), "NOT FOUND");
    }
    try {
      s3->get("photos", key);
      FAIL() << "get of a deleted object succeeded";
    } catch (const aws::GetException& e) {
      EXPECT_EQ(e.code, aws::Other);
      EXPECT_STREQ(e.what(), "The specified key does not exist.");
      EXPECT_FALSE(e.requestId.empty());
    }
  }
}

TEST_F(ObjectStoreTest, PutFromMemoryAndConditionalGet) {
  auto s3 = objectStore();
  const std::string body(70000, 'z');
  const S3Connection::Metadata metadata{{"camera", "Model 1"}};
  // A bare pointer carries no length, so this overload needs the size as its last argument.
  auto put = s3->put("photos", "big.bin", body.data(), "application/octet-stream", &metadata,
                     static_cast<std::int64_t>(body.size()));
  standin::StoredObject stored;
  ASSERT_TRUE(service.getObject("photos", "big.bin", stored));
  EXPECT_EQ(stored.data, body);
  EXPECT_EQ(stored.metaData.at("camera"), "Model 1");

  // The tag returned by the put still fits the object, so the answer is "not modified". The next
  // get names a different tag and must receive all 70000 bytes.
  auto unchanged = s3->get("photos", "big.bin", put->etag);
  EXPECT_FALSE(unchanged->isModified);
  unchanged.reset();
  auto changed = s3->get("photos", "big.bin", std::string("\"other\""));
  EXPECT_TRUE(changed->isModified);
  EXPECT_EQ(readAll(*changed->inputStream).size(), body.size());
  changed.reset();

  // A size of 0 must still create the object, and a null metadata pointer means there is none to
  // send.
  s3->put("photos", "empty", "", "text/plain", nullptr, 0);
  ASSERT_TRUE(service.getObject("photos", "empty", stored));
  EXPECT_EQ(stored.data, "");

  // A stream already partly read is measured and sent from its beginning.
  std::istringstream source("whole stream");
  char skipped[5];
  // This moves the read position to 5. Sending from there would store " stream" instead of the
  // whole text.
  source.read(skipped, 5);
  s3->put("photos", "stream", source, "text/plain", nullptr);
  ASSERT_TRUE(service.getObject("photos", "stream", stored));
  EXPECT_EQ(stored.data, "whole stream");
}

TEST_F(ObjectStoreTest, ReceiveBufferGrowsByDoubling) {
  service.putObject("photos", "5000", std::string(5000, 'q'));
  service.putObject("photos", "0", std::string());
  auto s3 = objectStore();
  auto full = s3->get("photos", "5000");
  // A buffer that doubles finds 4096 too small for 5000 bytes and stops at 8192.
  EXPECT_EQ(full->streamBuffer->capacity(), 8192u);
  EXPECT_EQ(readAll(*full->inputStream), std::string(5000, 'q'));
  full.reset();
  auto empty = s3->get("photos", "0");
  // The reply to an empty object still has a stream, and its first read reports the end, so
  // callers need no special case for a missing one.
  EXPECT_EQ(empty->inputStream->get(), std::char_traits<char>::eof());
  EXPECT_TRUE(empty->inputStream->eof());
}

TEST_F(ObjectStoreTest, RequestCounterWrapsEveryThirty) {
  auto s3 = objectStore();
  // 29 requests bring the counter to 29, and the thirtieth sets it back to 0 rather than to 30.
  for (int i = 0; i < 29; ++i)
    s3->listAllBuckets();
  EXPECT_EQ(s3->getRequestCount(), 29);
  s3->listAllBuckets();
  EXPECT_EQ(s3->getRequestCount(), 0);
  // Making a signed URL sends nothing and must not count: the 1 below comes from the listing after
  // it.
  s3->getSignedUrl("photos", "k", 1);
  s3->listAllBuckets();
  EXPECT_EQ(s3->getRequestCount(), 1);
}

TEST_F(ObjectStoreTest, ListingWithPrefixMarkerDelimiterAndMaxKeys) {
  // Seven objects, each with its key as content. The expected lists below rely on this exact set,
  // so a key added here can change several cases.
  for (const char* key : {"a/1", "a/2", "a/3", "a/sub/4", "a/sub/5", "b/6", "c"})
    service.putObject("photos", key, std::string(key));
  auto s3 = objectStore();

  // One listing request and its answer: keys are the objects listed by themselves, prefixes the
  // groups folded at the delimiter, and truncated tells that more would follow.
  struct Case {
    const char* prefix;
    const char* marker;
    const char* delimiter;
    int maxKeys;
    std::vector<std::string> keys;
    std::vector<std::string> prefixes;
    bool truncated;
  };
  // With prefix "a/" and delimiter "/", a/sub/4 and a/sub/5 have a further slash after the prefix
  // and fold into the single group "a/sub/". The marker itself is left out: after "a/2" with a
  // maximum of 2 come a/3 and a/sub/4, and since a/sub/5 remains, the answer is truncated. A
  // maximum of -1 sets no limit.
  const Case cases[] = {
      {"a/", "", "", -1, {"a/1", "a/2", "a/3", "a/sub/4", "a/sub/5"}, {}, false},
      {"a/", "", "/", -1, {"a/1", "a/2", "a/3"}, {"a/sub/"}, false},
      {"", "", "/", -1, {"c"}, {"a/", "b/"}, false},
      {"a/", "a/2", "", 2, {"a/3", "a/sub/4"}, {}, true},
      {"", "", "", 3, {"a/1", "a/2", "a/3"}, {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.prefix) + "|" + c.marker + "|" + c.delimiter);
    aws::ListBucketResponse listing(s3->listBucket("photos", c.prefix, c.marker, c.delimiter, c.maxKeys).release());
    std::vector<std::string> keys;
    aws::ObjectInfo info;
    listing.open();
    while (listing.next(info))
      keys.push_back(info.key);
    EXPECT_EQ(keys, c.keys);
    EXPECT_EQ(listing.getCommonPrefixes(), c.prefixes);
    EXPECT_EQ(listing.isTruncated(), c.truncated);
  }
  // The query carries only what was given, in key order.
  s3->listBucket("photos", "a/", "", "/", 100);
  // The empty marker is missing from the query. The slashes in the values are escaped as %2F,
  // while those of the path stay.
  EXPECT_EQ(service.requests().back().target, "/photos/?delimiter=%2F&max-keys=100&prefix=a%2F");
}

TEST_F(ObjectStoreTest, SizesBeyondFourGigabytes) {
  standin::StoredObject huge;
  // The object claims this size without holding the bytes, so the test can read it from a listing
  // and a head but does not fetch it. The LL is needed because 5 << 30 overflows a 32-bit int. Cut
  // to 32 bits, the size would come out as 1073741824.
  huge.declaredSize = 5LL << 30;
  service.putObject("photos", "huge.tif", huge);
  auto s3 = objectStore();
  auto listing = s3->listBucket("photos", "huge", "", -1);
  aws::ObjectInfo info;
  listing->open();
  ASSERT_TRUE(listing->next(info));
  EXPECT_EQ(info.size, 5LL << 30);
  EXPECT_EQ(s3->head("photos", "huge.tif")->contentLength, 5LL << 30);
}

TEST_F(ObjectStoreTest, BadSignatureIsRefused) {
  // The service knows another secret, so its own signature for the request differs. This error has
  // no code of its own and comes back as Other, which is why the message is checked as well.
  auto s3 = objectStore("not the secret");
  std::istringstream source("x");
  try {
    s3->put("photos", "k", source, "text/plain", nullptr);
    FAIL() << "a wrongly signed put succeeded";
  } catch (const aws::PutException& e) {
    EXPECT_EQ(e.code, aws::Other);
    EXPECT_NE(std::string(e.what()).find("signature we calculated does not match"), std::string::npos);
  }
  const auto log = service.requests();
  // A single entry shows that the refused put was not sent again.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_FALSE(log[0].signatureValid);
  EXPECT_EQ(log[0].status, 403);
  standin::StoredObject stored;
  // Refusing must also mean that the body was not stored.
  EXPECT_FALSE(service.getObject("photos", "k", stored));

  // Here the secret is right and the key id is unknown, which does have its own error code.
  aws::s3::S3Connection stranger("AKIDUNKNOWN", kSecret, "", {}, service.connectionSettings());
  try {
    stranger.listAllBuckets();
    FAIL() << "an unknown key id was accepted";
  } catch (const aws::ListAllBucketsException& e) {
    EXPECT_EQ(e.code, aws::InvalidAccessKeyId);
  }
}

TEST_F(ObjectStoreTest, BucketOperations) {
  auto s3 = objectStore();
  aws::CreateBucketResponse created(s3->createBucket("results").release());
  EXPECT_EQ(created.getLocation(), "/results");
  try {
    s3->createBucket("results");
    FAIL() << "a second bucket of the same name was made";
  } catch (const aws::CreateBucketException& e) {
    EXPECT_EQ(e.code, aws::BucketAlreadyExists);
  }
  aws::ListAllBucketsResponse all(s3->listAllBuckets().release());
  EXPECT_EQ(all.getOwnerId(), "standin-owner");
  std::vector<std::string> names;
  aws::BucketInfo bucket;
  all.open();
  while (all.next(bucket))
    names.push_back(bucket.name);
  // "photos" comes from SetUp, and the refused second "results" must not appear twice.
  EXPECT_EQ(names, (std::vector<std::string>{"photos", "results"}));

  service.setBucketLogging("results", "logs", "results/");
  aws::BucketLoggingStatusResponse logging(s3->bucketLoggingStatus("results").release());
  EXPECT_TRUE(logging.isLoggingEnabled());
  EXPECT_EQ(logging.getTargetPrefix(), "results/");
  // The request is told apart from a listing of the bucket by the bare word "logging" in the
  // query, without a value.
  EXPECT_EQ(service.requests().back().target, "/results/?logging");

  // A bucket that still holds an object cannot be deleted. Once the object is gone the same call
  // works, and the failing listing at the end proves that the bucket no longer exists.
  service.putObject("results", "x", std::string("1"));
  EXPECT_THROW(s3->deleteBucket("results"), aws::DeleteBucketException);
  s3->deleteObject("results", "x");
  s3->deleteBucket("results");
  EXPECT_THROW(s3->listBucket("results", "", "", -1), aws::ListBucketException);
}

TEST_F(ObjectStoreTest, DeleteAllFollowsPages) {
  for (int i = 0; i < 7; ++i)
    service.putObject("photos", "IN/" + std::to_string(i), std::string("x"));
  service.putObject("photos", "keep", std::string("x"));
  // With pages of 3, the seven matching objects take three listings of 3, 3 and 1 keys. These are
  // the counts expected below.
  service.setListLimit(3);
  // Empties the log so that the counting loop sees nothing but the requests of deleteAll.
  service.clearLog();
  auto s3 = objectStore();
  s3->deleteAll("photos", "IN/");
  int listings = 0, deletes = 0;
  for (const auto& request : service.requests()) {
    // Each comparison adds 1 or 0. A GET can be counted as a listing because deleteAll reads no
    // objects.
    listings += request.method == "GET";
    deletes += request.method == "DELETE";
  }
  EXPECT_EQ(listings, 3);
  EXPECT_EQ(deletes, 7);
  standin::StoredObject stored;
  EXPECT_TRUE(service.getObject("photos", "keep", stored));
  // IN/6 is on the last page, so its absence shows that the walk went to the end. "keep" lies
  // outside the prefix and must survive.
  EXPECT_FALSE(service.getObject("photos", "IN/6", stored));

  // A failed delete ends the walk with the delete's error fields.
  service.putObject("photos", "IN/again", std::string("x"));
  standin::Fault fault;
  // The text starts with the method, so the listing still succeeds and the fault strikes at the
  // delete that follows it.
  fault.match = "DELETE /photos/";
  fault.status = 403;
  fault.code = "AccessDenied";
  fault.message = "Access Denied";
  service.inject(fault);
  try {
    s3->deleteAll("photos", "IN/");
    FAIL() << "a refused delete went unnoticed";
  } catch (const aws::DeleteAllException& e) {
    EXPECT_STREQ(e.what(), "Access Denied");
    EXPECT_FALSE(e.requestId.empty());
  }
}

TEST_F(ObjectStoreTest, SignedUrlReadsUntilItExpires) {
  service.putObject("photos", "shared.jpg", std::string("shared bytes"));
  auto s3 = objectStore();
  // The expiry is a point in time in seconds since 1970, not a duration.
  const std::int64_t expires = std::time(nullptr) + 600;
  const std::string url = s3->getSignedUrl("photos", "shared.jpg", expires);
  EXPECT_EQ(url.rfind("http://127.0.0.1:", 0), 0u);
  // The URL is computed locally, so the service has not been asked for anything yet.
  EXPECT_TRUE(service.requests().empty());

  // Fetches the URL with plain libcurl and no signing headers, so the query in the URL has to be
  // enough to gain access. The status is returned through the reference, the body as the result.
  auto fetch = [&](long& status) {
    std::string body;
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // curl_easy_setopt takes variable arguments and needs a real function pointer; the plus sign
    // converts the lambda into one, which works because it captures nothing. The callback has to
    // return the full byte count, since libcurl ends the transfer with an error on any other
    // number.
    curl_easy_setopt(
        curl, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* out) {
          static_cast<std::string*>(out)->append(data, size * count);
          return size * count;
        });
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    return body;
  };
  long status = 0;
  EXPECT_EQ(fetch(status), "shared bytes");
  EXPECT_EQ(status, 200);
  // Moves the service's clock one second past the expiry instead of waiting ten minutes. The URL
  // stays the same, so the refusal comes from time alone.
  service.setClock(static_cast<std::time_t>(expires + 1));
  fetch(status);
  EXPECT_EQ(status, 403);

  // Without connection settings the public service is the endpoint: https, with the bucket in the
  // host name. Only a URL is built here, so no network is needed.
  aws::s3::S3Connection production(kKeyId, kSecret, "", {});
  EXPECT_EQ(production.getSignedUrl("b", "k", 1).rfind("https://b.s3.amazonaws.com/k?AWSAccessKeyId=", 0), 0u);
}

TEST_F(ObjectStoreTest, BucketNamedLikeTheHostUsesHostStyle) {
  service.createBucket("localhost");
  aws::ConnectionSettings settings = service.connectionSettings();
  // The bucket has the same name as the host, so the host names the bucket and the path leaves it
  // out: "/a%20b%2Fc" instead of "/localhost/a%20b%2Fc". The signature check below shows that both
  // sides still agree on what was signed.
  settings.endpoint.host = "localhost";
  aws::s3::S3Connection s3(kKeyId, kSecret, "", {}, settings);
  std::istringstream source("hosted");
  s3.put("localhost", "a b/c", source, "text/plain", nullptr);
  EXPECT_EQ(service.requests().back().path, "/a%20b%2Fc");
  EXPECT_TRUE(service.requests().back().signatureValid);
  standin::StoredObject stored;
  ASSERT_TRUE(service.getObject("localhost", "a b/c", stored));
  EXPECT_EQ(stored.data, "hosted");
}

// With a storage folder the objects' bytes are in the folder, not held in
// memory as well: answers read them from there, a stand-in started later on
// the folder lists and serves them, and a data file gone is an error reply,
// not an empty object.
TEST_F(ObjectStoreTest, AStorageFolderKeepsTheBytesAndTheyAreServedFromIt) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const std::string root = folder.path().toStdString() + "/storage";
  standin::CloudStandIn kept(kKeyId, kSecret);
  std::string error;
  ASSERT_TRUE(kept.setStorageFolder(root, error)) << error;
  kept.createBucket("photos");
  ASSERT_TRUE(kept.start());
  aws::s3::S3Connection s3(kKeyId, kSecret, "", {}, kept.connectionSettings());
  const std::string body(300000, 'p');
  std::istringstream source(body);
  const aws::CountedRef<aws::PutResponse> put(
      new aws::PutResponse(s3.put("photos", "IMAGES/a/b.jpg", source, "image/jpeg", nullptr).release()));
  const std::string etag = put->getETag();
  kept.putObject("photos", "XREF/key", std::string("package"));

  // The data file of the object: the only one holding those bytes.
  std::string dataFile;
  // Extension and size together pick the file: the other object's data is 7 bytes long, against
  // 300000 here.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    if (entry.path().extension() == ".data" && std::filesystem::file_size(entry.path()) == body.size())
      dataFile = entry.path().string();
  ASSERT_FALSE(dataFile.empty());
  const std::string changed(body.size(), 'q');
  ASSERT_TRUE(standin::replaceFile(dataFile, changed));
  standin::StoredObject stored;
  ASSERT_TRUE(kept.getObject("photos", "IMAGES/a/b.jpg", stored));
  EXPECT_EQ(stored.data, changed);
  EXPECT_EQ(stored.size(), static_cast<std::int64_t>(body.size()));
  {
    aws::GetResponse get(s3.get("photos", "IMAGES/a/b.jpg").release());
    EXPECT_EQ(readAll(get.getInputStream()), changed);
  }
  ASSERT_TRUE(standin::replaceFile(dataFile, body));
  kept.stop();

  // Taken in again from the folder alone.
  standin::CloudStandIn again(kKeyId, kSecret);
  ASSERT_TRUE(again.setStorageFolder(root, error)) << error;
  ASSERT_TRUE(again.start());
  aws::s3::S3Connection s3again(kKeyId, kSecret, "", {}, again.connectionSettings());
  EXPECT_EQ(s3again.head("photos", "IMAGES/a/b.jpg")->contentLength, static_cast<std::int64_t>(body.size()));
  auto listing = s3again.listBucket("photos", "IMAGES", "", -1);
  aws::ObjectInfo info;
  listing->open();
  ASSERT_TRUE(listing->next(info));
  EXPECT_EQ(info.size, static_cast<std::int64_t>(body.size()));
  // The tag from the first put must outlast the restart, so it has to come from the folder as
  // well.
  EXPECT_EQ(info.etag, etag);
  {
    aws::GetResponse get(s3again.get("photos", "IMAGES/a/b.jpg").release());
    EXPECT_EQ(readAll(get.getInputStream()), body);
  }
  ASSERT_TRUE(again.getObject("photos", "XREF/key", stored));
  EXPECT_EQ(stored.data, "package");

  // The object is still known but its data is gone. A direct read returns false, and a client gets
  // a 500 and an exception instead of an empty body.
  std::filesystem::remove(dataFile);
  EXPECT_FALSE(again.getObject("photos", "IMAGES/a/b.jpg", stored));
  EXPECT_THROW(s3again.get("photos", "IMAGES/a/b.jpg"), aws::GetException);
  EXPECT_EQ(again.requests().back().status, 500);
}

// Nothing of a storage folder is taken through a link: a folder that is a
// link, or a bucket or an object's file in it that is one, refuses the
// folder with the link's name and nothing is served from what it names.
TEST_F(ObjectStoreTest, AStorageFolderTakesNothingThroughALink) {
  namespace fs = std::filesystem;
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const std::string base = folder.path().toStdString();
  const std::string root = base + "/storage";
  {
    standin::CloudStandIn kept(kKeyId, kSecret);
    std::string error;
    ASSERT_TRUE(kept.setStorageFolder(root, error)) << error;
    kept.createBucket("photos");
    kept.putObject("photos", "XREF/key", std::string("package"));
  }
  std::string bucket, meta;
  // One bucket with one object was made, so the walk finds a single directory and a single .meta
  // file. With more of them, the last one visited would be kept.
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_directory()) bucket = entry.path().string();
    if (entry.path().extension() == ".meta") meta = entry.path().string();
  }
  ASSERT_FALSE(bucket.empty());
  ASSERT_FALSE(meta.empty());
  const struct {
    const char* name;
    std::string link;
  } cases[] = {{"the folder", root}, {"a bucket", bucket}, {"an object's file", meta}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string away = base + "/away";
    // The real item moves next to the storage folder and a link takes its place. The content
    // behind the path is unchanged, so the link alone can be the reason for the refusal.
    fs::rename(c.link, away);
    fs::create_symlink(away, c.link);
    standin::CloudStandIn again(kKeyId, kSecret);
    std::string error;
    EXPECT_FALSE(again.setStorageFolder(root, error));
    // The message for the folder itself differs from that for something inside it, where the
    // advice is to remove the link.
    EXPECT_EQ(error, c.link == root ? "the folder " + root + " is a symbolic link; give the folder itself"
                                    : c.link + " is a symbolic link; remove it");
    // remove deletes the link and not what it points to. Moving the item back restores the folder
    // for the next case, which would otherwise meet a broken one.
    fs::remove(c.link);
    fs::rename(away, c.link);
  }
}

}  // namespace
}  // namespace zp::inline storage::cloud::test
