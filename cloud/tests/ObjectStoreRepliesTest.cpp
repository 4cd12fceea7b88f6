// Object-store replies read from status lines, header lines and XML bodies.

#include "cloud/aws/S3Exceptions.h"
#include "cloud/aws/S3ReplyHandlers.h"
#include "cloud/aws/S3Responses.h"

#include <gtest/gtest.h>

using namespace zp;

namespace {

using namespace aws::s3;

// Feeds the document in pieces of `step` bytes, as the transport would.
void feed(S3ParseContext& context, const std::string& xml, std::size_t step = 7) {
  // The step must be above 0, or the loop never ends. At the default of 7 bytes, tags, entities
  // and values are cut across calls, so a handler that took one text call for a whole value would
  // fail the tests. std::min shortens the last piece: a document of 16 bytes goes as 7, 7 and 2.
  for (std::size_t at = 0; at < xml.size(); at += step)
    context.parse(xml.data() + at, static_cast<int>(std::min(step, xml.size() - at)), false);
  // The pieces with bytes all go in as not final, so this empty call is what tells the parser that
  // the document has ended.
  context.parse(nullptr, 0, true);
}

// Pairs the text of a Code element with the value it must be read as.
struct ErrorCase {
  const char* code;
  aws::S3ErrorCode expected;
};

// Codes are matched with their exact case: the third entry differs from the second in case alone
// and becomes Other. NoSuchKey is a code the service does send, yet it reads as Other too, so a
// caller can tell it apart by the message, not by the code.
TEST(ObjectStoreReplies, ErrorDocumentCodes) {
  const ErrorCase cases[] = {{"BucketAlreadyExists", aws::BucketAlreadyExists},
                             {"InvalidAccessKeyId", aws::InvalidAccessKeyId},
                             {"invalidaccesskeyid", aws::Other},
                             {"NoSuchKey", aws::Other}};
  for (const auto& c : cases) {
    PutResponse reply("b");
    // Set to true beforehand, so the false expected below has to come from reading the error
    // document and not from the reply's starting state.
    reply.isSuccessful = true;
    S3ParseContext context(&reply, kErrorDocument);
    feed(context, std::string("<?xml version=\"1.0\"?><Error><Code>") + c.code +
                      "</Code><Message>Bad &amp; worse &lt;here&gt;</Message><RequestId>R1</RequestId>"
                      "<HostId>H1</HostId></Error>");
    EXPECT_FALSE(reply.isSuccessful) << c.code;
    EXPECT_EQ(reply.error.code, c.expected) << c.code;
    // The exception is built from reply.error alone, so the message and both ids must have been
    // stored there while parsing. The message also shows its text pieces joined in order with the
    // entities decoded.
    const aws::PutException failure(reply.error);
    EXPECT_STREQ(failure.what(), "Bad & worse <here>");
    EXPECT_EQ(failure.requestId, "R1");
    EXPECT_EQ(failure.hostId, "H1");
  }
}

TEST(ObjectStoreReplies, ObjectListFieldsAndPieces) {
  // The document below has no element for the maximum number of keys, so the 10 expected from
  // getMaxKeys comes from this constructor.
  ListBucketResponse reply("b", "p", "m", 10);
  S3ParseContext context(&reply, kObjectList);
  // At 3 bytes a piece, &amp; with its 5 characters and &quot; with its 6 can never arrive in one
  // call. The two entries write their ETag quotes in different ways, as entities and as plain
  // characters, and both must lose them.
  feed(context,
       "<ListBucketResult><Name>b</Name><Prefix>p</Prefix><Marker>m</Marker><IsTruncated>true</IsTruncated>"
       "<Contents><Key>p/a &amp; b.jpg</Key><LastModified>2009-10-12T17:50:30.000Z</LastModified>"
       "<ETag>&quot;fba9dede5f27731c9771645a39863328&quot;</ETag><Size>5368709120</Size></Contents>"
       "<Contents><Key>p/c</Key><ETag>\"e\"</ETag><Size>3</Size></Contents>"
       "<CommonPrefixes><Prefix>p/d/</Prefix></CommonPrefixes>"
       "<CommonPrefixes><Prefix>p/e/</Prefix></CommonPrefixes></ListBucketResult>",
       3);
  // The reply is moved into a heap object for the wrapper, so from here on the wrapper is read and
  // no longer the local reply.
  aws::ListBucketResponse wrapper(new ListBucketResponse(std::move(reply)));
  EXPECT_TRUE(wrapper.isTruncated());
  // Prefix is also the name of the element inside CommonPrefixes. The listing's own prefix must
  // stay "p" although "p/d/" and "p/e/" arrive after it.
  EXPECT_EQ(wrapper.getPrefix(), "p");
  EXPECT_EQ(wrapper.getMarker(), "m");
  EXPECT_EQ(wrapper.getMaxKeys(), 10);
  EXPECT_EQ(wrapper.getDelimiter(), "");
  EXPECT_EQ(wrapper.getCommonPrefixes(), (std::vector<std::string>{"p/d/", "p/e/"}));
  aws::ObjectInfo info;
  wrapper.open();
  ASSERT_TRUE(wrapper.next(info));
  EXPECT_EQ(info.key, "p/a & b.jpg");
  EXPECT_EQ(info.etag, "fba9dede5f27731c9771645a39863328");
  // This is 5 times 2^30, which does not fit in 32 bits.
  EXPECT_EQ(info.size, 5368709120LL);
  EXPECT_EQ(info.lastModified, "2009-10-12T17:50:30.000Z");
  ASSERT_TRUE(wrapper.next(info));
  EXPECT_EQ(info.etag, "e");
  EXPECT_FALSE(wrapper.hasNext());
  // A next that finds nothing returns false and leaves info as it was, so the key checked after it
  // is still that of the second entry.
  EXPECT_FALSE(wrapper.next(info));
  EXPECT_EQ(info.key, "p/c");
}

TEST(ObjectStoreReplies, IsTruncatedIsCaseSensitive) {
  // The exact text "true" sets the flag in the test above; "True" and "TRUE" must not. "false" is
  // the plain negative case.
  for (const char* text : {"True", "false", "TRUE"}) {
    ListBucketResponse reply("b", "", "", -1);
    S3ParseContext context(&reply, kObjectList);
    feed(context, std::string("<ListBucketResult><IsTruncated>") + text + "</IsTruncated></ListBucketResult>");
    EXPECT_FALSE(reply.isTruncated) << text;
  }
}

TEST(ObjectStoreReplies, BucketListSucceedsFromItsElement) {
  ListAllBucketsResponse reply;
  S3ParseContext context(&reply, kBucketList);
  feed(context,
       "<ListAllMyBucketsResult><Owner><ID>oid</ID><DisplayName>Owner</DisplayName></Owner>"
       "<Buckets><Bucket><Name>one</Name><CreationDate>d1</CreationDate></Bucket>"
       "<Bucket><Name>two</Name><CreationDate>d2</CreationDate></Bucket></Buckets>"
       "</ListAllMyBucketsResult>");
  // No status line is read here and the test does not set the flag, so success of this reply does
  // not depend on readHeaderLine.
  EXPECT_TRUE(reply.isSuccessful);
  EXPECT_EQ(reply.ownerId, "oid");
  EXPECT_EQ(reply.ownerDisplayName, "Owner");
  aws::BucketInfo info;
  reply.open();
  EXPECT_TRUE(reply.next(info));
  // The second call overwrites the same info, so the name and date below also show that buckets
  // come in document order.
  EXPECT_TRUE(reply.next(info));
  EXPECT_EQ(info.name, "two");
  EXPECT_EQ(info.creationDate, "d2");
  EXPECT_FALSE(reply.next(info));
}

TEST(ObjectStoreReplies, LoggingStatus) {
  BucketLoggingStatusResponse off("b");
  S3ParseContext offContext(&off, kLoggingStatus);
  feed(offContext, "<BucketLoggingStatus/>");
  // Without a LoggingEnabled element inside, logging counts as off. The wrapper gets a heap copy
  // of the reply.
  EXPECT_FALSE(aws::BucketLoggingStatusResponse(new BucketLoggingStatusResponse(off)).isLoggingEnabled());

  BucketLoggingStatusResponse on("b");
  S3ParseContext onContext(&on, kLoggingStatus);
  feed(onContext,
       "<BucketLoggingStatus><LoggingEnabled><TargetBucket>logs</TargetBucket>"
       "<TargetPrefix>b/</TargetPrefix></LoggingEnabled></BucketLoggingStatus>");
  EXPECT_EQ(on.targetBucket, "logs");
  EXPECT_EQ(on.targetPrefix, "b/");
}

// Success is read from the status line alone; header lines that merely contain a
// status text change nothing.
struct HeaderCase {
  const char* name;
  // Fed in this order to one reply, so a case can show what a later status line changes after an
  // earlier one.
  std::vector<const char*> lines;
  bool successful;
  // The error text left at the end, without the line end. It can be set on a successful reply as
  // well.
  const char* message;
};

TEST(ObjectStoreReplies, StatusComesFromTheStatusLine) {
  // In "proxy then served" the 200 turns the flag to true but the text of the 407 stays, so
  // success has to be read from the flag and not from an empty message. In "interim answer" the
  // message is that of the 404, not of the 100 before it.
  const HeaderCase cases[] = {
      {"ok", {"HTTP/1.1 200 OK\r\n"}, true, ""},
      {"no content", {"HTTP/1.1 204 No Content\r\n"}, true, ""},
      {"header holding 200 OK",
       {"HTTP/1.1 403 Forbidden\r\n", "x-amz-meta-note: 200 OK\r\n"},
       false,
       "HTTP/1.1 403 Forbidden"},
      {"reason text without status", {"HTTP/1.1 500 200 OK\r\n"}, false, "HTTP/1.1 500 200 OK"},
      {"proxy", {"HTTP/1.1 407 Proxy Authentication Required\r\n"}, false, "AUTH NEEDED"},
      {"proxy then served",
       {"HTTP/1.1 407 Proxy Authentication Required\r\n", "HTTP/1.1 200 OK\r\n"},
       true,
       "AUTH NEEDED"},
      {"interim answer", {"HTTP/1.1 100 Continue\r\n", "HTTP/1.1 404 Not Found\r\n"}, false, "HTTP/1.1 404 Not Found"},
  };
  for (const auto& c : cases) {
    PutResponse reply("b");
    for (const char* line : c.lines)
      readHeaderLine(reply, line);
    EXPECT_EQ(reply.isSuccessful, c.successful) << c.name;
    EXPECT_EQ(reply.error.message, c.message) << c.name;
  }
}

TEST(ObjectStoreReplies, HeaderValuesWithoutLineEnds) {
  GetResponse get("b", "k");
  // content-length in lower case must be recognised too. The camera header comes twice, and the
  // first value is the one that stays.
  for (const char* line :
       {"HTTP/1.1 200 OK\r\n", "ETag: \"abc\"\r\n", "content-length: 5368709120\r\n", "Content-Type: image/jpeg\r\n",
        "Last-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\n", "x-amz-meta-camera: Model 1\r\n",
        "x-amz-meta-camera: second\r\n", "x-amz-request-id: R\r\n", "x-amz-id-2: H\r\n", "Date: D\r\n"})
    readHeaderLine(get, line);
  EXPECT_TRUE(get.isSuccessful);
  EXPECT_EQ(get.etag, "abc");
  EXPECT_EQ(get.contentLength, 5368709120LL);
  EXPECT_EQ(get.contentType, "image/jpeg");
  // The date from the header as seconds since 1970 in UTC.
  EXPECT_EQ(get.lastModified, 784111777);
  EXPECT_EQ(get.metaData.at("camera"), "Model 1");
  EXPECT_EQ(get.requestId, "R");
  EXPECT_EQ(get.hostId, "H");
  EXPECT_EQ(get.date, "D");

  // A 304 counts as success, so a caller has to look at isModified before it expects a body.
  GetResponse notModified("b", "k");
  readHeaderLine(notModified, "HTTP/1.1 304 Not Modified\r\n");
  EXPECT_TRUE(notModified.isSuccessful);
  EXPECT_FALSE(notModified.isModified);

  // An answer to HEAD has no body and so no error document. The 404 itself therefore gives the
  // code and a fixed message, where a PutResponse in the test above keeps the status line as its
  // message.
  HeadResponse missing("b");
  readHeaderLine(missing, "HTTP/1.1 404 Not Found\r\n");
  EXPECT_FALSE(missing.isSuccessful);
  EXPECT_EQ(missing.error.code, aws::NotFound);
  EXPECT_EQ(missing.error.message, "NOT FOUND");

  CreateBucketResponse created("b");
  readHeaderLine(created, "Location: /b\r\n");
  EXPECT_EQ(created.location, "/b");
}

}  // namespace
