#pragma once
// Fixture of the tests that talk to the stand-in service.

#include "cloud/aws/S3Connection.h"
#include "cloud/aws/SDBConnection.h"
#include "cloud/aws/SQSConnection.h"
#include "cloud/standin/CloudStandIn.h"

#include <gtest/gtest.h>

#include <memory>

namespace zp::inline storage::cloud::test {

inline constexpr const char* kKeyId = "AKIDSTANDIN0001";
// Holds the characters that base64 and URL escaping treat specially.
inline constexpr const char* kSecret = "stand+in/secret=key&0001";

class StandInFixture : public ::testing::Test {
protected:
  // A fatal failure here makes GoogleTest skip the test body, so no test runs without a service.
  void SetUp() override { ASSERT_TRUE(service.start()); }
  void TearDown() override { service.stop(); }

  // The host is left empty so that the endpoint comes from the service's connection settings.
  std::unique_ptr<aws::s3::S3Connection> objectStore(const std::string& secret = kSecret,
                                                     const aws::ProxySettings& proxy = {}) {
    return std::make_unique<aws::s3::S3Connection>(kKeyId, secret, "", proxy, service.connectionSettings());
  }
  std::unique_ptr<aws::sqs::SQSConnection> queue(const std::string& secret = kSecret,
                                                 const aws::ProxySettings& proxy = {}) {
    return std::make_unique<aws::sqs::SQSConnection>(kKeyId, secret, "", proxy, service.connectionSettings());
  }
  std::unique_ptr<aws::sdb::SDBConnection> database(const std::string& secret = kSecret,
                                                    const aws::ProxySettings& proxy = {}) {
    return std::make_unique<aws::sdb::SDBConnection>(kKeyId, secret, "", proxy, service.connectionSettings());
  }

  // A member of the fixture, so it outlives the clients that a test body holds in local variables.
  standin::CloudStandIn service{kKeyId, kSecret};
};

}  // namespace zp::storage::cloud::test
