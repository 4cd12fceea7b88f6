// The importer's format detection keeps the reader's reason: an FBX file that
// no FBX reader class takes fails with what the FBX reader found (an empty
// file says it is empty, a cut one where the cut is), not with a message of
// the detection's own.
#include "interchange/formats/motion/tests/MotionKitFixture.h"
#include "interchange/formats/motion/tests/MotionTestFiles.h"

#include "interchange/fbx/legacy/KFbxLegacyReader.h"
#include "interchange/fbx/v6/KFbx6Reader.h"
#include "interchange/fbx/v7/KFbx7Reader.h"
#include "interchange/fbx/v7/KFbx7Writer.h"
#include "interchange/scene/nodes/KFbxNode.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class KitImporterReasonTest : public MotionKitTest {
protected:
  void SetUp() override {
    MotionKitTest::SetUp();
    KFbxFbxReadersInitialize();
    KFbxFbx6ReaderInitialize();
    KFbxLegacyReaderInitialize();
    KFbxFbxWritersInitialize();
    registry->FillReaderIOSettings(settings);
  }

  // The bytes of a small scene written by the kit's FBX writer of that description.
  std::string FbxBytes(const char* description) {
    KFbxScene* scene = KFbxScene::Create(manager, "source");
    KFbxNode* node = KFbxNode::Create(scene, "Box");
    scene->GetRootNode()->AddChild(node);
    MotionTempFile out("", ".fbx");
    KFbxExporter* exporter = KFbxExporter::Create(manager, "");
    EXPECT_TRUE(exporter->Initialize(out.Path(), registry->FindWriterByDescription(description)) &&
                exporter->Export(scene))
        << exporter->GetLastErrorText();
    exporter->Delete();
    return out.Read();
  }

  // The importer's error text for bytes in an FBX file, as a program calls it.
  std::string ImportFailure(const std::string& bytes, int* code = nullptr) {
    MotionTempFile file(bytes, ".fbx");
    KFbxScene* scene = KFbxScene::Create(manager, "scene");
    KFbxImporter* importer = KFbxImporter::Create(manager, "");
    const bool ok = importer->Initialize(file.Path(), -1, settings) && importer->Import(scene);
    const std::string text = importer->GetLastErrorText();
    if (code) *code = importer->GetLastErrorID();
    importer->Delete();
    EXPECT_FALSE(ok);
    return text;
  }
};

TEST_F(KitImporterReasonTest, AnEmptyFbxSaysItIsEmpty) {
  int code = -1;
  EXPECT_EQ(ImportFailure("", &code), "File is corrupted: the file is empty (0 bytes)");
  EXPECT_EQ(code, int(KFbxIO::eFileCorrupted));
}

TEST_F(KitImporterReasonTest, ACutFbxGivesTheReadersReason) {
  const struct {
    const char* writer;
    double cut;  // the part of the file kept
    const char* reason;
  } cases[] = {
      {"FBX binary (*.fbx)", 0.001, "the file ends inside its binary header, after its 9 bytes"},
      {"FBX binary (*.fbx)", 0.2, "(the file is cut short)"},
      {"FBX binary (*.fbx)", 0.5, "(the file is cut short)"},
      {"FBX 6.0 binary (*.fbx)", 0.5, "(the file is cut short)"},
      {"FBX ascii (*.fbx)", 0.5, "the text ends inside the block of"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.writer) + " cut to " + std::to_string(c.cut));
    const std::string whole = FbxBytes(c.writer);
    int code = -1;
    const std::string text = ImportFailure(whole.substr(0, size_t(double(whole.size()) * c.cut)), &code);
    EXPECT_EQ(text.rfind("File is corrupted: ", 0), 0u) << text;
    EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    EXPECT_TRUE(text.find("byte") != std::string::npos || text.find("line") != std::string::npos) << text;
    EXPECT_EQ(code, int(KFbxIO::eFileCorrupted)) << text;
  }
}

}  // namespace
