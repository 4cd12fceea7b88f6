// Files other programs write, read as their writers meant them: Blender's
// glass materials keep their opacity through every writer of the kit, as
// assimp reads the written files back; 3DS material names longer than the
// format's 16 characters stay whole and apart; a damaged binary FBX is
// refused in one line of printable text; assimp's COLLADA lights are read or
// named, and the baking of their placing matrices is said once. The
// fixtures in tests/data are written once by tests/data/make_fixtures.sh.
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/fbx/v7/KFbx7Reader.h"
#include "interchange/fbx/v7/KFbx7Writer.h"
#include "interchange/formats/3ds/KFbx3dsReader.h"
#include "interchange/formats/3ds/KFbx3dsWriter.h"
#include "interchange/formats/collada/KFbxColladaReader.h"
#include "interchange/formats/collada/KFbxColladaWriter.h"
#include "interchange/formats/obj/KFbxObjReader.h"
#include "interchange/formats/obj/KFbxObjWriter.h"
#include "interchange/geometry/KFbxLayer.h"
#include "interchange/geometry/KFbxLayerElement.h"
#include "interchange/geometry/KFbxLayerElementArray.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/io/KFbxExporter.h"
#include "interchange/io/KFbxIOFormatRegistry.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/io/KFbxImporter.h"
#include "interchange/io/tests/KitToolRunner.h"
#include "interchange/scene/document/KFbxGlobalSettings.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/materials/KFbxSurfaceMaterial.h"
#include "interchange/scene/nodes/KFbxLight.h"
#include "interchange/scene/nodes/KFbxNode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kData = DN_TEST_DATA_DIR;

std::string FixtureBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Printable ASCII only, and no line end unless lines.
bool Printable(const std::string& text, bool lines) {
  return std::all_of(text.begin(), text.end(),
                     [lines](char byte) { return (lines && byte == '\n') || (byte >= 0x20 && byte < 0x7F); });
}

KFbxNode* FindNode(KFbxNode* node, const std::string& name) {
  if (!node) return nullptr;
  if (name == node->GetName()) return node;
  for (int i = 0; i < node->GetChildCount(); ++i)
    if (KFbxNode* found = FindNode(node->GetChild(i), name)) return found;
  return nullptr;
}

class KitOtherProgramsFilesTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kitotherprograms-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    mDir = pattern;
    mManager = KFbxKitManager::Create();
    KFbxObjReaderInitialize();
    KFbxObjWriterInitialize();
    KFbx3dsReaderInitialize();
    KFbx3dsWriterInitialize();
    KFbxColladaReaderInitialize();
    KFbxColladaWriterInitialize();
    KFbxFbxReadersInitialize();
    KFbxFbxWritersInitialize();
    mSettings = KFbxIOSettings::Create(mManager, "IOSRoot");
    mManager->GetIOFormatRegistry()->FillReaderIOSettings(mSettings);
  }
  void TearDown() override {
    mManager->Destroy();
    std::error_code error;
    fs::remove_all(mDir, error);
  }

  // The file read through the importer as a program reads it: the scene
  // (null on failure), the error and the warnings.
  KFbxScene* Import(const fs::path& path) {
    KFbxImporter* importer = KFbxImporter::Create(mManager, "");
    KFbxScene* scene = KFbxScene::Create(mManager, "");
    const bool read = importer->Initialize(path.c_str(), -1, mSettings) && importer->Import(scene);
    mError = importer->GetLastErrorText();
    KString warnings;
    importer->GetWarningText(warnings);
    mWarnings = warnings.Text();
    importer->Delete();
    return read ? scene : nullptr;
  }

  // The scene written by the writer of that description or extension.
  bool Export(KFbxScene* scene, const char* writer, const fs::path& path) {
    KFbxIOFormatRegistry* registry = mManager->GetIOFormatRegistry();
    int format = registry->FindWriterByDescription(writer);
    if (format < 0) format = registry->FindWriterByExtension(writer);
    EXPECT_GE(format, 0) << writer;
    KFbxExporter* exporter = KFbxExporter::Create(mManager, "");
    const bool written = exporter->Initialize(path.c_str(), format) && exporter->Export(scene);
    EXPECT_TRUE(written) << writer << ": " << exporter->GetLastErrorText();
    exporter->Delete();
    return written;
  }

  KFbxKitManager* mManager = nullptr;
  KFbxIOSettings* mSettings = nullptr;
  fs::path mDir;
  std::string mError, mWarnings;
};

// Blender keeps a material's alpha in "Opacity" and its base colour in
// "TransparentColor": the alpha is what every writer writes, from Blender's
// FBX as from its OBJ of the same scene, so assimp reads each written file
// with the glasses' 0.25 and 0.5.
TEST_F(KitOtherProgramsFilesTest, BlenderGlassKeepsItsOpacityInEveryWriter) {
  if (!fs::exists(kittool::kAssimp)) GTEST_SKIP() << kittool::kAssimp << " is not installed (assimp-utils)";
  const struct {
    const char* name;
    const char* writer;
    const char* file;
  } writers[] = {
      {"FBX", "FBX ascii (*.fbx)", "glass.fbx"},
      {"OBJ", "obj", "glass.obj"},
      {"3DS", "3ds", "glass.3ds"},
      {"COLLADA", "dae", "glass.dae"},
  };
  const std::map<std::string, double> expected = {{"RedGlass25", 0.25}, {"RedGlass50", 0.5}};
  for (const char* source : {"glass.fbx", "glass.obj"}) {
    // One scene through the writers in turn: a write leaves the materials as
    // it found them.
    KFbxScene* scene = Import(kData / source);
    ASSERT_NE(scene, nullptr) << mError;
    for (const auto& w : writers) {
      SCOPED_TRACE(std::string(source) + " through the " + w.name + " writer");
      const fs::path folder = mDir / (std::string(source) + "-" + w.name);
      fs::create_directories(folder);
      ASSERT_TRUE(Export(scene, w.writer, folder / w.file));
      const auto opacities = kittool::AssimpMaterialValues((folder / w.file).string(), folder.string(), "$mat.opacity");
      for (const auto& [material, opacity] : expected) {
        ASSERT_EQ(opacities.count(material), 1u) << material;
        ASSERT_EQ(opacities.at(material).size(), 1u) << material;
        EXPECT_NEAR(opacities.at(material)[0], opacity, 1e-6) << material;
      }
    }
    scene->Delete(true);
  }
}

// assimp's 3DS writer names the materials "Material Number 10_0" and
// "Material Number 11_1", 20 characters: both are read whole, as two
// materials, and each cube's faces keep their own (red and blue).
TEST_F(KitOtherProgramsFilesTest, ThreeDsMaterialNamesAreReadWhole) {
  KFbxScene* scene = Import(kData / "long-names.3ds");
  ASSERT_NE(scene, nullptr) << mError;
  std::map<std::string, KFbxSurfaceMaterial*> materials;
  for (int i = 0; i < scene->GetMaterialCount(); ++i)
    materials[scene->GetMaterial(i)->GetName()] = static_cast<KFbxSurfaceMaterial*>(scene->GetMaterial(i));
  ASSERT_EQ(materials.size(), 2u);
  const struct {
    const char* node;
    const char* material;
    double red, blue;
  } cubes[] = {{"Ten_TenMesh_0", "Material Number 10_0", 1, 0}, {"Eleven_ElevenMesh_1", "Material Number 11_1", 0, 1}};
  for (const auto& cube : cubes) {
    SCOPED_TRACE(cube.node);
    ASSERT_EQ(materials.count(cube.material), 1u);
    KFbxNode* node = FindNode(scene->GetRootNode(), cube.node);
    ASSERT_NE(node, nullptr);
    auto* mesh = dynamic_cast<KFbxMesh*>(node->GetNodeAttribute());
    ASSERT_NE(mesh, nullptr);
    KFbxLayerElementMaterial* element = mesh->GetLayer(0)->GetMaterials();
    ASSERT_NE(element, nullptr);
    ASSERT_GT(mesh->GetPolygonCount(), 0);
    const int count = element->GetIndexArray().GetCount();
    ASSERT_GT(count, 0);
    for (int p = 0; p < count; ++p) {
      int index = -1;
      element->GetIndexArray().GetAt(p, &index);
      KFbxObject* material = node->GetMaterial(index);
      ASSERT_NE(material, nullptr);
      EXPECT_STREQ(material->GetName(), cube.material) << "polygon " << p;
    }
    double rgb[3] = {};
    static_cast<KFbxSurfaceLambert*>(materials.at(cube.material))->DiffuseColor.GetValue(rgb, eKFbxVector);
    EXPECT_NEAR(rgb[0], cube.red, 1e-6);
    EXPECT_NEAR(rgb[2], cube.blue, 1e-6);
  }
  // assimp reads the same two names whole.
  if (fs::exists(kittool::kAssimp)) {
    const auto diffuse =
        kittool::AssimpMaterialValues((kData / "long-names.3ds").string(), mDir.string(), "$clr.diffuse");
    EXPECT_EQ(diffuse.count("Material Number 10_0"), 1u);
    EXPECT_EQ(diffuse.count("Material Number 11_1"), 1u);
  }
}

// Blender's binary FBX with the name length of one record raised to 250, so
// that the record's name runs into the binary bytes after it (control
// codes, line ends, bytes that are no UTF-8): the read fails with one line
// of printable text, the name's bytes escaped and cut.
TEST_F(KitOtherProgramsFilesTest, ADamagedBinaryFbxRecordIsNamedInOnePrintableLine) {
  const std::string bytes = FixtureBytes(kData / "glass.fbx");
  for (const char* record : {"Geometry", "Vertices", "Material"}) {
    SCOPED_TRACE(record);
    const size_t at = bytes.find(std::string(1, char(std::strlen(record))) + record);
    ASSERT_NE(at, std::string::npos);
    std::string damaged = bytes;
    damaged[at] = char(250);
    const fs::path path = mDir / "damaged.fbx";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << damaged;
    EXPECT_EQ(Import(path), nullptr);
    EXPECT_NE(mError.find(std::string("\"") + record), std::string::npos) << mError;
    EXPECT_NE(mError.find("\\x"), std::string::npos) << mError;
    EXPECT_TRUE(Printable(mError, false)) << mError;
    EXPECT_LT(mError.size(), 400u) << mError;
    EXPECT_TRUE(Printable(mWarnings, true)) << mWarnings;
  }
}

// assimp's COLLADA model of five lights (a point, a sun, a spot, an area
// read as a point, and an ambient "Hemi"), each node placed by a <matrix>:
// four lights, the ambient one named in a warning and its colour in the
// scene's ambient colour. Only what is lost is said: the matrices (plain
// translations) and the attenuation terms of none (constant 1, linear 0)
// are not, the quadratic falloff is.
TEST_F(KitOtherProgramsFilesTest, ColladaLightsAreReadOrNamedAndOnlyWhatIsLostIsSaid) {
  KFbxScene* scene = Import(kData / "lights.dae");
  ASSERT_NE(scene, nullptr) << mError;
  const struct {
    const char* node;
    int type;  // -1: no light
  } nodes[] = {{"Lamp", eKFbxLightPoint},
               {"Sun", eKFbxLightDirectional},
               {"Spot", eKFbxLightSpot},
               {"Area", eKFbxLightPoint},
               {"Hemi", -1}};
  for (const auto& n : nodes) {
    SCOPED_TRACE(n.node);
    KFbxNode* node = FindNode(scene->GetRootNode(), n.node);
    ASSERT_NE(node, nullptr);
    auto* light = dynamic_cast<KFbxLight*>(node->GetNodeAttribute());
    if (n.type < 0) {
      EXPECT_EQ(light, nullptr);
      continue;
    }
    ASSERT_NE(light, nullptr);
    int type = -1;
    light->LightType.GetValue(&type, eKFbxEnum);
    EXPECT_EQ(type, n.type);
  }
  EXPECT_NE(mWarnings.find("Warning: Light \"Hemi-light\" (\"Hemi\") is an ambient light, which FBX has no light type "
                           "for: its colour is added to the scene's ambient colour, and the nodes that hold it hold "
                           "no light.\n"),
            std::string::npos)
      << mWarnings;
  const KFbxColor ambient = scene->GetGlobalSettings()->GetAmbientColor();
  EXPECT_DOUBLE_EQ(ambient.mRed, 1.0);
  EXPECT_DOUBLE_EQ(ambient.mGreen, 1.0);
  EXPECT_DOUBLE_EQ(ambient.mBlue, 1.0);
  EXPECT_EQ(mWarnings.find("baked into TRS"), std::string::npos) << mWarnings;
  EXPECT_EQ(mWarnings.find("<constant_attenuation>"), std::string::npos) << mWarnings;
  EXPECT_EQ(mWarnings.find("<linear_attenuation>"), std::string::npos) << mWarnings;
  EXPECT_NE(mWarnings.find("Warning: Unsupported light attribute <quadratic_attenuation> on light \"Lamp-light\"\n"),
            std::string::npos)
      << mWarnings;
}

}  // namespace
