#pragma once
// The KString edge-case table, shared by the plain and the sanitized tests.

#include "interchange/base/strings/KString.h"

#include <gtest/gtest.h>

struct KitStringCase {
  const char* name;
  KString result;
  const char* expected;
};

inline void KitCheckStringEdgeCases() {
  KString abc("abc"), ab("ab"), abcdef("abcdef"), blanks("  x  "), commas(",a,,b,");
  const KitStringCase cases[] = {
      {"left beyond", abc.Left(10), "abc"},
      {"right beyond", abc.Right(10), "abc"},
      {"mid count beyond", abc.Mid(1, 10), "bc"},
      {"mid at end", abc.Mid(3), ""},
      {"mid past end", abc.Mid(9), ""},
      {"pad both", ab.Pad(2, 7, '-'), "--ab---"},
      {"pad left", ab.Pad(1, 4, '.'), "..ab"},
      {"pad unknown mode", ab.Pad(5, 7, '-'), "ab"},
      {"pad cuts", abcdef.Pad(0, 3, '-'), "abc"},
      {"trim end", blanks.Trim(0), "  x"},
      {"trim start", blanks.Trim(1), "x  "},
      {"trim both", blanks.Trim(2), "x"},
      {"trim blanks only", KString(" \t\n").Trim(2), ""},
      {"token 1", commas.GetToken(1, ","), "b"},
      {"token 2", commas.GetToken(2, ","), ""},
      {"token -1", commas.GetToken(-1, ","), ""},
      {"token no delimiters", abc.GetToken(0, ""), "abc"},
      {"upper", KString("aBc-1").ToUpper(), "ABC-1"},
      {"lower stops at NUL", KString("AB\0CD", 5).ToLower(), "ab"},
  };
  for (const KitStringCase& c : cases)
    EXPECT_STREQ(c.result.Text(), c.expected) << c.name;

  EXPECT_EQ(commas.CountTokens(","), 2);
  EXPECT_EQ(KString().CountTokens(""), 0);
  EXPECT_EQ(abc.CountTokens(nullptr), 1);
  EXPECT_EQ(abc.FindChar('a', 3), -1);
  EXPECT_EQ(abc.Find("", 3), 3);
  EXPECT_EQ(abc.Find("", 4), -1);
  EXPECT_EQ(abc.FindLastChar('x'), -1);
  EXPECT_EQ(KString("abcb").FindLastChar('b'), 3);
  EXPECT_EQ(KString("xyz").FindFirstOf("zy", 0), 1);
  EXPECT_EQ(abc.GetChar(3), 0);
  EXPECT_EQ(*abc.CharAt(100), 0);
}

inline void KitCheckStringReplacement() {
  KString a("aaa");
  EXPECT_TRUE(a.ReplaceAll("a", "aa"));
  EXPECT_STREQ(a.Text(), "aaaaaa");
  EXPECT_FALSE(a.ReplaceAll("x", "y"));
  KString abc("abc");
  EXPECT_TRUE(abc.ReplaceAll("a", nullptr));
  EXPECT_STREQ(abc.Text(), "bc");
  // An empty pattern replaces nothing and must not loop.
  EXPECT_FALSE(abc.ReplaceAll("", "x"));
  EXPECT_FALSE(abc.ReplaceAll(nullptr, "x"));
  EXPECT_STREQ(abc.Text(), "bc");

  KString abcb("abcb");
  EXPECT_TRUE(abcb.ReplaceFirst("b", "X", 2));
  EXPECT_STREQ(abcb.Text(), "abcX");
  EXPECT_FALSE(abcb.ReplaceFirst("b", "X", 4));
  EXPECT_STREQ(abcb.Text(), "abcX");
  EXPECT_TRUE(abcb.ReplaceChar('X', 'b'));
  EXPECT_FALSE(abcb.ReplaceChar('q', 'b'));
  EXPECT_STREQ(abcb.Text(), "abcb");
}
