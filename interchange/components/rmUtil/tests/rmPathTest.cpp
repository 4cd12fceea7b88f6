/*
 * Tests path text handling and the file transport behind rmFileSystem. The path checks work on
 * strings alone. The transport checks run in a temporary folder that the fixture makes before each
 * test and deletes after it; they compare the codes returned by handles with what std::filesystem
 * then finds on disk.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "interchange/components/rmUtil/rmFileTransport.h"
#include "interchange/components/rmUtil/rmPath.h"

namespace {
// Copies the bytes into a std::string, so the result does not depend on the temporary wide strings
// passed in.
std::string rmPathTestNarrow(const rmWideString& w) { return w.utf8(); }
}  // namespace

TEST(rmPathTest, NormalFormsJoinsAndParts) {
  // The rows pin these rules: backslashes and repeated separators become one "/", and a trailing
  // "/" goes except on the root and on a bare "//server/". ".." removes the name before it
  // ("a/b/../c" gives "a/c") but stays when there is no name to remove. A "." is dropped in front
  // of ".." yet kept in "a/./b".
  struct Row {
    const char* in;
    const char* out;
  } rows[] = {
      {"a\\b//c/", "a/b/c"},        {"/", "/"},
      {"//server/", "//server/"},   {"//server/share/", "//server/share"},
      {"a/b/../c", "a/c"},          {"../../x", "../../x"},
      {"./../x", "../x"},           {"a/./b", "a/./b"},
      {"/usr//lib///", "/usr/lib"}, {"c:/x/", "c:/x"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.in);
    EXPECT_EQ(rmPathTestNarrow(rmPath(r.in, kRmPathSeparator).text()), r.out);
  }
  // A left part ending in a drive colon gets no separator, and an empty left part adds nothing:
  // "c:" with "x" is "c:x", "" with "x" is "x".
  EXPECT_EQ(rmPathTestNarrow(rmPathJoin(rmWideString(u"c:"), rmWideString(u"x"))), "c:x");
  EXPECT_EQ(rmPathTestNarrow(rmPathJoin(rmWideString(u"/a/b"), rmWideString(u"x"))), "/a/b/x");
  EXPECT_EQ(rmPathTestNarrow(rmPathJoin(rmWideString(), rmWideString(u"x"))), "x");
  EXPECT_EQ(rmPathTestNarrow(rmPathJoin(rmWideString(u"a"), rmWideString(u"b"), rmWideString(u"c"))), "a/b/c");

  // Only the last dot splits the name, so the frame number stays in the base name.
  const rmPath two("/d/shot.0001.mc", kRmPathSeparator);
  EXPECT_EQ(rmPathTestNarrow(two.folder()), "/d");
  EXPECT_EQ(rmPathTestNarrow(two.baseName()), "shot.0001");
  EXPECT_EQ(rmPathTestNarrow(two.extension()), "mc");
  // With the only dot in front, the whole rest counts as extension and the base name is empty.
  const rmPath dot("/d/.hidden", kRmPathSeparator);
  EXPECT_EQ(rmPathTestNarrow(dot.baseName()), "");
  EXPECT_EQ(rmPathTestNarrow(dot.extension()), "hidden");
  const rmPath root("/", kRmPathSeparator);
  EXPECT_EQ(rmPathTestNarrow(root.folder()), "/");
  EXPECT_EQ(rmPathTestNarrow(root.fileName()), "");
  EXPECT_TRUE(root.isAbsolute());
  EXPECT_FALSE(rmPath("a/b", kRmPathSeparator).isAbsolute());
  EXPECT_EQ(rmPathTextPart("/x/y.txt", rmPathPart::FileName), "y.txt");
}

class rmTransportTest : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/rm-transport-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  rmWideString at(const std::string& name) const { return rmWideString((dir_ + "/" + name).c_str(), 0); }
  void put(const std::string& name, const std::string& text) const { std::ofstream(dir_ + "/" + name) << text; }
  std::string dir_;
};

TEST_F(rmTransportTest, ListCopyMoveAndInformation) {
  auto& fs = rmFileSystem::instance();
  ::mkdir((dir_ + "/empty").c_str(), 0777);
  // A trailing separator must not change the listing. An empty folder still lists "." and "..".
  for (const char* name : {"empty", "empty/"}) {
    auto h = fs.handle(at(name));
    std::vector<rmWideString> entries;
    ASSERT_TRUE(h->list(entries, false).ok());
    std::vector<std::string> names;
    for (const auto& e : entries)
      names.push_back(e.utf8());
    // Directory order is not fixed, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".", ".."})) << name;
  }
  put("a.txt", "hello");
  auto a = fs.handle(at("a.txt"));
  auto same = fs.handle(at("a.txt"));
  // The two handles are separate objects for one path, and copying the file onto itself is refused
  // with 7.
  EXPECT_EQ(a->copyTo(*same).code, 7);
  std::vector<rmWideString> none;
  EXPECT_EQ(a->list(none, false).code, 10);

  auto missing = fs.handle(at("missing"));
  auto target = fs.handle(at("moved"));
  EXPECT_EQ(missing->moveTo(*target).code, 2);
  rmFileInfo info;
  // Set beforehand to show that the query clears the flag itself: a missing file is a successful
  // query with every flag false.
  info.openable = true;
  EXPECT_TRUE(missing->queryInformation(info, false).ok());
  EXPECT_FALSE(info.openable || info.readable || info.writable || info.isFolder || info.isFile);

  // A file onto an existing folder: no rename, the generic move refuses (7).
  auto folder = fs.handle(at("empty"));
  EXPECT_EQ(a->moveTo(*folder).code, 7);
  EXPECT_TRUE(a->moveTo(*target).ok());
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/moved"));

  auto copy = fs.handle(at("copy"));
  EXPECT_TRUE(target->copyTo(*copy).ok());
  char buf[16] = {};
  // Asks for up to 10 bytes of a 5-byte file and gets 5. The zero-filled buffer supplies the
  // terminator that the string comparison needs.
  EXPECT_EQ(rmFileReadStart(at("copy"), buf, 10), 5);
  EXPECT_STREQ(buf, "hello");
  EXPECT_EQ(rmFileReadStart(at("copy"), nullptr, 3), -1);
  EXPECT_TRUE(copy->queryInformation(info, true).ok());
  EXPECT_TRUE(info.isFile);
  EXPECT_EQ(info.size, 5u);
  EXPECT_NE(info.owner, "Unknown");

  EXPECT_TRUE(fs.handle(at("deep/er/est"))->makeFolders().ok());
  EXPECT_TRUE(std::filesystem::is_directory(dir_ + "/deep/er/est"));
  // Folder and extension are ignored, so "/x/com3.txt" counts as com3; com0 is not a reserved
  // name.
  EXPECT_TRUE(rmIsReservedDeviceName(rmWideString(u"/x/com3.txt")));
  EXPECT_FALSE(rmIsReservedDeviceName(rmWideString(u"/x/com0.txt")));
}

TEST_F(rmTransportTest, RecursiveDeleteRemovesLinksNotTargets) {
  ::mkdir((dir_ + "/keep").c_str(), 0777);
  put("keep/precious", "x");
  ::mkdir((dir_ + "/gone").c_str(), 0777);
  ::mkdir((dir_ + "/gone/sub").c_str(), 0777);
  put("gone/sub/f", "y");
  // The link sits inside the tree to be deleted but points outside it. A delete that followed it
  // would also remove keep/precious.
  ASSERT_EQ(::symlink((dir_ + "/keep").c_str(), (dir_ + "/gone/link").c_str()), 0);
  auto h = rmFileSystem::instance().handle(at("gone"));
  EXPECT_TRUE(h->remove().ok());
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/gone"));
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/keep/precious"));
  // The folder still holds "precious", so without recursion the delete is refused with 13.
  EXPECT_EQ(rmFileSystem::instance().handle(at("keep"))->remove(kRmDeleteNoRecursion).code, 13);
}
