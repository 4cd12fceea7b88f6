// ASCII FBX 7 files of the writer read by an independent reader
// (tests/data/fbx_ascii_check.py): every object has an id of its own, the
// definitions count what the objects section holds, every connection names
// objects of the file. A file read back and written again holds the same
// objects with the same fields and the same connections.

#include "KitFbxRoadFixture.h"
#include "KitFbxSkinRigFixture.h"

#include "interchange/geometry/KFbxGeometry.h"
#include "interchange/geometry/KFbxLayer.h"

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

struct CheckCase {
  const char* name;
  KFbxScene* (*make)(KFbxKitManager*);
  const char* tag;
};

void PrintTo(const CheckCase& c, std::ostream* out) { *out << c.name; }

KFbxScene* MakeSkinRig(KFbxKitManager* manager) {
  kitfbx::RigTruth truth;
  return kitfbx::MakeSkinRigScene(manager, truth);
}

class KitFbxAsciiCheckTest : public KitFbxWriterTest, public ::testing::WithParamInterface<CheckCase> {
protected:
  void SetUp() override {
    KitFbxWriterTest::SetUp();
    KFbxFbxReadersInitialize();
  }

  // The checker's output in its mode ("" checks and gives the object
  // counts, "canon" the objects and connections without ids); the test fails
  // with its problems when the file does not pass.
  std::string Check(const std::string& path, const char* mode = "") {
    std::string output;
    const std::string command = DN_PYTHON3 " " + Quoted((fs::path(DN_TEST_DATA_DIR) / "fbx_ascii_check.py").string()) +
                                " " + mode + " " + Quoted(path);
    EXPECT_TRUE(kitfbx::RunTool(command + " 2>&1", output)) << path << "\n" << output;
    return output;
  }
};

// Two values the readers give back in another form: a texture element's
// blend mode 0 ("Translucent", the element's default) is read as "Normal",
// and a material's shading model keeps the small letters of its
// "ShadingModel" field. The scene is given the forms read back.
void UseValuesAsReadBack(KFbxScene* scene) {
  for (int n = 0; n < scene->GetNodeCount(); ++n) {
    auto* geometry = dynamic_cast<KFbxGeometryBase*>(scene->GetNode(n)->GetNodeAttribute());
    for (int l = 0; geometry && l < geometry->GetLayerCount(); ++l)
      for (int channel = KFbxLayerElement::kFirstChannel; channel <= KFbxLayerElement::kLastChannel; ++channel)
        if (KFbxLayerElementTexture* element = geometry->GetLayer(l)->GetTextures(channel))
          if (element->GetBlendMode() == 0) element->SetBlendMode(5);
  }
  const KFbxClassHandle materialClass = KFbxSurfaceMaterial::ClassId();
  for (int i = 0; i < scene->GetSrcObjectCount(&materialClass); ++i) {
    auto* material = static_cast<KFbxSurfaceMaterial*>(scene->GetSrcObject(&materialClass, i));
    std::string shading = material->ShadingModel.GetString().Text();
    for (char& c : shading)
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    const KString lower(shading.c_str());
    material->ShadingModel.SetValue(&lower, eKFbxString);
  }
}

TEST_P(KitFbxAsciiCheckTest, IndependentReaderFindsEveryObjectAndTheRewriteIsTheSame) {
  const CheckCase& c = GetParam();
  KFbxScene* scene = c.make(mManager);
  UseValuesAsReadBack(scene);
  const std::string first = WriteWith(scene, "first.fbx", KFbx7Writer::eASCII, c.tag);
  const std::string counts = Check(first);
  EXPECT_NE(counts.find("Model "), std::string::npos) << counts;

  KFbxScene* read = kitfbx::ImportExpected(mManager, first);
  ASSERT_NE(read, nullptr);
  const std::string second = WriteWith(read, "second.fbx", KFbx7Writer::eASCII, c.tag);
  EXPECT_EQ(Check(second), counts);
  EXPECT_EQ(Check(second, "canon"), Check(first, "canon"));
}

INSTANTIATE_TEST_SUITE_P(Scenes, KitFbxAsciiCheckTest,
                         ::testing::Values(CheckCase{"Tree7200", &kitfbx::MakeTreeScene, ""},
                                           CheckCase{"Tree7100", &kitfbx::MakeTreeScene, "FBX201100"},
                                           CheckCase{"Road7200", &kitfbx::MakeRoadSceneWithoutImage, ""},
                                           CheckCase{"Rig7200", &kitfbx::MakeRigScene, ""},
                                           CheckCase{"SkinRig7200", &MakeSkinRig, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
