// The kit's name escapes and clash suffixes (interchange/base/names): the
// byte and character escapes and their decoding, the "_ncl1_" and "_ncl2_"
// suffixes, and a round trip over every byte value.

#include "interchange/base/names/KFbxNameEncoding.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// An escape is a marker plus a fixed number of digits: three decimal ones for a byte, so a space
// (32) becomes FBXASC032, and five hexadecimal ones for a character, so the UTF-8 pair c3 a9
// becomes FBXCHR000E9.
TEST(KitNameEncodingTest, EscapesAndTheirDecoding) {
  const struct {
    const char* in;
    // When true, a leading digit is escaped as well, as the '3' (51) of "3d".
    bool firstRule;
    const char* allowed;
    bool byteMode;
    const char* out;
    bool changed;
  } cases[] = {
      {"my box", false, "", true, "myFBXASC032box", true},
      {"3d", true, "", true, "FBXASC051d", true},
      {"a-b", false, "-", true, "a-b", false},
      {"caf\xc3\xa9", false, "", false, "cafFBXCHR000E9", true},
      {"caf\xc3\xa9", false, "", true, "cafFBXASC195FBXASC169", true},
  };
  for (const auto& c : cases) {
    KString name(c.in);
    EXPECT_EQ(KFbxEncodeName(name, c.firstRule, KString(c.allowed), c.byteMode), c.changed) << c.in;
    EXPECT_STREQ(name.Text(), c.out);
    // Decoding reports a change just where encoding made one, so "a-b" answers false both times.
    EXPECT_EQ(KFbxDecodeName(name), c.changed) << c.out;
    EXPECT_STREQ(name.Text(), c.in);
  }
  // Malformed escapes stay as plain text and the scan goes on behind them: "FBXASCabc" is kept,
  // yet the FBXASC065 after it becomes 'A'.
  const struct {
    const char* in;
    const char* out;
    bool changed;
  } decodes[] = {
      {"aFBXASC032bFBXCHR00041", "a bFBXCHR00041", true},  // byte escapes win
      {"endFBXASC03", "endFBXASC03", false},               // digits missing: kept
      {"zeroFBXASC000x", "zeroFBXASC000x", false},         // never a zero byte
      {"FBXASCabcFBXASC065", "FBXASCabcA", true},
      {"FBXCHR0004", "FBXCHR0004", false},
  };
  for (const auto& d : decodes) {
    KString name(d.in);
    EXPECT_EQ(KFbxDecodeName(name), d.changed) << d.in;
    EXPECT_STREQ(name.Text(), d.out) << d.in;
  }
}

// Removal takes out "_ncl1_" with its number, or a closing "(digits)", and keeps a case suffix
// that follows.
TEST(KitNameEncodingTest, ClashAndCaseSuffixes) {
  const struct {
    const char* in;
    const char* out;
    bool changed;
  } clashes[] = {
      {"Cube_ncl1_2", "Cube", true},   {"Cube(12)", "Cube", true},
      {"Cube(1a)", "Cube(1a)", false}, {"Cube_ncl1_2_ncl2_lu1", "Cube_ncl2_lu1", true},
      {"Cube", "Cube", false},
  };
  for (const auto& c : clashes) {
    KString name(c.in);
    EXPECT_EQ(KFbxRemoveClashSuffix(name), c.changed) << c.in;
    EXPECT_STREQ(name.Text(), c.out) << c.in;
  }
  KString numbered("Cube");
  KFbxAppendClashNumber(numbered, 2);
  EXPECT_STREQ(numbered.Text(), "Cube_ncl1_2");

  KString cube("cube");
  // The name takes on the other's spelling, and the suffix records how to undo that: "ul" with
  // mask 1 lower-cases position 0, "lu" upper-cases it. Names that differ in more than case, such
  // as "Ball", are refused unchanged in the result.
  ASSERT_TRUE(KFbxEncodeCaseSuffix(cube, KString("Cube")));
  EXPECT_STREQ(cube.Text(), "Cube_ncl2_ul1");
  ASSERT_TRUE(KFbxDecodeCaseSuffix(cube));
  EXPECT_STREQ(cube.Text(), "cube");
  KString other("Ball");
  EXPECT_FALSE(KFbxEncodeCaseSuffix(other, KString("Cube")));
  KString up("cube_ncl2_lu1");
  ASSERT_TRUE(KFbxDecodeCaseSuffix(up));
  EXPECT_STREQ(up.Text(), "Cube");
  // Bit 31 written as a signed number lower-cases position 31 only.
  std::string longName(40, 'A');
  KString masked((longName + "_ncl2_ul-2147483648").c_str());
  ASSERT_TRUE(KFbxDecodeCaseSuffix(masked));
  std::string expected(40, 'A');
  expected[31] = 'a';
  EXPECT_STREQ(masked.Text(), expected.c_str());
}

TEST(KitNameEncodingTest, EveryByteNameRoundTrips) {
  // Zero is left out because it would end the C string.
  for (int b = 1; b < 256; ++b)
    for (const char* frame : {"%c", "a%cb", "%c%c"}) {
      char text[8];
      std::snprintf(text, sizeof text, frame, b, b);
      KString name(text);
      KFbxEncodeName(name, true, KString(""), true);
      KFbxDecodeName(name);
      ASSERT_STREQ(name.Text(), text) << b;
    }
}

}  // namespace
