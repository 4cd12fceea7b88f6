// The legacy (5800) writer: the "road" scene as an ASCII golden with the
// top-level order of its blocks, binary against ASCII, the exporter's write
// into an open FBX 7 field file, the failures of the write sequence and the
// edge cases of the summary, media, model, body, geometry, material, take,
// pose and settings blocks.

#include "KFbx6WriterFixture.h"

#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/animation/KFbxAnimCurveNode.h"
#include "interchange/animation/KFbxAnimLayer.h"
#include "interchange/animation/KFbxAnimStack.h"
#include "interchange/base/animation/KFbxTakeEntry.h"
#include "interchange/fbx/legacy/KFbxLegacyWriter.h"
#include "interchange/geometry/KFbxLayer.h"
#include "interchange/geometry/KFbxLayerElement.h"
#include "interchange/geometry/KFbxPatch.h"
#include "interchange/io/KFbxExporter.h"
#include "interchange/io/KFbxImporter.h"
#include "interchange/scene/nodes/KFbxNodeLimits.h"
#include "interchange/scene/deformers/KFbxPose.h"
#include "interchange/scene/document/KFbxSceneCameraSettings.h"
#include "interchange/scene/document/KFbxSceneLightSettings.h"
#include "interchange/scene/materials/KFbxSurfaceMaterial.h"
#include "interchange/scene/materials/KFbxTexture.h"
#include "interchange/geometry/KFbxShape.h"
#include "interchange/geometry/KFbxSkin.h"

#include <sstream>

namespace {

using kitfbx::AddNode;

// The top-level field names of a dumped section, in order, repeats kept.
std::vector<std::string> LegacyWriterTopLevel(const std::string& tree) {
  // Works on the text of a field dump, where nested fields are indented by spaces and top-level
  // ones start in column 0. The line Model: "Model::Group" gives Model, since the name is cut at
  // the first colon. The version line and the header extension are skipped, so a caller's expected
  // list starts with the first content block.
  std::vector<std::string> names;
  std::istringstream in(tree);
  std::string line;
  // rfind with position 0 can match only at the start of the line, so it serves as a prefix test.
  // The test for an empty line must come first, because line[0] is read right after it.
  while (std::getline(in, line))
    if (!line.empty() && line[0] != ' ' && line.rfind("FBXVersion", 0) != 0 && line.rfind("FBXHeaderExtension", 0) != 0)
      names.push_back(line.substr(0, line.find(':')));
  return names;
}

// A plain substring search, so the spaces and line breaks in a searched part carry meaning. A part
// of several lines checks that the fields follow each other directly. Leading spaces set a least
// depth, not an exact one: "  Model:" is also found inside "    Model:". To pin a field to the
// start of a line, the part must begin with a line break.
bool LegacyWriterHas(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The main section's field tree of a file of any version (arrays allowed).
std::string LegacyWriterDumpAnyVersion(const std::string& path) {
  KFbxFieldFile file;
  file.SetArraysAllowed(true);
  KFbxFileHeaderRecord header;
  // A failed open comes back as text and raises no test failure here. The caller's searches then
  // miss their parts, and a message that prints the tree shows the reason.
  if (!file.Open(path.c_str(), &header)) return std::string("open failed: ") + file.GetLastErrorText();
  std::string out = "FBXVersion " + std::to_string(header.fileVersion) + "\n";
  kitfbx6::Fbx6DumpScope(file, file.IsBinary(), "", out);
  file.EndSection();
  // Reports just that a section was appended, not its content. The exporter test relies on this
  // line being absent.
  if (file.SelectAppendedSection(0)) out += "appended section\n";
  file.Close();
  return out;
}

// Adds to the base fixture a settings object and the calls that run the legacy writer from open to
// close. The tests mostly build a scene, write it, and search the dumped field tree for text.
class KitLegacyWriterTest : public KitFbx6WriterTest {
protected:
  void SetUp() override {
    // The base set-up runs first, since the settings are then created with mManager.
    KitFbx6WriterTest::SetUp();
    mSettings = KFbxIOSettings::Create(mManager, "settings");
  }

  // Writes the document to a file in mDir and returns its path. With no result pointer a failed
  // write is a test failure. With one, the outcome goes to the caller, who must check it. A file
  // of the same name from an earlier call is replaced, so dump or read it before the next write.
  std::string WriteLegacy(KFbxDocument* document, const char* name, int format, bool* result = nullptr,
                          const char* tag = "") {
    const std::string path = (mDir / name).string();
    // A new writer serves each call, so nothing carries over in the writer itself. The settings
    // object is shared between calls, and so is whatever a write changes in the scene.
    KFbxLegacyWriter writer(mManager, nullptr, 0);
    writer.SetIOSettings(mSettings);
    writer.SetFileFormat(format);
    writer.SetFileVersion(tag);
    EXPECT_TRUE(writer.OpenOutput(path.c_str())) << writer.GetLastErrorText();
    // The output must be open before this call. The close below runs even when the write fails,
    // and it comes before the path is returned, so callers read a finished file.
    const bool written = writer.WriteDocument(document);
    if (result)
      *result = written;
    else
      EXPECT_TRUE(written) << writer.GetLastErrorText();
    EXPECT_TRUE(writer.CloseOutput());
    return path;
  }
  // The ASCII main section's field tree.
  std::string Tree(KFbxDocument* document) {
    // Section -1 is the main section and 0 the first appended one, which holds the summary in a
    // binary file. The file name is the same for each call, but the returned text is independent
    // of later writes.
    return kitfbx6::DumpSection(WriteLegacy(document, "tree.fbx", KFbxLegacyWriter::eASCII), -1);
  }
  void SetOption(const char* name, bool value) {
    // Builds the full option path from the short name: "Texture" becomes
    // "Export|AdvOptGrp|Fbx|Texture".
    mSettings->SetBoolOption((std::string("Export|AdvOptGrp|Fbx|") + name).c_str(), value);
  }

  // Created in SetUp and handed to the writer by pointer. An option set by a test therefore holds
  // for its later writes, and the writer can change options in it, as the template case of
  // SummaryCases shows.
  KFbxIOSettings* mSettings = nullptr;
};

// Checks the same file twice: the whole text against the golden, then the order of the top-level
// blocks. When the golden is renewed on purpose, the second check still guards the order.
TEST_F(KitLegacyWriterTest, RoadAsciiMatchesGoldenInTheOrderOfTheContent) {
  KFbxScene* scene = kitfbx::MakeRoadScene(mManager, mDir.string());
  const std::string path = WriteLegacy(scene, "road.fbx", KFbxLegacyWriter::eASCII);
  const std::string text = kitfbx::ReadText(path);
  // The scene is built with the temporary directory, so its path can stand in the text. It is
  // passed along so that the comparison does not depend on where the test runs.
  kitfbx::ExpectGolden(kitfbx::Normalised(text, mDir.string()), "legacy/road5800.fbx");
  EXPECT_TRUE(LegacyWriterHas(text, "FBXVersion: 5800"));
  const std::vector<std::string> top = LegacyWriterTopLevel(kitfbx6::DumpSection(path, -1));
  // The order counts and repeats are kept, so the scene must give exactly four models. The dump
  // groups fields of one name, so this list fixes the order of the groups and would not show
  // models interleaved with other blocks.
  const std::vector<std::string> expected = {"Media",
                                             "Model",
                                             "Model",
                                             "Model",
                                             "Model",
                                             "Takes",
                                             "GoboManager",
                                             "SceneGenericPersistence",
                                             "AmbientRenderSettings",
                                             "FogOptions",
                                             "RendererSetting",
                                             "Settings"};
  EXPECT_EQ(top, expected);
  // ASCII carries the comment lines of the takes and no summary section.
  EXPECT_TRUE(LegacyWriterHas(text, ";Takes and animation section"));
  // DumpSection gives this text when the section does not exist. The binary test below expects a
  // summary in the same place.
  EXPECT_EQ(kitfbx6::DumpSection(path, 0), "no section");
}

TEST_F(KitLegacyWriterTest, BinaryHoldsTheAsciiTreeAndASummary) {
  KFbxScene* scene = kitfbx::MakeRoadScene(mManager, mDir.string());
  const std::string ascii = WriteLegacy(scene, "road.fbx", KFbxLegacyWriter::eASCII);
  const std::string binary = WriteLegacy(scene, "road-binary.fbx", KFbxLegacyWriter::eBINARY);
  // Both formats must give the same tree, so a field written in just one of them fails here.
  // Differences such as the embedded content in MediaNamesAndEmbedding do not arise with the
  // options used here.
  EXPECT_EQ(kitfbx6::DumpSection(binary, -1), kitfbx6::DumpSection(ascii, -1));
  const std::string summary = kitfbx6::DumpSection(binary, 0);
  EXPECT_TRUE(LegacyWriterHas(summary, "Summary:\n  Version: 101\n  Template: 0\n  PasswordProtection: 0\n"));
  // The count of 4 agrees with the four Model blocks that the golden test lists for the same
  // scene.
  EXPECT_TRUE(LegacyWriterHas(summary, "  ContentCount:\n    Version: 100\n    Model: 4\n    Device: 0\n"));
  EXPECT_TRUE(LegacyWriterHas(summary, "    Media: 1\n"));
}

// A write leaves data behind in the scene, such as media names and take times. Writing the same
// scene again checks that this data does not change the second file.
TEST_F(KitLegacyWriterTest, SameSceneTwiceGivesTheSameFile) {
  KFbxScene* scene = kitfbx::MakeTreeScene(mManager);
  const std::string a = kitfbx::ReadText(WriteLegacy(scene, "a.fbx", KFbxLegacyWriter::eASCII));
  const std::string b = kitfbx::ReadText(WriteLegacy(scene, "b.fbx", KFbxLegacyWriter::eASCII));
  EXPECT_EQ(kitfbx::Normalised(a, mDir.string()), kitfbx::Normalised(b, mDir.string()));
  // Binary: the same trees (the dump leaves out the creation time and file id).
  const std::string c = WriteLegacy(scene, "c.fbx", KFbxLegacyWriter::eBINARY);
  const std::string d = WriteLegacy(scene, "d.fbx", KFbxLegacyWriter::eBINARY);
  EXPECT_EQ(kitfbx6::DumpSection(c, -1), kitfbx6::DumpSection(d, -1));
  EXPECT_EQ(kitfbx6::DumpSection(c, 0), kitfbx6::DumpSection(d, 0));
  // The dump leaves some fields out, so equal trees alone would not show a change of length in
  // them. Equal sizes cover that.
  EXPECT_EQ(std::filesystem::file_size(c), std::filesystem::file_size(d));
}

// The caller owns the file, its header and the enclosing field. The exporter adds the content
// blocks at the current place and must leave the file open.
TEST_F(KitLegacyWriterTest, ExporterWritesIntoAnOpenFieldFile) {
  KFbxScene* scene = kitfbx::MakeTreeScene(mManager);
  KFbxExporter* exporter = KFbxExporter::Create(mManager, "");
  // The null file must be refused with an error and without a crash. The same exporter is used
  // again below, so the failure must not stop its later writes.
  EXPECT_FALSE(exporter->WriteIntoFieldFile(scene, nullptr));
  EXPECT_EQ(exporter->GetLastErrorID(), 4);
  const std::string path = (mDir / "outer.fbx").string();
  // Both passes use the same path. The file is closed and dumped at the end of a pass, so the
  // second pass may create it again.
  for (bool binary : {false, true}) {
    KFbxFieldFile file;
    file.SetArraysAllowed(true);
    KFbxFileHeaderRecord header;
    // The outer file says 7200 while the blocks put into it keep the legacy layout. The check for
    // FBXVersion 7200 below shows that the exporter leaves the caller's header alone.
    header.fileVersion = 7200;
    ASSERT_TRUE(file.Create(path.c_str(), nullptr, binary, false, &header));
    // The exporter writes just the children. The field and the block are opened here and must be
    // closed here in reverse order, or the field "After" would not land at the top level.
    file.BeginField("PoseScene");
    file.BeginBlock();
    EXPECT_TRUE(exporter->WriteIntoFieldFile(scene, &file));
    file.EndBlock();
    file.EndField();
    // The file is still open and takes more fields.
    EXPECT_TRUE(file.WriteIntField("After", 1));
    // An assertion, because the dump below reads the file from disk and needs it complete.
    ASSERT_TRUE(file.Close());
    const std::string tree = LegacyWriterDumpAnyVersion(path);
    EXPECT_TRUE(LegacyWriterHas(tree, "FBXVersion 7200\n")) << tree.substr(0, 80);
    EXPECT_TRUE(LegacyWriterHas(tree, "PoseScene:\n  Media:\n")) << binary;
    EXPECT_TRUE(LegacyWriterHas(tree, "  Model: \"Model::Group\"\n    Version: 194\n"));
    EXPECT_TRUE(LegacyWriterHas(tree, "  Settings:\n"));
    EXPECT_TRUE(LegacyWriterHas(tree, "After: 1\n"));
    // WriteDocument adds a summary section to a binary file. Written into a caller's file, the
    // same content must not bring one along.
    EXPECT_FALSE(LegacyWriterHas(tree, "appended section"));
  }
  exporter->Delete();
}

// One writer goes through the failures in turn, so each call must replace the error code of the
// one before it.
TEST_F(KitLegacyWriterTest, FailuresGiveTheirCodes) {
  KFbxLegacyWriter writer(mManager, nullptr, 0);
  // No file is open during the first three writes, yet they give three different codes. This fixes
  // the order of the checks: null document first, then the type of the document, then the open
  // file.
  EXPECT_FALSE(writer.WriteDocument(nullptr));
  EXPECT_EQ(writer.GetLastErrorID(), KFbxLegacyWriter::eLegacyNullDocument);
  KFbxDocument* document = KFbxDocument::Create(mManager, "doc");
  EXPECT_FALSE(writer.WriteDocument(document));
  EXPECT_EQ(writer.GetLastErrorID(), KFbxLegacyWriter::eLegacyNotAScene);
  // A scene without an open file.
  EXPECT_FALSE(writer.WriteDocument(KFbxScene::Create(mManager, "s")));
  EXPECT_EQ(writer.GetLastErrorID(), KFbxLegacyWriter::eLegacyFileNotCreated);
  EXPECT_FALSE(writer.CloseOutput());
  EXPECT_EQ(writer.GetLastErrorID(), KFbxLegacyWriter::eLegacyFileNotOpened);
  // The parent directory does not exist. The open must fail and must not create the directory,
  // which the next check confirms.
  EXPECT_FALSE(writer.OpenOutput((mDir / "missing" / "x.fbx").string().c_str()));
  EXPECT_FALSE(std::filesystem::exists(mDir / "missing"));
}

// ---- Summary and media -----------------------------------------------------------------------

TEST_F(KitLegacyWriterTest, SummaryCases) {
  // One row of the table. The parts in present and absent are searched in the main tree and the
  // summary joined together, so a row can check a count and the matching blocks at once.
  struct Case {
    const char* name;
    const char* nodeName;  // null: root only
    const char* password;
    bool texture;
    std::vector<std::string> present, absent;
  };
  // Absent parts that begin with a line break match top-level fields only: "\nModel:" is not found
  // in the indented count "    Model: 0". "Password:" does not match "PasswordProtection:" either,
  // because the colon must follow directly. The template row shows that a name behind a namespace
  // prefix still counts, and the password row that an enabled but empty password gives no
  // protection.
  const std::vector<Case> cases = {
      {"root only", nullptr, "", true, {"    Model: 0\n"}, {"\nModel:"}},
      {"template", "ns:~fbxexport~", "", true, {"  Template: 1\n"}, {}},
      {"empty password", "A", "", true, {"  PasswordProtection: 0\n"}, {"Password:"}},
      {"texture off", "A", "", false, {"    Media: 0\n"}, {"\nMedia:"}},
  };
  for (const Case& c : cases) {
    // A new scene for each row, since the first row empties it and the others add a node.
    KFbxScene* scene = kitfbx::MakeRoadScene(mManager, mDir.string());
    // Child 0 is removed until none is left. The children move up after a removal, so counting an
    // index upwards would skip some of them.
    if (!c.nodeName)
      while (scene->GetRootNode()->GetChildCount() > 0)
        scene->GetRootNode()->RemoveChild(scene->GetRootNode()->GetChild(0));
    else
      AddNode(scene, scene->GetRootNode(), c.nodeName, nullptr);
    // The settings object lives through the whole loop, so each row sets the four options again
    // and takes nothing from the row before.
    SetOption("Password_Enable", true);
    mSettings->SetStringOption("Export|AdvOptGrp|Fbx|Password", c.password);
    SetOption("Texture", c.texture);
    // Starts as false in each row so that the check at the end of the loop means something: after
    // the template row the option reads true, which the write itself must have set.
    SetOption("Template", false);
    // Binary, because an ASCII file has no summary section.
    const std::string path = WriteLegacy(scene, "s.fbx", KFbxLegacyWriter::eBINARY);
    const std::string all = kitfbx6::DumpSection(path, -1) + kitfbx6::DumpSection(path, 0);
    for (const std::string& part : c.present)
      EXPECT_TRUE(LegacyWriterHas(all, part)) << c.name << ": " << part;
    for (const std::string& part : c.absent)
      EXPECT_FALSE(LegacyWriterHas(all, part)) << c.name << ": " << part;
    if (std::string(c.name) == "template")
      EXPECT_TRUE(mSettings->GetBoolOption("Export|AdvOptGrp|Fbx|Template", false));
  }
}

TEST_F(KitLegacyWriterTest, MediaNamesAndEmbedding) {
  KFbxScene* scene = KFbxScene::Create(mManager, "media");
  // The second file has the same base name in another directory and with another extension. Once
  // the extension is dropped, both would be called "checker", and that clash is what the test
  // needs.
  std::filesystem::create_directories(mDir / "other");
  const std::string first = (mDir / "checker.png").string();
  const std::string second = (mDir / "other" / "checker.jpg").string();
  kitfbx::WriteCheckerPng(first);
  kitfbx::WriteCheckerPng(second);
  // T1 and T2 share a file and must share the name "checker". T3 points to a different file with
  // the same base name, so it gets "checker1".
  const std::pair<const char*, std::string> textures[] = {{"T1", first}, {"T2", first}, {"T3", second}};
  for (const auto& [name, file] : textures)
    KFbxFileTexture::Create(scene, name)->SetFileName(file.c_str());
  KFbxCamera* camera = KFbxCamera::Create(scene, "c");
  AddNode(scene, scene->GetRootNode(), "Cam", camera);
  // Outside the scene's textures, so that the camera names the file first.
  KFbxFileTexture* backdrop = KFbxFileTexture::Create(mManager, "Backdrop");
  // The test writes no image at this path. The name "back.jpg" is still expected in the media
  // list, so naming a clip does not depend on the file being there.
  backdrop->SetFileName((mDir / "back.jpg").string().c_str());
  camera->FindProperty("Background Texture").ConnectSourceObject(backdrop);
  // Embedding is on for both writes below. The ASCII tree must still hold no "Content" field, and
  // the binary one must hold it.
  SetOption("EMBEDDED", true);
  const std::string ascii = Tree(scene);
  // The background keeps its extension; the texture of the same file does not.
  EXPECT_TRUE(LegacyWriterHas(ascii, "    Video: \"back.jpg\"\n"));
  EXPECT_TRUE(LegacyWriterHas(ascii, "  Media: \"back.jpg\"\n"));
  EXPECT_TRUE(LegacyWriterHas(ascii, "Media:\n  Video:\n    Video: \"checker\"\n      Type: \"Clip\"\n"));
  EXPECT_TRUE(LegacyWriterHas(ascii, "    Video: \"checker1\"\n"));
  EXPECT_FALSE(LegacyWriterHas(ascii, "Content"));
  EXPECT_FALSE(LegacyWriterHas(ascii, "OriginalFilename"));
  // The write stores the chosen name on the texture objects in the scene. Index 1 is T2 and index
  // 2 is T3, in the order of creation; the backdrop is not counted, as it was created outside the
  // scene.
  EXPECT_EQ(static_cast<KFbxFileTexture*>(scene->GetTexture(1))->GetMediaName(), "checker");
  EXPECT_EQ(static_cast<KFbxFileTexture*>(scene->GetTexture(2))->GetMediaName(), "checker1");
  const std::string binary = kitfbx6::DumpSection(WriteLegacy(scene, "m.fbx", KFbxLegacyWriter::eBINARY), -1);
  EXPECT_TRUE(LegacyWriterHas(binary, "      Version: 101\n      OriginalFormat: 1\n"));
  EXPECT_TRUE(LegacyWriterHas(binary, "      Content: raw"));
}

TEST_F(KitLegacyWriterTest, CameraMediaComesFromTheBackgroundTextureElseTheBackgroundFile) {
  // The file of a connected texture wins over the camera's own background file, as in the first
  // row. A connected texture with an empty file name does not count, so "EmptyTexture" falls back
  // to sky.tif. With neither, the media name is empty.
  const struct {
    const char* camera;
    const char* textureFile;  // null: no texture connected
    const char* backgroundFile;
    const char* media;
  } cases[] = {{"Textured", "wall.jpg", "ignored.png", "wall.jpg"},
               {"Plain", nullptr, "plate.png", "plate.png"},
               {"EmptyTexture", "", "sky.tif", "sky.tif"},
               {"Bare", nullptr, "", ""}};
  KFbxScene* scene = KFbxScene::Create(mManager, "cameras");
  std::vector<KFbxCamera*> cameras;
  for (const auto& c : cases) {
    KFbxCamera* camera = KFbxCamera::Create(scene, c.camera);
    AddNode(scene, scene->GetRootNode(), c.camera, camera);
    // An empty name is passed on as empty. Joining it to mDir would give the path of the
    // directory, and the camera would seem to have a background.
    camera->SetBackgroundFileName(c.backgroundFile[0] ? (mDir / c.backgroundFile).string().c_str() : "");
    if (c.textureFile) {
      // Created with the manager and not in the scene, so its file can reach the media list only
      // through the camera.
      KFbxFileTexture* texture = KFbxFileTexture::Create(mManager, (std::string(c.camera) + "Back").c_str());
      texture->SetFileName(c.textureFile[0] ? (mDir / c.textureFile).string().c_str() : "");
      camera->FindProperty("Background Texture").ConnectSourceObject(texture);
    }
    cameras.push_back(camera);
  }
  const std::string ascii = Tree(scene);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].camera);
    // A null name and an empty one both count as no media.
    const char* media = cameras[i]->GetBackgroundMediaName();
    EXPECT_STREQ(media ? media : "", cases[i].media);
    if (cases[i].media[0]) {
      const std::string clip = std::string("    Video: \"") + cases[i].media + "\"\n      Type: \"Clip\"\n";
      EXPECT_TRUE(LegacyWriterHas(ascii, clip)) << ascii;
    }
  }
  // The first camera has a texture and a background file. The file that loses must not appear
  // anywhere in the tree.
  EXPECT_FALSE(LegacyWriterHas(ascii, "ignored.png")) << ascii;
}

// ---- Model blocks and bodies --------------------------------------------------------------------

TEST_F(KitLegacyWriterTest, ModelBlockCases) {
  // One scene holds several unrelated model cases, and the table of expected text below covers
  // them together. The cases do not affect each other because each sits on its own node.
  KFbxScene* scene = KFbxScene::Create(mManager, "models");
  KFbxNode* root = scene->GetRootNode();
  KFbxNode* culled = AddNode(scene, root, "Culled", nullptr);
  // The value 3 must come out as the word "CullingOff" in the expected block of this model.
  culled->SetCullingType(3);
  KFbxNode* limited = AddNode(scene, root, "Limited", KFbxNull::Create(scene, "n"));
  KFbxLimits& scaling = limited->GetLimits().GetScalingLimits();
  scaling.SetActive(true);
  // The lower limits are switched on for the three axes, but just Y differs from 1. Only
  // SYDefault: 2 and SYMin: 2 are expected. SXMin and SZMin must be missing, although their flags
  // are on.
  scaling.SetMin(KFbxVector4(1, 2, 1));
  scaling.SetMax(KFbxVector4(1, 1, 1));
  scaling.SetMinActive(true, true, true);
  // The type in brackets is part of the property's name here. The writer splits it off: the file
  // shows the name "Weight" and the type "Number".
  KFbxProperty weight = KFbxProperty::CreateOnObject(culled, KFbxGetBuiltInDataType(eDTNumber), "Weight (Number)");
  // Marks the property as a user's own, the kind expected in the UserProperty block.
  weight.ModifyFlag(eKFbxCustomMade, true);
  KFbxMarker* marker = KFbxMarker::Create(scene, "m");
  AddNode(scene, root, "Marker", marker);
  KFbxProperty color = marker->FindProperty("Color");
  // Two components lie outside 0 to 1. The writer clamps them, so 1.5, -0.2, 0.3 becomes 1, 0,
  // 0.3, both in the Color field and in the channel defaults.
  kitfbx::SetVector(color, 1.5, -0.2, 0.3);
  KFbxCamera* camera = KFbxCamera::Create(scene, "c");
  AddNode(scene, root, "Camera", camera);
  // The value 9 must be written as the format name "Custom".
  const int32_t custom = 9;
  camera->FindProperty("CameraFormat").SetValue(&custom, eKFbxEnum);
  const std::string tree = Tree(scene);
  const std::vector<std::string> present = {
      "Model: \"Model::Culled\"\n  Version: 194\n  MultiLayer: 0\n  MultiTake: 1\n  Shading: 'Y\n"
      "  Culling: \"CullingOff\"\n  Limits:\n    TAuto: 1\n    RAuto: 1\n    SAuto: 1\n  AnimatedProperty:",
      "  AnimatedProperty: \"mTranslationProperty\" \"mRotationProperty\" \"mScalingProperty\" \"Weight\"\n"
      "  Animated: \"Lcl Translation\" \"Lcl Rotation\" \"Lcl Scaling\" \"Weight\"\n"
      "  UserProperty:\n    Name: \"Weight\"\n    Type: \"Number\"\n    Label: \"\"\n    Value: 0\n  Type: \"Null\"\n",
      "  Type: \"Null\"\n  TypeFlags: \"Null\"\n  Properties:\n    Version: 100\n    Size: 100\n",
      "    SAuto: 0\n    SEnable: 1\n    SYDefault: 2\n    SYMin: 2\n  AnimatedProperty",
      "    Color: 1 0 0.3\n",
      "  Channel: \"Color\"\n    Channel: 'X\n      Default: 1\n    Channel: 'Y\n      Default: 0\n"
      "    Channel: 'Z\n      Default: 0.3\n",
      "  FormatName: \"Custom\"\n",
      "  Channel: \"Transform\"\n    Channel: 'T\n",
  };
  for (const std::string& part : present)
    EXPECT_TRUE(LegacyWriterHas(tree, part)) << part;
  // Cuts the tree before the Settings block, so that the words "Hidden" and "Children" there do
  // not count. The checks on limits below search the whole tree.
  const std::string models = tree.substr(0, tree.find("\nSettings:"));
  EXPECT_FALSE(LegacyWriterHas(models, "Hidden"));
  EXPECT_FALSE(LegacyWriterHas(models, "Children"));
  EXPECT_FALSE(LegacyWriterHas(tree, "SXMin"));
  EXPECT_FALSE(LegacyWriterHas(tree, "SZMin"));
  EXPECT_FALSE(LegacyWriterHas(tree, "  Min:"));
}

TEST_F(KitLegacyWriterTest, GeometryAndMaterialCases) {
  KFbxScene* scene = KFbxScene::Create(mManager, "geometry");
  KFbxNode* root = scene->GetRootNode();
  KFbxMesh* mesh = KFbxMesh::Create(scene, "mesh");
  mesh->InitControlPoints(5);
  for (int i = 0; i < 5; ++i)
    mesh->SetControlPointAt(KFbxVector4(i, i * i, 0, 1), i);
  // The polygons become one list of indices in which the last corner of each is stored as -(index
  // + 1). So 0, 1, 2 gives 0 1 -3, and 2, 1, 3, 4 gives 2 1 3 -5. The negative number marks the
  // end of a polygon, so no separate sizes are needed.
  for (const std::vector<int>& polygon : {std::vector<int>{0, 1, 2}, std::vector<int>{2, 1, 3, 4}}) {
    mesh->BeginPolygon();
    for (int corner : polygon)
      mesh->AddPolygon(corner);
    mesh->FinishPolygon();
  }
  KFbxNode* meshNode = AddNode(scene, root, "Mesh", mesh);
  // Layer 0: colours by control point and a texture; layer 1: a texture whose
  // index equals the texture count (written as 0).
  mesh->CreateLayer();
  mesh->CreateLayer();
  KFbxLayerElementVertexColor* colours = KFbxLayerElementVertexColor::Create(mesh, "");
  colours->SetMappingMode(KFbxLayerElement::eByControlPoint);
  // Direct reference means that entry i belongs to control point i and no index array is needed.
  // Five colours of four components give the twenty numbers expected below.
  colours->SetReferenceMode(KFbxLayerElement::eDirect);
  for (int i = 0; i < 5; ++i) {
    const KFbxColor colour(0.5, 0.25, 1.0, 1.0);
    colours->GetDirectArray().Add(&colour, 0);
  }
  mesh->GetLayer(0)->SetVertexColors(colours);
  // Held as a KFbxObject pointer because the direct array is given the address of the pointer, so
  // its declared type matters.
  KFbxObject* texture = KFbxFileTexture::Create(scene, "Tex");
  for (int layer : {0, 1}) {
    KFbxLayerElementTexture* textures = KFbxLayerElementTexture::Create(mesh, "");
    textures->SetMappingMode(KFbxLayerElement::eAllSame);
    textures->SetReferenceMode(KFbxLayerElement::eIndexToDirect);
    textures->GetDirectArray().Add(&texture, 20);
    const int32_t index = layer;
    textures->GetIndexArray().Add(&index, 10);
    mesh->GetLayer(layer)->SetTextures(KFbxLayerElement::eDiffuseTextures, textures);
  }
  KFbxSurfacePhong* phong = KFbxSurfacePhong::Create(scene, "Shiny");
  // Alpha is one minus the transparency: a white colour times the factor 0.25 gives 0.25, and so
  // Alpha: 0.75.
  kitfbx::SetVector(phong->TransparentColor, 1, 1, 1);
  const double quarter = 0.25;
  phong->TransparencyFactor.SetValue(&quarter, eKFbxNumber);
  meshNode->AddMaterial(phong);
  KFbxNurb* nurb = KFbxNurb::Create(scene, "nurb");
  nurb->SetOrder(4, 2);
  // The U direction is expected as "Periodic" and the V direction as "Open". With a first count of
  // 5 and order 4, the knot vector must hold 12 values, which the end of the test counts.
  nurb->InitControlPoints(5, 0, 2, 2);
  AddNode(scene, root, "Nurb", nurb);
  KFbxPatch* patch = KFbxPatch::Create(scene, "patch");
  // The types are 4 and 9. Only the first has a word, so PatchType holds "Linear" alone. Two by
  // two points of three coordinates give the twelve zeros.
  patch->InitControlPoints(2, 4, 2, 9);
  AddNode(scene, root, "Patch", patch);
  const std::string tree = Tree(scene);
  EXPECT_TRUE(LegacyWriterHas(tree, "  PolygonVertexIndex: 0 1 -3 2 1 3 -5\n"));
  EXPECT_TRUE(
      LegacyWriterHas(tree, "  Material: \"Material::Shiny\"\n    Version: 100\n    ShadingModel: \"phong\"\n"));
  EXPECT_TRUE(LegacyWriterHas(tree, "    Alpha: 0.75\n"));
  EXPECT_TRUE(LegacyWriterHas(tree, "  MaterialAssignation: \"AllSame\"\n  Materials: 0\n"));
  EXPECT_TRUE(LegacyWriterHas(
      tree, "  GeometryUVInfo:\n    Version: 240\n    MappingInformationType: \"NoMappingInformation\"\n"));
  EXPECT_TRUE(LegacyWriterHas(tree, "  Form: \"Periodic\" \"Open\"\n"));
  EXPECT_TRUE(LegacyWriterHas(tree,
                              "  VertexColorInfo:\n    Version: 100\n    MappingInformationType: \"ByVertice\"\n"
                              "    Colors: 0.5 0.25 1 1 0.5 0.25 1 1 0.5 0.25 1 1 0.5 0.25 1 1 0.5 0.25 1 1\n"));
  EXPECT_TRUE(LegacyWriterHas(tree, "  TextureMode: \"ByModel\"\n"));
  EXPECT_TRUE(
      LegacyWriterHas(tree, "  GeometryLayer:\n    LayerIndex: 0\n    LayerTextureInfo:\n      TextureBlendMode: "));
  EXPECT_TRUE(LegacyWriterHas(tree, "      TextureMode: 2\n      TextureIdCount: 1\n      TextureId: 0\n"));
  // Equal first and last positions mean that the block occurs once, although two layers hold
  // textures.
  EXPECT_EQ(tree.find("  GeometryLayer:"), tree.rfind("  GeometryLayer:"));
  // A patch type outside the table adds no word.
  EXPECT_TRUE(
      LegacyWriterHas(tree,
                      "  PatchVersion: 100\n  SurfaceDisplay: 4 0 0\n  PatchType: \"Linear\"\n  Dimensions: 2 2\n"
                      "  Step: 0 0\n  Closed: 0 0\n  UCapped: 0 0\n  VCapped: 0 0\n"
                      "  Points: 0 0 0 0 0 0 0 0 0 0 0 0\n  Materials: 0\n"));
  const size_t knots = tree.find("  KnotVectorU:");
  ASSERT_NE(knots, std::string::npos);
  const std::string line = tree.substr(knots, tree.find('\n', knots) - knots);
  // One space stands before each value, plus two for the indentation, so the number of spaces less
  // 2 is the number of knots.
  EXPECT_EQ(std::count(line.begin(), line.end(), ' ') - 2, 12) << line;
}

// ---- Takes, poses and settings --------------------------------------------------------------------

TEST_F(KitLegacyWriterTest, TakePoseAndSettingsCases) {
  KFbxScene* scene = kitfbx::MakeTreeScene(mManager);
  KFbxAnimStack* stack = KFbxAnimStack::Create(scene, "my take");
  // The layer has no curves, so the take has no keys to give it a length. It must then span one
  // second, from 0 to 46186158000 time units.
  KFbxAnimLayer::Create(stack, "Base");
  KFbxPose* bind = KFbxPose::Create(scene, "Bind");
  bind->SetIsBindPose(true);
  bind->Add(scene->GetRootNode()->GetChild(0), KFbxMat44());
  KFbxPose* rest = KFbxPose::Create(scene, "Rest");
  rest->SetIsBindPose(false);
  // The last argument makes the matrix a local one, which must show as "Local: 1". The bind pose
  // is added without it, and its block must not mention "Local" at all.
  rest->Add(scene->GetRootNode()->GetChild(0), KFbxMat44(), true);
  // The alpha of 0.5 is not kept: FogColor is expected to end in 1.
  scene->GetLightSettings()->SetFogColor(KFbxColor(0.1, 0.2, 0.3, 0.5));
  // A time mode beyond the known ones must give TimeMode: 3 and an empty frame rate.
  scene->GetGlobalSettings()->SetTimeMode(KTime::Custom + 5);
  const std::string tree = Tree(scene);
  EXPECT_TRUE(
      LegacyWriterHas(tree, "  Take: \"my take\"\n    FileName: \"my_take.tak\"\n    LocalTime: 0 46186158000\n"))
      << tree;
  // The default span is checked in the scene as well as in the file, since the take entry must
  // carry the same second after the write.
  KFbxTakeEntry* take = scene->GetTakeInfo("my take");
  ASSERT_NE(take, nullptr);
  EXPECT_EQ(take->mLocalTime.GetStop(), KTIME_ONE_SECOND);
  EXPECT_EQ(take->mReferenceTime.GetStop(), KTIME_ONE_SECOND);
  EXPECT_TRUE(LegacyWriterHas(tree, "  Pose: \"Pose::Bind\"\n    Type: \"BindPose\"\n    NbPoseNodes: 1\n"));
  // Takes the text between the two pose names. This relies on "Bind" being written before "Rest",
  // in the order of creation.
  const std::string bindBlock = tree.substr(tree.find("Pose::Bind"), tree.find("Pose::Rest") - tree.find("Pose::Bind"));
  EXPECT_FALSE(LegacyWriterHas(bindBlock, "Local"));
  EXPECT_TRUE(LegacyWriterHas(tree, "      Local: 1\n"));
  EXPECT_TRUE(LegacyWriterHas(tree, "  FogColor: 0.1 0.2 0.3 1\n"));
  EXPECT_TRUE(LegacyWriterHas(tree, "  TimeMode: 3\n  FrameRate: \"\"\n"));
}

TEST_F(KitLegacyWriterTest, LegacyTagPreparesTheSceneForGood) {
  // Runs once without a tag and once with one. In the final check *tag is the first character,
  // which is 0 for the empty tag, so the curve node must be missing in the first pass and present
  // in the second. A new scene in each pass keeps the lasting change from reaching the other.
  for (const char* tag : {"", "FBX53_KN55"}) {
    KFbxScene* scene = kitfbx::MakeTreeScene(mManager);
    KFbxAnimStack* stack = KFbxAnimStack::Create(scene, "Take 001");
    KFbxAnimLayer::Create(stack, "Base");
    KFbxNode* a = scene->GetRootNode()->GetChild(0)->GetChild(0);
    // With this pointer WriteLegacy leaves the judgement to the test, which checks the value right
    // after the call.
    bool written = false;
    WriteLegacy(scene, "tag.fbx", KFbxLegacyWriter::eBINARY, &written, tag);
    EXPECT_TRUE(written);
    // With the tag every node keeps transform curve nodes after the write.
    EXPECT_EQ(a->LclTranslation.GetCurveNodeOfStack(nullptr, false) != nullptr, *tag != 0) << tag;
  }
}

TEST_F(KitLegacyWriterTest, GoboSwitcherLinkShapeAndProducerCases) {
  KFbxScene* scene = KFbxScene::Create(mManager, "sections");
  KFbxNode* root = scene->GetRootNode();
  // Two lamps share a file, so three lamps give two gobos. A gobo takes its number from the first
  // lamp that uses its file: "spot.tif" is gobo-0, "other.tif" is gobo-2, and there is no gobo-1.
  const char* const goboFiles[] = {"spot.tif", "spot.tif", "other.tif"};
  for (int i = 0; i < 3; ++i) {
    KFbxLight* light = KFbxLight::Create(scene, "light");
    const KString file(goboFiles[i]);
    light->FindProperty("FileName").SetValue(&file, eKFbxString);
    AddNode(scene, root, (std::string("Lamp") + std::to_string(i)).c_str(), light);
  }
  KFbxCameraSwitcher* switcher = KFbxCameraSwitcher::Create(scene, "switch");
  AddNode(scene, root, "Switcher", switcher);
  scene->GetCameraSettings()->SetCameraSwitcher(switcher);
  AddNode(scene, root, "Cam", KFbxCamera::Create(scene, "cam"));
  KFbxMesh* mesh = kitfbx::MakeCube(scene, "cube");
  KFbxNode* cube = AddNode(scene, root, "Cube", mesh);
  KFbxNode* bone = AddNode(scene, root, "Bone", nullptr);
  KFbxSkin* skin = KFbxSkin::Create(scene, "skin");
  KFbxCluster* linked = KFbxCluster::Create(scene, "linked");
  linked->SetLink(bone);
  // Link mode 0 is left out of the file, which the check for a missing "Mode:" field confirms.
  linked->SetLinkMode(0);
  linked->AddControlPointIndex(3, 0.5);
  // A cluster without a bone has nothing to name in a Link block. It must be skipped, so that just
  // one Link field is found below.
  KFbxCluster* unlinked = KFbxCluster::Create(scene, "unlinked");
  skin->AddCluster(linked);
  skin->AddCluster(unlinked);
  mesh->AttachDeformer(skin);
  KFbxBlendShape* blend = KFbxBlendShape::Create(scene, "blend");
  KFbxBlendShapeChannel* channel = KFbxBlendShapeChannel::Create(scene, "channel");
  // The shape repeats the cube's eight points, so there is no difference to store. The writer must
  // still put out one entry, index 0 with zero offsets, and not empty arrays.
  KFbxShape* same = KFbxShape::Create(scene, "Same");
  same->InitControlPoints(8);
  for (int i = 0; i < 8; ++i)
    same->SetControlPointAt(mesh->GetControlPoints()[i], i);
  channel->AttachTargetShape(same);
  blend->AttachChannel(channel);
  mesh->AttachDeformer(blend);
  (void)cube;
  KFbxNode* producer = scene->GetCameraSettings()->GetCameraProducerTop()->GetNode(0);
  ASSERT_NE(producer, nullptr);
  // Switched on so that a change can be seen. The write must give "Hidden" for this producer
  // camera and also leaves it invisible in the scene, as checked after the table.
  producer->SetVisibility(true);
  const std::string tree = Tree(scene);
  const std::vector<std::string> present = {
      // Gobos from the last to the first; the second lamp shares the first gobo.
      "GoboManager:\n  Gobo:\n    Version: 250\n    GoboName: \"gobo-2\"\n    GoboPath: \"other.tif\"\n"
      "    DrawComponent: 1 1 0\n  Gobo:\n    Version: 250\n    GoboName: \"gobo-0\"\n",
      "  LightGobo: \"Model::Lamp0\" \"gobo-0\"\n  LightGobo: \"Model::Lamp1\" \"gobo-0\"\n"
      "  LightGobo: \"Model::Lamp2\" \"gobo-2\"\n",
      "Switcher:\n  Version: 194\n",
      // (The dump lists the instances of a field name together.)
      "  Type: \"CameraSwitcher\"\n  AnimationMode: \"Global\"\n  Name: \"Camera Switcher\"\n",
      "  CameraIndexName: \"Model::Cam\"\n",
      "  Link: \"Bone\"\n    UserData: \"\" \"\"\n    Indexes: 3\n    Weights: 0.5\n    Transform:",
      "  Shape: \"Same\"\n    Indexes: 0\n    Vertices: 0 0 0\n    Normals: 0 0 0\n",
      "  Camera: \"Producer Top\"\n    Version: 194\n    Version: 220\n    MultiLayer: 0\n    MultiTake: 0\n"
      "    Hidden: \"True\"\n    Shading: 'W\n",
  };
  for (const std::string& part : present)
    EXPECT_TRUE(LegacyWriterHas(tree, part)) << part;
  EXPECT_FALSE(LegacyWriterHas(tree, "ShadowPlanes"));
  EXPECT_FALSE(LegacyWriterHas(tree, "    Mode:"));
  EXPECT_EQ(tree.find("  Link: "), tree.rfind("  Link: "));
  EXPECT_FALSE(producer->GetVisibility());
  // With a shadow plane the block is written.
  KFbxShadowPlane plane;
  // The same scene is written a second time. The ShadowPlanes block was missing before and must
  // now appear with a count of 1.
  scene->GetLightSettings()->AddShadowPlane(plane);
  EXPECT_TRUE(LegacyWriterHas(Tree(scene), "ShadowPlanes:\n  Version: 108\n  Count: 1\n  Plane: "));
}

TEST_F(KitLegacyWriterTest, AnimatedTakeAndTextureFlags) {
  KFbxScene* scene = kitfbx::MakeTreeScene(mManager);
  KFbxAnimStack* stack = KFbxAnimStack::Create(scene, "Walk");
  KFbxAnimLayer* layer = KFbxAnimLayer::Create(scene, "Base");
  stack->AddMember(layer);
  KFbxNode* a = scene->GetRootNode()->GetChild(0)->GetChild(0);
  // The last argument asks for the curve to be created if there is none, hence the check for null
  // before keys are added.
  KFbxAnimCurve* x = a->LclTranslation.GetAnimCurve(layer, "T", "X", true);
  ASSERT_NE(x, nullptr);
  // Frame 30 at 30 frames per second is one second, the 46186158000 that ends the expected
  // LocalTime. The keys get the values 0 and 3, so the "Default: 1" expected in the channel does
  // not come from them.
  for (int frame : {0, 30}) {
    KTime time;
    time.SetTime(0, 0, 0, frame, 0, KTime::Frames30);
    x->KeySet(x->KeyAdd(time), time, frame / 10.0, KFCURVE_INTERPOLATION_LINEAR);
  }
  KFbxFileTexture* texture = KFbxFileTexture::Create(scene, "Tex");
  KFbxProperty translation = texture->FindProperty("Translation");
  ASSERT_TRUE(translation.IsValid());
  KFbxAnimCurve* u = translation.GetAnimCurve(layer, translation.GetName().Text(), "X", true);
  ASSERT_NE(u, nullptr);
  // A single key at time 0 gives the texture a channel of its own without making the take longer.
  u->KeySet(u->KeyAdd(KTime(0)), KTime(0), 0.5, KFCURVE_INTERPOLATION_CONSTANT);
  // The texture is written inside the cube's model through its layer.
  KFbxMesh* cube =
      static_cast<KFbxMesh*>(scene->GetRootNode()->GetChild(0)->GetChild(1)->GetChild(0)->GetNodeAttribute());
  ASSERT_NE(cube, nullptr);
  // GetLayer(0) is used below, so the mesh needs at least one layer. An existing one is kept.
  if (cube->GetLayerCount() == 0) cube->CreateLayer();
  KFbxLayerElementTexture* textures = KFbxLayerElementTexture::Create(cube, "");
  textures->SetMappingMode(KFbxLayerElement::eAllSame);
  textures->SetReferenceMode(KFbxLayerElement::eIndexToDirect);
  KFbxObject* object = texture;
  textures->GetDirectArray().Add(&object, 20);
  const int32_t first = 0;
  textures->GetIndexArray().Add(&first, 10);
  cube->GetLayer(0)->SetTextures(KFbxLayerElement::eDiffuseTextures, textures);
  const std::string tree = Tree(scene);
  const size_t take = tree.find("  Take: \"Walk\"");
  ASSERT_NE(take, std::string::npos) << tree;
  // Cuts off the model blocks, so that the searches in walk see only text from this take onwards.
  // The AnimatedProperty check at the end uses the whole tree, as that text stands in the
  // texture's own block.
  const std::string walk = tree.substr(take);
  // The span comes from the keys; the channel carries them in version 4004.
  EXPECT_TRUE(LegacyWriterHas(walk, "    LocalTime: 0 46186158000\n")) << walk.substr(0, 300);
  EXPECT_TRUE(LegacyWriterHas(walk,
                              "    Model: \"Model::A\"\n      Version: 1.1\n      Channel: 'T\n        Channel: 'X\n"
                              "          Default: 1\n          KeyVer: 4004\n          KeyCount: 2\n"))
      << walk.substr(0, 1500);
  EXPECT_TRUE(LegacyWriterHas(walk, "    Texture: \"Texture::Tex\"\n"));
  EXPECT_TRUE(LegacyWriterHas(tree, "    AnimatedProperty: \"Translation\"\n    Animated: \"Translation\"\n"));
}

// A material's "Shininess" channel is written in hundredths; the curve
// keeps its own values, bit for bit, after the write.
TEST_F(KitLegacyWriterTest, ShininessIsWrittenInHundredthsAndTheCurveKeepsItsValues) {
  KFbxScene* scene = kitfbx::MakeTreeScene(mManager);
  KFbxAnimStack* stack = KFbxAnimStack::Create(scene, "Glow");
  KFbxAnimLayer* layer = KFbxAnimLayer::Create(scene, "Base");
  stack->AddMember(layer);
  // The material is not assigned to a node. Its channel must appear in the take all the same.
  KFbxSurfacePhong* material = KFbxSurfacePhong::Create(scene, "Shiny");
  KFbxProperty shininess = KFbxProperty::CreateOnObject(material, KFbxGetBuiltInDataType(eDTNumber), "Shininess");
  shininess.ModifyFlag(eKFbxKeyable | eKFbxCustomMade, true);
  KFbxAnimCurve* curve = shininess.GetAnimCurve(layer, "Shininess", nullptr, true);
  ASSERT_NE(curve, nullptr);
  // Values that a scaling by 100 and back by 0.01 would not give back.
  const float values[] = {0.1f, 0.33f};
  // The keys lie at frames 0 and 10. Frame 10 at 30 frames per second is a third of a second:
  // 46186158000 / 3 = 15395386000, the second time in the expected key line.
  for (int k = 0; k < 2; ++k) {
    KTime time;
    time.SetTime(0, 0, 0, 10 * k, 0, KTime::Frames30);
    curve->KeySet(curve->KeyAdd(time), time, values[k], KFCURVE_INTERPOLATION_LINEAR);
  }
  const double rest = 0.1;
  shininess.SetValue(&rest, eKFbxNumber);

  // The curve is shared by both passes. If the first write left it scaled, the second file would
  // show 1000 and not 10, so the loop also checks that the values were put back.
  for (const int format : {KFbxLegacyWriter::eASCII, KFbxLegacyWriter::eBINARY}) {
    SCOPED_TRACE(format);
    const std::string tree =
        kitfbx6::DumpSection(WriteLegacy(scene, format ? "shiny.fbx" : "shiny.txt.fbx", format), -1);
    const size_t at = tree.find("    Material: \"Material::Shiny\"");
    ASSERT_NE(at, std::string::npos) << tree;
    // Limits the search to 600 characters from the material's name, so that a match far below it
    // does not count.
    const std::string channel = tree.substr(at, 600);
    EXPECT_TRUE(LegacyWriterHas(channel, "Channel: \"Shininess\"\n")) << channel;
    // The values times 100: 0.1 becomes 10 and 0.33 becomes 33. The times are not scaled.
    EXPECT_TRUE(LegacyWriterHas(channel, "Key: 0 10 'L 15395386000 33 'L\n")) << channel;
    ASSERT_EQ(curve->GetKeyCount(), 2);
    // Compared without tolerance, because a value that is merely close would drift further with
    // each save.
    for (int k = 0; k < 2; ++k)
      EXPECT_EQ(curve->GetKFCurve()->GetKeyValue(k), values[k]) << k;
    EXPECT_EQ(shininess.GetDouble(), rest);
  }
}

// Attribute bodies and the texture word of values outside their tables.
TEST_F(KitLegacyWriterTest, BodyAndTextureWordsOfUnlistedValues) {
  KFbxScene* scene = KFbxScene::Create(mManager, "words");
  KFbxNode* root = scene->GetRootNode();
  KFbxMarker* marker = KFbxMarker::Create(scene, "odd");
  // A type without a word: the block must keep its TypeFlags line but have no Type line.
  marker->SetType(KFbxMarkerType(4));
  AddNode(scene, root, "OddMarker", marker);
  KFbxSkeleton* effector = KFbxSkeleton::Create(scene, "effector");
  // The value 3 must be written as "Root", both as the type and as the last of the three flags.
  effector->SetSkeletonType(3);
  AddNode(scene, root, "Effector", effector);
  KFbxCamera* camera = KFbxCamera::Create(scene, "framed");
  // Two of the four flags are on and two are off, and together they must give DisplayMode: 10. The
  // flags are set one by one so that the result does not rest on the camera's defaults.
  camera->SetCrop(true);
  camera->SetCenter(true);
  camera->SetKeepRatio(false);
  camera->SetFitImage(false);
  AddNode(scene, root, "Framed", camera);
  KFbxMesh* mesh = kitfbx::MakeCube(scene, "cube");
  AddNode(scene, root, "Cube", mesh);
  KFbxFileTexture* texture = KFbxFileTexture::Create(scene, "Odd");
  // The value 5 must fall back to the word "None".
  texture->SetAlphaSource(5);
  mesh->CreateLayer();
  KFbxLayerElementTexture* textures = KFbxLayerElementTexture::Create(mesh, "");
  textures->SetMappingMode(KFbxLayerElement::eAllSame);
  textures->SetReferenceMode(KFbxLayerElement::eIndexToDirect);
  KFbxObject* object = texture;
  textures->GetDirectArray().Add(&object, 20);
  const int32_t first = 0;
  textures->GetIndexArray().Add(&first, 10);
  mesh->GetLayer(0)->SetTextures(KFbxLayerElement::eDiffuseTextures, textures);
  const std::string tree = Tree(scene);
  // Gives the text of one model, from its header line to the next top-level Model field. For the
  // last model the search finds no end, and substr then runs to the end of the tree. An unknown
  // name gives an empty string.
  const auto model = [&](const char* name) {
    const size_t at = tree.find(std::string("Model: \"Model::") + name + "\"");
    return at == std::string::npos ? std::string() : tree.substr(at, tree.find("\nModel: ", at + 1) - at);
  };
  const std::string odd = model("OddMarker");
  // Must hold before the check for a missing Type line, which an empty string would pass without
  // testing anything.
  ASSERT_FALSE(odd.empty()) << tree;
  EXPECT_TRUE(LegacyWriterHas(odd, "  TypeFlags: \"Marker\"\n")) << odd;
  EXPECT_FALSE(LegacyWriterHas(odd, "  Type: ")) << odd;
  EXPECT_TRUE(LegacyWriterHas(model("Effector"), "  Type: \"Root\"\n  TypeFlags: \"Null\" \"Skeleton\" \"Root\"\n"))
      << model("Effector");
  EXPECT_TRUE(LegacyWriterHas(model("Framed"), "  DisplayMode: 10\n")) << model("Framed");
  EXPECT_TRUE(LegacyWriterHas(tree, "  Texture_Alpha_Source: \"None\"\n")) << tree;
}

// The animation of an attribute's properties (kept on the attribute, not the
// node) is listed with the model, written in its take channels and read back
// onto the attribute.
TEST_F(KitFbx6AndLegacyTest, AttributeAnimationTravelsWithItsModel) {
  KFbxScene* scene = KFbxScene::Create(mManager, "lit");
  KFbxLight* light = KFbxLight::Create(scene, "LampLight");
  AddNode(scene, scene->GetRootNode(), "Lamp", light);
  KFbxAnimLayer* layer = kitfbx::AddTake(scene, "Take 001");
  // The curve hangs on the light's property and not on the node. The writer must therefore look at
  // the attribute as well when it lists what is animated in a model.
  KFbxAnimCurve* curve = light->FindProperty("Intensity").GetAnimCurve(layer, "Intensity", nullptr, true);
  ASSERT_NE(curve, nullptr);
  for (int frame : {0, 30}) {
    KTime time;
    time.SetTime(0, 0, 0, frame, 0, KTime::Frames30);
    // The values are 10 at frame 0 and 40 at frame 30; the second is the one checked after
    // reading.
    curve->KeySet(curve->KeyAdd(time), time, 10.0 + frame, KFCURVE_INTERPOLATION_LINEAR);
  }
  for (int format : {KFbxLegacyWriter::eASCII, KFbxLegacyWriter::eBINARY}) {
    const std::string path = WriteLegacy(scene, "lit.fbx", format);
    const std::string tree = kitfbx6::DumpSection(path, -1);
    EXPECT_TRUE(LegacyWriterHas(tree, "\"mScalingProperty\" \"mIntensity\"\n")) << tree;
    const size_t take = tree.find("  Take: \"Take 001\"");
    ASSERT_NE(take, std::string::npos) << tree;
    EXPECT_TRUE(LegacyWriterHas(tree.substr(take), "Channel: \"Intensity\"\n")) << tree.substr(take);

    KFbxImporter* importer = KFbxImporter::Create(mManager, "");
    KFbxScene* read = KFbxScene::Create(mManager, "read");
    // Import runs only if Initialize succeeded. If either fails, the test stops here and prints
    // the importer's error.
    ASSERT_TRUE(importer->Initialize(path.c_str(), -1, KFbxIOSettings::Create(mManager, "in")) &&
                importer->Import(read))
        << importer->GetError().GetLastErrorText();
    // The importer goes before the scene is examined, so the checks also show that the read scene
    // does not depend on it.
    importer->Delete();
    KFbxNode* lamp = read->FindNode(KString("Lamp"));
    ASSERT_TRUE(lamp && lamp->GetNodeAttribute());
    // The handles need names of their own because GetSrcObject takes the address of one as its
    // filter. The filter on the layer class is also what justifies the static_cast below.
    const KFbxClassHandle stackClass = KFbxAnimStack::ClassId(), layerClass = KFbxAnimLayer::ClassId();
    KFbxObject* stack = read->GetSrcObject(&stackClass, 0);
    ASSERT_NE(stack, nullptr);
    auto* readLayer = static_cast<KFbxAnimLayer*>(stack->GetSrcObject(&layerClass, 0));
    ASSERT_NE(readLayer, nullptr);
    // Looked up on the attribute for the layer that was read, so a curve put back on the node
    // would not be found.
    KFbxAnimCurveNode* node = lamp->GetNodeAttribute()->FindProperty("Intensity").GetCurveNode(readLayer);
    ASSERT_TRUE(node && node->GetCurveCount(0) > 0);
    KFbxAnimCurve* readCurve = node->GetCurve(0, 0);
    ASSERT_EQ(readCurve->GetKeyCount(), 2);
    EXPECT_EQ(readCurve->GetKey(1).GetValue(), 40.0);
  }
}

// User properties keep their values through a legacy file: the reader names
// them with their type and takes the value back.
TEST_F(KitFbx6AndLegacyTest, UserPropertyValuesComeBack) {
  KFbxScene* scene = KFbxScene::Create(mManager, "user");
  KFbxNode* node = AddNode(scene, scene->GetRootNode(), "Holder", nullptr);
  // Creates a property of the given type on the node and marks it as the user's own. It is created
  // with the plain name; the type in brackets appears only in the names looked up after reading.
  auto user = [&](EKFbxBuiltInDataType type, const char* name) {
    KFbxProperty property = KFbxProperty::CreateOnObject(node, KFbxGetBuiltInDataType(type), name);
    property.ModifyFlag(eKFbxCustomMade, true);
    return property;
  };
  // SetValue takes an address and a type tag, so the variable behind the address must have exactly
  // that type: bool, int32_t or double.
  const bool on = true;
  user(eDTBool, "Lit").SetValue(&on, eKFbxBool);
  const int32_t count = -7;
  user(eDTInteger, "Count").SetValue(&count, eKFbxInteger);
  const double weight = 2.5;
  user(eDTNumber, "Weight").SetValue(&weight, eKFbxNumber);
  KFbxProperty tint = user(eDTColor, "Tint");
  kitfbx::SetVector(tint, 0.25, 0.5, 0.75);
  const std::string path = WriteLegacy(scene, "user.fbx", KFbxLegacyWriter::eBINARY);
  KFbxImporter* importer = KFbxImporter::Create(mManager, "");
  KFbxScene* read = KFbxScene::Create(mManager, "read");
  ASSERT_TRUE(importer->Initialize(path.c_str(), -1, KFbxIOSettings::Create(mManager, "in")) && importer->Import(read))
      << importer->GetError().GetLastErrorText();
  importer->Delete();
  KFbxNode* holder = read->FindNode(KString("Holder"));
  ASSERT_NE(holder, nullptr);
  // The reader adds the type to the name, so "Lit" comes back as "Lit (Bool)". A lookup by the old
  // name would not test what was read.
  KFbxProperty lit = holder->FindProperty("Lit (Bool)");
  ASSERT_TRUE(lit.IsValid());
  EXPECT_TRUE(lit.GetBool());
  KFbxProperty readCount = holder->FindProperty("Count (Integer)");
  ASSERT_TRUE(readCount.IsValid());
  EXPECT_EQ(readCount.GetInt(), -7);
  KFbxProperty readWeight = holder->FindProperty("Weight (Number)");
  ASSERT_TRUE(readWeight.IsValid());
  EXPECT_EQ(readWeight.GetDouble(), 2.5);
  KFbxProperty readTint = holder->FindProperty("Tint (Color)");
  ASSERT_TRUE(readTint.IsValid());
  // Filled with zeros, so a read that delivers nothing fails against 0.25. The values 0.25, 0.75
  // and 2.5 are exact in binary, which allows a comparison without tolerance.
  double rgb[3] = {};
  readTint.GetValue(rgb, eKFbxVector);
  EXPECT_EQ(rgb[0], 0.25);
  EXPECT_EQ(rgb[2], 0.75);
}

// A shape comes back from a legacy file whole: as many points as its mesh,
// the written deltas added to the mesh's points.
TEST_F(KitFbx6AndLegacyTest, ShapeComesBackWithEveryPointOfItsMesh) {
  KFbxScene* scene = KFbxScene::Create(mManager, "shaped");
  KFbxMesh* mesh = kitfbx::MakeCube(scene, "BoxMesh");
  AddNode(scene, scene->GetRootNode(), "Box", mesh);
  KFbxShape* raised = KFbxShape::Create(scene, "Raised");
  raised->InitControlPoints(8);
  // A copy of the mesh's points that is changed below, so the mesh itself stays as it is. It is
  // both the source of the shape and the expected result after reading.
  std::vector<KFbxVector4> expected(mesh->GetControlPoints(), mesh->GetControlPoints() + 8);
  // Just two of the eight points differ from the mesh, by 0.5 in Z. The other six have no offset,
  // and the reader must fill them in from the mesh.
  for (int i : {6, 7})
    expected[size_t(i)][2] += 0.5;
  for (int i = 0; i < 8; ++i)
    raised->SetControlPointAt(expected[size_t(i)], i);
  KFbxBlendShapeChannel* channel = KFbxBlendShapeChannel::Create(scene, "Raised");
  channel->AttachTargetShape(raised);
  KFbxBlendShape* blend = KFbxBlendShape::Create(scene, "Blend");
  blend->AttachChannel(channel);
  mesh->AttachDeformer(blend);
  for (int format : {KFbxLegacyWriter::eASCII, KFbxLegacyWriter::eBINARY}) {
    SCOPED_TRACE(format);
    const std::string path = WriteLegacy(scene, "shaped.fbx", format);
    KFbxImporter* importer = KFbxImporter::Create(mManager, "");
    KFbxScene* read = KFbxScene::Create(mManager, "read");
    ASSERT_TRUE(importer->Initialize(path.c_str(), -1, KFbxIOSettings::Create(mManager, "in")) &&
                importer->Import(read))
        << importer->GetError().GetLastErrorText();
    importer->Delete();
    KFbxNode* box = read->FindNode(KString("Box"));
    // A missing node and an attribute that is not a mesh both end as null, so one assertion covers
    // the two.
    auto* readMesh = box ? dynamic_cast<KFbxMesh*>(box->GetNodeAttribute()) : nullptr;
    ASSERT_NE(readMesh, nullptr);
    ASSERT_EQ(readMesh->GetControlPointsCount(), 8);
    ASSERT_EQ(readMesh->CountShapes(), 1);
    KFbxShape* shape = readMesh->ShapeAt(0);
    // With two moved points, a reader that kept just the stored entries would give fewer than
    // eight. The count is checked before the loop because the loop reads eight points through a
    // plain pointer.
    ASSERT_EQ(shape->GetControlPointsCount(), 8);
    for (int i = 0; i < 8; ++i)
      for (int c = 0; c < 3; ++c)
        EXPECT_EQ(shape->GetControlPoints()[i][c], expected[size_t(i)][c]) << i << " " << c;
  }
}

}  // namespace
