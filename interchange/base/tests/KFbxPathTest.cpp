#include "interchange/base/files/KFbxPath.h"
#include "interchange/base/files/KFbxStdioFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

// A temporary folder removed (without following links) at the end.
class PathTree : public ::testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/kfbxpathXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(root); }

  std::string Make(const std::string& relative, size_t size = 0) {
    std::string path = root + "/" + relative;
    std::ofstream(path, std::ios::binary) << std::string(size, 'x');
    return path;
  }

  std::string root;
};

namespace {

struct PathCase {
  const char* operation;
  const char* input;
  const char* expected;
};

KString ApplyPathOperation(const std::string& operation, const char* input) {
  if (operation == "name") return KFbxGetFileName(input);
  if (operation == "stem") return KFbxGetFileName(input, false);
  if (operation == "extension") return KFbxGetExtension(input);
  if (operation == "directory") return KFbxGetDirectory(input);
  if (operation == "parent") return KFbxGetParentPath(input);
  if (operation == "root") return KFbxGetPathRoot(input);
  if (operation == "clean") return KFbxCleanPath(input);
  if (operation == "relative?") return KFbxIsRelativePath(input) ? "yes" : "no";
  if (operation == "component0") return KFbxGetPathComponent(input, 0);
  if (operation == "component1") return KFbxGetPathComponent(input, 1);
  if (operation == "component-1") return KFbxGetPathComponent(input, -1);
  if (operation == "suffix") {
    int number = -1;
    KString text = KFbxSplitNumberSuffix(input, &number);
    return text + "|" + KString(number);
  }
  if (operation == "fbm") return KFbxChangeExtension(input, ".fbm");
  if (operation == "full") return KFbxGetFullPath("/base/dir", input);
  return KString("?");
}

}  // namespace

TEST(KFbxPathTest, SplittingNormalisingAndJoiningTable) {
  const PathCase cases[] = {
      {"name", "E:\\a/b\\c.txt", "c.txt"},
      {"stem", "E:\\a/b\\c.txt", "c"},
      {"name", "noext", "noext"},
      {"stem", "noext", "noext"},
      {"extension", "a.b/c", ""},
      {"extension", "a/b.c", "c"},
      {"extension", "a.b\\c", ""},
      {"directory", "file.txt", ""},
      {"parent", "file.txt", "file.txt"},
      {"directory", "E:/a\\b", "E:"},
      {"parent", "E:/a\\b", "E:"},
      {"directory", "a\\b\\c.txt", "a\\b"},
      {"directory", "/top", ""},
      {"root", "/usr/x", "/"},
      {"root", "\\x", "/"},
      {"root", "x\\y", ""},
      {"root", "e:\\x", ""},
      {"clean", "/a/./b/../c/", "/a/c"},
      {"clean", "a/../../b", "../b"},
      {"clean", "/../x", ""},
      {"clean", "/usr/x", "/usr/x"},
      {"clean", "//srv/share/x", "/srv/share/x"},
      {"clean", "\\\\srv\\share\\x", "/srv/share/x"},
      {"clean", "a\\b\\.\\c", "a/b/c"},
      {"clean", "a/..", ""},
      {"clean", "/", "/"},
      {"clean", "/a/..", "/"},
      {"clean", "E:", "E:"},
      {"clean", "E:\\tex\\a.jpg", "E:/tex/a.jpg"},
      {"relative?", "/a", "no"},
      {"relative?", "\\a", "no"},
      {"relative?", "a/b", "yes"},
      {"relative?", "E:\\a", "yes"},
      {"relative?", "", "yes"},
      {"component0", "/usr/local/x", "usr"},
      {"component1", "/usr/local/x", "local"},
      {"component0", "a/b/c", "b"},
      {"component1", "a/b", ""},
      {"component-1", "a/b/c", "a/b"},
      {"suffix", "node(12)", "node|12"},
      {"suffix", "node", "node|0"},
      {"suffix", "a(b)c", "a(b)c|0"},
      {"fbm", "a/b.fbx", "a/b.fbm"},
      {"fbm", "a.d/b", "a.d/b.fbm"},
      {"full", "x/../y", "/base/dir/y"},
      {"full", "/abs/./p", "/abs/p"},
      {"full", "..\\..\\z", "/z"},
  };
  for (const PathCase& c : cases)
    EXPECT_EQ(ApplyPathOperation(c.operation, c.input), c.expected) << c.operation << " of " << c.input;
  EXPECT_FALSE(KFbxIsRelativePath(nullptr));
  EXPECT_EQ(KFbxGetAbsolutePath(nullptr), "");
  EXPECT_TRUE(KFbxHasExtension("a/b.FBX", "fbx"));
  EXPECT_FALSE(KFbxHasExtension("a.fbx/b", "fbx"));

  wchar_t wide[64] = L"\\\\srv\\.\\share\\..\\x";
  KFbxCleanPathWide(wide, 64, wide);
  EXPECT_EQ(std::wstring(wide), L"/srv/x");
}

TEST(KFbxPathTest, RelativePathsBetweenTwoFiles) {
  struct RelativeCase {
    const char* base;
    const char* target;
    const char* relative;
  } cases[] = {
      {"/p/q/scene.fbx", "/p/tex/a.jpg", "../tex/a.jpg"}, {"/p/q/scene.fbx", "/p/q/a.jpg", "a.jpg"},
      {"/p/q/scene.fbx", "/p/q/t/u/a.jpg", "t/u/a.jpg"},  {"\\p\\q\\s.fbx", "\\p\\Q\\t\\a.jpg", "t/a.jpg"},
      {"/a/b/c/s.fbx", "/x.jpg", "../../../x.jpg"},
  };
  for (const RelativeCase& c : cases)
    EXPECT_EQ(KFbxGetRelativePath(c.base, c.target), c.relative) << c.base << " -> " << c.target;
  EXPECT_EQ(KFbxGetCleanRelativePath("/p/q/scene.fbx", "/p/tex/a.jpg"), "../tex/a.jpg");

  KString cwd = KFbxGetCurrentFolder();
  ASSERT_FALSE(cwd.IsEmpty());
  EXPECT_EQ(KFbxGetAbsolutePath("x/./y"), KFbxCleanPath((cwd + "/x/y").Text()));
}

TEST_F(PathTree, SizesDatesAndCopies) {
  std::string small = Make("small.bin", 1500);
  std::string big = Make("big.bin", 3145728);
  std::string tiny = Make("tiny.bin", 1023);
  std::string empty = Make("empty.bin");
  EXPECT_EQ(KFbxGetFileSizeText(small.c_str(), false), "2 KB");
  EXPECT_EQ(KFbxGetFileSizeText(small.c_str(), true), "1500");
  EXPECT_EQ(KFbxGetFileSizeText(big.c_str(), false), "3.0 MB");
  EXPECT_EQ(KFbxGetFileSizeText(tiny.c_str(), false), "1023 bytes");
  EXPECT_EQ(KFbxGetFileSizeText((root + "/missing").c_str(), false), "0 bytes");
  EXPECT_EQ(KFbxGetFileDateText((root + "/missing").c_str()), "");

  struct DateCase {
    int hour;
    const char* text;
  } dates[] = {{12, "7/3/2011 12:05 PM"}, {0, "7/3/2011 12:05 AM"}, {23, "7/3/2011 11:05 PM"}};
  for (const DateCase& d : dates) {
    tm when{};
    when.tm_year = 111;
    when.tm_mon = 6;
    when.tm_mday = 3;
    when.tm_hour = d.hour;
    when.tm_min = 5;
    when.tm_isdst = -1;
    ASSERT_TRUE(KFbxSetFileTime(small.c_str(), int64_t(mktime(&when))));
    EXPECT_EQ(KFbxGetFileDateText(small.c_str()), d.text);
    EXPECT_EQ(KFbxGetFileModificationTime(small.c_str()), int64_t(mktime(&when)));
  }

  // An empty source gives an empty destination and false.
  std::string copy = root + "/copy.bin";
  EXPECT_FALSE(KFbxCopyFile(copy.c_str(), empty.c_str()));
  EXPECT_TRUE(KFbxFileExists(copy.c_str()));
  EXPECT_EQ(KFbxGetFileSize(copy.c_str()), 0);
  EXPECT_TRUE(KFbxCopyFile(copy.c_str(), big.c_str()));
  EXPECT_EQ(KFbxGetFileSize(copy.c_str()), 3145728);
  EXPECT_FALSE(KFbxCopyFile(copy.c_str(), (root + "/missing").c_str()));
  // A destination that takes no bytes (a full disk) fails the copy.
  if (KFbxFileExists("/dev/full")) EXPECT_FALSE(KFbxCopyFile("/dev/full", big.c_str()));

  EXPECT_FALSE(KFbxFileExists(""));
  EXPECT_FALSE(KFbxFileExists(nullptr));
  EXPECT_FALSE(KFbxFileExists(root.c_str()));
  EXPECT_TRUE(KFbxFolderExists(""));
  EXPECT_TRUE(KFbxFolderExists(root.c_str()));
  EXPECT_FALSE(KFbxFolderExists(small.c_str()));

  EXPECT_FALSE(KFbxIsReadOnly(small.c_str()));
  chmod(small.c_str(), 0444);
  EXPECT_TRUE(KFbxIsReadOnly(small.c_str()));
  EXPECT_TRUE(KFbxIsHidden((root + "/.hidden").c_str()));
  EXPECT_FALSE(KFbxIsHidden(small.c_str()));

  EXPECT_TRUE(KFbxRenameFile(tiny.c_str(), (root + "/renamed.bin").c_str()));
  EXPECT_EQ(KFbxRemoveFile(tiny.c_str()), -1);
  EXPECT_EQ(KFbxRemoveFile((root + "/renamed.bin").c_str()), 0);

  KString temporary = KFbxMakeTempFileName(root.c_str(), "kfbx");
  ASSERT_FALSE(temporary.IsEmpty());
  EXPECT_EQ(KFbxGetFileName(temporary.Text()).Left(4), "kfbx");
  EXPECT_TRUE(KFbxFileExists(temporary.Text()));
  EXPECT_EQ(KFbxMakeTempFileName((root + "/no/such").c_str(), "kfbx"), "");
}

TEST_F(PathTree, FoldersAreCreatedScannedAndDeletedWithoutFollowingLinks) {
  // A file path creates its file's folder; a trailing separator the folder itself.
  EXPECT_TRUE(KFbxCreateFolders((root + "/a/b/file.txt").c_str()));
  EXPECT_TRUE(KFbxFolderExists((root + "/a/b").c_str()));
  EXPECT_FALSE(KFbxFolderExists((root + "/a/b/file.txt").c_str()));
  EXPECT_TRUE(KFbxCreateFolders((root + "\\a\\c\\").c_str()));
  EXPECT_TRUE(KFbxFolderExists((root + "/a/c").c_str()));
  EXPECT_TRUE(KFbxIsFolderEmpty((root + "/a/c").c_str()));
  Make("a/one.txt");
  Make("a/two.fbx");
  Make("a/b/three.txt");
  EXPECT_FALSE(KFbxIsFolderEmpty((root + "/a").c_str()));
  EXPECT_FALSE(KFbxCreateFolders((root + "/a/one.txt/x/y").c_str()));

  std::set<std::string> names, folders;
  KFbxDirectoryScanner scanner;
  ASSERT_TRUE(scanner.Open((root + "/a").c_str()));
  do {
    names.insert(scanner.GetName());
    if (scanner.IsFolder()) folders.insert(scanner.GetName());
  } while (scanner.Next());
  EXPECT_EQ(names, (std::set<std::string>{"one.txt", "two.fbx", "b", "c"}));
  EXPECT_EQ(folders, (std::set<std::string>{"b", "c"}));

  names.clear();
  ASSERT_TRUE(scanner.Open((root + "/a/*.txt").c_str()));
  EXPECT_STREQ(scanner.GetExtension(), "txt");
  do
    names.insert(scanner.GetName());
  while (scanner.Next());
  EXPECT_EQ(names, (std::set<std::string>{"one.txt"}));
  scanner.Close();
  EXPECT_FALSE(scanner.IsOpen());
  EXPECT_FALSE(scanner.Open((root + "/missing").c_str()));
  EXPECT_FALSE(scanner.OpenCreating((root + "/made").c_str()));
  EXPECT_TRUE(KFbxFolderExists((root + "/made").c_str()));

  // Links inside the tree are removed, never what they point to.
  std::string outside = root + "/outside";
  KFbxCreateFolders((outside + "/").c_str());
  std::string kept = Make("outside/kept.txt");
  ASSERT_EQ(symlink(outside.c_str(), (root + "/a/b/link").c_str()), 0);
  ASSERT_EQ(symlink(kept.c_str(), (root + "/a/filelink").c_str()), 0);

  EXPECT_FALSE(KFbxDeleteFolder((root + "/a").c_str(), false));
  EXPECT_FALSE(KFbxFileExists((root + "/a/one.txt").c_str()));
  EXPECT_TRUE(KFbxFileExists((root + "/a/b/three.txt").c_str()));
  EXPECT_TRUE(KFbxDeleteFolder((root + "/a").c_str(), true));
  EXPECT_FALSE(KFbxFolderExists((root + "/a").c_str()));
  EXPECT_TRUE(KFbxFileExists(kept.c_str()));

  KFbxCreateFolders((root + "/files/sub/").c_str());
  Make("files/x.txt");
  KFbxDeleteFolderFiles((root + "/files").c_str());
  EXPECT_FALSE(KFbxFileExists((root + "/files/x.txt").c_str()));
  EXPECT_TRUE(KFbxFolderExists((root + "/files/sub").c_str()));
}

TEST(KFbxPathTest, TemporaryFolders) {
  char buffer[256];
  const char* saved = std::getenv("TMPDIR");
  std::string keep = saved ? saved : "";
  setenv("TMPDIR", "/var/tmp", 1);
  EXPECT_EQ(KFbxGetTempFolderFromEnvironment(256, buffer), 9);
  EXPECT_STREQ(buffer, "/var/tmp/");
  EXPECT_EQ(KFbxGetTempFolderFromEnvironment(9, buffer), 0);
  unsetenv("TMPDIR");
  EXPECT_EQ(KFbxGetTempFolderFromEnvironment(256, buffer), 3);
  EXPECT_EQ(KFbxGetTempFolderFromEnvironment(3, buffer), 0);
  if (saved) setenv("TMPDIR", keep.c_str(), 1);
  EXPECT_EQ(KFbxGetTempFolder().Right(1), "/");
  KString application = KFbxGetApplicationFolder();
  EXPECT_EQ(application.Right(1), "/");
  EXPECT_TRUE(KFbxFolderExists(application.Text()));
}
