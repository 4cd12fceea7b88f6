/*
 * Tests log messages and the listeners that print them. Messages are made by the factory functions
 * of KFbxLogMsg, checked for label, class path and expanded text, and then sent through the
 * manager's listener list to a console log, a file log and a callback. A message that stays in the
 * test is destroyed by the test, while a sent one belongs to the list. The fixture keeps a manager
 * alive around each test because the labels depend on it.
 */
#include "interchange/base/logs/KFbxLogMsg.h"
#include "interchange/base/objects/KFbxKitManager.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;

class KFbxLogMsgTest : public ::testing::Test {
protected:
  // The label table lives while a manager does.
  void SetUp() override { manager = KFbxKitManager::Create(); }
  void TearDown() override { manager->Destroy(); }
  KFbxKitManager* manager = nullptr;
};

// Returns the whole content of a stream that was just written. The rewind is also what C requires
// between writing to and reading from the same stream.
std::string ReadStream(FILE* stream) {
  std::rewind(stream);
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, stream)) > 0)
    text.append(buffer, n);
  return text;
}

TEST_F(KFbxLogMsgTest, LabelsFollowTheClassPath) {
  // Messages whose class has no label of its own, here the invalid images and the plugin error,
  // fall back to "LOG".
  const struct {
    KFbxLogMsg* message;
    const char* label;
  } cases[] = {{KFbxLogMsg::CreateWarning("w"), "WARNING"},
               {KFbxLogMsg::CreateError("e"), "ERROR"},
               {KFbxLogMsg::CreateBeginOp("b", nullptr, 1, 0), "BEGIN-OP"},
               {KFbxLogMsg::CreateInvalidImages("i"), "LOG"},
               {KFbxLogMsg::CreatePluginError("p", 3), "LOG"}};
  for (const auto& c : cases) {
    EXPECT_STREQ(c.message->GetLabel(), c.label) << c.message->GetClassPath().Text();
    EXPECT_TRUE(c.message->BelongsTo("KFbxLogMsg"));
    c.message->Destroy();
  }
  KFbxLogMsg* warning = KFbxLogMsg::CreateWarning("w");
  EXPECT_TRUE(warning->BelongsTo("Warning"));
  // Class parts are compared whole, so a prefix of "Warning" is not enough.
  EXPECT_FALSE(warning->BelongsTo("Warn"));
  warning->Destroy();
}

TEST_F(KFbxLogMsgTest, TextExpandsReferences) {
  // An unknown reference, an escaped one and a lone brace all stay as text, and only the escaping
  // backslash is removed. With size 4, "Cube failed" is cut to "Cub" plus the terminator and the
  // call returns false.
  const struct {
    const char* raw;
    const char* expanded;
    int size;
    bool fits;
  } cases[] = {
      {"{object} failed", "Cube failed", 1024, true},   {"{missing} failed", "{missing} failed", 1024, true},
      {"\\{object} kept", "{object} kept", 1024, true}, {"open { brace", "open { brace", 1024, true},
      {"{object}.{property}", "Cube.Size", 1024, true}, {"{object} failed", "Cub", 4, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raw);
    KFbxLogMsg* message = KFbxLogMsg::CreateError(c.raw);
    message->SetAttribute("object", "Cube");
    message->SetAttribute("property", "Size");
    // Filled with 'x' so that a missing terminator would show up in the comparison.
    std::vector<char> out(size_t(c.size), 'x');
    EXPECT_EQ(message->GetText(out.data(), c.size), c.fits);
    EXPECT_STREQ(out.data(), c.expanded);
    message->Destroy();
  }
  // 2,000 characters are cut to 1,023.
  KFbxLogMsg* longMessage = KFbxLogMsg::CreateInfo(std::string(2000, 'a').c_str());
  char out[1024];
  EXPECT_FALSE(longMessage->GetText(out, sizeof out));
  EXPECT_EQ(std::string(out), std::string(1023, 'a'));
  longMessage->Destroy();
  KFbxLogMsg* empty = KFbxLogMsg::CreateInfo("");
  // False does not always mean cut text: an empty message and a null buffer give it too.
  EXPECT_FALSE(empty->GetText(out, sizeof out));
  EXPECT_FALSE(empty->GetText(nullptr, 10));
  empty->Destroy();
}

// The data pointer is the one given to SetCallback, so the vector must live as long as messages
// are sent.
void Collect(KFbxMessage* message, void* data) {
  static_cast<std::vector<std::string>*>(data)->push_back(message->GetClassPath().Text());
}

TEST_F(KFbxLogMsgTest, ListenersWriteAndForward) {
  FILE* stream = std::tmpfile();
  ASSERT_NE(stream, nullptr);
  KFbxConsoleLog console(stream);
  KFbxCallbackLog callback;
  std::vector<std::string> seen;
  callback.SetCallback(&Collect, &seen);
  const fs::path path = fs::temp_directory_path() / ("kit-log-" + std::to_string(::getpid()) + ".txt");
  // The process id keeps parallel runs apart, and a leftover file of the same name is removed
  // first.
  fs::remove(path);
  KFbxFileLog file;
  ASSERT_NE(file.Open(path.c_str(), true), nullptr);
  // The log file must be readable and writable by its owner alone.
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  KFbxListenerList& list = manager->GetEventListeners();
  list.Add(&console);
  list.Add(&file);
  list.Add(&callback);
  list.Send(KFbxLogMsg::CreateWarning("disk is slow"));
  // The text holds a backslash and an n, not a line break. The console prints the two characters
  // as they are, while the file log writes a break in their place.
  list.Send(KFbxLogMsg::CreateInfo("one\\ntwo"));
  // Not a KFbxLogMsg, so the console and the file write nothing for it, but the callback still
  // sees it.
  auto* other = KFbxNew<KFbxMessage>("OtherMsg:Event");
  list.Send(other);  // destroyed by the list
  list.Send(nullptr);

  const std::string consoleText = ReadStream(stream);
  // The console log is still in the list, so no message may be sent after this point.
  std::fclose(stream);
  EXPECT_TRUE(std::regex_match(consoleText, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d: WARNING: disk is slow\n)"
                                                       R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d: INFO: one\\ntwo\n)")))
      << consoleText;
  // Closed before reading, so that the written text is complete on disk.
  file.Close();
  std::ifstream in(path, std::ios::binary);
  std::stringstream fileText;
  fileText << in.rdbuf();
  // The 19 characters are the timestamp in the form the console pattern spells out. File lines end
  // in a carriage return and a line feed, hence the binary read.
  EXPECT_TRUE(std::regex_match(fileText.str(), std::regex(R"(.{19}: WARNING: disk is slow\r\n)"
                                                          R"(.{19}: INFO: one\r\r\ntwo\r\n)")))
      << fileText.str();
  EXPECT_EQ(seen, (std::vector<std::string>{"KFbxLogMsg:Warning", "KFbxLogMsg:Info", "OtherMsg:Event"}));
  // The listeners are locals and the manager lives until TearDown, so they must leave the list
  // first.
  list.Remove(&console);
  list.Remove(&file);
  list.Remove(&callback);
  fs::remove(path);

  // A link is not followed; the listener stays without file.
  fs::create_symlink(path.string() + ".target", path);
  // The link points to a file that does not exist. Following it would create that file, which the
  // check below rules out.
  EXPECT_EQ(file.Open(path.c_str(), false), nullptr);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_FALSE(fs::exists(path.string() + ".target"));
  fs::remove(path);
}
}  // namespace
