/*
 * Checks the path functions, which work on the text of Windows and POSIX paths alike, and the
 * handling of temporary files, which works on the real disk. The path tests are tables of input
 * and expected output, with folder and file conversions checked in both directions where that is
 * possible. The temporary file tests change process-wide state, namely environment variables and
 * the application's temp folder, and must put it back before the next test runs.
 */
#include "framework/CdnPath.h"
#include "framework/CdnTempFiles.h"
#include "framework/tests/CdnRuntimeTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace framework_cdn_path_test {
namespace {
CdnString S(const char16_t* text) { return CdnString(text); }

// A row of two inputs and a result. Functions with one argument leave b null, and their loops
// don't read it.
struct Pair {
  const char16_t* a;
  const char16_t* b;
  const char16_t* expected;
};
}  // namespace

TEST(CdnPath, JoinAndNormalize) {
  const Pair cases[] = {
      {u"/a", u"b", u"/a/b"},
      {u"/a/", u"b", u"/a/b"},
      {u"C:/a", u"b/c", u"C:/a/b/c"},
      {u"C:\\a", u"b\\c", u"C:/a/b/c"},
      {u"/a/", u"/b", u"/a//b"},
      {u"", u"b", u"/b"},
      {u"\\\\server\\share", u"a", u"/server/share/a"},
      {u"/a//b", u"c", u"/a/b/c"},
  };
  // Separators become single slashes, so a network path loses its double start. The exception is a
  // second part with its own leading slash: "/a/" and "/b" give "/a//b". An empty first part
  // counts as the root.
  for (const Pair& c : cases)
    EXPECT_EQ(JoinPath(S(c.a), S(c.b)), S(c.expected)) << S(c.a) << " + " << S(c.b);
  EXPECT_EQ(NormalizeSeparators(S(u"a\\\\b//c\\/d")), S(u"a/b/c/d"));
  EXPECT_EQ(GetPathSeparator(), S(u"/"));
}

TEST(CdnPath, SplitParts) {
  const struct {
    const char16_t* path;
    const char16_t *drive, *folder, *title, *ext;
  } cases[] = {
      {u"C:\\x\\a.b.c", u"C:", u"\\x\\", u"a.b", u".c"},
      {u"/home/x/a.tar.gz", u"", u"/home/x/", u"a.tar", u".gz"},
      {u"a", u"", u"", u"a", u""},
      {u"/home/x/", u"", u"/home/x/", u"", u""},
      {u"C:x\\a.jpg", u"C:", u"x\\", u"a", u".jpg"},
      {u"/d.d/noext", u"", u"/d.d/", u"noext", u""},
  };
  for (const auto& c : cases) {
    CdnString drive, folder, title, ext;
    // The parts keep the separators they came with, so joined together they give the input again.
    // The extension starts at the last dot of the file name; the dot in "/d.d/noext" belongs to
    // the folder.
    EXPECT_TRUE(SplitPath(S(c.path), &drive, &folder, &title, &ext));
    EXPECT_EQ(drive, S(c.drive)) << S(c.path);
    EXPECT_EQ(folder, S(c.folder)) << S(c.path);
    EXPECT_EQ(title, S(c.title)) << S(c.path);
    EXPECT_EQ(ext, S(c.ext)) << S(c.path);
  }
  // Without the dot, unlike the extension that SplitPath returns.
  EXPECT_EQ(GetExtension(S(u"a.tar.gz")), S(u"gz"));
  EXPECT_TRUE(GetExtension(S(u"a")).IsEmpty());
  EXPECT_EQ(GetFileTitle(S(u"C:\\x\\a.b.c")), S(u"a.b"));
  EXPECT_EQ(GetDirectoryPart(S(u"C:\\x\\a.jpg")), S(u"C:\\x\\"));
  EXPECT_EQ(GetDirectoryPart(S(u"/p/proj.3dp")), S(u"/p/"));
  EXPECT_TRUE(GetDirectoryPart(CdnString()).IsEmpty());
}

TEST(CdnPath, FileNameKeepsSequenceBrackets) {
  const Pair cases[] = {
      {u"C:\\seq\\img[1.5].jpg", nullptr, u"img[1.5].jpg"},
      {u"/seq/img[0001-0100].tif", nullptr, u"img[0001-0100].tif"},
      {u"/seq/img.jpg", nullptr, u"img.jpg"},
      {u"/s[1.2]/img.jpg", nullptr, u"img.jpg"},
  };
  // The dot inside "[1.5]" is part of a sequence range and must come through unchanged, while
  // brackets in a folder name have no effect on the result.
  for (const Pair& c : cases)
    EXPECT_EQ(GetFileNameAndExtension(S(c.a)), S(c.expected)) << S(c.a);
}

TEST(CdnPath, AbsoluteAndSlash) {
  for (const char16_t* p : {u"C:\\x\\a.jpg", u"\\x\\a.jpg", u"/C:/x/a.jpg", u"\\\\srv\\share\\a.jpg", u"/home/a"})
    EXPECT_TRUE(IsAbsolutePath(S(p))) << S(p);
  // "C:x\a.jpg" names a drive but no root, so it still depends on a current folder and counts as
  // relative.
  for (const char16_t* p : {u"x\\a.jpg", u"a.jpg", u"C:x\\a.jpg", u""})
    EXPECT_FALSE(IsAbsolutePath(S(p))) << S(p);
  EXPECT_TRUE(StartsWithSlash(S(u"/a")));
  // Only the forward slash counts here, although IsAbsolutePath accepts a backslash at the start.
  EXPECT_FALSE(StartsWithSlash(S(u"\\a")));
  EXPECT_FALSE(StartsWithSlash(CdnString()));
}

TEST(CdnPath, SlashFormOfFolders) {
  const struct {
    const char16_t* native;
    const char16_t* slash;
    const char16_t* back;
  } cases[] = {
      {u"C:\\a\\b", u"/C:/a/b/", u"C:/a/b/"},
      {u"/home/x", u"//home/x/", u"/home/x/"},
      {u"img", u"/img/", u"img/"},
      {u"\\d", u"//d/", u"/d/"},
      {u"/C:/a/", u"/C:/a/", u"C:/a/"},  // already slash form
      {u"//home/x/", u"//home/x/", u"/home/x/"},
  };
  // The slash form puts one slash before the normalized folder and one after it, so "/home/x"
  // becomes "//home/x/". FromSlashPath takes the first slash off again but leaves the last. A
  // folder already in slash form gets no second prefix.
  for (const auto& c : cases) {
    EXPECT_EQ(MakeSlashFolder(S(c.native)), S(c.slash)) << S(c.native);
    EXPECT_EQ(FromSlashPath(S(c.slash)), S(c.back)) << S(c.slash);
  }
  // With true the slash in front is left out, as a relative folder needs.
  EXPECT_EQ(MakeSlashFolder(S(u"img\\sub"), true), S(u"img/sub/"));
  EXPECT_TRUE(MakeSlashFolder(CdnString()).IsEmpty());
  EXPECT_TRUE(FromSlashPath(CdnString()).IsEmpty());
}

TEST(CdnPath, RelativeFolders) {
  const Pair cases[] = {
      {u"C:\\p\\a", u"C:\\p\\ab", u"../a/"},
      {u"D:\\x", u"C:\\y", u"/D:/x/"},
      {u"C:\\p\\x\\a", u"C:\\p\\y\\b", u"../../x/a/"},
      {u"C:\\P\\img", u"c:\\p", u"img/"},  // drive paths ignore case
      {u"C:\\p", u"C:\\p\\a\\b", u"../../"},
      {u"/home/p/img", u"/home/p", u"img/"},
      {u"/home/p", u"/home/p", u""},
      {u"/home/a", u"/usr/b", u"../../home/a/"},
      {u"/home/P/img", u"/home/p", u"../P/img/"},  // POSIX paths keep case
  };
  // Gives the first folder as seen from the second. Whole folder names are compared, not
  // characters: "a" and "ab" share only "C:/p", hence "../a/". Between two drives no relative path
  // exists, so the slash form of the full path is returned.
  for (const Pair& c : cases)
    EXPECT_EQ(RelativeFolder(S(c.a), S(c.b)), S(c.expected)) << S(c.a) << " from " << S(c.b);
  // With nothing to be relative to, the result is the full folder in slash form.
  EXPECT_EQ(RelativeFolder(S(u"/x"), CdnString()), S(u"//x/"));
}

TEST(CdnPath, RelativeAndAbsoluteFilePaths) {
  const struct {
    const char16_t *file, *reference, *relative, *absolute;
  } cases[] = {
      {u"/p/img/a.jpg", u"/p/proj.3dp", u"img/a.jpg", u"/p/img/a.jpg"},
      {u"/p/img/a.jpg", u"/p/sub/proj.3dp", u"../img/a.jpg", u"/p/img/a.jpg"},
      {u"/p/a.jpg", u"/p/proj.3dp", u"a.jpg", u"/p/a.jpg"},
      {u"/q/r/a.jpg", u"/p/s/t/proj.3dp", u"../../../q/r/a.jpg", u"/q/r/a.jpg"},
      {u"/p/seq/img[1.5].jpg", u"/p/proj.3dp", u"seq/img[1.5].jpg", u"/p/seq/img[1.5].jpg"},
  };
  for (const auto& c : cases) {
    // The reference is a file, so its name is dropped before comparing: from /p/sub/proj.3dp the
    // path starts at /p/sub/. The second check takes the relative path back to the original.
    EXPECT_EQ(MakeRelativePath(S(c.file), S(c.reference)), S(c.relative)) << S(c.file);
    EXPECT_EQ(MakeAbsolutePath(S(c.relative), S(c.reference)), S(c.absolute)) << S(c.relative);
  }
  // Paths stored by projects made on Windows.
  EXPECT_EQ(MakeRelativePath(S(u"C:\\p\\img\\a.jpg"), S(u"C:\\p\\sub\\proj.3dp")), S(u"../img/a.jpg"));
  EXPECT_EQ(MakeRelativePath(S(u"D:\\photos\\a.jpg"), S(u"C:\\p\\proj.3dp")), S(u"/D:/photos/a.jpg"));
  // The leading slash marks a stored full path, so the reference folder plays no part.
  EXPECT_EQ(MakeAbsolutePath(S(u"/D:/photos/a.jpg"), S(u"/p/proj.3dp")), S(u"D:/photos/a.jpg"));
  EXPECT_EQ(MakeAbsolutePath(S(u"//home/a.jpg"), S(u"/p/proj.3dp")), S(u"/home/a.jpg"));
  EXPECT_EQ(MakeAbsolutePath(S(u"img\\a.jpg"), S(u"/p/proj.3dp")), S(u"/p/img/a.jpg"));
  EXPECT_EQ(MakeAbsolutePath(S(u"/C:/a.jpg"), CdnString()), S(u"C:/a.jpg"));
  EXPECT_TRUE(ResolveRelativeFolder(S(u"x/"), CdnString()).IsEmpty());
  // One step up from /a/ reaches the root, and the three that remain have no effect.
  EXPECT_EQ(ResolveRelativeFolder(S(u"../../../../x/"), S(u"/a/")), S(u"/x/"));
}

TEST(CdnTempFiles, PrivateFolderAndUniqueFiles) {
  const CdnString dir = GetTempDirectory(false);
  ASSERT_FALSE(dir.IsEmpty());
  EXPECT_EQ(dir[dir.GetLength() - 1], u'/');
  struct stat info {};
  // lstat looks at the entry itself, so a link to a folder would fail the check below.
  ASSERT_EQ(lstat(CdnFsPath(dir).c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_uid, geteuid());
  // No permission bits for group or others.
  EXPECT_EQ(info.st_mode & 077, 0u);

  const CdnString a = MakeTempFileName(CdnString(), false);
  const CdnString b = MakeTempFileName(CdnString(), true);
  ASSERT_FALSE(a.IsEmpty());
  // The first call leaves its file on disk, which is what keeps the second from returning the same
  // name.
  EXPECT_NE(a, b);
  EXPECT_EQ(GetDirectoryPart(a), dir);
  EXPECT_EQ(GetExtension(a), S(u"tmp"));
  EXPECT_EQ(GetFileTitle(a).Left(2), S(u"dn"));
  for (const CdnString& name : {a, b}) {
    ASSERT_EQ(stat(CdnFsPath(name).c_str(), &info), 0);  // the name stays reserved
    EXPECT_EQ(info.st_mode & 077, 0u);
    unlink(CdnFsPath(name).c_str());
  }
  // A folder that can't take the file gives an empty name, so callers have to test for it.
  EXPECT_TRUE(MakeTempFileName(S(u"/nonexistent-cdn-folder"), true).IsEmpty());
}

TEST(CdnTempFiles, APlantedFolderOfAnotherKindIsNotUsed) {
  runtime_test::ScratchDir base;
  const std::string planted = base / ("dn-" + std::to_string(geteuid()));
  runtime_test::WriteFile(base / "target", "");
  // Puts a link to a plain file where the user's private folder would be expected, under the name
  // made from "dn-" and the user id.
  ASSERT_EQ(symlink((base / "target").c_str(), planted.c_str()), 0);
  const char* old = std::getenv("TMPDIR");
  // Copied, because the pointer from getenv may no longer be valid once setenv has changed the
  // variable.
  const std::string saved = old ? old : "";
  setenv("TMPDIR", base.path().c_str(), 1);
  const CdnString dir = GetTempDirectory(false);
  // Restored before the checks, so that a failing ASSERT can't leave TMPDIR pointing to a folder
  // that is about to be deleted.
  if (old)
    setenv("TMPDIR", saved.c_str(), 1);
  else
    unsetenv("TMPDIR");
  EXPECT_NE(CdnFsPath(dir), planted + "/");
  struct stat info {};
  ASSERT_EQ(lstat(CdnFsPath(dir).c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 077, 0u);
}

TEST(CdnTempFiles, ApplicationFolderIsMadeOnDemand) {
  runtime_test::ScratchDir base;
  const CdnString app = CdnFromFsPath(base / "AppTemp");
  SetTempDirectory(app);
  // The folder doesn't exist until this call makes it. With false, the application folder is
  // passed over in favor of the private one.
  EXPECT_EQ(GetTempDirectory(true), app + S(u"/"));
  EXPECT_TRUE(std::filesystem::is_directory(base / "AppTemp"));
  EXPECT_NE(GetTempDirectory(false), app + S(u"/"));
  // An empty folder argument means the application's temp folder once one has been set.
  const CdnString name = MakeTempFileName(CdnString(), false);
  EXPECT_EQ(GetDirectoryPart(name), app + S(u"/"));
  // The setting outlives the test, while the scratch folder does not.
  SetTempDirectory(CdnString());
}

TEST(CdnTempFiles, NarrowSafetyAndModuleFolder) {
  EXPECT_TRUE(IsNarrowSafe(S(u"/tmp/plain.txt")));
  EXPECT_TRUE(IsNarrowSafe(MakeNarrowSafeTempFileName(true)));
  const CdnString plain = S(u"/tmp/plain.txt");
  // A name that is already fine is returned as it is; the file need not exist for that.
  EXPECT_EQ(MakeNarrowSafeCopy(plain), plain);

  // In the C locale a non-ASCII name is not narrow-safe: work on a copy.
  runtime_test::ScratchDir dir;
  const CdnString odd = CdnFromFsPath(dir / "caf\xc3\xa9.bin");
  runtime_test::WriteFile(CdnFsPath(odd), "payload");
  const char* oldAll = std::getenv("LC_ALL");
  const std::string savedAll = oldAll ? oldAll : "";
  // Set while the process runs, so IsNarrowSafe has to look at the current value to give a
  // different answer now.
  setenv("LC_ALL", "C", 1);
  EXPECT_FALSE(IsNarrowSafe(odd));
  const CdnString copy = MakeNarrowSafeCopy(odd);
  EXPECT_NE(copy, odd);
  EXPECT_TRUE(IsNarrowSafe(copy));
  EXPECT_TRUE(IsNarrowSafe(MakeNarrowSafeTempFileName(true)));
  if (oldAll)
    setenv("LC_ALL", savedAll.c_str(), 1);
  else
    unsetenv("LC_ALL");
  EXPECT_EQ(runtime_test::ReadFile(CdnFsPath(copy)), "payload");
  // The copy is not in the scratch folder by any promise of the test, so it is removed by hand.
  unlink(CdnFsPath(copy).c_str());

  const CdnString module = GetModuleDirectory();
  // The file name is appended directly, which works only if the module folder ends with a
  // separator. Either of the two test programs may be the one running.
  EXPECT_TRUE(std::filesystem::exists(CdnFsPath(module) + "framework_tests") ||
              std::filesystem::exists(CdnFsPath(module) + "framework_runtime_tsan"));
}
}  // namespace framework_cdn_path_test
