/*
 * Pins down how the string class converts, compares, searches, edits and formats text held as
 * 16-bit units. Narrow conversions follow LC_ALL in the environment, so tests that need a certain
 * locale hold a ScopedLocaleEnv for as long as they convert. Text that cannot be converted whole
 * comes out empty. Two suites are table-driven: one converts inside the test body, the other
 * compares results that were formatted while its table was built.
 */
#include "framework/CdnString.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

namespace {

// Sets LC_ALL for one test and restores the previous value.
class ScopedLocaleEnv {
public:
  explicit ScopedLocaleEnv(const char* name) {
    const char* old = std::getenv("LC_ALL");
    m_had = old != nullptr;
    // Copied before setenv runs, which may invalidate the pointer getenv returned.
    if (old) m_old = old;
    setenv("LC_ALL", name, 1);
  }
  ~ScopedLocaleEnv() {
    if (m_had)
      setenv("LC_ALL", m_old.c_str(), 1);
    else
      unsetenv("LC_ALL");
  }

private:
  bool m_had = false;
  std::string m_old;
};

const char* const kEuroUtf8 = "\xE2\x82\xAC";      // U+20AC
const char* const kClefUtf8 = "\xF0\x9D\x84\x9E";  // U+1D11E, outside the BMP

TEST(CdnString, NonBmpCharacterCountsTwoUnits) {
  // The escape takes exactly eight hex digits, so the b that follows is a character of its own: 1
  // + 2 + 1 units make 4.
  const CdnString clef(L"a\U0001D11Eb");
  ASSERT_EQ(clef.GetLength(), 4);
  // 0x1D11E - 0x10000 = 0xD11E; its upper ten bits 0x34 give 0xD800 + 0x34, its lower ten bits
  // 0x11E give 0xDC00 + 0x11E.
  EXPECT_EQ(clef[1], 0xD834);
  EXPECT_EQ(clef[2], 0xDD1E);
  EXPECT_EQ(clef.ToWString(), std::wstring(L"a\U0001D11Eb"));
  EXPECT_EQ(CdnString(clef.ToQString()), clef);
  EXPECT_EQ(CdnString::FromUtf8(std::string("a") + kClefUtf8 + "b"), clef);
  EXPECT_EQ(clef.ToUtf8(), std::string("a") + kClefUtf8 + "b");
}

TEST(CdnString, OrdersByCodeUnit) {
  // U+FF5E is above the surrogate units that encode U+1D11E, so ordering by
  // code unit puts the non-BMP character first (code point order would not).
  EXPECT_TRUE(CdnString(u"\U0001D11E") < CdnString(u"\uFF5E"));
  EXPECT_TRUE(CdnString(u"B") < CdnString(u"a"));
  EXPECT_TRUE(CdnString(u"ab") < CdnString(u"abc"));
  EXPECT_FALSE(CdnString(u"abc") < CdnString(u"ab"));
  std::map<CdnString, int> m{{u"b", 1}, {u"B", 2}, {u"a", 3}};
  EXPECT_EQ(m.begin()->first, u"B");
}

// One text in both forms; where converts is false, both directions must give an empty string. name
// becomes the test's suffix, so it must be unique and hold only letters, digits or underscores.
struct NarrowCase {
  const char* name;
  const char* locale;
  std::string narrow;
  std::u16string wide;
  bool converts;
};

class CdnStringNarrow : public ::testing::TestWithParam<NarrowCase> {};

TEST_P(CdnStringNarrow, ConvertsPerLocale) {
  const NarrowCase& c = GetParam();
  ScopedLocaleEnv env(c.locale);
  const CdnString fromNarrow(c.narrow);
  const CdnString wide(c.wide);
  if (c.converts) {
    EXPECT_EQ(fromNarrow, wide);
    EXPECT_EQ(std::string(wide.ToMultiByte()), c.narrow);
  } else {
    EXPECT_TRUE(fromNarrow.IsEmpty());
    EXPECT_STREQ(wide.ToMultiByte(), "");
    // Not narrow-safe: the round trip does not give the text back.
    EXPECT_FALSE(CdnString(wide.ToMultiByte()) == wide);
  }
}

INSTANTIATE_TEST_SUITE_P(Locales, CdnStringNarrow,
                         ::testing::Values(NarrowCase{"AsciiInC", "C", "C:/photos/a.jpg", u"C:/photos/a.jpg", true},
                                           NarrowCase{"EuroInC", "C", kEuroUtf8, u"\u20AC", false},
                                           NarrowCase{"AsciiInUtf8", "C.UTF-8", "abc", u"abc", true},
                                           NarrowCase{"EuroInUtf8", "C.UTF-8", kEuroUtf8, u"\u20AC", true},
                                           NarrowCase{"NonBmpInUtf8", "C.UTF-8", kClefUtf8, u"\U0001D11E", true}),
                         [](const auto& info) { return info.param.name; });

TEST(CdnString, BadTextHasNoOtherForm) {
  ScopedLocaleEnv env("C.UTF-8");
  // 0xFF occurs in no valid UTF-8, and the good a before it is dropped as well: the result is
  // empty, not cut short.
  EXPECT_TRUE(CdnString("a\xFF").IsEmpty());
  const CdnString lone(std::u16string(1, char16_t(0xD834)));
  EXPECT_STREQ(lone.ToMultiByte(), "");
}

TEST(CdnString, NullPointersAndAssignment) {
  const char* nullNarrow = nullptr;
  const wchar_t* nullWide = nullptr;
  EXPECT_TRUE(CdnString(nullNarrow).IsEmpty());
  EXPECT_TRUE(CdnString(nullWide).IsEmpty());
  CdnString s(u"keep");
  // The two null assignments differ: a null wide pointer leaves the text as it was, a null narrow
  // one empties it.
  s = nullWide;
  EXPECT_EQ(s, u"keep");
  s = nullNarrow;
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_TRUE(CdnString(u"") == nullNarrow);
  EXPECT_STREQ(CdnString().ToMultiByte(), "");
}

TEST(CdnString, NarrowCopyLivesUntilReplaced) {
  ScopedLocaleEnv env("C.UTF-8");
  CdnString s(u"abc");
  const char* copy = s.ToMultiByte();
  s += u'd';  // in-place edits keep the old copy
  EXPECT_STREQ(copy, "abc");
  EXPECT_STREQ(s.ToMultiByte(), "abcd");
  // A UTF-8 text longer than 2 x length + 1 bytes is not truncated.
  CdnString euros(3, L'\u20AC');
  // Each euro sign takes 3 bytes: 9 in all, above 2 x 3 + 1 = 7.
  EXPECT_EQ(std::string(euros.ToMultiByte()), std::string(kEuroUtf8) + kEuroUtf8 + kEuroUtf8);
}

TEST(CdnString, CountedCharacterConstructors) {
  ScopedLocaleEnv env("C");
  EXPECT_EQ(CdnString(3, 'x'), u"xxx");
  // In the C locale 0xE9 has no wide form, so the result is empty whatever the count.
  EXPECT_TRUE(CdnString(2, '\xE9').IsEmpty());
  EXPECT_EQ(CdnString(2, L'\U0001D11E').GetLength(), 4);
  EXPECT_EQ(CdnString(2, u'y'), u"yy");
}

TEST(CdnString, SearchAndSubstrings) {
  const CdnString s(u"abcdef");
  EXPECT_EQ(s.Find(u"", 3), 3);
  EXPECT_EQ(s.Find(u"x", 7), -1);
  EXPECT_EQ(s.Find(u"cd"), 2);
  EXPECT_EQ(s.Find(u"cd", 3), -1);
  EXPECT_TRUE(s.Mid(6, 2).IsEmpty());
  EXPECT_EQ(s.Mid(4, 100), u"ef");
  EXPECT_EQ(s.Mid(2), u"cdef");
  EXPECT_EQ(s.Right(10), s);
  EXPECT_EQ(s.Right(2), u"ef");
  EXPECT_TRUE(s.Left(0).IsEmpty());
  EXPECT_EQ(s.Left(3), u"abc");
  EXPECT_EQ(*s.GetAt(6), 0);

  const CdnString banana(u"banana");
  // The letter a stands at 1, 3 and 5. The second argument works as a count of units left off the
  // end, not as a start index: with 1, banan is searched and 3 found. With 6, the whole length,
  // the result is the same as with 0.
  EXPECT_EQ(banana.ReverseFind(u"a", 0), 5);
  EXPECT_EQ(banana.ReverseFind(u"a", 1), 3);
  EXPECT_EQ(banana.ReverseFind(u"a", 6), 5);
  EXPECT_EQ(banana.ReverseFind(u"x"), -1);

  const CdnString path(u"C:/a\\b/c");
  EXPECT_EQ(path.FindLastOf(u"/\\"), 6);
  // Here the second argument does bound the index: from 5 the slash at 6 is out of reach and the
  // backslash at 4 is found.
  EXPECT_EQ(path.FindLastOf(u"/\\", 5), 4);
  EXPECT_EQ(path.FindLastOf(u""), -1);
  EXPECT_EQ(CdnString().FindLastOf(u"/"), -1);
}

TEST(CdnString, EditsAndCase) {
  CdnString s(u" \t\nab ");
  EXPECT_EQ(s.TrimLeft(u" \t\n"), u"ab ");
  CdnString blanks(u"  ");
  EXPECT_TRUE(blanks.TrimLeft(u" \t\n").IsEmpty());

  EXPECT_TRUE(CdnString(u"ABC").EqualsNoCase(u"abc"));
  EXPECT_FALSE(CdnString(u"ABC") == CdnString(u"abc"));
  EXPECT_FALSE(CdnString(u"ABC").EqualsNoCase(u"abcd"));

  CdnString slashes(u"a/b/c");
  EXPECT_EQ(slashes.Replace('/', '\\'), u"a\\b\\c");
  CdnString high(u"a\u00E9b");
  // A narrow character outside ASCII does not stand for the code point of the same value, so
  // U+00E9 is left alone.
  EXPECT_EQ(high.Replace('\xE9', 'e'), u"a\u00E9b");

  CdnString number;
  EXPECT_EQ(number.SetInt(-42), u"-42");
  EXPECT_EQ(CdnString(u"ab") + CdnString(L"cd"), u"abcd");
  EXPECT_EQ(CdnString(u"MiXeD").MakeLower(), u"mixed");
}

TEST(CdnString, NoCaseHelpers) {
  EXPECT_EQ(FindNoCase(u"Photo.JPG", u".jpg"), 5);
  // The replacement comes first, then the text, then what to look for; the last argument chooses
  // all matches or just the first.
  EXPECT_EQ(ReplaceNoCase(u"x", u"aBcabcABC", u"abc", true), u"xxx");
  EXPECT_EQ(ReplaceNoCase(u"x", u"aBcabcABC", u"abc", false), u"xabcABC");
  EXPECT_EQ(ReplaceNoCase(u"x", u"none", u"abc", true), u"none");
  EXPECT_EQ(ReplaceCharNoCase(u"A/b/A", u'a', u'z'), u"z/b/z");
  // A replacement equal to the searched character must not loop.
  EXPECT_EQ(ReplaceCharNoCase(u"aAa", u'a', u'A'), u"AAA");
}

TEST(CdnString, NumbersReadInCLocale) {
  EXPECT_DOUBLE_EQ(CdnString(u"  2.5abc").ToDouble(), 2.5);
  EXPECT_DOUBLE_EQ(CdnString(u"x").ToDouble(), 0.0);
  EXPECT_EQ(CdnString(u" -17z").ToInt(), -17);
}

TEST(CdnString, StreamsWriteNarrowAndWide) {
  std::ostringstream narrow;
  narrow << CdnString(u"abc");
  EXPECT_EQ(narrow.str(), "abc");
  std::wostringstream wide;
  wide << CdnString(u"\U0001D11E");
  EXPECT_EQ(wide.str(), std::wstring(L"\U0001D11E"));
}

struct FormatCase {
  const char* name;
  std::u16string expected;
  CdnString actual;
};

class CdnStringFormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(CdnStringFormatTest, Formats) { EXPECT_EQ(GetParam().actual, CdnString(GetParam().expected)); }

std::vector<FormatCase> FormatCases() {
  // Needed while the table is built, because the rows with UTF-8 bytes convert them there and not
  // in the test.
  ScopedLocaleEnv env("C.UTF-8");
  const CdnString name(u"na\u00EFve");
  const std::wstring wide(L"w\u20AC");
  // -1 prints eight f's as an int and sixteen as a long long, so each value keeps its own width.
  // 9007199254740993 is 2^53 + 1, which a double cannot hold, so a detour through one would show.
  // A star width of -4 means left-aligned in 4. Arguments carry their type: a mismatched or
  // missing one prints nothing instead of being misread.
  return {
      {"Integers", u"-42|+7|0042|2a|FF", CdnString().Format(u"%d|%+d|%04d|%x|%X", -42, 7, 42, 42, 255)},
      {"NegativeHexInOwnWidth", u"ffffffff|ffffffffffffffff",
       CdnString().Format(u"%x|%llx", -1, static_cast<long long>(-1))},
      {"Int64", u"9007199254740993", CdnString().Format(u"%lld", 9007199254740993LL)},
      {"Unsigned", u"4294967295", CdnString().Format(u"%u", 4294967295u)},
      {"Doubles", u"3.14|1.5e+00|0.25", CdnString().Format(L"%.2f|%.1e|%g", 3.14159, 1.5, 0.25)},
      {"NarrowS", u"<abc>", CdnString().Format(u"<%s>", "abc")},
      {"NarrowSUtf8", u"\u20AC", CdnString().Format(u"%s", kEuroUtf8)},
      {"WideLs", u"w\u20AC|w\u20AC", CdnString().Format(u"%ls|%S", wide.c_str(), wide)},
      {"CdnStringArg", u"na\u00EFve!", CdnString().Format(u"%s!", name)},
      {"Utf16Arg", u"x\U0001D11Ey", CdnString().Format(u"x%sy", u"\U0001D11E")},
      {"QStringArg", u"q", CdnString().Format(u"%s", QString("q"))},
      {"WidthPrecisionInUnits", u"  ab|ab  |na", CdnString().Format(u"%4s|%-4s|%.2s", "ab", "ab", name)},
      {"StarWidth", u"   7|7   ", CdnString().Format(u"%*d|%*d", 4, 7, -4, 7)},
      {"Chars", u"A|\u20AC|b", CdnString().Format(u"%c|%c|%c", 'A', L'\u20AC', static_cast<int>('b'))},
      {"Percent", u"100%", CdnString().Format(u"%d%%", 100)},
      {"NullText", u"(null)", CdnString().Format(u"%s", static_cast<const char*>(nullptr))},
      {"MissingArgPrintsNothing", u"a=", CdnString().Format(u"a=%d")},
      {"MismatchPrintsNothing", u"[][]", CdnString().Format(u"[%s][%d]", 5, "x")},
      {"PercentNIgnored", u"ab", CdnString().Format(u"a%nb", 0)},
      {"NarrowFormatText", u"3 files", CdnString().Format("%d files", 3)},
      {"TrailingPercentKept", u"50%", CdnString().Format(u"50%")},
  };
}

INSTANTIATE_TEST_SUITE_P(Cases, CdnStringFormatTest, ::testing::ValuesIn(FormatCases()),
                         [](const auto& info) { return info.param.name; });

struct VersionCase {
  const char* a;
  const char* b;
  int order;  // -1: a < b, 0: equal, 1: a > b
};

TEST(CdnStringVer, ComparesNumerically) {
  // Parts are compared as numbers, 10 above 9. A missing part counts as 0 (2.0 equals 2.0.0),
  // empty parts between or around dots are skipped (1..2.3 equals 1.2.3), and a part that is no
  // number reads as 0 (1.x.3 equals 1.0.3).
  const VersionCase cases[] = {
      {"1.4.10", "1.4.9", 1}, {"2.0", "2.0.0", 0},     {"1.1", "1.2.0", -1},
      {"1..2.3", "1.2.3", 0}, {".1.2.3.", "1.2.3", 0}, {"1.x.3", "1.0.3", 0},
  };
  for (const VersionCase& c : cases) {
    const CdnStringVer a(c.a), b(c.b);
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(a == b, c.order == 0);
    EXPECT_EQ(a < b, c.order < 0);
    EXPECT_EQ(a > b, c.order > 0);
    EXPECT_EQ(a <= b, c.order <= 0);
    EXPECT_EQ(a >= b, c.order >= 0);
  }
  // The texts order the other way round.
  EXPECT_TRUE(CdnString(u"1.4.10") < CdnString(u"1.4.9"));
}

TEST(CdnStringVer, ParseNeedsThreeParts) {
  int major = -1, minor = -1, patch = -1;
  // Parts found are stored even when the call fails: minor becomes 0 from the text, while patch
  // keeps its -1 because there was no third part.
  EXPECT_FALSE(CdnStringVer("2.0").Parse(major, minor, patch));
  EXPECT_EQ(major, 2);
  EXPECT_EQ(minor, 0);
  EXPECT_EQ(patch, -1);
  EXPECT_TRUE(CdnStringVer(u"1.4.10").Parse(major, minor, patch));
  EXPECT_EQ(patch, 10);
}

}  // namespace
