// Process-wide cloud names and the digest identifier.

#include "cloud/storage/CkvCloudNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

using namespace zp;

namespace zp::inline storage::cloud::test {
namespace {

TEST(CloudNamesTest, DomainNamesEndInTheFixedEnvironment) {
  // A getter used before anything computed the names computes all of them.
  EXPECT_EQ(GetUsersDomainName(CdnString("ignored")), "Vexholm.labs.Users-Prod");
  EXPECT_EQ(GetProjectsDomainName(), "Vexholm.labs.Projects-Prod");
  EXPECT_EQ(GetFilesDomainName(), "Vexholm.labs.Files-Prod");
  EXPECT_EQ(GetErrorMsgsDomainName(), "Vexholm.labs.ErrorMsgs-Prod");
  ComputeCloudDomainNames();
  EXPECT_EQ(GetFilesDomainName(), "Vexholm.labs.Files-Prod");

  SetClientVersion(CdnString("3.0.0"));
  EXPECT_EQ(GetProgressDomainName(), "Vexholm.labs.Progress-Prod.3.0.0");
  EXPECT_EQ(GetProgressDomainName(CdnString("abc")), "Vexholm.labs.Progress-Prod.abc");
  EXPECT_EQ(GetClientVersion(), CdnString("3.0.0"));
  EXPECT_EQ(GetTrackingUrl().ToUtf8().rfind("http://", 0), 0u);
  EXPECT_EQ(GetTrackingUrl().ToUtf8().substr(GetTrackingUrl().GetLength() - 6), "/t.gif");
}

TEST(CloudNamesTest, ConfigurationSuffixExtendsOnlyQueueNames) {
  struct Case {
    const char* suffix;
    const char* calibWith;
    const char* extractWith;
  };
  for (const Case& c : {Case{"-Beta", "prodvexholmqueue-calib-Beta", "prodvexholmqueue-extract-Beta"},
                        Case{"", "prodvexholmqueue-calib", "prodvexholmqueue-extract"}}) {
    SCOPED_TRACE(c.suffix);
    SetCloudConfigSuffix(c.suffix);
    EXPECT_EQ(GetCloudConfigSuffix(), c.suffix);
    EXPECT_EQ(GetCalibQueueName(true), c.calibWith);
    EXPECT_EQ(GetExtractQueueName(true), c.extractWith);
    EXPECT_EQ(GetCalibQueueName(false), "prodvexholmqueue-calib");
    EXPECT_EQ(GetExtractQueueName(false), "prodvexholmqueue-extract");
    EXPECT_EQ(GetProjectsDomainName(), "Vexholm.labs.Projects-Prod");
  }
}

TEST(CloudNamesTest, DigestIdentifiers) {
  EXPECT_EQ(MakeDigestId("abc", 3), CdnString("qZkPNkcGgWq6PiVxeFDCbJzQ2J0="));
  // SHA-1 of nothing: da39a3ee5e6b4b0d3255bfef95601890afd80709.
  EXPECT_EQ(MakeDigestId("", 0), CdnString("2jmj7l5rSw0yVb1vlWAYkK1YBwk="));

  // Indexes 62 and 63 are "P" and "1"; every identifier has 28 characters and one "=".
  unsigned char allOnes[20];
  std::fill(std::begin(allOnes), std::end(allOnes), 0xFF);
  const std::string ones = EncodeDigestId(allOnes).ToUtf8();
  EXPECT_EQ(ones, std::string(26, '1') + "8=");
  unsigned char high[20] = {0xF8};
  EXPECT_EQ(EncodeDigestId(high).ToUtf8(), "PAAAAAAAAAAAAAAAAAAAAAAAAAA=");
  for (int n = 0; n < 64; ++n) {
    const std::string data(static_cast<std::size_t>(n), static_cast<char>('a' + n % 26));
    const std::string id = MakeDigestId(data.data(), data.size()).ToUtf8();
    ASSERT_EQ(id.size(), 28u);
    EXPECT_EQ(id.find('='), 27u);
    EXPECT_EQ(id.find_first_of("+/"), std::string::npos);
  }
}

}  // namespace
}  // namespace zp::storage::cloud::test
