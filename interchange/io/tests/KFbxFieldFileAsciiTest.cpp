/*
 * Checks the text an ASCII field file is made of, down to the last blank, and how the writer
 * behaves once something has gone wrong. The first tests write fields, blocks, header data and
 * long lists, close the file and compare what was read back. The status tests provoke misuse, a
 * path that cannot be created and a full device. They rely on one rule: the first error stays in
 * the file object and refuses later work until the status is cleared.
 */
#include "interchange/io/KFbxFieldFile.h"
#include "interchange/io/KFbxFileHeaderRecord.h"
#include "interchange/io/tests/KitFieldFileTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>

namespace {

// Builds the header expected when Create is given no header record, which means version 7.2. The
// time comes from the file's own stamp, so the comparison does not depend on the clock.
std::string HeaderText(const KFbxTimeStamp& stamp) {
  std::string text =
      "; FBX 7.2.0 project file\n"
      "; Copyright (C) Morvent and its licensors.\n"
      "; All rights reserved.\n"
      "; ----------------------------------------------------\n"
      "\n"
      "FBXHeaderExtension:  {\n"
      "\tFBXHeaderVersion: 1003\n"
      "\tFBXVersion: 7200\n"
      "\tCreationTimeStamp:  {\n";
  // Goes in step with the names below, index by index; the leading 1000 is the value of Version
  // and not part of the time.
  const int parts[8] = {1000,       stamp.year,   stamp.month,  stamp.day,
                        stamp.hour, stamp.minute, stamp.second, stamp.millisecond};
  const char* names[8] = {"Version", "Year", "Month", "Day", "Hour", "Minute", "Second", "Millisecond"};
  for (int i = 0; i < 8; ++i)
    text += std::string("\t\t") + names[i] + ": " + std::to_string(parts[i]) + "\n";
  text += "\t}\n\tCreator: \"" + std::string(KFbxGetCreatorText(false).Text()) + "\"\n}\n";
  return text;
}

// Uses the name for both the folder and the file. The stamp is asked for after Create, and a
// caller who passes null does not need it.
std::string CreateAscii(KFbxFieldFile& file, const char* name, KFbxTimeStamp* stamp = nullptr) {
  std::string path = KitScratchFolder(name) + "/" + name + ".fbx";
  EXPECT_TRUE(file.Create(path.c_str(), nullptr, false, false, nullptr));
  if (stamp) *stamp = file.GetTimeStamp();
  return path;
}

TEST(KFbxFieldFileAscii, WritesTheFieldsAsText) {
  KFbxFieldFile file;
  KFbxTimeStamp stamp;
  std::string path = CreateAscii(file, "ascii", &stamp);
  file.BeginField("Props");
  // A value written before BeginBlock stands between the name and the brace, giving "Props: 1 {".
  file.WriteInt(1);
  file.BeginBlock();
  file.WriteCharField("C", 'a');
  file.BeginField("CQ");
  file.WriteChar('x');
  // Chars are written without quotes, but a quote character is still replaced by its entity.
  file.WriteChar('"');
  file.EndField();
  file.WriteByteField("Z", -5);
  file.WriteUByteField("UZ", 250);
  // The values sit at or near the ends of their types' ranges where sign matters: 65535,
  // 4000000000 and 18446744073709551615 would turn negative if they were written as signed numbers
  // of the same width.
  file.WriteShortField("Y", -300);
  file.WriteUShortField("UY", 65535);
  file.WriteIntField("I", -7);
  file.WriteUIntField("UI", 4000000000u);
  file.WriteBoolField("B", true);
  file.WriteInt64Field("L", -1234567890123LL);
  file.WriteUInt64Field("UL", 18446744073709551615ULL);
  const float f3[3] = {3.25f, 100.0f, 0.0f};
  file.WriteFloat3Field("F", f3);
  file.WriteFloatField("F2", 0.1f);
  const double d3[3] = {0.0, 0.0, 1.0};
  file.WriteDouble3Field("D", d3);
  file.WriteDoubleField("Pi", 3.141592653589793);
  // Doubles get 15 significant digits and switch to an exponent for very small values, so this one
  // stays 1e-20 and does not collapse to 0.
  file.WriteDoubleField("Small", 1e-20);
  file.WriteDoubleField("Third", 1.0 / 3.0);
  file.WriteStringField("S", "Model::Cube");
  // Quotes and line breaks become entities, which keeps the string on one line and its closing
  // quote unambiguous.
  file.WriteStringField("Esc", "say \"hi\"\nbye\r");
  // Strings are separated by a comma and a blank, numbers by a comma alone.
  file.BeginField("Two");
  file.WriteString("a");
  file.WriteString("b");
  file.EndField();
  // Raw bytes become quoted Base64. A second raw value in the same field starts on a new line
  // after one blank, as R2 shows.
  file.WriteRawField("R", "abc", 3);
  file.BeginField("R2");
  file.WriteRaw("ab", 2);
  file.WriteRaw("a", 1);
  file.EndField();
  file.WriteTimeField("T", KTime(KTime::kOneSecond));
  // A name with a blank is put in quotes. A single quote mark at either end of a name is completed
  // to a pair, so "Open and Close" both come out fully quoted.
  file.WriteIntField("My Field", 1);
  file.WriteIntField("\"Open", 2);
  file.WriteIntField("Close\"", 3);
  file.WriteComment(" note");
  // A name with line breaks stays inside its comment line.
  file.WriteComment(" Model::a\nInjected: 1\rb");
  file.EndBlock();
  file.EndField();
  file.BeginField("EmptyBlock");
  // With no value before the block, two blanks separate the colon from the brace.
  file.BeginBlock();
  file.EndBlock();
  file.EndField();
  EXPECT_EQ(file.GetLastErrorCode(), -1) << file.GetLastErrorText();
  ASSERT_TRUE(file.Close());

  std::string expected = HeaderText(stamp) +
                         "Props: 1 {\n"
                         "\tC: a\n"
                         "\tCQ: x,&quot;\n"
                         "\tZ: -5\n"
                         "\tUZ: 250\n"
                         "\tY: -300\n"
                         "\tUY: 65535\n"
                         "\tI: -7\n"
                         "\tUI: 4000000000\n"
                         "\tB: 1\n"
                         "\tL: -1234567890123\n"
                         "\tUL: 18446744073709551615\n"
                         "\tF: 3.25,100,0\n"
                         "\tF2: 0.1\n"
                         "\tD: 0,0,1\n"
                         "\tPi: 3.14159265358979\n"
                         "\tSmall: 1e-20\n"
                         "\tThird: 0.333333333333333\n"
                         "\tS: \"Model::Cube\"\n"
                         "\tEsc: \"say &quot;hi&quot;&lf;bye&cr;\"\n"
                         "\tTwo: \"a\", \"b\"\n"
                         "\tR: \"YWJj\"\n"
                         "\tR2: \"YWI=\",\n \"YQ==\"\n"
                         "\tT: 46186158000\n"
                         "\t\"My Field\": 1\n"
                         "\t\"Open\": 2\n"
                         "\t\"Close\": 3\n"
                         "\t; note\n"
                         "\t; Model::a Injected: 1 b\n"
                         "}\n"
                         "EmptyBlock:  {\n"
                         "}\n";
  EXPECT_EQ(KitReadText(path), expected);
}

// The camera block is written as a whole or not at all. With an empty resolution mode it is left
// out, although the record is marked valid and the name, width and height are set.
TEST(KFbxFieldFileAscii, HeaderExtensionCarriesTheCameraResolution) {
  std::string folder = KitScratchFolder("camera");
  for (bool withMode : {true, false}) {
    KFbxFileHeaderRecord header;
    // The version in the record decides both the first line and the FBXVersion field: 6100 appears
    // as 6.1.0 in the one and as a number in the other.
    header.fileVersion = 6100;
    header.cameraResolution.valid = true;
    header.cameraResolution.cameraName = "Producer Perspective";
    header.cameraResolution.resolutionMode = withMode ? "Window Size" : "";
    header.cameraResolution.width = 640;
    header.cameraResolution.height = 480.5;
    std::string path = folder + (withMode ? "/with.fbx" : "/without.fbx");
    KFbxFieldFile file;
    ASSERT_TRUE(file.Create(path.c_str(), nullptr, false, false, &header));
    ASSERT_TRUE(file.Close());
    std::string text = KitReadText(path);
    // Searching backwards from position 0 can match nowhere but at the very start of the file.
    EXPECT_EQ(text.rfind("; FBX 6.1.0 project file\n", 0), 0u);
    std::string block =
        "\tFBXVersion: 6100\n"
        "\tCurrentCameraResolution:  {\n"
        "\t\tCameraName: \"Producer Perspective\"\n"
        "\t\tCameraResolutionMode: \"Window Size\"\n"
        "\t\tCameraResolutionW: 640\n"
        "\t\tCameraResolutionH: 480.5\n"
        "\t}\n"
        "\tCreationTimeStamp:  {\n";
    // The expected block runs on to the next field, so it also fixes the place: after the version
    // and before the time stamp.
    EXPECT_EQ(text.find(block) != std::string::npos, withMode) << text;
    EXPECT_EQ(text.find("EncryptionType"), std::string::npos);  // binary files only
  }
}

TEST(KFbxFieldFileAscii, BreaksLongValueListsAfterTheColumnLimit) {
  KFbxFieldFile file;
  std::string path = CreateAscii(file, "wrap");
  file.BeginField("Outer");
  file.BeginBlock();
  file.BeginField("Values");
  for (int i = 0; i < 40; ++i)
    file.WriteDouble(0.125);
  file.EndField();
  file.EndBlock();
  file.EndField();
  ASSERT_TRUE(file.Close());
  std::string text = KitReadText(path);
  // Depth 1: the column starts at 5; "0.125" is 5 wide and ",0.125" 6, so
  // the 20th value takes it to 5 + 5 + 19 * 6 = 124 > 120.
  std::string line = "\tValues: 0.125";
  for (int i = 1; i < 20; ++i)
    line += ",0.125";
  line += "\n     ";
  for (int i = 20; i < 40; ++i)
    line += ",0.125";
  line += "\n";
  EXPECT_NE(text.find(line), std::string::npos) << text;
}

// Each misuse records code 10 with its text; afterwards nothing more is written.
TEST(KFbxFieldFileStatus, ErrorsAreStickyAndRefuseLaterWrites) {
  struct Case {
    const char* name;
    // Plain function pointers, so the lambdas capture nothing and work on the file they are
    // handed.
    void (*misuse)(KFbxFieldFile&);
    const char* text;
    bool asciiOnly = false;
  } cases[] = {
      {"value without field", [](KFbxFieldFile& f) { f.WriteInt(1); }, "Write field error : Field not opened"},
      {"field not closed",
       [](KFbxFieldFile& f) {
         f.BeginField("A");
         f.BeginField("B");
       },
       "Begin Field error last field not closed"},
      {"block without field", [](KFbxFieldFile& f) { f.BeginBlock(); }, "Write field error : Field not opened"},
      {"null string",
       [](KFbxFieldFile& f) {
         f.BeginField("A");
         f.WriteString(static_cast<const char*>(nullptr));
       },
       "Write field error : NULL value"},
      {"raw too large",
       [](KFbxFieldFile& f) {
         static char big[763];
         f.BeginField("A");
         // 763 bytes are more than an ASCII field takes in one raw value. A binary file would
         // accept them and record no error, so this case runs in ASCII alone.
         f.WriteRaw(big, 763);
       },
       "Raw data size too large for current file mode", true},  // binary allows 2 GiB
      {"array not allowed",
       [](KFbxFieldFile& f) {
         int v = 1;
         f.BeginField("A");
         // Arrays were not allowed on this file object, so even a valid one-element array is
         // refused.
         f.WriteIntArray(1, &v);
       },
       "Write field error : Arrays are not supported in FBX files versions prior to 7.0"},
      {"end block without block", [](KFbxFieldFile& f) { f.EndBlock(); }, "Write field error : No block opened"},
  };
  for (const Case& c : cases) {
    for (bool binary : {false, true}) {
      if (binary && c.asciiOnly) continue;
      SCOPED_TRACE(std::string(c.name) + (binary ? " binary" : " ascii"));
      std::string path = KitScratchFolder("sticky") + "/s.fbx";
      KFbxFieldFile file;
      ASSERT_TRUE(file.Create(path.c_str(), nullptr, binary, false, nullptr));
      // The misuse itself is not checked for its result; what counts is the status it leaves
      // behind.
      c.misuse(file);
      EXPECT_EQ(file.GetLastErrorCode(), 10);
      EXPECT_STREQ(file.GetLastErrorText(), c.text);
      std::fflush(nullptr);
      // A field, an end and a comment are tried in turn, since all of them have to respect the
      // recorded error and none may replace its text.
      EXPECT_FALSE(file.WriteIntField("After", 42));
      EXPECT_FALSE(file.EndField());
      EXPECT_FALSE(file.WriteComment("later"));
      EXPECT_STREQ(file.GetLastErrorText(), c.text);  // the first error stays
      file.Close();
      std::string text = KitReadText(path);
      EXPECT_EQ(text.find("After"), std::string::npos);
      EXPECT_EQ(text.find("later"), std::string::npos);
      // Neither Close nor a new Create clears the status.
      EXPECT_EQ(file.GetLastErrorCode(), 10);
      EXPECT_FALSE(file.Create(path.c_str(), nullptr, binary, false, nullptr));
      // Clearing the status is what makes the object usable again; the same Create that was just
      // refused then succeeds.
      file.GetStatus().ClearLastError();
      EXPECT_TRUE(file.Create(path.c_str(), nullptr, binary, false, nullptr));
      EXPECT_TRUE(file.Close());
    }
  }
}

TEST(KFbxFieldFileStatus, FieldNotClosedStillWritesTheField) {
  // A failed write leaves no file by its name; through a link the output
  // is written in place, where what was written can be seen.
  std::string folder = KitScratchFolder("notclosed");
  std::string path = folder + "/notclosed.fbx";
  std::string link = folder + "/link.fbx";
  // The link is made before its target exists, so the file behind it comes into being through
  // Create.
  std::filesystem::create_symlink(path, link);
  KFbxFieldFile file;
  ASSERT_TRUE(file.Create(link.c_str(), nullptr, false, false, nullptr));
  file.BeginField("A");
  // Opening B while A is still open records the error, yet the name is written. With no line break
  // between them, both names end up on one line, as "A: B: ".
  file.BeginField("B");
  file.EndField();
  file.Close();
  std::string text = KitReadText(path);
  EXPECT_NE(text.find("}\nA: B: "), std::string::npos) << text;
}

TEST(KFbxFieldFileStatus, UnwritablePathFails) {
  std::string folder = KitScratchFolder("unwritable");
  std::string missing = folder + "/no/such/folder/out.fbx";
  KFbxFieldFile file;
  EXPECT_FALSE(file.Create(missing.c_str(), nullptr, true, false, nullptr));
  // Failing to create the file has its own code, 4, with the path and the system's reason in the
  // text; misuse gives 10 and a full device 11.
  EXPECT_EQ(file.GetLastErrorCode(), 4);
  EXPECT_EQ(std::string(file.GetLastErrorText()), "Unable to create file " + missing + ": No such file or directory");
  EXPECT_FALSE(file.WriteIntField("A", 1));
  EXPECT_TRUE(file.Close());  // nothing was open

  // The password switch enciphers binary files only.
  for (bool binary : {true, false}) {
    // A separate object, because the one above still carries its error and would refuse to create
    // anything.
    KFbxFieldFile protectedFile;
    const std::string plain = folder + (binary ? "/enciphered.fbx" : "/plain.fbx");
    EXPECT_TRUE(protectedFile.Create(plain.c_str(), nullptr, binary, true, nullptr));
    // Asking for protection in an ASCII file is no error: Create succeeds, but the file reports
    // that it is not encrypted.
    EXPECT_EQ(protectedFile.IsEncrypted(), binary);
    EXPECT_TRUE(protectedFile.Close());
  }
}

// On Linux, writing to /dev/full always fails for lack of space. The link leads the output there,
// and the test is skipped where the device does not exist.
TEST(KFbxFieldFileStatus, FullDeviceIsReportedNeverSuccess) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  for (bool binary : {true, false}) {
    SCOPED_TRACE(binary ? "binary" : "ascii");
    std::string link = KitScratchFolder("full") + "/full.fbx";
    std::filesystem::create_symlink("/dev/full", link);
    KFbxFieldFile file;
    // Results are not checked here or in the loop, because buffering decides at which call the
    // failure shows. By Close everything has to be written out, so there it must be reported.
    file.Create(link.c_str(), nullptr, binary, false, nullptr);
    for (int i = 0; i < 100; ++i)
      file.WriteStringField("Line", "some text that fills the buffer");
    EXPECT_FALSE(file.Close());
    EXPECT_EQ(file.GetLastErrorCode(), 11);
    EXPECT_STREQ(file.GetLastErrorText(), "No space left on device");
    // The device node itself is never removed.
    EXPECT_TRUE(std::filesystem::exists("/dev/full"));
    // Existing is not enough, as an ordinary file put in its place would exist too; the node must
    // still be a character device.
    struct stat info {};
    ASSERT_EQ(::stat("/dev/full", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
  }
}

}  // namespace
