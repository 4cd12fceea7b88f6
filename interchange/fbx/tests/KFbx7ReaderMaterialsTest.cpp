// The FBX 7 reader's materials, textures, thumbnails, containers and caches
// (and the camera switcher's index remapping):
// the writer's "road" scene (with extra material, texture, thumbnail and
// cache values) read back in each file form, and the field rules of each
// object as tables of small hand-written files.

#include "KitFbxRoadFixture.h"
#include "KitFbxWriterFixture.h"

#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/animation/KFbxAnimCurveNode.h"
#include "interchange/animation/KFbxAnimLayer.h"
#include "interchange/animation/KFbxAnimStack.h"
#include "interchange/base/documents/KFbxDocument.h"
#include "interchange/base/images/KFbxThumbnail.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/fbx/common/KFbxWriterBodies.h"
#include "interchange/fbx/v6/KFbx6Reader.h"
#include "interchange/fbx/v6/KFbx6Writer.h"
#include "interchange/fbx/v7/KFbx7Reader.h"
#include "interchange/geometry/KFbxContainer.h"
#include "interchange/geometry/KFbxLayer.h"
#include "interchange/geometry/KFbxLayerElementArray.h"
#include "interchange/geometry/KFbxLayerElementUserData.h"
#include "interchange/io/KFbxFieldFile.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/io/KFbxFileHeaderRecord.h"
#include "interchange/io/KFbxImporter.h"
#include "interchange/scene/deformers/KFbxCache.h"
#include "interchange/scene/nodes/KFbxCamera.h"
#include "interchange/scene/nodes/KFbxCameraSwitcher.h"
#include "interchange/scene/document/KFbxSceneCameraSettings.h"
#include "interchange/scene/nodes/KFbxGenericNode.h"
#include "interchange/scene/materials/KFbxLayeredTexture.h"
#include "interchange/scene/materials/KFbxSurfaceMaterial.h"
#include "interchange/scene/materials/KFbxTexture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <map>
#include <sstream>
#include <vector>

#include <unistd.h>

#include <strings.h>

namespace {

namespace fs = std::filesystem;

// ReadBody puts this text in front of each hand-written body, so those files state FBXVersion 7200
// and have no other header fields. It ends after the header extension: RmObjects supplies
// "Definitions" and "Objects", and with no connections in these files the tests find the read
// objects by name.
const char RmAsciiHead[] =
    "; FBX 7.2.0 project file\n"
    "FBXHeaderExtension:  {\n"
    "\tFBXHeaderVersion: 1003\n"
    "\tFBXVersion: 7200\n"
    "}\n";

// The buffer starts at zero, so a property that leaves it untouched reads as 0,0,0. Returning a
// vector lets one EXPECT_EQ compare the three components exactly and print them when they differ.
std::vector<double> RmVector(const KFbxProperty& property) {
  double xyz[3] = {};
  property.GetValue(xyz, eKFbxVector);
  return {xyz[0], xyz[1], xyz[2]};
}

// The layer records of a layered texture: blend modes and alphas.
struct RmLayers {
  // The two lists run in parallel: entry i of each belongs to layer i, so they have the same
  // length.
  std::vector<int> modes;
  std::vector<double> alphas;
};

// Each value starts at -1 before its getter is called. No expected table holds -1, so a getter
// that fails without writing its result shows up as a mismatch and does not repeat the layer
// before it.
RmLayers RmLayersOf(const KFbxLayeredTexture* texture) {
  RmLayers layers;
  for (int i = 0; i < texture->GetLayerInfoCount(); ++i) {
    int mode = -1;
    double alpha = -1;
    texture->GetLayerBlendMode(i, mode);
    texture->GetLayerAlpha(i, alpha);
    layers.modes.push_back(mode);
    layers.alphas.push_back(alpha);
  }
  return layers;
}

// "Definitions" naming one object type per entry, then "Objects" with the body.
std::string RmObjects(const std::vector<const char*>& types, const std::string& objects) {
  // Each type is declared with a count of 1 whatever the body holds. The body with two node
  // attributes still says 1, so a reader that took the count as a limit would lose the second
  // object.
  std::string text = "Definitions:  {\n";
  for (const char* type : types)
    text += std::string("\tObjectType: \"") + type + "\" {\n\t\tCount: 1\n\t}\n";
  return text + "}\nObjects:  {\n" + objects + "}\n";
}

// Base of the tests below, with three ways to get a scene: ReadFile drives the FBX 7 reader
// directly, ImportFile goes through the importer, and ReadBody first writes a small file and then
// uses ReadFile. Scenes are created on the fixture's manager and the tests do not destroy them, so
// pointers to read objects stay usable until the test ends.
class KitFbx7ReaderMaterialsTest : public KitFbx7ReaderFixture {
protected:
  // Reads a file into a new scene; null when the read fails.
  KFbxScene* ReadFile(const std::string& path) {
    // The scene is created before the outcome is known. After a failed read the caller gets null,
    // and ReadInto has already recorded the failure with the reader's error text.
    KFbxScene* scene = KFbxScene::Create(mManager, "read");
    return ReadInto(path, scene) ? scene : nullptr;
  }

  // Takes any document, not just a scene, because the thumbnail test reads into a plain
  // KFbxDocument. The steps depend on their order: settings go in before the file is opened, and
  // the options are read before the document.
  bool ReadInto(const std::string& path, KFbxDocument* document) {
    KFbx7Reader* reader = KFbxNew<KFbx7Reader>(mManager, nullptr, 0);
    reader->SetIOSettings(mSettings);
    // Stays false when the file cannot be opened, so the single check below reports a failed open
    // and a failed read alike.
    bool read = false;
    if (reader->OpenFile(path.c_str(), KFbxReader::eReadObjectCounts)) {
      reader->ReadOptions(true);
      read = reader->ReadDocument(document);
    }
    EXPECT_TRUE(read) << reader->GetLastErrorText();
    // The reader goes only after its error text has been used in the message above.
    KFbxDelete(reader);
    return read;
  }

  // Reads a file of any version through the importer; null when it fails.
  KFbxScene* ImportFile(const std::string& path) {
    // The FBX 6 tests use this path because ReadFile creates an FBX 7 reader. They call
    // KFbxFbx6ReaderInitialize first, so a new test that imports a 6100 file needs that call too.
    KFbxImporter* importer = KFbxImporter::Create(mManager, "");
    EXPECT_TRUE(importer->Initialize(path.c_str(), -1, mSettings)) << importer->GetError().GetLastErrorText();
    KFbxScene* read = KFbxScene::Create(mManager, "imported");
    // The result is kept in a local because the importer, which also holds the error text, is
    // deleted before the function returns. The scene belongs to the manager and outlives the
    // importer.
    const bool imported = importer->Import(read);
    EXPECT_TRUE(imported) << importer->GetError().GetLastErrorText();
    importer->Delete();
    return imported ? read : nullptr;
  }

  // A hand-written body after the standard ASCII header.
  KFbxScene* ReadBody(const std::string& body, const char* name = "case.fbx") {
    // With the default name each call overwrites the file of the call before, so a loop over cases
    // leaves one "case.fbx". Tests that need a neighbouring file place it in mDir, the folder this
    // file is written to.
    const std::string path = (mDir / name).string();
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // ReadFile opens the path. Binary mode keeps the newlines as they are written here.
    std::ofstream(path, std::ios::binary) << RmAsciiHead << body;
    return ReadFile(path);
  }

  // Returns null for a null scene, an unknown name or an object of another class, so one ASSERT_NE
  // covers all three. The lookup itself has no class filter. Derived classes pass: a phong
  // material is also found when T is KFbxSurfaceMaterial, so a test that needs the exact class
  // must check it separately.
  template <typename T> T* Find(KFbxScene* scene, const char* name) {
    KFbxObject* object = scene ? scene->FindSourceObjectByName(nullptr, name) : nullptr;
    return object && object->Is(T::ClassId()) ? static_cast<T*>(object) : nullptr;
  }
};

// ---- Round trip of the writer's output ---------------------------------------------------

struct RmFormCase {
  // Becomes the last part of the test's name, so it has to be unique among the cases and made of
  // letters, digits or underscores.
  const char* label;
  int format;
  // The version tag handed to WriteWith. It also selects the expected layer alphas near the end of
  // the test.
  const char* tag;
};

class KitFbx7ReaderMaterialsRoundTrip : public KitFbx7ReaderMaterialsTest,
                                        public ::testing::WithParamInterface<RmFormCase> {};

// Builds a scene, changes the fields under test to values that differ from one another, writes it
// in one form and reads it back. Distinct numbers matter here: a swapped component, axis or crop
// side would go unnoticed if the values were equal.
TEST_P(KitFbx7ReaderMaterialsRoundTrip, MaterialsTexturesAndCachesReadBack) {
  const RmFormCase& c = GetParam();
  const std::string images = (mDir / "images").string();
  fs::create_directories(images);
  KFbxScene* scene = kitfbx::MakeRoadScene(mManager, images);
  auto* mat = Find<KFbxSurfacePhong>(scene, "Mat");
  auto* checker = Find<KFbxFileTexture>(scene, "Checker");
  auto* layers = Find<KFbxLayeredTexture>(scene, "Layers");
  ASSERT_TRUE(mat && checker && layers);
  kitfbx::SetVector(mat->SpecularColor, 0.5, 0.25, 0.125);
  const double shininess = 12.0;
  mat->ShininessExponent.SetValue(&shininess, eKFbxNumber);
  // A second material of the plain lambert class. Added to "Box" after the "Mat" it already has,
  // it shows that both the class and the order of the materials on a node survive the file.
  KFbxSurfaceLambert* clay = KFbxSurfaceLambert::Create(scene, "Clay");
  // 0.1, 0.2 and 0.3 have no exact binary form, yet they are compared with EXPECT_EQ after the
  // read. The ASCII forms pass only if the writer prints enough digits to give back the same
  // doubles.
  kitfbx::SetVector(clay->AmbientColor, 0.1, 0.2, 0.3);
  const double transparency = 0.4;
  clay->TransparencyFactor.SetValue(&transparency, eKFbxNumber);
  scene->FindNode(KString("Box"))->AddMaterial(clay);
  const KString uvSet("map1");
  checker->UVSet.SetValue(&uvSet, eKFbxString);
  // The two directions get different modes so that a swap of U and V would be seen.
  checker->SetWrapMode(KFbxTexture::eClamp, KFbxTexture::eRepeat);
  checker->SetAlphaSource(KFbxTexture::eBlack);
  checker->SetCropping(1, 2, 3, 4);
  checker->SetUVTranslation(KFbxVector2(0.1, 0.2));
  checker->SetUVScaling(KFbxVector2(2.0, 3.0));
  checker->SetTranslation(0.5, 0.25);
  const double checkerAlpha = 0.75;
  checker->Alpha.SetValue(&checkerAlpha, eKFbxNumber);
  // Only layer 0 is changed. Layer 1 keeps the 5 that the road scene gives it, which is why the
  // modes are expected to read back as 3, 5.
  layers->SetLayerBlendMode(0, 3);
  // The cache's absolute name is stale; the file lies beside the FBX file.
  KFbxCache* cache = KFbxCache::Create(scene, "Cache");
  cache->SetCacheFileName("caches/a.pc2", (mDir / "gone" / "caches" / "a.pc2").string().c_str());
  // The file is created only at the place the relative name points to, and before the read, since
  // the reader looks for it on disk while it reads the cache.
  fs::create_directories(mDir / "caches");
  std::ofstream(mDir / "caches" / "a.pc2") << "cache";

  const std::string path = WriteWith(scene, "road.fbx", c.format, c.tag);
  KFbxScene* read = ReadFile(path);
  ASSERT_NE(read, nullptr);

  auto* readMat = Find<KFbxSurfacePhong>(read, "Mat");
  auto* readClay = Find<KFbxSurfaceLambert>(read, "Clay");
  ASSERT_NE(readMat, nullptr);
  ASSERT_NE(readClay, nullptr);
  // Find accepts derived classes, so without this check a "Clay" that came back as a phong would
  // pass as a lambert.
  EXPECT_FALSE(readClay->Is(KFbxSurfacePhong::ClassId()));
  // The comparison ignores case, so the test fixes the model but not its spelling: "Phong" and
  // "phong" both pass.
  EXPECT_EQ(strcasecmp(readMat->ShadingModel.GetString().Text(), "phong"), 0);
  EXPECT_EQ(strcasecmp(readClay->ShadingModel.GetString().Text(), "lambert"), 0);
  EXPECT_EQ(RmVector(readMat->DiffuseColor), (std::vector<double>{0.8, 0.2, 0.1}));
  EXPECT_EQ(RmVector(readMat->SpecularColor), (std::vector<double>{0.5, 0.25, 0.125}));
  EXPECT_EQ(readMat->ShininessExponent.GetDouble(), 12.0);
  EXPECT_EQ(RmVector(readClay->AmbientColor), (std::vector<double>{0.1, 0.2, 0.3}));
  EXPECT_EQ(readClay->TransparencyFactor.GetDouble(), 0.4);
  KFbxNode* box = read->FindNode(KString("Box"));
  ASSERT_NE(box, nullptr);
  ASSERT_EQ(box->GetMaterialCount(), 2);
  EXPECT_EQ(box->GetMaterial(0), readMat);
  EXPECT_EQ(box->GetMaterial(1), readClay);

  auto* readChecker = Find<KFbxFileTexture>(read, "Checker");
  ASSERT_NE(readChecker, nullptr);
  // The texture is reached through the property it drives, so this checks the connection to
  // DiffuseColor and not merely that the texture exists.
  EXPECT_EQ(readMat->DiffuseColor.GetSourceObject(0), readChecker);
  EXPECT_EQ(std::string(readChecker->GetFileName()), images + "/checker.png");
  // The relative name is the image's from the written file's folder.
  EXPECT_EQ(std::string(readChecker->GetRelativeFileName()), "images/checker.png");
  EXPECT_EQ(readChecker->UVSet.GetString(), uvSet);
  EXPECT_EQ(readChecker->GetWrapModeU(), KFbxTexture::eClamp);
  EXPECT_EQ(readChecker->GetWrapModeV(), KFbxTexture::eRepeat);
  EXPECT_EQ(readChecker->GetAlphaSource(), KFbxTexture::eBlack);
  // Compared with the source texture's getters and not with 1, 2, 3, 4, so the check does not
  // depend on which argument of SetCropping ends up behind which getter.
  EXPECT_EQ((std::vector<int>{readChecker->GetCropping1(), readChecker->GetCropping2(), readChecker->GetCropping3(),
                              readChecker->GetCropping4()}),
            (std::vector<int>{checker->GetCropping1(), checker->GetCropping2(), checker->GetCropping3(),
                              checker->GetCropping4()}));
  EXPECT_TRUE(KFbxVector2::Equal(readChecker->GetUVTranslation(), KFbxVector2(0.1, 0.2)));
  EXPECT_TRUE(KFbxVector2::Equal(readChecker->GetUVScaling(), KFbxVector2(2.0, 3.0)));
  EXPECT_EQ(readChecker->GetTranslationU(), 0.5);
  EXPECT_EQ(readChecker->GetTranslationV(), 0.25);
  // The meshes' diffuse texture elements resolve to the read texture.
  for (const char* nodeName : {"Box", "Ground"}) {
    KFbxNode* node = read->FindNode(KString(nodeName));
    ASSERT_NE(node, nullptr) << nodeName;
    auto* mesh = static_cast<KFbxMesh*>(node->GetNodeAttribute());
    // The cast above proves nothing by itself; the class is confirmed here before the mesh is used
    // further. The order within the condition matters, because a node without an attribute gives
    // null and must stop the evaluation before Is is called.
    ASSERT_TRUE(mesh && mesh->Is(KFbxMesh::ClassId()) && mesh->GetLayer(0)) << nodeName;
    KFbxLayerElementTexture* element = mesh->GetLayer(0)->GetTextures(KFbxLayerElement::eDiffuseTextures);
    ASSERT_NE(element, nullptr) << nodeName;
    // In this mode the texture is stored once in the direct array and the index array refers to
    // it. One direct entry with first index 0 therefore means that the first polygon entry uses
    // "Checker".
    EXPECT_EQ(element->GetReferenceMode(), KFbxLayerElement::eIndexToDirect) << nodeName;
    ASSERT_EQ(element->GetDirectArray().GetCount(), 1) << nodeName;
    EXPECT_EQ(element->GetDirectArray().GetReferenceAt(0), readChecker) << nodeName;
    ASSERT_GT(element->GetIndexArray().GetCount(), 0) << nodeName;
    EXPECT_EQ(element->GetIndexArray().GetIntAt(0), 0) << nodeName;
  }

  auto* readLayers = Find<KFbxLayeredTexture>(read, "Layers");
  ASSERT_NE(readLayers, nullptr);
  const KFbxClassHandle textureClass = KFbxTexture::ClassId();
  // The layer records are matched to textures by position, so the order of the sources counts as
  // much as their number: "Checker" is layer 0 and "Stripes" is layer 1.
  ASSERT_EQ(readLayers->GetSrcObjectCount(&textureClass), 2);
  EXPECT_EQ(readLayers->GetSrcObject(&textureClass, 0), readChecker);
  EXPECT_STREQ(readLayers->GetSrcObject(&textureClass, 1)->GetName(), "Stripes");
  ASSERT_EQ(readLayers->GetLayerInfoCount(), 2);
  const RmLayers records = RmLayersOf(readLayers);
  EXPECT_EQ(records.modes, (std::vector<int>{3, 5}));
  // 7.2 files keep the layer alphas; 7.1 files have none and take each texture's alpha.
  const bool v72 = std::string(c.tag) != "FBX201100";
  // The scene's layer alphas are 1.0 and 0.5, and a 7.2 file returns them. In the 7.1 form the
  // textures' own alphas take their place: 0.75, set on "Checker" above, and 1.0 for "Stripes".
  EXPECT_EQ(records.alphas, (v72 ? std::vector<double>{1.0, 0.5} : std::vector<double>{0.75, 1.0}));

  auto* readCache = Find<KFbxCache>(read, "Cache");
  ASSERT_NE(readCache, nullptr);
  KString relative, absolute;
  readCache->GetCacheFileName(relative, absolute);
  EXPECT_EQ(std::string(relative.Text()), "caches/a.pc2");
  // The relative name comes back unchanged, while the absolute one now points to the file that
  // exists below mDir and no longer into the "gone" folder.
  EXPECT_EQ(std::string(absolute.Text()), (mDir / "caches" / "a.pc2").string());
}

// The lambda turns each label into the suffix of the test's name, giving for instance
// MaterialsTexturesAndCachesReadBack/Ascii7200. The 7.1 form runs in ASCII only.
INSTANTIATE_TEST_SUITE_P(Forms, KitFbx7ReaderMaterialsRoundTrip,
                         ::testing::Values(RmFormCase{"Ascii7200", KFbx7Writer::eASCII, "FBX201200"},
                                           RmFormCase{"Binary7200", KFbx7Writer::eBINARY, "FBX201200"},
                                           RmFormCase{"Ascii7100", KFbx7Writer::eASCII, "FBX201100"}),
                         [](const ::testing::TestParamInfo<RmFormCase>& info) { return info.param.label; });

// ---- Materials -----------------------------------------------------------------------------

TEST_F(KitFbx7ReaderMaterialsTest, ShadingModelPicksTheClassAndVersionBelow102ConvertsColours) {
  // "Version" defaults to 100: the colours convert unless the file says 102.
  const struct {
    const char* label;
    // Third value of the object record. When it is empty, the ShadingModel field decides, and when
    // that is absent too the material becomes a "Phong".
    const char* subType;
    const char* fields;
    const char* className;
    // Expected with its exact spelling: "lambert" from the field stays lower case and "blinn"
    // stays "blinn" although its class is the phong one.
    const char* shading;
    // True where the old names Opacity, Diffuse and Shininess are expected to end up in
    // TransparencyFactor, DiffuseColor and ShininessExponent. Among the cases only "Version: 102"
    // turns this off.
    bool converted;
  } cases[] = {
      {"empty sub-type, no field", "", "", "KFbxSurfacePhong", "Phong", true},
      {"field names the model", "", "\t\tShadingModel: \"lambert\"\n", "KFbxSurfaceLambert", "lambert", true},
      {"sub-type wins over the field", "Lambert", "\t\tShadingModel: \"phong\"\n", "KFbxSurfaceLambert", "Lambert",
       true},
      {"blinn is a phong", "blinn", "", "KFbxSurfacePhong", "blinn", true},
      {"other model", "Toon", "", "KFbxSurfaceMaterial", "Toon", true},
      {"version 101 opacity", "lambert", "\t\tVersion: 101\n", "KFbxSurfaceLambert", "lambert", true},
      {"version 102 keeps transparency", "Phong", "\t\tVersion: 102\n", "KFbxSurfacePhong", "Phong", false},
  };
  // Supplies the values to expect when the old names are not converted, so the table does not
  // repeat the class's defaults. The one unconverted case is a phong, hence the class used here.
  const KFbxSurfacePhong* defaults = KFbxSurfacePhong::Create(mManager, "defaults");
  for (const auto& c : cases) {
    // The property list is the same for each case, so a difference in the result can come only
    // from the sub-type and the extra fields. Those fields stand ahead of Properties70 in the
    // record.
    const std::string body =
        RmObjects({"Material"}, std::string("\tMaterial: 5, \"Material::M\", \"") + c.subType + "\" {\n" + c.fields +
                                    "\t\tMultiLayer: 1\n"
                                    "\t\tProperties70:  {\n"
                                    "\t\t\tP: \"Opacity\", \"double\", \"Number\", \"\",0.25\n"
                                    "\t\t\tP: \"Diffuse\", \"Vector3D\", \"Vector\", \"\",0.5,0.6,0.7\n"
                                    "\t\t\tP: \"Shininess\", \"double\", \"Number\", \"\",7\n"
                                    "\t\t\tP: \"DiffuseFactor\", \"double\", \"Number\", \"\",0.5\n"
                                    "\t\t}\n\t}\n");
    KFbxScene* read = ReadBody(body);
    ASSERT_NE(read, nullptr) << c.label;
    auto* material = Find<KFbxSurfaceMaterial>(read, "M");
    ASSERT_NE(material, nullptr) << c.label;
    // Compares the name of the object's own class. An Is check would also accept a derived class
    // and could not tell a lambert from a phong.
    EXPECT_STREQ(material->GetClassId().GetName(), c.className) << c.label;
    EXPECT_EQ(std::string(material->ShadingModel.GetString().Text()), c.shading) << c.label;
    EXPECT_TRUE(material->MultiLayer.GetBool()) << c.label;
    // A model such as "Toon" gives the plain base material. Its class, shading model and
    // MultiLayer flag are checked above; the colour checks below apply to lamberts and the phongs
    // derived from them.
    if (!material->Is(KFbxSurfaceLambert::ClassId())) continue;
    // Opacity turns into its complement: 0.25 in the file gives a transparency of 1 - 0.25 = 0.75.
    // Without conversion the factor keeps its default.
    EXPECT_DOUBLE_EQ(material->FindProperty("TransparencyFactor").GetDouble(),
                     c.converted ? 0.75 : defaults->TransparencyFactor.GetDouble())
        << c.label;
    // Conversion also replaces the file's factor of 0.5 with 1.0, so the converted colour counts
    // in full. With version 102 the factor from the file is kept.
    EXPECT_EQ(material->FindProperty("DiffuseFactor").GetDouble(), c.converted ? 1.0 : 0.5) << c.label;
    const std::vector<double> diffuse =
        c.converted ? std::vector<double>{0.5, 0.6, 0.7} : RmVector(defaults->DiffuseColor);
    // Shininess is checked for phongs only; for the lambert cases the value 7 in the file is left
    // unchecked.
    if (material->Is(KFbxSurfacePhong::ClassId()))
      EXPECT_EQ(material->FindProperty("ShininessExponent").GetDouble(),
                c.converted ? 7.0 : defaults->ShininessExponent.GetDouble())
          << c.label;
    EXPECT_EQ(RmVector(material->FindProperty("DiffuseColor")), diffuse) << c.label;
  }
}

// ---- Textures ------------------------------------------------------------------------------

TEST_F(KitFbx7ReaderMaterialsTest, TextureFieldsSetNamesMappingAndAlphaSource) {
  // The name must match exactly, including case: "Alpha_Black" gives 2 while "alpha_black" gives
  // 0, the same result as "None" and as an unknown word.
  const struct {
    const char* alpha;
    int expected;
  } cases[] = {{"None", 0}, {"RGB_Intensity", 1}, {"Alpha_Black", 2}, {"alpha_black", 0}, {"Other", 0}};
  for (const auto& c : cases) {
    // The numbers differ within and between the fields, so a value read into the wrong field or
    // axis changes at least one check below.
    const std::string body = RmObjects({"Texture"}, std::string("\tTexture: 7, \"Texture::T\", \"\" {\n"
                                                                "\t\tTextureName: \"Texture::Wood\"\n"
                                                                "\t\tFileName: \"/maps/wood.png\"\n"
                                                                "\t\tRelativeFilename: \"maps/wood.png\"\n"
                                                                "\t\tMedia: \"Video::WoodClip\"\n"
                                                                "\t\tModelUVTranslation: 0.1,0.2\n"
                                                                "\t\tModelUVScaling: 3,4\n"
                                                                "\t\tTexture_Alpha_Source: \"") +
                                                        c.alpha + "\"\n\t\tCropping: 5,6,7,8\n\t}\n");
    KFbxScene* read = ReadBody(body);
    ASSERT_NE(read, nullptr) << c.alpha;
    // The record calls the object "T", but it is looked up as "Wood": the TextureName field
    // replaces the record's name, and its "Texture::" prefix is dropped.
    auto* texture = Find<KFbxFileTexture>(read, "Wood");
    ASSERT_NE(texture, nullptr) << c.alpha;
    EXPECT_EQ(texture->GetAlphaSource(), c.expected) << c.alpha;
    EXPECT_STREQ(texture->GetFileName(), "/maps/wood.png");
    EXPECT_STREQ(texture->GetRelativeFileName(), "maps/wood.png");
    // The "Video::" prefix is dropped from the media name in the same way.
    EXPECT_EQ(std::string(texture->GetMediaName().Text()), "WoodClip");
    EXPECT_EQ(texture->GetUVTranslation()[0], 0.1);
    EXPECT_EQ(texture->GetUVTranslation()[1], 0.2);
    EXPECT_EQ(texture->GetUVScaling()[0], 3.0);
    EXPECT_EQ(texture->GetUVScaling()[1], 4.0);
    // The texture keeps the four values in the order the writers write them.
    EXPECT_EQ((std::vector<int>{texture->GetCropping1(), texture->GetCropping2(), texture->GetCropping3(),
                                texture->GetCropping4()}),
              (std::vector<int>{5, 6, 7, 8}));
  }
}

// BlendModes decides how many layers there are, and Alphas only fills in those layers. A layer
// without an alpha gets 1.0, surplus alphas are ignored, and alphas without any modes create
// nothing. For "-1,29,0" with the single alpha 0.25 the result is modes 5, 29, 0 and alphas 0.25,
// 1.0, 1.0.
TEST_F(KitFbx7ReaderMaterialsTest, LayeredTextureBlendModesAndAlphas) {
  const struct {
    const char* label;
    const char* fields;
    std::vector<int> modes;
    std::vector<double> alphas;
  } cases[] = {
      {"out-of-range mode becomes 5", "\t\tBlendModes: 3,40\n", {3, 5}, {1.0, 1.0}},
      {"alphas clamped", "\t\tBlendModes: 3,40\n\t\tAlphas: -0.5,2\n", {3, 5}, {0.0, 1.0}},
      {"negative mode", "\t\tBlendModes: -1,29,0\n\t\tAlphas: 0.25\n", {5, 29, 0}, {0.25, 1.0, 1.0}},
      {"extra alphas dropped", "\t\tBlendModes: 1\n\t\tAlphas: 0.5,0.75,0.125\n", {1}, {0.5}},
      {"no blend modes", "\t\tAlphas: 0.5\n", {}, {}},
  };
  for (const auto& c : cases) {
    // No texture is connected in these files and the header says 7200, so the alphas can come only
    // from the field or its default. In a 7.1 file a connected texture's alpha would take over.
    KFbxScene* read = ReadBody(RmObjects({"LayeredTexture"}, std::string("\tLayeredTexture: 9, "
                                                                         "\"LayeredTexture::L\", \"\" {\n"
                                                                         "\t\tLayeredTexture: 101\n") +
                                                                 c.fields + "\t}\n"));
    ASSERT_NE(read, nullptr) << c.label;
    auto* layered = Find<KFbxLayeredTexture>(read, "L");
    ASSERT_NE(layered, nullptr) << c.label;
    const RmLayers layers = RmLayersOf(layered);
    EXPECT_EQ(layers.modes, c.modes) << c.label;
    EXPECT_EQ(layers.alphas, c.alphas) << c.label;
  }
}

// ---- Thumbnails ----------------------------------------------------------------------------

TEST_F(KitFbx7ReaderMaterialsTest, ThumbnailImageDataIsClippedOrZeroFilled) {
  const struct {
    const char* label;
    const char* fields;
    // The size the thumbnail should report. Zero stands for a thumbnail that exists but has no
    // image; the byte columns are then not looked at.
    int size;
    int firstBytes[3];
    int lastByte;
  } cases[] = {
      {"short data zero-filled",
       "\t\tFormat: 0\n\t\tSize: 64\n\t\tImageData: *3 {\n\t\t\ta: 9,8,7\n\t\t}\n",
       64,
       {9, 8, 7},
       0},
      {"no size, no image", "\t\tFormat: 0\n\t\tImageData: *3 {\n\t\t\ta: 9,8,7\n\t\t}\n", 0, {0, 0, 0}, 0},
  };
  for (const auto& c : cases) {
    KFbxScene* read = ReadBody(
        RmObjects({"Thumbnail"},
                  std::string("\tThumbnail: 11, \"Thumbnail::Th\", \"\" {\n\t\tVersion: 100\n") + c.fields + "\t}\n"));
    ASSERT_NE(read, nullptr) << c.label;
    auto* thumbnail = Find<KFbxThumbnail>(read, "Th");
    ASSERT_NE(thumbnail, nullptr) << c.label;
    EXPECT_EQ(thumbnail->GetSize(), c.size) << c.label;
    // Image data without a size is not kept: the object is still created, but its image pointer is
    // null and must not be indexed.
    if (c.size == 0) {
      EXPECT_EQ(thumbnail->GetThumbnailImage(), nullptr) << c.label;
      continue;
    }
    const uint8_t* image = thumbnail->GetThumbnailImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ((std::vector<int>{image[0], image[1], image[2]}),
              (std::vector<int>{c.firstBytes[0], c.firstBytes[1], c.firstBytes[2]}))
        << c.label;
    // The file gives three bytes for a much larger image. A zero in the very last byte shows that
    // the buffer has its full length and that the part the file did not supply was filled.
    EXPECT_EQ(image[thumbnail->GetSizeInBytes() - 1], c.lastByte) << c.label;
  }
}

TEST_F(KitFbx7ReaderMaterialsTest, ThumbnailObjectsOfADocumentReadBack) {
  const struct {
    const char* label;
    int format;
    int dataFormat;
    int size;
  } cases[] = {{"ascii rgba 64", KFbx7Writer::eASCII, KFbxThumbnail::eRGBA_32, KFbxThumbnail::e64x64},
               {"binary rgb 128", KFbx7Writer::eBINARY, KFbxThumbnail::eRGB_24, KFbxThumbnail::e128x128}};
  for (const auto& c : cases) {
    // Thumbnail objects travel in documents other than scenes.
    KFbxDocument* library = KFbxDocument::Create(mManager, "library");
    KFbxThumbnail* thumbnail = KFbxThumbnail::Create(library, "Preview");
    thumbnail->SetDataFormat(c.dataFormat);
    thumbnail->SetSize(c.size);
    // The setter takes no length, so the buffer has to hold GetSizeInBytes() bytes. That number
    // depends on the format and the size, which is why both are set first.
    std::vector<uint8_t> pixels(size_t(thumbnail->GetSizeInBytes()));
    // The pattern repeats only after 253 bytes, since 13 and 253 have no common factor: byte 19 is
    // 247 and byte 20 is 260 % 253 = 7. Data that comes back shifted by a byte or by a pixel
    // therefore no longer matches.
    for (size_t i = 0; i < pixels.size(); ++i)
      pixels[i] = uint8_t(i * 13 % 253);
    thumbnail->SetThumbnailImage(pixels.data());
    const std::string path = WriteWith(library, "library.fbx", c.format, "FBX201200");
    // The target is a plain document like the source, so the thumbnail is found among its source
    // objects and not through a scene.
    KFbxDocument* read = KFbxDocument::Create(mManager, "read");
    ASSERT_TRUE(ReadInto(path, read)) << c.label;
    const KFbxClassHandle thumbnailClass = KFbxThumbnail::ClassId();
    ASSERT_EQ(read->GetSrcObjectCount(&thumbnailClass), 1) << c.label;
    auto* back = static_cast<KFbxThumbnail*>(read->GetSrcObject(&thumbnailClass, 0));
    EXPECT_STREQ(back->GetName(), "Preview");
    EXPECT_EQ(back->GetDataFormat(), c.dataFormat) << c.label;
    EXPECT_EQ(back->GetSize(), c.size) << c.label;
    // Has to hold before the comparison below, because std::equal is given no end for the second
    // range and would read past a shorter image.
    ASSERT_EQ(back->GetSizeInBytes(), int(pixels.size())) << c.label;
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), back->GetThumbnailImage())) << c.label;
  }
}

// ---- Containers ----------------------------------------------------------------------------

// Writes a file with one container named by templateName whose "Content"
// fields embed the given files, in order.
// A file of one object with "KString" properties and embedded contents:
// FBX 7 (version 0) or 6100 (no object id, "Properties60" records).
void RmWriteObjectFile(const std::string& path, bool binary, int version, const char* type, const char* name,
                       const std::vector<std::pair<const char*, std::string>>& properties,
                       const std::vector<std::string>& contents = {}) {
  KFbxFieldFile out;
  out.SetArraysAllowed(true);
  KFbxFileHeaderRecord header;
  // The version reaches the file only when it is not zero; with zero, Create gets a null header
  // record and this value is unused.
  header.fileVersion = version;
  // A fatal check in a helper leaves only the helper. The calling test goes on, and its own check
  // of the read then fails as well.
  ASSERT_TRUE(out.Create(path.c_str(), nullptr, binary, false, version ? &header : nullptr)) << out.GetLastErrorText();
  out.BeginField("Definitions");
  out.BeginBlock();
  out.BeginField("ObjectType");
  out.WriteString(type);
  out.BeginBlock();
  out.WriteIntField("Count", 1);
  // Closes two levels at once, "ObjectType" and then "Definitions". The call near the end does the
  // same for the object and "Objects".
  KFbxEndFieldBlocks(out, 2);
  out.BeginField("Objects");
  out.BeginBlock();
  out.BeginField(type);
  // An FBX 7 record is id, name, sub-type; a 6100 record starts with the name. The id only has to
  // be non-zero, because an object with id 0 may be skipped, as the node attribute test below
  // shows.
  if (!version) out.WriteInt64(31);
  out.WriteString((std::string(type) + "::" + name).c_str());
  out.WriteString("");
  out.BeginBlock();
  out.WriteIntField("Version", 100);
  out.BeginField(version ? "Properties60" : "Properties70");
  out.BeginBlock();
  for (const auto& [property, value] : properties) {
    // The two forms differ by one empty string. FBX 7 gives P: "templateName", "KString", "", "",
    // "x.y.z", while 6100 gives Property: "templateName", "KString", "", "x.y.z".
    out.BeginField(version ? "Property" : "P");
    out.WriteString(property);
    out.WriteString("KString");
    if (!version) out.WriteString("");
    out.WriteString("");
    out.WriteString(value.c_str());
    out.EndField();
  }
  out.EndBlock();
  out.EndField();
  // The order of the contents has a meaning: for containers the first is the object's own
  // template, and the second is the one that the first names in its "extends" element.
  for (const std::string& content : contents) {
    out.BeginField("Content");
    ASSERT_TRUE(out.EmbedFileContent(content.c_str(), nullptr)) << content;
    out.EndField();
  }
  KFbxEndFieldBlocks(out, 2);
  // Checked so that a failed write is reported here and not later as a puzzling read error.
  ASSERT_TRUE(out.Close()) << out.GetLastErrorText();
}

// Returns paths relative to the folder, sorted because directory iteration has no fixed order and
// the result is compared with a literal list.
std::vector<std::string> RmFilesBelow(const fs::path& folder) {
  std::vector<std::string> files;
  // A folder that was never created counts as empty; the iterator below would throw on it.
  if (!fs::exists(folder)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), folder).string());
  std::sort(files.begin(), files.end());
  return files;
}

// Dots in a template's name become folders below "templates": "x.y.z" is stored as
// templates/x/y/z.template and "lib.base" as templates/lib/base.template. The first name comes
// from the container's property, the second from the "extends" element inside the first file.
TEST_F(KitFbx7ReaderMaterialsTest, ContainerTemplatesExtractBelowTheMediaFoldersTemplates) {
  const std::string main = (mDir / "main.xml").string();
  const std::string base = (mDir / "base.xml").string();
  std::ofstream(main) << "<templates><template><extends template=\"lib.base\"/></template></templates>";
  std::ofstream(base) << "<templates><template/></templates>";
  KFbxFbx6ReaderInitialize();
  for (const int version : {0, 6100})
    for (const bool binary : {true, false}) {
      // The FBX 6 reader extracts the templates as the FBX 7 reader does.
      const std::string label = std::string(binary ? "binary" : "ascii") + (version ? "6" : "");
      // Each of the four passes has its own file name, such as "ascii6.fbx", and so its own ".fbm"
      // folder. Files extracted by one pass cannot satisfy the checks of the next.
      const fs::path path = mDir / (label + ".fbx");
      RmWriteObjectFile(path.string(), binary, version, "Container", "Box", {{"templateName", "x.y.z"}}, {main, base});
      KFbxScene* read = version ? ImportFile(path.string()) : ReadFile(path.string());
      ASSERT_NE(read, nullptr) << label;
      const fs::path media = mDir / (label + ".fbm");
      // An exact list, so an additional file in the media folder fails the test just as a missing
      // one does.
      EXPECT_EQ(RmFilesBelow(media),
                (std::vector<std::string>{"templates/lib/base.template", "templates/x/y/z.template"}))
          << label;
      EXPECT_EQ(kitfbx::ReadText((media / "templates/x/y/z.template").string()), kitfbx::ReadText(main)) << label;
      EXPECT_EQ(kitfbx::ReadText((media / "templates/lib/base.template").string()), kitfbx::ReadText(base)) << label;
      auto* container = Find<KFbxContainer>(read, "Box");
      ASSERT_NE(container, nullptr) << label;
      // The container has to refer to the extracted copy, not to the source file or to the bare
      // name from the property.
      ASSERT_NE(container->GetTemplate(), nullptr);
      EXPECT_EQ(std::string(container->GetTemplate()->containerTemplatePath.GetString().Text()),
                (media / "templates/x/y/z.template").string())
          << label;
    }
}

TEST_F(KitFbx7ReaderMaterialsTest, HostileTemplateNamesStayInsideTheMediaFolder) {
  const std::string main = (mDir / "main.xml").string();
  // The name in the "extends" element climbs too, so the second file's destination is tried along
  // with the first's. The loop below varies only the container's own name.
  std::ofstream(main) << "<templates><template><extends template=\"../../../../escape.up\"/></template></templates>";
  const std::string second = (mDir / "second.xml").string();
  std::ofstream(second) << "second";
  int index = 0;
  for (const char* name : {"../../evil", "/etc/passwd.x", "a/../../b.c", "..", ""}) {
    // Folders case0 to case4 keep the cases apart, although the file in each has the same name.
    const fs::path folder = mDir / ("case" + std::to_string(index++));
    fs::create_directories(folder);
    RmWriteObjectFile((folder / "hostile.fbx").string(), true, 0, "Container", "Box", {{"templateName", name}},
                      {main, second});
    ASSERT_NE(ReadFile((folder / "hostile.fbx").string()), nullptr) << name;
    // Every file written so far lies below the "templates" folder of its case's media folder.
    int here = 0;
    // The walk starts at mDir and not at the case's folder, so a file that climbed out of its case
    // but stayed within mDir is still met.
    for (const auto& entry : fs::recursive_directory_iterator(mDir)) {
      const std::string file = entry.path().string();
      // Skips what the test itself wrote: the two template sources and the FBX files.
      if (!entry.is_regular_file() || file == main || file == second || entry.path().filename() == "hostile.fbx")
        continue;
      const std::string relative = fs::relative(entry.path(), mDir).string();
      // Calling rfind with position 0 is a "starts with" test. An accepted path looks like
      // case2/hostile.fbm/templates/..., and since earlier cases are walked again, a later case
      // that disturbed their folders would show as well.
      EXPECT_TRUE(relative.find("/hostile.fbm/templates/") != std::string::npos && relative.rfind("case", 0) == 0)
          << name << ": " << file;
      if (file.rfind((folder / "hostile.fbm").string() + "/", 0) == 0) ++here;
    }
    // Both embedded files must arrive, even when the name is empty or only "..". The walk cannot
    // see a file written outside mDir, but such a file would leave this count below 2.
    EXPECT_EQ(here, 2) << name;
  }
}

// ---- Caches --------------------------------------------------------------------------------

TEST_F(KitFbx7ReaderMaterialsTest, CacheFileIsLookedUpBesideTheFileOnlyWhenMissing) {
  // The order of preference is: an absolute name that exists is kept, even if the relative one
  // would resolve too; otherwise the relative name is tried from the FBX file's folder; if neither
  // is found, the absolute name stays as the file gives it.
  fs::create_directories(mDir / "caches");
  std::ofstream(mDir / "caches" / "near.xml") << "near";
  const std::string elsewhere = (mDir / "elsewhere.xml").string();
  std::ofstream(elsewhere) << "elsewhere";
  const std::string beside = (mDir / "caches" / "near.xml").string();
  const struct {
    const char* label;
    std::string relative;
    std::string absolute;
    std::string expected;
  } cases[] = {
      {"stale absolute, file beside", "caches/near.xml", "/gone/caches/near.xml", beside},
      {"absolute exists", "caches/near.xml", elsewhere, elsewhere},
      {"found nowhere", "caches/far.xml", "/gone/caches/far.xml", "/gone/caches/far.xml"},
  };
  for (const auto& c : cases) {
    KFbxScene* read = ReadBody(RmObjects({"Cache"},
                                         "\tCache: 3, \"Cache::C\", \"\" {\n"
                                         "\t\tVersion: 100\n"
                                         "\t\tProperties70:  {\n"
                                         "\t\t\tP: \"CacheFileName\", \"KString\", \"\", \"\", \"" +
                                             c.relative +
                                             "\"\n"
                                             "\t\t\tP: \"CacheAbsoluteFileName\", \"KString\", \"\", \"\", "
                                             "\"" +
                                             c.absolute + "\"\n\t\t}\n\t}\n"));
    ASSERT_NE(read, nullptr) << c.label;
    auto* cache = Find<KFbxCache>(read, "C");
    ASSERT_NE(cache, nullptr) << c.label;
    KString relative, absolute;
    cache->GetCacheFileName(relative, absolute);
    // The relative name is reported as written in each case; only the absolute one may change.
    EXPECT_EQ(std::string(relative.Text()), c.relative) << c.label;
    EXPECT_EQ(std::string(absolute.Text()), c.expected) << c.label;
  }
}

// The FBX 6 reader relocates a missing cache as the FBX 7 reader does.
TEST_F(KitFbx7ReaderMaterialsTest, Fbx6CacheFileIsLookedUpBesideTheFileWhenMissing) {
  KFbxFbx6ReaderInitialize();
  fs::create_directories(mDir / "caches");
  std::ofstream(mDir / "caches" / "near.xml") << "near";
  for (const bool binary : {true, false}) {
    const std::string label = binary ? "binary6" : "ascii6";
    const struct {
      const char* relative;
      std::string absolute;
      std::string expected;
    } caches[] = {{"caches/near.xml", "/gone/caches/near.xml", (mDir / "caches" / "near.xml").string()},
                  {"caches/far.xml", "/gone/caches/far.xml", "/gone/caches/far.xml"}};
    for (const auto& c : caches) {
      // The two cache records share one path per form, so the second write replaces the file that
      // the first pass read.
      const fs::path cachePath = mDir / (label + "_cache.fbx");
      // A version other than zero selects the "Properties60" layout, in which the two names are
      // written as plain string properties.
      RmWriteObjectFile(cachePath.string(), binary, 6100, "Cache", "C",
                        {{"CacheFileName", c.relative}, {"CacheAbsoluteFileName", c.absolute}});
      KFbxScene* withCache = ImportFile(cachePath.string());
      ASSERT_NE(withCache, nullptr) << label;
      auto* cache = Find<KFbxCache>(withCache, "C");
      ASSERT_NE(cache, nullptr) << label;
      KString relative, absolute;
      cache->GetCacheFileName(relative, absolute);
      EXPECT_EQ(std::string(relative.Text()), c.relative) << label;
      EXPECT_EQ(std::string(absolute.Text()), c.expected) << label << c.relative;
    }
  }
}

}  // namespace

namespace {

// ---- Camera switcher -----------------------------------------------------------------------

int RmCameraPosition(KFbxScene* scene, const char* name) {
  // Positions count from 1, in the order in which the scene lists its cameras, and -1 means that
  // no camera has the name. The camera objects are searched, not their nodes, which is why the
  // nodes are given a "Node" suffix.
  const KFbxClassHandle cameraClass = KFbxCamera::ClassId();
  for (int j = 0, count = scene->GetSrcObjectCount(&cameraClass); j < count; ++j)
    if (KString(scene->GetSrcObject(&cameraClass, j)->GetName()) == KString(name)) return j + 1;
  return -1;
}

TEST_F(KitFbx7ReaderMaterialsTest, SwitcherIndicesBecomeCameraPositions) {
  KFbxScene* scene = KFbxScene::Create(mManager, "switch");
  KFbxNode* root = scene->GetRootNode();
  for (const char* name : {"ACam", "BCam", "CCam"})
    kitfbx::AddNode(scene, root, (std::string(name) + "Node").c_str(), KFbxCamera::Create(scene, name));
  KFbxCameraSwitcher* switcher = KFbxCameraSwitcher::Create(scene, "Switcher");
  // Index 1 names CCam, 2 names ACam, 3 names no camera.
  for (const char* name : {"CCam", "ACam", "Nobody"})
    switcher->AddCameraName(name);
  kitfbx::AddNode(scene, root, "Switch", switcher);
  KFbxAnimLayer* layer = kitfbx::AddTake(scene, "Take 001");
  const KString name = switcher->CameraIndex.GetName();
  // The last argument asks for the curve to be created, as the new switcher has none on this
  // layer. The curve node's name is derived from the property's name, so it follows the property
  // if that is renamed.
  KFbxAnimCurve* curve = switcher->CameraIndex.GetAnimCurve(
      layer, KFbxAnimCurveNode::GetNodeNameForProperty(name.Text()).Text(), nullptr, true);
  ASSERT_NE(curve, nullptr);
  // Two indices that name cameras, one whose name matches no camera, and one past the three names.
  const double values[] = {1, 2, 3, 4};
  for (int k = 0; k < 4; ++k) {
    // The keys are added in rising time, one per second, so key k also has index k when it is set.
    // Constant interpolation keeps the index from taking values between two cameras.
    curve->KeyAdd(KTime(KTIME_ONE_SECOND * k));
    curve->KeySet(k, KTime(KTIME_ONE_SECOND * k), values[k], KFCURVE_INTERPOLATION_CONSTANT);
  }
  // The curve node's own value is stored apart from the keys and needs the same remapping; 2
  // stands for "ACam".
  switcher->CameraIndex.GetCurveNode(layer)->SetChannelValue(0, 2.0);

  const std::string path = WriteWith(scene, "switch.fbx", KFbx7Writer::eASCII, "FBX201200");
  KFbxScene* read = ReadFile(path);
  ASSERT_NE(read, nullptr);
  // Reached through the scene's camera settings, so this also checks that the read switcher is
  // registered there.
  KFbxCameraSwitcher* back = read->GetCameraSettings()->GetCameraSwitcher();
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->GetCameraNameCount(), 3);
  EXPECT_STREQ(back->GetCameraName(0), "CCam");
  const KFbxClassHandle stackClass = KFbxAnimStack::ClassId();
  const KFbxClassHandle layerClass = KFbxAnimLayer::ClassId();
  KFbxObject* readStack = read->FindSourceObjectByName(&stackClass, "Take 001");
  ASSERT_NE(readStack, nullptr);
  auto* readLayer = static_cast<KFbxAnimLayer*>(readStack->GetSrcObject(&layerClass, 0));
  KFbxAnimCurveNode* node = back->CameraIndex.GetCurveNode(readLayer);
  ASSERT_NE(node, nullptr);
  KFbxAnimCurve* readCurve = node->GetCurve(0);
  ASSERT_NE(readCurve, nullptr);
  ASSERT_EQ(readCurve->GetKeyCount(), 4);
  // Looked up in the read scene, because the remapped numbers refer to its camera order. If that
  // order were ACam, BCam, CCam, then c would be 3 and a would be 1, and the keys 1, 2, 3, 4 would
  // read back as 3, 1, 3, 4.
  const int c = RmCameraPosition(read, "CCam"), a = RmCameraPosition(read, "ACam");
  ASSERT_GT(c, 0);
  ASSERT_GT(a, 0);
  // With these two positions a reader that copies the keys unchanged would pass, so the test
  // refuses to run on such an order.
  ASSERT_FALSE(c == 1 && a == 2) << "the remapping would change nothing";
  // 3 names no camera and 4 lies outside the names: both unchanged.
  EXPECT_EQ((std::vector<double>{readCurve->GetKeyValue(0), readCurve->GetKeyValue(1), readCurve->GetKeyValue(2),
                                 readCurve->GetKeyValue(3)}),
            (std::vector<double>{double(c), double(a), 3.0, 4.0}));
  // The fallback of 0.0 cannot equal a, which is at least 1, so a missing channel fails here.
  EXPECT_EQ(node->GetChannelValue(0, 0.0), double(a));
}

TEST_F(KitFbx7ReaderMaterialsTest, AttributeWithIdZeroIsNotCreated) {
  // The second attribute differs only in its id and name. Its presence shows that "Zero" is absent
  // because of the id and not because records of this kind are rejected.
  KFbxScene* read = ReadBody(RmObjects({"NodeAttribute"},
                                       "\tNodeAttribute: 0, \"NodeAttribute::Zero\", \"Null\" {\n\t}\n"
                                       "\tNodeAttribute: 8, \"NodeAttribute::Eight\", \"Null\" {\n\t}\n"));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->FindSourceObjectByName(nullptr, "Zero"), nullptr);
  EXPECT_NE(read->FindSourceObjectByName(nullptr, "Eight"), nullptr);
}

// ---- Against an independent reader -------------------------------------------------------

// "newmtl" name -> its "Kd" colour and "map_Kd" file name, from an MTL text.
struct RmMtlEntry {
  // Stays empty when the material has no "Kd" line, which is why the test checks for three values
  // before it indexes them.
  std::vector<double> kd;
  std::string map;
};

// Keeps only the two keys that the test compares. A material without either gets no entry, because
// entries are created when a value is stored and not at "newmtl". Lines before the first "newmtl"
// are ignored.
std::map<std::string, RmMtlEntry> RmParseMtl(const std::string& text) {
  std::map<std::string, RmMtlEntry> entries;
  std::istringstream lines(text);
  std::string line, current;
  while (std::getline(lines, line)) {
    // A trailing carriage return or space would otherwise become part of the map's file name.
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
      line.pop_back();
    std::istringstream words(line);
    std::string key;
    words >> key;
    if (key == "newmtl") {
      words >> current;
    } else if (key == "Kd" && !current.empty()) {
      double rgb[3] = {};
      words >> rgb[0] >> rgb[1] >> rgb[2];
      entries[current].kd = {rgb[0], rgb[1], rgb[2]};
    } else if (key == "map_Kd" && !current.empty()) {
      // Takes the rest of the line after the white space, so a file name that contains spaces
      // stays whole.
      std::getline(words >> std::ws, entries[current].map);
    }
  }
  return entries;
}

TEST_F(KitFbx7ReaderMaterialsTest, MaterialsAndDiffuseMapsAgreeWithAssimp) {
  // The comparison needs an external program, so a machine without it skips the test and does not
  // fail it.
  if (::access(kittool::kAssimp, X_OK) != 0) GTEST_SKIP() << kittool::kAssimp << " is not installed (assimp-utils)";
  KFbxScene* scene = kitfbx::MakeRoadScene(mManager, mDir.string());
  KFbxSurfaceLambert* clay = KFbxSurfaceLambert::Create(scene, "Clay");
  kitfbx::SetVector(clay->DiffuseColor, 0.3, 0.6, 0.9);
  // A factor other than 1 makes the factor's effect visible: "Clay" with 0.3, 0.6, 0.9 should be
  // exported as 0.15, 0.3, 0.45.
  const double half = 0.5;
  clay->DiffuseFactor.SetValue(&half, eKFbxNumber);
  KFbxNode* ground = scene->FindNode(KString("Ground"));
  // "Ground" gets "Clay" alone, while "Box" keeps "Mat", so both materials are in use by a mesh
  // when the tool exports the scene.
  ground->RemoveAllMaterials();
  ground->AddMaterial(clay);
  const std::string path = WriteWith(scene, "road.fbx", KFbx7Writer::eASCII, "FBX201200");
  std::string output;
  ASSERT_TRUE(kitfbx::RunTool(
      std::string(kittool::kAssimp) + " export '" + path + "' '" + (mDir / "road.obj").string() + "'", output))
      << output;
  // The tool is told only the name of the OBJ file; the materials are in the MTL file of the same
  // name beside it.
  const std::map<std::string, RmMtlEntry> mtl = RmParseMtl(kitfbx::ReadText((mDir / "road.mtl").string()));

  KFbxScene* read = ReadFile(path);
  ASSERT_NE(read, nullptr);
  // Phongs are lamberts too, so this one class covers "Mat" as well as "Clay" and gives the count
  // of 2.
  const KFbxClassHandle materialClass = KFbxSurfaceLambert::ClassId();
  const int count = read->GetSrcObjectCount(&materialClass);
  ASSERT_EQ(count, 2);
  for (int i = 0; i < count; ++i) {
    auto* material = static_cast<KFbxSurfaceLambert*>(read->GetSrcObject(&materialClass, i));
    const auto found = mtl.find(material->GetName());
    ASSERT_NE(found, mtl.end()) << material->GetName();
    const std::vector<double> colour = RmVector(material->DiffuseColor);
    const double factor = material->DiffuseFactor.GetDouble();
    ASSERT_EQ(found->second.kd.size(), 3u) << material->GetName();
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(found->second.kd[size_t(c)], colour[size_t(c)] * factor, 1e-6) << material->GetName();
    // The diffuse map: the file name of the texture on "DiffuseColor", if any.
    KFbxObject* texture = material->DiffuseColor.GetSourceObject(0);
    // Only the file name is compared, as the folder may be written differently in the MTL. A
    // material without a texture gives an empty string, which equals the empty map of an entry
    // without "map_Kd".
    const std::string ours = texture && texture->Is(KFbxFileTexture::ClassId())
                                 ? fs::path(static_cast<KFbxFileTexture*>(texture)->GetFileName()).filename().string()
                                 : std::string();
    EXPECT_EQ(fs::path(found->second.map).filename().string(), ours) << material->GetName();
  }
}

// ---- The fuzz corpus's materials seed ---------------------------------------------------

TEST_F(KitFbx7ReaderMaterialsTest, HostileMaterialsSeedReadsWithinItsLimits) {
  // Broken fields of every object kind, a climbing template name, a huge custom thumbnail.
  const std::string seed = kitfbx::ReadText(std::string(KIT_FBX_GOLDEN_DIR) + "/../../fuzz/corpus/fbx7/materials.fbx");
  // Stops the test if no seed text was read, as an empty file would say nothing about the reader.
  ASSERT_FALSE(seed.empty());
  // The file lies two folders below mDir, so a name that climbs one or two levels still ends up
  // where the walk below can see it.
  const fs::path folder = mDir / "deep" / "er";
  fs::create_directories(folder);
  const fs::path path = folder / "seed.fbx";
  std::ofstream(path, std::ios::binary) << seed;
  KFbxScene* read = ReadFile(path.string());
  ASSERT_NE(read, nullptr);
  for (const auto& entry : fs::recursive_directory_iterator(mDir))
    if (entry.is_regular_file() && entry.path() != path)
      EXPECT_EQ(entry.path().string().rfind((folder / "seed.fbm").string() + "/", 0), 0u) << entry.path();

  auto* old = Find<KFbxSurfacePhong>(read, "Old");
  ASSERT_NE(old, nullptr);
  EXPECT_DOUBLE_EQ(old->TransparencyFactor.GetDouble(), 0.75);
  EXPECT_EQ(RmVector(old->DiffuseColor), (std::vector<double>{0.5, 0.6, 0.7}));
  auto* layered = Find<KFbxLayeredTexture>(read, "L");
  ASSERT_NE(layered, nullptr);
  // The number of layers comes from the seed's blend modes and not from its connected textures, of
  // which there are only two.
  ASSERT_EQ(layered->GetLayerInfoCount(), 4);
  const RmLayers layers = RmLayersOf(layered);
  EXPECT_EQ(layers.modes, (std::vector<int>{5, 5, 3, 5}));
  // A 7.1 file: each connected texture's alpha (1) replaces its layer's; the
  // seed connects its one texture twice.
  const KFbxClassHandle textureClass = KFbxTexture::ClassId();
  ASSERT_EQ(layered->GetSrcObjectCount(&textureClass), 2);
  EXPECT_EQ(layers.alphas, (std::vector<double>{1.0, 1.0, 1.0, 0.5}));
  auto* thumbnail = Find<KFbxThumbnail>(read, "Th");
  ASSERT_NE(thumbnail, nullptr);
  // The thumbnail object survives, but no image memory is set aside for the size that the seed
  // claims.
  EXPECT_EQ(thumbnail->GetSizeInBytes(), 0);
  EXPECT_EQ(read->FindSourceObjectByName(nullptr, "Zero"), nullptr);
}

// ---- The FBX 6 reader shares the texture and material field readers ---------------------

TEST_F(KitFbx7ReaderMaterialsTest, Fbx6TextureCroppingAndLegacyColoursReadBack) {
  KFbxFbx6ReaderInitialize();
  // The file comes from the FBX 6 writer and is read through the importer, so the shared field
  // readers are exercised from the version 6 side in both forms.
  for (const int format : {KFbx6Writer::eASCII, KFbx6Writer::eBINARY}) {
    KFbxScene* scene = kitfbx::MakeRoadScene(mManager, mDir.string());
    auto* checker = Find<KFbxFileTexture>(scene, "Checker");
    ASSERT_NE(checker, nullptr);
    checker->SetCropping(1, 2, 3, 4);
    checker->SetUVTranslation(KFbxVector2(0.1, 0.2));
    const std::string path = (mDir / "road6.fbx").string();
    {
      // The writer lives in a scope of its own, so it is closed and destroyed before the importer
      // opens the same path.
      KFbx6Writer writer(mManager, nullptr, format, 0);
      writer.SetFileVersion("");
      ASSERT_TRUE(writer.OpenOutput(path.c_str())) << writer.GetLastErrorText();
      ASSERT_TRUE(writer.WriteDocument(scene)) << writer.GetLastErrorText();
      ASSERT_TRUE(writer.CloseOutput());
    }
    KFbxImporter* importer = KFbxImporter::Create(mManager, "");
    ASSERT_TRUE(importer->Initialize(path.c_str(), -1, mSettings)) << importer->GetError().GetLastErrorText();
    KFbxScene* read = KFbxScene::Create(mManager, "read6");
    ASSERT_TRUE(importer->Import(read)) << importer->GetError().GetLastErrorText();
    importer->Delete();
    auto* back = Find<KFbxFileTexture>(read, "Checker");
    ASSERT_NE(back, nullptr) << format;
    EXPECT_EQ(
        (std::vector<int>{back->GetCropping1(), back->GetCropping2(), back->GetCropping3(), back->GetCropping4()}),
        (std::vector<int>{checker->GetCropping1(), checker->GetCropping2(), checker->GetCropping3(),
                          checker->GetCropping4()}))
        << format;
    EXPECT_TRUE(KFbxVector2::Equal(back->GetUVTranslation(), KFbxVector2(0.1, 0.2))) << format;
    auto* mat = Find<KFbxSurfacePhong>(read, "Mat");
    ASSERT_NE(mat, nullptr) << format;
    EXPECT_EQ(RmVector(mat->DiffuseColor), (std::vector<double>{0.8, 0.2, 0.1})) << format;
  }
}

// ---- User-data layer elements ------------------------------------------------------------

TEST_F(KitFbx7ReaderMaterialsTest, UserDataColumnsReadBack) {
  // One column of each type is written and read in both forms. The id, the names, the types and
  // the eight rows must come back unchanged.
  for (const int format : {KFbx7Writer::eASCII, KFbx7Writer::eBINARY}) {
    KFbxScene* scene = KFbxScene::Create(mManager, "data");
    KFbxMesh* mesh = kitfbx::MakeCube(scene, "CubeMesh");
    kitfbx::AddNode(scene, scene->GetRootNode(), "Cube", mesh);
    const KFbxDataType types[] = {KFbxGetBuiltInDataType(eDTBool), KFbxGetBuiltInDataType(eDTInteger),
                                  KFbxGetBuiltInDataType(eDTFloat), KFbxGetBuiltInDataType(eDTNumber)};
    // Names and types run in parallel: column c has names[c] and types[c], and the checks after
    // the read use the same arrays.
    const char* const names[] = {"flag", "tag", "weight", "length"};
    KFbxLayerElementUserData* data = KFbxLayerElementUserData::Create(mesh, "extra", 7, 4, types, names);
    ASSERT_NE(data, nullptr);
    data->SetMappingMode(KFbxLayerElement::eByControlPoint);
    data->SetReferenceMode(KFbxLayerElement::eDirect);
    // One row for each of the cube's eight control points, which the mapping mode calls for. The
    // columns get their length before the first SetAt.
    data->ResizeColumns(8);
    for (int i = 0; i < 8; ++i) {
      // SetAt receives an address, so each local has the C++ type of its column: bool, int32_t,
      // float, double. Multiples of 0.25 and 1.5 are exact in binary, which allows the exact
      // comparison after the read; row 3 holds true, 103, 0.75 and 4.5.
      const bool flag = i % 3 == 0;
      const int32_t tag = 100 + i;
      const float weight = 0.25f * float(i);
      const double length = 1.5 * i;
      data->GetColumn(0)->SetAt(i, &flag, 9);
      data->GetColumn(1)->SetAt(i, &tag, 10);
      data->GetColumn(2)->SetAt(i, &weight, 11);
      data->GetColumn(3)->SetAt(i, &length, 12);
    }
    mesh->GetLayer(0)->SetUserData(data);

    const std::string path = WriteWith(scene, "data.fbx", format, "FBX201200");
    KFbxScene* read = ReadFile(path);
    ASSERT_NE(read, nullptr) << format;
    KFbxNode* cube = read->FindNode(KString("Cube"));
    ASSERT_NE(cube, nullptr) << format;
    auto* readMesh = static_cast<KFbxMesh*>(cube->GetNodeAttribute());
    ASSERT_TRUE(readMesh && readMesh->GetLayer(0)) << format;
    // The layer hands out its user data through a more general type, so the cast is a checked one
    // and gives null if the element is of another kind.
    auto* back = dynamic_cast<KFbxLayerElementUserData*>(readMesh->GetLayer(0)->GetUserData());
    ASSERT_NE(back, nullptr) << format;
    EXPECT_EQ(back->GetId(), 7) << format;
    EXPECT_STREQ(back->GetName(), "extra");
    EXPECT_EQ(back->GetMappingMode(), KFbxLayerElement::eByControlPoint);
    ASSERT_EQ(back->GetColumnCount(), 4) << format;
    for (int c = 0; c < 4; ++c) {
      EXPECT_STREQ(back->GetColumnName(c), names[c]) << format;
      EXPECT_EQ(back->GetColumnType(c), types[c]) << names[c];
      ASSERT_NE(back->GetColumn(c), nullptr) << names[c];
      EXPECT_EQ(back->GetColumn(c)->GetCount(), 8) << names[c];
    }
    for (int i = 0; i < 8; ++i) {
      // Each column is read with the getter for its own type; the flag is true in rows 0, 3 and 6.
      EXPECT_EQ(back->GetBool(0, i), i % 3 == 0) << i;
      EXPECT_EQ(back->GetInt(1, i), 100 + i) << i;
      EXPECT_EQ(back->GetFloat(2, i), 0.25f * float(i)) << i;
      EXPECT_EQ(back->GetDouble(3, i), 1.5 * i) << i;
    }
  }
}

}  // namespace
