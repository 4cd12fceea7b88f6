// Reference counting, the exception family, object keys and query values.

#include "cloud/aws/AWSExceptions.h"
#include "cloud/aws/ObjectKey.h"
#include "cloud/aws/QueryErrors.h"
#include "cloud/aws/S3Responses.h"
#include "cloud/aws/SDBQueryExpression.h"
#include "cloud/aws/SmartObject.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace zp;

namespace {

// Counts its destructions in an int owned by the test, which can still be read once the object is
// gone.
struct Tracked : aws::SmartObject {
  explicit Tracked(int* deaths) : deaths_(deaths) {}
  ~Tracked() override { ++*deaths_; }
  int* deaths_;
};

TEST(CountedRef, LastReferenceDeletes) {
  int deaths = 0;
  {
    aws::CountedRef<Tracked> first(new Tracked(&deaths));
    EXPECT_EQ(first->refCount(), 1);
    aws::CountedRef<Tracked> second = first;
    EXPECT_EQ(first->refCount(), 2);
    // Assigning an empty reference gives up the share of second only; the object lives on through
    // first, so deaths stays 0 until the block ends.
    second = aws::CountedRef<Tracked>();
    EXPECT_EQ(first->refCount(), 1);
    EXPECT_EQ(deaths, 0);
  }
  EXPECT_EQ(deaths, 1);
}

TEST(CountedRef, CountsSurviveThreads) {
  int deaths = 0;
  aws::CountedRef<Tracked> shared(new Tracked(&deaths));
  std::vector<std::thread> threads;
  // Each thread holds its own captured reference and makes 20000 short-lived copies, 160000 in
  // all. A count that is not updated atomically would lose steps here and end at the wrong value,
  // or delete the object early.
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([shared] {
      for (int i = 0; i < 20000; ++i) {
        aws::CountedRef<Tracked> copy = shared;
        (void)copy;
      }
    });
  for (auto& thread : threads)
    thread.join();
  // The captured references went away with their threads, so after the joins only shared is left.
  EXPECT_EQ(shared->refCount(), 1);
  shared.reset();
  EXPECT_EQ(deaths, 1);
}

TEST(CountedRef, ReplyWrapperDeletesItsRecord) {
  struct Record : aws::s3::PutResponse {
    explicit Record(int* deaths) : PutResponse("b"), deaths_(deaths) {}
    ~Record() override { ++*deaths_; }
    int* deaths_;
  };
  int deaths = 0;
  {
    // The reply takes ownership of the raw record pointer: dropping the last reference to the
    // wrapper must also delete the record, through its virtual destructor.
    aws::CountedRef<aws::PutResponse> reply(new aws::PutResponse(new Record(&deaths)));
    EXPECT_EQ(reply->getBucketName(), "b");
  }
  EXPECT_EQ(deaths, 1);
}

TEST(Exceptions, FamilyAndTexts) {
  try {
    throw aws::AWSAccessKeyIdMissingException();
  } catch (const aws::AuthenticationException& e) {
    EXPECT_STREQ(e.what(), "AWSAccessKeyIdMissingException");
  }
  try {
    throw aws::AWSSecretAccessKeyMissingException();
  } catch (const aws::AWSException& e) {
    EXPECT_STREQ(e.what(), "AWSSecretAccessKeyMissingException");
  }
  const aws::AWSInitializationException init("curl failed");
  // The detail of an initialization failure is kept out of what() and is found only through
  // getMessage().
  EXPECT_EQ(std::string(init.what()).find("curl failed"), std::string::npos);
  EXPECT_EQ(init.getMessage(), "curl failed");
  EXPECT_STREQ(aws::AWSConnectionException("timed out").what(), "timed out");

  const aws::SendMessageException queueFailure(aws::QueryError{"QueueAlreadyExists", "taken", "R"});
  EXPECT_STREQ(queueFailure.what(), "taken");
  EXPECT_EQ(queueFailure.getErrorKind(), 5);
  const aws::QueryException databaseFailure(aws::QueryError{"NoSuchDomain", "gone", "R2"});
  // For the same kind of QueryError the queue exception shows the bare message, while the database
  // exception puts code, message and request id into one text.
  EXPECT_STREQ(databaseFailure.what(), "Code:NoSuchDomain Message:gone RequestId:R2");
  EXPECT_EQ(databaseFailure.getErrorKind(), 52);
}

TEST(Exceptions, QueueErrorKinds) {
  // Codes are compared with their exact letter case: "QueueAlreadyExists" gives 5, but its
  // lower-case form falls to 52, the kind of unknown and empty codes.
  const std::pair<const char*, int> cases[] = {{"InvalidAccessKeyId", 9},
                                               {"ReadCountOutOfRange", 51},
                                               {"AWS.SimpleQueueService.QueueDeletedRecently", 4},
                                               {"AWS.SimpleQueueService.QueueNameExists", 5},
                                               {"QueueAlreadyExists", 5},
                                               {"queuealreadyexists", 52},
                                               {"", 52}};
  for (const auto& [code, kind] : cases)
    EXPECT_EQ(aws::queueErrorKind(code), kind) << code;
}

TEST(ObjectKey, NamesFromOutsideCannotClimbOrRoot) {
  // Only a whole ".." segment is refused, so "a..b" passes while "a/.." does not. A backslash
  // counts as a separator like the slash, and an empty name or one with a line break is refused
  // too.
  const std::pair<const char*, bool> cases[] = {
      {"photo 1.jpg", true}, {"a/b/c.jpg", true}, {"a..b", true},  {"..", false},
      {"../x", false},       {"a/../x", false},   {"a/..", false}, {"/etc/passwd", false},
      {"\\x", false},        {"a\\..\\b", false}, {"", false},     {"a\nb", false}};
  for (const auto& [name, safe] : cases)
    EXPECT_EQ(aws::s3::isSafeKeyName(name), safe) << name;
  EXPECT_EQ(aws::s3::makeObjectKey("IMAGES/", "p 1.jpg").value(), "IMAGES/p 1.jpg");
  EXPECT_FALSE(aws::s3::makeObjectKey("IMAGES/", "../p.jpg").has_value());
}

TEST(QueryValues, QuotesAreEscaped) {
  EXPECT_EQ(aws::sdb::quoteQueryValue("plain"), "'plain'");
  EXPECT_EQ(aws::sdb::quoteQueryValue("it's \\ here"), "'it\\'s \\\\ here'");
  // The value tries to close its quote and add a condition; with each inner quote escaped it stays
  // one literal.
  EXPECT_EQ(aws::sdb::equalsPredicate("projectID", "x' or 'a' = 'a"), "['projectID' = 'x\\' or \\'a\\' = \\'a']");
}

}  // namespace
