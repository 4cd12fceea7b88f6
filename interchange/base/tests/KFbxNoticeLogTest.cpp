/*
 * Follows a notice from the moment it is raised to the text that listeners receive. Raising one
 * adds an occurrence to a registered kind; writing turns kinds or occurrences into messages for
 * the manager's event listeners, where the fixture's callback stores class path and text for
 * comparison. Filters view the same log by level, either per kind or per occurrence. The log is
 * tied to a manager: Create attaches it, and Destroy detaches it together with its file listener.
 */
#include "interchange/base/logs/KFbxLogMsg.h"
#include "interchange/base/logs/KFbxNoticeLog.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/tests/KitTestObjects.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;

// Keeps every message's class path and expanded text.
struct SeenMessage {
  std::string classPath;
  std::string text;
};

// The cast is unchecked, so messages reaching this callback must be KFbxLogMsg objects, and data
// must point to the fixture's vector. A text has to fit in 1024 bytes to be compared whole.
void CollectNotice(KFbxMessage* message, void* data) {
  char text[1024] = "";
  static_cast<KFbxLogMsg*>(message)->GetText(text, sizeof text);
  static_cast<std::vector<SeenMessage>*>(data)->push_back({message->GetClassPath().Text(), text});
}

class KFbxNoticeLogTest : public ::testing::Test {
protected:
  void SetUp() override {
    manager = KFbxKitManager::Create();
    callback.SetCallback(&CollectNotice, &seen);
    manager->GetEventListeners().Add(&callback);
    log = KFbxNoticeLog::Create(manager, "", "");
  }
  void TearDown() override {
    // The manager was given the address of a fixture member, so the callback is taken out while
    // the manager still exists.
    manager->GetEventListeners().Remove(&callback);
    manager->Destroy();
  }
  KFbxKitManager* manager = nullptr;
  KFbxNoticeLog* log = nullptr;
  KFbxCallbackLog callback;
  std::vector<SeenMessage> seen;
};

TEST_F(KFbxNoticeLogTest, KindsAndOccurrences) {
  ASSERT_EQ(manager->GetUserNotification(), log);
  // A second Create on the same manager hands back the existing log instead of making another.
  EXPECT_EQ(KFbxNoticeLog::Create(manager, "other", "x"), log);
  EXPECT_EQ(log->GetKindCount(), 8);
  EXPECT_EQ(log->GetKind(6)->id, 7);  // registered before 6
  // Adding an id that is taken returns that id but keeps the first title and level.
  EXPECT_EQ(log->AddKind(0, "Other", "Other text", 4), 0);
  EXPECT_STREQ(log->FindKind(0)->title.Text(), "BindPose - Invalid BindPose");
  EXPECT_EQ(log->FindKind(0)->level, 1);

  // The result is an occurrence index for the whole log, not a detail index: the repeated "A" is
  // occurrence 2 although it reuses detail 0. Unknown kinds give -1 and add nothing.
  EXPECT_EQ(log->AddNotice(2, "A"), 0);
  EXPECT_EQ(log->AddNotice(2, "B"), 1);
  EXPECT_EQ(log->AddNotice(2, "A"), 2);
  EXPECT_EQ(log->AddNotice(-1, "A"), -1);
  EXPECT_EQ(log->AddNotice(42, "A"), -1);
  KFbxNoticeKind* kind = nullptr;
  EXPECT_EQ(log->FindKind(2)->details.size(), 2u);
  EXPECT_EQ(log->GetNoticeCount(), 3);
  EXPECT_EQ(log->GetNotice(2, kind), 0);
  EXPECT_EQ(kind, log->FindKind(2));
  // Occurrences run from 0 to 2 here, so 3 is out of range and gives -2. Once a notice without
  // detail fills that place, the same call gives -1.
  EXPECT_EQ(log->GetNotice(3, kind), -2);

  // An occurrence without detail lists every detail of its kind.
  EXPECT_EQ(log->AddNoticeNoDetail(2), 3);
  EXPECT_EQ(log->GetNotice(3, kind), -1);
  // The second argument picks occurrence 3 alone, hence one message from a log of four
  // occurrences.
  log->WriteNotices(1, 3);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].text,
            "[WARNING] BindPose - Incomplete BindPose [nodes parents] - The following parent and/or "
            "ancestor node(s) is/are not part of the BindPose definition. A B");
}

TEST_F(KFbxNoticeLogTest, WritingLabelsAndRoutes) {
  log->AddNotice(eKFbxNoticeEmbedMedia, "t1.jpg");
  log->AddNotice(eKFbxNoticeEmbedMedia, "t2.jpg");
  log->WriteNotice(log->FindKind(eKFbxNoticeEmbedMedia), -1);
  const std::string embed =
      "[WARNING] Embed Media: - The following texture(s) will not be embedded in your scene, as "
      "the plug-in cannot locate them: t1.jpg t2.jpg";
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].classPath, "KFbxLogMsg:Warning");
  EXPECT_EQ(seen[0].text, embed);
  EXPECT_EQ(std::string(log->GetAccumulator().Text()), embed);

  // Label and class path are chosen separately. Level 6 has the bits of both 2 and 4: its label is
  // the warning one, yet its class path is Error. Levels 0 and 3 come out as errors in both.
  const struct {
    int32_t level;
    const char* label;
    const char* classPath;
  } cases[] = {{1, "[ERROR  ]", "KFbxLogMsg:Error"}, {2, "[WARNING]", "KFbxLogMsg:Warning"},
               {3, "[ERROR  ]", "KFbxLogMsg:Error"}, {4, "[INFO   ]", "KFbxLogMsg:Info"},
               {6, "[WARNING]", "KFbxLogMsg:Error"}, {0, "[ERROR  ]", "KFbxLogMsg:Error"}};
  int id = 100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    seen.clear();
    log->AddKind(id, "T", "D", c.level);
    log->AddNoticeNoDetail(id);
    // The id moves on after the lookup, so each round registers a kind with no occurrences left
    // from an earlier one.
    log->WriteNotice(log->FindKind(id++), -1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, std::string(c.label) + " T - D");
    EXPECT_EQ(seen[0].classPath, c.classPath);
  }

  // A kind without occurrence is silent: nothing written, nothing filtered.
  seen.clear();
  log->AddKind(9, "Silent", "Nothing", 2);
  log->WriteNotice(log->FindKind(9), -1);
  EXPECT_TRUE(seen.empty());
  KFbxNoticeFilter warnings(*log, eKFbxNoticeWarning, 0, false);
  for (int i = 0; i < warnings.GetCount(); ++i)
    EXPECT_NE(warnings.GetAt(i)->id, 9);
}

TEST_F(KFbxNoticeLogTest, FiltersByLevelAndSource) {
  log->AddNotice(eKFbxNoticeBindPoseInvalidObject, "root");  // error
  log->AddNotice(eKFbxNoticeEmbedMedia, "a.png");            // warning
  log->AddNotice(eKFbxNoticeEmbedMedia, "b.png");
  log->AddNotice(eKFbxNoticeEmbedMedia, "a.png");

  // Mode 0 lists kinds: three embed-media occurrences collapse into one entry with the two
  // distinct file names.
  KFbxNoticeFilter kinds(*log, eKFbxNoticeWarning, 0, false);
  ASSERT_EQ(kinds.GetCount(), 1);
  EXPECT_EQ(kinds.First()->details.size(), 2u);
  EXPECT_EQ(kinds.Next(), nullptr);
  // Mode 1 lists occurrences, so the repeated "a.png" counts again: one error and three warnings
  // make 4. Each entry shows its own detail at index 0, in the order raised.
  KFbxNoticeFilter occurrences(*log, eKFbxNoticeWarning | eKFbxNoticeError, 1, false);
  ASSERT_EQ(occurrences.GetCount(), 4);
  std::vector<std::string> details;
  for (KFbxNoticeKind* k = occurrences.First(); k; k = occurrences.Next())
    details.push_back(k->details.at(0).Text());
  EXPECT_EQ(details, (std::vector<std::string>{"root", "a.png", "b.png", "a.png"}));
  // Running off the end with Next does not strand the cursor; stepping back still gives an entry.
  EXPECT_NE(occurrences.Previous(), nullptr);
  KFbxNoticeFilter information(*log, eKFbxNoticeInformation, 0, false);
  EXPECT_EQ(information.GetCount(), 0);
}

TEST_F(KFbxNoticeLogTest, WriterBaseRaisesMediaAndFileNoticesThroughTheManagersLog) {
  KitNullWriter writer(manager, 0);
  // The writer returns the log's occurrence index, which runs on across kinds: three media notices
  // take 0 to 2 and the file notice takes 3.
  EXPECT_EQ(writer.NoticeMissingMedia("t1.jpg"), 0);
  EXPECT_EQ(writer.NoticeMissingMedia("t2.jpg"), 1);
  EXPECT_EQ(writer.NoticeMissingMedia("t1.jpg"), 2);
  EXPECT_EQ(writer.NoticeWriteProblem("Node names hold blanks."), 3);
  const KFbxNoticeKind* media = log->FindKind(eKFbxNoticeEmbedMedia);
  ASSERT_NE(media, nullptr);
  EXPECT_FALSE(media->silent);
  ASSERT_EQ(media->details.size(), 2u) << "a repeated file name is stored once";
  EXPECT_STREQ(media->details[1].Text(), "t2.jpg");
  const KFbxNoticeKind* file = log->FindKind(eKFbxNoticeFileIONotification);
  ASSERT_EQ(file->details.size(), 1u);
  EXPECT_STREQ(file->details[0].Text(), "Node names hold blanks.");
  EXPECT_EQ(log->GetNoticeCount(), 4);

  // Without a notice log the notice is dropped.
  KFbxNoticeLog::Destroy(manager);
  // The fixture's log pointer is stale from here on and must not be used again.
  EXPECT_EQ(writer.NoticeMissingMedia("t3.jpg"), -1);
  EXPECT_EQ(writer.NoticeWriteProblem("dropped"), -1);
  EXPECT_EQ(KFbxRaiseNotice(nullptr, eKFbxNoticeFileIONotification, "dropped"), -1);
}

TEST(KFbxNoticeLogLifeTest, UninitialisedAnswersNothingAndTheFileGoesToTmpdir) {
  KFbxKitManager* manager = KFbxKitManager::Create();
  // Constructed directly instead of through Create, the log is not initialised. Counts answer -1
  // and lookups null.
  KFbxNoticeLog loose(manager, "", "");
  KFbxNoticeKind* kind = nullptr;
  EXPECT_EQ(loose.GetNoticeCount(), -1);
  EXPECT_EQ(loose.GetKindCount(), -1);
  EXPECT_EQ(loose.FindKind(0), nullptr);
  // 0 is also what a real occurrence of the first detail returns, so the result alone does not
  // tell the two cases apart.
  EXPECT_EQ(loose.GetNotice(0, kind), 0);
  EXPECT_FALSE(loose.Output(0, -1, true));

  const fs::path folder = fs::temp_directory_path() / ("kit-notices-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  const char* previous = std::getenv("TMPDIR");
  // Copied because a later setenv may overwrite or free the text that getenv returned.
  const std::string saved = previous ? previous : "";
  setenv("TMPDIR", folder.c_str(), 1);
  KFbxNoticeLog* log = KFbxNoticeLog::Create(manager, "sub/notices.log", "Opened");
  // Restored before the first assertion, since a failing ASSERT returns at once and would leave
  // TMPDIR changed for later tests.
  if (previous)
    setenv("TMPDIR", saved.c_str(), 1);
  else
    unsetenv("TMPDIR");
  ASSERT_NE(log->GetFileListener(), nullptr);
  EXPECT_TRUE(log->GetFileListener()->IsOpen());
  EXPECT_EQ(manager->GetEventListeners().GetCount(), 1);
  log->AddNotice(eKFbxNoticeFileIONotification, "Unknown field");
  log->WriteNotices(1, -1);
  KFbxNoticeLog::Destroy(manager);
  EXPECT_EQ(manager->GetUserNotification(), nullptr);
  EXPECT_EQ(manager->GetEventListeners().GetCount(), 0);

  // Read after the log and its file listener are gone. Binary mode keeps the "\r\n" endings as
  // they were written.
  std::ifstream in(folder / "sub" / "notices.log", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find(": INFO: Opened\r\n"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find(": WARNING: [WARNING] Reading or writing file. - While reading or writing a file the "
                            "following notifications have been raised. Unknown field\r\n"),
            std::string::npos)
      << text.str();
  manager->Destroy();
  fs::remove_all(folder);
}
}  // namespace
