// 6.1 objects of Part-5 classes: plain collections of a document and the
// binding table's description files embedded in binary files.

#include "KFbx6WriterFixture.h"
#include "KitFbxSkinRigFixture.h"

#include "interchange/base/documents/KFbxCollection.h"
#include "interchange/base/documents/KFbxImplementation.h"
#include "interchange/base/images/KFbxThumbnail.h"
#include "interchange/base/properties/KFbxDataType.h"
#include "interchange/geometry/KFbxLayer.h"
#include "interchange/geometry/KFbxLayerElement.h"
#include "interchange/scene/materials/KFbxSurfaceMaterial.h"
#include "interchange/scene/materials/KFbxTexture.h"
#include "interchange/scene/materials/KFbxVideo.h"

#include <fstream>
#include <vector>

namespace {

using KitFbx6ObjectsTest = KitFbx6WriterTest;

// Creating the group with the document as its parent is enough for the writer to find it; nothing
// else connects the two here.
TEST_F(KitFbx6ObjectsTest, DocumentWritesItsPlainCollections) {
  KFbxDocument* library = KFbxDocument::Create(mManager, "Library");
  KFbxCollection::Create(library, "Group");
  const std::string text = kitfbx::ReadText(Write6(library, "library.fbx", KFbx6Writer::eASCII, ""));
  const std::string block = kitfbx6::BlockOf(text, "Collection: \"Collection::Group\"");
  // An empty block would make the searches below fail with nothing useful to print, so the test
  // stops here and shows the whole text.
  ASSERT_FALSE(block.empty()) << text;
  EXPECT_NE(block.find("Version: 100"), std::string::npos) << block;
  EXPECT_NE(block.find("Properties60:"), std::string::npos) << block;
  // The count runs over the whole file, not the block, so a collection written a second time in
  // another place would be noticed.
  EXPECT_EQ(kitfbx6::CountOf(text, "Collection: \"Collection::Group\""), 1u);
}

// A thumbnail object instanced from a thumbnail with the same image writes
// only its version and properties; one whose image differs writes it.
TEST_F(KitFbx6ObjectsTest, ThumbnailInstancedFromAnIdenticalOneWritesNoImage) {
  KFbxDocument* library = KFbxDocument::Create(mManager, "Library");
  KFbxThumbnail* source = KFbxThumbnail::Create(library, "Source");
  // Format and size come before the buffer is made, because GetSizeInBytes depends on both: 64 x
  // 64 pixels of 4 bytes give 16384.
  source->SetDataFormat(KFbxThumbnail::eRGBA_32);
  source->SetSize(KFbxThumbnail::e64x64);
  std::vector<uint8_t> pixels(static_cast<size_t>(source->GetSizeInBytes()));
  // The cast wraps the values at 256, which gives a varied pattern: byte 5 is 35, and byte 37 is
  // 259 - 256 = 3.
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = static_cast<uint8_t>(i * 7);
  ASSERT_TRUE(source->SetThumbnailImage(pixels.data()));
  // The clone has to be an instance that refers to its source, not an independent copy. The
  // GetInstanceSource check below makes sure of that, since the shortened output depends on this
  // link.
  auto* same = static_cast<KFbxThumbnail*>(source->Clone(1, library));
  ASSERT_NE(same, nullptr);
  ASSERT_EQ(same->GetInstanceSource(), source);
  same->SetName("Same");
  // "Other" starts as the same kind of clone as "Same", so the image set below is the one relevant
  // difference between them.
  auto* other = static_cast<KFbxThumbnail*>(source->Clone(1, library));
  ASSERT_NE(other, nullptr);
  other->SetName("Other");
  // A single changed byte must be enough to count as a different image: 35 (0x23) becomes 220
  // (0xDC). The vector is reused, so the case relies on the source no longer depending on this
  // buffer.
  pixels[5] ^= 0xFF;
  ASSERT_TRUE(other->SetThumbnailImage(pixels.data()));

  const std::string text = kitfbx::ReadText(Write6(library, "thumbnails.fbx", KFbx6Writer::eASCII, ""));
  const struct {
    const char* name;
    bool image;
  } cases[] = {{"Source", true}, {"Same", false}, {"Other", true}};
  // "Source" is the control case: it has no source of its own and must show the image fields that
  // "Same" lacks.
  for (const auto& c : cases) {
    const std::string block = kitfbx6::BlockOf(text, std::string("Thumbnail: \"Thumbnail::") + c.name + "\"");
    ASSERT_FALSE(block.empty()) << c.name << "\n" << text;
    EXPECT_NE(block.find("Version: 100"), std::string::npos) << block;
    // Comparing two booleans covers both directions: with an image all four fields must be
    // present, without one all four must be absent.
    for (const char* field : {"Format:", "Size:", "ImageEncoding:", "ImageData:"})
      EXPECT_EQ(block.find(field) != std::string::npos, c.image) << c.name << " " << field << "\n" << block;
    EXPECT_NE(block.find("Properties60:"), std::string::npos) << block;
  }
}

// One scene is written three times with embedding switched on. Only the binary form with its URL
// properties not skipped may contain "File" blocks; the other two must still write the table
// itself.
TEST_F(KitFbx6ObjectsTest, BindingTableEmbedsItsDescriptionFilesInBinaryFiles) {
  const std::string description = (mDir / "shader.xml").string();
  // The temporary stream is destroyed at the end of the statement, so the file is closed and
  // complete before the writer reads it.
  std::ofstream(description) << "<shader/>";
  // This path is only named and no file is created for it, which gives the case of a description
  // that cannot be embedded.
  const std::string missing = (mDir / "gone.xml").string();
  KFbxScene* scene = KFbxScene::Create(mManager, "shading");
  KFbxImplementation* implementation = KFbxImplementation::Create(scene, "Shader");
  KFbxBindingTable* table = implementation->AddNewTable("root", "shader");
  // Several description files share one string property, separated by "|".
  const KString urls = KString(description.c_str()) + "|" + KString(missing.c_str());
  table->DescAbsoluteURL.SetValue(&urls, eKFbxString);

  KFbxIOSettings* settings = KFbxIOSettings::Create(mManager, "settings");
  ASSERT_TRUE(settings->SetBoolOption("Export|AdvOptGrp|Fbx|EMBEDDED", true));
  // The counts belong to the table's block: embedding adds a second "Version" line next to the
  // table's own, and one "File" block for each listed path, including the missing one.
  const struct {
    const char* name;
    int format;
    bool skipList;
    size_t versions;
    size_t files;
  } cases[] = {{"binary", KFbx6Writer::eBINARY, false, 2, 2},
               {"ascii", KFbx6Writer::eASCII, false, 1, 0},
               {"binary, URL properties skipped", KFbx6Writer::eBINARY, true, 1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // TakeOptions changes the settings object that all cases share, and nothing undoes it. This
    // case therefore has to stay last, or the plain binary case would run with the URL properties
    // skipped as well.
    if (c.skipList) {
      // The FBX 7 writer's default options list both URL properties.
      KFbx7Writer defaults(mManager, nullptr, KFbx7Writer::eBINARY, 0);
      defaults.SetIOSettings(settings);
      defaults.TakeOptions();
    }
    // The dump gives binary and ASCII files the same indented text form, so one set of searches
    // serves every case.
    const std::string tree =
        kitfbx6::DumpSection(Write6(scene, (std::string(c.name) + ".fbx").c_str(), c.format, "", settings), -1);
    const std::string block = kitfbx6::DumpBlockOf(tree, "  BindingTable: ");
    ASSERT_FALSE(block.empty()) << tree;
    // The line break and the exact four spaces tie the match to direct children of the table; a
    // "Version" nested deeper is not counted.
    EXPECT_EQ(kitfbx6::CountOf(block, "\n    Version: 100"), c.versions) << block;
    EXPECT_EQ(kitfbx6::CountOf(block, "\n    File:"), c.files) << block;
    if (c.files == 0) continue;
    EXPECT_NE(block.find("      Filename: \"" + description + "\"\n"), std::string::npos) << block;
    EXPECT_NE(block.find("      RelativeFilename: \"shader.xml\"\n"), std::string::npos) << block;
    // The raw data has the length of the file's content: "<shader/>" is 9 bytes.
    EXPECT_NE(block.find("      Content: raw9\n"), std::string::npos) << block;
    // The missing file leaves its "File" block empty.
    EXPECT_EQ(kitfbx6::CountOf(block, "\n      Filename: \""), 1u) << block;
    EXPECT_EQ(block.find("Filename: \"" + missing), std::string::npos) << block;
  }
}

// Read back, the embedded description files and video land in the media
// folder: the table's description names join the written files' names, the
// video keeps its original format and file name.
TEST_F(KitFbx6ObjectsTest, EmbeddedDescriptionFilesAndVideoReadBackFromTheMediaFolder) {
  const std::string first = (mDir / "shader.xml").string();
  const std::string second = (mDir / "extra.xml").string();
  const std::string movie = (mDir / "clip.avi").string();
  std::ofstream(first) << "<shader/>";
  std::ofstream(second) << "<extra/>";
  // Plain text will do as a movie, because the test compares the video's names and format flag and
  // never its frames.
  std::ofstream(movie) << "frames";
  KFbxScene* scene = KFbxScene::Create(mManager, "shading");
  KFbxImplementation* implementation = KFbxImplementation::Create(scene, "Shader");
  KFbxBindingTable* table = implementation->AddNewTable("root", "shader");
  const KString urls = KString(first.c_str()) + "|" + KString(second.c_str());
  table->DescAbsoluteURL.SetValue(&urls, eKFbxString);
  KFbxVideo* video = KFbxVideo::Create(scene, "Clip");
  ASSERT_TRUE(video->SetFileName(movie.c_str()));
  KFbxIOSettings* settings = KFbxIOSettings::Create(mManager, "settings");
  ASSERT_TRUE(settings->SetBoolOption("Export|AdvOptGrp|Fbx|EMBEDDED", true));
  const std::string path = Write6(scene, "embedded.fbx", KFbx6Writer::eBINARY, "", settings);
  // The name changes only after the write, so the file still holds "shading". It is set back
  // before the second write and changed again before the second import, so both rounds run under
  // the same conditions.
  scene->SetName("written");

  KFbxScene* read = kitfbx::ImportExpected(mManager, path);
  ASSERT_NE(read, nullptr);
  // The media folder stands beside the file and takes its base name: "embedded.fbx" gives
  // "embedded.fbm".
  const std::string media = (mDir / "embedded.fbm").string();
  const KFbxClassHandle tableClass = KFbxBindingTable::ClassId();
  ASSERT_EQ(read->GetSrcObjectCount(&tableClass), 1);
  auto* readTable = static_cast<KFbxBindingTable*>(read->GetSrcObject(&tableClass, 0));
  // The rebuilt string must keep the order of the original list as well as the "|" between the
  // names.
  EXPECT_STREQ(readTable->DescAbsoluteURL.GetString().Text(), (media + "/shader.xml|" + media + "/extra.xml").c_str());
  // Reading the second file's content shows that each description was extracted with its own bytes
  // and not with those of the first.
  EXPECT_EQ(kitfbx::ReadText(media + "/extra.xml"), "<extra/>");
  const KFbxClassHandle videoClass = KFbxVideo::ClassId();
  ASSERT_EQ(read->GetSrcObjectCount(&videoClass), 1);
  auto* readVideo = static_cast<KFbxVideo*>(read->GetSrcObject(&videoClass, 0));
  EXPECT_TRUE(readVideo->GetOriginalFormat());
  // The two names part ways after embedding: the original name is still the exported path, while
  // the file name points to the extracted copy.
  EXPECT_STREQ(readVideo->GetOriginalFileName(), movie.c_str());
  EXPECT_STREQ(readVideo->GetFileName().Text(), (media + "/clip.avi").c_str());
  // Without embedding the video block has no version and no original name.
  scene->SetName("shading");
  const std::string plain = Write6(scene, "plain.fbx", KFbx6Writer::eASCII, "");
  scene->SetName("written");
  KFbxScene* again = kitfbx::ImportExpected(mManager, plain);
  ASSERT_NE(again, nullptr);
  ASSERT_EQ(again->GetSrcObjectCount(&videoClass), 1);
  readVideo = static_cast<KFbxVideo*>(again->GetSrcObject(&videoClass, 0));
  EXPECT_STREQ(readVideo->GetOriginalFileName(), "");
  // With nothing extracted, the video goes on pointing to the movie where it was first found.
  EXPECT_STREQ(readVideo->GetFileName().Text(), movie.c_str());
}

// The older version tags keep textures in the geometry layers: a texture
// held only by the material's channel gets a texture element there.
TEST_F(KitFbx6ObjectsTest, OlderTagsMoveMaterialTexturesIntoTheLayers) {
  // Each tag gets a new scene, so whatever one write does to the layers cannot influence the next.
  for (const char* tag : {"", "FBX200611"}) {
    SCOPED_TRACE(tag);
    KFbxScene* scene = KFbxScene::Create(mManager, "shaded");
    KFbxMesh* mesh = kitfbx::MakeCube(scene, "CubeMesh");
    KFbxNode* cube = kitfbx::AddNode(scene, scene->GetRootNode(), "Cube", mesh);
    mesh->CreateLayer();
    KFbxLayerElementMaterial* slots = KFbxLayerElementMaterial::Create(mesh, "");
    slots->SetMappingMode(KFbxLayerElement::eAllSame);
    slots->SetReferenceMode(KFbxLayerElement::eIndexToDirect);
    // With eAllSame a single index serves the whole mesh, and index 0 selects the first material
    // of the node.
    const int32_t first = 0;
    slots->GetIndexArray().Add(&first, 10);
    mesh->GetLayer(0)->SetMaterials(slots);
    KFbxSurfacePhong* material = KFbxSurfacePhong::Create(scene, "Mat");
    KFbxFileTexture* texture = KFbxFileTexture::Create(scene, "Checker");
    texture->SetFileName("checker.png");
    // The texture is connected to the material's channel alone and no layer texture element is
    // created, so an element in the output can only come from the writer.
    material->DiffuseColor.ConnectSourceObject(texture);
    cube->AddMaterial(material);
    const std::string text = kitfbx::ReadText(Write6(scene, "shaded.fbx", KFbx6Writer::eASCII, tag));
    const std::string model = kitfbx6::BlockOf(text, "Model: \"Model::Cube\"");
    // The expected result follows the tag: for "FBX200611" the first character is nonzero, so the
    // model must contain the element.
    EXPECT_EQ(model.find("LayerElementTexture: 0") != std::string::npos, *tag != 0) << model;
  }
}

// Both writers prepare the scene before saving: the layer materials and
// textures are connected to every node of the geometry, and a material that
// refers to an asset is replaced on the nodes by a plain object carrying the
// reference.
TEST_F(KitFbx6ObjectsTest, WritersPrepareMaterialsAndLayerTexturesForSave) {
  const struct {
    const char* name;
    bool fbx6;
  } writers[] = {{"6.1", true}, {"7.x", false}};
  for (const auto& w : writers) {
    SCOPED_TRACE(w.name);
    // Preparing changes the scene itself, as the checks after the write show. Each writer needs a
    // fresh one, or the second would find the work already done.
    KFbxScene* scene = KFbxScene::Create(mManager, "prepared");
    KFbxMesh* mesh = kitfbx::MakeCube(scene, "SharedMesh");
    KFbxLayerElementMaterial* materials = kitfbx::AddAllSameMaterial(mesh);
    KFbxLayerElementTexture* textures = KFbxLayerElementTexture::Create(mesh, "");
    textures->SetMappingMode(KFbxLayerElement::eAllSame);
    // The textures start out as eDirect so that the switch to eIndexToDirect checked at the end is
    // visible.
    textures->SetReferenceMode(KFbxLayerElement::eDirect);
    mesh->GetLayer(0)->SetTextures(KFbxLayerElement::eDiffuseTextures, textures);
    KFbxNode* first = kitfbx::AddNode(scene, scene->GetRootNode(), "First", mesh);
    KFbxNode* second = kitfbx::AddNode(scene, scene->GetRootNode(), "Second", nullptr);
    // Both nodes share one mesh, but only the first is given materials. What the second holds
    // after the write must come from the preparation.
    second->SetNodeAttribute(mesh);
    first->AddMaterial(KFbxSurfacePhong::Create(scene, "Plain"));
    KFbxSurfacePhong* asset = KFbxSurfacePhong::Create(scene, "Asset");
    const KFbxDataType stringType = KFbxGetBuiltInDataType(eDTKString);
    const KString assetId = "asset-7";
    // This property is what makes the material count as an asset reference; "Plain" goes without
    // it and must stay a material.
    KFbxProperty::CreateOnObject(asset, stringType, "TVLQAssetReferenceID").SetValue(&assetId, eKFbxString);
    first->AddMaterial(asset);
    KFbxFileTexture* checker = KFbxFileTexture::Create(scene, "Checker");
    checker->SetFileName("checker.png");
    textures->GetDirectArray().Add(&checker, 20);
    // The starting state is fixed before the write: both materials have reached the mesh's layer
    // element through the first node, and the second node has none.
    ASSERT_EQ(materials->GetDirectArray().GetCount(), 2);
    ASSERT_EQ(second->GetMaterialCount(), 0);

    std::string path;
    if (w.fbx6) {
      path = Write6(scene, "prepared6.fbx", KFbx6Writer::eASCII, "");
    } else {
      path = (mDir / "prepared7.fbx").string();
      KFbx7Writer writer(mManager, nullptr, KFbx7Writer::eASCII, 0);
      ASSERT_TRUE(writer.OpenOutput(path.c_str()));
      EXPECT_TRUE(writer.WriteDocument(scene)) << writer.GetLastErrorText();
      // The output is closed before the text is read back further down, so the file is complete by
      // then.
      writer.CloseOutput();
    }
    for (KFbxNode* node : {first, second}) {
      SCOPED_TRACE(node->GetName());
      // One material is left out of two, because the substitute for "Asset" is a plain object and
      // no longer counts as a material.
      ASSERT_EQ(node->GetMaterialCount(), 1);
      EXPECT_STREQ(node->GetMaterial(0)->GetName(), "Plain");
      const KFbxClassHandle objectClass = KFbxObject::ClassId();
      KFbxObject* substitute = nullptr;
      for (int i = 0; i < node->GetSrcObjectCount(&objectClass); ++i) {
        KFbxObject* source = node->GetSrcObject(&objectClass, i);
        // Asking for KFbxObject also returns objects of derived classes, such as materials. Only
        // the exact class comparison singles out the plain substitute.
        if (source->GetClassId() == objectClass) substitute = source;
      }
      ASSERT_NE(substitute, nullptr);
      EXPECT_STREQ(substitute->GetName(), "Asset");
      EXPECT_EQ(substitute->FindPropertyOfType("TVLQAssetReferenceID", stringType).GetString(), assetId);
      EXPECT_TRUE(node->RootProperty().IsConnectedToObject(checker));
    }
    EXPECT_EQ(materials->GetReferenceMode(), KFbxLayerElement::eIndexToDirect);
    EXPECT_EQ(textures->GetReferenceMode(), KFbxLayerElement::eIndexToDirect);
    const std::string text = kitfbx::ReadText(path);
    EXPECT_NE(text.find("Material::Plain"), std::string::npos);
    // The asset must not appear as a material in the file, although its substitute keeps the name
    // "Asset" on the nodes.
    EXPECT_EQ(text.find("Material::Asset"), std::string::npos);
  }
}

}  // namespace
