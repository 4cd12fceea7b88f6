/*
 * Pins down the conversions between UTF-8, UTF-16 and locale text, and the narrow and wide string
 * classes. The conversion functions return the number of units written, or the number needed when
 * the destination is null, and 0 when the buffer is too small. The string tests cover formatting,
 * searching, the cached UTF-8 copy of a wide string, and character classes.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

#include "interchange/components/rmUtil/rmEncoding.h"
#include "interchange/components/rmUtil/rmString.h"

namespace {
// The C locale: one-byte ASCII, so U+00E9 has no one-byte form.
struct rmTextLocale {
  // setlocale acts on the whole process and there is no destructor to undo it, so the "C" locale
  // stays in force after the test.
  rmTextLocale() { std::setlocale(LC_ALL, "C"); }
};
}  // namespace

TEST(rmEncodingTest, ConversionEdgeCases) {
  rmTextLocale locale;
  const char withMark[] = "\xEF\xBB\xBFh\xC3\xA9";  // mark, "h", U+00E9
  char16_t w[8] = {};
  // The mark is left out of the count, which gives 2 units for "h" and U+00E9. With the last
  // argument true it is kept as U+FEFF, which makes 3.
  EXPECT_EQ(rmUtf8ToWide(withMark, -1, nullptr, 0, false), 2);
  // Exactly 2 units of room are enough, as this form needs no space for a terminator.
  EXPECT_EQ(rmUtf8ToWide(withMark, -1, w, 2, false), 2);
  EXPECT_EQ(w[0], u'h');
  EXPECT_EQ(w[1], u'\u00E9');
  EXPECT_EQ(rmUtf8ToWide(withMark, -1, w, 3, true), 3);
  EXPECT_EQ(w[0], 0xFEFF);
  EXPECT_EQ(rmUtf8ToWide(withMark, -1, w, 1, false), 0);  // one short
  // Only two bytes are offered, so the three-byte mark cannot be complete; -1 reads up to the
  // terminator instead.
  EXPECT_EQ(rmUtf8MarkLength(withMark, 2), 0);
  EXPECT_EQ(rmUtf8MarkLength(withMark, -1), 3);

  char n[8] = {};
  EXPECT_EQ(rmWideToUtf8(u"h\u00E9", -1, nullptr, 0), 3);
  EXPECT_EQ(rmWideToUtf8(u"h\u00E9", -1, n, 2), 0);
  EXPECT_EQ(rmWideToUtf8(u"h\u00E9", -1, n, 3), 3);
  EXPECT_EQ(std::string(n, 3), "h\xC3\xA9");

  // The locale forms need room for the terminator too.
  EXPECT_EQ(rmLocaleToWide("abc", -1, w, 3), 0);
  EXPECT_EQ(rmLocaleToWide("abc", -1, w, 4), 3);
  bool exact = true;
  EXPECT_EQ(rmWideToLocale(u"ab", n, 2, &exact), 0);
  EXPECT_EQ(rmWideToLocale(u"ab", n, 3, &exact), 2);
  EXPECT_TRUE(exact);
  // U+00E9 has no form in this locale: it becomes "?" and exact turns false, while the count stays
  // 3.
  EXPECT_EQ(rmWideToLocale(u"a\u00E9b", n, 8, &exact), 3);
  EXPECT_FALSE(exact);
  EXPECT_STREQ(n, "a?b");
  // The literal is split because a hex escape takes every hex digit that follows, and "b" is one;
  // unsplit it would be read as \xFFb.
  EXPECT_EQ(rmLocaleToWideLossy("a\xFF"
                                "b",
                                8, 8, w),
            3);
  EXPECT_EQ(std::u16string(w), u"a?b");
}

TEST(rmStringTest, FormattingSearchAndEquality) {
  rmTextLocale locale;
  rmNarrowString s("keep");
  // A format that yields no characters returns -1 and leaves the old text in place.
  EXPECT_EQ(s.format("%s", ""), -1);
  EXPECT_EQ(s.text(), "keep");
  const std::string longText(300, 'x');
  EXPECT_EQ(s.format("%s-%d", longText.c_str(), 7), 302);
  EXPECT_EQ(s.text(), longText + "-7");
  // 14 = three brackets' worth of separators aside, the fields take 5 (padded left), 3 (padded
  // right) and 2 (cut from "xyz"), and "[", "|", "|", "]" add 4.
  EXPECT_EQ(s.format("[%5s|%-3s|%.2s]", "ab", "c", "xyz"), 14);
  EXPECT_EQ(s.text(), "[   ab|c  |xy]");

  // %s is narrow and %S wide in wide formats too.
  rmWideString w;
  EXPECT_EQ(w.format(u"%s+%S=%d", "na", u"wi", 3), 7);
  EXPECT_EQ(w.text(), u"na+wi=3");
  EXPECT_EQ(w.formatNarrow("%S.%s", u"w", "n"), 3);
  EXPECT_EQ(w.text(), u"w.n");

  // An empty search text is never found, unlike std::string::find, which would return 0.
  EXPECT_EQ(rmNarrowString("abc").find(""), -1);
  EXPECT_EQ(rmNarrowString("").find("a"), -1);
  EXPECT_EQ(rmNarrowString("abcabc").rfind("bc"), 4);
  EXPECT_EQ(rmNarrowString("abc").find('c', 1), 2);

  EXPECT_TRUE(rmWideString(u"abc") == "abc");
  EXPECT_FALSE(rmWideString(u"abcd") == "abc");
  EXPECT_TRUE(rmWideString() == static_cast<const char*>(nullptr));
  EXPECT_EQ(rmNarrowString("ABC").compareNoCase(rmNarrowString("abc")), 0);

  rmWideString r(u"aXbXc");
  // The replacement contains the pattern, so the search has to go on behind the inserted text;
  // starting again at it would never finish.
  r.replaceAll(rmWideString(u"X"), rmWideString(u"XX"));
  EXPECT_EQ(r.text(), u"aXXbXXc");
  rmNarrowString t("  hi \t");
  t.trimLeadingSpace().trimTrailingSpace();
  EXPECT_EQ(t.text(), "hi");
  EXPECT_EQ(rmNarrowString("").erase(0).text(), "");
}

TEST(rmStringTest, NarrowCopyIsCachedUntilAChange) {
  rmWideString w(u"h\u00E9");
  EXPECT_STREQ(w.utf8(), "h\xC3\xA9");
  EXPECT_STREQ(w.utf8(), "h\xC3\xA9");
  // The second utf8() call was served from the cached copy, so there was one conversion. The
  // append below drops that copy and the next call makes it 2.
  EXPECT_EQ(w.narrowConversions(), 1);
  // One byte for "h", two for U+00E9 and one for the terminator.
  EXPECT_EQ(w.narrowByteCount(1), 4);
  w.append(u'!');
  EXPECT_STREQ(w.utf8(), "h\xC3\xA9!");
  EXPECT_EQ(w.narrowConversions(), 2);
  EXPECT_EQ(rmWideString("h\xC3\xA9", 1).text(), u"h\u00E9");
  // Three UTF-16 units of two bytes each, plus a two-byte terminator: 8.
  EXPECT_EQ(w.byteCount(), 2 * 3 + 2);
}

TEST(rmStringTest, CharacterClasses) {
  // U+30FC and U+3005 are modifier letters in Unicode, used inside Japanese words, so they must
  // count as letters and not as punctuation.
  struct Row {
    char16_t c;
    bool letter, punctuation, printable;
  } rows[] = {
      {u'a', true, false, true},    {u'1', false, false, true},     {u'!', false, true, true},
      {u'\t', false, false, false}, {u'\u30FC', true, false, true}, {u'\u3005', true, false, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(static_cast<int>(r.c));
    EXPECT_EQ(rmChar::isLetter(r.c), r.letter);
    EXPECT_EQ(rmChar::isPunctuation(r.c), r.punctuation);
    EXPECT_EQ(rmChar::isPrintable(r.c), r.printable);
  }
  EXPECT_TRUE(rmChar::isAscii('a'));
  // Where char is signed this value is negative, so a plain "less than 128" test would wrongly
  // accept it.
  EXPECT_FALSE(rmChar::isAscii(static_cast<char>(0xC3)));
  EXPECT_TRUE(rmChar::isLineBreak('\r'));
  EXPECT_EQ(rmNarrowString("ab12").firstIndexOf(rmChar::isDigit), 2);
  EXPECT_EQ(rmNarrowString("ab12").lastIndexOf(rmChar::isLetter), 1);
  EXPECT_TRUE(rmNarrowString("abc").all(rmChar::isLower));
}
