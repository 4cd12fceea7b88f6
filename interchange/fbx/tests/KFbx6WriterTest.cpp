// The FBX 6.1 writer on the "tree" and "road" scenes: ASCII goldens of the
// plain and the "FBX200900v7" forms, the section order and record forms they
// must show, binary against ASCII through the field file's reading (with the
// binary file's "Summary" section), and the write sequence's failures.

#include "KFbx6WriterFixture.h"

#include "interchange/animation/KFbxAnimLayer.h"
#include "interchange/animation/KFbxAnimStack.h"
#include "interchange/base/time/KFbxSceneTimeSettings.h"
#include "interchange/io/KFbxIOBuiltInFormats.h"
#include "interchange/scene/document/KFbxSceneLightSettings.h"

#include <algorithm>
#include <sstream>

namespace {

// The three strings of a parameter are the scene's name, the version tag and the golden file to
// compare with.
class KitFbx6GoldenTest : public KitFbx6WriterTest,
                          public ::testing::WithParamInterface<std::tuple<const char*, const char*, const char*>> {};

TEST_P(KitFbx6GoldenTest, AsciiFileMatchesGolden) {
  const auto [sceneName, tag, golden] = GetParam();
  // A scene name other than "tree" selects the road scene, whose builder also needs the test's
  // folder.
  KFbxScene* scene = std::string(sceneName) == "tree" ? kitfbx::MakeTreeScene(mManager)
                                                      : kitfbx::MakeRoadScene(mManager, mDir.string());
  const std::string path = Write6(scene, "scene.fbx", KFbx6Writer::eASCII, tag);
  // The text is normalised with the test folder's path before the comparison, so that the golden
  // does not depend on where the test runs.
  kitfbx::ExpectGolden(kitfbx::Normalised(kitfbx::ReadText(path), mDir.string()), golden);
}

// Each scene is paired with both tags, and each pair has its own golden. A new scene or tag needs
// a new golden file as well as a line here.
INSTANTIATE_TEST_SUITE_P(Scenes, KitFbx6GoldenTest,
                         ::testing::Values(std::make_tuple("tree", "", "fbx6/tree6100.fbx"),
                                           std::make_tuple("tree", "FBX200900v7", "fbx6/tree6100v7.fbx"),
                                           std::make_tuple("road", "", "fbx6/road6100.fbx"),
                                           std::make_tuple("road", "FBX200900v7", "fbx6/road6100v7.fbx")));

// The golden covers the same scene as a whole; this test names the single rules, so a broken one
// is reported by itself and not as one large difference.
TEST_F(KitFbx6WriterTest, TreeFileShowsSectionsAndRecordForms) {
  KFbxScene* scene = kitfbx::MakeTreeScene(mManager);
  const std::string text = kitfbx::ReadText(Write6(scene, "tree.fbx", KFbx6Writer::eASCII, ""));
  EXPECT_NE(text.find("FBXVersion: 6100"), std::string::npos);
  // The leading line breaks tie the entries to blocks at the top level, while the tab before
  // "GlobalSettings" places it inside "Objects".
  const char* const sections[] = {"; Document Description", "\nDocument:  {\n\tName: \"tree\"",
                                  "; Document References",  "\nReferences:  {",
                                  "; Object definitions",   "\nDefinitions:  {",
                                  "\nObjects:  {",          "\tGlobalSettings:  {",
                                  "\nConnections:  {",      "\nTakes:  {",
                                  ";Version 5 settings",    "\nVersion5:  {"};
  ASSERT_TRUE(kitfbx::InOrder(text, sections));
  // "Model" is the first definition entry; attributes inside models are not counted.
  const std::string definitions = kitfbx6::BlockOf(text, "\nDefinitions:");
  EXPECT_LT(definitions.find("ObjectType: \"Model\""), definitions.find("ObjectType: \"SceneInfo\""));
  EXPECT_EQ(definitions.find("NodeAttribute"), std::string::npos);
  // GlobalSettings is the last object.
  const std::string objects = kitfbx6::BlockOf(text, "\nObjects:");
  const std::string settings = kitfbx6::BlockOf(objects, "\tGlobalSettings:");
  // The search starts at the settings block, so a model written after it would be found and fail
  // the test.
  EXPECT_EQ(objects.find("\tModel:", objects.find("\tGlobalSettings:")), std::string::npos);
  EXPECT_NE(settings.find("Property: \"UpAxis\", \"int\", \"\",2"), std::string::npos) << settings;

  // The cube model: its own properties, the mesh attribute's marked "N", the
  // mesh inline as plain values, its attribute's name.
  const std::string cube = kitfbx6::BlockOf(text, "Model: \"Model::Cube\", \"Mesh\"");
  ASSERT_FALSE(cube.empty());
  EXPECT_NE(cube.find("\t\tProperties60:  {"), std::string::npos);
  EXPECT_NE(cube.find("Property: \"Color\", \"ColorRGB\", \"N\",0.8,0.8,0.8"), std::string::npos) << cube;
  // Eight corner points are written as 24 plain numbers, three for each point and without a fourth
  // component.
  EXPECT_NE(cube.find("Vertices: 0,0,0,1,0,0,1,1,0,0,1,0,0,0,1,1,0,1,1,1,1,0,1,1"), std::string::npos);
  // The last index of each polygon is stored as -(index + 1), which marks its end without a
  // separate count. The first face, 0,3,2,-2, has the corners 0, 3, 2 and 1, and the 24 values
  // form six four-sided faces.
  EXPECT_NE(cube.find("PolygonVertexIndex: 0,3,2,-2,4,5,6,-8,0,1,5,-5,1,2,6,-6,2,3,7,-7,3,0,4,-8"), std::string::npos);
  // A typed array would begin with "*" and its length, so the character must not occur anywhere in
  // the model.
  EXPECT_EQ(cube.find('*'), std::string::npos) << "no typed arrays in 6.1";
  EXPECT_NE(cube.find("NodeAttributeName: \"Geometry::CubeMesh\""), std::string::npos);
  // A user property with limits and an enumeration with its items.
  const std::string a = kitfbx6::BlockOf(text, "Model: \"Model::A\", \"Null\"");
  EXPECT_NE(a.find("Property: \"Weight\", \"Number\", \"AU\",2.5,2.5,2.5"), std::string::npos) << a;
  // The items are joined by "~" after the value, which is an index into them: 0 stands for "Off".
  EXPECT_NE(a.find("Property: \"State\", \"enum\", \"U\",0, \"Off~On\""), std::string::npos);
  EXPECT_NE(a.find("TypeFlags: \"Null\""), std::string::npos);

  // Connections by full name, the root as "Model::Scene", attributes inline.
  const std::string connections = kitfbx6::BlockOf(text, "\nConnections:");
  EXPECT_NE(connections.find("Connect: \"OO\", \"Model::Group\", \"Model::Scene\""), std::string::npos);
  EXPECT_NE(connections.find("Connect: \"OO\", \"Model::Cube\", \"Model::B\""), std::string::npos);
  // The mesh is written inside its model, so no connection may name it.
  EXPECT_EQ(connections.find("CubeMesh"), std::string::npos);
  // A semicolon starts a comment in the ASCII form, so a single one in this block would mean that
  // a comment was written.
  EXPECT_EQ(connections.find(';'), std::string::npos) << "no comments before 6.1 records";
  // The root keeps its own name.
  EXPECT_STRNE(scene->GetRootNode()->GetName(), "Scene");
  // Version5 settings of the scene: 30 frames a second.
  const std::string version5 = kitfbx6::BlockOf(text, "\nVersion5:");
  EXPECT_NE(version5.find("FrameRate: \"30 fps\""), std::string::npos) << version5;
  EXPECT_NE(version5.find("FlogEnable: 0"), std::string::npos);
  // The settings test further down adds a shadow plane and expects this block.
  EXPECT_EQ(version5.find("ShadowPlanes"), std::string::npos);
  // An ASCII file has no summary section.
  EXPECT_EQ(text.find("Summary:"), std::string::npos);
}

TEST_F(KitFbx6WriterTest, DefaultNodeAndVariantBlocks) {
  KFbxScene* scene = KFbxScene::Create(mManager, "plain");
  KFbxNode* node = kitfbx::AddNode(scene, scene->GetRootNode(), "Empty", nullptr);
  KFbxProperty reach = KFbxProperty::CreateOnObject(node, KFbxGetBuiltInDataType(eDTDistance), "Reach");
  // The flag marks the property as made by a user, which the variant shows as "U" in its record.
  reach.ModifyFlag(eKFbxCustomMade, true);
  // One scene is written under both tags, so the differences checked below come from the tag and
  // not from the content.
  const std::string plain = kitfbx::ReadText(Write6(scene, "plain.fbx", KFbx6Writer::eASCII, ""));
  const std::string variant = kitfbx::ReadText(Write6(scene, "variant.fbx", KFbx6Writer::eASCII, "FBX200900v7"));
  const std::string plainModel = kitfbx6::BlockOf(plain, "Model: \"Model::Empty\", \"Null\"");
  const std::string variantModel = kitfbx6::BlockOf(variant, "Model: \"Model::Empty\", \"Null\"");
  // Plain: every property, no "Distance"; the node without attribute ends as a null.
  EXPECT_NE(plainModel.find("Properties60:  {"), std::string::npos);
  EXPECT_NE(plainModel.find("Property: \"Lcl Translation\", \"Lcl Translation\", \"A\",0,0,0"), std::string::npos);
  EXPECT_EQ(plainModel.find("Reach"), std::string::npos);
  EXPECT_NE(plainModel.find("TypeFlags: \"Null\""), std::string::npos);
  EXPECT_EQ(plainModel.find("NodeAttributeName"), std::string::npos);
  // Variant: templates, "Properties70" with labels, the distance, inherited values left out.
  EXPECT_NE(variant.find("FBXVersion: 6100"), std::string::npos);
  EXPECT_NE(variant.find("PropertyTemplate: \"KFbxNode\""), std::string::npos);
  EXPECT_NE(variantModel.find("Properties70:  {"), std::string::npos) << variantModel;
  // Variant records have one string more than plain ones: name, type, label and flags. The label
  // is empty here.
  EXPECT_NE(variantModel.find("Property: \"Reach\", \"Distance\", \"\", \"U\""), std::string::npos) << variantModel;
  // The translation still has its class default, which the property template already gives, so the
  // node does not repeat it.
  EXPECT_EQ(variantModel.find("Lcl Translation"), std::string::npos);
  // A node at its class defaults: an empty block.
  KFbxScene* bare = KFbxScene::Create(mManager, "bare");
  KFbxNode* bareNode = kitfbx::AddNode(bare, bare->GetRootNode(), "Bare", nullptr);
  // The limit record's scaling maximum becomes "ScalingMax": here the class default.
  bareNode->GetLimits().GetScalingLimits().SetMax(KFbxVector4(1, 1, 1, 0));
  const std::string bareText = kitfbx::ReadText(Write6(bare, "bare.fbx", KFbx6Writer::eASCII, "FBX200900v7"));
  const std::string bareModel = kitfbx6::BlockOf(bareText, "Model: \"Model::Bare\", \"Null\"");
  // The closing brace must follow directly on the opening line, so even one property left in the
  // block fails the match.
  EXPECT_NE(bareModel.find("Properties70:  {\n\t\t}"), std::string::npos) << bareModel;
}

// Empty polygons (a COLLADA <vcount> of 0 gives them) hold no vertex to mark
// as a polygon's last: the polygons around them keep their end marks.
TEST_F(KitFbx6WriterTest, EmptyPolygonsLeaveTheOthersClosed) {
  KFbxScene* scene = KFbxScene::Create(mManager, "empty");
  KFbxMesh* mesh = kitfbx::MakeMeshWithEmptyPolygons(scene, "Two");
  // Six polygons go in, but only two of them have vertices. The count makes sure that the empty
  // ones really are in the mesh before it is written.
  ASSERT_EQ(mesh->GetPolygonCount(), 6);
  kitfbx::AddNode(scene, scene->GetRootNode(), "TwoNode", mesh);
  const std::string text = kitfbx::ReadText(Write6(scene, "empty.fbx", KFbx6Writer::eASCII, ""));
  // The two filled polygons are 0, 1, 2 and 3, 4, 5, with their last indices stored as -3 and -6.
  // An empty polygon that marked the value before it would spoil one of them.
  EXPECT_NE(text.find("PolygonVertexIndex: 0,1,-3,3,4,-6\n"), std::string::npos) << text;
}

TEST_F(KitFbx6WriterTest, MeshPointsAreMultipliedByThePivot) {
  KFbxScene* scene = KFbxScene::Create(mManager, "pivot");
  KFbxMesh* mesh = KFbxMesh::Create(scene, "Tri");
  mesh->InitControlPoints(3);
  mesh->SetControlPointAt(KFbxVector4(0, 0, 0, 1), 0);
  mesh->SetControlPointAt(KFbxVector4(1, 0, 0, 1), 1);
  mesh->SetControlPointAt(KFbxVector4(0, 1, 0, 1), 2);
  mesh->BeginPolygon();
  for (int corner : {0, 1, 2})
    mesh->AddPolygon(corner);
  mesh->FinishPolygon();
  KFbxAffineMat44 pivot;
  // Row 3 of the matrix holds the translation, so this moves the points by 10 along X.
  pivot.SetElement(3, 0, 10.0);
  mesh->SetPivotMatrix(pivot);
  kitfbx::AddNode(scene, scene->GetRootNode(), "TriNode", mesh);
  const std::string text = kitfbx::ReadText(Write6(scene, "pivot.fbx", KFbx6Writer::eASCII, ""));
  // The pivot goes into the points themselves: (0,0,0) becomes (10,0,0), (1,0,0) becomes (11,0,0)
  // and (0,1,0) becomes (10,1,0). The polygon's indices do not change.
  EXPECT_NE(text.find("Vertices: 10,0,0,11,0,0,10,1,0"), std::string::npos);
  EXPECT_NE(text.find("PolygonVertexIndex: 0,1,-3"), std::string::npos);
}

class KitFbx6ReadBackTest : public KitFbx6WriterTest, public ::testing::WithParamInterface<const char*> {};

// Both forms are read back through the same dump and compared line by line, so a field that one
// form writes differently or leaves out shows up at its place.
TEST_P(KitFbx6ReadBackTest, BinaryAndAsciiFilesHoldTheSameFieldTree) {
  const bool tree = std::string(GetParam()) == "tree";
  KFbxScene* scene = tree ? kitfbx::MakeTreeScene(mManager) : kitfbx::MakeRoadScene(mManager, mDir.string());
  const std::string ascii = Write6(scene, "ascii.fbx", KFbx6Writer::eASCII, "");
  const std::string binary = Write6(scene, "binary.fbx", KFbx6Writer::eBINARY, "");
  const std::string fromAscii = kitfbx6::DumpSection(ascii, -1);
  const std::string fromBinary = kitfbx6::DumpSection(binary, -1);
  // Two empty or shortened dumps would also be equal. These checks make sure that the text reaches
  // from the header to the last section before the comparison counts.
  EXPECT_NE(fromAscii.find("FBXVersion 6100"), std::string::npos);
  EXPECT_NE(fromAscii.find("Version5:"), std::string::npos);
  std::istringstream asciiLines(fromAscii), binaryLines(fromBinary);
  std::string asciiLine, binaryLine;
  // Both streams move on by one line in every round before the end is tested, which keeps them in
  // step. The first difference stops the test with its line number.
  for (int line = 1;; ++line) {
    const bool moreAscii = bool(std::getline(asciiLines, asciiLine));
    const bool moreBinary = bool(std::getline(binaryLines, binaryLine));
    if (!moreAscii && !moreBinary) break;
    // Only the first 300 characters of a line are compared, which keeps the messages readable
    // where a line holds a long array.
    ASSERT_EQ(asciiLine.substr(0, 300), binaryLine.substr(0, 300)) << "line " << line;
  }
  // The binary file's summary section.
  const std::string summary = kitfbx6::DumpSection(binary, 0);
  EXPECT_NE(summary.find("Summary:\n  Version: 101\n  Template: 0\n  PasswordProtection: 0\n  ContentCount:\n"),
            std::string::npos)
      << summary;
  // The counts depend on what the scene builders create: 7 models for the tree and 4 for the road.
  // The settings test adds one node to the tree and expects 8.
  EXPECT_NE(summary.find(tree ? "    Model: 7\n" : "    Model: 4\n"), std::string::npos) << summary;
  EXPECT_NE(summary.find("  SceneInfo: \"SceneInfo::GlobalInfo\" \"UserData\""), std::string::npos);
  EXPECT_NE(summary.find("  Takes:\n    Version: 101\n    Current: \"\""), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Scenes, KitFbx6ReadBackTest, ::testing::Values("tree", "road"));

// The 6.1 summary and settings blocks: a template node, a 64 x 64 RGBA
// thumbnail as one int per byte, the shadow planes, a time format of 2 under
// a global format of 2, the time markers, and the takes without "Default".
TEST_F(KitFbx6WriterTest, SummaryAndVersion5BlocksCarryTheSceneSettings) {
  KFbxScene* scene = kitfbx::MakeTreeScene(mManager);
  // The special name must be recognised behind a namespace prefix too. It turns the summary's
  // "Template" to 1, where the read-back test expects 0 without such a node.
  kitfbx::AddNode(scene, scene->GetRootNode(), "ns:~fbxexport~", nullptr);
  KFbxThumbnail* thumbnail = scene->GetDocumentInfo()->GetThumbnail();
  ASSERT_NE(thumbnail, nullptr);
  thumbnail->SetDataFormat(KFbxThumbnail::eRGBA_32);
  thumbnail->SetSize(KFbxThumbnail::e64x64);
  // The size has to fit the format and size set above: 64 x 64 x 4 = 16384 bytes.
  const std::vector<uint8_t> pixels(16384, 200);
  ASSERT_TRUE(thumbnail->SetThumbnailImage(pixels.data()));
  KFbxShadowPlane plane;
  // Only the origin is set; the values that follow it in the expected "Plane" line are the plane's
  // defaults.
  plane.mOrigin = KFbxVector4(1, 2, 3, 0);
  scene->GetLightSettings()->AddShadowPlane(plane);
  // The global time format is shared by the whole process. It is saved here and restored right
  // after the write, before the checks, and no ASSERT in between can leave the test early.
  const int globalFormat = KTime::GetGlobalTimeFormat();
  KTime::SetGlobalTimeFormat(KTime::eGlobalFormat);
  // Scene and global format both hold eGlobalFormat, so neither leads to a definite format. The
  // file must then show "TimeFormat: 1".
  scene->GetTimeSettings()->SetTimeFormat(KTime::eGlobalFormat);
  KFbxTimeMarker marker;
  marker.mName = "Cue";
  marker.mLoop = true;
  scene->GetTimeSettings()->AddTimeMarker(marker);
  // Both stacks are built in the same way, so "Default" can be missing from the summary only
  // because of its name.
  for (const char* name : {"Default", "Run"}) {
    KFbxAnimStack* stack = KFbxAnimStack::Create(scene, name);
    stack->AddMember(KFbxAnimLayer::Create(scene, (std::string(name) + "Layer").c_str()));
  }
  KFbxIOSettings* settings = KFbxIOSettings::Create(mManager, "settings");
  // The writer's options are filled in first, and the same object is passed to the write, so the
  // test can afterwards look at what the writer stored in it.
  FillFbxWriterIOSettings(settings);
  const std::string binary = Write6(scene, "settings.fbx", KFbx6Writer::eBINARY, "", settings);
  KTime::SetGlobalTimeFormat(globalFormat);

  const std::string summary = kitfbx6::DumpSection(binary, 0);
  EXPECT_NE(summary.find("  Template: 1\n"), std::string::npos) << summary.substr(0, 400);
  // The writer also reports the template node through the settings object, not just in the file.
  EXPECT_TRUE(settings->GetBoolOption("Export|AdvOptGrp|Fbx|Template", false));
  EXPECT_NE(summary.find("    Model: 8\n"), std::string::npos);
  EXPECT_NE(summary.find("    Take: \"Run\"\n"), std::string::npos) << summary;
  EXPECT_EQ(summary.find("Take: \"Default\""), std::string::npos);
  const std::string main = kitfbx6::DumpSection(binary, -1);
  const size_t image = main.find("ImageData: ");
  ASSERT_NE(image, std::string::npos);
  const std::string values = main.substr(image, main.find('\n', image) - image);
  // Each value has one space before it, the first one after the colon, so the number of spaces
  // equals the number of values: one for each of the 16384 bytes.
  EXPECT_EQ(std::count(values.begin(), values.end(), ' '), 16384) << values.substr(0, 80);
  EXPECT_NE(main.find("Format: 1\n"), std::string::npos);
  const size_t version5 = main.find("\nVersion5:");
  ASSERT_NE(version5, std::string::npos);
  // The text is cut at "Version5" so that a field of the same name in an earlier section cannot
  // satisfy the checks below.
  const std::string settingsBlocks = main.substr(version5);
  EXPECT_NE(settingsBlocks.find("  ShadowPlanes:\n    Version: 108\n    Count: 1\n    Plane: 1 2 3 0 1 0 1\n"),
            std::string::npos)
      << settingsBlocks.substr(0, 1200);
  EXPECT_NE(settingsBlocks.find("    TimeFormat: 1\n"), std::string::npos);
  EXPECT_NE(settingsBlocks.find("    TimeMarker: \"Cue\"\n"), std::string::npos);
  // The deeper indentation shows that "Loop" lies inside the marker's own block.
  EXPECT_NE(settingsBlocks.find("      Loop: 1\n"), std::string::npos);
}

TEST_F(KitFbx6WriterTest, FailuresAreReportedWithTheBaseTexts) {
  KFbx6Writer writer(mManager, nullptr, KFbx6Writer::eASCII, 0);
  // No output has been opened either, yet the error names the document: the null check comes
  // before the check for an open file.
  EXPECT_FALSE(writer.WriteDocument(nullptr));
  EXPECT_EQ(writer.GetError().GetLastErrorID(), KFbxWriter::eInvalidDocumentHandle);
  // Each case uses its own writer, so an error left by the case before cannot be taken for the
  // expected one.
  KFbx6Writer unopened(mManager, nullptr, KFbx6Writer::eASCII, 0);
  KFbxScene* scene = kitfbx::MakeTreeScene(mManager);
  EXPECT_FALSE(unopened.WriteDocument(scene));
  EXPECT_EQ(unopened.GetError().GetLastErrorID(), KFbxWriter::eFileNotCreated);
  KFbx6Writer missing(mManager, nullptr, KFbx6Writer::eASCII, 0);
  // The parent folder does not exist, so opening must already fail and report that the file was
  // not created.
  const std::string path = (mDir / "no-such-folder" / "out.fbx").string();
  EXPECT_FALSE(missing.OpenOutput(path.c_str()));
  EXPECT_EQ(missing.GetError().GetLastErrorID(), KFbxWriter::eFileNotCreated);
  // An ASCII file cannot carry a password: the write fails.
  KFbxIOSettings* settings = KFbxIOSettings::Create(mManager, "settings");
  ASSERT_TRUE(settings->SetBoolOption("Export|AdvOptGrp|Fbx|Password_Enable", true));
  settings->SetStringOption("Export|AdvOptGrp|Fbx|Password", "secret");
  const std::string protectedPath = (mDir / "protected.fbx").string();
  {
    // The inner scope destroys the writer before the file is looked for. No CloseOutput is called,
    // so cleaning up after the failed write is left to the writer.
    KFbx6Writer protectedWriter(mManager, nullptr, KFbx6Writer::eASCII, 0);
    protectedWriter.SetIOSettings(settings);
    // Opening still succeeds with the password option set; the refusal comes only when the
    // document is written.
    ASSERT_TRUE(protectedWriter.OpenOutput(protectedPath.c_str()));
    EXPECT_FALSE(protectedWriter.WriteDocument(scene));
  }
  // A failed write must not leave a partial file behind.
  EXPECT_FALSE(std::filesystem::exists(protectedPath));
}

}  // namespace
