/*
 * Checks how native paths turn into the portable form and back, how a file spec derives its type
 * and stored path, and how network and volume label paths are mapped to local mount points.
 * ToPortablePath writes the portable form, CdnFileSpec stores it, and FromPortablePath or
 * GetNativePath turns it back into the native forms that ResolveWithMounts takes. The mount cases
 * feed fixed mountinfo text through ParseMountInfo, so their results do not depend on the machine.
 * Only the disk test and the calls to ReadMountTable and ResolveToLocalDrive work without such
 * fixed input.
 */
#include "framework/CdnFileSpec.h"
#include "framework/CdnMountTable.h"
#include "framework/CdnPath.h"
#include "framework/tests/CdnRuntimeTestSupport.h"

#include <gtest/gtest.h>

namespace {
CdnString S(const char16_t* text) { return CdnString(text); }
}  // namespace

TEST(CdnPortablePath, NativeToPortableAndBack) {
  const struct {
    const char16_t* native;  // as given
    const char16_t* portable;
    const char16_t* readBack;  // native form here
  } cases[] = {
      {u"C:\\dir\\a.jpg", u"/C:/dir/a.jpg", u"C:/dir/a.jpg"},
      {u"\\\\srv\\share\\d\\a.jpg", u"/share|srv/d/a.jpg", u"//srv/share/d/a.jpg"},
      {u"//srv/share/d/a.jpg", u"/share|srv/d/a.jpg", u"//srv/share/d/a.jpg"},
      {u"\\\\???\\DATA\\d\\a.jpg", u"/DATA/d/a.jpg", u"//??\?/DATA/d/a.jpg"},
      {u"C:\\50%|x&y.jpg", u"/C:/50%25%40x%26y.jpg", u"C:/50%|x&y.jpg"},
      {u"d\\a.jpg", u"d/a.jpg", u"d/a.jpg"},
      {u"d/a.jpg", u"d/a.jpg", u"d/a.jpg"},
      // A Windows path rooted on the current drive reads back as a volume label.
      {u"\\d\\a.jpg", u"/d/a.jpg", u"//??\?/d/a.jpg"},
      // POSIX absolute paths get one slash in front and read back unchanged.
      {u"/home/x/a.jpg", u"//home/x/a.jpg", u"/home/x/a.jpg"},
      {u"/home/50%|&/a\\b.jpg", u"//home/50%25%40%26/a\\b.jpg", u"/home/50%|&/a\\b.jpg"},
      {u"/", u"//", u"/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToPortablePath(S(c.native)), S(c.portable)) << S(c.native);
    EXPECT_EQ(FromPortablePath(S(c.portable)), S(c.readBack)) << S(c.portable);
    EXPECT_EQ(ToPortablePath(FromPortablePath(S(c.portable))), S(c.portable)) << S(c.portable);
  }
  // With true the path is taken as a folder and ends in one slash, added here and not doubled in
  // the next line.
  EXPECT_EQ(ToPortablePath(S(u"C:\\dir"), true), S(u"/C:/dir/"));
  EXPECT_EQ(ToPortablePath(S(u"/home/x/"), true), S(u"//home/x/"));
  EXPECT_TRUE(ToPortablePath(CdnString()).IsEmpty());
  EXPECT_TRUE(FromPortablePath(CdnString()).IsEmpty());
}

// A literal %40 is stored as %2540 and must come back as %40; decoding %25 first and then scanning
// again would wrongly give |.
TEST(CdnPortablePath, EscapesRoundTripInOrder) {
  const char16_t* texts[] = {u"%", u"%40", u"%2540", u"a|b&c%d", u"%26%25"};
  for (const char16_t* t : texts)
    EXPECT_EQ(UnescapePortablePath(EscapePortablePath(S(t))), S(t)) << S(t);
  EXPECT_EQ(EscapePortablePath(S(u"50%|x&y")), S(u"50%25%40x%26y"));
}

TEST(CdnPortablePath, IsFullPath) {
  for (const char16_t* p : {u"C:\\x", u"c:", u"\\\\srv\\s", u"//srv/s", u"/home"})
    EXPECT_TRUE(IsFullPath(S(p))) << S(p);
  for (const char16_t* p : {u"x\\a.jpg", u"a", u"", u"\\x", u"1:\\x"})
    EXPECT_FALSE(IsFullPath(S(p))) << S(p);
}

// The stored path follows the type: a folder gets a closing slash. With no file on disk the last
// extension decides, so photo.tar.jpg is a JPEG and notes, with none, a folder.
TEST(CdnFileSpec, TypesFromExtensionFolderAndRequest) {
  const struct {
    const char16_t* path;
    CdnFileType type;
    const char16_t* stored;
  } cases[] = {
      {u"C:\\photos\\IMG_1.JPG", CdnFourCC("JPEG"), u"/C:/photos/IMG_1.JPG"},
      {u"C:\\photos\\notes", kFileTypeFolder, u"/C:/photos/notes/"},
      {u"C:\\a\\b.xyz", kFileTypeUndetermined, u"/C:/a/b.xyz"},
      {u"C:\\a\\photo.tar.jpg", CdnFourCC("JPEG"), u"/C:/a/photo.tar.jpg"},
      {u"d\\a.jpg", CdnFourCC("JPEG"), u"d/a.jpg"},
      {u"./d/a.jpg", CdnFourCC("JPEG"), u"d/a.jpg"},
      {u"././d/a.jpg", CdnFourCC("JPEG"), u"d/a.jpg"},
      {u"/nonexistent-cdn/x/a.png", CdnFourCC("PNG "), u"//nonexistent-cdn/x/a.png"},
      {u"/nonexistent-cdn/x/", kFileTypeFolder, u"//nonexistent-cdn/x/"},
  };
  for (const auto& c : cases) {
    const CdnFileSpec spec(S(c.path));
    EXPECT_EQ(spec.GetResolvedType(), c.type) << S(c.path);
    EXPECT_EQ(spec.GetPath(), S(c.stored)) << S(c.path);
    EXPECT_EQ(spec.IsFolder(), c.type == kFileTypeFolder);
  }
  const CdnFileSpec forced(S(u"C:\\a\\b.xyz"), false, CdnFourCC("TEXT"));
  EXPECT_EQ(forced.GetResolvedType(), CdnFourCC("TEXT"));
  // The final true says that the path is portable already; as a native path, its leading slash
  // would get another in front.
  const CdnFileSpec portable(S(u"/C:/a/b.jpg"), CdnFourCC("TIFF"), CdnFourCC("dnCr"), true);
  EXPECT_EQ(portable.GetPath(), S(u"/C:/a/b.jpg"));
  EXPECT_EQ(portable.GetType(), CdnFourCC("TIFF"));
  EXPECT_EQ(portable.GetCreator(), CdnFourCC("dnCr"));
  EXPECT_EQ(CdnFileSpec(S(u"/C:/x/a.jpg"), true).GetNativePath(), S(u"C:/x/a.jpg"));
}

TEST(CdnFileSpec, ExistingFilesAndFoldersOnDisk) {
  runtime_test::ScratchDir dir;
  runtime_test::WriteFile(dir / "noext", "x");
  // The % is stored as %25, so Exists finds this file only if the path is unescaped again before
  // the disk is asked.
  runtime_test::WriteFile(dir / "a b%.jpg", "x");
  std::filesystem::create_directory(dir / "sub.jpg");
  const CdnString base = CdnFromFsPath(dir.path());

  const CdnFileSpec folder(base);
  EXPECT_TRUE(folder.IsFolder());
  EXPECT_TRUE(folder.Exists());
  EXPECT_EQ(folder.GetPath(), ToPortablePath(base) + S(u"/"));
  EXPECT_EQ(folder.GetNativePath(), base + S(u"/"));

  // An existing folder is a folder whatever its extension.
  EXPECT_TRUE(CdnFileSpec(JoinPath(base, S(u"sub.jpg"))).IsFolder());
  // A file without extension is typed by the table as a folder, but exists.
  const CdnFileSpec noext(JoinPath(base, S(u"noext")));
  EXPECT_TRUE(noext.IsFolder());
  EXPECT_TRUE(noext.Exists());
  const CdnFileSpec jpg(JoinPath(base, S(u"a b%.jpg")));
  EXPECT_EQ(jpg.GetResolvedType(), CdnFourCC("JPEG"));
  EXPECT_TRUE(jpg.Exists());
  EXPECT_FALSE(CdnFileSpec(JoinPath(base, S(u"missing.jpg"))).Exists());
  EXPECT_TRUE(CdnFileSpec(S(u"/")).Exists());
  EXPECT_FALSE(CdnFileSpec().Exists());
}

TEST(CdnMountTable, ParsesMountInfo) {
  const std::string text =
      "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
      "40 22 0:45 / /mnt/my\\040share rw - cifs //Srv/Share rw,vers=3.0\n"
      "41 22 8:17 /sub /bind rw - ext4 /dev/sdb1 rw\n"
      "garbage\n";
  // The line without the mountinfo fields is dropped and the others keep their order. \040 is
  // octal for 32, a space, which mountinfo escapes because spaces part its fields.
  const auto mounts = ParseMountInfo(text);
  ASSERT_EQ(mounts.size(), 3u);
  EXPECT_EQ(mounts[1].mountPoint, "/mnt/my share");
  EXPECT_EQ(mounts[1].fsType, "cifs");
  EXPECT_EQ(mounts[1].source, "//Srv/Share");
  EXPECT_EQ(mounts[2].root, "/sub");
  EXPECT_FALSE(ReadMountTable().empty());
}

TEST(CdnMountTable, NetworkAndLabelPathsResolveToTheirMounts) {
  const auto mounts = ParseMountInfo(
      "40 22 0:45 / /mnt/share rw - cifs //srv/share rw\n"
      "41 22 8:17 / /media/data rw - ext4 /dev/sdb1 rw\n"
      "42 22 8:18 /inner /media/part rw - ext4 /dev/sdc1 rw\n");
  auto labels = [](const std::string& label) -> std::string {
    if (label == "DATA") return "/dev/sdb1";
    if (label == "PART") return "/dev/sdc1";
    return "";
  };
  const struct {
    const char16_t* native;
    const char16_t* resolved;
  } cases[] = {
      {u"//SRV/Share/d/a.jpg", u"/mnt/share/d/a.jpg"},
      {u"\\\\srv\\share\\d\\a.jpg", u"/mnt/share/d/a.jpg"},
      {u"//srv/share", u"/mnt/share/"},
      {u"//other/share/a.jpg", u"//other/share/a.jpg"},
      {u"//??\?/DATA/d/a.jpg", u"/media/data/d/a.jpg"},
      {u"//??\?/PART/a.jpg", u"//??\?/PART/a.jpg"},  // only part of that volume is mounted
      {u"//??\?/NONE/a.jpg", u"//??\?/NONE/a.jpg"},
      {u"/home/x/a.jpg", u"/home/x/a.jpg"},
      {u"C:/x/a.jpg", u"C:/x/a.jpg"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ResolveWithMounts(S(c.native), mounts, labels), S(c.resolved)) << S(c.native);
  EXPECT_EQ(ResolveToLocalDrive(S(u"/home/x")), S(u"/home/x"));
}
