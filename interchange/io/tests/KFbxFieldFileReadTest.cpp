/*
 * Tests the reading side of the field file code in both its binary and ASCII forms. One helper
 * writes a sample file that the round-trip, damage and mutation tests load, while other tests
 * build their bytes or text by hand. Most go through KFbxFieldFile: open, select a field, read its
 * values in order, enter its block, then leave in the reverse order. A few drive KFbxFieldScope
 * directly on memory. Damage is expected to end in an error code or an empty array.
 */
#include "interchange/io/KFbxFieldFile.h"
#include "interchange/io/KFbxFieldScope.h"
#include "interchange/io/KFbxFileHeaderRecord.h"
#include "interchange/io/tests/KitFieldFileTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// Truncates on open, so a loop can reuse one path for case after case. The stream closes when the
// function returns, which has to happen before a reader opens the path.
void KitWriteFile(const std::string& path, const KitBytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A string past the ASCII reader's old 6,144-byte line pieces, holding
// braces, quotes, separators and UTF-8 text.
std::string LongText() {
  // Whole pieces are appended until the text has at least 10,000 bytes, so the last piece may run
  // past that size. The running number makes the pieces differ, and a lost or repeated stretch
  // would show in a comparison.
  std::string text;
  for (int i = 0; text.size() < 10000; ++i)
    text +=
        "caf\xC3\xA9"
        " {" +
        std::to_string(i) + "} \"q\", a: b; ";
  return text;
}

// Values run from -40 to 56 and start over every 97 elements: index 0 gives -40, index 96 gives 56
// and index 97 gives -40 again. Both signs occur, and the repetition gives the compressor
// something to shrink.
std::vector<int32_t> Ramp(int n) {
  std::vector<int32_t> values(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    values[size_t(i)] = (i % 97) - 40;
  return values;
}

// Writes every value type, nested and repeated fields and typed arrays.
std::string WriteSample(const char* name, bool binary, bool compress) {
  // The field names, value order and array lengths written below are repeated as expectations in
  // the round-trip test, and the damage tests look up records by these names. A change here has to
  // be matched there.
  std::string path = KitScratchFolder(name) + "/sample.fbx";
  KFbxFieldFile file;
  file.SetArraysAllowed(true);
  file.SetCompressArrays(compress);
  KFbxFileHeaderRecord header;
  header.cameraResolution.valid = true;
  header.cameraResolution.cameraName = "Producer Perspective";
  header.cameraResolution.resolutionMode = "Window";
  header.cameraResolution.width = 640;
  header.cameraResolution.height = 480;
  EXPECT_TRUE(file.Create(path.c_str(), nullptr, binary, false, &header));
  file.BeginField("Values");
  file.WriteChar('x');
  file.WriteByte(-5);
  // The unsigned samples lie above the signed range of the same width: 250 is over 127, 60000 over
  // 32767, 4000000000 over 2147483647, and the 64-bit one over about 9.22e18. A reader that went
  // through the signed type would return a different number.
  file.WriteUByte(250);
  file.WriteShort(-1234);
  file.WriteUShort(60000);
  file.WriteInt(-123456789);
  file.WriteUInt(4000000000u);
  file.WriteBool(true);
  file.WriteInt64(-9000000000000LL);
  file.WriteUInt64(18000000000000000000ULL);
  file.WriteFloat(1.5f);
  file.WriteDouble(-2.25);
  file.WriteString("Model::Cube");
  // The quotes and the newline are characters that delimit strings and lines in the ASCII form, so
  // this text comes back whole only if the writer escapes them and the reader undoes it.
  file.WriteString("say \"hi\"\nnext");
  const unsigned char raw[5] = {0, 1, 2, 250, 255};
  file.WriteRaw(raw, 5);
  file.EndField();
  file.WriteStringField("Long", LongText().c_str());
  // The name literal is split after \x91 because the next letter, a, is also a hex digit. Joined
  // together, the escape would swallow it and name a different character.
  file.WriteIntField(
      "\xC3\x91"
      "ame \xE2\x82\xAC",
      5);
  // The object's name reads back as the first value of the Model field, while Mesh reads back as a
  // string field called Type inside its block.
  file.BeginObjectBlock("Model", "Model::Cube", "Mesh");
  // Two fields of one name at the same level become two occurrences of one record, which the
  // reader hands out in file order.
  file.WriteIntField("Child", 1);
  file.WriteIntField("Child", 2);
  file.BeginField("Inner");
  file.BeginBlock();
  // Three seconds: the time test at the end equates 46186158000 ticks with one second.
  file.WriteTimeField("When", KTime(46186158000LL * 3));
  file.EndBlock();
  file.EndField();
  const std::vector<int32_t> ints = Ramp(2000);
  const double doubles[3] = {0.5, -1.25, 1e10};
  const bool bools[3] = {true, false, true};
  const int16_t shorts[2] = {-3, 300};
  const int64_t longs[2] = {-1, 1LL << 40};
  const float floats[2] = {0.25f, -8.0f};
  const uint8_t bytes[3] = {1, 200, 3};
  file.BeginField("Ints");
  file.WriteIntArray(int(ints.size()), ints.data());
  file.EndField();
  // The plain integer behind the array shows whether an array read moves on by exactly one value.
  // If it stopped short or went too far, the 7 would not come back.
  file.BeginField("Mixed");
  file.WriteDoubleArray(3, doubles);
  file.WriteInt(7);
  file.EndField();
  file.BeginField("Small");
  file.WriteBoolArray(3, bools);
  file.WriteShortArray(2, shorts);
  file.WriteInt64Array(2, longs);
  file.WriteFloatArray(2, floats);
  file.WriteUByteArray(3, bytes);
  file.EndField();
  file.EndObjectBlock();
  // The code -1 means no error has been recorded. It is checked before Close, with the error text
  // printed if a write above went wrong.
  EXPECT_EQ(file.GetLastErrorCode(), -1) << file.GetLastErrorText();
  EXPECT_TRUE(file.Close());
  return path;
}

// One run's writer settings. The reader is told neither of them and has to work out the form from
// the file itself.
struct RoundTrip {
  bool binary;
  bool compress;
};

class KFbxFieldFileReadRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// Reads mirror the writes of WriteSample one for one. Each Read call takes the value under the
// cursor and moves on, so a call that is dropped or reordered shifts the ones after it. The
// selects and enters are undone from the innermost outwards.
TEST_P(KFbxFieldFileReadRoundTrip, ReadsBackWhatWasWritten) {
  const RoundTrip& c = GetParam();
  std::string path = WriteSample(c.binary ? "readbin" : "readascii", c.binary, c.compress);
  KFbxFieldFile file;
  KFbxFileHeaderRecord header;
  file.SetArraysAllowed(true);
  ASSERT_TRUE(file.Open(path.c_str(), &header)) << file.GetLastErrorText();
  EXPECT_EQ(file.IsBinary(), c.binary);
  EXPECT_EQ(file.GetFileVersion(), 7200);
  EXPECT_EQ(header.fileVersion, 7200);
  EXPECT_TRUE(header.timeStampValid);
  // The sample sets no time stamp of its own, so there is no fixed date to compare with and a
  // lower bound on the year has to do.
  EXPECT_GE(header.timeStamp.year, 2000);
  EXPECT_STREQ(header.creator.Text(), KFbxGetCreatorText(false).Text());
  EXPECT_TRUE(header.cameraResolution.valid);
  EXPECT_STREQ(header.cameraResolution.cameraName.Text(), "Producer Perspective");
  EXPECT_EQ(header.cameraResolution.height, 480.0);

  ASSERT_TRUE(file.SelectField("values"));  // any case
  // One count for each Write call in the Values field: twelve characters, numbers and flags, two
  // strings and one raw block.
  EXPECT_EQ(file.GetFieldValueCount(), 15);
  EXPECT_EQ(file.ReadChar(), 'x');
  EXPECT_EQ(file.ReadByte(), -5);
  EXPECT_EQ(file.ReadUByte(), 250);
  EXPECT_EQ(file.ReadShort(), -1234);
  EXPECT_EQ(file.ReadUShort(), 60000);
  EXPECT_EQ(file.ReadInt(), -123456789);
  EXPECT_EQ(file.ReadUInt(), 4000000000u);
  EXPECT_TRUE(file.ReadBool());
  EXPECT_EQ(file.ReadInt64(), -9000000000000LL);
  EXPECT_EQ(file.ReadUInt64(), 18000000000000000000ULL);
  EXPECT_EQ(file.ReadFloat(), 1.5f);
  EXPECT_EQ(file.ReadDouble(), -2.25);
  EXPECT_STREQ(file.ReadString().Text(), "Model::Cube");
  EXPECT_STREQ(file.ReadString().Text(), "say \"hi\"\nnext");
  int rawSize = 0;
  const unsigned char* raw = static_cast<const unsigned char*>(file.ReadRaw(rawSize));
  ASSERT_EQ(rawSize, 5);
  EXPECT_EQ(raw[3], 250);
  EXPECT_EQ(file.GetRemainingValueCount(), 0);
  EXPECT_EQ(file.ReadInt(), 0);  // past the end: neutral value
  file.LeaveField();
  EXPECT_EQ(std::string(file.ReadStringField("Long").Text()), LongText());
  EXPECT_EQ(file.ReadIntField("\xC3\x91"
                              "ame \xE2\x82\xAC",
                              -1),
            5);

  ASSERT_TRUE(file.SelectField("Model"));
  EXPECT_STREQ(file.ReadString().Text(), "Model::Cube");
  ASSERT_TRUE(file.EnterBlock());
  EXPECT_STREQ(file.ReadStringField("Type").Text(), "Mesh");
  // Each read by name uses up one occurrence. With two Child fields the calls give 1, then 2, and
  // the third finds none left and returns its default, -1. Counting the occurrences beforehand
  // uses up none.
  EXPECT_EQ(file.GetInstanceCountOf("Child"), 2);
  EXPECT_EQ(file.ReadIntField("Child", -1), 1);
  EXPECT_EQ(file.ReadIntField("Child", -1), 2);
  EXPECT_EQ(file.ReadIntField("Child", -1), -1);
  EXPECT_EQ(file.ReadIntField("Absent", 42), 42);
  double pair[2] = {};
  const double defaults[2] = {7.0, 8.0};
  // For an absent field the defaults are copied into the output array, so pair changes from zeros
  // to 7 and 8.
  file.ReadDoublesField("Absent", pair, defaults, 2);
  EXPECT_EQ(pair[1], 8.0);
  ASSERT_TRUE(file.SelectField("Inner"));
  ASSERT_TRUE(file.EnterBlock());
  EXPECT_EQ(file.ReadTimeField("When").Get(), 46186158000LL * 3);
  file.LeaveBlock();
  file.LeaveField();

  int count = 0;
  ASSERT_TRUE(file.SelectField("Ints"));
  // Only a binary array records its element type, so only there can a float read of integers be
  // refused. A refusal leaves the cursor where it was, and the integer read below still gets the
  // array. The returned pointer may be read at index 0 even though the count is 0. In the ASCII
  // form the same call would convert the numbers and use the array up.
  if (c.binary) {
    EXPECT_EQ(file.ReadFloatArray(count)[0], 0.0f);  // wrong type: nothing read
    EXPECT_EQ(count, 0);
  }
  // Each returned array is copied or checked before the next array read, so the test does not
  // depend on an earlier pointer staying valid.
  const int32_t* ints = file.ReadIntArray(count);
  EXPECT_EQ(std::vector<int32_t>(ints, ints + count), Ramp(2000));
  file.LeaveField();
  ASSERT_TRUE(file.SelectField("Mixed"));
  const double* doubles = file.ReadDoubleArray(count);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(doubles[2], 1e10);
  EXPECT_EQ(file.ReadInt(), 7);
  file.LeaveField();
  ASSERT_TRUE(file.SelectField("Small"));
  const bool* bools = file.ReadBoolArray(count);
  ASSERT_EQ(count, 3);
  EXPECT_TRUE(bools[0] && !bools[1] && bools[2]);
  const int16_t* shorts = file.ReadShortArray(count);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(shorts[0], -3);
  const int64_t* longs = file.ReadInt64Array(count);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(longs[1], 1LL << 40);
  const float* floats = file.ReadFloatArray(count);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(floats[1], -8.0f);
  const uint8_t* bytes = file.ReadUByteArray(count);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(bytes[1], 200);
  file.LeaveField();
  file.LeaveBlock();
  file.LeaveField();
  // The reads that came up empty on the way, past the last value, for absent fields and for a
  // wrong array type, do not show up as an error here.
  EXPECT_EQ(file.GetLastErrorCode(), -1);

  // Rewinding visits the repeated fields again from the first.
  file.RewindScope();
  EXPECT_TRUE(file.SelectField("Model"));
  // Model is still selected at this point, and Close succeeds without a LeaveField first.
  EXPECT_TRUE(file.Close());
}

INSTANTIATE_TEST_SUITE_P(Forms, KFbxFieldFileReadRoundTrip,
                         ::testing::Values(RoundTrip{true, false}, RoundTrip{true, true}, RoundTrip{false, false}));

// Offset of the record named name (its end-offset word).
size_t RecordAt(const KitBytes& bytes, const std::string& name) {
  std::string text(bytes.begin(), bytes.end());
  // In a binary record the name follows a byte holding its length, so Model is searched for as the
  // byte 5 and then the five letters. That prefix keeps the string value Model::Cube from
  // matching. The length byte comes after three 4-byte words, hence the step back of 12 to the
  // record's start.
  std::string key = std::string(1, char(name.size())) + name;
  size_t at = text.find(key);
  EXPECT_NE(at, std::string::npos) << name;
  return at - 12;
}

// Stores the value lowest byte first, so 0xfffffff0 becomes f0 ff ff ff. It overwrites four
// existing bytes and never resizes, which keeps other record offsets valid. The caller must make
// sure that at + 3 is inside the buffer.
void PutWord(KitBytes& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i)
    bytes[at + size_t(i)] = (unsigned char)(value >> (8 * i));
}

// Both file kinds: an occurrence answers its values' count, type codes
// ('S' out of range) and raw bytes, and where its block starts; a child scope made there
// reads the block with its creator as parent, and goes with DestroyChildScope
// or Rewind.
TEST(KFbxFieldFileRead, ScopeReadsABlockThroughAChildScopeOfItsOccurrence) {
  KitBytes binary;
  KitEmit(binary, KitField("Obj").Int(4).Bytes('S', "name").Child(KitField("Inner").Int(7)));
  KitNullRecord(binary);
  const std::string ascii = "Obj: *3, \"bmFtZQ==\" {\n  Inner: 7\n}\n";
  struct Case {
    const unsigned char* data;
    int64_t size;
    bool binary;
    std::string codes;
  } cases[] = {{binary.data(), int64_t(binary.size()), true, "IS"},
               {reinterpret_cast<const unsigned char*>(ascii.data()), int64_t(ascii.size()), false, "aS"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.binary ? "binary" : "ascii");
    // The scope works on the caller's memory, from position 0 up to the full size. ReadBlock has
    // to run before fields can be looked up.
    KFbxFieldScope scope(c.data, c.size, 0, c.size, c.binary, false);
    ASSERT_TRUE(scope.ReadBlock()) << scope.GetFault();
    int index = -1;
    KFbxFieldRecord* record = scope.FindField("Obj", index);
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(scope.GetFieldCount(), 1);
    const KFbxFieldInstance& instance = *record->GetReadInstance();
    ASSERT_EQ(instance.GetValueCount(), 2);
    EXPECT_EQ(std::string({instance.GetValueType(0), instance.GetValueType(1)}), c.codes);
    EXPECT_EQ(instance.GetValueType(2), 'S');
    EXPECT_EQ(instance.GetValueType(-1), 'S');
    int length = -1;
    const void* raw = record->GetReadInstance()->GetRaw(1, false, length);
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(raw), size_t(length)), "name");
    EXPECT_EQ(record->GetReadInstance()->GetRaw(2, false, length), nullptr);
    // length still held 4 from the successful call, so the 0 proves that a failed GetRaw resets
    // it.
    EXPECT_EQ(length, 0);
    ASSERT_GT(instance.GetChildPosition(), 0);
    EXPECT_EQ(scope.GetParent(), nullptr);

    // The child covers the bytes from where the block starts to where this occurrence ends. The
    // parent owns it, so the child pointer must not be used once DestroyChildScope or Rewind has
    // run.
    KFbxFieldScope* child = scope.CreateChildScope(instance.GetChildPosition(), instance.end);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->GetParent(), &scope);
    EXPECT_EQ(scope.GetChild(), child);
    ASSERT_TRUE(child->ReadBlock()) << child->GetFault();
    ASSERT_EQ(child->GetFieldCount(), 1);
    EXPECT_STREQ(child->GetFieldName(0), "Inner");
    // Inner holds a value but no block, which is reported as position -1 and not as 0.
    EXPECT_EQ(child->GetField(0)->GetReadInstance()->GetChildPosition(), -1);
    scope.DestroyChildScope();
    EXPECT_EQ(scope.GetChild(), nullptr);
    scope.CreateChildScope(instance.GetChildPosition(), instance.end);
    scope.Rewind();
    EXPECT_EQ(scope.GetChild(), nullptr);
  }
}

// The first field of a level, found by exact name when it has a block: the
// level then starts at that block; binary files report the offset after the
// field (and after a null record that follows it).
TEST(KFbxFieldFileRead, NamedBlockIsTheFirstFieldWithItsBlock) {
  KitBytes alone, followed, plain;
  KitEmit(alone, KitField("Head").Child(KitField("Version").Int(7)));
  KitNullRecord(alone);
  KitEmit(followed, KitField("Head").Child(KitField("Version").Int(7)));
  // Taken before Next is appended, so it is the offset just behind Head. In the other file a null
  // record follows Head and is skipped as well, which makes the expected position the whole size.
  const size_t headEnd = followed.size();
  KitEmit(followed, KitField("Next").Int(1));
  KitNullRecord(followed);
  KitEmit(plain, KitField("Head").Int(7));
  KitNullRecord(plain);
  struct Case {
    const KitBytes* bytes;
    const char* name;
    bool found;
    int64_t position;
  } cases[] = {{&alone, "Head", true, int64_t(alone.size())},
               {&followed, "Head", true, int64_t(headEnd)},
               {&alone, "head", false, -1},
               {&alone, "Version", false, -1},
               {&plain, "Head", false, -1}};
  for (const Case& c : cases) {
    KFbxFieldScope scope(c.bytes->data(), int64_t(c.bytes->size()), 0, int64_t(c.bytes->size()), true, false);
    int64_t position = -1;
    EXPECT_EQ(scope.FindNamedBlock(c.name, position), c.found) << c.name;
    EXPECT_EQ(position, c.position) << c.name;
    if (!c.found) continue;
    // After a successful search the scope no longer starts at the top level, so ReadBlock collects
    // the fields inside Head and the first name is Version.
    ASSERT_TRUE(scope.ReadBlock()) << scope.GetFault();
    EXPECT_STREQ(scope.GetFieldName(0), "Version");
  }

  // Only the first text qualifies. In the second Head has a block but is not the first field, and
  // in the third Head is first but the block belongs to Next.
  const std::string heads[] = {"Head:  {\n  Version: 7\n}\nNext: 1\n", "Other: 1\nHead:  {\n}\n",
                               "Head: 1\nNext:  {\n}\n"};
  const bool found[] = {true, false, false};
  for (size_t i = 0; i < 3; ++i) {
    const std::string& text = heads[i];
    KFbxFieldScope scope(reinterpret_cast<const unsigned char*>(text.data()), int64_t(text.size()), 0,
                         int64_t(text.size()), false, false);
    int64_t position = -1;
    EXPECT_EQ(scope.FindNamedBlock("Head", position), found[i]) << text;
    // The ASCII form reports no offset even when the block is found, so callers cannot take -1 as
    // a sign of failure and must use the return value.
    EXPECT_EQ(position, -1);
  }
}

// A level's names are indexed in case-ignoring sorted order (found by binary
// search, Model and model in one record); the order of their first
// occurrences in the file is kept beside it.
TEST(KFbxFieldFileRead, ScopeNamesAreSortedIgnoringCaseBesideTheirFileOrder) {
  // Five lines make four records, since model joins Model. A plain byte comparison would sort the
  // capitals first, as Model, Zeta, alpha, beta, and the binary search would then miss names.
  const std::string text = "Zeta: 1\nalpha: 2\nModel: 3\nbeta: 4\nmodel: 5\n";
  KFbxFieldScope scope(reinterpret_cast<const unsigned char*>(text.data()), int64_t(text.size()), 0,
                       int64_t(text.size()), false, false);
  ASSERT_TRUE(scope.ReadBlock()) << scope.GetFault();
  ASSERT_EQ(scope.GetFieldCount(), 4);
  std::vector<std::string> sorted, file;
  for (int i = 0; i < scope.GetFieldCount(); ++i) {
    sorted.push_back(scope.GetFieldName(i));
    file.push_back(scope.FileFieldAt(i)->name);
  }
  EXPECT_EQ(sorted, (std::vector<std::string>{"alpha", "beta", "Model", "Zeta"}));
  EXPECT_EQ(file, (std::vector<std::string>{"Zeta", "alpha", "Model", "beta"}));
  EXPECT_EQ(scope.GetField(4), nullptr);
  EXPECT_STREQ(scope.GetFieldName(4), "");
  EXPECT_EQ(scope.FileFieldAt(-1), nullptr);
  for (const char* name : {"Model", "model", "MODEL"}) {
    int index = -1;
    KFbxFieldRecord* record = scope.FindField(name, index);
    ASSERT_NE(record, nullptr) << name;
    // The record keeps the spelling of its first occurrence, whichever spelling is asked for.
    EXPECT_EQ(record->name, "Model");
    EXPECT_EQ(index, 2);
    ASSERT_EQ(record->GetInstanceCount(), 2);
    // The read occurrence starts at the first, the fill occurrence is the last.
    EXPECT_EQ(record->GetReadInstance(), &record->instances[0]);
    EXPECT_EQ(record->GetFillInstance(), &record->instances[1]);
    EXPECT_STREQ(record->GetFillInstance()->Token(0), "5");
    // Two steps go past both occurrences, after which there is no read occurrence. The index is
    // set back to 0 because the next spelling in the loop finds this same record and expects it at
    // its first occurrence.
    record->NextInstance();
    record->NextInstance();
    EXPECT_EQ(record->GetReadInstance(), nullptr);
    record->SetReadIndex(0);
  }
  // These misses land before the first name, between beta and Model, and behind Zeta, and Zeta2
  // merely begins with a known name. The index starts at 7 to show that a miss sets it to -1.
  for (const char* name : {"", "aaa", "gamma", "zz", "Zeta2"}) {
    int index = 7;
    EXPECT_EQ(scope.FindField(name, index), nullptr) << name;
    EXPECT_EQ(index, -1);
  }
  int index = -1;
  EXPECT_EQ(scope.FindField("ZETA", index), scope.GetField(3));
  EXPECT_EQ(index, 3);
  EXPECT_EQ(scope.GetCurrentField(), nullptr);
  scope.SetCurrentField(2);
  ASSERT_NE(scope.GetCurrentField(), nullptr);
  EXPECT_EQ(scope.GetCurrentField()->name, "Model");
  // Index 4 is one past the last field and leaves no current field, where the call before it had
  // selected Model.
  scope.SetCurrentField(4);
  EXPECT_EQ(scope.GetCurrentField(), nullptr);
  scope.SetCurrentField(0);
  scope.Rewind();
  EXPECT_EQ(scope.GetCurrentField(), nullptr);
}

TEST(KFbxFieldFileRead, DamagedBinaryStructureIsRefused) {
  const KitBytes good = KitReadFile(WriteSample("damaged", true, true));
  // Offsets are found once in the undamaged bytes. They also hold for the copies below, because
  // those edits overwrite bytes without moving any.
  const size_t model = RecordAt(good, "Model");
  const size_t inner = RecordAt(good, "Inner");
  struct Case {
    const char* what;
    KitBytes bytes;
    int code;
  };
  std::vector<Case> cases;
  // A cut inside the signature or the version is damage too, not an unknown format.
  for (size_t cut : {size_t(10), size_t(26), size_t(40), good.size() / 2, model + 20})
    cases.push_back({"truncated", KitBytes(good.begin(), good.begin() + long(cut)), KFbxFieldFile::eFileCorrupted});
  KitBytes past = good;
  PutWord(past, model, 0xfffffff0u);
  cases.push_back({"end offset past the file", past, KFbxFieldFile::eFileCorrupted});
  KitBytes back = good;
  PutWord(back, model, uint32_t(model));  // points at its own start
  cases.push_back({"end offset going back", back, KFbxFieldFile::eFileCorrupted});
  KitBytes length = good;
  // The third word of a record, 8 bytes in, gives the length of its value list, which has to fit
  // before the record's end offset.
  PutWord(length, model + 8, 0x7fffffffu);
  cases.push_back({"property list past the record", length, KFbxFieldFile::eFileCorrupted});
  KitBytes code = good;
  // Skips three words and the name length byte, 13 in all, then the six letters of Values, and
  // lands on the type code of the first value. Open refuses the file even though no value has been
  // asked for.
  code[RecordAt(good, "Values") + 13 + 6] = 'Q';
  cases.push_back({"unknown value code", code, KFbxFieldFile::eFileCorrupted});

  std::string folder = KitScratchFolder("damagedcases");
  for (const Case& c : cases) {
    std::string path = folder + "/case.fbx";
    KitWriteFile(path, c.bytes);
    KFbxFieldFile file;
    file.SetArraysAllowed(true);
    EXPECT_FALSE(file.Open(path.c_str())) << c.what;
    EXPECT_EQ(file.GetLastErrorCode(), c.code) << c.what;
  }

  // A nested level that loops back on itself is found when entered.
  KitBytes loop = good;
  PutWord(loop, RecordAt(good, "When"), uint32_t(inner));
  std::string path = folder + "/loop.fbx";
  KitWriteFile(path, loop);
  KFbxFieldFile file;
  file.SetArraysAllowed(true);
  // Open and entering Model both succeed because the changed word sits inside Inner's block, and a
  // level is only checked when it is read. Code that walks a file therefore has to check each
  // EnterBlock, not just Open.
  ASSERT_TRUE(file.Open(path.c_str()));
  ASSERT_TRUE(file.SelectField("Model") && file.EnterBlock());
  ASSERT_TRUE(file.SelectField("Inner"));
  EXPECT_FALSE(file.EnterBlock());
  EXPECT_EQ(file.GetLastErrorCode(), KFbxFieldFile::eFileCorrupted);
}

// A damaged array does not stop the file from opening. Its read returns a non-null pointer with
// count 0 and moves past the value, unlike a read of the wrong element type, which stays in place.
TEST(KFbxFieldFileRead, DamagedArraysReadAsEmpty) {
  struct Case {
    const char* what;
    uint32_t count;
    uint32_t encoding;
    std::string data;
  };
  // The explicit length keeps the zero bytes. Built from the literal alone, the string would end
  // after its first byte.
  const std::string four("\x01\x00\x00\x00", 4);
  // The counts are chosen against the data length. 0x7fffffff integers would need about 8 GB from
  // 8 bytes of input. 0x40000000 times 4 is exactly 2^32, which turns into 0 in 32-bit arithmetic.
  // Two raw integers need 8 bytes, and four holds only 4.
  const Case cases[] = {
      {"huge count, tiny zlib data", 0x7fffffffu, 1, std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8)},
      {"huge count, raw", 0x40000000u, 0, four},
      {"bad zlib data", 1, 1, std::string("\x78\x9c\xff\xff\xff\xff", 6)},
      // Two ints in a stored zlib block, claimed as one.
      {"zlib data longer than the count", 1, 1,
       std::string("\x78\x01\x01\x08\x00\xf7\xff\x01\x00\x00\x00\x02\x00\x00\x00\x00\x18\x00\x04", 19)},
      {"raw length not count x width", 2, 0, four},
      {"unknown encoding", 1, 2, four},
  };
  std::string folder = KitScratchFolder("arraycases");
  for (const Case& c : cases) {
    const std::string data = c.data;
    KitBytes bytes;
    KitAppend(bytes, "Morvent FBX Binary  \0\x1a\0", 23);
    KitAppendLE(bytes, 7200, 4);
    KitRecord record = KitField("A");
    // An array value is its type code, the element count, the encoding and the byte length, each
    // of the three a 4-byte word, followed by the data. These bytes go straight into the record's
    // value list, so its value count has to be set by hand.
    record.values.push_back('i');
    KitAppendLE(record.values, c.count, 4);
    KitAppendLE(record.values, c.encoding, 4);
    KitAppendLE(record.values, data.size(), 4);
    KitAppend(record.values, data.data(), data.size());
    record.count = 1;
    record.Int(9);
    KitEmit(bytes, record);
    KitNullRecord(bytes);
    std::string path = folder + "/array.fbx";
    KitWriteFile(path, bytes);
    KFbxFieldFile file;
    file.SetArraysAllowed(true);
    ASSERT_TRUE(file.Open(path.c_str())) << c.what;
    ASSERT_TRUE(file.SelectField("A"));
    int count = -1;
    EXPECT_NE(file.ReadIntArray(count), nullptr) << c.what;
    EXPECT_EQ(count, 0) << c.what;
    EXPECT_EQ(file.ReadInt(), 9) << c.what;  // the array value was passed
  }
}

TEST(KFbxFieldFileRead, DamagedAsciiIsRefused) {
  const char* header = "; FBX 7.2.0 project file\n";
  // Each body leaves something unbalanced: a string without its closing quote, a block without its
  // closing brace, a brace that closes nothing, and an array block that is cut off. Open already
  // reports these.
  const char* bodies[] = {
      "A: \"open string\n",
      "A: 1 {\n B: 2\n",
      "}\n",
      "A: *3 {\n a: 1,2\n",
  };
  std::string folder = KitScratchFolder("asciicases");
  for (const char* body : bodies) {
    std::string path = folder + "/a.fbx";
    std::string text = std::string(header) + body;
    KitWriteFile(path, KitBytes(text.begin(), text.end()));
    KFbxFieldFile file;
    file.SetArraysAllowed(true);
    EXPECT_FALSE(file.Open(path.c_str())) << body;
    EXPECT_EQ(file.GetLastErrorCode(), KFbxFieldFile::eFileCorrupted) << body;
  }
  // An array whose block holds fewer values than its count reads as empty.
  std::string path = folder + "/b.fbx";
  // Here the braces balance, so the file opens and the shortage only shows when the array is read.
  // Three values are promised and two are present, and the two are not handed out as a partial
  // result.
  std::string text = std::string(header) + "A: *3 {\n a: 1,2\n}\n";
  KitWriteFile(path, KitBytes(text.begin(), text.end()));
  KFbxFieldFile file;
  file.SetArraysAllowed(true);
  ASSERT_TRUE(file.Open(path.c_str()));
  ASSERT_TRUE(file.SelectField("A"));
  int count = -1;
  file.ReadIntArray(count);
  EXPECT_EQ(count, 0);
}

// ASCII values as the readers take them: escapes undone, empty quoted
// strings kept, numbers converted in one pass or one by one, each array of a
// field reading its own block, and a long list kept whole.
TEST(KFbxFieldFileRead, AsciiValuesReadAsWritten) {
  std::string longList;
  std::vector<double> longValues;
  // Steps of 0.125 need at most three decimals, so the six that to_string prints lose nothing and
  // the values can be compared for equality. A line break after every 50th value follows a comma,
  // and the list has to carry on across it.
  for (int i = 0; i < 20000; ++i) {
    longValues.push_back(i * 0.125 - 1000.0);
    longList += std::to_string(longValues.back()) + (i + 1 < 20000 ? "," : "") + (i % 50 == 49 ? "\n\t" : "");
  }
  const std::string text = std::string("; FBX 7.2.0 project file\n") +
                           "Texts: \"a&quot;b&lf;\",\"\",plain,Y\n"
                           "Reals: -0,1e-310,2.5,-7,+3,4294967295\n"
                           "Small: 1e-40,1e-30\n"
                           "Ints: -7,+3,4294967295,12\n"
                           "Arrays: *2 {\n a: 1,2\n} , *3 {\n a: 4,5,6\n}\n"
                           "TinyArrays: *3 {\n a: 1e-40,1e-310,0.5\n} , *2 {\n a: 1e-310,1e-300\n}\n"
                           "Raw: \"aGVsbG8=\"\n"
                           "Long: " +
                           longList + "\n";
  const std::string path = KitScratchFolder("asciivalues") + "/v.fbx";
  KitWriteFile(path, KitBytes(text.begin(), text.end()));
  KFbxFieldFile file;
  file.SetArraysAllowed(true);
  ASSERT_TRUE(file.Open(path.c_str())) << file.GetLastErrorText();

  ASSERT_TRUE(file.SelectField("Texts"));
  EXPECT_EQ(file.GetFieldValueCount(), 4);
  EXPECT_STREQ(file.ReadString().Text(), "a\"b\n");
  EXPECT_STREQ(file.ReadString().Text(), "");
  EXPECT_STREQ(file.ReadString().Text(), "plain");
  EXPECT_EQ(file.ReadChar(), 'Y');
  file.LeaveField();

  ASSERT_TRUE(file.SelectField("Reals"));
  // This comparison accepts -0 as 0, so the sign is checked in the second pass. The remaining five
  // values are then converted in one call, where 1e-310, below the smallest normal double of about
  // 2.2e-308, becomes 0.
  EXPECT_EQ(file.ReadDouble(), 0.0);
  std::vector<double> reals;
  file.ReadRemainingDoubles(reals);
  EXPECT_EQ(reals, (std::vector<double>{0.0, 2.5, -7.0, 3.0, 4294967295.0}));
  file.LeaveField();
  // Leaving the field used up its only occurrence. Rewinding makes it selectable again, and this
  // time all six values go through the one-pass conversion.
  file.RewindScope();
  ASSERT_TRUE(file.SelectField("Reals"));
  reals.clear();
  file.ReadRemainingDoubles(reals);
  ASSERT_EQ(reals.size(), 6u);
  EXPECT_TRUE(std::signbit(reals[0]));  // -0 keeps its sign
  file.LeaveField();

  // Below the smallest normal of the width read reads 0.
  ASSERT_TRUE(file.SelectField("Small"));
  // 1e-40 is below the smallest normal float, about 1.2e-38, although a double could hold it.
  // 1e-30 is above the limit and keeps its value.
  EXPECT_EQ(file.ReadFloat(), 0.0f);
  EXPECT_EQ(file.ReadFloat(), 1e-30f);
  file.LeaveField();

  ASSERT_TRUE(file.SelectField("Ints"));
  std::vector<int32_t> ints;
  file.ReadRemainingInts(ints);
  // 4294967295 does not fit a signed 32-bit integer and comes back as -1, the same 32 bits. A
  // leading plus sign is accepted.
  EXPECT_EQ(ints, (std::vector<int32_t>{-7, 3, -1, 12}));
  file.LeaveField();

  ASSERT_TRUE(file.SelectField("Arrays"));
  // Peeking does not use the value up, so the read that follows still gets the first array.
  EXPECT_EQ(file.PeekValueType(), 'a');
  int count = 0;
  const int32_t* first = file.ReadIntArray(count);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(std::vector<int32_t>(first, first + count), (std::vector<int32_t>{1, 2}));
  const int32_t* second = file.ReadIntArray(count);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(std::vector<int32_t>(second, second + count), (std::vector<int32_t>{4, 5, 6}));
  file.LeaveField();

  // Array elements below the smallest normal of their width read 0 too.
  ASSERT_TRUE(file.SelectField("TinyArrays"));
  const float* floats = file.ReadFloatArray(count);
  ASSERT_EQ(count, 3);
  // The limit depends on the type asked for: 1e-40 and 1e-310 are both too small for a float,
  // while in the double array 1e-310 becomes 0 and 1e-300 survives.
  EXPECT_EQ(std::vector<float>(floats, floats + count), (std::vector<float>{0.0f, 0.0f, 0.5f}));
  const double* doubles = file.ReadDoubleArray(count);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(std::vector<double>(doubles, doubles + count), (std::vector<double>{0.0, 1e-300}));
  file.LeaveField();

  int size = 0;
  const void* raw = file.ReadRawField("Raw", size);
  ASSERT_EQ(size, 5);
  EXPECT_EQ(std::string(static_cast<const char*>(raw), 5), "hello");

  ASSERT_TRUE(file.SelectField("Long"));
  std::vector<double> longRead;
  file.ReadRemainingDoubles(longRead);
  EXPECT_EQ(longRead, longValues);
  file.LeaveField();
}

// Reads every value of every field, descending into every block.
void Walk(KFbxFieldFile& file, int depth) {
  // The outer loop goes over the distinct names of the current level and the inner one over the
  // occurrences of each. A block is entered and left again before the next occurrence, so the
  // indices keep referring to the same level.
  for (int i = 0; i < file.GetScopeFieldCount(); ++i) {
    KString name = file.GetScopeFieldName(i);
    for (int k = 0; k < file.GetInstanceCountOf(name.Text()); ++k) {
      if (!file.SelectFieldByIndex(i, k)) continue;
      // The loop ends only when the cursor has passed the last value, so each round must move it.
      // The read is chosen by the peeked type code, and codes without a branch of their own go
      // through ReadInt64.
      while (file.GetRemainingValueCount() > 0) {
        int count = 0;
        char type = file.PeekValueType();
        if (type == 'S')
          file.ReadString();
        else if (type == 'R')
          file.ReadRaw(count);
        else if (type == 'a' || type == 'i')
          file.ReadIntArray(count);
        else if (type == 'd')
          file.ReadDoubleArray(count);
        else
          file.ReadInt64();
        // A refused array would leave the cursor in place and repeat this round forever, so an
        // unchanged type code triggers one plain read to step over it. A second array of the same
        // type directly behind the first is passed in the same way.
        if (type == 'a' || type == 'i' || type == 'd')
          if (file.GetRemainingValueCount() > 0 && file.PeekValueType() == type)
            file.ReadDouble();  // skip a refused array
      }
      // The depth limit bounds the recursion, since changed bytes can produce nesting that the
      // sample never had.
      if (file.HasBlock() && depth < 300) {
        if (file.EnterBlock()) Walk(file, depth + 1);
        file.LeaveBlock();
      }
    }
  }
}

// Changed files may still open, so the results of reading them are not checked. The only assertion
// is that a refused file leaves an error code of 0 or above, as opposed to the -1 that stands for
// no error.
TEST(KFbxFieldFileRead, MutatedFilesNeverCrash) {
  std::string folder = KitScratchFolder("mutations");
  for (bool binary : {true, false}) {
    const KitBytes good = KitReadFile(WriteSample(binary ? "mutbin" : "mutascii", binary, true));
    // Fixed seeds make a run repeat the same edits, so a failing round can be reproduced. Adding
    // or removing a call to random changes all the edits after it.
    std::mt19937 random(binary ? 1234u : 5678u);
    for (int round = 0; round < 200; ++round) {
      KitBytes bytes = good;
      int edits = 1 + int(random() % 8);
      for (int e = 0; e < edits; ++e) {
        size_t at = random() % bytes.size();
        switch (random() % 3) {
          case 0: bytes[at] = (unsigned char)random(); break;
          case 1: bytes[at] ^= (unsigned char)(1u << (random() % 8)); break;
          // Cuts the file at the chosen offset but keeps at least one byte, because the next edit
          // takes its offset modulo the size and an empty buffer would mean dividing by zero.
          default: bytes.resize(std::max<size_t>(at, 1)); break;
        }
      }
      std::string path = folder + "/m.fbx";
      KitWriteFile(path, bytes);
      KFbxFieldFile file;
      file.SetArraysAllowed(true);
      KFbxFileHeaderRecord header;
      if (file.Open(path.c_str(), &header))
        Walk(file, 0);
      else
        EXPECT_GE(file.GetLastErrorCode(), 0);
    }
  }
}

}  // namespace

namespace {

// Times in a binary file: an 'L' value counts ticks, every other value
// seconds (an 'I' value whole seconds); the three- and four-value field
// readers take the defaults for an absent field.
TEST(KFbxFieldFileRead, BinaryTimesAndFixedSizeFieldReaders) {
  const std::string path = KitScratchFolder("readtimes") + "/times.fbx";
  {
    // The writer lives in its own block and is closed before the reader below opens the same path.
    KFbxFieldFile file;
    EXPECT_TRUE(file.Create(path.c_str(), nullptr, true, false, nullptr));
    file.BeginField("Times");
    file.WriteInt(2);
    file.WriteInt64(46186158000LL / 2);
    file.WriteDouble(1.5);
    file.EndField();
    // Twice: each field reader takes one occurrence.
    for (int i = 0; i < 2; ++i) {
      file.BeginField("Triple");
      for (double v : {1.0, 2.0, 3.0})
        file.WriteDouble(v);
      file.EndField();
    }
    EXPECT_TRUE(file.Close());
  }
  KFbxFieldFile file;
  file.SetArraysAllowed(true);
  ASSERT_TRUE(file.Open(path.c_str())) << file.GetLastErrorText();
  ASSERT_TRUE(file.SelectField("Times"));
  // The integer 2 is read as two seconds, the 64-bit value as a plain tick count, here half a
  // second, and 1.5 as seconds again, which gives 69279237000 ticks. The stored type alone
  // decides, so writing a tick count as a double would change its meaning.
  EXPECT_EQ(file.ReadTime().Get(), 46186158000LL * 2);
  EXPECT_EQ(file.ReadTime().Get(), 46186158000LL / 2);
  EXPECT_EQ(file.ReadTime().Get(), 46186158000LL * 3 / 2);
  file.LeaveField();
  float floats[3] = {};
  const float noFloats[3] = {-1.0f, -2.0f, -3.0f};
  // The values were stored as doubles and are narrowed to float here. This call takes the first
  // Triple and the double version below takes the second. With only one written, the second call
  // would return its negative defaults.
  file.ReadFloat3Field("Triple", floats, noFloats);
  EXPECT_EQ(floats[1], 2.0f);
  double triple[3] = {};
  const double none[3] = {-1.0, -2.0, -3.0};
  file.ReadDouble3Field("Triple", triple, none);
  EXPECT_EQ(triple[2], 3.0);
  float four[4] = {};
  const float defaults[4] = {9.0f, 8.0f, 7.0f, 6.0f};
  file.ReadFloat4Field("Absent", four, defaults);
  EXPECT_EQ(four[3], 6.0f);
  double absent[4] = {};
  const double fallback[4] = {4.0, 3.0, 2.0, 1.0};
  file.ReadDouble4Field("Absent", absent, fallback);
  EXPECT_EQ(absent[0], 4.0);
}

}  // namespace
