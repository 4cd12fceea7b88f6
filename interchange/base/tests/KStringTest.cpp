/*
 * Checks the string class and the conversions between UTF-8, UTF-16 and the ANSI code page. The
 * string tests pin down null pointers, number formatting, embedded zero bytes and byte order in
 * comparisons. The conversion tests pass each text through all the converters and release every
 * result, and the counting hooks confirm that no block is left.
 */
#include "interchange/base/strings/KString.h"
#include "interchange/base/strings/KTextConversion.h"
#include "interchange/base/tests/KitCountingHooks.h"
#include "interchange/base/tests/KitStringEdgeCases.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

namespace {
TEST(KStringTest, NullTextPointers) {
  // The cast selects the overload that takes a character pointer. A null text counts as an empty
  // one, also when compared.
  KString fromNull(static_cast<const char*>(nullptr));
  EXPECT_TRUE(fromNull.IsEmpty());
  EXPECT_TRUE(fromNull == static_cast<const char*>(nullptr));
  KString text("abc");
  EXPECT_FALSE(text == static_cast<const char*>(nullptr));
  text += static_cast<const char*>(nullptr);
  EXPECT_STREQ(text.Text(), "abc");
  // Null with a length leaves the text alone, while plain assignment of null further down empties
  // it.
  text.AssignN(nullptr, 2);
  EXPECT_STREQ(text.Text(), "abc");
  text.AppendN(nullptr, 2);
  EXPECT_STREQ(text.Text(), "abc");
  text = static_cast<const char*>(nullptr);
  EXPECT_TRUE(text.IsEmpty());
  EXPECT_EQ(KString("a").Compare(nullptr), 1);
  // Searching for null behaves like searching for an empty text, which is found at position 0 even
  // in an empty string. FindFirstOf gets no characters to look for and reports -1.
  EXPECT_EQ(KString().Find(nullptr), 0);
  EXPECT_EQ(KString("ab").FindFirstOf(nullptr), -1);
  EXPECT_EQ(KString(nullptr, 4).GetLen(), 0);
  EXPECT_EQ((KString("x") + static_cast<const char*>(nullptr)).GetLen(), 1);
}

TEST(KStringTest, HeapStringDeletionFreesItsBlocksAndIgnoresNull) {
  KitCountingHooks hooks;
  KString* text = KFbxNew<KString>("a heap string longer than any inline room it might have");
  ASSERT_NE(text, nullptr);
  EXPECT_GT(KitCountingHooks::LiveBlocks(), 0);
  // The string object and any block holding its text must both go back, or the count below stays
  // above zero.
  KStringDelete(text);
  KStringDelete(nullptr);
  EXPECT_EQ(KitCountingHooks::LiveBlocks(), 0);
}

TEST(KStringTest, ConstructionAndNumbers) {
  EXPECT_STREQ(KString(2.5).Text(), "2.500000");
  EXPECT_STREQ(KString(-7).Text(), "-7");
  EXPECT_STREQ(KString(0.1f).Text(), "0.100000");
  EXPECT_STREQ(KString('z', 3).Text(), "zzz");
  EXPECT_TRUE(KString('z', -3).IsEmpty());
  // The explicit length keeps the zero byte and what follows it. GetLen reports 3, but functions
  // for C strings stop after "a".
  KString withNul("a\0b", 3);
  EXPECT_EQ(withNul.GetLen(), 3);
  EXPECT_STREQ(withNul.Text(), "a");
  EXPECT_STREQ((KString("n=") + 12 + ' ' + 1.25).Text(), "n=12 1.250000");
  // The program's locale must not change the kit's numbers.
  const char* previous = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  EXPECT_STREQ(KString(2.5).Text(), "2.500000");
  if (previous) std::setlocale(LC_NUMERIC, "C");
}

TEST(KStringTest, EdgeCaseTable) { KitCheckStringEdgeCases(); }

TEST(KStringTest, Replacement) { KitCheckStringReplacement(); }

TEST(KStringTest, ComparisonIsBytewiseUnsigned) {
  EXPECT_LT(KString("ab").Compare("abc"), 0);
  // The byte C3 is 195 unsigned but -61 as a signed char, which would sort it before "z" at 122.
  EXPECT_GT(KString("\xC3\xA9").Compare("z"), 0);  // high bytes order after ASCII
  EXPECT_TRUE(KString("a") < KString("b"));
  EXPECT_TRUE(KString("b") >= "b");
  EXPECT_EQ(KString("HeLLo").CompareIgnoreCase("hello"), 0);
  // By bytes "B" (66) comes before "a" (97); with case ignored, a comes before b.
  EXPECT_LT(KString("apple").CompareIgnoreCase("BANANA"), 0);
  KString x("one"), y("two");
  x.Swap(y);
  EXPECT_STREQ(x.Text(), "two");
}

struct ConversionCase {
  const char* utf8;
  std::u16string wide;
};

TEST(KTextConversionTest, Utf8AndUtf16RoundTrip) {
  KitCountingHooks hooks;
  const ConversionCase cases[] = {
      {"", u""},
      {"abc", u"abc"},
      {"caf\xC3\xA9", u"caf\u00e9"},
      {"\xE2\x82\xAC 5", u"\u20ac 5"},
      {"\xF0\x9F\x98\x80!", u"\U0001F600!"},
  };
  for (const ConversionCase& c : cases) {
    char16_t* wide = nullptr;
    KConvertUtf8ToWide(c.utf8, &wide);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(std::u16string(wide), c.wide);
    // No UTF-8 sequence gives more UTF-16 units than it has bytes, so two bytes of room per input
    // byte plus the terminator is enough. The five bytes of the third case need at least 12 bytes,
    // of which 10 are used.
    EXPECT_GE(KFbxGetBlockSize(wide), 2 * std::strlen(c.utf8) + 2);
    char* back = nullptr;
    KConvertWideToUtf8(wide, &back);
    EXPECT_STREQ(back, c.utf8);
    char* ansi = nullptr;
    KConvertWideToAnsi(wide, &ansi);
    EXPECT_STREQ(ansi, c.utf8);  // the ANSI code page is UTF-8 here, nothing is cut
    char16_t* fromAnsi = nullptr;
    KConvertAnsiToWide(ansi, &fromAnsi);
    EXPECT_EQ(std::u16string(fromAnsi), c.wide);
    char* copied = nullptr;
    KConvertAnsiToUtf8(ansi, &copied);
    EXPECT_STREQ(copied, c.utf8);
    char* again = nullptr;
    KConvertUtf8ToAnsi(copied, &again);
    EXPECT_STREQ(again, c.utf8);
    // Every converter hands its caller a block of its own, to be released with KFbxFree.
    for (void* block : {static_cast<void*>(wide), static_cast<void*>(back), static_cast<void*>(ansi),
                        static_cast<void*>(fromAnsi), static_cast<void*>(copied), static_cast<void*>(again)})
      KFbxFree(block);
  }
  EXPECT_EQ(KitCountingHooks::LiveBlocks(), 0);
}

TEST(KTextConversionTest, NullAndMalformedInput) {
  KitCountingHooks hooks;
  // The output pointer starts as an address that is not null and is not followed, so the null
  // afterwards must come from the converter.
  char16_t* wide = reinterpret_cast<char16_t*>(1);
  KConvertUtf8ToWide(nullptr, &wide);
  EXPECT_EQ(wide, nullptr);
  char* narrow = reinterpret_cast<char*>(1);
  KConvertWideToUtf8(nullptr, &narrow);
  EXPECT_EQ(narrow, nullptr);
  EXPECT_EQ(KitCountingHooks::TotalAllocations(), 0);

  KConvertUtf8ToWide("a\xFF\xC3", &wide);  // stray byte, truncated sequence
  // Each bad byte becomes one U+FFFD, and the good text before them is kept.
  EXPECT_EQ(std::u16string(wide), u"a\ufffd\ufffd");
  KFbxFree(wide);
  // D800 is the first half of a surrogate pair and "y" cannot complete it. It turns into U+FFFD,
  // the bytes EF BF BD, and the "y" after it must not be swallowed.
  const char16_t lone[] = {u'x', char16_t(0xD800), u'y', 0};
  KConvertWideToUtf8(lone, &narrow);
  EXPECT_STREQ(narrow, "x\xEF\xBF\xBDy");
  KFbxFree(narrow);
  EXPECT_EQ(KitCountingHooks::LiveBlocks(), 0);
}
}  // namespace
