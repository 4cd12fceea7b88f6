// The window's name rules: photo file names (the drop handling keeps them
// out) and the characters a typed name may not hold.
#include "editor/CfcApp.h"

#include <gtest/gtest.h>

using namespace zp;

namespace {

TEST(CfcNameRulesTest, PhotoFileNamesAnyCase) {
  const struct {
    const char* name;
    bool photo;
  } cases[] = {{"a.jpg", true},  {"A.JPEG", true}, {"scan.Tiff", true}, {"x.tdi", true},      {"y.cin", true},
               {"h.3dp", false}, {"h.dni", false}, {"jpg", false},      {"a.jpg.txt", false}, {"", false}};
  for (const auto& c : cases)
    EXPECT_EQ(IsImageFileName(QString::fromLatin1(c.name)), c.photo) << c.name;
}

TEST(CfcNameRulesTest, TwelveCharactersAreRefusedInNames) {
  const std::string refused = "\"/\\:*?<>|+%#";
  for (char c : refused)
    EXPECT_FALSE(IsValidNameChar(c)) << c;
  for (char c : std::string("aZ09 _-.()&'"))
    EXPECT_TRUE(IsValidNameChar(c)) << c;
}

}  // namespace
