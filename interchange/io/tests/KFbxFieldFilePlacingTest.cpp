// Placing a freshly written copy over its file (SaveSafely), writing a file
// into a caller's memory block (CreateMemory), and the typed getters of an
// occurrence read from a file.

#include "interchange/io/KFbxFieldFile.h"
#include "interchange/io/KFbxFieldScope.h"
#include "interchange/io/tests/KitFieldFileTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

bool Exists(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

TEST(KFbxFieldFileSaveSafely, ReplacesTargetByCopyAndKeepsTheSideFolder) {
  const std::string folder = KitScratchFolder("safely");
  const std::string target = folder + "/scene.fbx";
  WriteText(target, "old");
  WriteText(folder + "/scene.tmp", "new");
  // A side folder of the user's next to the copy is not the write's to remove.
  std::filesystem::create_directory(folder + "/scene.tmp.fbd");
  WriteText(folder + "/scene.tmp.fbd/keep.txt", "user");

  KString message("untouched");
  EXPECT_TRUE(KFbxFieldFile::SaveSafely(target.c_str(), &message));
  EXPECT_STREQ(message.Text(), "untouched");
  EXPECT_EQ(KitReadText(target), "new");
  EXPECT_FALSE(Exists(folder + "/scene.tmp"));
  EXPECT_EQ(KitReadText(folder + "/scene.tmp.fbd/keep.txt"), "user");
}

TEST(KFbxFieldFileSaveSafely, Cases) {
  struct Case {
    const char* name;
    const char* given;      // path handed over, relative to the folder
    bool target;            // the target exists before
    bool copy;              // the ".tmp" copy exists before
    bool result;
    const char* targetName; // the name that holds the content after
    const char* message;    // text with %T (target) and %C (copy) or empty
  };
  const Case cases[] = {
      {"copy only", "a.fbx", false, true, true, "a.fbx", ""},
      {"no extension gets fbx", "b", false, true, true, "b.fbx", ""},
      {"other extension keeps it before fbx", "c.obj", false, true, true, "c.obj.fbx", ""},
      {"neither file", "d.fbx", false, false, false, nullptr,
       "Failed at renaming the new saved %C file to %T   Current saved file will be named %C"},
      {"target without copy stays", "e.fbx", true, false, false, "e.fbx", "Can't overwrite %T. File is read-only."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = KitScratchFolder("safelycases");
    const std::string given = folder + "/" + c.given;
    std::string target = given;
    if (std::filesystem::path(target).extension() != ".fbx") target += ".fbx";
    const std::string copy = std::filesystem::path(target).replace_extension(".tmp").string();
    if (c.target) WriteText(target, "old");
    if (c.copy) WriteText(copy, "new");

    KString message;
    EXPECT_EQ(KFbxFieldFile::SaveSafely(given.c_str(), &message), c.result);
    std::string expected = c.message;
    for (size_t at; (at = expected.find("%T")) != std::string::npos;) expected.replace(at, 2, target);
    for (size_t at; (at = expected.find("%C")) != std::string::npos;) expected.replace(at, 2, copy);
    EXPECT_EQ(std::string(message.Text()), expected);
    if (c.targetName) EXPECT_EQ(KitReadText(folder + "/" + c.targetName), c.copy ? "new" : "old");
    // Without a message buffer the answer is the same.
    EXPECT_FALSE(KFbxFieldFile::SaveSafely((folder + "/absent").c_str(), nullptr));
  }
}

// The close of a file written beside its target places it the same way: the
// folder named path + ".fbd" of the user's survives a write over the file.
TEST(KFbxFieldFileSaveSafely, CloseReplacesTheFileAndNothingBeside) {
  const std::string folder = KitScratchFolder("safelyclose");
  const std::string target = folder + "/scene.fbx";
  WriteText(target, "old");
  std::filesystem::create_directory(target + ".fbd");
  KFbxFieldFile file;
  ASSERT_TRUE(file.Create(target.c_str(), nullptr, false, false, nullptr));
  ASSERT_TRUE(file.WriteIntField("Value", 7));
  ASSERT_TRUE(file.Close());
  EXPECT_NE(KitReadText(target).find("Value: 7"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_directory(target + ".fbd"));
  size_t entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) entries += entry.exists() ? 1 : 0;
  EXPECT_EQ(entries, 2u);
}

// A small file written into a caller's block: the same length as the file
// written to disk, readable as a file, and a block too small is left as it
// was, nothing written past its size.
TEST(KFbxFieldFileCreateMemory, WritesTheFileIntoTheBlockOrFailsCleanly) {
  const std::string folder = KitScratchFolder("memory");
  const struct {
    const char* name;
    bool binary;
    bool enciphered;
  } kinds[] = {{"binary", true, false}, {"ascii", false, false}, {"enciphered", true, true}};
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.name);
    const bool binary = kind.binary;
    auto writeContent = [](KFbxFieldFile& file) {
      EXPECT_TRUE(file.WriteIntField("Count", 12345));
      EXPECT_TRUE(file.WriteStringField("Name", "memory"));
    };
    const std::string onDisk = folder + "/disk-" + kind.name + ".fbx";
    KFbxFieldFile disk;
    ASSERT_TRUE(disk.Create(onDisk.c_str(), nullptr, binary, kind.enciphered, nullptr));
    writeContent(disk);
    ASSERT_TRUE(disk.Close());
    const KitBytes expected = KitReadFile(onDisk);

    std::vector<unsigned char> block(expected.size() + 64, 0xAB);
    KFbxFieldFile memory;
    ASSERT_TRUE(memory.CreateMemory(block.data(), block.size() - 32, nullptr, binary, kind.enciphered, nullptr));
    writeContent(memory);
    void* handed = nullptr;
    size_t length = 0;
    ASSERT_TRUE(memory.Close(&handed, &length));
    EXPECT_EQ(handed, block.data());
    // The time stamp differs from the disk file's, never its width (ASCII
    // writes the stamp's numbers as text, so only the binary length is fixed).
    if (binary) EXPECT_EQ(length, expected.size());
    ASSERT_GT(length, 0u);
    ASSERT_LE(length, block.size() - 32);
    for (size_t i = length; i < block.size(); ++i) ASSERT_EQ(block[i], 0xAB) << i;
    const std::string copy = folder + "/copy-" + kind.name + ".fbx";
    {
      std::ofstream out(copy, std::ios::binary);
      out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(length));
    }
    KFbxFieldFile reader;
    reader.SetArraysAllowed(true);
    ASSERT_TRUE(reader.Open(copy.c_str())) << reader.GetStatus().GetLastErrorText();
    EXPECT_EQ(reader.ReadIntField("Count", 0), 12345);
    EXPECT_STREQ(reader.ReadStringField("Name", "").Text(), "memory");
    reader.Close();

    // Too small (by one byte where the length is fixed; ASCII's stamp may
    // write fewer digits the next time, up to 8): the block keeps its bytes
    // and Close says why.
    std::vector<unsigned char> small(length - (binary ? 1 : 16), 0xCD);
    std::vector<unsigned char> guarded(small.size() + 16, 0xEF);
    KFbxFieldFile tooSmall;
    ASSERT_TRUE(tooSmall.CreateMemory(guarded.data(), small.size(), nullptr, binary, kind.enciphered, nullptr));
    std::fill(guarded.begin(), guarded.begin() + std::ptrdiff_t(small.size()), 0xCD);
    writeContent(tooSmall);
    handed = &length;
    EXPECT_FALSE(tooSmall.Close(&handed, &length));
    EXPECT_EQ(handed, nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(tooSmall.GetStatus().GetLastErrorID(), int(KFbxFieldFile::eNoSpaceLeftOnDevice));
    for (size_t i = 0; i < guarded.size(); ++i) ASSERT_EQ(guarded[i], i < small.size() ? 0xCD : 0xEF) << i;
  }
  KFbxFieldFile none;
  EXPECT_FALSE(none.CreateMemory(nullptr, 100, nullptr, true, false, nullptr));
}

// Each typed getter of an occurrence answers what the file's reader of that
// type answers for the same value, for every value of a field of mixed
// types, in both file kinds; out of range it answers 0.
TEST(KFbxFieldInstanceGetters, AnswerAsTheReadersDo) {
  const std::string folder = KitScratchFolder("getters");
  for (const bool binary : {true, false}) {
    SCOPED_TRACE(binary ? "binary" : "ascii");
    const std::string path = folder + (binary ? "/b.fbx" : "/a.fbx");
    {
      KFbxFieldFile out;
      ASSERT_TRUE(out.Create(path.c_str(), nullptr, binary, false, nullptr));
      ASSERT_TRUE(out.BeginField("V"));
      out.WriteChar('x');
      out.WriteInt(-5);
      out.WriteInt64(-1234567890123LL);
      out.WriteFloat(1.5f);
      out.WriteDouble(2.25);
      out.WriteString("hello");
      out.WriteShort(-300);
      ASSERT_TRUE(out.EndField());
      ASSERT_TRUE(out.Close());
    }
    const KitBytes bytes = KitReadFile(path);
    KFbxFieldScope scope(bytes.data(), int64_t(bytes.size()), binary ? 27 : 0, int64_t(bytes.size()), binary, false);
    ASSERT_TRUE(scope.ReadBlock()) << scope.GetFault();
    int index = -1;
    KFbxFieldRecord* record = scope.FindField("V", index);
    ASSERT_NE(record, nullptr);
    const KFbxFieldInstance& v = *record->GetReadInstance();
    const int count = v.GetValueCount();
    ASSERT_EQ(count, 7);

    KFbxFieldFile in;
    in.SetArraysAllowed(true);
    ASSERT_TRUE(in.Open(path.c_str())) << in.GetStatus().GetLastErrorText();
    // Reads every value of "V" with one reader, as the getter of that type.
    auto compare = [&](const char* type, auto read, auto get) {
      SCOPED_TRACE(type);
      ASSERT_TRUE(in.SelectFieldInstance("V", 0));
      for (int i = 0; i < count; ++i) EXPECT_EQ(read(), get(i)) << i;
      in.LeaveField();
      EXPECT_EQ(get(count), decltype(get(0)){}) << "out of range";
      EXPECT_EQ(get(-1), decltype(get(0)){}) << "negative";
    };
    compare("char", [&] { return in.ReadChar(); }, [&](int i) { return v.GetChar(i, false); });
    compare("byte", [&] { return in.ReadByte(); }, [&](int i) { return v.GetByte(i, false); });
    compare("short", [&] { return in.ReadShort(); }, [&](int i) { return v.GetShort(i, false); });
    compare("ushort", [&] { return in.ReadUShort(); }, [&](int i) { return v.GetUShort(i, false); });
    compare("int", [&] { return in.ReadInt(); }, [&](int i) { return v.GetInt(i, false); });
    compare("uint", [&] { return in.ReadUInt(); }, [&](int i) { return v.GetUInt(i, false); });
    compare("int64", [&] { return in.ReadInt64(); }, [&](int i) { return v.GetInt64(i, false); });
    compare("uint64", [&] { return in.ReadUInt64(); }, [&](int i) { return v.GetUInt64(i, false); });
    compare("float", [&] { return in.ReadFloat(); }, [&](int i) { return v.GetFloat(i, false); });
    compare("double", [&] { return in.ReadDouble(); }, [&](int i) { return v.GetDouble(i, false); });
    compare("string", [&] { return std::string(in.ReadString().Text()); },
            [&](int i) { return std::string(v.GetString(i, false).Text()); });
    EXPECT_EQ(v.GetChar(0, false), 'x');
    EXPECT_EQ(v.GetInt(1, false), -5);
    EXPECT_EQ(v.GetInt64(2, false), -1234567890123LL);
    EXPECT_EQ(v.GetFloat(3, false), 1.5f);
    EXPECT_EQ(v.GetDouble(4, false), 2.25);
    EXPECT_STREQ(v.GetString(5, false).Text(), "hello");
    EXPECT_EQ(v.GetShort(6, false), -300);
  }
}

}  // namespace
