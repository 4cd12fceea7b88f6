// The field file against hostile input (one table; the sanitizer build runs it
// too) and the safety of its writes: a failed write keeps the previous file,
// the side folder removal follows no link, and oversized names and "::" texts
// are refused.

#include "KitFieldFileTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Truncates, so a shorter case written to a path used before leaves no tail of the longer one.
void WriteBytes(const std::string& path, const KitBytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

KitBytes BinaryHeader(uint32_t version) {
  KitBytes bytes;
  // The length is given because the text contains zero bytes. The version word lands at offset 23
  // and the first record at 27; the cases below patch bytes at these offsets.
  KitAppend(bytes, "Morvent FBX Binary  \0\x1a\0", 23);
  KitAppendLE(bytes, version, 4);
  return bytes;
}

// A top-level field "A" holding one int array value with the given header
// words and payload, then an int 9.
KitBytes ArrayFile(uint32_t count, uint32_t encoding, uint32_t length, const std::string& payload) {
  KitBytes bytes = BinaryHeader(7200);
  KitRecord record = KitField("A");
  // The letter for an int array, followed by count, encoding and byte length. None of the three is
  // checked against the payload here, so a case can make them contradict it.
  record.values.push_back('i');
  KitAppendLE(record.values, count, 4);
  KitAppendLE(record.values, encoding, 4);
  KitAppendLE(record.values, length, 4);
  KitAppend(record.values, payload.data(), payload.size());
  // The array was put together by hand, so its value has to be counted by hand too, before Int
  // adds the second one.
  record.count = 1;
  // Reading this 9 afterwards shows that the reader steps over a refused array by its stored
  // length and finds the next value.
  record.Int(9);
  KitEmit(bytes, record);
  KitNullRecord(bytes);
  return bytes;
}

// depth blocks "N" each inside the previous one, built without recursion.
KitBytes NestedBinary(int depth) {
  KitBytes bytes = BinaryHeader(7200);
  const size_t first = bytes.size();
  const size_t record = 12 + 1 + 1;  // header words, name length, "N"
  // With depth 2 this is 27 + 2 * 27 + 13 = 94 bytes: the file header, a 14-byte record and
  // 13-byte null record for each level, and the null record that ends the top level.
  const size_t total = first + size_t(depth) * (record + 13) + 13;
  for (int level = 0; level < depth; ++level) {
    // Level k ends after its children and its own null record.
    const size_t end = total - 13 - size_t(level) * 13;
    KitAppendLE(bytes, end, 4);
    KitAppendLE(bytes, 0, 4);
    KitAppendLE(bytes, 0, 4);
    bytes.push_back(1);
    bytes.push_back('N');
  }
  // One more than depth: a null record for each block and a last one for the top level.
  for (int level = 0; level <= depth; ++level)
    KitNullRecord(bytes);
  EXPECT_EQ(bytes.size(), total);
  return bytes;
}

// Each brace is closed again, so the text is well formed and its depth is the only unusual thing
// about it.
KitBytes NestedAscii(int depth) {
  std::string text = "; FBX 7.2.0 project file\n";
  for (int level = 0; level < depth; ++level)
    text += "N:  {\n";
  for (int level = 0; level < depth; ++level)
    text += "}\n";
  return KitBytes(text.begin(), text.end());
}

// A well-formed base for the cases that damage a file. First carries a nested field, so its end
// offset, at bytes 27 to 30, covers a child as well as its own value.
KitBytes SmallBinaryFile() {
  KitBytes bytes = BinaryHeader(7200);
  KitEmit(bytes, KitField("First").Int(1).Child(KitField("Inner").Int(2)));
  KitEmit(bytes, KitField("Second").Int(3));
  KitNullRecord(bytes);
  return bytes;
}

// OpenFails is refused at once. ArrayEmpty opens, yields no elements and still reads the next
// value. AsciiArrayEmpty may be refused on opening or yield no elements. DescentStops opens, but
// entering blocks fails at some depth.
enum class Outcome { OpenFails, ArrayEmpty, AsciiArrayEmpty, DescentStops };

// The description is kept as a bare pointer, so it has to outlive the table; the string literals
// used here do.
struct HostileCase {
  const char* what;
  KitBytes bytes;
  Outcome outcome;
  int code;  // for OpenFails and DescentStops
};

std::vector<HostileCase> HostileCases() {
  std::vector<HostileCase> cases;
  const KitBytes small = SmallBinaryFile();
  // Half of the file keeps the header whole but cuts into the records, whose end offsets then
  // point past the last byte.
  cases.push_back({"truncated file", KitBytes(small.begin(), small.begin() + long(small.size() / 2)),
                   Outcome::OpenFails, KFbxFieldFile::eFileCorrupted});
  KitBytes flat = small;
  // "Second" claims to end where "First" ends.
  const size_t second = size_t(small[27]) | size_t(small[28]) << 8 | size_t(small[29]) << 16 | size_t(small[30]) << 24;
  // Copies that offset into the end word of Second, whose record then claims to end at its own
  // first byte. A reader that followed it would make no progress.
  std::copy(small.begin() + 27, small.begin() + 31, flat.begin() + long(second));
  cases.push_back({"end offsets that do not grow", flat, Outcome::OpenFails, KFbxFieldFile::eFileCorrupted});
  // The record's property list is checked against the record on opening.
  cases.push_back({"array length past the end", ArrayFile(4, 0, 0xffffff00u, std::string(16, '\0')), Outcome::OpenFails,
                   KFbxFieldFile::eFileCorrupted});
  // The length of 8 matches the payload, so opening succeeds and only the count is absurd: at four
  // bytes each it would need 17,179,869,180 bytes. The expected answer is an empty array.
  cases.push_back({"count 0xFFFFFFFF with a tiny payload",
                   ArrayFile(0xffffffffu, 1, 8, std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8)),
                   Outcome::ArrayEmpty, -1});
  // The same count without compression, where four bytes hold just one int.
  cases.push_back(
      {"raw count 0xFFFFFFFF", ArrayFile(0xffffffffu, 0, 4, std::string(4, '\0')), Outcome::ArrayEmpty, -1});
  cases.push_back(
      {"10,000 nested binary blocks", NestedBinary(10000), Outcome::DescentStops, KFbxFieldFile::eFileCorrupted});
  cases.push_back(
      {"10,000 nested ASCII blocks", NestedAscii(10000), Outcome::DescentStops, KFbxFieldFile::eFileCorrupted});
  // ASCII arrays: "*N" must match the values counted before any allocation.
  for (const char* array :
       {"*1073741824 {\n\ta: 1,2,3\n}", "*4294967295 {\n\ta: 1\n}", "*2 {\n\ta: 1,2,3\n}", "*3 {\n\ta: 1,2\n}",
        "*2 {\n\ta: 1,2\n\tb: 3\n}", "*2 {\n\ta: 1,2\n\ta: 3\n}", "*2 {\n\ta: 1,2", "*2 {\n\ta: 1,{2}\n}"}) {
    // The counts of the first two are extreme: 1073741824 four-byte ints are 2^32 bytes, which
    // wraps to 0 in 32 bits, and 4294967295 is -1 as a signed int. The others are a count too low
    // or too high, a second key, a repeated key, an unclosed block and a brace among the values.
    std::string text = std::string("; FBX 7.2.0 project file\nA: ") + array + "\n";
    cases.push_back({array, KitBytes(text.begin(), text.end()), Outcome::AsciiArrayEmpty, -1});
  }
  KitBytes wide = small;
  // Low byte first, 0x4c and 0x1d make 0x1d4c, which is 7500. The two upper bytes are already zero
  // for 7200, and the records stay well formed, so the version alone causes the refusal.
  wide[23] = 0x4c;  // 7500
  wide[24] = 0x1d;
  cases.push_back({"binary 7500", wide, Outcome::OpenFails, KFbxFieldFile::eFileVersionNotSupportedYet});
  return cases;
}

TEST(KFbxFieldFileHostile, FailsCleanly) {
  const std::string folder = KitScratchFolder("hostile");
  for (const HostileCase& c : HostileCases()) {
    // The cases share one loop and one path, so this text is what tells a failure which row it
    // belongs to.
    SCOPED_TRACE(c.what);
    const std::string path = folder + "/case.fbx";
    WriteBytes(path, c.bytes);
    KFbxFieldFile file;
    file.SetArraysAllowed(true);
    const bool opened = file.Open(path.c_str());
    switch (c.outcome) {
      case Outcome::OpenFails:
        EXPECT_FALSE(opened);
        EXPECT_EQ(file.GetLastErrorCode(), c.code);
        break;
      case Outcome::ArrayEmpty: {
        // A failed ASSERT leaves the whole test, so the remaining cases would not run.
        ASSERT_TRUE(opened);
        ASSERT_TRUE(file.SelectField("A"));
        // Starts at -1 so that a count the reader never set is not taken for an empty array.
        int count = -1;
        // An empty result still comes with a non-null pointer; the count alone says that there is
        // nothing to read.
        EXPECT_NE(file.ReadIntArray(count), nullptr);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(file.ReadInt(), 9);
        break;
      }
      case Outcome::AsciiArrayEmpty: {
        if (!opened) {  // an unterminated block fails the whole level
          EXPECT_EQ(file.GetLastErrorCode(), KFbxFieldFile::eFileCorrupted);
          break;
        }
        ASSERT_TRUE(file.SelectField("A"));
        int count = -1;
        EXPECT_NE(file.ReadIntArray(count), nullptr);
        EXPECT_EQ(count, 0);
        break;
      }
      case Outcome::DescentStops: {
        ASSERT_TRUE(opened);
        int depth = 0;
        // Goes one block deeper per turn and ends as soon as a level is refused, well before the
        // 10,000 levels in the file.
        while (file.SelectField("N") && file.EnterBlock())
          ++depth;
        // Only a range is required, so the exact depth limit may move between 150 and 200. The
        // error code below shows that the descent ended by refusal, not by running out of blocks.
        EXPECT_GE(depth, 150);
        EXPECT_LE(depth, 200);
        EXPECT_EQ(file.GetLastErrorCode(), c.code);
        break;
      }
    }
  }
}

TEST(KFbxFieldFileHostile, VersionTextOfARefusedBinaryFile) {
  KitBytes bytes = SmallBinaryFile();
  // The same two-byte change to version 7500 as in the table; here the message is checked, which
  // shows it as 7.5.0.
  bytes[23] = 0x4c;
  bytes[24] = 0x1d;
  const std::string path = KitScratchFolder("v7500") + "/v.fbx";
  WriteBytes(path, bytes);
  KFbxFieldFile file;
  file.SetArraysAllowed(true);
  EXPECT_FALSE(file.Open(path.c_str()));
  EXPECT_STREQ(file.GetLastErrorText(),
               "FBX file version 7.5.0 is not supported in this product: it is newer than this reader handles (7.4 at "
               "most)");
}

// ---- Safe writing ---------------------------------------------------------------

std::vector<std::string> FolderEntries(const std::string& folder) {
  // Directory order is unspecified, so the names are sorted before they are compared. The tests
  // use the list to show that no temporary file is left beside the target.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Goes through a failed Close, a failed write dropped without Close, and a successful one, in both
// file forms. The first two must leave the old bytes and no extra file.
TEST(KFbxFieldFileSafeWrite, FailedWriteKeepsThePreviousFile) {
  for (bool binary : {true, false}) {
    SCOPED_TRACE(binary ? "binary" : "ascii");
    const std::string folder = KitScratchFolder("safewrite");
    const std::string path = folder + "/scene.fbx";
    WriteBytes(path, KitBytes{'o', 'l', 'd'});
    ::chmod(path.c_str(), 0640);
    {
      KFbxFieldFile file;
      ASSERT_TRUE(file.Create(path.c_str(), nullptr, binary, false, nullptr));
      // Nothing replaces the target while it is being written.
      EXPECT_EQ(KitReadText(path), "old");
      file.WriteIntField("A", 1);
      file.WriteInt(2);  // no field open: code 10
      EXPECT_EQ(file.GetLastErrorCode(), KFbxFieldFile::eInvalidData);
      // The error recorded by the stray value makes Close fail, although field A before it was
      // written properly.
      EXPECT_FALSE(file.Close());
    }
    EXPECT_EQ(KitReadText(path), "old");
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"scene.fbx"});

    // The destructor of an unfinished failed write cleans up as well.
    {
      KFbxFieldFile file;
      ASSERT_TRUE(file.Create(path.c_str(), nullptr, binary, false, nullptr));
      // 300 bytes is over the 255 allowed for a name, so an error is recorded. The field is left
      // open and Close is not called, which leaves the clean-up to the destructor.
      file.BeginField(std::string(300, 'n').c_str());
    }
    EXPECT_EQ(KitReadText(path), "old");
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"scene.fbx"});

    // A clean close replaces it, keeping its permissions.
    {
      KFbxFieldFile file;
      ASSERT_TRUE(file.Create(path.c_str(), nullptr, binary, false, nullptr));
      file.WriteIntField("A", 1);
      EXPECT_TRUE(file.Close());
    }
    EXPECT_NE(KitReadText(path), "old");
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"scene.fbx"});
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask drops the file type bits from st_mode. The file was given 0640 before the first
    // round and has to keep it although its content was replaced.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    KFbxFieldFile reader;
    reader.SetArraysAllowed(true);
    ASSERT_TRUE(reader.Open(path.c_str()));
    EXPECT_EQ(reader.ReadIntField("A", 0), 1);
  }
}

TEST(KFbxFieldFileSafeWrite, NoFolderBesideThePathIsRemoved) {
  const std::string folder = KitScratchFolder("sidefolder");
  // A folder found by replacing "fbx" elsewhere in the path survives.
  const std::string parent = folder + "/myfbx";
  // Cutting the parent's name at "fbx" and adding ".fbd" turns myfbx into my.fbd, so a search for
  // the first "fbx" in the path would arrive at this folder.
  const std::string lookalike = folder + "/my.fbd";
  std::filesystem::create_directories(parent);
  std::filesystem::create_directories(lookalike);
  WriteBytes(lookalike + "/keep.bin", KitBytes{1});
  const std::string path = parent + "/out.fbx";
  // A folder named path + ".fbd" is the user's (the kit makes none): it
  // stays with its content, as a folder-form document or as anything else.
  for (const char* inside : {"media/a.png", "Project.txt"}) {
    std::filesystem::remove_all(path + ".fbd");
    // Creates only the folders above the file: media inside the side folder for the first name,
    // just the side folder itself for the second.
    std::filesystem::create_directories(std::filesystem::path(path + ".fbd/" + inside).parent_path());
    WriteBytes(path + ".fbd/" + inside, KitBytes{2});
    {
      KFbxFieldFile file;
      ASSERT_TRUE(file.Create(path.c_str(), nullptr, true, false, nullptr));
      EXPECT_TRUE(file.Close());
    }
    EXPECT_EQ(KitReadFile(path + ".fbd/" + inside), KitBytes{2}) << inside;
  }
  EXPECT_TRUE(std::filesystem::exists(lookalike + "/keep.bin"));
  // Frees the name, which the link below is about to take.
  std::filesystem::remove_all(path + ".fbd");

  // A link named path + ".fbd" is not followed: its target and content stay.
  const std::string elsewhere = folder + "/elsewhere";
  std::filesystem::create_directories(elsewhere);
  WriteBytes(elsewhere + "/keep.bin", KitBytes{3});
  std::filesystem::create_directory_symlink(elsewhere, path + ".fbd");
  {
    KFbxFieldFile file;
    ASSERT_TRUE(file.Create(path.c_str(), nullptr, true, false, nullptr));
    EXPECT_TRUE(file.Close());
  }
  // Looking through the original folder, not the link, shows that its content survived whatever
  // became of the link.
  EXPECT_TRUE(std::filesystem::exists(elsewhere + "/keep.bin"));
}

// Another user's link at the path is refused without writing anything; the
// user's own link is written through, as the caller named it.
TEST(KFbxFieldFileSafeWrite, AnotherUsersLinkAtThePathIsRefused) {
  const std::string folder = KitScratchFolder("foreignlink");
  const std::string victim = folder + "/victim.fbx";
  const std::string path = folder + "/out.fbx";
  WriteBytes(victim, KitBytes{7});
  std::filesystem::create_symlink(victim, path);
  // Giving a link to another user needs root, so this half runs only then. The rest of the test
  // runs for any user.
  if (::geteuid() == 0) {
    // lchown changes the owner of the link itself; chown would follow it and change the victim.
    ASSERT_EQ(::lchown(path.c_str(), 65534, 65534), 0);
    KFbxFieldFile file;
    EXPECT_FALSE(file.Create(path.c_str(), nullptr, true, false, nullptr));
    EXPECT_EQ(std::string(file.GetLastErrorText()), "Unable to create file " + path + ": Permission denied");
    EXPECT_EQ(KitReadFile(victim), KitBytes{7});
    // The refused call leaves no temporary file in the folder.
    EXPECT_EQ(FolderEntries(folder), (std::vector<std::string>{"out.fbx", "victim.fbx"}));
    // Back to the running user, so that the second half works with the user's own link.
    ASSERT_EQ(::lchown(path.c_str(), 0, 0), 0);
  }
  KFbxFieldFile file;
  ASSERT_TRUE(file.Create(path.c_str(), nullptr, true, false, nullptr));
  EXPECT_TRUE(file.Close());
  // The link is still a link afterwards, and its target has grown beyond the single byte it held:
  // the write went through it instead of replacing it.
  EXPECT_TRUE(std::filesystem::is_symlink(path));
  EXPECT_GT(KitReadFile(victim).size(), 1u);
}

TEST(KFbxFieldFileSafeWrite, OversizedNamesAndSplitTextsGiveCode10) {
  // The rows sit on both sides of each limit. A name may have 255 bytes, not counting surrounding
  // quotes. A text with "::" may have 4,095: the 7 characters of Model:: plus 4,088 pass, one more
  // is refused. Without "::" even 100,000 characters are accepted.
  struct Case {
    const char* what;
    std::string name;
    std::string text;
    bool refused;
  };
  const Case cases[] = {
      {"name of 255 bytes", std::string(255, 'n'), "t", false},
      {"name of 256 bytes", std::string(256, 'n'), "t", true},
      {"quoted name of 255 bytes", '"' + std::string(255, 'n') + '"', "t", false},
      {"name with separators", "a name, with: separators", "t", false},
      {"split text of 4,095", "N", "Model::" + std::string(4088, 'c'), false},
      {"split text of 4,096", "N", "Model::" + std::string(4089, 'c'), true},
      {"long text without a split", "N", std::string(100000, 'c'), false},
  };
  const std::string folder = KitScratchFolder("oversized");
  for (bool binary : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (binary ? " binary" : " ascii"));
      const std::string path = folder + "/o.fbx";
      // Removed before each round so that the existence check after Close speaks for this round
      // alone.
      std::filesystem::remove(path);
      KFbxFieldFile file;
      ASSERT_TRUE(file.Create(path.c_str(), nullptr, binary, false, nullptr));
      file.WriteStringField(c.name.c_str(), c.text.c_str());
      // The refusal is recorded by the write call itself, before Close, which then fails because
      // of it and leaves no file.
      EXPECT_EQ(file.GetLastErrorCode(), c.refused ? int(KFbxFieldFile::eInvalidData) : -1);
      EXPECT_EQ(file.Close(), !c.refused);
      EXPECT_EQ(std::filesystem::exists(path), !c.refused);
      if (c.refused) continue;
      KFbxFieldFile reader;
      reader.SetArraysAllowed(true);
      ASSERT_TRUE(reader.Open(path.c_str()));
      // Fields are looked up by the stored name, which has no surrounding quotes.
      std::string bare = c.name[0] == '"' ? c.name.substr(1, c.name.size() - 2) : c.name;
      ASSERT_TRUE(reader.SelectField(bare.c_str()));
      // The text comes back in its original order, with Model:: in front, also from the binary
      // form that stores the two parts turned around.
      EXPECT_EQ(std::string(reader.ReadString().Text()), c.text);
    }
  }
}

}  // namespace
