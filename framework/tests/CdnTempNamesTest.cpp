// What the process made in the temporary folders goes, and only that: a
// name with the names derived from it (suffixes, the folder form), links
// removed but never followed, names the process did not make kept.
#include "framework/CdnPath.h"
#include "framework/CdnTempFiles.h"
#include "framework/tests/CdnRuntimeTestSupport.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QtGlobal>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace framework_cdn_temp_names_test {
namespace {

namespace fs = std::filesystem;

// A name made in the scratch folder, and the file name part of it.
struct Made {
  std::string path;
  std::string title;  // "dnXXXXXX"
};

Made MakeIn(const runtime_test::ScratchDir& folder) {
  const std::string path = CdnFsPath(MakeTempFileName(CdnFromFsPath(folder.path()), false));
  const std::string name = fs::path(path).filename().string();
  return {path, name.substr(0, name.size() - 4)};
}

TEST(CdnTempNames, ANameGoesWithWhatWasNamedAfterIt) {
  runtime_test::ScratchDir folder;
  runtime_test::ScratchDir outside;
  const Made made = MakeIn(folder);
  ASSERT_FALSE(made.path.empty());
  const std::string folderForm = folder / (made.title + "tmp");
  // What a local run, a packing or an unpacking names after the name.
  const std::vector<std::string> derived = {made.path + ".progress.txt", made.path + "-capture.3dp",
                                            made.path + "-capture/photo.jpg", folderForm + "/tex.obj",
                                            folderForm + "/mesh1/out.kpi"};
  for (const std::string& file : derived) {
    fs::create_directories(fs::path(file).parent_path());
    runtime_test::WriteFile(file, "x");
  }
  runtime_test::WriteFile(outside / "kept.jpg", "photo");
  ASSERT_EQ(symlink((outside / "kept.jpg").c_str(), (folderForm + "/link.jpg").c_str()), 0);
  ASSERT_EQ(symlink(outside.path().c_str(), (folderForm + "/linked-folder").c_str()), 0);
  // Names the process did not make, and one the process made, moved away.
  const std::vector<std::string> others = {folder / "dnzzzzzz.tmp", folder / "dnzzzzzztmp/file",
                                           folder / (made.title + "-user.txt"), folder / "notes.txt"};
  for (const std::string& file : others) {
    fs::create_directories(fs::path(file).parent_path());
    runtime_test::WriteFile(file, "user");
  }
  const Made moved = MakeIn(folder);
  fs::rename(moved.path, outside / "moved.tmp");

  // Any path of the name removes all of it.
  EXPECT_TRUE(RemoveTempName(CdnFromFsPath(folderForm + "/mesh1/out.kpi")));
  EXPECT_FALSE(fs::exists(made.path));
  EXPECT_FALSE(fs::exists(folderForm));
  for (const std::string& file : derived) {
    const fs::path parent = fs::path(file).parent_path();
    EXPECT_FALSE(fs::exists(parent == fs::path(folder.path()) ? fs::path(file) : parent)) << file;
  }
  for (const std::string& file : others)
    EXPECT_EQ(runtime_test::ReadFile(file), "user") << file;
  EXPECT_EQ(runtime_test::ReadFile(outside / "kept.jpg"), "photo");
  EXPECT_TRUE(fs::exists(outside / "kept.jpg"));

  // Forgotten once removed; the process's others go at its end, the moved
  // one is not looked for.
  EXPECT_TRUE(RemoveTempName(CdnFromFsPath(made.path)));
  const Made last = MakeIn(folder);
  runtime_test::WriteFile(last.path + ".progress.txt", "1\n");
  EXPECT_TRUE(RemoveProcessTempNames());
  EXPECT_FALSE(fs::exists(last.path));
  EXPECT_FALSE(fs::exists(last.path + ".progress.txt"));
  EXPECT_TRUE(fs::exists(outside / "moved.tmp"));
  for (const std::string& file : others)
    EXPECT_TRUE(fs::exists(file)) << file;
  // A path of no made name removes nothing.
  EXPECT_TRUE(RemoveTempName(CdnFromFsPath(folder / "notes.txt")));
  EXPECT_TRUE(fs::exists(folder / "notes.txt"));
}

// The folder that replaces an unusable TMPDIR outlives the removal of the
// run's other folders, then goes whole with what the toolkit made in it;
// it stays while another running copy holds it, and a link put in its
// place is neither removed nor followed.
TEST(CdnTempNames, TheTmpdirReplacementGoesWholeOnceTheRunIsDone) {
  runtime_test::ScratchDir base;
  runtime_test::ScratchDir outside;
  const std::string replacement = base / "dn-replacement", beside = base / "dn-beside";
  ASSERT_TRUE(MakePrivateFolder(CdnFromFsPath(replacement), nullptr));
  ASSERT_TRUE(MakePrivateFolder(CdnFromFsPath(beside), nullptr));
  ASSERT_TRUE(HoldTempFolder(CdnFromFsPath(replacement)));
  SetTmpdirReplacement(CdnFromFsPath(replacement + "/"));
  const std::vector<std::string> inside = {replacement + "/runtime-user/socket", replacement + "/dn-7/dnabcdef.tmp"};
  for (const std::string& file : inside) {
    fs::create_directories(fs::path(file).parent_path());
    runtime_test::WriteFile(file, "x");
  }
  EXPECT_TRUE(RemoveFoldersMadeBelow(CdnFromFsPath(base.path())));
  EXPECT_FALSE(fs::exists(beside));
  for (const std::string& file : inside)
    EXPECT_TRUE(fs::exists(file)) << file;

  // Another running copy holds it (a shared lock of its own on the lock file).
  int ready[2], release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  const std::string lock = replacement + "/" + TempFolderLockName();
  const pid_t copy = fork();
  ASSERT_GE(copy, 0);
  if (copy == 0) {
    close(release[1]);
    const int fd = open(lock.c_str(), O_RDONLY | O_CLOEXEC);
    const char byte = fd >= 0 && flock(fd, LOCK_SH) == 0 ? 1 : 0;
    [[maybe_unused]] const ssize_t written = write(ready[1], &byte, 1);
    char end = 0;
    [[maybe_unused]] const ssize_t got = read(release[0], &end, 1);
    _exit(0);
  }
  char held = 0;
  ASSERT_EQ(read(ready[0], &held, 1), 1);
  ASSERT_EQ(held, 1);
  EXPECT_FALSE(RemoveTmpdirReplacement());
  for (const std::string& file : inside)
    EXPECT_TRUE(fs::exists(file)) << file;
  close(release[1]);
  int status = 0;
  ASSERT_EQ(waitpid(copy, &status, 0), copy);
  for (const int fd : {ready[0], ready[1], release[0]})
    close(fd);

  // Once the other copy has ended.
  EXPECT_TRUE(RemoveTmpdirReplacement());
  EXPECT_FALSE(fs::exists(replacement));

  // A link put in its place.
  runtime_test::WriteFile(outside / "kept.txt", "user");
  ASSERT_EQ(symlink(outside.path().c_str(), replacement.c_str()), 0);
  EXPECT_FALSE(RemoveTmpdirReplacement());
  EXPECT_TRUE(fs::is_symlink(replacement));
  EXPECT_EQ(runtime_test::ReadFile(outside / "kept.txt"), "user");
  SetTmpdirReplacement(CdnString());
}

// An earlier run's names in a folder it held (a child that made them and
// ended without removing them) go at the next clean-up with what was named
// after them; a file of the user's that merely has the form of a name, and
// a name made in a folder the run did not hold, stay. The names this
// process made stay as long as it runs.
TEST(CdnTempNames, AnEarlierRunsNamesGoAndOnlyTheNamesItRecorded) {
  runtime_test::ScratchDir folder;
  runtime_test::ScratchDir unheld;
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t earlier = fork();
  ASSERT_GE(earlier, 0);
  if (earlier == 0) {
    std::string names;
    if (HoldTempFolder(CdnFromFsPath(folder.path()))) {
      const Made made = MakeIn(folder);
      const Made unpacked = MakeIn(folder);
      fs::remove(unpacked.path);
      fs::create_directories(folder / (unpacked.title + "tmp/mesh1"));
      runtime_test::WriteFile(folder / (unpacked.title + "tmp/mesh1/out.obj"), "x");
      runtime_test::WriteFile(made.path + ".progress.txt", "1\n");
      names = made.title + unpacked.title + MakeIn(unheld).title;
    }
    [[maybe_unused]] const ssize_t written = write(ready[1], names.data(), names.size());
    _exit(0);  // without removing anything
  }
  close(ready[1]);
  char titles[24] = {};
  ASSERT_EQ(read(ready[0], titles, sizeof titles), 24);
  close(ready[0]);
  int status = 0;
  ASSERT_EQ(waitpid(earlier, &status, 0), earlier);
  const std::string made(titles, 8), unpacked(titles + 8, 8), notHeld(titles + 16, 8);
  const std::vector<std::string> users = {folder / "dnsmasq1.tmp", folder / "dnphotostmp/holiday.jpg",
                                          folder / "dnabcdef.tmp.txt"};
  for (const std::string& file : users) {
    fs::create_directories(fs::path(file).parent_path());
    runtime_test::WriteFile(file, "the user's");
  }
  const Made own = MakeIn(folder);
  ASSERT_TRUE(HoldTempFolder(CdnFromFsPath(folder.path())));
  const Made ownHeld = MakeIn(folder);

  EXPECT_TRUE(RemoveEarlierTempNames(CdnFromFsPath(folder.path())));
  EXPECT_FALSE(fs::exists(folder / (made + ".tmp")));
  EXPECT_FALSE(fs::exists(folder / (made + ".tmp.progress.txt")));
  EXPECT_FALSE(fs::exists(folder / (unpacked + "tmp")));
  for (const std::string& file : users)
    EXPECT_EQ(runtime_test::ReadFile(file), "the user's") << file;
  EXPECT_TRUE(fs::exists(unheld / (notHeld + ".tmp")));
  EXPECT_TRUE(fs::exists(own.path));
  EXPECT_TRUE(fs::exists(ownHeld.path));
  // Again: what this process made is still its own.
  EXPECT_TRUE(RemoveEarlierTempNames(CdnFromFsPath(folder.path())));
  EXPECT_TRUE(fs::exists(ownHeld.path));
  EXPECT_TRUE(RemoveProcessTempNames());
  EXPECT_FALSE(fs::exists(ownHeld.path));
  for (const std::string& file : users)
    EXPECT_TRUE(fs::exists(file)) << file;
}

// A copy starting while another runs (the same user's folders) removes
// nothing of the running one's: neither the names it recorded in the
// working folder (a fetched mesh package, the folder it is unpacked in)
// nor a download folder in the bridge's folder; both are taken alone only
// once it has ended, and its names then go.
TEST(CdnTempNames, ACopyStartingMeanwhileKeepsTheRunningCopysFiles) {
  runtime_test::ScratchDir working;
  runtime_test::ScratchDir bridge;
  const std::string download = bridge / "{result}/Job One.3dp";
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  const pid_t running = fork();
  ASSERT_GE(running, 0);
  if (running == 0) {
    std::string names;
    if (HoldTempFolder(CdnFromFsPath(working.path())) && HoldTempFolder(CdnFromFsPath(bridge.path()))) {
      const Made package = MakeIn(working);
      runtime_test::WriteFile(package.path, "the mesh package");
      const Made unpacked = MakeIn(working);
      fs::create_directories(working / (unpacked.title + "tmp"));
      runtime_test::WriteFile(working / (unpacked.title + "tmp/mesh.obj"), "v 0 0 0\n");
      fs::create_directories(fs::path(download).parent_path());
      runtime_test::WriteFile(download, "the project");
      names = package.title + unpacked.title;
    }
    [[maybe_unused]] const ssize_t written = write(ready[1], names.data(), names.size());
    char byte = 0;
    [[maybe_unused]] const ssize_t got = read(done[0], &byte, 1);
    _exit(0);  // as a run stopped outright: its names stay for the next start
  }
  char titles[16] = {};
  ASSERT_EQ(read(ready[0], titles, sizeof titles), 16);
  const std::string package = working / (std::string(titles, 8) + ".tmp");
  const std::string unpacked = working / (std::string(titles + 8, 8) + "tmp/mesh.obj");

  // The second copy's start, as RemoveEarlierRunsTemporaryFiles does it.
  EXPECT_FALSE(RemoveEarlierTempNames(CdnFromFsPath(working.path())));
  EXPECT_FALSE(TakeTempFolderAlone(CdnFromFsPath(working.path())));
  EXPECT_FALSE(TakeTempFolderAlone(CdnFromFsPath(bridge.path())));
  EXPECT_EQ(runtime_test::ReadFile(package), "the mesh package");
  EXPECT_EQ(runtime_test::ReadFile(unpacked), "v 0 0 0\n");
  EXPECT_EQ(runtime_test::ReadFile(download), "the project");

  ASSERT_EQ(write(done[1], "x", 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(running, &status, 0), running);
  for (const int fd : {ready[0], ready[1], done[0], done[1]})
    close(fd);
  // Ended: its names are an earlier run's now.
  EXPECT_TRUE(RemoveEarlierTempNames(CdnFromFsPath(working.path())));
  EXPECT_FALSE(fs::exists(package));
  EXPECT_FALSE(fs::exists(working / (std::string(titles + 8, 8) + "tmp")));
  EXPECT_TRUE(TakeTempFolderAlone(CdnFromFsPath(bridge.path())));
  ShareTempFolder(CdnFromFsPath(bridge.path()));
}

}  // namespace
// At the end of a run the record in a held folder's lock file names only
// what is still there (it grew by the run's names at every run), and a
// folder the program made goes once nothing but its own entries is left in
// it and no other running copy holds it; a file of the user's there, or
// another copy holding it, keeps it.
TEST(CdnTempNames, ARunsEndLeavesNoStaleRecordAndNoEmptyFolderOfItsOwn) {
  runtime_test::ScratchDir folder;
  const std::string work = folder / "work", kept = folder / "kept", held = folder / "held";
  for (const std::string& made : {work, kept, held})
    fs::create_directories(made);
  ASSERT_TRUE(HoldTempFolder(CdnFromFsPath(work)));
  for (int i = 0; i < 3; ++i)
    ASSERT_FALSE(MakeTempFileName(CdnFromFsPath(work), false).IsEmpty());
  EXPECT_GT(fs::file_size(work + "/" + TempFolderLockName()), 0u);
  EXPECT_TRUE(RemoveProcessTempNames());
  EXPECT_EQ(fs::file_size(work + "/" + TempFolderLockName()), 0u);

  runtime_test::WriteFile(work + "/.marker", "");
  runtime_test::WriteFile(kept + "/notes.txt", "the user's");
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  const pid_t other = fork();
  ASSERT_GE(other, 0);
  if (other == 0) {
    char byte = HoldTempFolder(CdnFromFsPath(held)) ? 'y' : 'n';
    [[maybe_unused]] const ssize_t written = write(ready[1], &byte, 1);
    [[maybe_unused]] const ssize_t got = read(done[0], &byte, 1);
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 'y');
  EXPECT_TRUE(RemoveFolderWhenOnlyOwnLeft(CdnFromFsPath(work), {".marker"}));
  EXPECT_FALSE(fs::exists(work));
  EXPECT_FALSE(RemoveFolderWhenOnlyOwnLeft(CdnFromFsPath(kept), {}));
  EXPECT_EQ(runtime_test::ReadFile(kept + "/notes.txt"), "the user's");
  EXPECT_FALSE(RemoveFolderWhenOnlyOwnLeft(CdnFromFsPath(held), {}));
  EXPECT_TRUE(fs::exists(held + "/" + TempFolderLockName()));
  EXPECT_TRUE(RemoveFolderWhenOnlyOwnLeft(CdnFromFsPath(folder / "missing"), {}));
  ASSERT_EQ(write(done[1], "x", 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(other, &status, 0), other);
  for (const int fd : {ready[0], ready[1], done[0], done[1]})
    close(fd);
  // Once the other copy has ended, nothing holds it.
  EXPECT_TRUE(RemoveFolderWhenOnlyOwnLeft(CdnFromFsPath(held), {}));
}

// With TMPDIR naming a file, the folder the notice names is the one the
// run's temporary names go to once TMPDIR is pointed at it (as main does):
// it is not nested once more. A usable TMPDIR still holds "dn-<uid>".
TEST(CdnTempNames, TheTmpdirReplacementIsTheFolderUsed) {
  runtime_test::ScratchDir base;
  const std::string file = base / "not-a-folder";
  runtime_test::WriteFile(file, "");
  const QByteArray saved = qgetenv("TMPDIR");
  qputenv("TMPDIR", QByteArray::fromStdString(file));
  const std::string notice = CdnFsPath(GetUnusableTempFolderNotice());
  const CdnString fallback = GetTempDirectory(false);
  const std::string used = CdnFsPath(fallback);
  ASSERT_FALSE(used.empty());
  const std::string named = used.substr(0, used.size() - 1);
  EXPECT_NE(notice.find("; the temporary files go to " + named + " instead."), std::string::npos) << notice;
  SetTmpdirReplacement(fallback);
  qputenv("TMPDIR", QByteArray::fromStdString(named));
  EXPECT_EQ(CdnFsPath(GetTempDirectory(false)), used);
  const std::string made = CdnFsPath(MakeTempFileName(fallback, false));
  EXPECT_EQ(fs::path(made).parent_path().string(), named);
  if (!made.empty()) unlink(made.c_str());
  SetTmpdirReplacement(CdnString());

  qputenv("TMPDIR", QByteArray::fromStdString(base.path()));
  EXPECT_EQ(CdnFsPath(GetTempDirectory(false)), base / ("dn-" + std::to_string(geteuid())) + "/");
  if (saved.isNull())
    qunsetenv("TMPDIR");
  else
    qputenv("TMPDIR", saved);
}

}  // namespace framework_cdn_temp_names_test
