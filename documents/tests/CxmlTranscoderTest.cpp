// Conversions of attribute text: C-locale numbers, saturation, lists.
#include "documents/xml/CxmlTranscoder.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

using namespace zp;

namespace {

// Feeds short texts to the static converters and checks the value together with the flag that says
// whether the text was clean. Malformed input never counts as an error here: a converter returns
// what it could read and clears the flag. Integers, unsigned values, reals and lists each have
// their own rules for overflow and separators, and the tables below fix them.
TEST(Transcoder, Integers) {
  struct Case {
    std::u16string_view text;
    int value;
    bool clean;
  } cases[] = {
      {u"12", 12, true},
      {u"  -7 ", -7, true},
      {u"+3", 3, true},
      {u"12abc", 12, false},
      {u"abc", 0, false},
      {u"", 0, false},
      {u"4294967295", 2147483647, false},
      {u"-99999999999", -2147483647 - 1, false},
      {u"1.9", 1, false},
  };
  for (const Case& c : cases) {
    // Starts as the opposite of the expected result, so a converter that leaves the flag untouched
    // fails.
    bool clean = !c.clean;
    EXPECT_EQ(CxmlTranscoder::ToInt(c.text, &clean), c.value) << std::string(c.text.begin(), c.text.end());
    EXPECT_EQ(clean, c.clean) << std::string(c.text.begin(), c.text.end());
  }
}

TEST(Transcoder, UnsignedValuesWrapLikeTheirWriter) {
  EXPECT_EQ(CxmlTranscoder::ToUnsigned32(u"4294967295"), 0xFFFFFFFFu);
  EXPECT_EQ(CxmlTranscoder::ToUnsigned32(u"-1"), 0xFFFFFFFFu);
  // 4294967294 is two below 2 to the power of 32, so the cast gives -2. This is how a negative
  // number written as unsigned gets its sign back.
  EXPECT_EQ(static_cast<int>(CxmlTranscoder::ToUnsigned32(u"4294967294")), -2);
  bool clean = true;
  // Beyond 32 bits the value is clamped and not wrapped, and the flag is cleared.
  EXPECT_EQ(CxmlTranscoder::ToUnsigned32(u"99999999999", &clean), 0xFFFFFFFFu);
  EXPECT_FALSE(clean);
}

TEST(Transcoder, RealsInTheCLocaleWhateverTheUserLocale) {
  // A locale with a decimal comma, where one is installed, must not matter.
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  // The copy is needed because the next setlocale call may overwrite the string that the pointer
  // refers to.
  std::string saved = previous ? previous : "C";
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  struct Case {
    std::u16string_view text;
    double value;
    bool clean;
  } cases[] = {
      {u"1.5", 1.5, true}, {u" -2.25e3 ", -2250, true}, {u"1,5", 1, false},
      {u"x", 0, false},    {u"1e400", HUGE_VAL, true},  {u"0x10", 0, false},
  };
  // "1,5" stops at the comma and gives 1, and "0x10" gives 0 because hexadecimal is not read.
  // "1e400" overflows to infinity but still counts as clean, unlike an integer out of range.
  for (const Case& c : cases) {
    bool clean = !c.clean;
    EXPECT_EQ(CxmlTranscoder::ToDouble(c.text, &clean), c.value);
    EXPECT_EQ(clean, c.clean);
  }
  // NaN is not equal to itself, so it cannot be a row in the table.
  EXPECT_TRUE(std::isnan(CxmlTranscoder::ToDouble(u"nan")));
  // The locale belongs to the whole process and would leak into later tests. The checks above do
  // not return early on failure, so this line is reached.
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(Transcoder, BoolsAreNumbers) {
  EXPECT_TRUE(CxmlTranscoder::ToBool(u"1"));
  EXPECT_TRUE(CxmlTranscoder::ToBool(u"-3"));
  EXPECT_FALSE(CxmlTranscoder::ToBool(u"0"));
  EXPECT_FALSE(CxmlTranscoder::ToBool(u"true"));
}

TEST(Transcoder, Lists) {
  std::vector<double> reals;
  CxmlTranscoder::ParseRealList(u"1.5 -2 3 1e-5", reals);
  // The list reader does not know exponents: the "e" ends one number, so "1e-5" gives 1 and then
  // -5.
  EXPECT_EQ(reals, (std::vector<double>{1.5, -2, 3, 1, -5}));
  std::vector<std::uint8_t> bytes;
  CxmlTranscoder::ParseIntList(u"3 -4 255 256,1", bytes);
  // In an integer list the minus is no sign, so "-4" gives 4. The comma separates like a blank,
  // and 256 keeps its low 8 bits, which are 0.
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{3, 4, 255, 0, 1}));
  struct Case {
    std::u16string_view text;
    std::vector<int> values;
  } ranges[] = {
      {u"1-4 7 9 10", {1, 2, 3, 4, 7, 9, 10}},
      {u"0-2 5", {0, 1, 2, 5}},
      {u"5-3", {5}},
      {u"4-6", {4, 5, 6}},
      {u"", {}},
      {u"-3 4", {3, 4}},
      {u"5 6", {5, 6}},
  };
  // A range counts upwards only, so "5-3" keeps its start and drops the end. A minus with no
  // number before it is skipped, so "-3 4" gives 3 and 4.
  for (const Case& c : ranges) {
    std::vector<int> out;
    CxmlTranscoder::ParseIntRangeList(c.text, out);
    EXPECT_EQ(out, c.values);
  }
  // A hostile range is cut instead of filling the memory.
  std::vector<int> big;
  CxmlTranscoder::ParseIntRangeList(u"0-2147483647", big);
  // The start value plus at most kMaxRangeLength values after it.
  EXPECT_EQ(big.size(), static_cast<std::size_t>(CxmlTranscoder::kMaxRangeLength) + 1);
  // With a ceiling, ranges end there; values given one by one stay.
  const struct {
    std::u16string_view text;
    std::vector<int> values;
    bool past;
  } ceilinged[] = {
      {u"1-2000000000", {1, 2, 3}, true},
      {u"2-3 9", {2, 3, 9}, false},
      {u"7-9 1-2", {7, 1, 2}, true},
      {u"3-3", {3}, false},
      {u"0-1", {0, 1}, false},
  };
  for (const auto& c : ceilinged) {
    std::vector<int> out;
    bool past = false;
    // The ceiling is 3. "7-9" starts above it, so only the 7 is kept and the range is reported as
    // past the ceiling. The single 9 in "2-3 9" stays and is not reported.
    EXPECT_TRUE(CxmlTranscoder::ParseIntRangeList(c.text, out, nullptr, 3, &past));
    EXPECT_EQ(out, c.values);
    EXPECT_EQ(past, c.past);
  }
}

}  // namespace
