// Deletion of a project from the cloud against the stand-in: the family of
// records (ancestor, siblings), objects shared with an unrelated project,
// records without an ancestor, quotes in ids, progress calls.
#include "processing/CkvProgressFeedback.h"
#include "processing/tests/ProcessingFixture.h"
#include "cloud/storage/CkvCloudNames.h"

#include <algorithm>

using namespace zp;

namespace zp::storage::cloud::processing_test {
namespace {

class RecordingProgress : public CkvProgressFeedback {
public:
  void Begin(int total) override { calls.push_back("begin " + std::to_string(total)); }
  bool Step(int index) override {
    calls.push_back("step " + std::to_string(index));
    return true;
  }
  void End() override { calls.push_back("end"); }
  std::vector<std::string> calls;
};

class CloudDeletionTest : public ProcessingFixture {
protected:
  void SetUp() override {
    ProcessingFixture::SetUp();
    makeClient();
    connectClientStorage();
    cloudService.createBucket(kBucket);
    files = GetFilesDomainName();
  }
  // A file record and its stored object.
  void addFile(const std::string& item, const std::string& project, const std::string& ancestor,
               const std::string& key) {
    std::vector<std::pair<std::string, std::string>> attributes{{"projectID", project}, {"key", key}};
    if (!ancestor.empty()) attributes.emplace_back("ancestor", ancestor);
    cloudService.putItem(files, item, attributes);
    if (!key.empty()) cloudService.putObject(kBucket, key, "bytes of " + key);
  }
  bool stored(const std::string& key) const {
    cloud::standin::StoredObject object;
    return cloudService.getObject(kBucket, key, object);
  }
  std::vector<std::string> records() const { return cloudService.itemNames(files); }
  std::size_t countRequests(const std::string& action) const {
    const auto log = cloudService.requests();
    return static_cast<std::size_t>(
        std::count_if(log.begin(), log.end(), [&](const auto& r) { return r.action == action; }));
  }

  std::string files;
};

TEST_F(CloudDeletionTest, DeletesTheFamilyAndKeepsObjectsSharedOutsideIt) {
  addFile("fA", "A", "A", "IMAGES/root");
  addFile("fP1", "P", "A", "IMAGES/own");
  addFile("fP2", "P", "A", "IMAGES/shared");
  addFile("fP3", "P", "A", "IMAGES/twice");
  addFile("fS1", "S", "A", "IMAGES/twice");
  addFile("fS2", "S", "A", "IMAGES/sibling");
  addFile("fU", "U", "U", "IMAGES/shared");
  client->m_projectId = QStringLiteral("P");
  RecordingProgress progress;

  EXPECT_TRUE(client->DeleteCloudProject(&progress));

  EXPECT_EQ(records(), std::vector<std::string>{"fU"});
  for (const char* key : {"IMAGES/root", "IMAGES/own", "IMAGES/twice", "IMAGES/sibling"})
    EXPECT_FALSE(stored(key)) << key;
  EXPECT_TRUE(stored("IMAGES/shared"));
  const std::vector<std::string> expected{"begin 6", "step 0", "step 1", "step 2", "step 3", "step 4", "step 5", "end"};
  EXPECT_EQ(progress.calls, expected);
  // One selection of the project, three of the family, one per record.
  EXPECT_EQ(countRequests("QueryWithAttributes"), 4u + 6u);
}

TEST_F(CloudDeletionTest, RecordsWithoutAncestorLeaveOtherProjectsAlone) {
  addFile("fP", "P", "", "IMAGES/p");
  addFile("fPQ", "P", "", "IMAGES/pq");
  addFile("fQ", "Q", "", "IMAGES/pq");
  addFile("fR", "R", "", "IMAGES/r");
  addFile("fE", "", "", "IMAGES/e");
  client->m_projectId = QStringLiteral("P");

  EXPECT_TRUE(client->DeleteCloudProject(nullptr));

  EXPECT_EQ(records(), (std::vector<std::string>{"fE", "fQ", "fR"}));
  EXPECT_FALSE(stored("IMAGES/p"));
  for (const char* key : {"IMAGES/pq", "IMAGES/r", "IMAGES/e"})
    EXPECT_TRUE(stored(key)) << key;
}

TEST_F(CloudDeletionTest, QuotesInAnIdSelectOnlyThatId) {
  addFile("f1", "it's", "it's", "IMAGES/quoted");
  addFile("f2", "it", "it", "IMAGES/plain");
  addFile("f3", "x' or 'projectID' = 'it", "", "IMAGES/other");
  client->m_projectId = QStringLiteral("it's");

  EXPECT_TRUE(client->DeleteCloudProject(nullptr));

  EXPECT_EQ(records(), (std::vector<std::string>{"f2", "f3"}));
  EXPECT_FALSE(stored("IMAGES/quoted"));
  EXPECT_TRUE(stored("IMAGES/plain"));
}

TEST_F(CloudDeletionTest, NothingToDeleteMakesAtMostOneSelection) {
  RecordingProgress progress;
  // No project id in the client nor in the project database: no request.
  EXPECT_TRUE(client->DeleteCloudProject(&progress));
  EXPECT_TRUE(cloudService.requests().empty());

  // A project without records: one selection, no progress.
  addFile("fU", "U", "U", "IMAGES/u");
  database->SetProjectId(CdnString("P"));
  EXPECT_TRUE(client->DeleteCloudProject(&progress));
  EXPECT_EQ(client->m_projectId, QStringLiteral("P"));
  EXPECT_EQ(countRequests("QueryWithAttributes"), 1u);
  EXPECT_EQ(countRequests("DeleteAttributes"), 0u);
  EXPECT_TRUE(progress.calls.empty());
  EXPECT_TRUE(stored("IMAGES/u"));
}

}  // namespace
}  // namespace zp::storage::cloud::processing_test
