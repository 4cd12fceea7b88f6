/*
 * Checks the binary form that KFbxFieldFile writes, chiefly by comparing whole files byte for byte
 * with images built from KitRecord trees. WriteSampleFields and SampleProps describe the same
 * fields from the two sides, so a change to one needs the same change in the other. An expected
 * image is built in file order: ExpectedFile gives the header and leading records, the test emits
 * its own records, and AppendFooter closes the section. Identity records and footer code derive
 * from the creation time, so each comparison takes the time stamp from the writer it is checking.
 */
#include "interchange/io/KFbxFieldFile.h"
#include "interchange/io/KFbxFileHeaderRecord.h"
#include "interchange/io/tests/KitFieldFileTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// The last sixteen bytes of each expected footer. They are constant, unlike the footer code, which
// depends on the time stamp.
const unsigned char kFooterMagic[16] = {0xf8, 0x5a, 0x8c, 0x6a, 0xde, 0xf5, 0xd9, 0x7e,
                                        0xec, 0xe9, 0x0c, 0xe3, 0x75, 0x8f, 0x29, 0x0b};

// Fields of every scalar type, nesting, an empty field and an empty block.
void WriteSampleFields(KFbxFieldFile& file) {
  file.BeginField("Props");
  // The value is written before the block is opened; the expected record likewise carries its
  // values ahead of its children.
  file.WriteInt(1);
  file.BeginBlock();
  file.WriteCharField("C", 'a');
  file.WriteByteField("Z", -5);
  file.WriteUByteField("UZ", 250);
  file.WriteShortField("Y", -300);
  file.WriteUShortField("UY", 65535);
  file.WriteIntField("I", -7);
  file.WriteUIntField("UI", 4000000000u);
  file.WriteBoolField("B", true);
  file.WriteInt64Field("L", -1234567890123LL);
  file.WriteUInt64Field("UL", 18446744073709551615ULL);
  file.WriteFloatField("F", 3.25f);
  file.WriteFloatField("F2", 100.0f);
  const double d3[3] = {0.0, 0.0, 1.0};
  file.WriteDouble3Field("D", d3);
  file.WriteDoubleField("Pi", 3.141592653589793);
  file.WriteDoubleField("Small", 1e-20);
  file.WriteStringField("S", "Model::Cube");
  file.WriteStringField("S2", "a::b::c");
  file.WriteStringField("Esc", "say \"hi\"\nbye");
  file.BeginField("Two");
  file.WriteString("a");
  file.WriteString("b");
  file.EndField();
  file.WriteRawField("R", "abc", 3);
  file.WriteTimeField("T", KTime(KTime::kOneSecond));
  file.WriteIntField("My Field", 1);
  // The quotes around the name are not stored: the expected record is called Quoted, without them.
  file.BeginField("\"Quoted\"");
  file.EndField();
  file.EndBlock();
  file.EndField();
  // Neither a value nor a block, so this record is just its header and name. EmptyBlock below
  // differs from it by the null record that its opened block leaves behind.
  file.BeginField("Empty");
  file.EndField();
  file.BeginField("EmptyBlock");
  file.BeginBlock();
  file.EndBlock();
  file.EndField();
}

// Children are listed in the order of the write calls, because the comparison is by position in
// the file. The letter given to Scalar is the stored type and the last number its width in bytes.
KitRecord SampleProps() {
  KitRecord props = KitField("Props").Int(1);
  props.Child(KitField("C").Scalar('C', 'a', 1));
  // The cast gives the stored bit pattern: -5 in one byte is 251. In the same way -300 in two
  // bytes, for Y below, is 65236.
  props.Child(KitField("Z").Scalar('Z', uint8_t(-5), 1));
  props.Child(KitField("UZ").Scalar('Z', 250, 1));
  props.Child(KitField("Y").Scalar('Y', uint16_t(-300), 2));
  props.Child(KitField("UY").Scalar('Y', 65535, 2));
  props.Child(KitField("I").Int(-7));
  props.Child(KitField("UI").Scalar('I', 4000000000u, 4));
  // A bool has no letter of its own in this expectation; true is stored as the int 1.
  props.Child(KitField("B").Int(1));
  props.Child(KitField("L").Int64(-1234567890123LL));
  props.Child(KitField("UL").Scalar('L', 18446744073709551615ULL, 8));
  props.Child(KitField("F").Float(3.25f));
  props.Child(KitField("F2").Float(100.0f));
  // The three doubles are three separate values of one field, not an array value.
  props.Child(KitField("D").Double(0).Double(0).Double(1));
  props.Child(KitField("Pi").Double(3.141592653589793));
  props.Child(KitField("Small").Double(1e-20));
  // In the binary form a text with "::" is turned around: the part after the separator comes
  // first, then the bytes 00 01, then the part before it. Model::Cube becomes 4 + 2 + 5 = 11
  // bytes. The length is passed explicitly because the text contains a zero byte.
  props.Child(KitField("S").Bytes('S', std::string("Cube\0\x01Model", 11)));
  // The split is at the first "::", so a::b::c gives b::c, 00 01, a, which is 4 + 2 + 1 = 7 bytes.
  // The literal is broken after \x01 because the escape would otherwise take in the following a as
  // another hex digit.
  props.Child(KitField("S2").Bytes('S', std::string("b::c\0\x01"
                                                    "a",
                                                    7)));
  // Quotes and line breaks are stored unchanged, as the length prefix makes escaping unnecessary.
  props.Child(KitField("Esc").Bytes('S', "say \"hi\"\nbye"));
  props.Child(KitField("Two").Bytes('S', "a").Bytes('S', "b"));
  props.Child(KitField("R").Bytes('R', "abc"));
  // A time is stored as its 64-bit count of ticks, here the count for one second.
  props.Child(KitField("T").Int64(KTime::kOneSecond));
  props.Child(KitField("My Field").Int(1));
  props.Child(KitField("Quoted"));
  return props;
}

// Adds the three records that identify a file, in their fixed order. They follow the header
// extension in the first section and open the appended section, so both expectations use this
// helper.
void AppendIdentity(KitBytes& out, const KFbxTimeStamp& stamp) {
  unsigned char fileId[16];
  KFbxMakeFileId(stamp, fileId);
  // The formatted time takes 23 characters with a four-digit year, plus the terminating zero.
  char creation[32];
  std::snprintf(creation, sizeof(creation), "%04d-%02d-%02d %02d:%02d:%02d:%03d", stamp.year, stamp.month, stamp.day,
                stamp.hour, stamp.minute, stamp.second, stamp.millisecond);
  KitEmit(out, KitField("FileId").Bytes('R', std::string(reinterpret_cast<char*>(fileId), 16)));
  KitEmit(out, KitField("CreationTime").Bytes('S', creation));
  KitEmit(out, KitField("Creator").Bytes('S', KFbxGetCreatorText(true).Text()));
}

// The two versions differ on purpose. headerVersion goes into the binary header word and version
// into the FBXVersion field; a request for 5800 stores 3000 in the first and 5800 in the second.
KitBytes ExpectedFile(const KFbxTimeStamp& stamp, int headerVersion, int version) {
  KitBytes out;
  // Twenty characters, three marker bytes and a four-byte version make 27 bytes, so the first
  // record starts at offset 27.
  KitAppend(out, "Morvent FBX Binary  ", 20);
  out.push_back(0x00);
  out.push_back(0x1A);
  out.push_back(0x00);
  KitAppendLE(out, uint32_t(headerVersion), 4);

  KitRecord stampBlock = KitField("CreationTimeStamp");
  // Paired by index with the names below. The leading 1000 is the Version of the stamp block
  // itself, not part of the time.
  const int parts[8] = {1000,       stamp.year,   stamp.month,  stamp.day,
                        stamp.hour, stamp.minute, stamp.second, stamp.millisecond};
  const char* names[8] = {"Version", "Year", "Month", "Day", "Hour", "Minute", "Second", "Millisecond"};
  for (int i = 0; i < 8; ++i)
    stampBlock.Child(KitField(names[i]).Int(parts[i]));
  KitRecord extension = KitField("FBXHeaderExtension");
  extension.Child(KitField("FBXHeaderVersion").Int(1003));
  extension.Child(KitField("FBXVersion").Int(version));
  extension.Child(KitField("EncryptionType").Int(0));
  extension.Child(stampBlock);
  extension.Child(KitField("Creator").Bytes('S', KFbxGetCreatorText(false).Text()));
  KitEmit(out, extension);

  AppendIdentity(out, stamp);
  return out;
}

// The null record ends the list of top-level fields and has to come before the code. sectionStart
// is the offset of an appended section; 0 stands for the first section, whose length word is
// written as 0.
void AppendFooter(KitBytes& out, const KFbxTimeStamp& stamp, int version, size_t sectionStart = 0) {
  KitNullRecord(out);
  unsigned char code[16];
  KFbxMakeFooterCode(stamp, code);
  KitAppend(out, code, 16);
  // Gives 1 to 16 bytes, never 0: a size of 35 gets 13, while a size of 32 gets a full 16. The
  // size is that of the whole file so far, including earlier sections.
  size_t padding = 16 - out.size() % 16;
  out.insert(out.end(), padding, 0);
  // The length is taken after the padding and before this word. A section that starts at 1024 and
  // is padded to 1216 stores 192.
  KitAppendLE(out, sectionStart == 0 ? 0 : out.size() - sectionStart, 4);
  KitAppendLE(out, uint32_t(version), 4);
  out.insert(out.end(), 120, 0);
  KitAppend(out, kFooterMagic, 16);
}

TEST(KFbxFieldFileBinary, WritesTheContainerByteForByte) {
  std::string path = KitScratchFolder("binary") + "/sample.fbx";
  KFbxFieldFile file;
  ASSERT_TRUE(file.Create(path.c_str(), nullptr, true, false, nullptr));
  // Taken from the writer because a clock read here could differ by a millisecond, which would
  // change FileId, CreationTime and the footer code.
  KFbxTimeStamp stamp = file.GetTimeStamp();
  WriteSampleFields(file);
  EXPECT_EQ(file.GetLastErrorCode(), -1) << file.GetLastErrorText();
  ASSERT_TRUE(file.Close());

  KitBytes expected = ExpectedFile(stamp, 7200, 7200);
  KitEmit(expected, SampleProps());
  KitEmit(expected, KitField("Empty"));
  KitRecord emptyBlock = KitField("EmptyBlock");
  // With no children to imply it, the flag is what makes KitEmit write the lone null record of an
  // empty block.
  emptyBlock.block = true;
  KitEmit(expected, emptyBlock);
  AppendFooter(expected, stamp, 7200);

  KitBytes actual = KitReadFile(path);
  // Sizes are compared first, so the loop can index both buffers and report the first differing
  // byte.
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i)
    ASSERT_EQ(int(actual[i]), int(expected[i])) << "first difference at byte " << i;
  // The footer pads to a multiple of 16 and then adds 4 + 4 + 120 + 16 = 144 bytes, itself a
  // multiple of 16.
  EXPECT_EQ(actual.size() % 16, 0u);
}

// Works out offsets by hand instead of through KitEmit, so a mistake in the shared record builder
// cannot hide one in the writer.
TEST(KFbxFieldFileBinary, RecordLayoutDetails) {
  std::string path = KitScratchFolder("layout") + "/layout.fbx";
  KFbxFieldFile file;
  ASSERT_TRUE(file.Create(path.c_str(), nullptr, true, false, nullptr));
  file.BeginField("A");
  file.WriteString("Model::Cube");
  file.EndField();
  file.BeginField("B");
  file.BeginBlock();
  file.EndBlock();
  file.EndField();
  ASSERT_TRUE(file.Close());
  KitBytes bytes = KitReadFile(path);
  std::string text(bytes.begin(), bytes.end());
  // A: header, name, then 'S', length 11, Cube 00 01 Model.
  size_t a =
      text.find(std::string("\x01"
                            "A"
                            "S\x0b\0\0\0Cube\0\x01Model",
                            18));
  ASSERT_NE(a, std::string::npos);
  // The match begins at the name length byte. Three four-byte words come before it: end offset,
  // number of values and size of the values in bytes.
  size_t aStart = a - 12;
  // Little-endian. The top byte is widened to unsigned before the shift so that it cannot land in
  // the sign bit of an int.
  uint32_t aEnd = bytes[aStart] | bytes[aStart + 1] << 8 | bytes[aStart + 2] << 16 | uint32_t(bytes[aStart + 3]) << 24;
  // 13 bytes of words and name length, 1 byte of name, then 16 bytes of value: the letter, a
  // four-byte length and 11 characters.
  EXPECT_EQ(aEnd, aStart + 13 + 1 + 16);  // the next sibling starts here
  EXPECT_EQ(bytes[aStart + 4], 1);        // one value
  EXPECT_EQ(bytes[aStart + 8], 16);       // 'S' + length + 11 bytes
  // B's block is a lone null record, counted in B's end offset.
  size_t bStart = aEnd;
  EXPECT_EQ(bytes[bStart + 13], 'B');
  uint32_t bEnd = bytes[bStart] | bytes[bStart + 1] << 8 | bytes[bStart + 2] << 16 | uint32_t(bytes[bStart + 3]) << 24;
  // 14 bytes up to the end of the name plus the 13 zero bytes of the null record. B has no values,
  // so nothing lies between them.
  EXPECT_EQ(bEnd, bStart + 14 + 13);
  for (size_t i = bStart + 14; i < bEnd; ++i)
    EXPECT_EQ(bytes[i], 0) << i;
}

TEST(KFbxFieldFileBinary, VersionsAndPaths) {
  // Requests that are not stored as given move to another version: 7000 and 7099 become 7100,
  // while 6000 and 0 become 7200. 5800 is kept in the field but has 3000 in the header word.
  struct Case {
    int requested;
    int header;
    int stored;
  } cases[] = {{5800, 3000, 5800}, {6100, 6100, 6100}, {6000, 7200, 7200},
               {7099, 7100, 7100}, {7000, 7100, 7100}, {0, 7200, 7200}};
  std::string folder = KitScratchFolder("versions");
  for (const Case& c : cases) {
    std::string path = folder + "/v" + std::to_string(c.requested);
    KFbxFieldFile file;
    KFbxFileHeaderRecord header;
    header.fileVersion = c.requested;
    ASSERT_TRUE(file.Create(path.c_str(), nullptr, true, false, &header));
    KFbxTimeStamp stamp = file.GetTimeStamp();
    EXPECT_EQ(file.GetFileVersion(), c.stored);
    ASSERT_TRUE(file.Close());
    // No extension: ".fbx" is appended.
    KitBytes actual = KitReadFile(path + ".fbx");
    // No fields are written, so the expected file is only its leading records and the footer.
    KitBytes expected = ExpectedFile(stamp, c.header, c.stored);
    AppendFooter(expected, stamp, c.stored);
    EXPECT_EQ(actual, expected) << c.requested;
  }
  // A .TMP path keeps its name.
  KFbxFieldFile file;
  std::string tmp = folder + "/save.TMP";
  ASSERT_TRUE(file.Create(tmp.c_str(), nullptr, true, false, nullptr));
  ASSERT_TRUE(file.Close());
  EXPECT_TRUE(std::filesystem::exists(tmp));
}

TEST(KFbxFieldFileBinary, FooterPaddingIsSixteenWhenAligned) {
  // Grow a field's name until the footer code ends on a multiple of 16 once.
  std::string folder = KitScratchFolder("padding");
  bool sawAligned = false;
  // Each pass lengthens the name by one byte and so moves the end of the code by one. Sixteen
  // passes in a row reach each remainder modulo 16 once, whatever the length of the leading
  // records, so the aligned case is certain to occur.
  for (int extra = 0; extra < 16; ++extra) {
    std::string path = folder + "/p" + std::to_string(extra) + ".fbx";
    KFbxFieldFile file;
    ASSERT_TRUE(file.Create(path.c_str(), nullptr, true, false, nullptr));
    KFbxTimeStamp stamp = file.GetTimeStamp();
    file.BeginField(std::string(size_t(extra + 1), 'n').c_str());
    file.EndField();
    ASSERT_TRUE(file.Close());
    KitBytes actual = KitReadFile(path);
    KitBytes expected = ExpectedFile(stamp, 7200, 7200);
    KitEmit(expected, KitField(std::string(size_t(extra + 1), 'n')));
    // AppendFooter first adds a 13-byte null record and a 16-byte code; this is where they will
    // end.
    size_t codeEnd = expected.size() + 13 + 16;
    AppendFooter(expected, stamp, 7200);
    if (codeEnd % 16 == 0) {
      sawAligned = true;
      // Full padding, then two four-byte words with 120 zero bytes, then the closing sixteen
      // bytes.
      EXPECT_EQ(expected.size() - codeEnd, 16u + 128u + 16u);
    }
    EXPECT_EQ(actual, expected) << extra;
  }
  EXPECT_TRUE(sawAligned);
}

TEST(KFbxFieldFileBinary, AppendedSectionHasItsOwnFooter) {
  std::string path = KitScratchFolder("sections") + "/two.fbx";
  KFbxFieldFile file;
  EXPECT_FALSE(file.AppendSection());  // nothing open
  ASSERT_TRUE(file.Create(path.c_str(), nullptr, true, false, nullptr));
  KFbxTimeStamp stamp = file.GetTimeStamp();
  EXPECT_FALSE(file.AppendSection());  // section 0 is current
  file.WriteIntField("A", 1);
  // Ending the section writes its footer and leaves none current, which is the state AppendSection
  // needs. The earlier call was refused because section 0 was still current.
  file.EndSection();
  EXPECT_EQ(file.GetCurrentSection(), -1);
  ASSERT_TRUE(file.AppendSection());
  EXPECT_EQ(file.GetCurrentSection(), 1);
  EXPECT_EQ(file.GetCurrentSectionVersion(), 7200);
  file.WriteIntField("B", 2);
  ASSERT_TRUE(file.Close());

  KitBytes expected = ExpectedFile(stamp, 7200, 7200);
  KitEmit(expected, KitField("A").Int(1));
  AppendFooter(expected, stamp, 7200);
  // Remembered before anything of the second section is added, because its footer stores the
  // length counted from here.
  size_t second = expected.size();
  // The new section repeats the identity records with the same time stamp, but neither the binary
  // header nor the header extension.
  AppendIdentity(expected, stamp);
  KitEmit(expected, KitField("B").Int(2));
  AppendFooter(expected, stamp, 7200, second);
  EXPECT_EQ(KitReadFile(path), expected);
}

TEST(KFbxFieldFileAsciiSections, AsciiFilesHaveNoSectionsToAppend) {
  std::string path = KitScratchFolder("asciisections") + "/a.fbx";
  KFbxFieldFile file;
  ASSERT_TRUE(file.Create(path.c_str(), nullptr, false, false, nullptr));
  // Even with the section ended, which is enough in a binary file, appending is refused here. The
  // refusal does not spoil the file: Close still succeeds.
  file.EndSection();
  EXPECT_FALSE(file.AppendSection());
  EXPECT_TRUE(file.Close());
}

}  // namespace
