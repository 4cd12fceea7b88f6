// The storage credentials a client keeps after the service replaced them: the
// storage refuses the old key id or secret, the client asks the service for
// its credentials once and the submission goes on with the new ones; when the
// service still hands out refused ones, it asks only that once and the
// submission ends with the storage's reason, sending nothing more.
#include "processing/tests/ProcessingFixture.h"

#include <QtCore/QUrl>

#include <algorithm>

using namespace zp;

namespace zp::storage::cloud::processing_test {
namespace {

struct RenewalCase {
  const char* name;
  const char* storageKeyId;  // what the storage takes from the second submission on
  const char* storageSecret;
  const char* issuedKeyId;  // what the service hands out from then on
  const char* issuedSecret;
  bool submitted;
};

class CredentialRenewalTest : public ProcessingFixture, public ::testing::WithParamInterface<RenewalCase> {};

std::size_t CountKind(const std::vector<std::string>& kinds, const char* kind) {
  return static_cast<std::size_t>(std::count(kinds.begin(), kinds.end(), kind));
}

// The photo uploads the storage refused for their credentials.
std::size_t RefusedUploads(const cloud::standin::CloudStandIn& storage) {
  std::size_t refused = 0;
  for (const auto& request : storage.requests())
    if (request.method == "PUT" && request.status == 403 && !request.signatureValid) ++refused;
  return refused;
}

TEST_P(CredentialRenewalTest, TheClientAsksForTheCredentialsOnceWhenTheStorageRefusesThem) {
  const RenewalCase& c = GetParam();
  makeBridge();
  signIn();
  makeClient();
  QList<int> problems;
  QObject::connect(client.get(), &CkvVexholmWebBlackBox::signalProblem, [&](int code) { problems << code; });
  for (int i = 0; i < 3; ++i)
    addShot(makePhoto(QStringLiteral("wall%1.jpg").arg(i), 80 + i, 60, "plasma:"));

  // The first submission makes the connection from the credentials issued then.
  ASSERT_EQ(submit(), 1) << logText().toStdString();
  CkvCloudConnection* first = client->GetStorageConnection();
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(first->CredentialsRefused());

  // The service replaces them (as a restarted or rotating service does); the
  // storage now refuses those the client holds.
  cloudService.setCredentials(c.storageKeyId, c.storageSecret);
  web.setCredentials(c.issuedKeyId, c.issuedSecret, kBucket);
  relayLog->clear();
  cloudService.clearLog();
  const std::size_t objectsBefore = cloudService.objectKeys(kBucket).size();
  for (int i = 3; i < 6; ++i)
    addShot(makePhoto(QStringLiteral("wall%1.jpg").arg(i), 80 + i, 60, "plasma:"));

  const int result = submit(QStringLiteral("Second capture"));
  const std::vector<std::string> kinds = RequestKinds(relayLog->entries());
  // Asked for once, whatever the new ones are worth.
  EXPECT_EQ(CountKind(kinds, "credentials"), 1u);
  EXPECT_TRUE(
      logText().contains(QStringLiteral("The storage refused the credentials: asking the service for new ones")))
      << logText().toStdString();
  if (c.submitted) {
    EXPECT_EQ(result, 1) << logText().toStdString();
    EXPECT_TRUE(problems.isEmpty());
    // The refused photo went up again: every photo is stored and registered.
    EXPECT_EQ(RefusedUploads(cloudService), 1u);
    EXPECT_EQ(CountKind(kinds, "upload"), 7u);
    EXPECT_EQ(CountKind(kinds, "register"), 6u);
    EXPECT_EQ(CountKind(kinds, "process"), 1u);
    EXPECT_EQ(cloudService.objectKeys(kBucket).size(), objectsBefore + 3);
    ASSERT_NE(client->GetStorageConnection(), nullptr);
    EXPECT_FALSE(client->GetStorageConnection()->CredentialsRefused());
    // A third submission reuses the new connection without asking again.
    relayLog->clear();
    ASSERT_EQ(submit(QStringLiteral("Third capture")), 1);
    EXPECT_EQ(CountKind(RequestKinds(relayLog->entries()), "credentials"), 0u);
  } else {
    EXPECT_EQ(result, -1);
    // Said once, with the storage's reason; nothing more is sent.
    EXPECT_EQ(problems, QList<int>{kProblemServiceRefused});
    EXPECT_TRUE(client->GetProblemReason().contains(QStringLiteral("does not exist in our records")))
        << client->GetProblemReason().toStdString();
    EXPECT_EQ(RefusedUploads(cloudService), 1u);
    EXPECT_EQ(CountKind(kinds, "process"), 0u);
    EXPECT_EQ(cloudService.objectKeys(kBucket).size(), objectsBefore);
    ASSERT_NE(client->GetStorageConnection(), nullptr);
    EXPECT_TRUE(client->GetStorageConnection()->CredentialsRefused());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rotations, CredentialRenewalTest,
    ::testing::Values(RenewalCase{"NewKeyId", "AKIDROTATED02", "rotated+secret/02", "AKIDROTATED02",
                                  "rotated+secret/02", true},
                      RenewalCase{"NewSecretOnly", kKeyId, "rotated+secret/03", kKeyId, "rotated+secret/03", true},
                      RenewalCase{"StillRefused", "AKIDROTATED04", "rotated+secret/04", kKeyId, kSecret, false}),
    [](const ::testing::TestParamInfo<RenewalCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zp::storage::cloud::processing_test
