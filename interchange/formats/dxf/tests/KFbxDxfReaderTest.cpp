// The DXF reader: drawings written by ezdxf (R12 and R2010) read by layer, by
// entity and by block, with the world coordinates of every face checked
// against ezdxf's; small hand-written drawings for the edge cases; the colour
// table; hostile input.
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/formats/dxf/KFbxDxfColours.h"
#include "interchange/formats/dxf/KFbxDxfReader.h"
#include "interchange/geometry/KFbxLayer.h"
#include "interchange/geometry/KFbxLayerElement.h"
#include "interchange/geometry/KFbxMesh.h"
#include "interchange/io/KFbxIOFormatRegistry.h"
#include "interchange/io/KFbxIOSettings.h"
#include "interchange/io/tests/KitToolRunner.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/materials/KFbxSurfaceMaterial.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The interpreter that the build passes in. Tests that need it first try to import ezdxf and skip
// when that fails.
constexpr const char* kDxfPython = DN_PYTHON3;

// Serves both sides of a comparison. For faces listed by ezdxf, node holds the layer or block
// name; for faces read, it is the name of the node that carries the mesh.
struct DxfFace {
  std::string node;
  std::vector<KFbxVector4> corners;  // world coordinates, in file order
};

// Gives each test its own manager, settings and temporary folder. Tests create scenes freely and
// do not destroy them one by one; TearDown releases the manager at the end.
class KFbxDxfReaderTest : public ::testing::Test {
protected:
  void SetUp() override {
    mManager = KFbxKitManager::Create();
    std::string pattern = (fs::temp_directory_path() / "dxfreader-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern holds the real folder name only after
    // this call and mDir has to be set from it afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    mDir = pattern;
    mSettings = KFbxIOSettings::Create(mManager, "settings");
    mManager->GetIOFormatRegistry()->FillReaderIOSettings(mSettings);
  }
  void TearDown() override {
    mManager->Destroy();
    std::error_code error;
    // The overload with an error code does not throw, so a leftover file cannot turn a passed test
    // into a failed one.
    fs::remove_all(mDir, error);
  }
  // Reads a file into a new scene. All three options are set on each call, so none carries over
  // from an earlier read. Without ok a failed read fails the test; with it the result is handed
  // back for the caller to judge. mWarnings is replaced each time.
  KFbxScene* Read(const fs::path& path, int derivation = 0, bool weld = true, bool reference = true,
                  bool* ok = nullptr) {
    mSettings->SetEnumIndex("Import|AdvOptGrp|Dxf|ObjectDerivation", derivation);
    mSettings->SetBoolOption("Import|AdvOptGrp|Dxf|WeldVertices", weld);
    mSettings->SetBoolOption("Import|AdvOptGrp|Dxf|ReferenceNode", reference);
    KFbxScene* scene = KFbxScene::Create(mManager, "");
    KFbxDxfReader reader(mManager, 0);
    reader.SetIOSettings(mSettings);
    EXPECT_TRUE(reader.OpenFileByName(path.c_str()));
    const bool read = reader.ReadDocument(scene);
    if (ok)
      *ok = read;
    else
      EXPECT_TRUE(read);
    KString warnings;
    reader.GetWarningText(warnings);
    mWarnings = warnings.Text();
    return scene;
  }
  // Turns the reference node off, so the nodes made by the reader sit directly under the scene's
  // root, unlike those of a plain Read. The counter gives each text its own file, and binary mode
  // keeps its line ends as given.
  KFbxScene* ReadText(const std::string& text, int derivation = 0, bool* ok = nullptr) {
    const fs::path path = mDir / ("text" + std::to_string(mTexts++) + ".dxf");
    std::ofstream(path, std::ios::binary) << text;
    return Read(path, derivation, true, false, ok);
  }
  // Every polygon of every mesh node, corners in world coordinates and in
  // the file's order (the reader reverses them).
  static void Faces(KFbxNode* node, std::vector<DxfFace>& faces) {
    KFbxNodeAttribute* attribute = node->GetNodeAttribute();
    if (attribute && attribute->GetAttributeType() == eKFbxMesh) {
      KFbxMesh* mesh = static_cast<KFbxMesh*>(attribute);
      // World coordinates make faces comparable between derivations, which build different node
      // trees from the same drawing.
      const KFbxAffineMat44 global = node->EvaluateGlobalTransform();
      for (int p = 0; p < mesh->GetPolygonCount(); ++p) {
        DxfFace face{node->GetName(), {}};
        for (int k = mesh->PolygonSize(p) - 1; k >= 0; --k)
          face.corners.push_back(global.MultiplyVector(mesh->GetControlPoints()[mesh->PolygonVertexAt(p, k)]));
        faces.push_back(face);
      }
    }
    for (int i = 0; i < node->GetChildCount(); ++i)
      Faces(node->GetChild(i), faces);
  }
  static std::vector<std::string> ChildNames(KFbxNode* node) {
    std::vector<std::string> names;
    for (int i = 0; i < node->GetChildCount(); ++i)
      names.push_back(node->GetChild(i)->GetName());
    return names;
  }
  // Casts without looking at the attribute type, so the node passed must carry a mesh.
  static KFbxMesh* MeshOf(KFbxNode* node) { return static_cast<KFbxMesh*>(node->GetNodeAttribute()); }

  KFbxKitManager* mManager = nullptr;
  KFbxIOSettings* mSettings = nullptr;
  fs::path mDir;
  std::string mWarnings;
  int mTexts = 0;
};

// ---- Drawings of ezdxf ----------------------------------------------------------

TEST_F(KFbxDxfReaderTest, EzdxfDrawingsByLayerEntityAndBlock) {
  std::string output;
  if (!kittool::RunTool(std::string(kDxfPython) + " -c 'import ezdxf'", output)) GTEST_SKIP() << "no ezdxf";
  // The same seven faces are expected of both versions, so a difference in how each file stores
  // them must not show in the scene.
  for (const char* version : {"R12", "R2010"}) {
    SCOPED_TRACE(version);
    const fs::path folder = mDir / version;
    fs::create_directories(folder);
    ASSERT_TRUE(kittool::RunTool(
        std::string(kDxfPython) + " " + DN_TEST_DATA_DIR + "/make_drawings.py '" + folder.string() + "' " + version,
        output))
        << output;
    // ezdxf's faces: layer (or block) and world corners.
    std::vector<DxfFace> expected;
    std::ifstream in(folder / "faces.txt");
    // A line is a name, a bar and then coordinates in threes: "Roof|0 0 0 1 0 0 1 1 0" gives a
    // face of three corners named Roof. The name may hold blanks, which is why it is cut at the
    // bar and not read as a word.
    for (std::string line; std::getline(in, line);) {
      const size_t bar = line.find('|');
      DxfFace face{line.substr(0, bar), {}};
      std::istringstream numbers(line.substr(bar + 1));
      // Stops at the first incomplete triple, so trailing blanks add no corner.
      for (double x, y, z; numbers >> x >> y >> z;)
        face.corners.emplace_back(x, y, z, 0);
      expected.push_back(face);
    }
    ASSERT_EQ(expected.size(), 7u);

    // The three ways to derive nodes, with the child names each must give, in order: 0 by layer, 1
    // by entity, 2 by block. By entity, the first 3DFACE keeps the bare name and later ones get 1,
    // 2 and 3.
    const struct {
      int derivation;
      std::vector<std::string> nodes;
    } derivations[] = {
        {0, {"Chair", "Roof", "Wall A", "Wall B", "White"}},
        {1, {"3DFACE", "3DFACE1", "3DFACE2", "3DFACE3", "POLYLINE", "Chair"}},
        {2, {"Chair", "ENTITIES"}},
    };
    for (const auto& d : derivations) {
      SCOPED_TRACE(d.derivation);
      KFbxScene* scene = Read(folder / "drawing.dxf", d.derivation);
      KFbxNode* root = scene->GetRootNode();
      // The reference node is on here, so everything read hangs below one node instead of the root
      // itself.
      ASSERT_EQ(ChildNames(root), std::vector<std::string>{"Fbx_Root"});
      KFbxNode* fbxRoot = root->GetChild(0);
      EXPECT_EQ(ChildNames(fbxRoot), d.nodes);
      std::vector<DxfFace> faces;
      Faces(fbxRoot, faces);
      ASSERT_EQ(faces.size(), expected.size());
      // Looks up each expected face among all those read, since the order of faces differs between
      // derivations. Together with the equal counts this catches both lost and extra faces.
      for (const DxfFace& want : expected) {
        bool found = false;
        for (const DxfFace& got : faces) {
          if (got.corners.size() != want.corners.size()) continue;
          bool same = true;
          // Corners are compared position by position, so a face that starts at another corner or
          // winds the other way does not match.
          for (size_t k = 0; k < want.corners.size() && same; ++k)
            for (int c = 0; c < 3; ++c)
              same = same && std::fabs(got.corners[k][c] - want.corners[k][c]) <= 1e-6;
          if (!same) continue;
          found = true;
          // Only by layer do node names equal the names in the list; the other derivations name
          // nodes after entities or blocks.
          if (d.derivation == 0) {
            EXPECT_EQ(got.node, want.node);
          }
        }
        // Lists all faces read, so that a wrong transform can be told from a missing face in the
        // log.
        if (!found) {
          std::ostringstream seen;
          for (const DxfFace& got : faces) {
            seen << got.node << ":";
            for (const KFbxVector4& c : got.corners)
              seen << " (" << c[0] << " " << c[1] << " " << c[2] << ")";
            seen << "\n";
          }
          ADD_FAILURE() << want.node << " face not found among\n" << seen.str();
        }
      }
      if (d.derivation == 1) {
        // By entity the white face is built first: its material is "Material0".
        KFbxNode* first = fbxRoot->GetChild(0);
        ASSERT_EQ(first->GetMaterialCount(), 1);
        EXPECT_STREQ(first->GetMaterial(0)->GetName(), "Material0");
      }
      // The checks below look up nodes by layer name, so they hold for derivation 0 alone.
      if (d.derivation != 0) continue;
      // Welding: the two quads of "Wall A" share two corners.
      KFbxNode* wallA = fbxRoot->FindChild("Wall A", false);
      ASSERT_NE(wallA, nullptr);
      // Two quads have 8 corners; less the 2 shared ones that makes 6. Without welding there would
      // be 8.
      EXPECT_EQ(MeshOf(wallA)->GetControlPointsCount(), 6);
      // "Wall B" is off: hidden, its material takes the positive colour 3.
      KFbxNode* wallB = fbxRoot->FindChild("Wall B", false);
      ASSERT_NE(wallB, nullptr);
      EXPECT_FALSE(wallB->GetVisibility());
      ASSERT_EQ(wallB->GetMaterialCount(), 1);
      double rgb[3];
      static_cast<KFbxSurfaceLambert*>(wallB->GetMaterial(0))->DiffuseColor.GetValue(rgb, eKFbxVector);
      EXPECT_EQ(rgb[0], 0.0);
      EXPECT_EQ(rgb[1], 1.0);
      EXPECT_TRUE(fbxRoot->FindChild("Wall A", false)->GetVisibility());
      // Colour 7 is white.
      KFbxNode* white = fbxRoot->FindChild("White", false);
      ASSERT_NE(white, nullptr);
      ASSERT_EQ(white->GetMaterialCount(), 1);
      static_cast<KFbxSurfaceLambert*>(white->GetMaterial(0))->DiffuseColor.GetValue(rgb, eKFbxVector);
      // With components from 0 to 1, a sum of 3 means that all three are 1.
      EXPECT_EQ(rgb[0] + rgb[1] + rgb[2], 3.0);
    }
  }
}

// ---- Hand-written drawings ------------------------------------------------------

std::string DxfFace3(const char* layer, const double (&c)[4][3], int colour = 0) {
  // Builds the text of one 3DFACE. Corner k goes into groups 10 + k, 20 + k and 30 + k, so the
  // third corner's x is group 12. A triangle is passed by repeating its third corner as the
  // fourth.
  std::ostringstream out;
  // 17 digits bring a double back unchanged. The welding test depends on this: the default 6
  // digits would print 10.0000004 as 10 and lose its jitter.
  out.precision(17);
  out << "0\n3DFACE\n8\n" << layer << "\n";
  // Colour 0 leaves group 62 out, so the face has no colour of its own.
  if (colour) out << "62\n" << colour << "\n";
  for (int k = 0; k < 4; ++k)
    out << 10 + k << "\n" << c[k][0] << "\n" << 20 + k << "\n" << c[k][1] << "\n" << 30 + k << "\n" << c[k][2] << "\n";
  return out.str();
}

// Builds a polyface mesh: all vertices first (flag 192), then the face records (flag 128). Face
// entries are vertex numbers counted from 1; 0 leaves the corner out, and a negative number marks
// the edge that starts there as invisible.
std::string DxfPolyface(const char* layer, const std::vector<std::array<double, 3>>& points,
                        const std::vector<std::array<int, 4>>& faces) {
  std::ostringstream out;
  out << "0\nPOLYLINE\n8\n" << layer << "\n66\n1\n70\n64\n";
  for (const auto& p : points)
    out << "0\nVERTEX\n8\n" << layer << "\n10\n" << p[0] << "\n20\n" << p[1] << "\n30\n" << p[2] << "\n70\n192\n";
  for (const auto& f : faces) {
    out << "0\nVERTEX\n8\n" << layer << "\n10\n0\n20\n0\n30\n0\n70\n128\n";
    for (int k = 0; k < 4; ++k)
      if (f[size_t(k)] != 0) out << 71 + k << "\n" << f[size_t(k)] << "\n";
  }
  out << "0\nSEQEND\n";
  return out.str();
}

std::string DxfDrawing(const std::string& tables, const std::string& blocks, const std::string& entities) {
  return "0\nSECTION\n2\nTABLES\n" + tables + "0\nENDSEC\n0\nSECTION\n2\nBLOCKS\n" + blocks +
         "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n" + entities + "0\nENDSEC\n0\nEOF\n";
}

TEST_F(KFbxDxfReaderTest, EdgeCasesOfHandWrittenDrawings) {
  const double quad[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  // The last two corners are equal, which is how a 3DFACE stores a triangle.
  const double triangle[4][3] = {{1, 2, 3}, {4, 2, 3}, {4, 5, 3}, {4, 5, 3}};
  // Wall B has colour -4: its layer is off, and its material is expected to use 4.
  const std::string layers =
      "0\nTABLE\n2\nLAYER\n70\n2\n0\nLAYER\n2\nWall A\n62\n1\n0\nLAYER\n2\nWall B\n62\n-4\n0\nENDTAB\n";

  // Names with blanks stay apart; a negative layer colour hides the node.
  KFbxScene* scene =
      ReadText(DxfDrawing(layers, "", DxfFace3("Wall A", quad) + DxfFace3("Wall B", quad) + "0\nLINE\n8\nL\n"));
  KFbxNode* root = scene->GetRootNode();
  // The LINE on layer L must not make a node, so two names are left.
  EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"Wall A", "Wall B"}));
  EXPECT_TRUE(root->GetChild(0)->GetVisibility());
  EXPECT_FALSE(root->GetChild(1)->GetVisibility());
  double rgb[3];
  static_cast<KFbxSurfaceLambert*>(root->GetChild(1)->GetMaterial(0))->DiffuseColor.GetValue(rgb, eKFbxVector);
  EXPECT_EQ(rgb[2], 1.0);  // colour 4, cyan

  // A triangle: third, second, first corner; (x, y, z) becomes (x, z, -y).
  scene = ReadText(DxfDrawing("", "", DxfFace3("T", triangle)));
  KFbxMesh* mesh = MeshOf(scene->GetRootNode()->GetChild(0));
  ASSERT_EQ(mesh->GetPolygonCount(), 1);
  ASSERT_EQ(mesh->PolygonSize(0), 3);
  // The reader stores corners in reverse, so polygon vertex 2 is the file's first corner. (1, 2,
  // 3) must come out as (1, 3, -2).
  const KFbxVector4 first = mesh->GetControlPoints()[mesh->PolygonVertexAt(0, 2)];
  EXPECT_EQ(first[0], 1.0);
  EXPECT_EQ(first[1], 3.0);
  EXPECT_EQ(first[2], -2.0);

  // Polyface: numbers 1, 2, -3 give vertices 2, 1, 0; a face naming vertex 9
  // of a three-vertex polyline and a triangle with a repeated number are dropped.
  scene = ReadText(DxfDrawing(
      "", "",
      DxfPolyface("P", {{{0, 0, 0}}, {{1, 0, 0}}, {{0, 1, 0}}}, {{{1, 2, -3, 0}}, {{1, 2, 9, 0}}, {{1, 1, 2, 0}}})));
  mesh = MeshOf(scene->GetRootNode()->GetChild(0));
  ASSERT_EQ(mesh->GetPolygonCount(), 1);
  EXPECT_EQ(mesh->PolygonVertexAt(0, 0), 2);
  EXPECT_EQ(mesh->PolygonVertexAt(0, 1), 1);
  EXPECT_EQ(mesh->PolygonVertexAt(0, 2), 0);

  // By entity: one node per 3DFACE.
  scene = ReadText(DxfDrawing("", "", DxfFace3("A", quad) + DxfFace3("A", triangle)), 1);
  // Both faces lie on layer A, so by layer they would share one node.
  EXPECT_EQ(ChildNames(scene->GetRootNode()), (std::vector<std::string>{"3DFACE", "3DFACE1"}));

  // Faces with two or more equal neighbouring corners keep their distinct
  // corners, in order, when there are at least three; fewer drop the face,
  // and so do equal opposite corners.
  const struct {
    double corners[4][3];
    int kept;  // corners of the face read, 0 when dropped
  } repeats[] = {
      {{{0, 0, 0}, {0, 0, 0}, {1, 1, 0}, {0, 1, 0}}, 3},  // first two equal
      {{{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 3},  // middle two equal
      {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}}, 3},  // last equals first
      {{{0, 0, 0}, {0, 0, 0}, {1, 1, 0}, {1, 1, 0}}, 0},  // two distinct corners
      {{{2, 2, 2}, {2, 2, 2}, {2, 2, 2}, {2, 2, 2}}, 0},  // one point
      {{{0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {0, 1, 0}}, 0},  // first and third equal: no area
      {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 0, 0}}, 0},  // second and fourth equal: no area
  };
  for (const auto& row : repeats) {
    scene = ReadText(DxfDrawing("", "", DxfFace3("A", row.corners)));
    std::vector<DxfFace> faces;
    Faces(scene->GetRootNode(), faces);
    ASSERT_EQ(faces.size(), row.kept ? 1u : 0u) << row.corners[1][0];
    if (!row.kept) continue;
    ASSERT_EQ(int(faces[0].corners.size()), row.kept);
    const double(&c)[4][3] = row.corners;
    // Works out which corner should come second once repeats are gone. In the first row c[1]
    // equals c[0], so it is c[2], (1, 1, 0); in the second row it is c[1], (1, 0, 0). Comparing x
    // and y is enough because the rows that are kept have z = 0.
    const double* second = c[1][0] == c[0][0] && c[1][1] == c[0][1] ? c[2] : c[1];
    EXPECT_EQ(faces[0].corners[0][0], c[0][0]);
    EXPECT_EQ(faces[0].corners[1][0], second[0]);
    // World z is the negated y of the file. For the first row the second corner's y of 1 gives -1.
    EXPECT_EQ(faces[0].corners[1][2], -second[1]);
  }
}

// assimp's sample drawing, of which 48 of the 288 faces repeat a corner:
// every face is read.
TEST_F(KFbxDxfReaderTest, SampleDrawingKeepsItsTriangles) {
  // Uses a model installed on the machine, so the test is skipped where it is absent.
  const fs::path egg = "/usr/share/assimp/models/DXF/PinkEggFromLW.dxf";
  if (!fs::exists(egg)) GTEST_SKIP() << "no sample models";
  std::vector<DxfFace> faces;
  Faces(Read(egg)->GetRootNode(), faces);
  size_t triangles = 0;
  for (const DxfFace& face : faces)
    triangles += face.corners.size() == 3;
  EXPECT_EQ(faces.size(), 288u);
  // The other 240 faces keep four corners.
  EXPECT_EQ(triangles, 48u);
}

// A binary drawing (ezdxf's fmt='bin') is refused, and the message says why.
TEST_F(KFbxDxfReaderTest, BinaryDrawingIsRefusedWithAMessage) {
  std::string output;
  if (!kittool::RunTool(std::string(kDxfPython) + " -c 'import ezdxf'", output)) GTEST_SKIP() << "no ezdxf";
  const fs::path path = mDir / "binary.dxf";
  ASSERT_TRUE(kittool::RunTool(std::string(kDxfPython) +
                                   " -c 'import ezdxf, sys\n"
                                   "d = ezdxf.new(\"R2010\")\n"
                                   "d.modelspace().add_3dface([(0, 0, 0), (1, 0, 0), (1, 1, 0)])\n"
                                   "d.saveas(sys.argv[1], fmt=\"bin\")' '" +
                                   path.string() + "'",
                               output))
      << output;
  KFbxDxfReader reader(mManager, 0);
  // Opening must succeed: the refusal comes from ReadDocument, once the content has been looked
  // at.
  ASSERT_TRUE(reader.OpenFileByName(path.c_str()));
  EXPECT_FALSE(reader.ReadDocument(KFbxScene::Create(mManager, "")));
  EXPECT_NE(std::string(reader.GetLastErrorText()).find("binary DXF is not read"), std::string::npos)
      << reader.GetLastErrorText();
}

TEST_F(KFbxDxfReaderTest, BlocksThatInsertThemselvesAreRefused) {
  const double quad[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  // A holds one face and inserts B; B inserts both A and itself. That is a cycle of two blocks and
  // a cycle of one, reached from the single INSERT of A among the entities.
  const std::string blocks = "0\nBLOCK\n2\nA\n10\n0\n20\n0\n30\n0\n" + DxfFace3("0", quad) +
                             "0\nINSERT\n2\nB\n10\n5\n20\n0\n30\n0\n0\nENDBLK\n"
                             "0\nBLOCK\n2\nB\n10\n0\n20\n0\n30\n0\n0\nINSERT\n2\nA\n10\n0\n20\n5\n30\n0\n"
                             "0\nINSERT\n2\nB\n10\n0\n20\n0\n30\n0\n0\nENDBLK\n";
  // Each derivation has to stop at the cycle, place the face once and name both blocks.
  for (int derivation : {0, 1, 2}) {
    SCOPED_TRACE(derivation);
    KFbxScene* scene = ReadText(DxfDrawing("", blocks, "0\nINSERT\n2\nA\n10\n0\n20\n0\n30\n0\n"), derivation);
    std::vector<DxfFace> faces;
    Faces(scene->GetRootNode(), faces);
    EXPECT_EQ(faces.size(), 1u);  // A once; B's insertion of A and of itself refused
    EXPECT_NE(mWarnings.find("Block \"A\" inserts itself"), std::string::npos) << mWarnings;
    EXPECT_NE(mWarnings.find("Block \"B\" inserts itself"), std::string::npos) << mWarnings;
  }
}

// Every failure says what stopped the reading and where; what is read but
// left out says so in a warning.
TEST_F(KFbxDxfReaderTest, FailuresAndLossesAreNamed) {
  const double quad[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  const std::string entities = "0\nSECTION\n2\nENTITIES\n";
  const struct {
    const char* name;
    std::string text;
    // Whether the read should succeed. A text that stops after a finished ENTITIES section is
    // still read, with a warning; one that stops inside a section, or before any ENTITIES section
    // without an EOF group, fails.
    bool ok;
    std::string message;  // the failure's message, or the warnings
  } rows[] = {
      {"empty", "", false, "the file is empty"},
      {"blank lines", " \n\r\n\n", false, "the file is empty"},
      {"one line of text", "not a drawing\n", false, "line 1: \"not a drawing\" is not a group code"},
      {"random text", "0\nSECTION\nsome words\nmore\n", false, "line 3: \"some words\" is not a group code"},
      {"control characters quoted as ?", "\x01\x7f\n1\n", false, "line 1: \"??\" is not a group code"},
      {"code line in a face", entities + "0\n3DFACE\n8\nA\nten\n1\n", false,
       "line 9: \"ten\" is not a group code (in the 3DFACE of line 5 in the ENTITIES section)"},
      {"cut in a face", entities + "0\n3DFACE\n8\nA\n", false,
       "the drawing is cut short after line 8, inside the 3DFACE of line 5 in the ENTITIES section"},
      {"cut in a polyline", entities + "0\nPOLYLINE\n8\nP\n0\nVERTEX\n10\n1\n\n\n", false,
       "the drawing is cut short after line 12, inside the POLYLINE of line 5 in the ENTITIES section"},
      {"cut in an insert", entities + "0\nINSERT\n2\nB\n", false,
       "the drawing is cut short after line 8, inside the INSERT of line 5 in the ENTITIES section"},
      {"cut after a face", entities + DxfFace3("A", quad), false,  // its last group may be the cut one
       "the drawing is cut short after line 32, inside the 3DFACE of line 5 in the ENTITIES section"},
      {"cut in the entities", entities + DxfFace3("A", quad) + "0\nLINE\n0\nCIRCLE\n", false,
       "the drawing is cut short after line 36, inside the ENTITIES section"},
      {"cut in the tables", "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n0\nLAYER\n2\nA\n", false,
       "the drawing is cut short after line 12, inside the TABLES section"},
      {"cut in the header", "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n", false,
       "the drawing is cut short after line 6, inside the HEADER section"},
      {"cut after a group code", entities + "0\n3DFACE\n8\nA\n 10\n", false,
       "the drawing is cut short after line 9, inside the 3DFACE of line 5 in the ENTITIES section"},
      {"section name quoted printable",
       "0\nSECTION\n2\nHEA\x01"
       "DER\n9\n$ACADVER\n",
       false, "the drawing is cut short after line 6, inside the HEA?DER section"},
      {"cut after a section", "0\nSECTION\n2\nHEADER\n0\nENDSEC\n", false,
       "the text ends after line 6 with no ENTITIES section nor EOF group"},
      {"no ENTITIES section", "0\nSECTION\n2\nHEADER\n0\nENDSEC\n0\nEOF\n", true, ""},
      {"cut after the entities", entities + DxfFace3("A", quad) + "0\nENDSEC\n0\nSECTION\n2\nOBJECTS\n", true,
       "The drawing ends after line 38 without its EOF group: it may be cut short.\n"},
      {"polyface face past its vertices",
       DxfDrawing("", "", DxfPolyface("P", {{{0, 0, 0}}, {{1, 0, 0}}, {{0, 1, 0}}}, {{{1, 2, 3, 0}}, {{1, 2, 9, 0}}})),
       true, "The POLYLINE of line 17 has 1 face(s) naming a vertex it does not have (of 3); they are dropped.\n"},
      {"insert of an undefined block", DxfDrawing("", "", "0\nINSERT\n2\nNone\n10\n0\n"), true,
       "Block \"None\" is not defined; its INSERT is not placed.\n"},
  };
  for (const auto& row : rows) {
    // The message must be the same whichever way nodes are derived.
    for (int derivation : {0, 1, 2}) {
      SCOPED_TRACE(std::string(row.name) + ", derivation " + std::to_string(derivation));
      const fs::path path = mDir / "named.dxf";
      std::ofstream(path, std::ios::binary) << row.text;
      mSettings->SetEnumIndex("Import|AdvOptGrp|Dxf|ObjectDerivation", derivation);
      // A new reader for each run, so that neither warnings nor the last error come from the run
      // before.
      KFbxDxfReader reader(mManager, 0);
      reader.SetIOSettings(mSettings);
      ASSERT_TRUE(reader.OpenFileByName(path.c_str()));
      EXPECT_EQ(reader.ReadDocument(KFbxScene::Create(mManager, "")), row.ok);
      KString warnings;
      reader.GetWarningText(warnings);
      // One column serves both outcomes: the exact warnings when the read succeeds, empty for
      // none, and the exact error text when it fails.
      EXPECT_EQ(row.ok ? std::string(warnings.Text()) : std::string(reader.GetLastErrorText()), row.message);
      if (!row.ok) EXPECT_EQ(reader.GetLastErrorCode(), KFbxReader::eFileCorrupted);
    }
  }
}

// The calls share one reader on purpose: after two failed opens it must still report that no file
// is open.
TEST_F(KFbxDxfReaderTest, EndsAndFailures) {
  KFbxDxfReader reader(mManager, 0);
  EXPECT_FALSE(reader.OpenFileByName((mDir / "missing.dxf").c_str()));
  EXPECT_EQ(reader.GetLastErrorCode(), KFbxReader::eFileNotOpened);
  // An existing folder is not a file to read, so opening it has to fail as well.
  EXPECT_FALSE(reader.OpenFileByName(mDir.c_str()));
  KFbxScene* scene = KFbxScene::Create(mManager, "");
  EXPECT_FALSE(reader.ReadDocument(scene));
  EXPECT_EQ(reader.GetLastErrorCode(), KFbxReader::eFileNotOpened);
  // The missing scene is reported ahead of the missing file: no file is open here either, yet the
  // code differs from the one above.
  EXPECT_FALSE(reader.ReadDocument(nullptr));
  EXPECT_EQ(reader.GetLastErrorCode(), KFbxReader::eStreamOptionsNotSet);
}

// Welding through the reader's grid gives what the linear search over the
// collected vertices gives: the first vertex within 1e-6, else a new one;
// corners are jittered around shared points by just under and just over the
// tolerance, and around cell borders.
TEST_F(KFbxDxfReaderTest, WeldingMatchesTheLinearSearch) {
  // The generator is written out with a fixed start, so the drawing is the same on each run and
  // platform, and a failure can be repeated.
  uint64_t state = 12345;
  auto next = [&] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    // Keeps the upper 53 bits and divides by 2^53, giving a value from 0 up to but not including
    // 1. Multiplied by a size and cut to an integer, it is a valid index.
    return double(state >> 11) / double(1ull << 53);
  };
  // 0.9e-6 is within the tolerance of a base point and 1.1e-6 is outside it. Closeness does not
  // carry over: corners at +0.9e-6 and -0.9e-6 each weld to the base but are 1.8e-6 apart, so the
  // result depends on which vertex came first.
  const double jitters[] = {0, 0.4e-6, -0.4e-6, 0.9e-6, -0.9e-6, 1.1e-6, -1.1e-6, 2e-6, 3.9e-6};
  std::vector<std::array<double, 3>> bases;
  // Few distinct places, so many corners meet: x is one of five steps of 0.5, y one of five steps
  // of 4e-6, z is 0 or 1. Every third base is moved 2e-6 in x, and the fine steps in y put points
  // close together without making them equal.
  for (int i = 0; i < 30; ++i)
    bases.push_back({std::floor(next() * 5) * 0.5 + (i % 3 == 0 ? 2e-6 : 0), std::floor(next() * 5) * 4e-6,
                     next() < 0.5 ? 0.0 : 1.0});
  std::string entities;
  std::vector<std::array<double, 3>> corners;
  std::vector<int> sizes;
  for (int f = 0; f < 400; ++f) {
    double c[4][3];
    for (int k = 0; k < 4; ++k) {
      const auto& base = bases[size_t(next() * double(bases.size()))];
      // The shift of k * 10 in x gives each corner position its own range, about 0 to 2, 10 to 12,
      // 20 to 22 and 30 to 32. Corners therefore weld between faces and not within one.
      for (int a = 0; a < 3; ++a)
        c[k][a] = base[size_t(a)] + jitters[size_t(next() * std::size(jitters))] + (a == 0 ? k * 10.0 : 0);
    }
    entities += DxfFace3("W", c);
    // A triangle when the last two corners meet; dropped when any two meet.
    auto near = [&](int a, int b) {
      return std::fabs(c[a][0] - c[b][0]) <= 1e-6 && std::fabs(c[a][1] - c[b][1]) <= 1e-6 &&
             std::fabs(c[a][2] - c[b][2]) <= 1e-6;
    };
    const int count = near(2, 3) ? 3 : 4;
    bool dropped = false;
    for (int a = 0; a < count; ++a)
      for (int b = a + 1; b < count; ++b)
        dropped = dropped || near(a, b);
    if (dropped) continue;
    // The reader's order: last corner first; (x, y, z) -> (x, z, -y).
    sizes.push_back(count);
    // Vertices are numbered in the order in which they are first met, so the expected list has to
    // visit corners just as the reader does.
    for (int k = count - 1; k >= 0; --k)
      corners.push_back({c[k][0], c[k][2], -c[k][1]});
  }
  KFbxScene* scene = ReadText(DxfDrawing("", "", entities));
  // One layer and derivation 0 put all faces into a single mesh, the first child.
  KFbxMesh* mesh = MeshOf(scene->GetRootNode()->GetChild(0));
  // The linear search, as the reader's own text says.
  std::vector<std::array<double, 3>> vertices;
  std::vector<int> indices;
  for (const auto& p : corners) {
    int found = -1;
    // Ends at the first match, so of several vertices within reach the one with the lowest index
    // is taken. A grid that returned the nearest one instead would fail the comparison.
    for (size_t v = 0; v < vertices.size() && found < 0; ++v)
      if (std::fabs(vertices[v][0] - p[0]) <= 1e-6 && std::fabs(vertices[v][1] - p[1]) <= 1e-6 &&
          std::fabs(vertices[v][2] - p[2]) <= 1e-6)
        found = int(v);
    if (found < 0) {
      // The index is taken before the push, so it is the place the new vertex will have.
      found = int(vertices.size());
      vertices.push_back(p);
    }
    indices.push_back(found);
  }
  ASSERT_EQ(mesh->GetControlPointsCount(), int(vertices.size()));
  std::vector<int> got;
  for (int p = 0; p < mesh->GetPolygonCount(); ++p)
    for (int k = 0; k < mesh->PolygonSize(p); ++k)
      got.push_back(mesh->PolygonVertexAt(p, k));
  EXPECT_EQ(mesh->GetPolygonCount(), int(sizes.size()));
  // Guards the test itself: with few faces, or with no corners merged, equal lists would prove
  // little.
  EXPECT_GT(sizes.size(), 200u);
  EXPECT_LT(vertices.size(), corners.size());  // some welding happened
  // Equal index lists mean that each corner of each polygon chose the same vertex as the linear
  // search.
  EXPECT_EQ(got, indices);
}

// Seeded mutations of a drawing with every entity kind: the reader must stop
// or finish on each, whatever it makes of it (run under ASan/UBSan too).
TEST_F(KFbxDxfReaderTest, HostileInputNeverBreaksTheReader) {
  const double quad[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  // A layer that is off, a block with a face, a coloured face, a polyface mesh and an INSERT with
  // scale and rotation, so that the edits reach the parsing of each kind.
  const std::string seed =
      DxfDrawing("0\nTABLE\n2\nLAYER\n0\nLAYER\n2\nL\n62\n-3\n0\nENDTAB\n",
                 "0\nBLOCK\n2\nB\n10\n1\n20\n1\n30\n0\n" + DxfFace3("L", quad) + "0\nENDBLK\n",
                 DxfFace3("L", quad, 7) + DxfPolyface("P", {{{0, 0, 0}}, {{1, 0, 0}}, {{0, 1, 0}}}, {{{1, 2, 3, 0}}}) +
                     "0\nINSERT\n2\nB\n10\n3\n20\n4\n30\n0\n41\n2\n50\n45\n");
  // Numbers at and beyond the 32-bit limits, values that are not finite, keywords out of place,
  // blank lines and vertex flags.
  const char* const tokens[] = {"0",      "-1",      "2147483647", "-2147483648", "99999999999999999999",
                                "1e308",  "nan",     "inf",        "VERTEX",      "SEQEND",
                                "INSERT", "BLOCK",   "ENDBLK",     "ENDSEC",      "SECTION",
                                "BLOCKS", "B",       "192",        "128",         "\r",
                                "",       "   71  ", "EOF",        "32768"};
  // This xorshift generator must not start at 0, where it would stay. The fixed start makes a
  // failing round repeatable.
  uint64_t state = 0x9E3779B97F4A7C15ull;
  auto next = [&] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  for (int round = 0; round < 100; ++round) {
    std::vector<std::string> lines;
    std::istringstream in(seed);
    for (std::string line; std::getline(in, line);)
      lines.push_back(line);
    const int edits = 1 + int(next() % 6);
    // Stops when no lines are left, because the next statement takes a remainder by their number.
    for (int e = 0; e < edits && !lines.empty(); ++e) {
      const size_t at = size_t(next() % lines.size());
      switch (next() % 4) {
        case 0: lines[at] = tokens[next() % std::size(tokens)]; break;
        // Removing or inserting one line shifts the pairs after it, so that values are read as
        // group codes and the other way round.
        case 1: lines.erase(lines.begin() + long(at)); break;
        case 2: lines.insert(lines.begin() + long(at), lines[size_t(next() % lines.size())]); break;
        // Cuts the drawing off before the chosen line; for the first line that leaves an empty
        // file.
        default: lines.resize(at); break;
      }
    }
    std::string text;
    for (const std::string& line : lines)
      text += line + "\n";
    const fs::path path = mDir / "hostile.dxf";
    std::ofstream(path, std::ios::binary) << text;
    for (int derivation : {0, 1, 2}) {
      mSettings->SetEnumIndex("Import|AdvOptGrp|Dxf|ObjectDerivation", derivation);
      KFbxDxfReader reader(mManager, 0);
      reader.SetIOSettings(mSettings);
      ASSERT_TRUE(reader.OpenFileByName(path.c_str()));
      // The result is ignored on purpose, as either outcome is allowed. What counts is that the
      // call returns.
      reader.ReadDocument(KFbxScene::Create(mManager, ""));
    }
  }
}

// ---- Colours ---------------------------------------------------------------------

TEST(KFbxDxfColoursTest, TableRowsAndNearestIndex) {
  const struct {
    int index;
    double r, g, b;
  } rows[] = {{1, 1, 0, 0},         {7, 1, 1, 1},       {8, 0.502, 0.502, 0.502}, {10, 1, 0, 0},
              {11, 1, 0.5, 0.5},    {20, 1, 0.25, 0},   {92, 0, 0.65, 0},         {250, 0.33, 0.33, 0.33},
              {255, 1.0, 1.0, 1.0}, {171, 0.5, 0.5, 1}, {248, 0.15, 0, 0.0375}};
  for (const auto& row : rows) {
    // Starts outside the range of colours, so a component that was not written shows up as -1.
    double rgb[3] = {-1, -1, -1};
    KFbxDxfColourFromIndex(row.index, rgb);
    EXPECT_NEAR(rgb[0], row.r, 1e-12) << row.index;
    EXPECT_NEAR(rgb[1], row.g, 1e-12) << row.index;
    EXPECT_NEAR(rgb[2], row.b, 1e-12) << row.index;
  }
  // An index past the table must leave the caller's colour as it was.
  double untouched[3] = {0.1, 0.2, 0.3};
  KFbxDxfColourFromIndex(300, untouched);
  EXPECT_EQ(untouched[0], 0.1);

  // Some colours stand in the table twice, and the low index must win: pure red is both 1 and 10
  // and gives 1, white is both 7 and 255 and gives 7. Black has no row of its own among the greys
  // tested and falls to 250, whose grey is 0.33.
  const struct {
    double r, g, b;
    int index;
  } nearest[] = {
      {1, 0, 0, 1},
      {1, 1, 0, 2},
      {0, 1, 0, 3},
      {0, 1, 1, 4},
      {0, 0, 1, 5},
      {1, 0, 1, 6},
      {1, 1, 1, 7},
      {0.502, 0.502, 0.502, 8},
      {0.753, 0.753, 0.753, 9},
      {0, 0, 0, 250},
      // Nearly grey: the scale of (r + g + b) / 3; 0.5 lies in the band of 251
      // (its grey is 0.464), 0.6 in that of 252.
      {0.5, 0.5, 0.5, 251},
      {0.6, 0.6, 0.6, 252},
      {0.6, 0.55, 0.5, 252},
      {0.2, 0.2, 0.2, 250},
      {0.95, 0.95, 0.95, 255},
      // One per band, red largest and green middle.
      {1, 0.9, 0, 50},
      {1, 0.7, 0, 40},
      {1, 0.5, 0, 30},
      {1, 0.2, 0, 20},
      {1, 0.1, 0, 10},
      // Other columns, brightness and saturation.
      {0.3, 0, 1, 180},
      {0, 1, 0.9, 130},
      {0.5, 0.45, 0, 54},
      {1, 0.95, 0.3, 51},
      {0.1, 0, 0.05, 238},
  };
  for (const auto& n : nearest) {
    const double rgb[3] = {n.r, n.g, n.b};
    EXPECT_EQ(KFbxDxfColorToIndex(rgb), n.index) << n.r << " " << n.g << " " << n.b;
  }
}

}  // namespace

// Entities of kinds the reader does not take (LINE, CIRCLE) are counted in
// one warning per kind, under every derivation; the faces are read.
TEST_F(KFbxDxfReaderTest, EntitiesNotReadAreWarnedOf) {
  const double quad[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  // One face, two LINEs and one CIRCLE, all on the same layer.
  const std::string entities = DxfFace3("F", quad) + "0\nLINE\n8\nF\n10\n0\n20\n0\n30\n0\n11\n1\n21\n1\n31\n0\n" +
                               "0\nLINE\n8\nF\n10\n1\n20\n0\n30\n0\n11\n2\n21\n1\n31\n0\n" +
                               "0\nCIRCLE\n8\nF\n10\n0\n20\n0\n30\n0\n40\n1\n";
  for (int derivation : {0, 1, 2}) {
    SCOPED_TRACE(derivation);
    KFbxScene* scene = ReadText(DxfDrawing("", "", entities), derivation);
    std::vector<DxfFace> faces;
    Faces(scene->GetRootNode(), faces);
    EXPECT_EQ(faces.size(), 1u);
    // Compared as a whole, so the counts, the singular and plural wording and the order are all
    // fixed. CIRCLE comes before LINE although the drawing has the lines first.
    EXPECT_EQ(mWarnings,
              "1 CIRCLE entity is not read: only 3DFACE, POLYLINE and INSERT entities are.\n"
              "2 LINE entities are not read: only 3DFACE, POLYLINE and INSERT entities are.\n");
  }
  // assimp's test model: a 3DFACE and a LINE.
  const fs::path model = "/usr/share/assimp/models/DXF/lineTest.dxf";
  // Tested with a plain condition instead of a skip, so the checks above still count where the
  // model is not installed.
  if (fs::exists(model)) {
    Read(model);
    EXPECT_NE(mWarnings.find("1 LINE entity is not read"), std::string::npos) << mWarnings;
  }
}

// assimp's issue_2229 drawing: four polyface meshes of 6, 6, 1174 and 104
// face records, each naming three or four distinct vertices of its own at
// distinct places with an area: all 1290 are faces (assimp reads 1289, some
// of them as points and lines).
TEST_F(KFbxDxfReaderTest, PolyfaceSampleKeepsEveryFace) {
  const fs::path model = "/usr/share/assimp/models/DXF/issue_2229.dxf";
  if (!fs::exists(model)) GTEST_SKIP() << model << " is not installed (assimp-testmodels)";
  KFbxScene* scene = Read(model);
  ASSERT_NE(scene, nullptr);
  std::vector<DxfFace> faces;
  Faces(scene->GetRootNode(), faces);
  // 6 + 6 + 1174 + 104 = 1290. Welding is on in this read, so the count also shows that merging
  // vertices drops no face.
  EXPECT_EQ(faces.size(), 1290u);
}
