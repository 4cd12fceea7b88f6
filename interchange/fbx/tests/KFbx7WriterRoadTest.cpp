// The road scene: layer elements, materials, textures, videos-free file
// textures, layered textures and lines, written as 7200 ASCII and binary and
// as 7100 ASCII.

#include "KitFbxRoadFixture.h"

#include "interchange/fbx/common/KFbxSceneLayerConversions.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/scene/materials/KFbxVideo.h"

#include <unistd.h>

#include <algorithm>

namespace {

// Builds scenes in memory, writes them through WriteWith and searches the resulting text for the
// records and values that the FBX 7 writer gives lines, mesh layers, materials, textures and
// videos. Road() makes a fresh road scene with image paths under the test folder, and
// RoadFieldBlock cuts one object's record out of the text so that a search cannot match a
// neighbour. An empty version tag gives 7200 and "FBX201100" gives 7100. Several tests look at the
// scene again after the write, because flags and legacy properties set for the write must be gone.
// Two tests write nothing and call the scene's layer conversions directly.
class KitFbxRoadTest : public KitFbxWriterTest {
protected:
  KFbxScene* Road() { return kitfbx::MakeRoadScene(mManager, mDir.string()); }
};

// The text of the field on the line that holds name, up to its closing brace.
std::string RoadFieldBlock(const std::string& text, const std::string& name) {
  // The quotes belong to the search, so "Texture::Checker" does not match a longer name that
  // starts the same way. The first hit counts: where a name also stands in a section before
  // "Objects:", the caller has to pass the text from there on.
  size_t at = text.find("\"" + name + "\"");
  // An unknown name gives an empty block. Callers that go on to check that something is absent
  // assert first that the block is not empty, since such a check would pass on empty text.
  if (at == std::string::npos) return "";
  // The block starts at the beginning of the line that holds the name. On the very first line
  // rfind returns npos, and npos + 1 wraps to 0, which is again the line's start.
  return kitfbx::BlockFrom(text, text.rfind('\n', at) + 1);
}

// Each segment is stored as its point indices with the last one complemented, the form polygons
// use too. The expected 0,-2,2,-4 reads as two segments: -2 is ~1 and -4 is ~3, so they run 0 to 1
// and 2 to 3.
TEST_F(KitFbxRoadTest, Version7200HoldsLinesWithComplementedSegmentEnds) {
  const std::string text = kitfbx::ReadText(WriteWith(Road(), "road.fbx", KFbx7Writer::eASCII, ""));
  // The opening quote keeps the count to record headers, because the comment lines in the
  // connections section write names without quotes.
  EXPECT_EQ(kitfbx::CountOf(text, "\"Geometry::Line"), 2u);
  const std::string line = RoadFieldBlock(text, "Geometry::Line1");
  EXPECT_NE(line.find("Type: \"Line\""), std::string::npos) << line;
  EXPECT_NE(line.find("LineVersion: 100"), std::string::npos) << line;
  EXPECT_NE(line.find("PointsIndex: *4 {\n\t\t\ta: 0,-2,2,-4\n"), std::string::npos) << line;
  // The layer section comes first.
  EXPECT_LT(line.find("GeometryVersion: 124"), line.find("Type: \"Line\""));
}

// In 7100 the writer hides lines by setting flag 1 on them and has to take the flag back
// afterwards, or a later 7200 write of the same scene would lose them. The layered texture stays,
// but in its older form 100, which has no "Alphas".
TEST_F(KitFbxRoadTest, Version7100LeavesLinesOutAndShowsThemAgain) {
  KFbxScene* scene = Road();
  const std::string text = kitfbx::ReadText(WriteWith(scene, "road.fbx", KFbx7Writer::eASCII, "FBX201100"));
  EXPECT_EQ(text.find("\"Geometry::Line"), std::string::npos);
  EXPECT_EQ(text.find("Alphas:"), std::string::npos);
  EXPECT_NE(text.find("LayeredTexture: 100"), std::string::npos);
  const KFbxClassHandle lineClass = KFbxLine::ClassId();
  // The lines must still belong to the scene after the write: they are hidden by a flag, not
  // removed. The loop below indexes both, so a wrong count has to end the test here.
  ASSERT_EQ(scene->GetSrcObjectCount(&lineClass), 2);
  for (int i = 0; i < 2; ++i)
    EXPECT_FALSE(scene->GetSrcObject(&lineClass, i)->GetFlag(1));
}

// Pins the order in which a reader meets the mesh's layer data: the elements first, then the
// "Layer" record that refers to them by type. The elements run normal, UV, material, texture,
// while the entries inside "Layer: 0" run normal, material, texture, UV.
TEST_F(KitFbxRoadTest, LayerElementsAndRecordsComeInOrder) {
  const std::string text = kitfbx::ReadText(WriteWith(Road(), "road.fbx", KFbx7Writer::eASCII, ""));
  const std::string grid = RoadFieldBlock(text, "Geometry::GroundMesh");
  ASSERT_FALSE(grid.empty()) << text;
  // The array sizes follow from the mapping. Normals are direct and by control point, so 9 points
  // times 3 numbers give 27. The UVs hold 9 pairs, hence 18 numbers, and "UVIndex" has one index
  // for each of the 16 polygon corners. A material that is the same everywhere needs a single
  // index.
  const char* const order[] = {"GeometryVersion: 124",
                               "LayerElementNormal: 0 {",
                               "MappingInformationType: \"ByVertice\"",
                               "ReferenceInformationType: \"Direct\"",
                               "Normals: *27 {",
                               "LayerElementUV: 0 {",
                               "Name: \"map1\"",
                               "MappingInformationType: \"ByPolygonVertex\"",
                               "ReferenceInformationType: \"IndexToDirect\"",
                               "UV: *18 {",
                               "UVIndex: *16 {",
                               "LayerElementMaterial: 0 {",
                               "MappingInformationType: \"AllSame\"",
                               "Materials: *1 {",
                               "LayerElementTexture: 0 {",
                               "BlendMode: \"Translucent\"",
                               "TextureAlpha: 1",
                               "TextureId: *1 {",
                               "Layer: 0 {",
                               "Version: 100",
                               "Type: \"LayerElementNormal\"",
                               "Type: \"LayerElementMaterial\"",
                               "Type: \"LayerElementTexture\"",
                               "Type: \"LayerElementUV\""};
  ASSERT_TRUE(kitfbx::InOrder(grid, order));
  // Direct elements are read without an index array, so normals must not bring one.
  EXPECT_EQ(grid.find("NormalsIndex"), std::string::npos);
  // "Layer: " with its colon and space does not match "LayerElementNormal: " and the like, so this
  // counts the layer records alone.
  EXPECT_EQ(kitfbx::CountOf(grid, "Layer: "), 1u);
}

// A property is written on the object just where its value departs from the class's template in
// the definitions. The colours that were left alone must therefore be absent, while the legacy
// values, which are worked out for the write, are present.
TEST_F(KitFbxRoadTest, MaterialAndTexturesWriteWhatDiffersFromTheTemplates) {
  const std::string text = kitfbx::ReadText(WriteWith(Road(), "road.fbx", KFbx7Writer::eASCII, ""));
  const std::string material = RoadFieldBlock(text, "Material::Mat");
  ASSERT_FALSE(material.empty()) << text;
  EXPECT_NE(material.find("Version: 102"), std::string::npos);
  EXPECT_NE(material.find("ShadingModel: \"phong\""), std::string::npos) << material;
  EXPECT_NE(material.find("P: \"DiffuseColor\", \"ColorRGB\", \"Color\", \"\",0.8,0.2,0.1"), std::string::npos)
      << material;
  // Legacy products: Diffuse = DiffuseColor x DiffuseFactor (1).
  EXPECT_NE(material.find("P: \"Diffuse\", \"Vector3D\", \"Vector\", \"\",0.8,0.2,0.1"), std::string::npos) << material;
  EXPECT_NE(material.find("P: \"Opacity\""), std::string::npos) << material;
  // The closing quote matters: the legacy "Specular" and "Ambient" may stand in the block, but the
  // colour properties themselves equal the template and are left out.
  EXPECT_EQ(material.find("\"SpecularColor\""), std::string::npos) << material;
  EXPECT_EQ(material.find("\"AmbientColor\""), std::string::npos) << material;

  const std::string texture = RoadFieldBlock(text, "Texture::Checker");
  ASSERT_FALSE(texture.empty()) << text;
  // No video is connected to this texture, so "Media" is built from the texture's own name. With a
  // clip connected it carries the clip's name instead, as the video test below expects.
  for (const char* item :
       {"Type: \"TextureVideoClip\"", "Version: 202", "TextureName: \"Texture::Checker\"", "Media: \"Video::Checker\"",
        "FileName: \"", "RelativeFilename: \"checker.png\"", "ModelUVTranslation: 0,0", "ModelUVScaling: 1,1",
        "Texture_Alpha_Source: \"None\"", "Cropping: 0,0,0,0"})
    EXPECT_NE(texture.find(item), std::string::npos) << item << "\n" << texture;
  // The slash in front can come just from the absolute "FileName", since the relative name is
  // written as "checker.png" with the quote directly before it.
  EXPECT_NE(texture.find("/checker.png\""), std::string::npos) << texture;

  const std::string layered = RoadFieldBlock(text, "LayeredTexture::Layers");
  ASSERT_FALSE(layered.empty()) << text;
  // Record version 101 goes with the "Alphas" field. Both lists hold one entry per layer in layer
  // order: two layers, each with blend mode 5, and alphas 1 and 0.5.
  EXPECT_NE(layered.find("LayeredTexture: 101"), std::string::npos) << layered;
  EXPECT_NE(layered.find("BlendModes: 5,5"), std::string::npos) << layered;
  EXPECT_NE(layered.find("Alphas: 1,0.5"), std::string::npos) << layered;
  // Written after the write as before: no legacy property stays on the material.
  // The texture is a source of the material's "DiffuseColor" and of both nodes.
  EXPECT_NE(text.find("C: \"OP\","), std::string::npos);
  // A comma before the name picks out the end of an object-to-property connection. The material's
  // own line has "P: " in front of "DiffuseColor" and does not match.
  EXPECT_NE(text.find(", \"DiffuseColor\""), std::string::npos);
}

// The seven names are put on the material so that the file can carry them, and must be off again
// once the write is over. Otherwise writing would change the scene that the caller still holds.
TEST_F(KitFbxRoadTest, LegacyMaterialPropertiesLeaveWithTheWrite) {
  KFbxScene* scene = Road();
  WriteWith(scene, "road.fbx", KFbx7Writer::eASCII, "");
  const KFbxClassHandle materialClass = KFbxSurfaceMaterial::ClassId();
  // Asking for the base class also finds derived materials, here the phong one that the road scene
  // uses.
  KFbxObject* material = scene->GetSrcObject(&materialClass, 0);
  ASSERT_NE(material, nullptr);
  for (const char* name : {"Emissive", "Ambient", "Diffuse", "Specular", "Shininess", "Opacity", "Reflectivity"})
    EXPECT_FALSE(material->FindPropertyByName(name).IsValid()) << name;
}

TEST_F(KitFbxRoadTest, VideoCarriesItsAbsoluteAndRelativeNames) {
  KFbxScene* scene = Road();
  // Creating the video in the scene does not tie it to a texture; the connection further down does
  // that, and "Media" is taken from it.
  KFbxVideo* video = KFbxVideo::Create(scene, "CheckerClip");
  const std::string png = (mDir / "checker.png").string();
  // Just the absolute name is set. The relative name that the file and the video show at the end
  // is not given by the test.
  ASSERT_TRUE(video->SetFileName(png.c_str()));
  const KFbxClassHandle textureClass = KFbxFileTexture::ClassId();
  scene->GetSrcObject(&textureClass, 0)->ConnectSrcObject(video);
  const std::string text = kitfbx::ReadText(WriteWith(scene, "road.fbx", KFbx7Writer::eASCII, ""));
  const std::string block = RoadFieldBlock(text, "Video::CheckerClip");
  ASSERT_FALSE(block.empty()) << text;
  const char* const order[] = {"Type: \"Clip\"", "Properties70:", "UseMipMap: 0", "Filename: \"",
                               "RelativeFilename: \"checker.png\""};
  ASSERT_TRUE(kitfbx::InOrder(block, order));
  EXPECT_STREQ(video->GetRelativeFileName(), "checker.png");
  // Videos come before textures, which name their clip as media.
  EXPECT_LT(text.find("Video::CheckerClip\", \"Clip\""), text.find("Texture::Checker\", \"\""));
  // This also shows that the texture at index 0, the one the clip was connected to, is the
  // "Checker" texture.
  EXPECT_NE(RoadFieldBlock(text, "Texture::Checker").find("Media: \"Video::CheckerClip\""), std::string::npos);
}

// Two textures of one video (a colour and an alpha map of one image) both
// take the path relative to the output's folder, not the source's.
TEST_F(KitFbxRoadTest, TexturesSharingAVideoTakeItsOutputRelativePath) {
  KFbxScene* scene = KFbxScene::Create(mManager, "shared");
  // The output goes one folder below the image's base so that the two relative paths differ. Seen
  // from mDir the image is b_scene.fbm/wall.png, seen from mDir/out it is ../b_scene.fbm/wall.png.
  // The folder is made first because opening an output in a folder that does not exist fails.
  std::filesystem::create_directories(mDir / "out");
  const std::string png = (mDir / "b_scene.fbm" / "wall.png").string();
  KFbxVideo* video = KFbxVideo::Create(scene, "WallClip");
  ASSERT_TRUE(video->SetFileName(png.c_str()));
  // This is the path relative to the source's folder, the one that must not reach the file.
  ASSERT_TRUE(video->SetRelativeFileName("b_scene.fbm/wall.png"));
  KFbxSurfacePhong* material = KFbxSurfacePhong::Create(scene, "Wall");
  KFbxMesh* mesh = kitfbx::MakeCube(scene, "WallMesh");
  kitfbx::AddNode(scene, scene->GetRootNode(), "WallNode", mesh)->AddMaterial(material);
  // SetMaterials below works on layer 0, so a cube that comes without layers gets one first.
  if (mesh->GetLayerCount() == 0) mesh->CreateLayer();
  KFbxLayerElementMaterial* element = KFbxLayerElementMaterial::Create(mesh, "");
  // One index serves the whole mesh. The single 0 added below picks the node's first material,
  // "Wall".
  element->SetMappingMode(KFbxLayerElement::eAllSame);
  element->SetReferenceMode(KFbxLayerElement::eIndexToDirect);
  const int32_t first = 0;
  element->GetIndexArray().Add(&first, 10);
  mesh->GetLayer(0)->SetMaterials(element);
  const char* const names[] = {"WallColour", "WallAlpha"};
  for (const char* name : names) {
    KFbxFileTexture* texture = KFbxFileTexture::Create(scene, name);
    texture->ConnectSrcObject(video);
    // Before the write the texture already answers with its video's relative name, still the
    // source-relative one. The change to the output's folder therefore has to come from the write.
    EXPECT_STREQ(texture->GetRelativeFileName(), "b_scene.fbm/wall.png") << name;
  }
  const KFbxClassHandle textureClass = KFbxFileTexture::ClassId();
  // Which of the two textures ends up on which property does not matter, since the checks below
  // are the same for both.
  material->DiffuseColor.ConnectSourceObject(scene->GetSrcObject(&textureClass, 0));
  material->TransparentColor.ConnectSourceObject(scene->GetSrcObject(&textureClass, 1));
  const std::string path = WriteWith(scene, "out/shared.fbx", KFbx7Writer::eASCII, "");
  const std::string text = kitfbx::ReadText(path);
  const std::string expected = "RelativeFilename: \"../b_scene.fbm/wall.png\"";
  // assimp takes its texture references from the textures.
  std::string output;
  // This part runs only where the tool is installed and executable; the checks on the text below
  // run in either case.
  if (::access(kittool::kAssimp, X_OK) == 0) {
    ASSERT_TRUE(kitfbx::RunTool(std::string(kittool::kAssimp) + " info '" + path + "' -v", output)) << output;
    // If the heading is not in the output, find returns npos, which would make substr throw.
    // Taking the smaller of it and the size gives an empty string instead, and the next check
    // reports the whole output.
    const std::string refs = output.substr(std::min(output.size(), output.find("Texture Refs:")));
    EXPECT_NE(refs.find("'../b_scene.fbm/wall.png'"), std::string::npos) << output;
    // The quote directly before b_scene keeps this from matching inside '../b_scene.fbm/wall.png'.
    EXPECT_EQ(refs.find("'b_scene.fbm/wall.png'"), std::string::npos) << refs;
  }
  EXPECT_NE(RoadFieldBlock(text, "Video::WallClip").find(expected), std::string::npos) << text;
  for (const char* name : names) {
    const std::string block = RoadFieldBlock(text, std::string("Texture::") + name);
    ASSERT_FALSE(block.empty()) << name << "\n" << text;
    EXPECT_NE(block.find(expected), std::string::npos) << block;
    // The textures were never given a file name of their own, so the absolute path comes from the
    // shared video and stays absolute wherever the output lies.
    EXPECT_NE(block.find("FileName: \"" + png + "\""), std::string::npos) << block;
  }
}

// The same scene is written twice. 7200 carries the texture with its blob as a property, 7100
// leaves it out by the same flag that hides lines, and the flag must be clear again at the end.
TEST_F(KitFbxRoadTest, ProceduralTextureIsWrittenIn7200Only) {
  KFbxScene* scene = Road();
  KFbxProceduralTexture* noise = KFbxProceduralTexture::Create(scene, "Noise");
  KFbxByteBlock bytes;
  ASSERT_TRUE(bytes.SetBytes("abc", 3));
  ASSERT_TRUE(noise->StoreBlob(bytes));
  const std::string text = kitfbx::ReadText(WriteWith(scene, "road.fbx", KFbx7Writer::eASCII, ""));
  const std::string block = RoadFieldBlock(text, "ProceduralTexture::Noise");
  ASSERT_FALSE(block.empty()) << text;
  EXPECT_NE(block.find("ProceduralTexture: 100"), std::string::npos) << block;
  EXPECT_NE(block.find("\"BlobProp\""), std::string::npos) << block;
  const std::string old = kitfbx::ReadText(WriteWith(scene, "road71.fbx", KFbx7Writer::eASCII, "FBX201100"));
  EXPECT_EQ(old.find("ProceduralTexture::Noise"), std::string::npos);
  EXPECT_FALSE(noise->GetFlag(1));
}

// ---- Scene preparation -----------------------------------------------------------------------

TEST_F(KitFbxRoadTest, ConnectMaterialsToNodesSharesAGeometryAndDropsUnusedElements) {
  KFbxScene* scene = KFbxScene::Create(mManager, "shared");
  KFbxSurfacePhong* material = KFbxSurfacePhong::Create(scene, "Shared");
  KFbxMesh* mesh = kitfbx::MakeCube(scene, "SharedMesh");
  KFbxLayerElementMaterial* element = kitfbx::AddAllSameMaterial(mesh);
  KFbxNode* first = kitfbx::AddNode(scene, scene->GetRootNode(), "First", mesh);
  KFbxNode* second = kitfbx::AddNode(scene, scene->GetRootNode(), "Second", nullptr);
  // The mesh now hangs under two nodes, but only the first one is given the material.
  second->SetNodeAttribute(mesh);
  first->AddMaterial(material);
  // Starting point of the conversion: the element still holds its material in the direct array.
  // Afterwards it must refer to it by index.
  ASSERT_EQ(element->GetDirectArray().GetCount(), 1);

  KFbxMesh* unused = kitfbx::MakeCube(scene, "Unused");
  unused->CreateLayer();
  unused->GetLayer(0)->SetMaterials(KFbxLayerElementMaterial::Create(unused, ""));

  // Both conversion tests make this call before they run a conversion on the scene.
  KFbxSceneLayerConversionsInitialize();
  ASSERT_TRUE(scene->ConnectMaterialsToNodes());
  EXPECT_EQ(element->GetReferenceMode(), KFbxLayerElement::eIndexToDirect);
  ASSERT_EQ(element->GetIndexArray().GetCount(), 1);
  EXPECT_EQ(element->GetIndexArray().GetIntAt(0), 0);
  EXPECT_EQ(first->GetMaterialCount(), 1);
  // The second node receives the material through the shared mesh. Without it, index 0 of the
  // element would point at nothing on that node.
  EXPECT_EQ(second->GetMaterialCount(), 1);
  // This mesh is under no node and its element names no material, so the element is taken off the
  // layer.
  EXPECT_EQ(unused->GetLayer(0)->GetMaterials(), nullptr);
}

TEST_F(KitFbxRoadTest, ConnectTexturesToNodesConnectsAndClearsIndicesPastTheTextures) {
  KFbxScene* scene = Road();
  KFbxNode* ground = scene->GetRootNode()->FindChild("Ground");
  auto* mesh = static_cast<KFbxMesh*>(ground->GetNodeAttribute());
  KFbxLayerElementTexture* textures = mesh->GetLayer(0)->GetTextures(KFbxLayerElement::eDiffuseTextures);
  // The element already has index 0 for its one texture. The added 7 lies past the textures and
  // must become -1, while the valid 0 stays as it is.
  const int32_t past = 7;
  textures->GetIndexArray().Add(&past, 10);
  const KFbxClassHandle textureClass = KFbxTexture::ClassId();
  // The texture belongs to the layer element alone so far, so the single connection counted below
  // must be the conversion's work.
  EXPECT_EQ(ground->GetSrcObjectCount(&textureClass), 0);
  KFbxSceneLayerConversionsInitialize();
  ASSERT_TRUE(scene->ConnectTexturesToNodes());
  EXPECT_EQ(ground->GetSrcObjectCount(&textureClass), 1);
  EXPECT_EQ(textures->GetIndexArray().GetIntAt(0), 0);
  EXPECT_EQ(textures->GetIndexArray().GetIntAt(1), -1);
}

// The legacy material values, what instances leave out, and the layered
// texture's fields by version.
TEST_F(KitFbxRoadTest, LegacyValuesInstancesAndLayersFollowTheirRules) {
  KFbxScene* scene = KFbxScene::Create(mManager, "shading");
  auto setNumber = [](KFbxProperty& property, double value) { property.SetValue(&value, eKFbxNumber); };
  KFbxSurfacePhong* shiny = KFbxSurfacePhong::Create(scene, "Shiny");
  // White colours leave the factors to decide the result. Opacity is 1 - 1 x 0.25 = 0.75.
  // Reflectivity comes out as 0.25 for a factor of 0.5, so it is not simply the factor.
  kitfbx::SetVector(shiny->TransparentColor, 1, 1, 1);
  setNumber(shiny->TransparencyFactor, 0.25);
  kitfbx::SetVector(shiny->ReflectionColor, 1, 1, 1);
  setNumber(shiny->ReflectionFactor, 0.5);
  // Cloning with 1 makes an instance that keeps a link to its source, which the assertion on
  // GetInstanceSource confirms. Each clone gets a name of its own so that its record can be found
  // in the text.
  auto* copy = static_cast<KFbxSurfacePhong*>(shiny->Clone(1, scene));
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->GetInstanceSource(), shiny);
  copy->SetName("Copy");
  auto* changed = static_cast<KFbxSurfacePhong*>(shiny->Clone(1, scene));
  ASSERT_NE(changed, nullptr);
  changed->SetName("Changed");
  // The changed factor changes the derived "Emissive" value, so this instance has to write it
  // although its source writes one too.
  setNumber(changed->EmissiveFactor, 0.5);
  KFbxSurfaceLambert* clay = KFbxSurfaceLambert::Create(scene, "Clay");
  setNumber(clay->TransparencyFactor, 0.0);
  KFbxFileTexture* photo = KFbxFileTexture::Create(scene, "Photo");
  photo->SetFileName((mDir / "photo.png").string().c_str());
  // An alpha source of 7 is expected to be written as "None".
  photo->SetAlphaSource(7);
  KFbxObject* again = photo->Clone(1, scene);
  ASSERT_NE(again, nullptr);
  again->SetName("Again");
  KFbxLayeredTexture* layers = KFbxLayeredTexture::Create(scene, "Layers");
  // Each call adds one layer with its blend mode and alpha; the file splits them into the two
  // lists "BlendModes" and "Alphas".
  layers->AddLayerInfo(1, 0.25);
  layers->AddLayerInfo(2, 0.5);
  layers->AddLayerInfo(3, 1.0);

  const std::string whole = kitfbx::ReadText(WriteWith(scene, "shading.fbx", KFbx7Writer::eASCII, ""));
  // Searching starts at the objects because the references section before it also names the
  // sources of instances. A search from the top would find "Material::Shiny" there and cut out the
  // wrong block.
  const std::string text = whole.substr(whole.find("\nObjects:"));
  const std::string phong = RoadFieldBlock(text, "Material::Shiny");
  // The line break at the end pins the whole number, so 0.75 cannot be matched by a longer value
  // such as 0.751.
  EXPECT_NE(phong.find("P: \"Opacity\", \"double\", \"Number\", \"\",0.75\n"), std::string::npos) << phong;
  EXPECT_NE(phong.find("P: \"Reflectivity\", \"double\", \"Number\", \"\",0.25\n"), std::string::npos) << phong;
  for (const char* name : {"Emissive", "Ambient", "Diffuse", "Specular", "Shininess"})
    EXPECT_NE(phong.find("P: \"" + std::string(name) + "\", "), std::string::npos) << name << "\n" << phong;
  const std::string lambert = RoadFieldBlock(text, "Material::Clay");
  EXPECT_NE(lambert.find("P: \"Opacity\", \"double\", \"Number\", \"\",1\n"), std::string::npos) << lambert;
  for (const char* name : {"Emissive", "Ambient", "Diffuse"})
    EXPECT_NE(lambert.find("P: \"" + std::string(name) + "\", "), std::string::npos) << name << "\n" << lambert;
  // A lambert material has no specular part, so the values derived from it must not appear at all.
  for (const char* name : {"Specular", "Shininess", "Reflectivity"})
    EXPECT_EQ(lambert.find("P: \"" + std::string(name) + "\", "), std::string::npos) << name << "\n" << lambert;
  // An instance leaves out what equals its source's; a changed factor brings it back.
  const std::string instance = RoadFieldBlock(text, "Material::Copy");
  ASSERT_FALSE(instance.empty()) << text;
  EXPECT_EQ(instance.find("\"Emissive\""), std::string::npos) << instance;
  EXPECT_EQ(instance.find("\"Opacity\""), std::string::npos) << instance;
  EXPECT_NE(RoadFieldBlock(text, "Material::Changed").find("P: \"Emissive\", "), std::string::npos);
  // Sources, instances and lambert materials all have to lose the legacy properties, also the
  // instance that wrote nothing for them. The casts give the list one element type.
  for (KFbxObject* material : {static_cast<KFbxObject*>(shiny), static_cast<KFbxObject*>(copy),
                               static_cast<KFbxObject*>(changed), static_cast<KFbxObject*>(clay)})
    for (const char* name : {"Emissive", "Opacity", "Reflectivity"})
      EXPECT_FALSE(material->FindPropertyByName(name).IsValid()) << material->GetName() << " " << name;
  const std::string texture = RoadFieldBlock(text, "Texture::Photo");
  EXPECT_NE(texture.find("Texture_Alpha_Source: \"None\""), std::string::npos) << texture;
  const std::string instanceTexture = RoadFieldBlock(text, "Texture::Again");
  EXPECT_NE(instanceTexture.find("Version: 202"), std::string::npos) << instanceTexture;
  // The instance repeats its version and its own name, but not the file name, which equals its
  // source's.
  EXPECT_EQ(instanceTexture.find("FileName:"), std::string::npos) << instanceTexture;
  EXPECT_NE(instanceTexture.find("TextureName: \"Texture::Again\""), std::string::npos) << instanceTexture;
  const std::string layered = RoadFieldBlock(text, "LayeredTexture::Layers");
  EXPECT_NE(layered.find("LayeredTexture: 101"), std::string::npos) << layered;
  EXPECT_NE(layered.find("BlendModes: 1,2,3"), std::string::npos) << layered;
  EXPECT_NE(layered.find("Alphas: 0.25,0.5,1"), std::string::npos) << layered;
  // A second write of the same scene keeps the blend modes and drops the alphas, which belong to
  // record version 101.
  const std::string older71 = kitfbx::ReadText(WriteWith(scene, "shading71.fbx", KFbx7Writer::eASCII, "FBX201100"));
  const std::string older = RoadFieldBlock(older71.substr(older71.find("\nObjects:")), "LayeredTexture::Layers");
  EXPECT_NE(older.find("LayeredTexture: 100"), std::string::npos) << older;
  EXPECT_NE(older.find("BlendModes: 1,2,3"), std::string::npos) << older;
  EXPECT_EQ(older.find("Alphas"), std::string::npos) << older;
}

}  // namespace
