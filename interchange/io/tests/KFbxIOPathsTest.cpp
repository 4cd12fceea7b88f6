/*
 * Checks the path helpers against tables of input and expected text, with null and empty input
 * among the cases.
 */
#include "interchange/base/files/KFbxPath.h"

#include <gtest/gtest.h>

namespace {

TEST(KFbxIOPathsTest, ExtensionsAndCleanPaths) {
  struct Extension {
    const char* path;
    const char* extension;
  } extensions[] = {{"a.b/c", ""}, {"a/b.c", "c"}, {"x\\y.FBX", "FBX"}, {"noext", ""}, {"a.tar.gz", "gz"}};
  // Only a dot after the last separator counts, so "a.b/c" has no extension.
  for (const Extension& e : extensions)
    EXPECT_EQ(KFbxGetExtension(e.path), e.extension) << e.path;
  EXPECT_EQ(KFbxGetExtension(nullptr), "");

  // Both separators are read, '/' is written; a leading separator is the root.
  struct Clean {
    const char* path;
    const char* cleaned;
  } paths[] = {{"E:/a/./b/../c/", "E:/a/c"},
               {"a\\..\\..\\b", "../b"},
               {"\\..\\x", ""},
               {"//srv/share/x", "/srv/share/x"},
               {"E:", "E:"},
               {"/usr/./x/", "/usr/x"},
               {"/../x", ""},
               {"/", "/"},
               {"a/../../b", "../b"},
               {"a/..", ""},
               {"./x.fbx", "x.fbx"}};
  // A ".." removes the part before it, stays when a relative path has none left, and empties the
  // result when it would climb above the root.
  for (const Clean& c : paths)
    EXPECT_EQ(KFbxCleanPath(c.path), c.cleaned) << c.path;

  EXPECT_EQ(KFbxCompareIgnoreCase("FbX", "fbx"), 0);
  EXPECT_NE(KFbxCompareIgnoreCase("fb", "fbx"), 0);
  // Null compares equal to empty text.
  EXPECT_EQ(KFbxCompareIgnoreCase(nullptr, ""), 0);
  EXPECT_FALSE(KFbxFileExists(""));
}

}  // namespace
