// The OBJ, 3DS and COLLADA writers on a textured material of a node whose
// mesh has no material element: the written file still names the texture,
// and the kit's reader gives it back on the material's diffuse channel.
#include "KitTestMeshes.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/formats/3ds/KFbx3dsReader.h"
#include "interchange/formats/3ds/KFbx3dsWriter.h"
#include "interchange/formats/collada/KFbxColladaReader.h"
#include "interchange/formats/collada/KFbxColladaWriter.h"
#include "interchange/formats/obj/KFbxObjReader.h"
#include "interchange/formats/obj/KFbxObjWriter.h"
#include "interchange/base/properties/KFbxValueTypes.h"
#include "interchange/geometry/KFbxLayer.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/io/KFbxExporter.h"
#include "interchange/io/KFbxIOFormatRegistry.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/io/KFbxImporter.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/materials/KFbxSurfaceMaterial.h"
#include "interchange/scene/materials/KFbxTexture.h"
#include "interchange/scene/nodes/KFbxNode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string LowerBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes(std::istreambuf_iterator<char>(in), {});
  std::transform(bytes.begin(), bytes.end(), bytes.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return bytes;
}

class KitWritersTexturesTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kittextures-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    mDir = pattern;
    mManager = KFbxKitManager::Create();
    KFbxObjReaderInitialize();
    KFbxObjWriterInitialize();
    KFbx3dsReaderInitialize();
    KFbx3dsWriterInitialize();
    KFbxColladaReaderInitialize();
    KFbxColladaWriterInitialize();
  }
  void TearDown() override {
    mManager->Destroy();
    std::error_code error;
    fs::remove_all(mDir, error);
  }

  // A unit cube of one node with a Lambert whose diffuse colour is the file
  // texture grain.png; the mesh has UVs but no material element.
  KFbxScene* PaintedCube(const char* name) {
    static const double kCorners[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                          {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    KFbxScene* scene = KFbxScene::Create(mManager, name);
    std::vector<KFbxVector4> points;
    std::vector<KFbxVector2> uvs;
    for (const auto& corner : kCorners) {
      points.emplace_back(corner[0], corner[1], corner[2], 1.0);
      uvs.emplace_back(corner[0], corner[1]);
    }
    KFbxMesh* mesh =
        KitPolygonMesh(scene, "BoxMesh", points,
                       {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}}, uvs);
    KFbxNode* node = KFbxNode::Create(scene, "Box");
    node->SetNodeAttribute(mesh);
    scene->GetRootNode()->AddChild(node);
    KFbxSurfaceLambert* paint = KFbxSurfaceLambert::Create(scene, "Paint");
    node->AddMaterial(paint);
    KFbxFileTexture* texture = KFbxFileTexture::Create(scene, "Grain");
    const std::string file = (mDir / "grain.png").string();
    std::ofstream(file, std::ios::binary) << "png";
    texture->SetFileName(file.c_str());
    paint->DiffuseColor.ConnectSourceObject(texture);
    return scene;
  }

  // The file names of the diffuse textures of every material the kit's
  // reader finds on the file's nodes.
  std::vector<std::string> DiffuseTextures(const fs::path& path) {
    std::vector<std::string> names;
    KFbxImporter* importer = KFbxImporter::Create(mManager, "");
    KFbxScene* scene = KFbxScene::Create(mManager, "back");
    KFbxIOSettings* settings = KFbxIOSettings::Create(mManager, "read");
    mManager->GetIOFormatRegistry()->FillReaderIOSettings(settings);
    EXPECT_TRUE(importer->Initialize(path.c_str(), -1, settings) && importer->Import(scene))
        << importer->GetLastErrorText();
    importer->Delete();
    const KFbxClassHandle textureClass = KFbxFileTexture::ClassId();
    std::vector<KFbxNode*> walk{scene->GetRootNode()};
    while (!walk.empty()) {
      KFbxNode* node = walk.back();
      walk.pop_back();
      for (int m = 0; m < node->GetMaterialCount(); ++m) {
        KFbxProperty diffuse = node->GetMaterial(m)->FindProperty("DiffuseColor");
        for (int t = 0; diffuse.IsValid() && t < diffuse.CountSourceObjects(&textureClass); ++t)
          names.push_back(
              fs::path(static_cast<KFbxFileTexture*>(diffuse.GetSourceObject(&textureClass, t))->GetFileName())
                  .filename()
                  .string());
      }
      for (int c = 0; c < node->GetChildCount(); ++c)
        walk.push_back(node->GetChild(c));
    }
    return names;
  }

  KFbxKitManager* mManager = nullptr;
  fs::path mDir;
};

TEST_F(KitWritersTexturesTest, TextureOfANodeWithoutMaterialElementIsWritten) {
  struct Row {
    const char* extension;
    const char* namingFile;  // the written file that names the texture
  };
  for (const Row& row : {Row{"obj", "painted.mtl"}, Row{"3ds", "painted.3ds"}, Row{"dae", "painted.dae"}}) {
    SCOPED_TRACE(row.extension);
    KFbxScene* scene = PaintedCube(row.extension);
    const fs::path path = mDir / (std::string("painted.") + row.extension);
    KFbxIOFormatRegistry* registry = mManager->GetIOFormatRegistry();
    KFbxIOSettings* settings = KFbxIOSettings::Create(mManager, "write");
    registry->FillWriterIOSettings(settings);
    KFbxExporter* exporter = KFbxExporter::Create(mManager, "");
    ASSERT_TRUE(exporter->Initialize(path.c_str(), registry->FindWriterByExtension(row.extension), settings));
    ASSERT_TRUE(exporter->Export(scene)) << exporter->GetLastErrorText();
    exporter->Delete();
    EXPECT_NE(LowerBytes(mDir / row.namingFile).find("grain.png"), std::string::npos);
    std::vector<std::string> textures = DiffuseTextures(path);
    for (std::string& name : textures)
      std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    EXPECT_EQ(textures, std::vector<std::string>{"grain.png"});
  }
}

// Restores the working folder at the end of its scope.
class WorkingFolder {
public:
  explicit WorkingFolder(const fs::path& folder) : mPrevious(fs::current_path()) { fs::current_path(folder); }
  ~WorkingFolder() {
    std::error_code error;
    fs::current_path(mPrevious, error);
  }
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
  fs::path mPrevious;
};

// The output written as a bare file name, from its folder, or as a full
// path gives the same files: the texture is copied beside it and the
// written file names the copy.
TEST_F(KitWritersTexturesTest, TextureCopiesDoNotDependOnHowTheOutputPathIsWritten) {
  for (const char* extension : {"obj", "3ds"}) {
    SCOPED_TRACE(extension);
    const std::string file = std::string("x.") + extension;
    std::vector<std::vector<std::string>> listings;
    for (const std::string& form : {file, "./" + file, std::string("absolute")}) {
      SCOPED_TRACE(form);
      const fs::path folder = mDir / (std::string(extension) + "-" + std::to_string(listings.size()));
      fs::create_directories(folder);
      KFbxScene* scene = PaintedCube(extension);  // its texture in mDir, outside the folder
      {
        WorkingFolder inside(folder);
        const std::string path = form == "absolute" ? (folder / file).string() : form;
        KFbxIOFormatRegistry* registry = mManager->GetIOFormatRegistry();
        KFbxIOSettings* settings = KFbxIOSettings::Create(mManager, "write");
        registry->FillWriterIOSettings(settings);
        KFbxExporter* exporter = KFbxExporter::Create(mManager, "");
        ASSERT_TRUE(exporter->Initialize(path.c_str(), registry->FindWriterByExtension(extension), settings));
        ASSERT_TRUE(exporter->Export(scene)) << exporter->GetLastErrorText();
        exporter->Delete();
      }
      std::vector<std::string> names;
      for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
      std::sort(names.begin(), names.end());
      listings.push_back(names);
      EXPECT_TRUE(fs::exists(folder / "grain.png"));
      const std::vector<std::string> textures = DiffuseTextures(folder / file);
      ASSERT_EQ(textures.size(), 1u);
      std::string lower = textures[0];
      std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
      EXPECT_EQ(lower, "grain.png");
    }
    EXPECT_EQ(listings[1], listings[0]);
    EXPECT_EQ(listings[2], listings[0]);
  }
}

}  // namespace
