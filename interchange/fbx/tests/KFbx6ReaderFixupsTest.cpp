// The FBX 6 reader's scene fix-ups over the 6.1 writer's "road" scene: the
// material converter hands the layer textures back to the material channels
// they came from, material and texture elements resolve against the node's
// materials and textures, and a layered texture's layers take their
// textures' alphas.

#include "KFbx6WriterFixture.h"
#include "KitFbxRoadFixture.h"
#include "KitFbxSkinRigFixture.h"

#include "interchange/fbx/v6/KFbx6Reader.h"
#include "interchange/fbx/v6/KFbx6Writer.h"
#include "interchange/geometry/KFbxLayer.h"
#include "interchange/geometry/KFbxLayerElement.h"
#include "interchange/geometry/KFbxLayerElementArray.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/scene/materials/KFbxLayeredTexture.h"
#include "interchange/scene/materials/KFbxSurfaceMaterial.h"
#include "interchange/scene/materials/KFbxTexture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

// Adds the reader's initialization to the writer fixture, as these tests write or compose a file
// and then import it.
class KitFbx6ReaderFixups : public KitFbx6WriterTest {
protected:
  void SetUp() override {
    // The base set-up runs first; the tests rely on the manager and directory that the fixture
    // provides.
    KitFbx6WriterTest::SetUp();
    KFbxFbx6ReaderInitialize();
  }
};

// The parameter is the writer's file format, so the same checks run over an ASCII and a binary
// file.
class KitFbx6ReaderRoadFixups : public KitFbx6ReaderFixups, public ::testing::WithParamInterface<int> {};

// Makes a round trip: the road scene is written as FBX 6, read back, and checked from the node to
// its material, the texture on the diffuse channel, the mesh's material element and the layered
// texture.
TEST_P(KitFbx6ReaderRoadFixups, RoadTexturesReturnToTheMaterialChannel) {
  KFbxScene* written = kitfbx::MakeRoadScene(mManager, mDir.string());
  // 6.x layered textures keep no alphas: a layer takes its texture's.
  const KFbxClassHandle fileTextureClass = KFbxFileTexture::ClassId();
  for (int i = 0; i < written->GetSrcObjectCount(&fileTextureClass); ++i) {
    auto* texture = static_cast<KFbxTexture*>(written->GetSrcObject(&fileTextureClass, i));
    // The alpha is set on the texture before the write, with a value that differs from the 0.0 the
    // check below starts from. Finding 0.25 on the layer later shows that it travelled by way of
    // the texture.
    if (KString(texture->GetName()) == KString("Stripes")) texture->SetDefaultAlpha(0.25);
  }
  KFbxScene* read = kitfbx::ImportExpected(mManager, Write6(written, "road6.fbx", GetParam(), ""));
  ASSERT_NE(read, nullptr);
  KFbxNode* box = read->FindNode(KString("Box"));
  ASSERT_NE(box, nullptr);
  const KFbxClassHandle materialClass = KFbxSurfaceMaterial::ClassId();
  // These are fatal checks, because the lines after them use the object at index 0.
  ASSERT_EQ(box->GetSrcObjectCount(&materialClass), 1);
  auto* material = static_cast<KFbxSurfaceMaterial*>(box->GetSrcObject(&materialClass, 0));
  EXPECT_STREQ(material->GetName(), "Mat");
  const KFbxClassHandle textureClass = KFbxTexture::ClassId();
  KFbxProperty diffuse = material->FindProperty("DiffuseColor");
  ASSERT_TRUE(diffuse.IsValid());
  // Exactly one texture must sit on the channel itself: a second one, or none, would mean that the
  // layer textures were not handed back properly.
  ASSERT_EQ(diffuse.CountSourceObjects(&textureClass), 1);
  EXPECT_STREQ(diffuse.GetSourceObject(&textureClass, 0)->GetName(), "Checker");
  // The mesh's material element names the node's material directly.
  auto* mesh = static_cast<KFbxMesh*>(box->GetNodeAttribute());
  KFbxLayerElementMaterial* element = mesh->GetLayer(0)->GetMaterials();
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(element->GetReferenceMode(), KFbxLayerElement::eIndexToDirect);
  // The layered texture's second layer takes its texture's alpha.
  const KFbxClassHandle layeredClass = KFbxLayeredTexture::ClassId();
  ASSERT_EQ(read->GetSrcObjectCount(&layeredClass), 1);
  auto* layered = static_cast<KFbxLayeredTexture*>(read->GetSrcObject(&layeredClass, 0));
  double alpha = 0.0;
  ASSERT_TRUE(layered->GetLayerAlpha(1, alpha));
  EXPECT_DOUBLE_EQ(alpha, 0.25);
}

TEST_F(KitFbx6ReaderFixups, LayeredTextureBlendModes) {
  // Each case gives the text of the field and the modes expected after reading. In the first, 1 is
  // kept, while 30 and -2 are not known modes and both become 5. In the second, the absent field
  // leads to a texture without layers.
  const struct {
    const char* label;
    const char* fields;
    std::vector<int> modes;
  } cases[] = {
      {"known modes kept, others the default", "BlendModes: 1, 30, -2\n", {1, 5, 5}},
      {"no BlendModes, no layers", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = (mDir / "layered.fbx").string();
    // The file is composed by hand, so that it can hold values outside the known modes. The stream
    // is a temporary, closed at the end of this statement, so the file is complete before the
    // import opens it.
    std::ofstream(path, std::ios::binary)
        << "; FBX 6.1.0 project file\nFBXHeaderExtension:  {\nFBXHeaderVersion: 1003\nFBXVersion: 6100\n}\n"
           "Definitions:  {\nVersion: 100\nObjectType: \"LayeredTexture\" {\nCount: 1\n}\n}\n"
           "Objects:  {\nLayeredTexture: \"LayeredTexture::L\", \"\" {\nLayeredTexture: 100\n"
        << c.fields << "}\n}\nConnections:  {\nConnect: \"OO\", \"LayeredTexture::L\", \"Model::Scene\"\n}\n";
    KFbxScene* read = kitfbx::ImportExpected(mManager, path);
    ASSERT_NE(read, nullptr);
    const KFbxClassHandle layeredClass = KFbxLayeredTexture::ClassId();
    ASSERT_EQ(read->GetSrcObjectCount(&layeredClass), 1);
    auto* layered = static_cast<KFbxLayeredTexture*>(read->GetSrcObject(&layeredClass, 0));
    // The number of listed modes decides the number of layers. A mismatch ends the test here,
    // before the loop asks for layers that do not exist.
    ASSERT_EQ(layered->GetLayerInfoCount(), int(c.modes.size()));
    for (size_t i = 0; i < c.modes.size(); ++i) {
      // Starts at -1, which no case expects, so a call that left it unset would not pass by
      // chance.
      int mode = -1;
      ASSERT_TRUE(layered->GetLayerBlendMode(int(i), mode));
      EXPECT_EQ(mode, c.modes[i]) << i;
    }
  }
}

// Runs the road test once for each format. The lambda names the runs "Ascii" and "Binary" instead
// of numbering them; GoogleTest needs these names to be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(AsciiAndBinary, KitFbx6ReaderRoadFixups,
                         ::testing::Values(int(KFbx6Writer::eASCII), int(KFbx6Writer::eBINARY)),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param == KFbx6Writer::eASCII ? "Ascii" : "Binary";
                         });
