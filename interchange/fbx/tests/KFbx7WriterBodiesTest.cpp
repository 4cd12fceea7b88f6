// Node attribute bodies (skeleton, light, stereo camera, switcher, a camera
// without node), mesh body forms, property record values, the shared word
// tables, and the writer behind the exporter's "FBX ... (*.fbx)" entries.

#include "KitFbxWriterFixture.h"

#include "interchange/base/logs/KFbxNoticeLog.h"
#include "interchange/base/math/KFbxMat44.h"
#include "interchange/fbx/common/KFbxFieldVocabulary.h"
#include "interchange/geometry/KFbxLayer.h"
#include "interchange/geometry/KFbxLayerElement.h"
#include "interchange/geometry/KFbxLayerElementArray.h"
#include "interchange/io/KFbxExporter.h"
#include "interchange/io/KFbxIOFormatRegistry.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/scene/nodes/KFbxCameraStereo.h"
#include "interchange/scene/nodes/KFbxCameraSwitcher.h"
#include "interchange/scene/nodes/KFbxLight.h"
#include "interchange/scene/nodes/KFbxSkeleton.h"
#include "interchange/scene/materials/KFbxTexture.h"

#include <cstring>
#include <fstream>

namespace {

// The block of the object whose header holds `head`.
std::string ObjectBlock(const std::string& text, const std::string& head) {
  // The first occurrence of the head counts, so the tests pass it with its opening quote and often
  // the class after it. The connection comments further down name objects without quotes and so
  // cannot be mistaken for a header.
  return kitfbx::BlockFrom(text, text.find(head));
}

using kitfbx::CountOf;

// Gives a test a scene of its own, to be filled with Add() and turned into file text with Write().
class KitFbxBodiesTest : public KitFbxWriterTest {
protected:
  void SetUp() override {
    // The base fixture goes first, because the scene below is created from its mManager.
    KitFbxWriterTest::SetUp();
    mScene = KFbxScene::Create(mManager, "rig");
  }
  // The file name is fixed, so a second call within a test would write to the same path. The empty
  // string asks for no particular version, which gives 7200.
  std::string Write() { return kitfbx::ReadText(WriteWith(mScene, "rig.fbx", KFbx7Writer::eASCII, "")); }
  // Hangs the node directly under the root. A null attribute is allowed and gives a plain node,
  // which the property tests use as a holder.
  KFbxNode* Add(const char* name, KFbxNodeAttribute* attribute) {
    return kitfbx::AddNode(mScene, mScene->GetRootNode(), name, attribute);
  }

  KFbxScene* mScene = nullptr;
};

// Empty polygons (a COLLADA <vcount> of 0 gives them) hold no vertex to mark
// as a polygon's last: the polygons around them keep their end marks.
TEST_F(KitFbxBodiesTest, EmptyPolygonsLeaveTheOthersClosed) {
  KFbxMesh* mesh = kitfbx::MakeMeshWithEmptyPolygons(mScene, "Two");
  // The empty polygons are part of this count. Without the check, a mesh that dropped them early
  // would pass the test without trying the case.
  ASSERT_EQ(mesh->GetPolygonCount(), 6);
  kitfbx::AddNode(mScene, mScene->GetRootNode(), "TwoNode", mesh);
  const std::string text = Write();
  // The last corner of a polygon is stored as -(index + 1): corners 0,1,2 become 0,1,-3 and
  // corners 3,4,5 become 3,4,-6. An empty polygon adds no number, and must not cause the corner
  // before it to be negated a second time.
  EXPECT_NE(text.find("0,1,-3,3,4,-6\n"), std::string::npos) << ObjectBlock(text, "Geometry::Two");
}

TEST_F(KitFbxBodiesTest, SkeletonTypesWriteTheirNodesTypeFlags) {
  struct Row {
    int kind;
    const char* expected;  // the body, or "" for none
  };
  // Types 0 and 3 share the three-word form, while 1 and 2 have the single word.
  const Row rows[] = {{0, "TypeFlags: \"Null\", \"Skeleton\", \"Root\""},
                      {1, "TypeFlags: \"Skeleton\""},
                      {2, "TypeFlags: \"Skeleton\""},
                      {3, "TypeFlags: \"Null\", \"Skeleton\", \"Root\""}};
  for (const Row& row : rows) {
    // The type number goes into the attribute's name, so that its block can be found again after
    // one write of all four.
    KFbxSkeleton* skeleton = KFbxSkeleton::Create(mScene, ("Bone" + std::to_string(row.kind)).c_str());
    skeleton->SetSkeletonType(row.kind);
    Add(("Joint" + std::to_string(row.kind)).c_str(), skeleton);
  }
  const std::string text = Write();
  for (const Row& row : rows) {
    const std::string block = ObjectBlock(text, "\"NodeAttribute::Bone" + std::to_string(row.kind) + "\"");
    ASSERT_FALSE(block.empty()) << row.kind;
    // The expected text starts at the field name. The one-word form therefore cannot match inside
    // the three-word one, where "Null" comes right after the colon.
    EXPECT_NE(block.find(row.expected), std::string::npos) << row.kind << "\n" << block;
  }
}

TEST_F(KitFbxBodiesTest, LightStereoCameraAndSwitcherBodies) {
  Add("Lamp", KFbxLight::Create(mScene, "LampLight"));
  KFbxCamera* left = KFbxCamera::Create(mScene, "LeftEye");
  KFbxCamera* right = KFbxCamera::Create(mScene, "RightEye");
  Add("LeftNode", left);
  Add("RightNode", right);
  KFbxCameraStereo* stereo = KFbxCameraStereo::Create(mScene, "Rig");
  Add("RigNode", stereo);
  // The eyes already sit on nodes of their own. The rig's block repeats the fields of both, and
  // the counts below rely on that.
  ASSERT_TRUE(stereo->SetLeftCamera(left));
  ASSERT_TRUE(stereo->SetRightCamera(right));
  KFbxCameraSwitcher* empty = KFbxCameraSwitcher::Create(mScene, "EmptySwitcher");
  Add("EmptySwitch", empty);
  KFbxCameraSwitcher* named = KFbxCameraSwitcher::Create(mScene, "NamedSwitcher");
  named->AddCameraName("LeftNode");
  named->AddCameraName("RightNode");
  Add("NamedSwitch", named);
  // Created in the scene, so it is written, but never passed to Add().
  KFbxCamera::Create(mScene, "Unplaced");  // attached to no node
  const std::string text = Write();

  const std::string light = ObjectBlock(text, "\"NodeAttribute::LampLight\", \"Light\"");
  // The two tabs tie GeometryVersion to the same depth, directly after the flags.
  EXPECT_NE(light.find("TypeFlags: \"Light\"\n\t\tGeometryVersion: 124\n"), std::string::npos) << light;

  // Three "TypeFlags": the rig's node, then each eye's node with its fields.
  const std::string rig = ObjectBlock(text, "\"NodeAttribute::Rig\", \"CameraStereo\"");
  EXPECT_EQ(CountOf(rig, "TypeFlags:"), 3u) << rig;
  // The closing quote after Camera keeps the second search from stopping at "CameraStereo". The
  // rig's own flags must come before those of the eyes.
  EXPECT_LT(rig.find("TypeFlags: \"CameraStereo\"\n\t\tVersion: 100\n"), rig.find("TypeFlags: \"Camera\""));
  EXPECT_EQ(CountOf(rig, "CameraOrthoZoom:"), 2u);
  // Embedding is not requested here, and the field is missing altogether. With embedding on, a rig
  // without a file has the field with no value, as the next test shows.
  EXPECT_EQ(rig.find("PrecompFileContent"), std::string::npos);
  // The eye connections are property connections.
  EXPECT_NE(text.find(";NodeAttribute::LeftEye, NodeAttribute::Rig\n\tC: \"OP\","), std::string::npos);

  const std::string none = ObjectBlock(text, "\"NodeAttribute::EmptySwitcher\", \"CameraSwitcher\"");
  EXPECT_NE(none.find("Version: 101\n\t\tName: \"Model::Camera Switcher\"\n\t\tCameraId: "), std::string::npos) << none;
  // Both fields are written even when no camera was named; CameraIndexName then ends right after
  // its colon and space.
  EXPECT_NE(none.find("CameraName: 100\n\t\tCameraIndexName: \n"), std::string::npos) << none;
  const std::string two = ObjectBlock(text, "\"NodeAttribute::NamedSwitcher\", \"CameraSwitcher\"");
  // The names appear in the order of the AddCameraName calls, separated by commas in a single
  // field.
  EXPECT_NE(two.find("CameraIndexName: \"LeftNode\", \"RightNode\""), std::string::npos) << two;

  // A camera on no node keeps its header and properties but has no body.
  const std::string unplaced = ObjectBlock(text, "\"NodeAttribute::Unplaced\", \"Camera\"");
  // This has to come first: the two searches below would also find nothing in an empty block, and
  // would then pass without a camera in the file.
  ASSERT_FALSE(unplaced.empty());
  EXPECT_EQ(unplaced.find("TypeFlags"), std::string::npos);
  EXPECT_EQ(unplaced.find("GeometryVersion"), std::string::npos);
}

// With embedding on, a stereo camera carries its precomputation file in
// "PrecompFileContent"; one whose file cannot be found under either name
// leaves the field without a value, and that is no missing-media notice.
TEST_F(KitFbxBodiesTest, StereoPrecomputationFileIsEmbeddedOrLeftWithoutValue) {
  // Created before the write, so that notices raised during it can be looked up at the end.
  KFbxNoticeLog* log = KFbxNoticeLog::Create(mManager, "", "");
  ASSERT_NE(log, nullptr);
  const std::string precomp = (mDir / "rig.precomp").string();
  // The stream is a temporary. It is closed at the end of this statement, so the contents are on
  // disk before the writer looks for them.
  std::ofstream(precomp, std::ios::binary) << "precomputed";
  // Three rigs cover the cases: a name whose file exists, a name whose file does not, and no name
  // set.
  KFbxCameraStereo* found = KFbxCameraStereo::Create(mScene, "Found");
  Add("FoundNode", found);
  const KString foundName(precomp.c_str());
  found->PrecompFileName.SetValue(&foundName, eKFbxString);
  KFbxCameraStereo* gone = KFbxCameraStereo::Create(mScene, "Gone");
  Add("GoneNode", gone);
  const KString goneName((mDir / "gone.precomp").string().c_str());
  gone->PrecompFileName.SetValue(&goneName, eKFbxString);
  KFbxCameraStereo* unset = KFbxCameraStereo::Create(mScene, "Unset");
  Add("UnsetNode", unset);
  KFbxIOSettings* settings = KFbxIOSettings::Create(mManager, "settings");
  ASSERT_TRUE(settings->SetBoolOption("Export|AdvOptGrp|Fbx|EMBEDDED", true));
  // Goes through WriteThrough instead of Write(), since the embedding option has to reach the
  // writer in the settings.
  const std::string text =
      kitfbx::ReadText(WriteThrough<KFbx7Writer>(mScene, "stereo.fbx", KFbx7Writer::eASCII, "", settings, nullptr));

  const std::string withFile = ObjectBlock(text, "\"NodeAttribute::Found\", \"CameraStereo\"");
  const size_t content = withFile.find("PrecompFileContent: ");
  ASSERT_NE(content, std::string::npos) << withFile;
  // A field without a value has its line break at this position, so any other character means that
  // content was written. The encoding of the content is not tested.
  EXPECT_NE(withFile[content + std::strlen("PrecompFileContent: ")], '\n') << withFile;
  for (const char* name : {"Gone", "Unset"}) {
    const std::string block = ObjectBlock(text, "\"NodeAttribute::" + std::string(name) + "\", \"CameraStereo\"");
    EXPECT_NE(block.find("Version: 100\n\t\tPrecompFileContent: \n"), std::string::npos) << name << "\n" << block;
  }
  // Either outcome will do: no entry of this kind in the log, or an entry without details.
  const KFbxNoticeKind* media = log->FindKind(eKFbxNoticeEmbedMedia);
  EXPECT_TRUE(!media || media->details.empty());
  KFbxNoticeLog::Destroy(mManager);
}

TEST_F(KitFbxBodiesTest, MeshBodyForms) {
  // One triangle, two triangles, a pivot moved by (10, 0, 0), Smoothness 2.
  KFbxMesh* one = KFbxMesh::Create(mScene, "One");
  one->InitControlPoints(3);
  for (int i = 0; i < 3; ++i)
    one->SetControlPointAt(KFbxVector4(i, i * i, 0, 1), i);
  // BeginPolygon starts a polygon and the AddPolygon calls that follow append control point
  // indices to it, one corner per call.
  one->BeginPolygon();
  for (int i = 0; i < 3; ++i)
    one->AddPolygon(i);
  Add("OneNode", one);
  KFbxMesh* two = KFbxMesh::Create(mScene, "Two");
  two->InitControlPoints(4);
  for (int i = 0; i < 4; ++i)
    two->SetControlPointAt(KFbxVector4(i, 0, 0, 1), i);
  for (const auto& triangle : {std::vector<int>{0, 1, 2}, std::vector<int>{2, 1, 3}}) {
    two->BeginPolygon();
    for (int corner : triangle)
      two->AddPolygon(corner);
  }
  KFbxAffineMat44 pivot;
  // Row 3 holds the translation, so column 0 moves the points along x.
  pivot.SetElement(3, 0, 10.0);
  two->SetPivotMatrix(pivot);
  two->SetSmoothness(2);
  two->SetPreviewDivisionLevels(3);
  two->SetPreserveBorders(true);
  Add("TwoNode", two);
  KFbxMesh* bare = KFbxMesh::Create(mScene, "Bare");  // no control points
  Add("BareNode", bare);
  const std::string text = Write();

  const std::string first = ObjectBlock(text, "\"Geometry::One\", \"Mesh\"");
  EXPECT_NE(first.find("a: 0,1,-3\n"), std::string::npos) << first;
  // The points are (i, i*i, 0) for i = 0, 1, 2, that is (0,0,0), (1,1,0) and (2,4,0). Three
  // numbers are written per point; the fourth coordinate is left out.
  EXPECT_NE(first.find("a: 0,0,0,1,1,0,2,4,0\n"), std::string::npos) << first;
  // No subdivision setting was touched on this mesh, and the field is then absent. The second
  // mesh, with Smoothness 2, has it.
  EXPECT_EQ(first.find("Smoothness"), std::string::npos);
  const std::string second = ObjectBlock(text, "\"Geometry::Two\", \"Mesh\"");
  // The corners 0,1,2 and 2,1,3 follow each other without a separator; the negative numbers -3 and
  // -4 mark where each triangle ends.
  EXPECT_NE(second.find("a: 0,1,-3,2,1,-4\n"), std::string::npos) << second;
  // The pivot is applied to the points themselves: x = 0, 1, 2, 3 is written as 10, 11, 12, 13.
  EXPECT_NE(second.find("a: 10,0,0,11,0,0,12,0,0,13,0,0\n"), std::string::npos) << second;
  // The match stops before the value of RenderDivisionLevels, which the test does not set.
  EXPECT_NE(second.find("Smoothness: 2\n\t\tPreviewDivisionLevels: 3\n\t\tRenderDivisionLevels: "), std::string::npos)
      << second;
  EXPECT_NE(second.find("PreserveBorders: 1\n\t\tPreserveHardEdges: 0\n\t\tPropagateEdgeHardness: 0\n\t\tVertices:"),
            std::string::npos)
      << second;
  // The subdivision fields come before the points.
  EXPECT_LT(second.find("Smoothness"), second.find("Vertices"));
  const std::string bareBlock = ObjectBlock(text, "\"Geometry::Bare\", \"Mesh\"");
  // Guards the two absence checks below, which an empty block would satisfy as well. A mesh
  // without points keeps its header and loses its body.
  ASSERT_FALSE(bareBlock.empty());
  EXPECT_EQ(bareBlock.find("Vertices"), std::string::npos);
  EXPECT_EQ(bareBlock.find("GeometryVersion"), std::string::npos);
}

TEST_F(KitFbxBodiesTest, PropertyRecordValues) {
  KFbxNode* node = Add("Holder", nullptr);
  struct Row {
    EKFbxBuiltInDataType type;
    uint32_t flags;
    const char* expected;
  };
  KFbxDateRecord date;
  // The numbers come out in the order given here, padded with zeros: 1, 2, 2011 as 01/02/2011,
  // then 10, 5, 3, 7 as 10:05:03.007. The last one is milliseconds and takes three digits.
  date.Set(1, 2, 2011, 10, 5, 3, 7);
  KFbxProperty when = KFbxProperty::CreateOnObject(node, KFbxGetBuiltInDataType(eDTDateTime), "When");
  when.SetValue(&date, eKFbxDateTime);
  KFbxProperty count = KFbxProperty::CreateOnObject(node, KFbxGetBuiltInDataType(eDTInteger), "Count");
  // These two flags together give the "AU" in the record's fourth string.
  count.ModifyFlag(eKFbxKeyable | eKFbxCustomMade, true);
  const int32_t seven = 7;
  count.SetValue(&seven, eKFbxInteger);
  // With limits on such a property the record ends in three numbers: value, lower limit, upper
  // limit, here 7,-2,9.
  count.SetLimits(-2, 9);
  KFbxProperty hidden = KFbxProperty::CreateOnObject(node, KFbxGetBuiltInDataType(eDTBool), "Hidden");
  hidden.ModifyFlag(eKFbxConcealed, true);
  const bool yes = true;
  hidden.SetValue(&yes, eKFbxBool);
  KFbxProperty skipped = KFbxProperty::CreateOnObject(node, KFbxGetBuiltInDataType(eDTNumber), "Skipped");
  skipped.ModifyFlag(eKFbxSkipOnWrite, true);
  const double one = 1.0;
  // The property is given a value so that its absence from the file can be put down to the flag
  // alone.
  skipped.SetValue(&one, eKFbxNumber);
  KFbxProperty blob = KFbxProperty::CreateOnObject(node, KFbxGetBuiltInDataType(eDTBlob), "Data");
  KFbxByteBlock bytes;
  bytes.SetBytes("abc", 3);
  blob.SetValue(&bytes, eKFbxBlob);
  KFbxProperty plain = KFbxProperty::CreateOnObject(node, KFbxGetBuiltInDataType(eDTEnum), "Mode");
  plain.AddEnumValue("First");
  plain.AddEnumValue("Second");
  // An index into the items added above, so 1 stands for "Second".
  const int32_t second = 1;
  plain.SetValue(&second, eKFbxEnum);
  const std::string model = ObjectBlock(Write(), "\"Model::Holder\"");
  EXPECT_NE(model.find("P: \"When\", \"DateTime\", \"\", \"\", \"01/02/2011 10:05:03.007\""), std::string::npos)
      << model;
  EXPECT_NE(model.find("P: \"Count\", \"Integer\", \"\", \"AU\",7,-2,9\n"), std::string::npos) << model;
  EXPECT_NE(model.find("P: \"Hidden\", \"bool\", \"\", \"H\",1\n"), std::string::npos) << model;
  EXPECT_EQ(model.find("Skipped"), std::string::npos);
  // The record of a blob gives the size in bytes, 3 for "abc", and then opens a nested block for
  // the data.
  EXPECT_NE(model.find("P: \"Data\", \"Blob\", \"\", \"\",3 {\n"), std::string::npos) << model;
  EXPECT_NE(model.find("BinaryData: "), std::string::npos) << model;
  // A plain enumeration ends with its index, without item names.
  EXPECT_NE(model.find("P: \"Mode\", \"enum\", \"\", \"\",1\n"), std::string::npos) << model;
}

// The limits of an animatable user property of an integer type with one
// limit only: the missing one (an infinity) is written as the type's bound.
TEST_F(KitFbxBodiesTest, OneSidedIntegerLimitsAreWrittenAsTheTypesBounds) {
  KFbxNode* node = Add("Holder", nullptr);
  struct Row {
    EKFbxBuiltInDataType type;
    const char* name;
    bool lower;  // the limit set is the lower one (else the upper one)
    double limit;
    const char* expected;
  };
  // The missing side depends on the type: -2147483648 or 2147483647 for Integer, 32767 above for
  // Short, 0 below for UInteger. The LongLong bound 9223372036854775807 has no exact double, so
  // that row would fail if the bound were printed from one.
  const Row rows[] = {
      {eDTInteger, "IntFloor", true, 0, "P: \"IntFloor\", \"Integer\", \"\", \"AU\",3,0,2147483647\n"},
      {eDTInteger, "IntCeiling", false, 9, "P: \"IntCeiling\", \"Integer\", \"\", \"AU\",3,-2147483648,9\n"},
      {eDTShort, "ShortFloor", true, -4, "P: \"ShortFloor\", \"Short\", \"\", \"AU\",3,-4,32767\n"},
      {eDTUInteger, "UIntCeiling", false, 8, "P: \"UIntCeiling\", \"UInteger\", \"\", \"AU\",3,0,8\n"},
      {eDTLongLong, "LongFloor", true, 1, "P: \"LongFloor\", \"LongLong\", \"\", \"AU\",3,1,9223372036854775807\n"},
  };
  for (const Row& row : rows) {
    KFbxProperty property = KFbxProperty::CreateOnObject(node, KFbxGetBuiltInDataType(row.type), row.name);
    property.ModifyFlag(eKFbxKeyable | eKFbxCustomMade, true);
    // The value is handed over as a double for all the types and has to appear as a plain 3,
    // without a fraction.
    const double three = 3.0;
    property.SetValue(&three, eKFbxNumber);
    if (row.lower)
      property.SetMinLimit(row.limit);
    else
      property.SetMaxLimit(row.limit);
  }
  const std::string model = ObjectBlock(Write(), "\"Model::Holder\"");
  for (const Row& row : rows)
    EXPECT_NE(model.find(row.expected), std::string::npos) << row.name << "\n" << model;
}

// "TextureId" of an index-to-direct texture element holds, per entry, the
// position among the node's textures of the texture the entry names (-1
// stays -1); an index element keeps its values.
TEST_F(KitFbxBodiesTest, TextureIdsArePositionsAmongTheNodesTextures) {
  KFbxMesh* mesh = kitfbx::MakeCube(mScene, "Cube");
  mesh->CreateLayer();
  KFbxNode* node = Add("CubeNode", mesh);
  KFbxFileTexture* first = KFbxFileTexture::Create(mScene, "First");
  KFbxFileTexture* second = KFbxFileTexture::Create(mScene, "Second");
  // The order of these connections sets the positions that are written: First is 0 and Second is
  // 1.
  node->ConnectSrcObject(first);
  node->ConnectSrcObject(second);
  KFbxLayerElementTexture* mapped = KFbxLayerElementTexture::Create(mesh, "");
  mapped->SetMappingMode(KFbxLayerElement::eByPolygon);
  mapped->SetReferenceMode(KFbxLayerElement::eIndexToDirect);
  mapped->SetBlendMode(12);
  // The direct array has the opposite order, Second then First. An index copied unchanged would
  // therefore differ from the position expected in the file.
  for (KFbxFileTexture* texture : {second, first})
    mapped->GetDirectArray().Add(&texture, eKFbxReference);
  // Index 0 names Second, at position 1, and index 1 names First, at position 0. So 0,1,0,1,-1,0
  // has to be written as 1,0,1,0,-1,1.
  for (int32_t index : {0, 1, 0, 1, -1, 0})
    mapped->GetIndexArray().Add(&index, eKFbxInteger);
  mesh->GetLayer(0)->SetTextures(KFbxLayerElement::eDiffuseTextures, mapped);
  KFbxLayerElementTexture* indexed = KFbxLayerElementTexture::Create(mesh, "");
  // This element gets no direct array, so there is no texture to look up and the numbers go out as
  // they are.
  indexed->SetMappingMode(KFbxLayerElement::eByPolygon);
  indexed->SetReferenceMode(KFbxLayerElement::eIndex);
  for (int32_t index : {1, 0, 1, 1, 0, 0})
    indexed->GetIndexArray().Add(&index, eKFbxInteger);
  // Two past the diffuse channel is the emissive one, which is written under its own element name.
  mesh->GetLayer(0)->SetTextures(KFbxLayerElement::eDiffuseTextures + 2, indexed);
  const std::string block = ObjectBlock(Write(), "\"Geometry::Cube\", \"Mesh\"");

  const std::string diffuse = kitfbx::BlockFrom(block, block.find("LayerElementTexture: 0"));
  // The tab before the closing quote belongs to the word itself, as in the shared blend mode
  // table.
  EXPECT_NE(diffuse.find("BlendMode: \"Screen\t\""), std::string::npos) << diffuse;
  EXPECT_NE(diffuse.find("a: 1,0,1,0,-1,1\n"), std::string::npos) << diffuse;
  const std::string emissive = kitfbx::BlockFrom(block, block.find("LayerElementEmissive_Textures: 0"));
  EXPECT_NE(emissive.find("ReferenceInformationType: \"Index\""), std::string::npos) << emissive;
  EXPECT_NE(emissive.find("a: 1,0,1,1,0,0\n"), std::string::npos) << emissive;
  // The layer lists both, each under its channel's name.
  const std::string layer = kitfbx::BlockFrom(block, block.find("Layer: 0"));
  EXPECT_LT(layer.find("Type: \"LayerElementTexture\""), layer.find("Type: \"LayerElementEmissive_Textures\""))
      << layer;
}

// A blob larger than one raw chunk of a binary file is written as several
// raw values of at most that chunk (512 KiB), and reads back whole.
class KitFbxBlobChunksTest : public KitFbx7ReaderFixture {};

// 600000 bytes are split into a full chunk of 524288 and a rest of 75712.
TEST_F(KitFbxBlobChunksTest, BinaryBlobIsWrittenInChunksAndReadsBackWhole) {
  KFbxScene* scene = KFbxScene::Create(mManager, "blob");
  KFbxNode* node = kitfbx::AddNode(scene, scene->GetRootNode(), "Holder", nullptr);
  const int size = 600000;
  std::string bytes(size_t(size), '\0');
  // The pattern repeats after 251 bytes, which does not divide 524288, so swapped or misplaced
  // chunks would change the result. In it 'R' (82) is always followed by 89, which none of the
  // headers counted below has there, so the data cannot add to those counts.
  for (int i = 0; i < size; ++i)
    bytes[size_t(i)] = char((i * 7) % 251);
  KFbxProperty blob = KFbxProperty::CreateOnObject(node, KFbxGetBuiltInDataType(eDTBlob), "Data");
  KFbxByteBlock block;
  ASSERT_TRUE(block.SetBytes(bytes.data(), size));
  blob.SetValue(&block, eKFbxBlob);
  const std::string path = WriteWith(scene, "blob.fbx", KFbx7Writer::eBINARY, "");

  // A raw value is 'R' and its 32-bit little-endian length.
  auto raw = [](uint32_t length) {
    std::string head = "R";
    // Lowest byte first: 524288 is 0x80000 and gives the bytes 00 00 08 00. The zero bytes are
    // kept, since a std::string carries its length.
    for (int k = 0; k < 4; ++k)
      head += char((length >> (8 * k)) & 0xFFu);
    return head;
  };
  const std::string file = kitfbx::ReadText(path);
  EXPECT_EQ(CountOf(file, raw(524288)), 1u);
  EXPECT_EQ(CountOf(file, raw(uint32_t(size - 524288))), 1u);
  // A header with the full size would mean that the blob was written in one piece.
  EXPECT_EQ(CountOf(file, raw(uint32_t(size))), 0u);

  KFbxImporter* importer = KFbxImporter::Create(mManager, "");
  ASSERT_TRUE(importer->Initialize(path.c_str(), -1)) << importer->GetError().GetLastErrorText();
  // Reading goes into a separate scene, so that what is found there can only come from the file.
  KFbxScene* read = KFbxScene::Create(mManager, "read");
  ASSERT_TRUE(importer->Import(read)) << importer->GetError().GetLastErrorText();
  KFbxNode* back = read->GetRootNode()->FindChild("Holder");
  ASSERT_NE(back, nullptr);
  KFbxProperty data = back->FindProperty("Data");
  ASSERT_TRUE(data.IsValid());
  KFbxByteBlock value;
  data.GetValue(&value, eKFbxBlob);
  // Must hold before the next check, which copies this number of bytes out of the block whatever
  // its real size.
  ASSERT_EQ(value.GetSize(), size);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(value.GetBytes()), size_t(size)), bytes);
}

TEST(KitFbxVocabularyTest, WordsOfTheSharedTables) {
  EXPECT_STREQ(KFbxMappingModeName(2), "ByPolygonVertex");
  // Value 6 and the out-of-range -1 share a word: a mapping mode outside the table still gives
  // text, not null.
  EXPECT_STREQ(KFbxMappingModeName(6), "NoMappingInformation");
  EXPECT_STREQ(KFbxMappingModeName(-1), "NoMappingInformation");
  EXPECT_STREQ(KFbxReferenceModeName(2), "IndexToDirect");
  // An unknown reference mode falls back to "Direct", and an unknown blend mode to "Normal"
  // further down.
  EXPECT_STREQ(KFbxReferenceModeName(3), "Direct");
  // The trailing tab is part of the table's word, and files are written with it. Trimming it would
  // change the output.
  EXPECT_STREQ(KFbxBlendModeName(12), "Screen\t");
  EXPECT_STREQ(KFbxBlendModeName(17), "Hardlight\t");
  EXPECT_STREQ(KFbxBlendModeName(30), "MaxBlend");
  EXPECT_STREQ(KFbxBlendModeName(31), "Normal");
  EXPECT_STREQ(KFbxCurveTypeName(3), "BSpline");
  // Unlike the other tables here, this one answers null for an unknown type, so a caller has to
  // check before using the result.
  EXPECT_EQ(KFbxCurveTypeName(5), nullptr);
  EXPECT_STREQ(KFbxCullingName(2), "CullingOnCW");
  EXPECT_STREQ(KFbxCullingName(7), "CullingOff");
}

// ---- Through the exporter ----------------------------------------------------------------

TEST_F(KitFbxWriterTest, ExporterWritesThroughTheAsciiEntry) {
  KFbxIOFormatRegistry* registry = mManager->GetIOFormatRegistry();
  ASSERT_NE(registry, nullptr);
  // Looked up by description, because the index depends on what is registered.
  const int ascii = registry->FindWriterByDescription("FBX ascii (*.fbx)");
  const int binary = registry->FindWriterByDescription("FBX binary (*.fbx)");
  ASSERT_GE(ascii, 0);
  KFbxScene* scene = kitfbx::MakeTreeScene(mManager);

  struct Row {
    int format;
    const char* file;
    bool binaryFile;
  };
  for (const Row& row : {Row{ascii, "exported.fbx", false}, Row{binary, "exported-binary.fbx", true}}) {
    KFbxExporter* exporter = KFbxExporter::Create(mManager, "exporter");
    const std::string path = (mDir / row.file).string();
    ASSERT_TRUE(exporter->Initialize(path.c_str(), row.format));
    EXPECT_TRUE(exporter->Export(scene)) << exporter->GetLastErrorText();
    const std::string text = kitfbx::ReadText(path);
    if (row.binaryFile) {
      // The binary header is 27 bytes long, with a zero and 0x1A at offsets 20 and 21. The length
      // is tested first, so a short file fails without an index past its end.
      EXPECT_EQ(text.size() > 27 && text[20] == '\0' && text[21] == '\x1a', true);
    } else {
      EXPECT_NE(text.find("FBXVersion: 7200"), std::string::npos);
      // The exporter stamps the document's URL before the write.
      EXPECT_NE(text.find("P: \"DocumentUrl\", \"KString\", \"Url\", \"\", \"" + path + "\""), std::string::npos);
    }
    exporter->Delete();
  }

  // The writer's preferred options, stored through the exporter.
  KFbxExporter* defaults = KFbxExporter::Create(mManager, "defaults");
  // Initialized with the ASCII entry so that there is a writer whose options can be fetched.
  // Nothing is exported to this path.
  ASSERT_TRUE(defaults->Initialize((mDir / "unused.fbx").string().c_str(), ascii));
  ASSERT_NE(defaults->GetIOSettings(), nullptr);
  // Switched off beforehand, so that finding it on later shows that ApplyWriterDefaults overwrites
  // a stored value.
  defaults->GetIOSettings()->SetBoolOption("Export|AdvOptGrp|Fbx|EMBEDDED", false);
  ASSERT_TRUE(defaults->ApplyWriterDefaults());
  KFbxIOSettings* options = defaults->GetIOSettings();
  // The fallback is false here and in the next two checks, so an option that was never stored
  // fails as well.
  EXPECT_TRUE(options->GetBoolOption("Export|AdvOptGrp|Fbx|EMBEDDED", false));
  EXPECT_TRUE(options->GetBoolOption("Export|AdvOptGrp|Fbx|COLLAPSE EXTERNALS", false));
  EXPECT_TRUE(options->GetBoolOption("Export|AdvOptGrp|Fbx|Compress_Arrays", false));
  // The list is stored as numbered entries counted from #0; the first and third are checked.
  EXPECT_EQ(options->GetStringOption("Export|AdvOptGrp|Fbx|Embedded_Skipped_Properties|#0", ""), "thumbnail");
  EXPECT_EQ(options->GetStringOption("Export|AdvOptGrp|Fbx|Embedded_Skipped_Properties|#2", ""), "DescRelativeURL");
  defaults->Delete();

  // A null document: the writer base's text.
  KFbxExporter* exporter = KFbxExporter::Create(mManager, "exporter");
  ASSERT_TRUE(exporter->Initialize((mDir / "none.fbx").string().c_str(), ascii));
  // Initialize succeeded, so the failure comes from the missing document and not from the path.
  EXPECT_FALSE(exporter->Export(nullptr));
  EXPECT_STREQ(exporter->GetLastErrorText(), "Invalid Document Handle");
  exporter->Delete();

  // A folder that does not exist: status 4 with the field file's text, no file.
  exporter = KFbxExporter::Create(mManager, "exporter");
  const std::string missing = (mDir / "no-such-folder" / "out.fbx").string();
  ASSERT_TRUE(exporter->Initialize(missing.c_str(), ascii));
  EXPECT_FALSE(exporter->Export(scene));
  // Both the error's number and its text are checked; the text holds the full path followed by the
  // system's reason.
  EXPECT_EQ(exporter->GetLastErrorID(), KFbxIO::eFileNotCreated);
  EXPECT_EQ(std::string(exporter->GetLastErrorText()),
            "Unable to create file " + missing + ": No such file or directory");
  // The failed export must not have created the missing folder either.
  EXPECT_FALSE(std::filesystem::exists(mDir / "no-such-folder"));
  exporter->Delete();
}

}  // namespace
