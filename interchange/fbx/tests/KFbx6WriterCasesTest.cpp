// The FBX 6.1 writer's edge cases: sub-document objects, classes a 6.1 file
// cannot hold, unnamed attributes, the older version tags, smoothing, layer
// textures of the older tags, media
// embedding, name clashes; the exporter's "FBX 6.0" entries; two writes
// that overlap.

#include "KFbx6WriterFixture.h"

#include "interchange/animation/KFbxAnimStack.h"
#include "interchange/geometry/KFbxLayer.h"
#include "interchange/geometry/KFbxLayerElement.h"
#include "interchange/geometry/KFbxLayerElementUserData.h"
#include "interchange/io/KFbxExporter.h"
#include "interchange/io/KFbxIOFormatRegistry.h"
#include "interchange/io/KFbxImporter.h"
#include "interchange/scene/materials/KFbxSurfaceMaterial.h"
#include "interchange/scene/materials/KFbxTexture.h"
#include "interchange/scene/materials/KFbxVideo.h"
#include "interchange/scene/nodes/KFbxLodGroup.h"

namespace {

// The material hangs on Lib alone and Lib hangs on the scene, so the writer has to reach Chair
// through a nested document. In the file each level becomes part of the name, here
// Material::Lib::Chair, and an "OD" connection ties the material to Document::Lib.
TEST_F(KitFbx6WriterTest, SubDocumentObjectsAreWrittenUnderTheirDocumentAndRestored) {
  KFbxScene* scene = kitfbx::MakeTreeScene(mManager);
  KFbxDocument* library = KFbxDocument::Create(mManager, "Lib");
  scene->ConnectSrcObject(library);
  KFbxSurfacePhong* chair = KFbxSurfacePhong::Create(mManager, "Chair");
  library->ConnectSrcObject(chair);
  const std::string text = kitfbx::ReadText(Write6(scene, "lib.fbx", KFbx6Writer::eASCII, ""));
  EXPECT_NE(text.find("Material: \"Material::Lib::Chair\", \"\""), std::string::npos);
  EXPECT_NE(text.find("Document: \"Document::Lib\""), std::string::npos);
  EXPECT_NE(text.find("Connect: \"OD\", \"Material::Lib::Chair\", \"Document::Lib\""), std::string::npos);
  // The longer name and the place under the scene may exist only during the write. Afterwards the
  // material must be called Chair again, belong to the library, and not be left behind as a direct
  // source of the scene, which is why the count of its class on the scene has to be 0.
  EXPECT_STREQ(chair->GetName(), "Chair");
  EXPECT_EQ(chair->GetDocument(), library);
  const KFbxClassHandle chairClass = chair->GetClassId();
  EXPECT_EQ(scene->GetSrcObjectCount(&chairClass), 0);
}

TEST_F(KitFbx6WriterTest, ClassesA61FileCannotHoldAreAbsentAndKeepTheirFlags) {
  KFbxScene* scene = kitfbx::MakeRoadScene(mManager, mDir.string());
  KFbxNode* lineNode = scene->GetRootNode()->FindChild("RoadLine1");
  ASSERT_NE(lineNode, nullptr);
  KFbxNodeAttribute* line = lineNode->GetNodeAttribute();
  // This bit is set before the write so that the last check can tell a real restoration from a
  // plain clearing of flags.
  line->SetFlag(0x40, true);
  const std::string text = kitfbx::ReadText(Write6(scene, "road.fbx", KFbx6Writer::eASCII, ""));
  // The line's node is a model; the line itself is in no section.
  EXPECT_NE(text.find("Model: \"Model::RoadLine1\""), std::string::npos);
  // The leading colons matter: the node's own entry, Model::RoadLine1, does not contain "::Line1",
  // so only an entry for the attribute itself would be found.
  EXPECT_EQ(text.find("::Line1"), std::string::npos);
  // The mask 0x41 covers the bit set above and bit 1, which the preparation uses to mark what must
  // not be written. Flags left as prepared would give 0x41, flags wiped clean would give 0, and
  // only a true restoration gives 0x40.
  EXPECT_EQ(line->GetFlags() & 0x41u, 0x40u);
}

// Covers three ways a name comes about: an unnamed attribute on a node takes the node's name, one
// without a node gets a generated name starting with "NodeAttribute ", and a later object whose
// name is taken gets a suffix. The new names stay in the scene after the write, unlike the flags.
TEST_F(KitFbx6WriterTest, UnnamedAttributesAndClashingNodesAreNamedForGood) {
  KFbxScene* scene = KFbxScene::Create(mManager, "names");
  KFbxNode* root = scene->GetRootNode();
  KFbxNull* knotNull = KFbxNull::Create(scene, "");
  kitfbx::AddNode(scene, root, "Knot", knotNull);
  KFbxNull* loose = KFbxNull::Create(scene, "");
  KFbxNode* arm = kitfbx::AddNode(scene, root, "Arm", nullptr);
  KFbxNode* other = kitfbx::AddNode(scene, root, "Arm", nullptr);
  const std::string text = kitfbx::ReadText(Write6(scene, "names.fbx", KFbx6Writer::eASCII, ""));
  struct Row {
    const char* what;
    std::string expected;
  };
  // The table has to be built after the write, because the loose attribute has no name until the
  // writer's preparation gives it one. The closing quotes in the expected texts keep Model::Arm
  // from matching Model::Arm_ncl1_1.
  const Row rows[] = {
      // Named after its node, then made unique among the names of the scene.
      {"attribute named after its node", "NodeAttributeName: \"NodeAttribute::Knot_ncl1_1\""},
      {"attribute without a node: its index",
       std::string("NodeAttribute: \"NodeAttribute::") + loose->GetName() + "\""},
      {"first Arm", "Model: \"Model::Arm\", \"Null\""},
      {"second Arm", "Model: \"Model::Arm_ncl1_1\", \"Null\""},
      {"connection of the renamed node", "Connect: \"OO\", \"Model::Arm_ncl1_1\", \"Model::Scene\""},
  };
  for (const Row& row : rows)
    EXPECT_NE(text.find(row.expected), std::string::npos) << row.what;
  // A search with rfind from position 0 can match only at the start, so this tests the prefix and
  // leaves the rest of the generated name open.
  EXPECT_EQ(std::string(loose->GetName()).rfind("NodeAttribute ", 0), 0u) << loose->GetName();
  EXPECT_STREQ(knotNull->GetName(), "Knot_ncl1_1");
  EXPECT_STREQ(arm->GetName(), "Arm");
  EXPECT_STREQ(other->GetName(), "Arm_ncl1_1");
}

// One scene goes through four writes with different tags. Each row checks both what reached the
// file and that the hiding flags are gone again, so no row can depend on what an earlier one hid.
TEST_F(KitFbx6WriterTest, OlderVersionTagsHideNewerPropertiesForTheWriteOnly) {
  KFbxScene* scene = KFbxScene::Create(mManager, "tags");
  KFbxNode* node = kitfbx::AddNode(scene, scene->GetRootNode(), "Holder", nullptr);
  KFbxProperty count = KFbxProperty::CreateOnObject(node, KFbxGetBuiltInDataType(eDTLongLong), "Count");
  count.ModifyFlag(eKFbxCustomMade, true);
  KFbxProperty reach = KFbxProperty::CreateOnObject(node, KFbxGetBuiltInDataType(eDTDistance), "Reach");
  reach.ModifyFlag(eKFbxCustomMade, true);
  KFbxVideo* video = KFbxVideo::Create(scene, "Clip");
  video->SetImageSequence(true);  // set here: the variant leaves inherited values out
  struct Row {
    const char* tag;
    bool imageSequence, longLong, distance;
  };
  // The variant writes every type; the plain form drops LongLong and
  // Distance whatever the tag; the older tags hide what they do not know.
  const Row rows[] = {{"FBX200900v7", true, true, true},
                      {"", true, false, false},
                      {"FBX201000", false, false, false},
                      {"FBX200611", false, false, false}};
  for (const Row& row : rows) {
    const std::string text = kitfbx::ReadText(Write6(scene, "tags.fbx", KFbx6Writer::eASCII, row.tag));
    const std::string clip = kitfbx6::BlockOf(text, "Video: \"Video::Clip\"");
    // Without this stop a missing video block would pass the rows that expect no ImageSequence, as
    // a search in an empty text finds nothing either.
    ASSERT_FALSE(clip.empty()) << row.tag;
    EXPECT_EQ(clip.find("\"ImageSequence\"") != std::string::npos, row.imageSequence) << row.tag;
    EXPECT_EQ(text.find("\"Count\"") != std::string::npos, row.longLong) << row.tag;
    EXPECT_EQ(text.find("\"Reach\"") != std::string::npos, row.distance) << row.tag;
    // The last two rows expect all three properties to be absent, so a flag left over from the
    // FBX201000 write would not show in the text of the next file. Asking the properties directly
    // after each write catches it.
    EXPECT_FALSE(count.HasFlag(eKFbxSkipOnWrite)) << row.tag;
    EXPECT_FALSE(reach.HasFlag(eKFbxSkipOnWrite)) << row.tag;
    EXPECT_FALSE(video->ImageSequence.HasFlag(eKFbxSkipOnWrite)) << row.tag;
  }
}

// Two conversions for older tags are checked, and they differ in their effect on the scene:
// turning edge values into 0 or 1 touches the file only, while turning a by-polygon element into a
// by-edge one changes the element for good.
TEST_F(KitFbx6WriterTest, SmoothingByEdgeIsBooleanForOlderTags) {
  KFbxScene* scene = KFbxScene::Create(mManager, "smooth");
  KFbxMesh* mesh = kitfbx::MakeCube(scene, "Smooth");
  kitfbx::AddNode(scene, scene->GetRootNode(), "SmoothNode", mesh);
  // The element is attached to layer 0 further down, so that layer has to exist first.
  if (mesh->GetLayerCount() == 0) mesh->CreateLayer();
  KFbxLayerElementSmoothing* smoothing = KFbxLayerElementSmoothing::Create(mesh, "");
  smoothing->SetMappingMode(KFbxLayerElement::eByEdge);
  smoothing->SetReferenceMode(KFbxLayerElement::eDirect);
  for (int32_t value : {0, 2, 1})
    smoothing->GetDirectArray().Add(&value, 10);
  mesh->GetLayer(0)->SetSmoothing(smoothing);
  struct Row {
    const char* tag;
    const char* version;
    const char* values;
  };
  // The value 2 separates the two forms: the older tag writes 0,2,1 as 0,1,1 and the newer one
  // keeps the 2. The older tag comes first on purpose of order: if its write had changed the array
  // in the scene, the second row would read 0,1,1 and fail.
  const Row rows[] = {{"FBX200611", "Version: 101", "Smoothing: 0,1,1"}, {"", "Version: 102", "Smoothing: 0,2,1"}};
  for (const Row& row : rows) {
    const std::string text = kitfbx::ReadText(Write6(scene, "smooth.fbx", KFbx6Writer::eASCII, row.tag));
    const std::string element = kitfbx6::BlockOf(text, "LayerElementSmoothing: 0");
    EXPECT_NE(element.find(row.version), std::string::npos) << row.tag << element;
    EXPECT_NE(element.find("MappingInformationType: \"ByEdge\""), std::string::npos);
    EXPECT_NE(element.find(row.values), std::string::npos) << row.tag << element;
  }
  // By polygon: the older tags make the element by-edge in the scene; a newer
  // tag writes it as it stands. Faces 0 (bottom) and 2 (front) smooth, the
  // others hard: only their shared edge 0-1 is smooth.
  KFbxScene* second = KFbxScene::Create(mManager, "faces");
  KFbxMesh* cube = kitfbx::MakeCube(second, "Faces");
  kitfbx::AddNode(second, second->GetRootNode(), "FacesNode", cube);
  cube->CreateLayer();
  KFbxLayerElementSmoothing* faces = KFbxLayerElementSmoothing::Create(cube, "");
  faces->SetMappingMode(KFbxLayerElement::eByPolygon);
  faces->SetReferenceMode(KFbxLayerElement::eDirect);
  for (int32_t value : {1, 0, 1, 0, 0, 0})
    faces->GetDirectArray().Add(&value, 10);
  cube->GetLayer(0)->SetSmoothing(faces);
  // This write has to come before the one with the older tag, which replaces the six face values
  // by edge values in the scene. After that the by-polygon form could no longer be written from
  // this element.
  const std::string newer = kitfbx::ReadText(Write6(second, "faces-new.fbx", KFbx6Writer::eASCII, ""));
  EXPECT_NE(newer.find("Smoothing: 1,0,1,0,0,0"), std::string::npos);
  EXPECT_EQ(faces->GetMappingMode(), KFbxLayerElement::eByPolygon);
  const std::string older = kitfbx::ReadText(Write6(second, "faces-old.fbx", KFbx6Writer::eASCII, "FBX200611"));
  const std::string element = kitfbx6::BlockOf(older, "LayerElementSmoothing: 0");
  EXPECT_NE(element.find("MappingInformationType: \"ByEdge\""), std::string::npos) << element;
  EXPECT_EQ(faces->GetMappingMode(), KFbxLayerElement::eByEdge);
  // The array must have grown from one value per face to one per edge, 6 to 12. The loop below
  // indexes it by edge, so a different count stops the test here.
  ASSERT_EQ(faces->GetDirectArray().GetCount(), cube->GetEdgeCount());
  EXPECT_EQ(cube->GetEdgeCount(), 12);
  // The values are 0 or 1, so their sum counts the smooth edges. The bottom and front faces touch
  // 4 + 4 - 1 = 7 different edges, but six of them border a hard face on the other side. An edge
  // is smooth only if both its faces are: a rule that asked for one smooth face would give 7
  // instead of 1.
  int smoothEdges = 0;
  for (int e = 0; e < cube->GetEdgeCount(); ++e)
    smoothEdges += faces->GetDirectArray().GetIntAt(e);
  EXPECT_EQ(smoothEdges, 1);
}

// The older tags keep textures in the geometry layers: a textured node whose
// mesh has no material element keeps its texture in the file, and reading
// gives it back on the material's channel.
TEST_F(KitFbx6AndLegacyTest, OlderTagsKeepTheTextureOfANodeWithoutMaterialElement) {
  // Both tags must survive the round trip, but only the older one is checked for layer elements in
  // the text. Each pass builds its own scene, so layer elements that a write may add cannot help
  // the next pass.
  for (const char* tag : {"FBX200611", ""}) {
    KFbxScene* scene = KFbxScene::Create(mManager, "painted");
    KFbxNode* node = kitfbx::AddNode(scene, scene->GetRootNode(), "Box", kitfbx::MakeCube(scene, "BoxMesh"));
    KFbxSurfacePhong* paint = KFbxSurfacePhong::Create(scene, "Paint");
    node->AddMaterial(paint);
    KFbxFileTexture* texture = KFbxFileTexture::Create(scene, "Grain");
    // Only the path is compared after reading; the test does not create the image.
    const std::string file = (mDir / "grain.png").string();
    texture->SetFileName(file.c_str());
    paint->DiffuseColor.ConnectSourceObject(texture);
    const std::string path = Write6(scene, "painted.fbx", KFbx6Writer::eASCII, tag);
    if (*tag) {
      const std::string text = kitfbx::ReadText(path);
      EXPECT_NE(text.find("LayerElementMaterial: 0"), std::string::npos) << tag;
      EXPECT_NE(text.find("LayerElementTexture: 0"), std::string::npos) << tag;
    }
    KFbxImporter* importer = KFbxImporter::Create(mManager, "");
    KFbxScene* read = KFbxScene::Create(mManager, "read");
    // Reading back relies on the readers that the fixture installs in SetUp. The error text is
    // taken from the importer here, before it is deleted below.
    ASSERT_TRUE(importer->Initialize(path.c_str(), -1, KFbxIOSettings::Create(mManager, "in")) &&
                importer->Import(read))
        << tag << importer->GetError().GetLastErrorText();
    importer->Delete();
    KFbxNode* box = read->FindNode(KString("Box"));
    ASSERT_NE(box, nullptr) << tag;
    ASSERT_EQ(box->GetMaterialCount(), 1) << tag;
    KFbxProperty diffuse = box->GetMaterial(0)->FindProperty("DiffuseColor");
    const KFbxClassHandle textureClass = KFbxFileTexture::ClassId();
    // Exactly one texture is expected: none would mean the layer texture was not brought back to
    // the channel, and two that it was connected twice. The class filter is also what makes the
    // cast below valid.
    ASSERT_EQ(diffuse.CountSourceObjects(&textureClass), 1) << tag;
    EXPECT_EQ(std::string(static_cast<KFbxFileTexture*>(diffuse.GetSourceObject(&textureClass, 0))->GetFileName()),
              file)
        << tag;
  }
}

// Two videos point at the same image, and embedding is switched on for both writes. The ASCII file
// must ignore the option, while the binary file carries the bytes with the first video only.
TEST_F(KitFbx6WriterTest, VideosAreEmbeddedInBinaryFilesOnlyAndEachImageOnce) {
  KFbxScene* scene = KFbxScene::Create(mManager, "media");
  const std::string png = (mDir / "checker.png").string();
  ASSERT_TRUE(kitfbx::WriteCheckerPng(png));
  for (const char* name : {"First", "Second"}) {
    KFbxVideo* video = KFbxVideo::Create(scene, name);
    video->SetFileName(png.c_str());
  }
  KFbxIOSettings* settings = KFbxIOSettings::Create(mManager, "settings");
  ASSERT_TRUE(settings->SetBoolOption("Export|AdvOptGrp|Fbx|EMBEDDED", true));
  const std::string ascii = kitfbx::ReadText(Write6(scene, "media-ascii.fbx", KFbx6Writer::eASCII, "", settings));
  EXPECT_EQ(ascii.find("Content:"), std::string::npos);
  EXPECT_EQ(ascii.find("OriginalFormat"), std::string::npos);
  // The binary file is read through the field dump, since raw bytes cannot be searched as text.
  // With -1 the dump covers the main section, and the two leading spaces in the searches below are
  // its indent for fields one level down.
  const std::string binary = kitfbx6::DumpSection(Write6(scene, "media.fbx", KFbx6Writer::eBINARY, "", settings), -1);
  const size_t firstVideo = binary.find("  Video: \"Video::First\"");
  const size_t secondVideo = binary.find("  Video: \"Video::Second\"");
  ASSERT_NE(firstVideo, std::string::npos) << binary;
  ASSERT_NE(secondVideo, std::string::npos);
  // The cut runs from the first video up to the second, so it relies on the videos being written
  // in the order of their creation.
  const std::string firstBlock = binary.substr(firstVideo, secondVideo - firstVideo);
  const std::string secondBlock = binary.substr(secondVideo, binary.find("\n  ", secondVideo + 30) - secondVideo);
  EXPECT_NE(firstBlock.find("OriginalFormat: 1"), std::string::npos) << firstBlock;
  // The dump prints a raw value as "raw" and its size, so this stands for 73 embedded bytes. The
  // line break at the end rules out a longer number or a further value.
  EXPECT_NE(firstBlock.find("Content: raw73\n"), std::string::npos) << firstBlock;
  // The same image is embedded once: the second "Content" has no value.
  EXPECT_NE(binary.find("Content:\n", secondVideo), std::string::npos) << binary.substr(secondVideo, 800);
}

// The same scene is exported three times through the registry's entries. The added Group node
// clashes with a name in the tree, so the first export renames it; the later ones must find the
// names unique and add no second suffix.
TEST_F(KitFbx6WriterTest, ExporterWritesThroughTheFbx6Entries) {
  KFbxIOFormatRegistry* registry = mManager->GetIOFormatRegistry();
  ASSERT_NE(registry, nullptr);
  KFbxScene* scene = kitfbx::MakeTreeScene(mManager);
  KFbxNode* second = kitfbx::AddNode(scene, scene->GetRootNode(), "Group", nullptr);
  // The name is kept in a string of its own, because the export renames the node and the check at
  // the end needs the earlier text.
  const KString secondName = second->GetName();
  struct Row {
    const char* description;
    const char* file;
    bool binary;
  };
  for (const Row& row :
       {Row{"FBX 6.0 ascii (*.fbx)", "six.fbx", false}, Row{"FBX 6.0 binary (*.fbx)", "six-binary.fbx", true},
        Row{"FBX 6.0 encrypted (*.fbx)", "six-encrypted.fbx", true}}) {
    const int format = registry->FindWriterByDescription(row.description);
    ASSERT_GE(format, 0) << row.description;
    KFbxExporter* exporter = KFbxExporter::Create(mManager, "exporter");
    const std::string path = (mDir / row.file).string();
    ASSERT_TRUE(exporter->Initialize(path.c_str(), format));
    EXPECT_TRUE(exporter->Export(scene)) << exporter->GetLastErrorText();
    exporter->Delete();
    const std::string text = kitfbx::ReadText(path);
    if (row.binary) {
      // A binary FBX file has its version as a 32-bit number at offset 23, so it ends at byte 27
      // and the text must be longer than that before the copy. For the encrypted entry this header
      // check is the only one made on the contents.
      ASSERT_GT(text.size(), 27u);
      uint32_t version = 0;
      std::memcpy(&version, text.data() + 23, 4);
      EXPECT_EQ(version, 6100u) << row.description;
    } else {
      EXPECT_NE(text.find("FBXVersion: 6100"), std::string::npos);
      EXPECT_NE(text.find("Model: \"Model::Group_ncl1_1\""), std::string::npos);
    }
  }
  // Afterwards: only the clash suffix stays; flags and properties are back.
  EXPECT_STREQ(second->GetName(), "Group_ncl1_1");
  EXPECT_STRNE(secondName.Text(), second->GetName());
  // Passing no class makes the lookup run over the same unfiltered list that the count refers to.
  // No object directly on the scene may still carry the flag that keeps it out of a 6.1 file.
  for (int i = 0; i < scene->GetSrcObjectCount(); ++i)
    EXPECT_FALSE(scene->GetSrcObject(nullptr, i)->GetFlag(1)) << scene->GetSrcObject(nullptr, i)->GetName();
}

TEST_F(KitFbx6WriterTest, OverlappingWritesKeepTheirOwnSavedFlags) {
  // Two writers whose writes overlap: each prepares its scene before the
  // other restores. With one saved-flags array for the process the second
  // preparation replaced the first one's flags, and the first restoration
  // gave its animation objects the other scene's flags.
  KFbxScene* scenes[2] = {kitfbx::MakeTreeScene(mManager), kitfbx::MakeTreeScene(mManager)};
  KFbxAnimStack* stacks[2];
  // The two values differ so that swapped restorations show: stack 0 would end up with 0x20
  // instead of 0x10.
  const uint32_t flags[2] = {0x10, 0x20};
  for (int i = 0; i < 2; ++i) {
    stacks[i] = KFbxAnimStack::Create(scenes[i], i == 0 ? "First" : "Second");
    stacks[i]->SetFlags(flags[i]);
  }
  const char* const tags[2] = {"FBX200611", ""};
  auto text = [&](const std::string& name) {
    return kitfbx::Normalised(kitfbx::ReadText((mDir / name).string()), mDir.string());
  };
  std::string alone[2];
  // Each scene is first written by itself as the reference for the overlapping run. These writes
  // restore the flags too, so the overlap starts from the same state.
  for (int i = 0; i < 2; ++i) {
    const std::string name = "alone" + std::to_string(i) + ".fbx";
    Write6(scenes[i], name.c_str(), KFbx6Writer::eASCII, tags[i]);
    alone[i] = text(name);
  }
  // If both references were equal, a writer that put out the other scene's content could pass
  // unnoticed.
  ASSERT_NE(alone[0], alone[1]);
  KFbx6Writer first(mManager, nullptr, KFbx6Writer::eASCII, 0), second(mManager, nullptr, KFbx6Writer::eASCII, 0);
  KFbx6Writer* writers[2] = {&first, &second};
  for (int i = 0; i < 2; ++i) {
    writers[i]->SetFileVersion(tags[i]);
    ASSERT_TRUE(writers[i]->OpenOutput((mDir / ("overlap" + std::to_string(i) + ".fbx")).string().c_str()));
  }
  // The steps are interleaved on purpose: both scenes are prepared before either is written, and
  // both are written before either is restored. Running one writer to its end before the other
  // starts would not test the overlap.
  first.PrepareScene(scenes[0]);
  second.PrepareScene(scenes[1]);
  EXPECT_TRUE(stacks[0]->GetFlag(1));
  EXPECT_TRUE(first.WriteContent(scenes[0], nullptr));
  EXPECT_TRUE(second.WriteContent(scenes[1], nullptr));
  first.FinishScene(scenes[0]);
  second.FinishScene(scenes[1]);
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(writers[i]->CloseOutput());
    // The file is read only after its writer has closed it, so the comparison sees the finished
    // output.
    EXPECT_EQ(text("overlap" + std::to_string(i) + ".fbx"), alone[i]) << i;
    EXPECT_EQ(stacks[i]->GetFlags(), flags[i]) << i;
  }
}

// Where a 6.1 model block ends, by attribute and by the Model option: the
// body, then the attribute's name, unless the table of kinds stops first.
TEST_F(KitFbx6WriterTest, ModelBlocksEndWithTheBodyAndNameOfTheirKind) {
  KFbxScene* scene = KFbxScene::Create(mManager, "kinds");
  KFbxNode* root = scene->GetRootNode();
  kitfbx::AddNode(scene, root, "Box", kitfbx::MakeCube(scene, "BoxMesh"));
  kitfbx::AddNode(scene, root, "Levels", KFbxLodGroup::Create(scene, "LevelsGroup"));
  kitfbx::AddNode(scene, root, "Switch", KFbxCameraSwitcher::Create(scene, "SwitchAttr"));
  kitfbx::AddNode(scene, root, "Eye", KFbxCamera::Create(scene, "EyeCamera"));
  kitfbx::AddNode(scene, root, "Lamp", KFbxLight::Create(scene, "LampLight"));
  struct Row {
    const char* model;
    const char* bodyOn;   // in the block with Model on
    const char* nameOn;   // the attribute's name with Model on, "" for none
    const char* bodyOff;  // with Model off
    const char* nameOff;
  };
  // With Model off, the mesh and the camera switcher fall back to a plain "Null" body and lose the
  // attribute name, while the camera, the light and the level group keep theirs. An empty body
  // means that nothing is checked, but an empty name means that the block must hold no
  // NodeAttributeName at all.
  const Row rows[] = {
      {"Box", "PolygonVertexIndex: ", "Geometry::BoxMesh", "TypeFlags: \"Null\"", ""},
      {"Levels", "", "NodeAttribute::LevelsGroup", "", "NodeAttribute::LevelsGroup"},
      {"Switch", "CameraIndexName: ", "NodeAttribute::SwitchAttr", "TypeFlags: \"Null\"", ""},
      {"Eye", "CameraOrthoZoom: ", "NodeAttribute::EyeCamera", "CameraOrthoZoom: ", "NodeAttribute::EyeCamera"},
      {"Lamp", "GeometryVersion: 124", "NodeAttribute::LampLight", "GeometryVersion: 124", "NodeAttribute::LampLight"},
  };
  for (const bool models : {true, false}) {
    KFbxIOSettings* settings = KFbxIOSettings::Create(mManager, "settings");
    ASSERT_TRUE(settings->SetBoolOption("Export|AdvOptGrp|Fbx|Model", models));
    const std::string text =
        kitfbx::ReadText(Write6(scene, models ? "on.fbx" : "off.fbx", KFbx6Writer::eASCII, "", settings));
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.model) + (models ? " on" : " off"));
      // The quote after the model's name ends the match, so a longer name with the same beginning
      // cannot be taken for it.
      const std::string block = kitfbx6::BlockOf(text, "Model: \"Model::" + std::string(row.model) + "\"");
      ASSERT_FALSE(block.empty()) << text;
      const std::string body = models ? row.bodyOn : row.bodyOff, name = models ? row.nameOn : row.nameOff;
      if (!body.empty()) EXPECT_NE(block.find(body), std::string::npos) << block;
      if (name.empty())
        EXPECT_EQ(block.find("NodeAttributeName"), std::string::npos) << block;
      else
        EXPECT_NE(block.find("NodeAttributeName: \"" + name + "\""), std::string::npos) << block;
    }
  }
}

}  // namespace
