// Reader and writer creators installed later by the format libraries: a
// program checks at start that the families it needs have theirs, and a
// family used without one is reported once and named in the status.
#include "interchange/base/system/KFbxMissingHooks.h"
#include "interchange/io/KFbxExporter.h"

#include <gtest/gtest.h>

#include <string>

#include "KitIOTestFormats.h"

namespace {

using KFbxIOHooksTest = KitIOTest;

TEST_F(KFbxIOHooksTest, StartUpCheckNamesTheMissingCreators) {
  // The fixture installs the FBX reader and the FBX 7 writers only.
  const unsigned fbxReader = 1u << eKFbxBuiltInFbxReaders;
  const unsigned dxfReader = 1u << eKFbxBuiltInDxfReader;
  const unsigned fbx7 = 1u << eKFbxBuiltInFbx7Writers, fbx6 = 1u << eKFbxBuiltInFbx6Writers;
  const int linkedBase = eKFbxHookFileFactories | eKFbxHookIORegistry;
  KStringList missing;
  EXPECT_TRUE(KFbxCheckIOHooks(missing, fbxReader, fbx7, linkedBase));
  EXPECT_EQ(missing.GetCount(), 0);
  EXPECT_FALSE(KFbxCheckIOHooks(missing, fbxReader | dxfReader, fbx7 | fbx6, linkedBase));
  ASSERT_EQ(missing.GetCount(), 2);
  EXPECT_NE(std::string(missing.GetStringAt(0)).find("the DXF reader creator"), std::string::npos);
  EXPECT_NE(std::string(missing.GetStringAt(1)).find("the FBX 6 writer creator"), std::string::npos);
  // The base hooks the IO library does not install are checked too.
  KStringList base;
  EXPECT_FALSE(KFbxCheckIOHooks(base, 0, 0, eKFbxHookCurveFilters));
  EXPECT_EQ(base.GetCount(), 1);
}

TEST_F(KFbxIOHooksTest, WriterFamilyWithoutCreatorIsReportedOnce) {
  const char* hook = "the OBJ writer creator (KFbxSetBuiltInWriterCreate)";
  const std::string path = TempPath("out.obj");
  KFbxExporter* exporter = KFbxExporter::Create(manager, "");
  KFbxDocument* document = KFbxDocument::Create(manager, "doc");
  const int before = KFbxMissingHookReports(hook);
  testing::internal::CaptureStderr();
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(exporter->Initialize(path.c_str()));
    EXPECT_FALSE(exporter->Export(document));
    EXPECT_EQ(exporter->GetLastErrorID(), KFbxIO::eFileNotCreated);
    EXPECT_NE(std::string(exporter->GetLastErrorText()).find(hook), std::string::npos) << exporter->GetLastErrorText();
  }
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_EQ(KFbxMissingHookReports(hook), before + 2);
  EXPECT_EQ(printed, before == 0 ? std::string("missing hook: ") + exporter->GetLastErrorText() + "\n" : std::string());
  document->Delete();
  exporter->Delete();
}

}  // namespace
