// An OBJ file with a face before any "usemtl" and a textured face, read by the
// OBJ reader and written by the FBX 7 and 6.1 writers as ASCII: every
// connection record names objects of the file, and every material written is
// one of the mesh's.

#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/objects/KFbxProgress.h"
#include "interchange/fbx/v6/KFbx6Writer.h"
#include "interchange/fbx/v7/KFbx7Writer.h"
#include "interchange/formats/obj/KFbxObjReader.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/materials/KFbxSurfaceMaterial.h"
#include "interchange/scene/materials/KFbxTexture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

class KFbxObjToFbxConnectionsTest : public ::testing::Test {
protected:
  void SetUp() override {
    mManager = KFbxKitManager::Create();
    std::string pattern = (std::filesystem::temp_directory_path() / "objtofbx-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    mDir = pattern;
  }
  void TearDown() override {
    mManager->Destroy();
    std::error_code error;
    std::filesystem::remove_all(mDir, error);
  }
  // The scene of the OBJ file: one face without texture, one textured face
  // of material "a".
  KFbxScene* ReadObj() {
    std::ofstream(mDir / "partly.obj") << "mtllib partly.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
                                          "vt 0 0\nvt 1 0\nvt 1 1\nf 1/1 2/2 3/3\nusemtl a\nf 1/1 3/3 4/2\n";
    std::ofstream(mDir / "partly.mtl") << "newmtl a\nKd 0.5 0.5 0.5\nmap_Kd some.jpg\n";
    KFbxScene* scene = KFbxScene::Create(mManager, "");
    KFbxObjReader reader(mManager, 0);
    EXPECT_TRUE(reader.OpenFileByName((mDir / "partly.obj").c_str()));
    EXPECT_TRUE(reader.ReadDocument(scene));
    reader.CloseFile();
    return scene;
  }
  // Writes the scene as ASCII with a writer of that class; the file's text.
  template <class Writer> std::string Write(KFbxScene* scene) {
    const std::string path = (mDir / "partly.fbx").string();
    Writer writer(mManager, nullptr, Writer::eASCII, 0);
    EXPECT_TRUE(writer.OpenOutput(path.c_str())) << writer.GetLastErrorText();
    KFbxProgress progress;
    writer.SetProgressMeter(&progress);
    EXPECT_TRUE(writer.WriteDocument(scene)) << writer.GetLastErrorText();
    EXPECT_TRUE(writer.CloseOutput());
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  KFbxKitManager* mManager = nullptr;
  std::filesystem::path mDir;
};

size_t CountOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
    ++count;
  return count;
}

// The text from the line starting with head to the end of the file.
std::string From(const std::string& text, const std::string& head) {
  const size_t at = text.find(head);
  return at == std::string::npos ? "" : text.substr(at);
}

// Ids of the object headers before "Connections", with 0 (the root node).
std::set<std::string> Fbx7Ids(const std::string& text) {
  std::set<std::string> ids = {"0"};
  const std::regex header("\n\\s*[A-Za-z]+: (-?[0-9]+), \"");
  for (std::sregex_iterator it(text.begin(), text.begin() + text.find("\nConnections:"), header), end; it != end; ++it)
    ids.insert((*it)[1]);
  return ids;
}

// Expects every id of the connection records to be an object of the file.
void ExpectFbx7EndsInFile(const std::string& text) {
  const size_t connectionsAt = text.find("\nConnections:");
  ASSERT_NE(connectionsAt, std::string::npos);
  const std::set<std::string> ids = Fbx7Ids(text);
  const std::regex record("\n\\s*C: \"(OO|OP|PO|PP|EP)\",(-?[0-9]+)(?:,(?:\"[^\"]*\",)?(-?[0-9]+))?");
  int records = 0;
  for (std::sregex_iterator it(text.begin() + connectionsAt, text.end(), record), end; it != end; ++it) {
    ++records;
    EXPECT_TRUE(ids.count((*it)[2])) << (*it)[0];
    if ((*it)[3].matched) EXPECT_TRUE(ids.count((*it)[3])) << (*it)[0];
  }
  EXPECT_GT(records, 0);
}

// Expects every object a connection record names to be an object of the file
// (an object header of "Objects", or the scene's root "Model::Scene").
void ExpectFbx6EndsInFile(const std::string& text) {
  const size_t objectsAt = text.find("\nObjects:");
  const size_t connectionsAt = text.find("\nConnections:");
  ASSERT_NE(objectsAt, std::string::npos);
  ASSERT_NE(connectionsAt, std::string::npos);
  std::set<std::string> names = {"Model::Scene"};
  const std::regex header("\n\t[A-Za-z]+: \"([^\"]*)\"");
  for (std::sregex_iterator it(text.begin() + objectsAt, text.begin() + connectionsAt, header), end; it != end; ++it)
    names.insert((*it)[1]);
  // The positions of the objects among the values of each kind (the others
  // are property names; the source of "EP" is the document).
  const std::map<std::string, std::vector<size_t>> objectsOf = {{"OO", {0, 1}}, {"OD", {0}},    {"OP", {0, 1}},
                                                                {"EP", {1}},    {"PO", {0, 2}}, {"PP", {0, 2}}};
  const std::regex record("\n\\s*Connect: \"([A-Z]{2})\"((?:, \"[^\"]*\")+)");
  const std::regex quoted("\"([^\"]*)\"");
  int records = 0;
  for (std::sregex_iterator it(text.begin() + connectionsAt, text.end(), record), end; it != end; ++it) {
    ++records;
    const std::string values = (*it)[2];
    std::vector<std::string> named;
    for (std::sregex_iterator q(values.begin(), values.end(), quoted); q != end; ++q)
      named.push_back((*q)[1]);
    ASSERT_TRUE(objectsOf.count((*it)[1])) << (*it)[0];
    for (const size_t at : objectsOf.at((*it)[1])) {
      ASSERT_LT(at, named.size()) << (*it)[0];
      EXPECT_TRUE(names.count(named[at])) << (*it)[0];
    }
  }
  EXPECT_GT(records, 0);
}

TEST_F(KFbxObjToFbxConnectionsTest, EveryMaterialOfThePartlyTexturedMeshIsUsed) {
  const std::string text = Write<KFbx7Writer>(ReadObj());
  ExpectFbx7EndsInFile(text);
  // The untextured face keeps material "a" without texture, the textured one
  // has a copy of it with the texture: both are the mesh node's.
  const std::regex material("\n\\s*Material: (-?[0-9]+), \"Material::a\"");
  std::vector<std::string> materials;
  for (std::sregex_iterator it(text.begin(), text.end(), material), end; it != end; ++it)
    materials.push_back((*it)[1]);
  ASSERT_EQ(materials.size(), 2u) << From(text, "\nObjects:");
  const std::smatch model = [&] {
    std::smatch found;
    std::regex_search(text, found, std::regex("\n\\s*Model: (-?[0-9]+), \"Model::default\""));
    return found;
  }();
  ASSERT_FALSE(model.empty());
  for (const std::string& id : materials)
    EXPECT_NE(text.find("C: \"OO\"," + id + "," + model[1].str() + "\n"), std::string::npos)
        << id << From(text, "\nConnections:");
  EXPECT_NE(text.find("Materials: *2 {\n\t\t\t\ta: 0,1\n"), std::string::npos) << From(text, "\nObjects:");
  EXPECT_EQ(CountOf(text, ";Texture::a, Material::a\n\tC: \"OP\","), 1u) << From(text, "\nConnections:");
  EXPECT_EQ(CountOf(text, "\n\tTexture: "), 1u);
}

// A texture of the base class, which no writer writes as an object, on a
// material's diffuse channel.
TEST_F(KFbxObjToFbxConnectionsTest, ATextureNotWrittenLeavesNoConnection) {
  KFbxScene* scene = ReadObj();
  const KFbxClassHandle materialClass = KFbxSurfaceMaterial::ClassId();
  ASSERT_GT(scene->GetSrcObjectCount(&materialClass), 0);
  auto* material = static_cast<KFbxSurfaceLambert*>(scene->GetSrcObject(&materialClass, 0));
  KFbxTexture* plain = KFbxTexture::Create(scene, "plain");
  ASSERT_TRUE(material->DiffuseColor.ConnectSourceObject(plain));
  const std::string text7 = Write<KFbx7Writer>(scene);
  ExpectFbx7EndsInFile(text7);
  EXPECT_EQ(text7.find("plain"), std::string::npos);
  const std::string text6 = Write<KFbx6Writer>(scene);
  ExpectFbx6EndsInFile(text6);
  EXPECT_EQ(text6.find("plain"), std::string::npos);
}

}  // namespace
