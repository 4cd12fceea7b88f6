// The DXF writer: the cube scene's text (triangulated and not, a red
// material, a hidden node, two levels), read back by ezdxf (clean audit, the
// same faces), assimp and the kit's reader; an empty scene; large meshes
// split into several POLYLINEs.
#include "interchange/base/logs/KFbxNoticeLog.h"
#include "interchange/formats/dxf/KFbxDxfReader.h"
#include "interchange/formats/dxf/KFbxDxfWriter.h"
#include "interchange/formats/obj/tests/ObjWriterFixture.h"
#include "interchange/io/tests/KitToolRunner.h"
#include "interchange/geometry/KFbxNurbsSurface.h"
#include "interchange/scene/nodes/KFbxNode.h"

#include <cmath>
#include <map>

namespace {

using namespace objtest;

// Each test builds a small scene in the fixture, writes it to the temporary folder and compares
// the exact text of the result, then in some tests reads the file back by other means. Write runs
// one fresh writer through settings, open, write and close, and leaves the path in mPath and the
// whole text in mText. Records and the text searches work on mText, so they describe the latest
// successful open only. Tests that need the writer's messages or error codes drive a writer
// themselves, because the one inside Write is gone when it returns.
class KFbxDxfWriterTest : public WriterFixture {
protected:
  // Returns the result of WriteDocument, or false when the file can't be opened. In that last case
  // mPath already names the new file, while mText still holds the text of the write before.
  bool Write(const std::string& name, bool triangulate) {
    mSettings->SetBoolOption("Export|AdvOptGrp|Dxf|Triangulate", triangulate);
    KFbxDxfWriter writer(mManager, nullptr, 0);
    writer.SetIOSettings(mSettings);
    mPath = mDir / name;
    if (!writer.OpenOutput(mPath.c_str())) return false;
    const bool written = writer.WriteDocument(mScene);
    // The result is kept in a local so that the output is closed after success and failure alike,
    // and before the file is read. A missing file gives an empty mText, which makes later searches
    // fail plainly.
    writer.CloseOutput();
    mText = fs::exists(mPath) ? ReadText(mPath) : std::string();
    return written;
  }
  // root > "Group" (moved) > "Cube" (red) and "Hidden" (red, invisible).
  void BuildCubes() {
    KFbxNode* group = KFbxNode::Create(mScene, "Group");
    mScene->GetRootNode()->AddChild(group);
    SetVector(group->LclTranslation, 10, 0, 0);
    KFbxSurfacePhong* red = MakePhong(mScene, "Red", 1, 0, 0);
    AddMeshNode(mScene, group, "Cube", MakeCube(mScene))->AddMaterial(red);
    KFbxNode* hidden = AddMeshNode(mScene, group, "Hidden", MakeCube(mScene));
    // This adds to the group's move: the cube corner (1, 1, 1) must come out at (11, 6, 1), which
    // no other corner of either cube reaches. One search for that point thus proves that both
    // transforms were applied.
    SetVector(hidden->LclTranslation, 0, 5, 0);
    hidden->AddMaterial(red);
    hidden->SetVisibility(false);
  }
  // The text of the entity records: one string per "  0" record.
  std::vector<std::string> Records() const {
    std::vector<std::string> records;
    std::istringstream in(mText);
    std::string code, value;
    // The text is read two lines at a time, a group code and its value, so one stray line would
    // shift all pairs after it. A pair "  0", "VERTEX" opens the record "  0|VERTEX;" and "  8",
    // "Cube" appends "  8|Cube;". Pairs before the first "  0" are dropped.
    while (std::getline(in, code) && std::getline(in, value)) {
      if (code == "  0") records.emplace_back();
      if (!records.empty()) records.back() += code + "|" + value + ";";
    }
    return records;
  }

  fs::path mPath;
  std::string mText;
};

TEST_F(KFbxDxfWriterTest, CubeTextTriangulatedAndNot) {
  BuildCubes();
  for (bool triangulate : {false, true}) {
    SCOPED_TRACE(triangulate);
    ASSERT_TRUE(Write(triangulate ? "tri.dxf" : "quad.dxf", triangulate));
    // Layers: the count is every descendant of the root; a layer per mesh.
    EXPECT_NE(mText.find("  0\nTABLE\n  2\nLAYER\n 70\n   3\n"), std::string::npos);
    // Red gives colour 1. The searches include the padding of codes and values and the closing
    // line break, so that 1 can't match the start of 12.
    EXPECT_NE(mText.find("  0\nLAYER\n  2\nCube\n 70\n   0\n 62\n   1\n  6\nCONTINUOUS\n"), std::string::npos);
    // The invisible node keeps the colour number of its material but with a minus sign, the DXF
    // way of switching a layer off.
    EXPECT_NE(mText.find("  0\nLAYER\n  2\nHidden\n 70\n   0\n 62\n   -1\n  6\nCONTINUOUS\n"), std::string::npos);
    // The group has no mesh, so it gets no layer of its own although it is included in the count
    // of 3.
    EXPECT_EQ(mText.find("  2\nGroup\n"), std::string::npos);
    // Groups 71 and 72 of the header hold the vertex and face counts. The 8 corners stay shared in
    // both modes; triangulation changes just the faces, from 6 to 12.
    EXPECT_NE(mText.find("  0\nPOLYLINE\n  8\nCube\n 62\n   1\n 66\n   1\n 10\n0.0\n 20\n0.0\n 30\n0.0\n 70\n   64\n"
                         " 71\n   8\n 72\n   " +
                         std::string(triangulate ? "12" : "6") + "\n"),
              std::string::npos);
    int faces = 0, quads = 0;
    for (const std::string& record : Records()) {
      // A polyface mesh stores positions and faces both as VERTEX records. The flag value 128 on
      // its own picks out the faces.
      if (record.find("  0|VERTEX;") != 0 || record.find(" 70|   128;") == std::string::npos) continue;
      ++faces;
      // Group 74 is the fourth corner, so its presence tells a quad from a triangle.
      if (record.find(" 74|") != std::string::npos) ++quads;
      EXPECT_NE(record.find(" 62|   1;"), std::string::npos);
    }
    // Both cubes count, the hidden one too: 2 times 12 triangles, or 2 times 6 quads.
    EXPECT_EQ(faces, triangulate ? 24 : 12);
    EXPECT_EQ(quads, triangulate ? 0 : 12);
    // World coordinates: the group's move and the hidden cube's own.
    EXPECT_NE(mText.find(" 10\n11.000000\n 20\n6.000000\n 30\n1.000000\n"), std::string::npos);
    // The first quad 0 3 2 1 is listed backwards, 1-based: 2 3 4 1.
    if (!triangulate) {
      EXPECT_NE(mText.find(" 71\n   2\n 72\n   3\n 73\n   4\n 74\n   1\n"), std::string::npos);
    }
  }
}

TEST_F(KFbxDxfWriterTest, TriangleCornersBackwardsAndNoColourWithoutMaterial) {
  KFbxMesh* mesh = KFbxMesh::Create(mScene, "");
  mesh->InitControlPoints(3);
  // The points (0, 0), (1, 1) and (2, 4) lie on a curve, so the triangle has an area.
  for (int i = 0; i < 3; ++i)
    mesh->SetControlPointAt(KFbxVector4(i, i * i, 0, 1), i);
  mesh->BeginPolygon();
  for (int i = 0; i < 3; ++i)
    mesh->AddPolygon(i);
  AddMeshNode(mScene, mScene->GetRootNode(), "Tri", mesh);
  ASSERT_TRUE(Write("tri.dxf", false));
  // SEQEND right after group 73 shows that the face has neither a fourth corner nor a colour.
  EXPECT_NE(mText.find(" 70\n   128\n 71\n   3\n 72\n   2\n 73\n   1\n  0\nSEQEND\n"), std::string::npos);
  // The first group 62 must start exactly where the layer's name and flags end: the right side is
  // the position of the layer record plus the length of the text before its colour.
  EXPECT_EQ(mText.find(" 62\n   "),
            mText.find("  0\nLAYER\n") + std::string("  0\nLAYER\n  2\nTri\n 70\n   0\n").size());
  // Only the layer carries a colour (black, 250), no entity does.
  EXPECT_EQ(Lines(mText, " 62").size(), 1u);
}

TEST_F(KFbxDxfWriterTest, EmptySceneAndPolygonsOverFourCorners) {
  ASSERT_TRUE(Write("empty.dxf", true));
  // Without meshes the TABLES section stays empty, with no layer table in it, but all three
  // sections and the EOF record are still there.
  EXPECT_NE(mText.find("  0\nSECTION\n  2\nTABLES\n  0\nENDSEC\n  0\nSECTION\n  2\nBLOCKS\n  0\nENDSEC\n"
                       "  0\nSECTION\n  2\nENTITIES\n  0\nENDSEC\n  0\nEOF\n"),
            std::string::npos);
  // A hexagon with Triangulate off: four fanned triangles, group 72 is 4.
  KFbxMesh* mesh = KFbxMesh::Create(mScene, "");
  mesh->InitControlPoints(6);
  for (int i = 0; i < 6; ++i)
    mesh->SetControlPointAt(KFbxVector4(std::cos(i * M_PI / 3), std::sin(i * M_PI / 3), 0, 1), i);
  mesh->BeginPolygon();
  for (int i = 0; i < 6; ++i)
    mesh->AddPolygon(i);
  AddMeshNode(mScene, mScene->GetRootNode(), "Hex", mesh);
  ASSERT_TRUE(Write("hex.dxf", false));
  // Six corners fan into 6 - 2 = 4 triangles around corner 0, and all six vertices are kept.
  EXPECT_NE(mText.find(" 71\n   6\n 72\n   4\n"), std::string::npos);
  // The first triangle of the fan, 0 1 2, becomes 3 2 1 when reversed and counted from 1. The last
  // one, 0 4 5, becomes 6 5 1 in the next check.
  EXPECT_NE(mText.find(" 71\n   3\n 72\n   2\n 73\n   1\n"), std::string::npos);
  EXPECT_NE(mText.find(" 71\n   6\n 72\n   5\n 73\n   1\n"), std::string::npos);
}

// A NURBS surface is not written: the message text and, when the manager has
// a notice log, its "Unsupported NURBS" kind name the node; the mesh beside
// it is written.
TEST_F(KFbxDxfWriterTest, NurbsSurfacesAreNamedInTheNoticeLog) {
  AddMeshNode(mScene, mScene->GetRootNode(), "Cube", MakeCube(mScene));
  for (const char* name : {"Hull", "Wing"}) {
    KFbxNode* node = KFbxNode::Create(mScene, name);
    node->SetNodeAttribute(KFbxNurbsSurface::Create(mScene, ""));
    mScene->GetRootNode()->AddChild(node);
  }
  // The log is created before the writer runs, since notices are gathered during WriteDocument. It
  // belongs to the manager and is destroyed through it at the end of the test.
  KFbxNoticeLog* log = KFbxNoticeLog::Create(mManager, nullptr, "");
  ASSERT_NE(log, nullptr);
  KFbxDxfWriter writer(mManager, nullptr, 0);
  writer.SetIOSettings(mSettings);
  mPath = mDir / "nurbs.dxf";
  ASSERT_TRUE(writer.OpenOutput(mPath.c_str()));
  ASSERT_TRUE(writer.WriteDocument(mScene));
  const std::string messages = writer.GetMessageText().Text();
  writer.CloseOutput();
  mText = ReadText(mPath);
  // The one POLYLINE is the cube's; neither surface leaves an entity behind.
  EXPECT_EQ(Lines(mText, "POLYLINE").size(), 1u);
  EXPECT_NE(messages.find("will not be exported: Hull"), std::string::npos) << messages;
  KFbxNoticeKind* kind = log->FindKind(9);
  ASSERT_NE(kind, nullptr);
  EXPECT_STREQ(kind->title.Text(), "Unsupported NURBS");
  // Finding the text at position 0 with rfind is a test for a prefix, so whatever follows that
  // sentence in the description is left open.
  EXPECT_EQ(std::string(kind->description.Text()).rfind("The FBX plug-in does not support NURBS in DXF format.", 0),
            0u);
  // Both surfaces share one kind, with one detail per node in the order of the scene.
  ASSERT_EQ(kind->details.size(), 2u);
  EXPECT_STREQ(kind->details[0].Text(), "Hull");
  EXPECT_STREQ(kind->details[1].Text(), "Wing");
  KFbxNoticeLog::Destroy(mManager);
}

TEST_F(KFbxDxfWriterTest, LargeMeshesAreSplitIntoPolylines) {
  // 15,000 separate triangles: 45,000 control points.
  const int triangles = 15000;
  KFbxMesh* mesh = KFbxMesh::Create(mScene, "");
  mesh->InitControlPoints(3 * triangles);
  // Triangle t has the corners (t, 0), (t + 1, 0) and (t, 1). Neighbours touch at a position but
  // use control points of their own, so the indices really run up to 44,999.
  for (int t = 0; t < triangles; ++t) {
    for (int k = 0; k < 3; ++k)
      mesh->SetControlPointAt(KFbxVector4(t + (k == 1), (k == 2), 0, 1), 3 * t + k);
    mesh->BeginPolygon();
    for (int k = 0; k < 3; ++k)
      mesh->AddPolygon(3 * t + k);
  }
  AddMeshNode(mScene, mScene->GetRootNode(), "Big", mesh);
  ASSERT_TRUE(Write("big.dxf", true));
  int polylines = 0, highest = 0;
  std::istringstream in(mText);
  std::string code, value;
  while (std::getline(in, code) && std::getline(in, value)) {
    if (code == "  0" && value == "POLYLINE") ++polylines;
    // These codes carry the counts in a POLYLINE header as well as the corners of a face, so the
    // limit is checked for both.
    if (code == " 71" || code == " 72" || code == " 73") highest = std::max(highest, std::stoi(value));
  }
  // Two pieces are enough only if each can hold at least 22,500 of the 45,000 points.
  EXPECT_EQ(polylines, 2);
  EXPECT_LE(highest, KFbxDxfWriter::kMaxPolyfaceIndex);
  // The kit's reader gets every triangle back.
  KFbxScene* back = KFbxScene::Create(mManager, "back");
  KFbxDxfReader reader(mManager, 0);
  ASSERT_TRUE(reader.OpenFileByName(mPath.c_str()));
  ASSERT_TRUE(reader.ReadDocument(back));
  KFbxNode* root = back->GetRootNode()->GetChild(0);
  // Both POLYLINEs lie on the layer "Big", and the reader joins them into a single mesh node.
  ASSERT_EQ(root->GetChildCount(), 1);
  EXPECT_EQ(static_cast<KFbxMesh*>(root->GetChild(0)->GetNodeAttribute())->GetPolygonCount(), triangles);
}

TEST_F(KFbxDxfWriterTest, FailuresReportTheirCodeAndLeaveNoFile) {
  KFbxDxfWriter writer(mManager, nullptr, 0);
  // The null document is reported before the missing output: no file is open here either, yet the
  // code is the one for the document.
  EXPECT_FALSE(writer.WriteDocument(nullptr));
  EXPECT_EQ(writer.GetLastErrorID(), KFbxWriter::eInvalidDocumentHandle);
  EXPECT_FALSE(writer.WriteDocument(mScene));
  EXPECT_EQ(writer.GetLastErrorID(), KFbxWriter::eFileNotOpened);
  EXPECT_FALSE(writer.OpenOutput((mDir / "missing" / "x.dxf").c_str()));
  EXPECT_EQ(writer.GetLastErrorID(), KFbxWriter::eFileNotOpened);
  ASSERT_TRUE(writer.OpenOutput((mDir / "doc.dxf").c_str()));
  // A plain document opens the output successfully but is refused because it is not a scene.
  EXPECT_FALSE(writer.WriteDocument(KFbxDocument::Create(mManager, "doc")));
  EXPECT_EQ(writer.GetLastErrorID(), KFbxWriter::eDocumentNotSupported);
  writer.CloseOutput();
  // Neither the refused document nor the failed open has left anything, not even the folder
  // "missing".
  EXPECT_TRUE(fs::is_empty(mDir));
  // The folder disappears under the write: no file, code eFileCorrupted.
  BuildCubes();
  fs::create_directories(mDir / "gone");
  ASSERT_TRUE(writer.OpenOutput((mDir / "gone" / "x.dxf").c_str()));
  // Removing the folder after a successful open moves the failure into WriteDocument, which must
  // report it and not recreate the folder.
  fs::remove_all(mDir / "gone");
  EXPECT_FALSE(writer.WriteDocument(mScene));
  EXPECT_EQ(writer.GetLastErrorID(), KFbxWriter::eFileCorrupted);
  EXPECT_FALSE(fs::exists(mDir / "gone"));
}

// Layer names are the scene's names made valid and unique: two nodes of one
// name get a layer each, and a name with a line break stays one line.
TEST_F(KFbxDxfWriterTest, LayersAreRenamedValidAndUnique) {
  AddMeshNode(mScene, mScene->GetRootNode(), "Box", MakeCube(mScene));
  AddMeshNode(mScene, mScene->GetRootNode(), "Box", MakeCube(mScene));
  // A raw line break in a layer name would split the value over two lines and upset the code and
  // value pairs of the rest of the file. The space and the break each become an underscore.
  AddMeshNode(mScene, mScene->GetRootNode(), "Left arm\nupper", MakeCube(mScene));
  ASSERT_TRUE(Write("names.dxf", true));
  const std::vector<std::string> expected{"Box", "Box_ncl1_1", "Left_arm_upper"};
  std::vector<std::string> layers;
  // The prefix "  0|LAYER;  2|" is 14 characters long, so the name runs from there to the next
  // semicolon. The table header, "  0|TABLE;  2|LAYER;", doesn't match.
  for (const std::string& record : Records())
    if (record.find("  0|LAYER;  2|") == 0) layers.push_back(record.substr(14, record.find(';', 14) - 14));
  EXPECT_EQ(layers, expected);
  // The kit's reader makes a node of each layer.
  KFbxScene* back = KFbxScene::Create(mManager, "back");
  KFbxDxfReader reader(mManager, 0);
  ASSERT_TRUE(reader.OpenFileByName(mPath.c_str()));
  ASSERT_TRUE(reader.ReadDocument(back));
  KFbxNode* root = back->GetRootNode()->GetChild(0);
  ASSERT_EQ(root->GetChildCount(), 3);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(root->GetChild(i)->GetName(), expected[size_t(i)]);
  std::string output;
  // The ezdxf part runs only where Python can import the module; elsewhere the test ends with the
  // checks above.
  if (kittool::RunTool(DN_PYTHON3 " -c 'import ezdxf'", output)) {
    ASSERT_TRUE(kittool::RunTool(std::string(DN_PYTHON3 " ") + DN_SOURCE_DIR +
                                     "/interchange/formats/dxf/tests/data/check_drawing.py '" + mPath.string() + "'",
                                 output))
        << output;
    EXPECT_EQ(output.substr(0, output.find('\n')), "audit 0 0") << output;
    // None of these meshes has a material, hence colour 250. The line breaks around the text make
    // it match a whole line, so "Box" can't be found inside another layer's name.
    for (const std::string& name : expected)
      EXPECT_NE(output.find("\nlayer " + name + " 250\n"), std::string::npos) << output;
  }
}

// ezdxf, assimp and the kit's reader on the cube scene.
TEST_F(KFbxDxfWriterTest, OutsideReadersAndTheKitReaderAgree) {
  BuildCubes();
  for (bool triangulate : {false, true}) {
    SCOPED_TRACE(triangulate);
    ASSERT_TRUE(Write(triangulate ? "tri.dxf" : "quad.dxf", triangulate));
    // Our faces in world coordinates, keyed by layer, in file order.
    std::multimap<std::string, std::string> ours;
    KFbxScene* back = KFbxScene::Create(mManager, "back");
    KFbxDxfReader reader(mManager, 0);
    mSettings->SetBoolOption("Import|AdvOptGrp|Dxf|ReferenceNode", true);
    reader.SetIOSettings(mSettings);
    ASSERT_TRUE(reader.OpenFileByName(mPath.c_str()));
    ASSERT_TRUE(reader.ReadDocument(back));
    KFbxNode* fbxRoot = back->GetRootNode()->GetChild(0);
    ASSERT_EQ(fbxRoot->GetChildCount(), 2);
    for (int n = 0; n < fbxRoot->GetChildCount(); ++n) {
      KFbxNode* node = fbxRoot->GetChild(n);
      KFbxMesh* mesh = static_cast<KFbxMesh*>(node->GetNodeAttribute());
      // The file holds world coordinates, so the points read back are taken through the node's
      // global transform before they are compared.
      const KFbxAffineMat44 global = node->EvaluateGlobalTransform();
      EXPECT_EQ(mesh->GetPolygonCount(), triangulate ? 12 : 6);
      for (int p = 0; p < mesh->GetPolygonCount(); ++p) {
        std::string face;
        // Corners are walked from last to first to give the order in which the file lists them,
        // which is what the script prints.
        for (int k = mesh->PolygonSize(p) - 1; k >= 0; --k) {
          const KFbxVector4 v = global.MultiplyVector(mesh->GetControlPoints()[mesh->PolygonVertexAt(p, k)]);
          char text[100];
          // Rounding can turn a value such as -1e-9 into minus zero, which would print as
          // "-0.000000" and differ from "0.000000". Adding 0.0 makes it plain zero.
          auto fixed = [](double x) { return std::round(x * 1e6) / 1e6 + 0.0; };
          std::snprintf(text, sizeof text, "%s%.6f %.6f %.6f", face.empty() ? "" : " ", fixed(v[0]), fixed(v[1]),
                        fixed(v[2]));
          face += text;
        }
        ours.emplace(node->GetName(), face);
      }
    }
    EXPECT_EQ(std::string(fbxRoot->GetChild(1)->GetName()), "Hidden");
    // Visibility survives the round trip through the negative layer colour.
    EXPECT_FALSE(fbxRoot->GetChild(1)->GetVisibility());

    std::string output;
    if (kittool::RunTool(DN_PYTHON3 " -c 'import ezdxf'", output)) {
      ASSERT_TRUE(kittool::RunTool(std::string(DN_PYTHON3 " ") + DN_SOURCE_DIR +
                                       "/interchange/formats/dxf/tests/data/check_drawing.py '" + mPath.string() + "'",
                                   output))
          << output;
      EXPECT_EQ(output.substr(0, output.find('\n')), "audit 0 0") << output;
      EXPECT_NE(output.find("layer Hidden -1\n"), std::string::npos) << output;
      std::multimap<std::string, std::string> theirs;
      for (const std::string& line : Lines(output, "face ")) {
        // A line reads "face Cube|" and then the coordinates. The layer name starts at 5, after
        // "face ", and ends at the bar: with the bar at 9 it is 4 characters long.
        const size_t bar = line.find('|');
        theirs.emplace(line.substr(5, bar - 5), line.substr(bar + 1));
      }
      // Equal keys in a multimap keep their order of insertion, so this compares the faces of each
      // layer in sequence and not merely as a set.
      EXPECT_EQ(theirs, ours);
    }
    // This check also depends on the tool being installed. The total of 24 includes the hidden
    // cube.
    if (fs::exists(kittool::kAssimp)) {
      ASSERT_TRUE(kittool::RunTool(std::string(kittool::kAssimp) + " info '" + mPath.string() + "'", output)) << output;
      // assimp makes triangles of the quads itself; both files give 12 a cube.
      EXPECT_EQ(kittool::ReportCount(output, "Faces:"), 24) << output;
    }
  }
}

}  // namespace
