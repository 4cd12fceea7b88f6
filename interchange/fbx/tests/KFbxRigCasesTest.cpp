// Edge cases of the deformer, pose, shape, selection and weighted-map
// records: what the writers put in ASCII files, and what the readers make of
// edited files (hand-made values, hostile indices, short pose lists).

#include "KitFbxSkinRigFixture.h"

#include "interchange/fbx/v6/KFbx6Reader.h"
#include "interchange/fbx/v6/KFbx6Writer.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/io/KFbxImporter.h"

#include <regex>

namespace {

// Builds small scenes, writes them as ASCII FBX and checks either the text or what comes back from
// it. The parameterised suite runs one WrittenCase at a time: its build function fills a scene,
// the 6.1 or 7 writer stores it, and the file is searched for strings that must or must not occur.
// The read fixture goes one step further: it alters the written text with a regular expression,
// imports the altered copy and compares the resulting objects with expected values. The Build
// functions and the case mesh serve both halves, and both put their files in mDir, so a later file
// of the same name replaces an earlier one.
enum ERigFile { eFbx7200, eFbx7100, eFbx6100 };

// One row of the suite. The name also becomes the GoogleTest parameter name, so it must be unique
// within the suite and use only letters, digits and underscores.
struct WrittenCase {
  const char* name;
  ERigFile file;
  // Builds the scene's subject of the case.
  void (*build)(KFbxScene* scene);
  // Matched literally, tabs and line ends included, so the nesting depth is part of the
  // expectation. The closing line end stops a value from matching as the start of a longer one:
  // "Indexes: 3\n" does not accept "Indexes: 3,4".
  std::vector<std::string> present;
  // Searched for in the whole file and not just in the subject's record, so a string listed here
  // must not turn up in an object name or an unrelated record either. An empty list checks
  // nothing.
  std::vector<std::string> absent;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// WrittenCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const WrittenCase& c, std::ostream* out) { *out << c.name; }

// The mesh hangs on a node named "CaseBody". Read tests that need it later rename that to "Body"
// in the file text, because BodyMesh looks only for "Body".
KFbxMesh* CaseMesh(KFbxScene* scene) {
  KFbxMesh* mesh = kitfbx::MakeCube(scene, "CaseMesh");
  kitfbx::AddNode(scene, scene->GetRootNode(), "CaseBody", mesh);
  return mesh;
}

// Adds one channel with one target shape. Without a blend shape argument a new one is created and
// attached to the mesh; a blend shape passed in is not attached here, so it must already belong to
// the mesh. The shape starts as an exact copy of the mesh's points, and callers then move only the
// points they want to differ.
KFbxShape* CaseShape(KFbxScene* scene, KFbxMesh* mesh, const char* channelName, const char* shapeName,
                     KFbxBlendShape* blendShape = nullptr) {
  if (!blendShape) {
    blendShape = KFbxBlendShape::Create(scene, "CaseBlend");
    mesh->AttachDeformer(blendShape);
  }
  KFbxBlendShapeChannel* channel = KFbxBlendShapeChannel::Create(scene, channelName);
  blendShape->AttachChannel(channel);
  KFbxShape* shape = KFbxShape::Create(scene, shapeName);
  shape->InitControlPoints(mesh->ControlPointCount());
  for (int i = 0; i < mesh->ControlPointCount(); ++i)
    shape->SetControlPointAt(mesh->ControlPointData()[i], i);
  // The full weight of 100 is what the inline shape test expects to find again after a 6.1 round
  // trip.
  channel->AttachTargetShape(shape, 100.0);
  return shape;
}

// No point differs from the base, yet the cases expect one entry and not an empty list: index 0
// with the offset 0,0,0.
void BuildUnchangedShape(KFbxScene* scene) { CaseShape(scene, CaseMesh(scene), "Same", "SameShape"); }

// Raises point 3 by one unit in y. The files hold offsets from the base, so the expected record is
// index 3 with 0,1,0, whatever the position of the point itself.
void BuildMovedShape(KFbxScene* scene) {
  KFbxMesh* mesh = CaseMesh(scene);
  KFbxShape* shape = CaseShape(scene, mesh, "Lift", "LiftShape");
  KFbxVector4 moved = mesh->ControlPointData()[3];
  moved[1] += 1.0;
  shape->SetControlPointAt(moved, 3);
}

// Cuts the shape to 5 points against the cube's 8 and puts point 2 at 7,7,7. With the counts
// unequal, the case expects the same single zero entry as for an unchanged shape, and 7,7,7
// nowhere in the file.
void BuildShorterShape(KFbxScene* scene) {
  KFbxMesh* mesh = CaseMesh(scene);
  KFbxShape* shape = CaseShape(scene, mesh, "Short", "ShortShape");
  shape->InitControlPoints(5);
  shape->SetControlPointAt(KFbxVector4(7, 7, 7), 2);
}

// A table of 2 sources and 6 destinations with a single link, from source 1 to destination 5 at
// weight 0.5. It is expected as "IndexMapping: 1,1,5,0.5", while source 0, having no link, gets no
// line.
void BuildWeightedMap(KFbxScene* scene) {
  KFbxGeometryWeightedMap* map = KFbxGeometryWeightedMap::Create(scene, "Map");
  auto* values = KFbxNew<KFbxIndexWeightTable>(2, 6);
  values->AddLink(1, 5, 0.5);
  // SetValues hands back a table for the caller to free. The one passed in has to stay alive,
  // since the writers read its link later.
  KFbxDelete(map->SetValues(values));
}

// The selection node is given no object and no component indices. The 7200 case expects it to be
// written under its own name as "Model::Lonely", without any of the three index arrays, and still
// to count as one member of the set.
void BuildLonelySelectionNode(KFbxScene* scene) {
  KFbxSelectionSet* set = KFbxSelectionSet::Create(scene, "Set");
  KFbxSelectionNode* node = KFbxSelectionNode::Create(scene, "Lonely");
  set->AddMember(node);
}

// Three control points get a blend weight of 0.5. The 7200 case expects the skinning type and an
// index array of three but no BlendWeights; the 7100 case expects neither the type nor the
// weights.
void BuildDualQuaternionSkin(KFbxScene* scene) {
  KFbxSkin* skin = KFbxSkin::Create(scene, "Skin");
  CaseMesh(scene)->AttachDeformer(skin);
  skin->SetSkinningType(KFbxSkin::eDualQuaternion);
  for (int i = 0; i < 3; ++i)
    skin->AddControlPointIndex(i, 0.5);
}

// A cluster with a link but no control points. The two layouts differ here: 7200 leaves Indexes
// and Weights out, while 6.1 writes both fields with nothing after the colon. No link mode is set,
// so the expected "Additive" is the mode of a newly created cluster.
void BuildEmptyCluster(KFbxScene* scene) {
  KFbxSkin* skin = KFbxSkin::Create(scene, "Skin");
  CaseMesh(scene)->AttachDeformer(skin);
  KFbxCluster* cluster = KFbxCluster::Create(scene, "Empty");
  cluster->SetLink(kitfbx::AddNode(scene, scene->GetRootNode(), "Bone", nullptr));
  skin->AddCluster(cluster);
}

// Puts the scene's root itself into a pose. The 7200 case expects it to be referred to by the id
// 0, the 6.1 case by a "Model::" name. The last argument of Add shows up as "Local: 1".
void BuildRestPoseWithRoot(KFbxScene* scene) {
  KFbxPose* pose = KFbxPose::Create(scene, "Rest");
  pose->SetIsBindPose(false);
  pose->Add(scene->GetRootNode(), KFbxMat44(), true);
  scene->AddPose(pose);
}

// Fetches the cluster by class at index 0, which works because BuildEmptyCluster makes the only
// cluster in the scene.
void BuildTotal1Cluster(KFbxScene* scene) {
  BuildEmptyCluster(scene);
  const KFbxClassHandle clusterClass = KFbxCluster::ClassId();
  static_cast<KFbxCluster*>(scene->GetSrcObject(&clusterClass, 0))->SetLinkMode(KFbxCluster::eTotal1);
}

class KitFbxRigWrittenCases : public KitFbxWriterTest, public ::testing::WithParamInterface<WrittenCase> {};

TEST_P(KitFbxRigWrittenCases, AsciiRecords) {
  const WrittenCase& c = GetParam();
  KFbxScene* scene = KFbxScene::Create(mManager, "cases");
  c.build(scene);
  std::string path;
  if (c.file == eFbx6100) {
    path = (mDir / "case.fbx").string();
    KFbx6Writer writer(mManager, nullptr, KFbx6Writer::eASCII, 0);
    ASSERT_TRUE(writer.OpenOutput(path.c_str()));
    ASSERT_TRUE(writer.WriteDocument(scene)) << writer.GetLastErrorText();
    // The output must be closed before the text is read back below, or the end of the file could
    // still be missing.
    ASSERT_TRUE(writer.CloseOutput());
  } else {
    // The empty version string gives the 7200 layout that the eFbx7200 cases expect; "FBX201100"
    // selects the 7100 one.
    path = WriteWith(scene, "case.fbx", KFbx7Writer::eASCII, c.file == eFbx7100 ? "FBX201100" : "");
  }
  const std::string text = kitfbx::ReadText(path);
  for (const std::string& wanted : c.present)
    EXPECT_NE(text.find(wanted), std::string::npos) << wanted << "\n" << text;
  for (const std::string& unwanted : c.absent)
    EXPECT_EQ(text.find(unwanted), std::string::npos) << unwanted << "\n" << text;
}

// Several builders run against more than one file version because the layouts differ. A 7200 shape
// is a record of its own, with its values three tabs deep; in 7100 it sits inline under a "Shape:"
// field, so the values are four tabs deep and no BlendShapeChannel may occur.
INSTANTIATE_TEST_SUITE_P(
    Records, KitFbxRigWrittenCases,
    ::testing::Values(
        WrittenCase{"ShapeEqualToItsBase7200",
                    eFbx7200,
                    BuildUnchangedShape,
                    {"Indexes: *1 {\n\t\t\ta: 0\n", "Vertices: *3 {\n\t\t\ta: 0,0,0\n"},
                    {"\t\tShape: "}},
        WrittenCase{"ShapeEqualToItsBase6100",
                    eFbx6100,
                    BuildUnchangedShape,
                    {"Shape: \"SameShape\" {", "Indexes: 0\n", "Vertices: 0,0,0\n"},
                    {}},
        WrittenCase{"OneMovedPoint6100", eFbx6100, BuildMovedShape, {"Indexes: 3\n", "Vertices: 0,1,0\n"}, {}},
        WrittenCase{"OneMovedPointInline7100",
                    eFbx7100,
                    BuildMovedShape,
                    {"Shape: \"LiftShape\" {", "Indexes: *1 {\n\t\t\t\ta: 3\n", "Vertices: *3 {\n\t\t\t\ta: 0,1,0\n"},
                    {"\"Shape\" {", "BlendShapeChannel"}},
        WrittenCase{"ShorterShapeWritesZeros",
                    eFbx7200,
                    BuildShorterShape,
                    {"Indexes: *1 {\n\t\t\ta: 0\n", "Vertices: *3 {\n\t\t\ta: 0,0,0\n"},
                    {"7,7,7"}},
        WrittenCase{"WeightedMap",
                    eFbx7200,
                    BuildWeightedMap,
                    {"SourceCount: 2\n", "DestinationCount: 6\n", "IndexMapping: 1,1,5,0.5\n"},
                    {"IndexMapping: 0"}},
        WrittenCase{"WeightedMap6100", eFbx6100, BuildWeightedMap, {"IndexMapping: 1,1,5,0.5\n"}, {}},
        WrittenCase{"SourcelessSelectionNode",
                    eFbx7200,
                    BuildLonelySelectionNode,
                    {"Node: \"Model::Lonely\"", "NbMembers: 1", "Member: \"SelectionNode::Lonely\""},
                    {"VertexIndexArray", "EdgeIndexArray", "PolygonIndexArray"}},
        WrittenCase{"Skin7100HasNoSkinningType",
                    eFbx7100,
                    BuildDualQuaternionSkin,
                    {"Link_DeformAcuracy: 50"},
                    {"SkinningType", "BlendWeights"}},
        WrittenCase{"DualQuaternionSkin7200",
                    eFbx7200,
                    BuildDualQuaternionSkin,
                    {"SkinningType: \"DualQuaternion\"", "Indexes: *3 {"},
                    {"BlendWeights"}},
        WrittenCase{"ClusterWithoutWeights7200",
                    eFbx7200,
                    BuildEmptyCluster,
                    {"\"Cluster\" {", "Mode: \"Additive\""},
                    {"Indexes", "Weights", "AssociateModel", "TransformParent"}},
        WrittenCase{"ClusterWithoutWeights6100",
                    eFbx6100,
                    BuildEmptyCluster,
                    {"Indexes: \n", "Weights: \n", "Transform: 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1\n"},
                    {}},
        WrittenCase{"Total1", eFbx7200, BuildTotal1Cluster, {"Mode: \"Total1\""}, {}},
        WrittenCase{"RestPoseWithTheRoot7200",
                    eFbx7200,
                    BuildRestPoseWithRoot,
                    {"Type: \"RestPose\"", "NbPoseNodes: 1", "Node: 0\n", "Local: 1"},
                    {}},
        WrittenCase{"RestPose6100",
                    eFbx6100,
                    BuildRestPoseWithRoot,
                    {"Type: \"RestPose\"", "Node: \"Model::", "Local: 1"},
                    {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Reading edited files ------------------------------------------------------------------------

class KitFbxRigReadCases : public KitFbxWriterTest {
protected:
  // The tests below import 6.1 files as well as 7 files, so the FBX 6 reader is initialised before
  // each of them, after the base fixture is ready.
  void SetUp() override {
    KitFbxWriterTest::SetUp();
    KFbxFbx6ReaderInitialize();
  }

  // The path is the same on each call, so a second call overwrites the first file; callers must
  // have read the earlier one by then. The checks are EXPECT and not ASSERT because GoogleTest's
  // fatal assertions need a function returning void.
  std::string Write6(KFbxScene* scene) {
    const std::string path = (mDir / "six.fbx").string();
    KFbx6Writer writer(mManager, nullptr, KFbx6Writer::eASCII, 0);
    EXPECT_TRUE(writer.OpenOutput(path.c_str()));
    EXPECT_TRUE(writer.WriteDocument(scene)) << writer.GetLastErrorText();
    EXPECT_TRUE(writer.CloseOutput());
    return path;
  }

  // The file with every match of pattern replaced, then read into a new scene.
  KFbxScene* ReadEdited(const std::string& path, const char* pattern, const char* replacement) {
    std::string text = kitfbx::ReadText(path);
    // The pattern is an ECMAScript regular expression: callers must escape literal stars and
    // braces, and "$1" in the replacement inserts the first captured group.
    const std::string edited = std::regex_replace(text, std::regex(pattern), replacement);
    // A pattern that matches nothing would import the unedited file, and the caller could then
    // pass without testing its edit.
    EXPECT_NE(edited, text) << pattern;
    const std::string editedPath = (mDir / "edited.fbx").string();
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the import opens it.
    std::ofstream(editedPath, std::ios::binary) << edited;
    std::string error;
    KFbxScene* read = kitfbx::ImportFile(mManager, editedPath, error);
    EXPECT_NE(read, nullptr) << error;
    // An empty scene in place of a failed read keeps the callers' checks simple.
    return read ? read : KFbxScene::Create(mManager, "failed");
  }

  // The attribute is cast without a type check, so the "Body" node must carry a mesh. A missing
  // node or attribute gives null, which callers assert on.
  static KFbxMesh* BodyMesh(KFbxScene* read) {
    KFbxNode* node = read->FindNode(KString("Body"));
    return node && node->GetNodeAttribute() ? static_cast<KFbxMesh*>(node->GetNodeAttribute()) : nullptr;
  }

  // Takes the first cluster in the scene's order. The index test relies on this being the one that
  // holds points 0 to 4.
  static KFbxCluster* FirstCluster(KFbxScene* read) {
    const KFbxClassHandle clusterClass = KFbxCluster::ClassId();
    return static_cast<KFbxCluster*>(read->GetSrcObject(&clusterClass, 0));
  }
};

TEST_F(KitFbxRigReadCases, LowerCaseTotal1GivesModeTwo) {
  KFbxScene* scene = KFbxScene::Create(mManager, "cases");
  BuildTotal1Cluster(scene);
  const std::string seven = WriteWith(scene, "seven.fbx", KFbx7Writer::eASCII, "");
  // Both files are written before the first pass of the loop, since the whole list is built first;
  // they need different names for that reason.
  for (const std::string& path : {seven, Write6(scene)}) {
    KFbxCluster* cluster = FirstCluster(ReadEdited(path, "\"Total1\"", "\"total1\""));
    ASSERT_NE(cluster, nullptr);
    EXPECT_EQ(cluster->GetLinkMode(), KFbxCluster::eTotal1);
  }
}

// The 6.1 reader is expected to split a shape name at the dot: "P.Q1" gives blend shape "P" and
// channel "Q1". "R" has no dot, so it names its channel whole and joins the same blend shape. The
// shapes keep their full names, while "CaseBlend" and the channel names C1 to C3 do not come back.
TEST_F(KitFbxRigReadCases, InlineShapesNamedPQ1PQ2RGiveBlendShapePWithThreeChannels) {
  KFbxScene* scene = KFbxScene::Create(mManager, "cases");
  KFbxMesh* mesh = CaseMesh(scene);
  KFbxShape* first = CaseShape(scene, mesh, "C1", "P.Q1");
  // The first call created the blend shape, so it is fetched through the shape's channel and
  // passed on; otherwise each shape would get a deformer of its own.
  KFbxBlendShape* blendShape = first->GetOwnerChannel()->GetOwnerBlendShape();
  CaseShape(scene, mesh, "C2", "P.Q2", blendShape);
  CaseShape(scene, mesh, "C3", "R", blendShape);
  KFbxScene* read = ReadEdited(Write6(scene), "CaseBody", "Body");
  KFbxMesh* readMesh = BodyMesh(read);
  ASSERT_NE(readMesh, nullptr);
  ASSERT_EQ(readMesh->GetDeformerCount(KFbxDeformer::eBlendShape), 1);
  auto* readBlend = static_cast<KFbxBlendShape*>(readMesh->GetDeformer(0, KFbxDeformer::eBlendShape));
  EXPECT_STREQ(readBlend->GetName(), "P");
  ASSERT_EQ(readBlend->GetChannelCount(), 3);
  const char* const channels[3] = {"Q1", "Q2", "R"};
  const char* const shapes[3] = {"P.Q1", "P.Q2", "R"};
  for (int i = 0; i < 3; ++i) {
    KFbxBlendShapeChannel* channel = readBlend->GetChannel(i);
    EXPECT_STREQ(channel->GetName(), channels[i]);
    ASSERT_EQ(channel->GetTargetShapeCount(), 1);
    EXPECT_STREQ(channel->GetTargetShape(0)->GetName(), shapes[i]);
    ASSERT_EQ(channel->GetFullWeightCount(), 1);
    EXPECT_EQ(channel->GetTargetShapeFullWeights()[0], 100.0);
  }
}

TEST_F(KitFbxRigReadCases, PoseNodeWithoutMatrixGetsTheIdentity) {
  kitfbx::RigTruth truth;
  KFbxScene* scene = kitfbx::MakeSkinRigScene(mManager, truth);
  const std::string path = WriteWith(scene, "rig.fbx", KFbx7Writer::eASCII, "");
  // Removes the matrix block from each pose node. The class [^}]* stops at the first closing
  // brace, so the match cannot run on into the next node.
  KFbxScene* read = ReadEdited(path, "Matrix: \\*16 \\{[^}]*\\}", "");
  ASSERT_EQ(read->GetPoseCount(), 1);
  auto* pose = static_cast<KFbxPose*>(read->GetPose(0));
  ASSERT_EQ(pose->GetCount(), 3);
  // In a flat 4x4 matrix the diagonal lies at 0, 5, 10 and 15, the multiples of 5, so those must
  // be 1 and the rest 0.
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 16; ++k)
      EXPECT_EQ(pose->GetMatrix(i).Data()[k], k % 5 == 0 ? 1.0 : 0.0) << i << " " << k;
}

TEST_F(KitFbxRigReadCases, PoseCountReadsNoMoreThanItSays) {
  kitfbx::RigTruth truth;
  KFbxScene* scene = kitfbx::MakeSkinRigScene(mManager, truth);
  for (const std::string& path : {WriteWith(scene, "rig.fbx", KFbx7Writer::eASCII, ""), Write6(scene)}) {
    // Only the count changes and all three pose nodes stay in the file, so the third has to be
    // ignored.
    KFbxScene* fewer = ReadEdited(path, "NbPoseNodes: 3", "NbPoseNodes: 2");
    ASSERT_EQ(fewer->GetPoseCount(), 1);
    EXPECT_EQ(static_cast<KFbxPose*>(fewer->GetPose(0))->GetCount(), 2);
    // A count beyond the fields present reads the fields there are.
    KFbxScene* more = ReadEdited(path, "NbPoseNodes: 3", "NbPoseNodes: 2000000000");
    ASSERT_EQ(more->GetPoseCount(), 1);
    EXPECT_EQ(static_cast<KFbxPose*>(more->GetPose(0))->GetCount(), 3);
  }
}

TEST_F(KitFbxRigReadCases, IndicesOutsideTheBaseGeometryAreDropped) {
  kitfbx::RigTruth truth;
  KFbxScene* scene = kitfbx::MakeSkinRigScene(mManager, truth);
  const std::string seven = WriteWith(scene, "rig.fbx", KFbx7Writer::eASCII, "");
  const std::string six = Write6(scene);
  // Cluster: index 4 of the hips becomes 99 (the cube has 8 points).
  for (const auto& [path, pattern, replacement] :
       {std::tuple<std::string, const char*, const char*>{seven, "a: 0,1,2,3,4\n", "a: 0,1,2,3,99\n"},
        {six, "Indexes: 0,1,2,3,4\n", "Indexes: 0,1,2,3,99\n"}}) {
    KFbxCluster* cluster = FirstCluster(ReadEdited(path, pattern, replacement));
    ASSERT_NE(cluster, nullptr);
    // The entry must go together with its weight. Five entries become four, and index 3 must still
    // have its own weight of 0.125, which shows that the remaining pairs have not shifted.
    ASSERT_EQ(cluster->GetControlPointIndexCount(), 4);
    EXPECT_EQ(cluster->GetControlPointIndices()[3], 3);
    EXPECT_EQ(cluster->GetControlPointWeights()[3], 0.125);
  }
  // Shape: the moved point names index 99; the shape stays equal to its base.
  for (const auto& [path, pattern, replacement] :
       {std::tuple<std::string, const char*, const char*>{seven, "Indexes: \\*1 \\{\\n\\t\\t\\ta: 3\\n",
                                                          "Indexes: *1 {\n\t\t\ta: 99\n"},
        {six, "Indexes: 3\n", "Indexes: 99\n"}}) {
    KFbxMesh* mesh = BodyMesh(ReadEdited(path, pattern, replacement));
    ASSERT_NE(mesh, nullptr);
    auto* blendShape = static_cast<KFbxBlendShape*>(mesh->GetDeformer(0, KFbxDeformer::eBlendShape));
    ASSERT_NE(blendShape, nullptr);
    KFbxShape* shape = blendShape->GetChannel(0)->GetTargetShape(0);
    // The file lists just one moved point, but the shape read back has all 8 points of the cube,
    // filled from the base.
    ASSERT_EQ(shape->ControlPointCount(), 8);
    for (int i = 0; i < 8; ++i)
      for (int c = 0; c < 3; ++c)
        EXPECT_EQ(shape->ControlPointData()[i][c], mesh->ControlPointData()[i][c]);
  }
}

TEST_F(KitFbxRigReadCases, ShapeNormalsComeBackAbsolute) {
  KFbxScene* scene = KFbxScene::Create(mManager, "cases");
  KFbxMesh* mesh = CaseMesh(scene);
  mesh->InitNormals(8);
  KFbxShape* shape = CaseShape(scene, mesh, "Lift", "LiftShape");
  shape->InitNormals(8);
  KFbxLayerElementArray* baseNormals = nullptr;
  KFbxLayerElementArray* shapeNormals = nullptr;
  ASSERT_TRUE(mesh->GetNormalValues(&baseNormals));
  ASSERT_TRUE(shape->GetNormalValues(&shapeNormals));
  for (int i = 0; i < 8; ++i) {
    const KFbxVector4 up(0, 0, 1, 0);
    baseNormals->SetAt(i, &up, 15);
    shapeNormals->SetAt(i, &up, 15);
  }
  // Normal 3 is the only one that differs from the base. Stored as an offset it is (0,0.6,0.8) -
  // (0,0,1) = (0,0.6,-0.2), the text looked for below; the reader has to add the base normal again
  // to return the tilted one.
  const KFbxVector4 tilted(0, 0.6, 0.8, 0);
  shapeNormals->SetAt(3, &tilted, 15);
  KFbxVector4 moved = mesh->ControlPointData()[3];
  moved[1] += 1.0;
  shape->SetControlPointAt(moved, 3);
  for (const std::string& path : {WriteWith(scene, "normals.fbx", KFbx7Writer::eASCII, ""), Write6(scene)}) {
    const std::string text = kitfbx::ReadText(path);
    // The version 7 file has the values on an "a:" line and the 6.1 file directly after
    // "Normals:", so either form will do.
    EXPECT_TRUE(text.find("a: 0,0.6,-0.2\n") != std::string::npos ||
                text.find("Normals: 0,0.6,-0.2\n") != std::string::npos)
        << text;
    KFbxMesh* readMesh = BodyMesh(ReadEdited(path, "CaseBody", "Body"));
    ASSERT_NE(readMesh, nullptr);
    auto* blendShape = static_cast<KFbxBlendShape*>(readMesh->GetDeformer(0, KFbxDeformer::eBlendShape));
    ASSERT_NE(blendShape, nullptr);
    KFbxShape* readShape = blendShape->GetChannel(0)->GetTargetShape(0);
    KFbxLayerElementArray* readNormals = nullptr;
    ASSERT_TRUE(readShape->GetNormalValues(&readNormals));
    ASSERT_EQ(readNormals->GetCount(), 8);
    for (int i = 0; i < 8; ++i) {
      const KFbxVector4 normal = readNormals->GetVector4Copy(i);
      const KFbxVector4 expected = i == 3 ? tilted : KFbxVector4(0, 0, 1, 0);
      // A tolerance is needed here because 1 + (-0.2) in floating point need not equal 0.8
      // exactly.
      for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(normal[c], expected[c], 1e-12) << i << " " << c;
    }
  }
}

TEST_F(KitFbxRigReadCases, BindingTableDescriptionGivenAbsolutelyIsWrittenRelative) {
  KFbxScene* scene = KFbxScene::Create(mManager, "cases");
  KFbxImplementation* implementation = KFbxImplementation::Create(scene, "Shader");
  KFbxBindingTable* table = implementation->AddNewTable("root", "shader");
  const KString absolute((mDir / "shaders" / "desc.xml").string().c_str());
  // Only the absolute path is set. The relative one is expected to be worked out from the folder
  // of the written file: mDir/shaders/desc.xml seen from mDir/six.fbx is shaders/desc.xml.
  table->DescAbsoluteURL.SetValue(&absolute, eKFbxString);
  const std::string text = kitfbx::ReadText(Write6(scene));
  EXPECT_NE(text.find("Property: \"DescRelativeURL\", \"KString\", \"\", \"shaders/desc.xml\""), std::string::npos)
      << text;
}

TEST_F(KitFbxRigReadCases, ConstraintOptionOffLeavesConstraintsOut) {
  kitfbx::RigTruth truth;
  KFbxScene* scene = kitfbx::MakeSkinRigScene(mManager, truth);
  KFbxIOSettings* settings = KFbxIOSettings::Create(mManager, "settings");
  ASSERT_TRUE(settings->SetBoolOption("Export|AdvOptGrp|Fbx|Constraint", false));
  ASSERT_TRUE(settings->SetBoolOption("Export|AdvOptGrp|Fbx|Character", true));
  const std::string seven = (mDir / "off7.fbx").string();
  const std::string six = (mDir / "off6.fbx").string();
  {
    KFbx7Writer writer(mManager, nullptr, KFbx7Writer::eASCII, 0);
    // The settings are handed over before the output is opened and the document written, so the
    // option is in force for the whole export.
    writer.SetIOSettings(settings);
    ASSERT_TRUE(writer.OpenOutput(seven.c_str()));
    ASSERT_TRUE(writer.WriteDocument(scene));
    ASSERT_TRUE(writer.CloseOutput());
  }
  {
    KFbx6Writer writer(mManager, nullptr, KFbx6Writer::eASCII, 0);
    writer.SetIOSettings(settings);
    ASSERT_TRUE(writer.OpenOutput(six.c_str()));
    ASSERT_TRUE(writer.WriteDocument(scene));
    ASSERT_TRUE(writer.CloseOutput());
  }
  for (const std::string& path : {seven, six}) {
    const std::string text = kitfbx::ReadText(path);
    EXPECT_EQ(text.find("\tConstraint: "), std::string::npos) << path;
    // Deformers must still be there, which shows that the option removes the constraints and not
    // the rig as a whole.
    EXPECT_NE(text.find("\tDeformer: "), std::string::npos) << path;
  }
  // With the option on, the 6.1 parent constraint carries its offsets.
  const std::string text = kitfbx::ReadText(Write6(scene));
  // Write6 passes no settings, so this also shows that constraints are written by default.
  EXPECT_NE(text.find("Constraint: \"Constraint::Pin\", \"Parent-Child\""), std::string::npos) << text;
  // The first three numbers are the rotation offset and the next three the translation offset, as
  // the next test reads them.
  EXPECT_NE(text.find("Offset: 10,20,30,1,2,3,0,0,0\n"), std::string::npos) << text;
}

TEST_F(KitFbxRigReadCases, Version101ParentConstraintTakesItsOffsetFields) {
  kitfbx::RigTruth truth;
  KFbxScene* scene = kitfbx::MakeSkinRigScene(mManager, truth);
  // Only the Offset field is edited, and the property block still says 10,20,30 and 1,2,3. Reading
  // 4,5,6 as rotation and 7,8,9 as translation therefore proves that the field wins in version
  // 101.
  KFbxScene* read = ReadEdited(Write6(scene), "Offset: 10,20,30,1,2,3,0,0,0", "Offset: 4,5,6,7,8,9,0,0,0");
  const KFbxClassHandle parentClass = KFbxConstraintParent::ClassId();
  ASSERT_EQ(read->GetSrcObjectCount(&parentClass), 1);
  auto* pin = static_cast<KFbxConstraintParent*>(read->GetSrcObject(&parentClass, 0));
  // Offsets are kept per source, so the source object is needed to ask for them.
  KFbxObject* hips = pin->GetSource(0);
  ASSERT_NE(hips, nullptr);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(pin->GetRotationOffset(hips)[k], 4.0 + k);
    EXPECT_EQ(pin->GetTranslationOffset(hips)[k], 7.0 + k);
  }
  // Version 100 keeps the property block's offsets.
  read =
      ReadEdited(Write6(scene), "Version: 101\\n(\\s*)Offset: 10,20,30,1,2,3", "Version: 100\n$1Offset: 4,5,6,7,8,9");
  ASSERT_EQ(read->GetSrcObjectCount(&parentClass), 1);
  pin = static_cast<KFbxConstraintParent*>(read->GetSrcObject(&parentClass, 0));
  hips = pin->GetSource(0);
  ASSERT_NE(hips, nullptr);
  // The edited field says 4 to 9 again, but the expected values are the rig's own, rotation
  // 10,20,30 and translation 1,2,3, so the field must have been ignored.
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(pin->GetRotationOffset(hips)[k], 10.0 * (k + 1));
    EXPECT_EQ(pin->GetTranslationOffset(hips)[k], 1.0 + k);
  }
}

// The parent constraint's FBX 7 records: its parent is an object-to-property
// ("OP") source, its child the destination of a property-to-object ("PO")
// record that names the property between the two ids.
TEST_F(KitFbxRigReadCases, ParentConstraintConnectionRecordsOf7200) {
  kitfbx::RigTruth truth;
  KFbxScene* scene = kitfbx::MakeSkinRigScene(mManager, truth);
  const std::string text = kitfbx::ReadText(WriteWith(scene, "pin.fbx", KFbx7Writer::eASCII, ""));
  // The matches hold iterators into text, so text must outlive them and stay unchanged. The ids
  // are taken from the file because the records below refer to objects by number.
  std::smatch pin, body, hips;
  ASSERT_TRUE(std::regex_search(text, pin, std::regex("Constraint: (\\d+), \"Constraint::Pin\"")));
  ASSERT_TRUE(std::regex_search(text, body, std::regex("Model: (\\d+), \"Model::Body\"")));
  ASSERT_TRUE(std::regex_search(text, hips, std::regex("Model: (\\d+), \"Model::Hips\"")));
  // The comment line with the two names must stand directly above its record. In a "PO" record the
  // property name comes between the ids, after its owner.
  EXPECT_NE(text.find(";Constraint::Pin, Model::Body\n\tC: \"PO\"," + pin.str(1) + ", \"Constrained object (Child)\"," +
                      body.str(1) + "\n"),
            std::string::npos)
      << text;
  // In an "OP" record the source id comes first and the property name last, after the id of the
  // constraint that owns it.
  EXPECT_NE(text.find(";Model::Hips, Constraint::Pin\n\tC: \"OP\"," + hips.str(1) + "," + pin.str(1) +
                      ", \"Source (Parent)\"\n"),
            std::string::npos)
      << text;
}

}  // namespace
