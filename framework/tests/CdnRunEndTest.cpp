// Copies of the program that end at the same moment: each holds a folder
// they share until its end-of-run clean-up, and the last of them to end
// removes it; a copy that goes on running keeps it. The copies are child
// processes that stay alive until every ending one has done its clean-up,
// as two copies stopped by one signal are.
#include "framework/CdnPath.h"
#include "framework/CdnTempFiles.h"
#include "framework/tests/CdnRuntimeTestSupport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace framework_cdn_run_end_test {
namespace {

namespace fs = std::filesystem;

// One copy: holds the folder, says so, and on the word "end" cleans up as a
// run's end does (the folder removed when nothing but its own entries is
// left) and says whether it removed it; on the word "exit" it ends. A copy
// that is told to exit at once keeps running until then.
struct Copy {
  pid_t pid = -1;
  int toCopy = -1;
  int fromCopy = -1;
};

Copy StartCopy(const std::string& folder) {
  int down[2], up[2];
  if (pipe(down) != 0 || pipe(up) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(down[1]);
    close(up[0]);
    char word = HoldTempFolder(CdnFromFsPath(folder)) ? 'h' : 'n';
    [[maybe_unused]] ssize_t io = write(up[1], &word, 1);
    io = read(down[0], &word, 1);
    if (word == 'e') {
      BeginRunEnd();
      const bool removed = RemoveFolderWhenOnlyOwnLeft(CdnFromFsPath(folder), {});
      FinishRunEnd();
      word = removed ? 'r' : 'k';
      io = write(up[1], &word, 1);
      io = read(down[0], &word, 1);
    }
    _exit(0);
  }
  close(down[0]);
  close(up[1]);
  return {pid, down[1], up[0]};
}

char Read(const Copy& copy) {
  char word = 0;
  return read(copy.fromCopy, &word, 1) == 1 ? word : 0;
}

void Tell(const Copy& copy, char word) { [[maybe_unused]] const ssize_t io = write(copy.toCopy, &word, 1); }

void End(Copy& copy) {
  Tell(copy, 'x');
  int status = 0;
  waitpid(copy.pid, &status, 0);
  close(copy.toCopy);
  close(copy.fromCopy);
}

TEST(CdnRunEnd, TheLastOfTheCopiesEndingTogetherRemovesTheSharedFolder) {
  struct Case {
    const char* what;
    int ending;
    bool oneRunsOn;
  } cases[] = {
      {"two copies end together", 2, false},
      {"three copies end together", 3, false},
      {"two copies end together while a third runs on", 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    runtime_test::ScratchDir scratch;
    const std::string folder = scratch / "dn-shared";
    fs::create_directories(folder);
    std::vector<Copy> copies;
    for (int i = 0; i < c.ending + (c.oneRunsOn ? 1 : 0); ++i) {
      copies.push_back(StartCopy(folder));
      ASSERT_GT(copies.back().pid, 0);
      ASSERT_EQ(Read(copies.back()), 'h') << "copy " << i << " does not hold the folder";
    }
    // Every ending copy is told at once; none ends before all have cleaned up.
    for (int i = 0; i < c.ending; ++i)
      Tell(copies[static_cast<std::size_t>(i)], 'e');
    int removed = 0;
    for (int i = 0; i < c.ending; ++i) {
      const char word = Read(copies[static_cast<std::size_t>(i)]);
      ASSERT_TRUE(word == 'r' || word == 'k') << "copy " << i << " did not clean up";
      removed += word == 'r' ? 1 : 0;
    }
    if (c.oneRunsOn) {
      EXPECT_EQ(removed, 0);
      EXPECT_TRUE(fs::exists(folder + "/" + TempFolderLockName())) << "the running copy's folder went";
    } else {
      EXPECT_EQ(removed, 1);
      EXPECT_FALSE(fs::exists(folder)) << "the shared folder stayed";
    }
    for (Copy& copy : copies)
      End(copy);
    // The copy that ran on is the last one now: its end removes the folder.
    if (c.oneRunsOn) EXPECT_TRUE(RemoveFolderWhenOnlyOwnLeft(CdnFromFsPath(folder), {}));
  }
}

}  // namespace
}  // namespace framework_cdn_run_end_test
