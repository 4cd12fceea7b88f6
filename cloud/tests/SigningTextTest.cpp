// Text functions, canonical headers, strings to sign and URL forms.

#include "cloud/aws/AWSText.h"
#include "cloud/aws/CallingFormat.h"
#include "cloud/aws/HeaderMap.h"

#include <gtest/gtest.h>

#include <clocale>
#include <sstream>

using namespace zp;

namespace {

// Compares the pure text functions behind request signing with fixed expected strings; no service
// or connection takes part. The tests go from escaping and the parsing of times and numbers to the
// query string, the canonical headers, the complete string to sign and the URL forms. A single
// differing byte in the signed text changes the signature, which is why blank lines, order and
// letter case are compared exactly.
TEST(UrlEscapes, PercentEncodeKeepsOnlyLettersAndDigits) {
  EXPECT_EQ(aws::percentEncode("a b/c"), "a%20b%2Fc");
  EXPECT_EQ(aws::percentEncode("Az09"), "Az09");
  EXPECT_EQ(aws::percentEncode("\xe9+="), "%E9%2B%3D");
  // Unlike percentEncode, curlEscape leaves the characters - . _ ~ as they are.
  EXPECT_EQ(aws::curlEscape("a b/c-._~"), "a%20b%2Fc-._~");
  EXPECT_EQ(aws::percentDecode(aws::curlEscape("x&y=z\xff")), "x&y=z\xff");
}

TEST(ParseTime, ReadsGmtWhateverTheLocaleAndZone) {
  // A zone away from GMT exposes any use of local time: New York is 5 hours behind in November,
  // which would shift the result by 18000 seconds.
  setenv("TZ", "America/New_York", 1);
  tzset();
  std::setlocale(LC_ALL, "");
  const auto gmt = aws::parseTime("Sun, 06 Nov 1994 08:49:37 GMT", "%a, %Od %b %Y %T");
  EXPECT_EQ(gmt, 784111777);
  // A zone 2 hours ahead of GMT reaches 08:49:37 earlier, hence 2 * 3600 = 7200 seconds less.
  EXPECT_EQ(aws::parseTime("Sun, 06 Nov 1994 08:49:37 GMT+2", "%a, %Od %b %Y %T"), gmt - 7200);
  EXPECT_EQ(aws::parseTime("not a date", "%a, %Od %b %Y %T"), 0);
  unsetenv("TZ");
  // The C library needs tzset again to drop the zone, or later tests in this process would run in
  // New York time.
  tzset();
}

TEST(ParseNumbers, Int64AndDouble) {
  EXPECT_EQ(aws::parseInt64("  5368709120"), 5368709120LL);
  // Parsing stops at the first character that is not a digit; with no digits at all the result is
  // 0.
  EXPECT_EQ(aws::parseInt64("-12abc"), -12);
  EXPECT_EQ(aws::parseInt64("abc"), 0);
  double value = 7;
  aws::parseDouble("0.0000219907", value);
  EXPECT_DOUBLE_EQ(value, 0.0000219907);
  aws::parseDouble("none", value);
  // Text without a number leaves the variable as it was, so a caller's default survives.
  EXPECT_DOUBLE_EQ(value, 0.0000219907);
}

TEST(QueryString, MapOrderAndBareKeys) {
  const std::map<std::string, std::string> parameters{{"max-keys", "5"}, {"acl", ""}};
  // An empty value yields the bare key without an equals sign.
  EXPECT_EQ(aws::buildQueryString(&parameters), "?acl&max-keys=5");
  EXPECT_EQ(aws::buildQueryString(nullptr), "");
}

TEST(CanonicalHeaders, SignedHeadersInOrder) {
  aws::HeaderMap headers;
  headers.addHeader("Date", "D");
  headers.addHeader("x-amz-storage-class", "REDUCED_REDUNDANCY");
  headers.addHeader("Content-Type", "text/plain");
  headers.addHeader("Accept", "ignored");
  std::ostringstream out;
  headers.writeCanonicalHeaders(out);
  // The blank first line holds the place of the absent Content-MD5. Accept is not a signed header
  // and is left out.
  EXPECT_EQ(out.str(), "\ntext/plain\nD\nx-amz-storage-class:REDUCED_REDUNDANCY\n");
}

TEST(CanonicalHeaders, ValuesTrimmedAndJoined) {
  aws::HeaderMap headers;
  headers.addHeader("x-amz-meta-note", "  two \nwords  ");
  headers.addHeader("x-amz-meta-note", "second");
  headers.addHeader("X-Amz-Meta-Note", "third");
  std::ostringstream out;
  headers.writeCanonicalHeaders(out);
  // Names that differ only in case share one line under the lower-case name. The value added under
  // the capitalised name comes first although it was added last, and the line break inside "two
  // \nwords" shrinks to one space.
  EXPECT_EQ(out.str(), "\n\nx-amz-meta-note:third,two words,second\n");
}

TEST(StringToSign, ResourceForms) {
  aws::HeaderMap headers;
  headers.addHeader("Date", "D");
  EXPECT_EQ(aws::buildStringToSign(aws::RequestType::Get, "", "", headers, false, false, false), "GET\n\n\nD\n/");
  // The key is signed as given: its %2F is not encoded a second time.
  EXPECT_EQ(aws::buildStringToSign(aws::RequestType::Put, "b", "a%2Fk", headers, false, false, false),
            "PUT\n\n\nD\n/b/a%2Fk");
  // Logging status has its own request type but is signed as a GET with ?logging.
  EXPECT_EQ(aws::buildStringToSign(aws::RequestType::BucketLoggingStatus, "b", "", headers, false, false, true),
            "GET\n\n\nD\n/b/?logging");
  EXPECT_EQ(aws::buildStringToSign(aws::RequestType::Head, "b", "k", headers, true, true, false),
            "HEAD\n\n\nD\n/b/k?acl");
  // A value outside the enumeration gives an empty text, not a null pointer, which EXPECT_STREQ
  // would tell apart.
  EXPECT_STREQ(aws::methodText(static_cast<aws::RequestType>(9)), "");
}

TEST(CallingFormat, PathAndHostStyles) {
  const auto& regular = aws::CallingFormat::getRegularInstance();
  const auto& host = aws::CallingFormat::getHostInstance();
  EXPECT_EQ(regular.getUrl(true, "s.example", 443, "b", "k", nullptr), "https://s.example:443/b/k");
  // Without a bucket the key is dropped too, and port -1 is not written.
  EXPECT_EQ(regular.getUrl(false, "s.example", -1, "", "k", nullptr), "http://s.example/");
  // In host style the server name already stands for the bucket, so the path holds the key alone.
  EXPECT_EQ(host.getUrl(false, "b", 0, "b", "k", nullptr), "http://b/k");
  // A scheme already in the server name wins over the flag, which asks for http here.
  EXPECT_EQ(regular.getUrl(false, "https://s.example", 0, "b", "k", nullptr), "https://s.example/b/k");
  EXPECT_EQ(regular.getEndpoint("s", 80, "ignored"), "s:80");
}

}  // namespace
