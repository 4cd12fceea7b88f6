// C3D against an independent reference: data/c3d_reference.py writes files
// from the public description of the format in the three processor kinds,
// the kit imports them and exports them again, and the reference's own
// reader reads our file with the same markers, frames and gaps. Skipped
// without python3.
#include "framework/tests/ExternalResultCache.h"
#include "interchange/formats/motion/tests/MotionKitFixture.h"
#include "interchange/formats/motion/tests/MotionTestFiles.h"
#include "interchange/scene/nodes/KFbxNode.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kC3dReference =
    std::string(DN_SOURCE_DIR) + "/interchange/formats/motion/tests/data/c3d_reference.py";

// Runs the reference on a file it reads or writes (its result kept for an
// identical run: the sanitizer twin), its standard output into output.
bool C3dReferenceRun(const std::string& mode, const std::string& file, const char* output = nullptr) {
  const bool reading = mode.rfind("read", 0) == 0;
  std::vector<std::string> inputs{kC3dReference}, outputs;
  (reading ? inputs : outputs).push_back(file);
  if (output) outputs.push_back(output);
  const std::string command = std::string(DN_PYTHON3 " ") + kC3dReference + " " + mode + " " + file +
                              (output ? std::string(" > ") + output : "") + " 2>/dev/null";
  return dntest::RunExternal(command, inputs, outputs).status == 0;
}

class KC3dReferenceTest : public MotionKitTest {};

TEST_F(KC3dReferenceTest, ReferenceReadsOurExportOfItsFiles) {
  if (std::system("command -v " DN_PYTHON3 " >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is not installed";
  for (const char* kind : {"intel", "dec", "mips"})
    for (const char* format : {"int", "float"}) {
      SCOPED_TRACE(std::string(kind) + " " + format);
      MotionTempFile source("", ".c3d");
      ASSERT_TRUE(C3dReferenceRun(std::string("write ") + kind + " " + format, source.Path()));
      MotionTempFile expected("", ".txt");
      ASSERT_TRUE(C3dReferenceRun("read", source.Path(), expected.Path()));
      const std::string reference = expected.Read();
      ASSERT_EQ(reference.rfind("rate 60\nlabels LHIP RHIP HEAD\n0 LHIP 0.00 -40.00 300.00\n", 0), 0u) << reference;
      ASSERT_NE(reference.find("\n2 RHIP gap\n"), std::string::npos) << reference;

      KFbxScene* scene = Import(source.Path());
      KFbxNode* root = scene->GetRootNode()->FindChild("C3D:optical", false);
      ASSERT_NE(root, nullptr);
      ASSERT_EQ(root->GetChildCount(), 3);
      for (int i = 0; i < root->GetChildCount(); ++i)
        root->GetChild(i)->SetMarked(true);
      settings->SetTimeOption("Export|AdvOptGrp|FileFormat|Motion_Base|MotionStart",
                              settings->GetTimeOption("Import|AdvOptGrp|FileFormat|Motion_Base|MotionStart", KTime()));
      settings->GetExportMotionOptions().SetTimeMode(0, 60.0);
      settings->SetDoubleOption("Export|AdvOptGrp|FileFormat|Motion_Base|MotionFrameRate", 60.0);
      MotionTempFile ours("", ".c3d");
      std::string text;
      ASSERT_TRUE(ExportTo(scene, ours.Path(), 4, &text)) << text;
      MotionTempFile read("", ".txt");
      ASSERT_TRUE(C3dReferenceRun("read", ours.Path(), read.Path()));
      EXPECT_EQ(read.Read(), reference);
    }
}

}  // namespace
