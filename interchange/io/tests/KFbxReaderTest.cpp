#include "interchange/io/KFbxReader.h"

#include <gtest/gtest.h>

#include "KitIOTestFormats.h"

namespace {

using KFbxReaderTest = KitIOTest;

TEST_F(KFbxReaderTest, BaseBehaviourOfTheOptionalOperations) {
  KitIOTestReader reader(manager, 0);
  EXPECT_EQ(reader.GetLastErrorCode(), -1);
  EXPECT_EQ(reader.GetStatus().GetErrorCount(), KFbxReader::eErrorCount);
  EXPECT_STREQ(reader.GetStatus().GetErrorText(KFbxReader::eDocumentNotSupported),
               "Document other than scene are not supported");
  EXPECT_TRUE(reader.IsBuiltInFormat());
  EXPECT_FALSE(KitIOTestReader(manager, 12).IsBuiltInFormat());
  EXPECT_FALSE(reader.OpenStream(nullptr));

  KString camera, mode;
  double width = 0, height = 0;
  EXPECT_FALSE(reader.GetCameraResolutionInfo(camera, mode, width, height));
  reader.SetCameraResolutionInfo("First", "Fixed", 320, 240);
  reader.SetCameraResolutionInfo("Second", "Window", 640, 480);
  ASSERT_TRUE(reader.GetCameraResolutionInfo(camera, mode, width, height));
  EXPECT_EQ(camera, "First");
  EXPECT_EQ(width, 320.0);

  struct BaseOnly : KitIOTestReader {
    using KitIOTestReader::KitIOTestReader;
    bool GetFileTimeMode(int& timeMode) override { return KFbxReader::GetFileTimeMode(timeMode); }
    void GetVersionNumbers(int& a, int& b, int& c) override { KFbxReader::GetVersionNumbers(a, b, c); }
  } base(manager, 0);
  int timeMode = 9, major = 1, minor = 1, revision = 1;
  EXPECT_FALSE(base.GetFileTimeMode(timeMode));
  EXPECT_EQ(timeMode, 0);
  base.GetVersionNumbers(major, minor, revision);
  EXPECT_EQ(major + minor + revision, 0);
  EXPECT_EQ(base.GetDocumentInfo(), nullptr);

  base.GetWarningTextObject() += "line";
  KString warnings;
  base.GetWarningText(warnings);
  EXPECT_EQ(warnings, "line");
  base.ClearWarningText();
  base.GetWarningText(warnings);
  EXPECT_EQ(warnings, "");
}

}  // namespace
